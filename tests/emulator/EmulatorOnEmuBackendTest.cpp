// The box emulator behind the in-process backend, as the device link sees it.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "common/HidDevice/CheckByte.h"
#include "common/HidDevice/backends/EmuBackend.h"
#include "tests/emulator/BoxTestUtil.h"
#include "emulator/VirtualBox.h"

namespace velmora::test {
namespace {

// Goes the way a real device would: register, find by vendor and product id, open by path,
// exchange, unplug.
TEST(EmuBox, AnswersThroughAConnectionAndFailsItOnUnplug) {
  EmuBackend backend;
  auto box = std::make_shared<CVirtualBox>();
  ASSERT_TRUE(backend.Register("box", box));
  std::vector<HidDeviceEntry> found;
  backend.Enumerate(0x2B53, 0x0019, found);
  ASSERT_EQ(found.size(), 1u);
  auto connection = backend.Open(found[0].path);
  ASSERT_NE(connection, nullptr);
  // One byte of report id and the 64-byte frame. Positions in buffer are therefore one higher than
  // in the frame: the status byte 3 is at 4, the check byte 63 at 64.
  EXPECT_EQ(connection->InputReportLength(), 65);

  const auto request = AsReport(Request("0E 00 00 00 00 00 11"));
  ASSERT_EQ(connection->Write(request.data(), 65), 65);
  std::array<std::uint8_t, 65> buffer{};
  ASSERT_EQ(connection->Read(buffer.data(), 65, 1000), 65);
  EXPECT_EQ(buffer[0], 0x00);
  EXPECT_EQ(buffer[1], 0x0F);
  EXPECT_EQ(buffer[4], 0xFF);
  EXPECT_EQ(buffer[64], ComputeCheckByte(buffer.data() + 1, 63));

  FaultRule unplug;
  unplug.kind = FaultKind::Unplug;
  box->AddFault(unplug);
  const auto status = AsReport(Request("94"));
  // The write still succeeds, since the request reaches the box and sets off the unplug; the loss
  // shows on the read after it.
  EXPECT_EQ(connection->Write(status.data(), 65), 65);
  EXPECT_EQ(connection->Read(buffer.data(), 65, 1000), -1);
  // Emptied so that the last check sees just what the second search finds.
  found.clear();
  backend.Enumerate(0x2B53, 0x0019, found);
  EXPECT_TRUE(found.empty());
}

}  // namespace
}  // namespace velmora::test
