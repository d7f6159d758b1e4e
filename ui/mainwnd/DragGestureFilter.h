#pragma once
// CDragGestureFilter: turns a mouse drag on a control into one edit gesture. The EQ
// graph's thumbs and the sliders raise only "moving" events while they are dragged;
// this filter, installed on them, sees the left button go down and up and calls
// begin(widget) and end() around everything the drag sends. A drag that loses its
// control on the way (the control hidden or destroyed before the release) ends there.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

namespace velmora::ui {

class CDragGestureFilter final : public QObject {
 public:
  using BeginFn = std::function<void(QWidget* control)>;
  using EndFn = std::function<void()>;

  CDragGestureFilter(BeginFn begin, EndFn end);
  ~CDragGestureFilter() override;
  CDragGestureFilter(const CDragGestureFilter&) = delete;
  CDragGestureFilter& operator=(const CDragGestureFilter&) = delete;

  /// Watches control's left-button presses and releases.
  void Watch(QWidget* control);
  /// True from a press on a watched control until its release.
  [[nodiscard]] bool Dragging() const { return !m_pressed.isNull(); }
  /// Ends an open drag gesture now (the window is going, a modal dialog took over).
  void EndDrag();
  /// Ends an open drag whose release never reached its control (a modal window took
  /// the mouse on the way): no mouse button is down any more.
  void EndStaleDrag();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BeginFn m_begin;
  EndFn m_end;
  QPointer<QWidget> m_pressed;
  bool m_open = false;
};

}  // namespace velmora::ui
