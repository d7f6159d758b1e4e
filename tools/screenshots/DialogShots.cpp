// Screenshots of the menus and dialogs in both languages: the File and Config pop-ups,
// My Preset, Device Preset (also while it sends), the three password dialogs (one with
// a refusal in its message line), the delay settings dialog and the message of a box
// another program holds. Each dialog is built from its own layout with its real
// handler, over a controller with no box and a settings file in a temporary folder.

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <cstdio>
#include <memory>

#include "effect/EffectController.h"
#include "effect/MasterPassword.h"
#include "settings/SettingsStore.h"
#include "tools/screenshots/Shots.h"
#include "ui/controls/EqGraphSkins.h"
#include "ui/dialogs/CarDelayRecord.h"
#include "ui/dialogs/CommonDlg.h"
#include "ui/dialogs/DlgDelaySettings.h"
#include "ui/dialogs/DialogCommands.h"
#include "ui/dialogs/DlgSysSettingEventHandler.h"
#include "ui/dialogs/PasswordDlgHandlers.h"
#include "ui/toolkit/Application.h"
#include "ui/mainwnd/UIEventHandler.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/StdControls.h"

namespace velmora::screenshots {
namespace {

using ui::CCommonDlg;
using ui::SApplication;

// What a dialog run works with: no box, three stored presets.
struct Scene {
  // The settings file lies in the scene's own temporary folder, so a run neither reads nor changes
  // the user's settings, and each scene starts from the same contents.
  Scene() : settings(dir.filePath(QStringLiteral("config_4x6_31.ini")).toStdString()) {
    controller.LoadNotConnectedState();
    // The three presets differ in name only; each carries the default effect block. They are saved
    // through the settings store before a dialog exists, so a handler finds them there from its
    // start.
    PcPresetList list;
    for (const char* name : {"Sedan front stage", "SUV rear fill", "Demo car"}) {
      SceneRecord record;
      record.SetName(name);
      record.Block() = kDefaultEffectBlock;
      list.push_back(record);
    }
    (void)settings.SavePcPresets(list);
    // services holds plain pointers to the members beside it, so it is usable only while this
    // Scene lives and stays where it is.
    services.controller = &controller;
    services.settings = &settings;
    services.master = &master;
  }
  // The order of the members matters: settings takes its path from dir, so dir must be built
  // first. Destruction runs the other way round, so the folder is removed only after the settings
  // store is gone.
  QTemporaryDir dir;
  CSettingsStore settings;
  CEffectController controller;
  CMasterPassword master;
  ui::DialogServices services;
};

// Language 0 loads the Chinese translation, any other number the English one. Callers run this
// before they build a window, so that its texts are created in that language.
void SetLanguage(SApplication& app, int language) {
  (void)app.LoadTranslator(language == 0 ? QStringLiteral("cn") : QStringLiteral("en"), true);
}

// The events pending after show() are handled before the grab, so that layout and paint work
// already queued is in the picture.
QImage Grab(QWidget& window) {
  window.show();
  QApplication::processEvents();
  return window.grab().toImage();
}

// The common path of the dialogs that run on a Handler: set the language, build a Scene, create
// the dialog from its layout, let prepare put it into the wanted state, then grab it. Extra
// arguments go to the Handler's constructor after the services. A dialog that cannot be created is
// reported on stderr and gives a null image.
template <class Handler, class... Args>
QImage CommonDialog(SApplication& app, int language, const char* layout,
                    const std::function<void(CCommonDlg&)>& prepare, Args&&... args) {
  SetLanguage(app, language);
  (void)LoadEqGraphSkins(app);
  // Declared before the dialog so that it is destroyed after it; the handler was given the scene's
  // services, which point into the scene.
  Scene scene;
  CCommonDlg dialog(QStringLiteral("LAYOUT:") + QString::fromUtf8(layout),
                    std::make_unique<Handler>(scene.services, std::forward<Args>(args)...));
  if (!dialog.Create()) {
    std::fprintf(stderr, "velmora-screenshots: %s: %s\n", layout, qPrintable(dialog.LastError()));
    return {};
  }
  if (prepare) prepare(dialog);
  return Grab(dialog);
}

// The prepare functions test the result for null, so a layout without the named control still
// gives a picture, just without that step.
template <class T>
T* Named(CCommonDlg& dialog, const char* name) {
  return dialog.FindChildByName2<T>(QString::fromUtf8(name));
}

// As it opens: the first stored preset selected, the name field empty for a new one.
QImage MyPreset(SApplication& app, int language) {
  return CommonDialog<ui::CDlgSysSettingEventHandler>(app, language, "XML_MY_PRESET", {});
}

// Both pictures use the same layout and differ in the selected entry (4 while sending, 8
// otherwise) and in the overlay. Nothing is sent: the controller is in its not-connected state,
// and the overlay is merely made visible.
QImage DevicePreset(SApplication& app, int language, bool sending) {
  return CommonDialog<ui::CDlgSysSettingEventHandler>(app, language, "XML_DEVICE_PRESET", [sending](CCommonDlg& dlg) {
    if (auto* list = Named<ui::SComboBox>(dlg, "combo_devmode")) list->SetCurSel(sending ? 4 : 8);
    if (sending) {
      if (ui::SWindow* overlay = dlg.FindChildByName(QStringLiteral("ui_sending"))) overlay->Widget()->show();
    }
  });
}

// The digits go in as key events, so they pass through the edit control's own input handling. The
// message is set directly; no login is attempted.
QImage AdminLogin(SApplication& app, int language) {
  return CommonDialog<ui::CDlgActivateDevEventHandler>(app, language, "XML_ACTIVATEDEV", [](CCommonDlg& dlg) {
    if (auto* edit = Named<ui::SEdit>(dlg, "txt_pwd")) QTest::keyClicks(edit, QStringLiteral("1234"));
    // The message line as a refused entry leaves it.
    if (auto* msg = Named<ui::SStatic>(dlg, "txt_msg")) msg->SetWindowText(QStringLiteral("Password is incorrect"));
  });
}

QImage ChangePassword(SApplication& app, int language) {
  return CommonDialog<ui::CDlgChangePwdEventHandler>(app, language, "XML_CHANGEPWD", [](CCommonDlg& dlg) {
    if (auto* edit = Named<ui::SEdit>(dlg, "txt_pwd_origin")) QTest::keyClicks(edit, QStringLiteral("314159"));
    if (auto* msg = Named<ui::SStatic>(dlg, "txt_msg")) {
      msg->SetWindowText(QStringLiteral("Please enter only numeric characters"));
    }
  });
}

QImage DeletePassword(SApplication& app, int language) {
  // The empty braces make an empty std::function, which CommonDialog skips, so the dialog is
  // grabbed as it was created.
  return CommonDialog<ui::CDlgDeletePasswdEventHandler>(app, language, "XML_DELETE_PASSWD", {});
}

QImage DelaySettings(SApplication& app, int language) {
  SetLanguage(app, language);
  // This dialog takes its record directly and has no handler, so it needs neither a Scene nor
  // CommonDialog.
  ui::CDlgDelaySettings dialog(ui::DefaultCarDelayRecord(), {});
  if (!dialog.Create()) {
    std::fprintf(stderr, "velmora-screenshots: XML_DELAYSETTINGS: %s\n", qPrintable(dialog.LastError()));
    return {};
  }
  return Grab(dialog);
}

// The Config pop-up as it shows: grabbed while TrackPopupMenu runs, then dismissed.
// (The File pop-up needs the main window's items: FileMenuShot.)
QImage ConfigMenu(SApplication& app, int language) {
  SetLanguage(app, language);
  ui::SMenu menu;
  if (!ui::CDialogCommands::LoadEmptyMenu(menu)) return {};
  ui::CDialogCommands::FillConfigMenu(menu, language);
  QImage image;
  QTimer::singleShot(100, [&image] {
    if (QWidget* popup = QApplication::activePopupWidget()) {
      image = popup->grab().toImage();
      popup->close();
    }
  });
  (void)menu.TrackPopupMenu(QPoint(40, 40), nullptr, true);
  return image;
}

// A tooltip as Qt shows it over the program's dark look (the uidef's tip colours).
QImage ToolTip(SApplication& app, int language) {
  SetLanguage(app, language);
  const QString text = app.Tr(QStringLiteral("Connect or disconnect the box"), QStringLiteral("mainWindow"));
  QWidget host;
  host.resize(300, 60);
  host.show();
  QToolTip::showText(host.mapToGlobal(QPoint(20, 20)), text, &host);
  QWidget* tip = nullptr;
  (void)QTest::qWaitFor(
      [&tip] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w->isVisible() && w->inherits("QTipLabel")) tip = w;
        }
        return tip != nullptr;
      },
      2000);
  if (tip == nullptr) return {};
  QApplication::processEvents();
  QImage image = tip->grab().toImage();
  QToolTip::hideText();
  return image;
}

