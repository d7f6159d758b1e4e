#pragma once
// Choosing scene files (*.ziv) for import and export. The dialogs ask through this
// interface so that a test can give paths without a file dialog; the program uses
// CQtSceneFileChooser, which shows Qt's file dialogs in the user's documents folder at
// first and then in the folder last used (kept by the application's folder store,
// FileFolders.h, in the settings file).

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace velmora::ui {

class ISceneFileChooser {
 public:
  virtual ~ISceneFileChooser() = default;
  /// The files to import (several may be chosen); empty when the user cancelled.
  /// language: 0 Chinese, 1 English (the dialog's title).
  [[nodiscard]] virtual std::vector<std::string> ChooseImportFiles(QWidget* owner, int language) = 0;
  /// The file to export to, proposing proposedName as the file name; the dialog asks
  /// before an existing file is replaced. Empty when the user cancelled.
  [[nodiscard]] virtual std::string ChooseExportFile(QWidget* owner, const QString& proposedName) = 0;
};

/// The file filter of both dialogs: the translated "Car audio effect file" and
/// "(*.ziv)".
[[nodiscard]] QString SceneFileFilter();

/// The title of the import dialog in the language (0 Chinese, else English).
[[nodiscard]] QString SceneImportTitle(int language);

/// A path as the standard library opens it (the platform's file-name encoding).
[[nodiscard]] std::string ToNativePath(const QString& path);

class CQtSceneFileChooser final : public ISceneFileChooser {
 public:
  [[nodiscard]] std::vector<std::string> ChooseImportFiles(QWidget* owner, int language) override;
  [[nodiscard]] std::string ChooseExportFile(QWidget* owner, const QString& proposedName) override;
  /// The folder last chosen in this chooser (empty at first).
  [[nodiscard]] const QString& LastFolder() const { return m_lastFolder; }

 private:
  QString m_lastFolder;
};

}  // namespace velmora::ui
