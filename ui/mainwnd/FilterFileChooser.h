#pragma once
// Choosing filter text files (Room EQ Wizard filter settings, Equalizer APO
// configuration) for File -> "Import filters…" and "Export filters…". The window asks
// through this interface so that a test can give paths without a file dialog; the
// program uses CQtFilterFileChooser, which shows Qt's file dialogs in the user's
// documents folder at first and then in the folder last used (FileFolders.h).

#include <QString>

#include <optional>

#include "effect/FilterText.h"

class QWidget;

namespace velmora::ui {

struct FilterExportChoice {
  QString path;
  FilterFileFormat format = FilterFileFormat::Rew;
};

class IFilterFileChooser {
 public:
  virtual ~IFilterFileChooser() = default;
  /// The file to import; empty when the user cancelled.
  [[nodiscard]] virtual QString ChooseFilterImportFile(QWidget* owner) = 0;
  /// The file to write and its format, proposing proposedName; the dialog asks before
  /// an existing file is replaced. Nothing when the user cancelled.
  [[nodiscard]] virtual std::optional<FilterExportChoice> ChooseFilterExportFile(QWidget* owner,
                                                                                 const QString& proposedName) = 0;
};

class CQtFilterFileChooser final : public IFilterFileChooser {
 public:
  [[nodiscard]] QString ChooseFilterImportFile(QWidget* owner) override;
  [[nodiscard]] std::optional<FilterExportChoice> ChooseFilterExportFile(QWidget* owner,
                                                                         const QString& proposedName) override;

 private:
  QString m_lastFolder;
};

}  // namespace velmora::ui
