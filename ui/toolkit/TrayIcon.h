#pragma once
// STrayIcon: the program's icon in the desktop's notification area. Mouse actions on
// the icon reach the owning host window as the tray callback message (2125, wParam =
// the icon id, lParam = the mouse action below), the way the main window expects them;
// the window decides what a click does.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>

namespace velmora::ui {

class SHostWnd;

/// The tray callback message and the mouse actions it carries in lParam (numbered like
/// the platform's mouse messages).
inline constexpr int kMsgTrayNotify = 2125;
inline constexpr qintptr kTrayLButtonDown = 0x0201;
inline constexpr qintptr kTrayLButtonDblClk = 0x0203;
inline constexpr qintptr kTrayRButtonUp = 0x0205;
inline constexpr qintptr kTrayMButtonUp = 0x0208;

class STrayIcon : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxTipLength = 128;

  /// owner receives the callback messages (not owned; may go away first).
  explicit STrayIcon(SHostWnd* owner, int iconId = 100, QObject* parent = nullptr);
  /// Removes the icon.
  ~STrayIcon() override;

  /// Shows the icon. False when the desktop has no notification area (or the icon is
  /// empty); IsShown then stays false.
  bool Add();
  /// Hides the icon; true when it was shown.
  bool Remove();
  [[nodiscard]] bool IsShown() const { return m_shown; }

  /// Tip text, cut to 128 characters; updates a shown icon in place.
  void SetTip(const QString& tip);
  [[nodiscard]] QString Tip() const;
  void SetIcon(const QIcon& icon);
  [[nodiscard]] int IconId() const { return m_iconId; }

  /// The mouse action a Qt activation stands for; 0 for none.
  [[nodiscard]] static qintptr MouseActionFor(QSystemTrayIcon::ActivationReason reason);
  /// Whether this desktop shows tray icons at all.
  [[nodiscard]] static bool IsAvailable();

  [[nodiscard]] QSystemTrayIcon& Icon() { return *m_pIcon; }

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QPointer<SHostWnd> m_owner;
  int m_iconId;
  std::unique_ptr<QSystemTrayIcon> m_pIcon;
  bool m_shown = false;
};

}  // namespace velmora::ui
