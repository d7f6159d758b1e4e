#pragma once
// SkStateButton: what the program's check and radio buttons share. The text, tooltip
// and text colour can follow the checked state (GEQ/PEQ, NPhase/RPhase), and whether a
// click changes the state by itself is the layout's choice (autoCheck): buttons such as
// the channel selectors only report the click and let the program set the state.
//
// Events: a change of the checked state (by a click or by the program) raises
// EventSwndStateChanged; a click raises EventCmd.

#include <QAbstractButton>
#include <QColor>

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

class ISkinObj;

class SkStateButton : public QAbstractButton, public SWindow {
  Q_OBJECT

 public:
  explicit SkStateButton(QWidget* parent = nullptr);
  ~SkStateButton() override;

  /// autoCheck, multitip, tip1, tip2, multitext, text1, text2, multicolor, colortext1,
  /// colortext2, checked, focusSkin; the rest goes to SWindow.
  bool SetAttribute(const QString& name, const QString& value) override;

  [[nodiscard]] bool IsAutoCheck() const { return m_autoCheck; }
  [[nodiscard]] bool IsMultiText() const { return m_multiText; }
  [[nodiscard]] bool IsMultiTip() const { return m_multiTip; }
  [[nodiscard]] bool IsMultiColor() const { return m_multiColor; }

  /// The skin's natural size when it has one.
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void OnTextChanged(const QString& shownText) override;
  /// The skin frame for the current state. Skins with eight frames have the normal,
  /// hover, pressed and disabled frames unchecked and then checked; four frames are
  /// normal, hover, checked and checked-hover; two or three frames unchecked and checked.
  [[nodiscard]] int SkinFrame(const ISkinObj* skin) const;
  /// Draws the button without a skin; radio buttons draw a round indicator.
  virtual void PaintWithoutSkin(QPainter& painter);
  void PaintText(QPainter& painter, const QRect& area);

 private:
  /// Shows the text, tip and colour of the current state for every mode that is on.
  void ApplyStateLook();
  void OnToggled(bool checked);

  bool m_autoCheck = false;
  bool m_multiTip = false;
  bool m_multiText = false;
  bool m_multiColor = false;
  QString m_tip[2];
  QString m_text[2];
  QColor m_color[2];
  ISkinObj* m_focusSkin = nullptr;
};

}  // namespace velmora::ui
