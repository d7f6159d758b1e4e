#pragma once
// The program's command ids, the one place they are numbered: the items of the tray,
// File and Config menus and of the main window's own File items. The menus (ui/dialogs),
// the main window (ui/mainwnd) and the shell (app) all take them from here.

namespace velmora::ui {

// The shell's commands (tray and Config menu)
inline constexpr int kCmdShow = 7;
inline constexpr int kCmdRunOnStartup = 8;
inline constexpr int kCmdExit = 10;
inline constexpr int kCmdChinese = 51;
inline constexpr int kCmdEnglish = 52;
inline constexpr int kCmdAbout = 63;

// The File menu's "My Preset"
inline constexpr int kCmdMyPreset = 64;

// The password dialogs of the Config menu
inline constexpr int kCmdAdminLogin = 70;
inline constexpr int kCmdChangePassword = 71;
inline constexpr int kCmdDeletePassword = 72;

// The main window's own items of the File menu
inline constexpr int kCmdImportFilters = 80;
inline constexpr int kCmdExportFilters = 81;
inline constexpr int kCmdUndo = 82;
inline constexpr int kCmdRedo = 83;
inline constexpr int kCmdCopyAToB = 84;
inline constexpr int kCmdCopyBToA = 85;

// The link menus of the channel pairs (res/mainwnd/menu/MENU_JOINT*.xml): "no link",
// and kCmdLinkNone + 1 + channel for the channel whose settings both take.
inline constexpr int kCmdLinkNone = 200;

}  // namespace velmora::ui
