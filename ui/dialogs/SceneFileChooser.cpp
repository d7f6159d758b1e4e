/*
 * Asks for scene files through Qt's file dialogs and answers native paths. Import and export share
 * one remembered folder, so an accepted import also moves where the next export opens, while a
 * cancel leaves it unchanged. Only the proposed export name is cleaned; the name the user settles
 * on is taken as chosen.
 */
#include "ui/dialogs/SceneFileChooser.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/FileFolders.h"

namespace velmora::ui {
namespace {

// Without the dot, which is added where the name is proposed. The filter text spells out "*.ziv"
// itself and has to change along with this.
constexpr const char* kExtension = "ziv";

QString Tr(const char* source) {
  const QString text = QString::fromUtf8(source);
  SApplication* app = SApplication::Instance();
  return app ? app->Tr(text) : text;
}

// A file name proposed from a scene name: characters that no file system takes
// become "_" (the name is the user's text).
QString SafeFileName(const QString& name) {
  // "Rock/Live: 1" becomes "Rock_Live_ 1". Trimming follows the replacement, so a leading tab is
  // already "_" and stays; a name of spaces only ends up empty and becomes "scene".
  QString out;
  for (QChar ch : name) {
    const bool bad = ch.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(ch);
    out += bad ? QChar(u'_') : ch;
  }
  out = out.trimmed();
  if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String("..")) out = QStringLiteral("scene");
  return out;
}

}  // namespace

QString SceneFileFilter() { return Tr("Car audio effect file") + QStringLiteral(" (*.ziv)"); }

QString SceneImportTitle(int language) {
  return language == 0 ? QStringLiteral("请选择一个或多个车载场景文件")
                       : QStringLiteral("Please select one or more vehicle scene files");
}

std::string ToNativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::vector<std::string> CQtSceneFileChooser::ChooseImportFiles(QWidget* owner, int language) {
  const QStringList files = QFileDialog::getOpenFileNames(owner, SceneImportTitle(language),
                                                          StartFolder(RememberedFolder(m_lastFolder)), SceneFileFilter());
  std::vector<std::string> paths;
  if (files.isEmpty()) return paths;
  // The first file stands for the whole selection; the empty check above makes front() valid.
  RememberFolderOf(files.front(), m_lastFolder);
  for (const QString& file : files) paths.push_back(ToNativePath(file));
  return paths;
}

std::string CQtSceneFileChooser::ChooseExportFile(QWidget* owner, const QString& proposedName) {
  QFileDialog dialog(owner, Tr("Export scene"), StartFolder(RememberedFolder(m_lastFolder)), SceneFileFilter());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // A name typed without a suffix gets this one: "car" is answered as "car.ziv".
  dialog.setDefaultSuffix(QString::fromLatin1(kExtension));
  dialog.selectFile(SafeFileName(proposedName) + QLatin1Char('.') + QLatin1String(kExtension));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString file = dialog.selectedFiles().front();
  RememberFolderOf(file, m_lastFolder);
  return ToNativePath(file);
}

}  // namespace velmora::ui
