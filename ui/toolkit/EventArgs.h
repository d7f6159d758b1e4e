#pragma once
// The toolkit's events: what a control raises and a host window's event hook receives.

#include <QPoint>
#include <QString>

namespace velmora::ui {

class SWindow;

/// Event codes of the toolkit and of the program's own controls.
enum EventId : int {
  EventSetFocus = 8100,
  EventKillFocus = 8101,
  EventSwndStateChanged = 8106,
  EventCmd = 10000,
  EventTabSelChanged = 11001,
  EventSliderPos = 17000,
  EventCBSelChange = 19000,
  EventThumbMoving = 29100,
  EventEditValueChanging = 29101,
  EventCarDelayChanged = 29102,
};

/// Base of every event. idFrom and nameFrom are the sender's id and name at the time
/// the event was raised. handled is set by whoever consumed the event.
struct EventArgs {
  EventArgs(int eventId, SWindow* senderWindow);
  virtual ~EventArgs() = default;

  int id = 0;
  SWindow* sender = nullptr;
  int idFrom = 0;
  QString nameFrom;
  bool handled = false;
};

/// Check, radio and other state changes of a control.
struct EventSwndStateChangedArgs : EventArgs {
  EventSwndStateChangedArgs(SWindow* s, bool wasChecked, bool isChecked)
      : EventArgs(EventSwndStateChanged, s), oldChecked(wasChecked), newChecked(isChecked) {}
  bool oldChecked = false;
  bool newChecked = false;
};

/// A slider's position moved; inDrag is true while the thumb is being dragged.
struct EventSliderPosArgs : EventArgs {
  EventSliderPosArgs(SWindow* s, int position, bool dragging)
      : EventArgs(EventSliderPos, s), pos(position), inDrag(dragging) {}
  int pos = 0;
  bool inDrag = false;
};

/// A combo box selection changed.
struct EventCBSelChangeArgs : EventArgs {
  EventCBSelChangeArgs(SWindow* s, int selection)
      : EventArgs(EventCBSelChange, s), curSel(selection) {}
  int curSel = -1;
};

/// A graph thumb is being dragged: the proposed centre and the current one, in the
/// host window's client coordinates; bandIndex is the band of a Q handle, else -1.
struct EventThumbMovingArgs : EventArgs {
  EventThumbMovingArgs(SWindow* s, int band, QPoint proposed, QPoint current)
      : EventArgs(EventThumbMoving, s), bandIndex(band), newCenter(proposed), oldCenter(current) {}
  int bandIndex = -1;
  QPoint newCenter;
  QPoint oldCenter;
};

/// A value edit asks to step its value: +1 (wheel away, Up key) or -1 (wheel towards, Down).
struct EventEditValueChangingArgs : EventArgs {
  EventEditValueChangingArgs(SWindow* s, int stepCount)
      : EventArgs(EventEditValueChanging, s), step(stepCount) {}
  int step = 0;
};

/// The car view recomputed its delays; read them from the car view.
struct EventCarDelayChangedArgs : EventArgs {
  explicit EventCarDelayChangedArgs(SWindow* s) : EventArgs(EventCarDelayChanged, s) {}
};

/// A tab control changed its current page.
struct EventTabSelChangedArgs : EventArgs {
  EventTabSelChangedArgs(SWindow* s, int previous, int current)
      : EventArgs(EventTabSelChanged, s), oldSel(previous), newSel(current) {}
  int oldSel = -1;
  int newSel = -1;
};

/// Name of an event as the layouts and logs spell it ("on_thumb_moving", ...).
[[nodiscard]] QString EventName(int eventId);

}  // namespace velmora::ui
