/*
 * Checks how a set of measurements keeps its contents per channel and tells its listeners about
 * changes. Listen returns a handle that Unlisten takes back, and a listener is called with the
 * number of the changed channel, or with -1 when the whole set is cleared.
 */
#include "measure/TuneMeasurements.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora {
namespace {

MeasuredResponse Flat(double db) { return {{100.0, 1000.0}, {db, db}, {}}; }

TEST(TuneMeasurements, ListenersHearTheChannelThatChanged) {
  CTuneMeasurements set;
  std::vector<int> heard;
  const int handle = set.Listen([&](int channel) { heard.push_back(channel); });

  set.SetMeasured(2, {Flat(3.0), {}, "driver"});
  set.SetTarget(4, Flat(0.0), "flat");
  set.ClearMeasured(2);
  set.ClearMeasured(2);  // nothing there: nothing to tell
  // Channels run from 0 to 5, so this changes nothing and no listener is called.
  set.SetMeasured(6, {Flat(1.0), {}, ""});  // no such channel
  set.Clear();
  EXPECT_EQ(heard, (std::vector<int>{2, 4, 2, -1}));

  set.Unlisten(handle);
  set.SetMeasured(1, {Flat(1.0), {}, ""});
  EXPECT_EQ(heard.size(), 4u);
}

TEST(TuneMeasurements, KeepsWhatWasMeasuredPerChannel) {
  CTuneMeasurements set;
  EXPECT_TRUE(set.Empty());
  set.SetMeasured(0, {Flat(-2.0), {}, "all seats"});
  set.SetTarget(0, Flat(1.0), "car");
  ASSERT_NE(set.Measured(0), nullptr);
  EXPECT_EQ(set.Measured(0)->measured.magnitudeDb[1], -2.0);
  EXPECT_EQ(set.Measured(0)->seats, "all seats");
  EXPECT_EQ(set.Measured(1), nullptr);
  // A channel out of range reads as not measured.
  EXPECT_EQ(set.Measured(-1), nullptr);
  EXPECT_EQ(set.TargetName(0), "car");
  EXPECT_TRUE(set.Target(3).Empty());
  EXPECT_FALSE(set.Empty());
  set.Clear();
  EXPECT_TRUE(set.Empty());
}

TEST(TuneMeasurements, AListenerMayStopListeningWhileItIsTold) {
  CTuneMeasurements set;
  int first = 0, second = 0;
  // Declared before the listener because the lambda refers to it; Listen has returned and filled
  // it by the first call.
  int handle = 0;
  handle = set.Listen([&](int) {
    ++first;
    set.Unlisten(handle);
  });
  set.Listen([&](int) { ++second; });
  set.SetTarget(1, Flat(0.0), "flat");
  set.SetTarget(1, Flat(0.0), "flat");
  EXPECT_EQ(first, 1);
  // Removing the first listener during a call must not make the second miss that call.
  EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace velmora
