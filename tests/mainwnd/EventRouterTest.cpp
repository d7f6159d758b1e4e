// The event router on its own and the main window's routing table, without widgets.

#include <gtest/gtest.h>

#include <string>

#include "effect/EffectController.h"
#include "effect/TuningValues.h"
#include "ui/mainwnd/EventRouter.h"
#include "ui/mainwnd/UIEventHandler.h"
#include "ui/toolkit/EventArgs.h"

namespace velmora::ui {
namespace {

// Checks the router in two steps: first its matching rules on a small table, then the table that
// CUIEventHandler fills. The first test dispatches events and looks at which callback ran, with
// what offset, and whether the event was marked handled. The second uses Find and compares route
// descriptions, so it needs neither widgets nor a connected box. Rows are tried in the order they
// were added, which makes the order part of the table's meaning where ranges overlap.
TEST(EventRouter, FirstMatchingRowTakesTheEventWithTheOffsetInItsRange) {
  CEventRouter router;
  std::string seen;
  // This narrow row must come before the wide one below, which also covers 1000 to 1030. Id 1030
  // gives "band 30" here; id 1031 falls through to the next row and gives "check 31", counted from
  // that row's own start.
  router.Add(EventCmd, 1000, 1030, "band", [&seen](int i, EventArgs&) { seen = "band " + std::to_string(i); });
  router.Add(EventCmd, 1000, 1999, "any check", [&seen](int i, EventArgs&) { seen = "check " + std::to_string(i); });
  router.Add(EventKillFocus, 1000, 1000, "focus", [&seen](int, EventArgs&) { seen = "focus"; });

  struct Case {
    int event;
    int id;
    bool handled;
    const char* seen;
  };
  const Case cases[] = {
      {EventCmd, 1000, true, "band 0"},   {EventCmd, 1030, true, "band 30"},
      {EventCmd, 1031, true, "check 31"}, {EventCmd, 1999, true, "check 999"},
      {EventCmd, 999, false, ""},         {EventCmd, 2000, false, ""},
      {EventKillFocus, 1000, true, "focus"}, {EventSliderPos, 1000, false, ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so an event without a route must leave it empty and cannot pass on
    // the text of the case before.
    seen.clear();
    // The event has no sender; the id set on the next line is what the router matches.
    EventArgs event(c.event, nullptr);
    event.idFrom = c.id;
    EXPECT_EQ(router.Dispatch(event), c.handled) << c.event << " " << c.id;
    EXPECT_EQ(event.handled, c.handled) << c.event << " " << c.id;
    EXPECT_EQ(seen, c.seen) << c.event << " " << c.id;
  }
}

// Where a click goes in the main window, by event and sender id. Rows marked kRouted have
// a route whose handler MainWindowTest.EachRoutedControlReachesItsHandler checks by what
// it changes in the model; the others are still named by their route's description.
TEST(MainRoutes, EachControlRangeReachesItsHandler) {
  CEffectController controller;
  TuningValues tuning;
  CUIEventHandler handler(controller, tuning);
  const CEventRouter& router = handler.Router();
  struct Case {
    int event;
    int id;
    const char* what;  // nullptr: no route
  };
  const char* const kRouted = "";
  const Case cases[] = {
      {EventKillFocus, 4000, kRouted},  // master volume text
      {EventEditValueChanging, 4000, "master volume text"},
      {EventKillFocus, 4001, kRouted},  // low-pass corner
      {EventKillFocus, 4002, kRouted},  // high-pass corner
      {EventKillFocus, 4003, kRouted},  // threshold
      {EventKillFocus, 4004, kRouted},  // attack
      {EventKillFocus, 4105, kRouted},  // channel delay
      {EventKillFocus, 4106, nullptr},
      {EventKillFocus, 5030, kRouted},  // band frequency
      {EventEditValueChanging, 5130, "band Q"},
      {EventKillFocus, 5200, kRouted},  // band gain
      {EventKillFocus, 5300, nullptr},  // band number labels are texts
      {EventKillFocus, 6005, kRouted},  // channel volume text
      {EventSwndStateChanged, 7002, "delay unit"},
      {EventSwndStateChanged, 1106, nullptr},
      {EventCmd, 1030, kRouted},  // band on/off
      {EventCmd, 1031, "channel curve shown"},
      {EventCmd, 1102, kRouted},  // link pair
      {EventCmd, 1106, kRouted},  // master mute
      {EventCmd, 1120, nullptr},  // the "ID" header button does nothing
      {EventCmd, 1205, kRouted},  // phase
      {EventCmd, 1305, kRouted},  // mute
      {EventCmd, 1405, kRouted},  // select channel (name)
      {EventCmd, 1500, kRouted},  // connect / disconnect
      {EventCmd, 1501, kRouted},  // GEQ / PEQ
      {EventCmd, 1502, kRouted},  // EQ bypass
      {EventCmd, 1605, kRouted},  // select channel (delay mark)
      {EventCmd, 9001, kRouted},  // reset channel
      {EventCmd, 9003, "menus and dialogs"},
      {EventCmd, 9006, kRouted},  // tune A / B
      {EventCmd, 9007, kRouted},  // tune A / B
      {EventCmd, 9008, "verify"},
      {EventCmd, 9009, nullptr},
      {EventSliderPos, 2000, kRouted},  // master volume
      {EventSliderPos, 2130, kRouted},  // band gain slider
      {EventSliderPos, 2205, kRouted},  // channel volume
      {EventCBSelChange, 8003, kRouted},  // crossover type or slope
      {EventCBSelChange, 8004, kRouted},  // release
      {EventCBSelChange, 8005, kRouted},  // noise gate
      {EventCBSelChange, 8020, "delay unit (combo)"},
      {EventCBSelChange, 8006, nullptr},
      {EventThumbMoving, 930, kRouted},  // band thumb
      {EventThumbMoving, 931, kRouted},  // high-pass thumb
      {EventThumbMoving, 932, kRouted},  // low-pass thumb
      {EventThumbMoving, 934, "Q handle"},
      {EventThumbMoving, 935, nullptr},
  };
  for (const Case& c : cases) {
    const CEventRouter::Route* route = router.Find(c.event, c.id);
    if (c.what == nullptr) {
      EXPECT_EQ(route, nullptr) << c.event << " " << c.id << " goes to " << route->what;
    } else {
      ASSERT_NE(route, nullptr) << c.event << " " << c.id;
      if (c.what != kRouted) {
        EXPECT_EQ(route->what, c.what) << c.event << " " << c.id;
      }
    }
  }
}

}  // namespace
}  // namespace velmora::ui
