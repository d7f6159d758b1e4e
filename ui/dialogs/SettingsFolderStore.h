#pragma once
// The file dialogs' last folder kept in the settings file (Config/LastFolder), so that
// import and export open where the user left off in the previous run too.

#include "ui/toolkit/FileFolders.h"

namespace velmora {
class CSettingsStore;
}

namespace velmora::ui {

class CSettingsFolderStore final : public IFolderStore {
 public:
  explicit CSettingsFolderStore(CSettingsStore& settings) : m_settings(settings) {}
  [[nodiscard]] QString LastFolder() const override;
  /// A folder that cannot be saved (the file is kept, a full disk) is simply not kept
  /// for the next run; nothing else depends on it.
  void SetLastFolder(const QString& folder) override;

 private:
  CSettingsStore& m_settings;
};

}  // namespace velmora::ui
