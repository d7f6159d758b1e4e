/*
 * Chooses the folder a file dialog opens in and records the folder of the file the user picked.
 * The record lives in the application's store when there is one, and also in a string the caller
 * holds, which serves when the store is absent or empty.
 */
#include "ui/toolkit/FileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "ui/toolkit/Application.h"

namespace velmora::ui {

QString StartFolder(const QString& remembered) {
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) return remembered;
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QString RememberedFolder(const QString& fallback) {
  const SApplication* app = SApplication::Instance();
  const IFolderStore* store = app != nullptr ? app->FolderStore() : nullptr;
  if (store == nullptr) return fallback;
  const QString stored = store->LastFolder();
  return stored.isEmpty() ? fallback : stored;
}

void RememberFolderOf(const QString& chosenFile, QString& fallback) {
  if (chosenFile.isEmpty()) return;
  // Set before the store is looked up, so the choice is kept for this run even without an
  // application; a cancelled dialog's empty name has already returned.
  fallback = QFileInfo(chosenFile).absolutePath();
  SApplication* app = SApplication::Instance();
  if (IFolderStore* store = app != nullptr ? app->FolderStore() : nullptr) store->SetLastFolder(fallback);
}

}  // namespace velmora::ui
