#pragma once
// CDesktopIntegration: the program on the desktop around its main window: the tray
// icon with its menu (MENU_TRAY: 7 Show, 8 Run on startup, 63 About, 10 Exit), the
// click that hides and shows the window, bringing the window to the front, and the
// autostart entry.

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

#include "app/Autorun.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/TrayIcon.h"

namespace velmora::ui {
class SApplication;
}

namespace velmora::app {

class CDesktopIntegration {
 public:
  static constexpr int kTrayIconId = 100;
  static constexpr char kTrayMenu[] = "SMENU:MENU_TRAY";
  static constexpr char kIconRef[] = "ICON:ICON_LOGO";
  static constexpr char kStartTip[] = "Riziz Irivov Aruzadirod";
  static constexpr char kLanguageTip[] = "Dar Oriraz Azuzizazuv";
  /// How long a window asked to come forward stays above the others.
  static constexpr int kFrontPulseMs = 200;

  /// Shows the chosen menu; the default runs it at the cursor, owned by the window.
  using MenuRunner = std::function<void(ui::SMenu& menu, ui::SHostWnd* owner)>;

  CDesktopIntegration(ui::SApplication& app, CAutorun autorun);
  ~CDesktopIntegration();

  /// The tray icon for window: icon ICON_LOGO, tip "Riziz Irivov Aruzadirod". Answers
  /// whether the desktop shows it.
  bool Attach(ui::SHostWnd* window);
  /// Removes the tray icon.
  void RemoveTrayIcon();
  [[nodiscard]] bool IsTrayShown() const { return m_pTray && m_pTray->IsShown(); }
  /// Tip from its source text (translated).
  void SetTrayTip(const QString& source);
  [[nodiscard]] QString TrayTip() const;
  [[nodiscard]] ui::STrayIcon* Tray() const { return m_pTray.get(); }

  /// The tray callback: a left click shows a hidden or minimised window (in front)
  /// and hides a shown one; a right click opens the tray menu with item 8 checked when
  /// autorun is registered. Other actions do nothing.
  void OnTrayNotify(qintptr mouseAction);

  /// Shows the window normally and in front.
  void ShowWindow();
  /// Shows the window normally, in front, and above every other window for a moment.
  void BringToFront();

  [[nodiscard]] bool IsAutorunRegistered() const { return m_autorun.IsRegistered(); }
  bool ToggleAutorun() { return m_autorun.Toggle(); }
  [[nodiscard]] CAutorun& Autorun() { return m_autorun; }

  void SetMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }

 private:
  ui::SApplication& m_app;
  CAutorun m_autorun;
  QPointer<ui::SHostWnd> m_window;
  std::unique_ptr<ui::STrayIcon> m_pTray;
  MenuRunner m_menuRunner;
};

}  // namespace velmora::app
