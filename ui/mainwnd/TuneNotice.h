#pragma once
// CTuneNotice: the one-line notice in the main window's menu bar that a new connection's
// block replaced the tune the window held. It says so, says that Undo brings the tune
// back, and offers a button that sends the window's tune to the box instead; a small
// close button dismisses it. The window decides when it shows and when it goes.

#include <QFrame>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace velmora::ui {

class CTuneNotice final : public QFrame {
  Q_OBJECT

 public:
  static constexpr const char* kText = "The box's values replaced the window's tune; Undo brings it back.";
  static constexpr const char* kSendText = "Send the window's tune to the box";

  /// onSend runs when the button is clicked (the notice then hides).
  CTuneNotice(QWidget* parent, std::function<void()> onSend);

  /// Shows the notice in the rectangle area of its parent.
  void ShowIn(const QRect& area);
  /// The texts in the interface language (at construction and after a switch).
  void Retranslate();

  [[nodiscard]] QString Text() const;
  [[nodiscard]] QPushButton* SendButton() const { return m_send; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::function<void()> m_onSend;
  QLabel* m_text = nullptr;
  QPushButton* m_send = nullptr;
  QToolButton* m_close = nullptr;
};

}  // namespace velmora::ui
