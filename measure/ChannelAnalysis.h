#pragma once
// What the impulse responses of the channels say together: when each channel's sound
// arrives at the seat (sub-sample, relative to the earliest), the delays to program so
// that all arrive with the latest (whole samples, at most the box's 20 ms), each
// channel's polarity relative to the reference channel where their bands overlap by an
// octave ("undetermined" where they do not), and each channel's passband level with
// the volume steps that match them.
//
// Arrival: pairs of channels are timed by their cross-spectrum over the band they share
// (GCC-PHAT, then the phase slope; see DelayEstimate), each channel against the
// already-timed channel it shares the most octaves with, starting at the reference. So
// a subwoofer is aligned where it meets its neighbour, not by a peak it does not have.
// A channel that shares no third of an octave with any other is timed by its impulse
// response's peak.

#include <optional>
#include <string>
#include <vector>

namespace velmora {

inline constexpr int kMaxDelaySamples = 960;  // 20 ms at 48 kHz

struct ChannelMeasurement {
  std::string name;
  std::vector<double> impulseResponse;  ///< 48 kHz; all channels share one time origin
  /// The delay the box held while the channel was measured (removed from its arrival).
  int boxDelaySamples = 0;
  /// The channel's passband as its crossovers set it, when known.
  std::optional<double> passLoHz, passHiHz;
};

struct ChannelFindings {
  std::string name;
  double arrivalSamples = 0.0;   ///< after the earliest channel (the box's delay removed)
  double arrivalMs = 0.0;
  int delaySamples = 0;          ///< what to program so that all arrive with the latest
  bool delayLimited = false;     ///< the delay needed more than 20 ms and was cut
  std::optional<int> polarity;   ///< +1 / -1 relative to the reference; none: no overlap
  double levelDb = 0.0;          ///< passband level relative to the reference
  int volumeStepDb = 0;          ///< volume change (<= 0) that matches the quietest channel
  double passLoHz = 0.0, passHiHz = 0.0;  ///< the band the level is taken over
  double overlapOctaves = 0.0;   ///< shared with the reference
  std::string timedAgainst;      ///< the channel it was timed against (empty: its peak)
};

struct ChannelAnalysisResult {
  int reference = 0;
  std::vector<ChannelFindings> channels;
  std::vector<std::string> notes;
};

struct ChannelAnalysisOptions {
  int reference = 0;
  double polarityOverlapOctaves = 1.0;  ///< least overlap for a polarity answer
};

[[nodiscard]] ChannelAnalysisResult AnalyseChannels(const std::vector<ChannelMeasurement>& channels,
                                                    const ChannelAnalysisOptions& options = {});

}  // namespace velmora
