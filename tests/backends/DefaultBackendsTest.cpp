// The process's backend set.

#include <gtest/gtest.h>

#include <memory>

#include "common/HidDevice/backends/DefaultBackends.h"

namespace velmora::test {
namespace {

// The least a virtual device needs. Its vendor and product ids are the ones the test below
// searches for, and it accepts any output report without looking at it.
class TinyDevice final : public VirtualHidDeviceBase {
 public:
  std::uint16_t VendorId() const override { return 0x2B53; }
  std::uint16_t ProductId() const override { return 0x0019; }
  int InputReportLength() const override { return 65; }
  int OutputReportLength() const override { return 65; }
  bool OnOutputReport(std::span<const std::uint8_t>) override { return true; }
};

TEST(DefaultBackends, OrderIsHidapiVhidEmu) {
  const auto& backends = DefaultHidBackends().Backends();
  ASSERT_EQ(backends.size(), 3u);
  EXPECT_EQ(backends[0]->Name(), "hidapi");
  EXPECT_EQ(backends[1]->Name(), "vhid");
  EXPECT_EQ(backends[2]->Name(), "emu");
  // Compares addresses: the set must hold the very backend that tests register devices with, not a
  // second one.
  EXPECT_EQ(backends[2], &DefaultEmuBackend());
}

TEST(DefaultBackends, PathsReachTheirOwnBackend) {
  ASSERT_TRUE(DefaultEmuBackend().Register("default-test", std::make_shared<TinyDevice>()));
  const auto found = DefaultHidBackends().Enumerate(0x2B53, 0x0019);
  ASSERT_FALSE(found.empty());
  // Other backends may list matching devices too, so only the last entry is checked, emu being
  // last in the order.
  EXPECT_EQ(found.back().path, "emu:default-test");
  EXPECT_NE(DefaultHidBackends().Open("emu:default-test"), nullptr);
  EXPECT_EQ(DefaultHidBackends().Open("vhid:/nonexistent/x.sock"), nullptr);
  // The backend is shared by the whole process, so the device must not stay registered for later
  // tests.
  EXPECT_TRUE(DefaultEmuBackend().Unregister("default-test"));
}

}  // namespace
}  // namespace velmora::test
