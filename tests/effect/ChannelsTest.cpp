/*
 * Checks the conversions between a block channel, its label, its seat and its link partner against
 * a table of the six channels, in both directions where an inverse exists. Block channels 0 and 1
 * are CH5 and CH6, so the numbers of channel and label differ everywhere. Values out of range must
 * give -1 or an empty text.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "effect/Channels.h"

namespace velmora {
namespace {

struct ChannelCase {
  int channel;
  std::string_view label;
  int seat;
  int partner;
  std::string_view pair;
};

TEST(ChannelsTest, NumberingOfEveryChannel) {
  const std::array<ChannelCase, 6> cases = {{
      {0, "CH5", 4, 1, "CH5 - CH6"},
      {1, "CH6", 5, 0, "CH5 - CH6"},
      {2, "CH1", 0, 3, "CH1 - CH2"},
      {3, "CH2", 1, 2, "CH1 - CH2"},
      {4, "CH3", 2, 5, "CH3 - CH4"},
      {5, "CH4", 3, 4, "CH3 - CH4"},
  }};
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(ChannelLabel(c.channel), c.label);
    EXPECT_EQ(SeatOfChannel(c.channel), c.seat);
    EXPECT_EQ(ChannelOfSeat(c.seat), c.channel);
    EXPECT_EQ(LinkPartner(c.channel), c.partner);
    EXPECT_EQ(LinkPairLabel(c.channel), c.pair);
    // Clearing the lowest bit gives the even channel of a pair: 3 becomes 2, the first channel of
    // CH1 - CH2.
    EXPECT_EQ(LinkPairFirstChannel(LinkPairIndex(c.channel)), c.channel & ~1);
    EXPECT_EQ(ChannelFromLabelNumber(ChannelLabelNumber(c.channel)), c.channel);
  }
  // Pairs are numbered in label order, so the block's first pair, CH5 - CH6, comes last.
  EXPECT_EQ(LinkPairIndex(2), 0);
  EXPECT_EQ(LinkPairIndex(4), 1);
  EXPECT_EQ(LinkPairIndex(0), 2);
}

TEST(ChannelsTest, OutOfRangeChannelsHaveNoNumbering) {
  for (int bad : {-1, 6, 100}) {
    EXPECT_EQ(ChannelLabel(bad), "");
    EXPECT_EQ(ChannelOfSeat(bad), -1);
    EXPECT_EQ(SeatOfChannel(bad), -1);
    EXPECT_EQ(LinkPartner(bad), -1);
    EXPECT_EQ(LinkPairLabel(bad), "");
  }
  // Label numbers run from 1 to 6, which makes 0 and 7 the nearest refused values.
  EXPECT_EQ(ChannelFromLabelNumber(0), -1);
  EXPECT_EQ(ChannelFromLabelNumber(7), -1);
}

struct ParseCase {
  std::string_view text;
  int channel;  // -1: refused
};

TEST(ChannelsTest, ParsesLabelsInAnyCase) {
  // The whole text must be a label: "CH10" is not cut to CH1, and a leading space is not skipped.
  const std::array<ParseCase, 11> cases = {{
      {"CH1", 2}, {"ch1", 2}, {"Ch4", 5}, {"cH5", 0}, {"CH6", 1},
      {"CH0", -1}, {"CH7", -1}, {"CH10", -1}, {"CH", -1}, {" CH1", -1}, {"XH1", -1},
  }};
  for (const ParseCase& c : cases) {
    const auto parsed = ParseChannelLabel(c.text);
    if (c.channel < 0) {
      EXPECT_FALSE(parsed.has_value()) << c.text;
    } else {
      ASSERT_TRUE(parsed.has_value()) << c.text;
      EXPECT_EQ(*parsed, c.channel) << c.text;
    }
  }
}

}  // namespace
}  // namespace velmora