// The message the window shows when its box is held by velmora-cli (the Connect
// button while the box is busy), as the window words it.
QImage BoxBusyMessage(SApplication& app, int language) {
  SetLanguage(app, language);
  // The two-argument form of arg() fills both places in one pass, so a percent sign in the first
  // text could not be mistaken for the second place.
  const QString text = app.Tr(QString::fromUtf8(ui::kBoxBusyText), QStringLiteral("mainWindow"))
                           .arg(QStringLiteral("velmora-cli backup"), QStringLiteral("4711"));
  ui::SMessageBoxDlg box(text, QStringLiteral("Prompt"), ui::kMbOk, &app);
  if (!box.Build()) return {};
  return Grab(box);
}

}  // namespace

void AddDialogShots(std::vector<Shot>& shots) {
  for (int language : {1, 0}) {
    const QString suffix = language == 0 ? QStringLiteral("_cn") : QStringLiteral("_en");
    shots.push_back({QStringLiteral("dlg_my_preset") + suffix, [language](SApplication& app) { return MyPreset(app, language); }});
    shots.push_back({QStringLiteral("dlg_device_preset") + suffix,
                     [language](SApplication& app) { return DevicePreset(app, language, false); }});
    shots.push_back({QStringLiteral("dlg_device_preset_sending") + suffix,
                     [language](SApplication& app) { return DevicePreset(app, language, true); }});
    shots.push_back({QStringLiteral("dlg_admin_login") + suffix, [language](SApplication& app) { return AdminLogin(app, language); }});
    shots.push_back({QStringLiteral("dlg_change_password") + suffix,
                     [language](SApplication& app) { return ChangePassword(app, language); }});
    shots.push_back({QStringLiteral("dlg_delete_password") + suffix,
                     [language](SApplication& app) { return DeletePassword(app, language); }});
    shots.push_back({QStringLiteral("tooltip") + suffix, [language](SApplication& app) { return ToolTip(app, language); }});
    shots.push_back({QStringLiteral("menu_file") + suffix, [language](SApplication& app) { return FileMenuShot(app, language); }});
    shots.push_back({QStringLiteral("menu_config") + suffix, [language](SApplication& app) { return ConfigMenu(app, language); }});
    shots.push_back({QStringLiteral("dlg_delay_settings") + suffix,
                     [language](SApplication& app) { return DelaySettings(app, language); }});
    shots.push_back({QStringLiteral("msg_box_busy") + suffix,
                     [language](SApplication& app) { return BoxBusyMessage(app, language); }});
  }
}

}  // namespace velmora::screenshots
