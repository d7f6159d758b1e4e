// CDuplexTransfer between a callback thread of the test's own, which calls it as an
// audio library does (blocks of interleaved frames), and the calling thread: what is
// played and captured, when cues count as reached, the wake-ups, aborting. Runs under
// ThreadSanitizer, where every exchange must be a visible synchronisation.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <semaphore>
#include <thread>
#include <vector>

#include "measure/audio/DuplexTransfer.h"

namespace velmora {
namespace {

using namespace std::chrono_literals;

// A stereo-out, two-channel-in "device" whose input channel 1 is what it played,
// delayed by latency frames, and channel 0 a marker (-1).
struct FakeDevice {
  std::size_t block = 64;
  std::size_t latency = 100;
  std::vector<float> played;  // the left output channel, as played
  bool rightMatches = true;

  // Runs until the transfer says the stream may end; answers the callback count.
  int Run(CDuplexTransfer& t) {
    std::vector<float> out(block * 2), in(block * 2);
    int calls = 0;
    for (bool more = true; more; ++calls) {
      for (std::size_t i = 0; i < block; ++i) {
        const std::size_t at = played.size() + i;
        in[2 * i] = -1.0f;
        in[2 * i + 1] = at >= latency && at - latency < played.size() ? played[at - latency] : 0.0f;
      }
      more = t.Process(in.data(), out.data(), block);
      for (std::size_t i = 0; i < block; ++i) {
        played.push_back(out[2 * i]);
        rightMatches = rightMatches && out[2 * i + 1] == out[2 * i];
      }
      if (calls > 100000) break;
    }
    return calls;
  }
};

TEST(DuplexTransferTest, PlaysTheOutputCapturesTheChosenChannelAndPostsEveryCueOnce) {
  std::vector<float> output(5000);
  for (std::size_t i = 0; i < output.size(); ++i) output[i] = static_cast<float>(i % 97) / 97.0f;
  const std::vector<std::size_t> cues{1000, 1010, 3000};
  std::vector<float> capture;
  CDuplexTransfer transfer;
  transfer.Prepare(output, 2, 6000, 2, 1, cues, 200);

  FakeDevice device;
  std::thread audio([&] { (void)device.Run(transfer); });
  // The caller sees each cue once, in order, and only after the output passed it by the
  // cue delay.
  std::vector<std::pair<std::size_t, std::size_t>> seen;  // cue count, frames played then
  for (bool done = false; !done;) {
    done = transfer.CaptureComplete();
    const std::size_t reached = transfer.CuesReached();
    if (seen.empty() || seen.back().first != reached) seen.emplace_back(reached, transfer.Played());
    if (!done) (void)transfer.Wait(1000ms);
  }
  audio.join();
  const std::span<const float> captured = transfer.Capture();
  capture.assign(captured.begin(), captured.end());

  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().first, cues.size());
  for (const auto& [count, played] : seen) {
    if (count == 0) continue;
    EXPECT_GE(played, cues[count - 1] + 200) << count;
  }
  ASSERT_EQ(capture.size(), 6000u);
  EXPECT_TRUE(device.rightMatches);
  // The output as given, then silence; the capture is channel 1, the output 100 later.
  for (std::size_t i = 0; i < output.size(); ++i) ASSERT_EQ(device.played[i], output[i]) << i;
  for (std::size_t i = output.size(); i < device.played.size(); ++i) ASSERT_EQ(device.played[i], 0.0f) << i;
  for (std::size_t i = 0; i < capture.size(); ++i) {
    const float want = i >= 100 && i - 100 < output.size() ? output[i - 100] : 0.0f;
    ASSERT_EQ(capture[i], want) << i;
  }
}

TEST(DuplexTransferTest, AbortEndsTheStreamWithSilence) {
  std::vector<float> output(100000, 0.5f);
  CDuplexTransfer transfer;
  transfer.Prepare(output, 1, 200000, 1, 0, {}, 0, 4096);
  std::vector<float> out(256), in(256, 0.25f);
  std::size_t afterAbort = 0;
  bool endedAfterAbort = false;
  std::binary_semaphore gate{0}, atGate{0};
  std::thread audio([&] {
    // 32 blocks (two progress wake-ups), then one more once the caller aborted.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(transfer.Process(in.data(), out.data(), 256));
    atGate.release();
    gate.acquire();
    endedAfterAbort = !transfer.Process(in.data(), out.data(), 256);
    afterAbort = static_cast<std::size_t>(std::count(out.begin(), out.end(), 0.0f));
  });
  // Progress wake-ups come while the capture fills (a timed wait may also end early:
  // the caller always looks at the positions).
  for (int i = 0; i < 100 && transfer.Captured() < 4096; ++i) (void)transfer.Wait(100ms);
  EXPECT_GE(transfer.Captured(), 4096u);
  atGate.acquire();
  transfer.Abort();
  gate.release();
  audio.join();
  EXPECT_TRUE(endedAfterAbort);
  EXPECT_EQ(transfer.Captured(), 32u * 256u);
  EXPECT_EQ(afterAbort, out.size());
}

TEST(DuplexTransferTest, SplitStreamsFillTheCaptureWithGapsAsSilenceAndCountThem) {
  std::vector<float> output(1000, 1.0f);
  CDuplexTransfer transfer;
  transfer.Prepare(output, 1, 512, 1, 0, {}, 0);
  std::vector<float> in(128, 0.5f), out(128);
  EXPECT_TRUE(transfer.ProcessInput(in.data(), 128));
  EXPECT_TRUE(transfer.ProcessInput(nullptr, 128));  // the library had no input
  EXPECT_TRUE(transfer.ProcessOutput(out.data(), 128));
  EXPECT_TRUE(transfer.ProcessInput(in.data(), 128));
  EXPECT_FALSE(transfer.ProcessInput(in.data(), 200));  // more than is left: the end
  EXPECT_TRUE(transfer.CaptureComplete());
  EXPECT_EQ(transfer.MissedInputs(), 1u);
  const std::span<const float> capture = transfer.Capture();
  ASSERT_EQ(capture.size(), 512u);
  EXPECT_EQ(capture[127], 0.5f);
  EXPECT_EQ(capture[128], 0.0f);
  EXPECT_EQ(capture[255], 0.0f);
  EXPECT_EQ(capture[511], 0.5f);
  EXPECT_EQ(transfer.Played(), 128u);
}

TEST(DuplexTransferTest, NothingMovesBeforePrepare) {
  CDuplexTransfer transfer;
  std::vector<float> out(8, 1.0f), in(8, 1.0f);
  EXPECT_FALSE(transfer.Process(in.data(), out.data(), 8));
  EXPECT_EQ(out, std::vector<float>(8, 0.0f));
  EXPECT_EQ(transfer.Captured(), 0u);
}

}  // namespace
}  // namespace velmora
