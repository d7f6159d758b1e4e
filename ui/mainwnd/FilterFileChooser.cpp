/*
 * Asks for the filter text file to read or write through Qt's file dialogs. Both methods start
 * from m_lastFolder and update it through RememberFolderOf, so importing from a folder also moves
 * where the next export begins, and the reverse.
 */
#include "ui/mainwnd/FilterFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/toolkit/Application.h"
#include "ui/toolkit/FileFolders.h"

namespace velmora::ui {
namespace {

QString Tr(const char* source) {
  const SApplication* app = SApplication::Instance();
  const QString text = QString::fromUtf8(source);
  return app != nullptr ? app->Tr(text, QStringLiteral("mainWindow")) : text;
}

}  // namespace

QString CQtFilterFileChooser::ChooseFilterImportFile(QWidget* owner) {
  const QString filter = Tr("Filter text") + QStringLiteral(" (*.txt);;") + Tr("All files") + QStringLiteral(" (*)");
  const QString path =
      QFileDialog::getOpenFileName(owner, Tr("Import filters"), StartFolder(RememberedFolder(m_lastFolder)), filter);
  RememberFolderOf(path, m_lastFolder);
  return path;
}

std::optional<FilterExportChoice> CQtFilterFileChooser::ChooseFilterExportFile(QWidget* owner,
                                                                               const QString& proposedName) {
  // Both formats end in .txt, so the path cannot tell them apart. The name filter the user picked
  // is compared with apo at the end, and anything else counts as Rew.
  const QString rew = Tr("Room EQ Wizard filter settings") + QStringLiteral(" (*.txt)");
  const QString apo = Tr("Equalizer APO configuration") + QStringLiteral(" (*.txt)");
  QFileDialog dialog(owner, Tr("Export filters"), QDir(StartFolder(RememberedFolder(m_lastFolder))).filePath(proposedName));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({rew, apo});
  // The suffix is added before the dialog asks about replacing an existing file.
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // A cancelled dialog returns before RememberFolderOf, so the remembered folder stays as it was.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog.selectedFiles().front();
  const QString selected = dialog.selectedNameFilter();
  RememberFolderOf(path, m_lastFolder);
  return FilterExportChoice{path, selected == apo ? FilterFileFormat::EqApo : FilterFileFormat::Rew};
}

}  // namespace velmora::ui
