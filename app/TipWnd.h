#pragma once
// CTipWnd: the small hint window (layout "LAYOUT:XML_TOOLTIP"): bold text of at most
// 300 pixels' width on a speech bubble, sized to its text, with its bottom-left corner
// at an anchor point. It stays above other windows, never takes the focus, and
// destroys itself when its timer (100) fires.

#include <QPoint>
#include <QString>

#include "ui/toolkit/HostWnd.h"

namespace velmora::app {

class CTipWnd final : public ui::SHostWnd {
  Q_OBJECT

 public:
  static constexpr int kHideTimerId = 100;
  static constexpr char kTextName[] = "txt_tip";

  /// layoutName: the toolkit application's tooltip layout when empty.
  explicit CTipWnd(const QString& layoutName = {}, ui::SApplication* app = nullptr);

  /// Shows text with the bottom-left corner at anchor (global coordinates) for
  /// milliseconds, then destroys the window. Restarts the timer when shown already.
  void ShowTip(const QPoint& anchor, const QString& text, int milliseconds);
  /// Stops the timer and hides the window.
  void HideTip();

  [[nodiscard]] const QPoint& Anchor() const { return m_anchor; }
  [[nodiscard]] QString Text() const;

 protected:
  void OnTimer(int id) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void PlaceAtAnchor();

  QPoint m_anchor;
  bool m_placing = false;
};

}  // namespace velmora::app
