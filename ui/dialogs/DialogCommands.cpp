/*
 * Opens the main window's pop-up menus and modal dialogs and carries out or passes on the user's
 * choice. One DialogServices record, filled in the constructor, is handed to the preset and
 * password handlers; the delay dialog gets only its stored record and a callback. The dialogs are
 * local objects that run inside DoModal, so they are gone when the method returns. The File menu
 * answers its choice to the caller, while the Config menu leaves it to the owner window as a
 * command.
 */
#include "ui/dialogs/DialogCommands.h"

#include "effect/EffectController.h"
#include "settings/SettingsStore.h"
#include "ui/dialogs/CarDelayRecord.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/dialogs/DlgDelaySettings.h"
#include "ui/dialogs/DlgSysSettingEventHandler.h"
#include "ui/dialogs/PasswordDlgHandlers.h"
#include "ui/dialogs/InputHoldingPump.h"
#include "ui/dialogs/SceneFileChooser.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Log.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"

namespace velmora::ui {

CDialogCommands::CDialogCommands(SHostWnd* owner, CEffectController& controller, CSettingsStore& settings,
                                 const CMasterPassword* master, std::function<int()> language,
                                 std::function<void()> refreshAll, ApplyCarDistancesFn applyCarDistances)
    : m_pOwner(owner),
      m_pQtChooser(std::make_unique<CQtSceneFileChooser>()),
      m_pPump(std::make_unique<CInputHoldingPump>()),
      m_applyCarDistances(std::move(applyCarDistances)) {
  m_services.controller = &controller;
  m_services.settings = &settings;
  m_services.master = master;
  m_services.language = std::move(language);
  m_services.refreshAll = std::move(refreshAll);
  // The services carry bare pointers to the chooser and the pump owned here, so a handler that
  // copied the record must not outlive this object.
  m_services.chooser = m_pQtChooser.get();
  m_services.pump = m_pPump.get();
}

// Defined here because the header only forward-declares the chooser and pump types, and unique_ptr
// needs them complete to delete them.
CDialogCommands::~CDialogCommands() = default;

void CDialogCommands::SetFileChooser(ISceneFileChooser* chooser) {
  // A chooser passed in is not owned and must stay alive while it is set; null goes back to the
  // built-in one.
  m_services.chooser = chooser ? chooser : m_pQtChooser.get();
}

bool CDialogCommands::LoadEmptyMenu(SMenu& menu) { return menu.LoadMenu(QStringLiteral("SMENU:XML_MENUEMPTY")); }

void CDialogCommands::FillFileMenu(SMenu& menu, const std::vector<SMenuItemSpec>& windowItems) {
  menu.InsertItem(-1, kCmdMyPreset, QStringLiteral("My Preset"));
  for (const SMenuItemSpec& item : windowItems) {
    if (item.separatorBefore) menu.InsertSeparator(-1);
    QAction* action = menu.InsertItem(-1, item.id, item.text);
    // InsertItem may answer null, and then there is no item to disable.
    if (action != nullptr && !item.enabled) (void)menu.SetItemAttribute(item.id, QStringLiteral("enable"), QStringLiteral("0"));
  }
  if (!windowItems.empty()) menu.InsertSeparator(-1);
  menu.InsertItem(-1, kCmdExit, QStringLiteral("Exit"));
}

void CDialogCommands::FillConfigMenu(SMenu& menu, int language) {
  menu.InsertItem(0, kCmdAdminLogin, QStringLiteral("Admin Login"));
  menu.InsertItem(1, kCmdChangePassword, QStringLiteral("Change Password"));
  menu.InsertItem(2, kCmdDeletePassword, QStringLiteral("Delete Password"));
  if (language == kLanguageChinese) {
    menu.InsertItem(3, kCmdEnglish, QStringLiteral("English"));
  } else {
    menu.InsertItem(3, kCmdChinese, QStringLiteral("简体中文"));
  }
  menu.InsertItem(4, kCmdAbout, QStringLiteral("About"));
}

int CDialogCommands::RunFileMenu(QPoint globalPos, const std::vector<SMenuItemSpec>& windowItems) {
  SMenu menu;
  if (!LoadEmptyMenu(menu)) return 0;
  FillFileMenu(menu, windowItems);
  // With true the call answers the chosen id here; RunConfigMenu passes false, and its choice is
  // posted to the owner instead.
  const int chosen = menu.TrackPopupMenu(globalPos, m_pOwner, true);
  if (chosen == kCmdExit) return kCmdExit;
  for (const SMenuItemSpec& item : windowItems) {
    // The window's items are tested before kCmdMyPreset. A disabled item answers 0 like a
    // dismissed menu, and a choice of 0 is not matched even to an item whose id is 0.
    if (chosen == item.id && chosen != 0) return item.enabled ? chosen : 0;
  }
  if (chosen == kCmdMyPreset) RunMyPresetDialog();
  return 0;
}

void CDialogCommands::RunConfigMenu(QPoint globalPos) {
  SMenu menu;
  if (!LoadEmptyMenu(menu)) return;
  FillConfigMenu(menu, m_services.Language());
  menu.TrackPopupMenu(globalPos, m_pOwner, false);
}

void CDialogCommands::RunDevicePresetDialog() {
  CCommonDlg dialog(QStringLiteral("LAYOUT:XML_DEVICE_PRESET"),
                    std::make_unique<CDlgSysSettingEventHandler>(m_services));
  dialog.DoModal(m_pOwner);
}

void CDialogCommands::RunMyPresetDialog() {
  CCommonDlg dialog(QStringLiteral("LAYOUT:XML_MY_PRESET"),
                    std::make_unique<CDlgSysSettingEventHandler>(m_services));
  dialog.DoModal(m_pOwner);
}

void CDialogCommands::RunDelaySettingsDialog() {
  const CarDelayRecord stored = LoadCarDelayRecord(*m_services.settings);
  // The callback passes on the delays alone; the positions are kept by the store after the dialog
  // has closed.
  CDlgDelaySettings dialog(stored, [this](const CarDelayRecord& record) {
    if (m_applyCarDistances) m_applyCarDistances(record.delays);
  });
  dialog.DoModal(m_pOwner);
  // Stored whichever way the dialog closed, since its changes have already gone out through the
  // callback.
  m_delayStored = StoreCarDelayRecord(*m_services.settings, dialog.Record());
  if (!m_delayStored) {
    ToolkitLog("CDialogCommands::RunDelaySettingsDialog", QStringLiteral("the car positions could not be saved"));
    // The positions would be gone at the next start: the user is told, as a preset
    // that could not be saved is.
    SMessageBox(m_pOwner,
                QString::fromUtf8(m_services.settings->IsFileKept() ? kMsgSettingsFileKept : kMsgCarPositionsNotSaved),
                QStringLiteral("Prompt"), kMbOk);
  }
}

void CDialogCommands::OnPasswordCommand(int commandId) {
  std::unique_ptr<CCommonEventHandler> handler;
  QString layout;
  switch (commandId) {
    case kCmdAdminLogin:
      layout = QStringLiteral("LAYOUT:XML_ACTIVATEDEV");
      handler = std::make_unique<CDlgActivateDevEventHandler>(m_services);
      break;
    case kCmdChangePassword:
      layout = QStringLiteral("LAYOUT:XML_CHANGEPWD");
      handler = std::make_unique<CDlgChangePwdEventHandler>(m_services);
      break;
    case kCmdDeletePassword:
      layout = QStringLiteral("LAYOUT:XML_DELETE_PASSWD");
      handler = std::make_unique<CDlgDeletePasswdEventHandler>(m_services);
      break;
    default:
      return;
  }
  // Checked after the switch, so an unknown id returns silently and only the three password
  // commands can bring up this message; the handler made above is then destroyed unused.
  if (!m_services.controller->IsConnected()) {
    SMessageBox(m_pOwner, QStringLiteral("Device not connected"), QStringLiteral("Prompt"), kMbOk);
    return;
  }
  CCommonDlg dialog(layout, std::move(handler));
  dialog.DoModal(m_pOwner);
}

}  // namespace velmora::ui
