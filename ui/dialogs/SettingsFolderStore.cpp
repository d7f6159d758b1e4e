/*
 * Keeps the last used folder in the settings store, converting between QString and UTF-8
 * std::string on the way.
 */
#include "ui/dialogs/SettingsFolderStore.h"

#include "settings/SettingsStore.h"

namespace velmora::ui {

QString CSettingsFolderStore::LastFolder() const { return QString::fromStdString(m_settings.LastFolder()); }

void CSettingsFolderStore::SetLastFolder(const QString& folder) {
  (void)m_settings.SetLastFolder(folder.toStdString());
}

}  // namespace velmora::ui
