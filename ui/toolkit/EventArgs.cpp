/*
 * Fills the sender details shared by all events and maps event codes to their names.
 */
#include "ui/toolkit/EventArgs.h"

#include "ui/toolkit/SWindow.h"

namespace velmora::ui {

EventArgs::EventArgs(int eventId, SWindow* senderWindow) : id(eventId), sender(senderWindow) {
  // Id and name are copied now, so later changes to the sender do not alter the event. A null
  // sender leaves id 0 and an empty name.
  if (sender) {
    idFrom = sender->GetID();
    nameFrom = sender->GetName();
  }
}

QString EventName(int eventId) {
  switch (eventId) {
    case EventSetFocus: return QStringLiteral("on_set_focus");
    case EventKillFocus: return QStringLiteral("on_kill_focus");
    case EventSwndStateChanged: return QStringLiteral("on_state_changed");
    case EventCmd: return QStringLiteral("on_command");
    case EventTabSelChanged: return QStringLiteral("on_tab_sel_changed");
    case EventSliderPos: return QStringLiteral("on_slider_pos");
    case EventCBSelChange: return QStringLiteral("on_cb_sel_change");
    case EventThumbMoving: return QStringLiteral("on_thumb_moving");
    case EventEditValueChanging: return QStringLiteral("on_edit_valuechanging");
    case EventCarDelayChanged: return QStringLiteral("onCarDelayChanged");
    // An unknown code gives a null string, which callers can test with isEmpty().
    default: return QString();
  }
}

}  // namespace velmora::ui
