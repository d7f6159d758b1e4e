// CControllerBox serves the one connection it was pinned to: once that connection has
// ended, nothing of a measurement (the tune measured with, the solo mutes, putting the
// box back) goes to a box connected after it, even the same box plugged in again.

#include "measure/BoxMeasurement.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/EmuBoxRig.h"

namespace velmora {
namespace {

struct BoxCall {
  const char* name;
  std::function<bool(CControllerBox&, const EffectBlock& original, std::string& error)> call;
  MeasureReason reasonAfterReconnect;
};

class ControllerBoxTest : public ::testing::TestWithParam<BoxCall> {};

TEST_P(ControllerBoxTest, ACallAfterTheConnectionChangedGoesToNoBox) {
  testing::CEmuBoxRig rig;
  ASSERT_TRUE(rig.StartRig());
  ASSERT_TRUE(rig.ConnectBox());
  CControllerBox box(rig.m_controller, *rig.m_manager);
  const EffectBlock original = rig.m_controller.Block();
  // A measurement block: every channel muted but CH1.
  EffectBlock measuring = original;
  measuring.SetByte(block_offset::kMuteCtrl, 0x3E);

  // Pinned and still connected: the call reaches the box.
  std::string error;
  EXPECT_TRUE(GetParam().call(box, measuring, error)) << error;

  // The same box goes and comes back: a new connection.
  rig.m_manager->DisconnectDevice();
  ASSERT_TRUE(rig.ConnectBox());
  const auto held = rig.m_box->CurrentBlock();
  rig.m_box->ClearRequests();
  error.clear();
  EXPECT_FALSE(GetParam().call(box, measuring, error));
  EXPECT_EQ(box.LastProblem().reason, GetParam().reasonAfterReconnect);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(rig.m_box->Requests().empty()) << "nothing is sent to the new connection";
  EXPECT_EQ(rig.m_box->CurrentBlock(), held);

  // Pinned to the new connection, it serves it.
  box.PinConnection();
  EXPECT_TRUE(GetParam().call(box, measuring, error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ControllerBoxTest,
    ::testing::Values(
        BoxCall{"write",
                [](CControllerBox& box, const EffectBlock& block, std::string& error) {
                  EffectBlock other = block;
                  other.SetByte(block_offset::kMuteCtrl, static_cast<std::uint8_t>(other.Byte(block_offset::kMuteCtrl) ^ 0x01));
                  return box.Write(other, error);
                },
                MeasureReason::BoxUnplugged},
        BoxCall{"solo", [](CControllerBox& box, const EffectBlock&, std::string& error) { return box.Solo(2, error); },
                MeasureReason::BoxUnplugged},
        BoxCall{"read back",
                [](CControllerBox& box, const EffectBlock&, std::string& error) {
                  EffectBlock out;
                  return box.ReadBack(out, error);
                },
                MeasureReason::BoxUnplugged},
        BoxCall{"restore",
                [](CControllerBox& box, const EffectBlock& block, std::string& error) {
                  return box.Restore(block, block, 0, error);
                },
                MeasureReason::RestoreUnplugged}),
    [](const ::testing::TestParamInfo<BoxCall>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == ' ') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace velmora
