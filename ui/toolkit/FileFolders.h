#pragma once
// Where the program's file dialogs open: in the folder the user last chose a file in
// (kept in the settings file, so across runs) while it still exists, otherwise in the
// user's documents folder — never the program's own folder, which an installed
// program cannot write.

#include <QString>

namespace velmora::ui {

/// Keeps the last folder (the program gives one to SApplication; tests may not).
class IFolderStore {
 public:
  virtual ~IFolderStore() = default;
  [[nodiscard]] virtual QString LastFolder() const = 0;
  virtual void SetLastFolder(const QString& folder) = 0;
};

/// The folder a file dialog opens in: remembered (the store's, else the one of this
/// run) while it exists, else the documents folder, else the home folder.
[[nodiscard]] QString StartFolder(const QString& remembered);
/// The remembered folder: the application's store's, or fallback without a store.
[[nodiscard]] QString RememberedFolder(const QString& fallback);
/// Remembers the folder of chosenFile in the application's store (when there is one)
/// and in fallback.
void RememberFolderOf(const QString& chosenFile, QString& fallback);

}  // namespace velmora::ui
