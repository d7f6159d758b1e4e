/*
 * Turns the channels' impulse responses into arrivals, delays, levels and polarities. Each
 * response is first reduced to a Profile on one common log-frequency grid, so that the bands of
 * two channels can be compared index by index. Starting at the reference, one channel per round is
 * then timed against an already timed one, and its arrival is the other's plus the measured pair
 * delay. Only when all arrivals are known can the earliest and latest be found, and the findings
 * are built from those. Pair timings are kept on the way, because the polarity step may reuse
 * them.
 */
#include "measure/ChannelAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <map>

#include "measure/DelayEstimate.h"
#include "measure/FrequencyResponse.h"

namespace velmora {
namespace {

constexpr int kGridPerOctave = 24;
constexpr double kRate = 48000.0;

// What MakeProfile condenses a channel to. lo and hi are the outermost in-band grid points, and
// inBand may have gaps between them. Both stay 0 when no point is in band.
struct Profile {
  std::vector<bool> inBand;  // per grid point
  double lo = 0.0, hi = 0.0;
  double level = 0.0;
  std::size_t peak = 0;
};

const std::vector<double>& Grid() {
  static const std::vector<double> grid = LogFrequencies(20.0, 20000.0, kGridPerOctave);
  return grid;
}

// The main peak of ir: where its energy over half a millisecond is largest (noise,
// spread evenly, cannot win there), then the largest sample near it.
std::size_t PeakIndex(const std::vector<double>& ir) {
  // 24 samples are half a millisecond at 48 kHz. A response of at most 48 samples, an empty one
  // included, reports index 0.
  constexpr std::size_t kSpan = 24;
  if (ir.size() <= 2 * kSpan) return 0;
  double window = 0.0;
  for (std::size_t i = 0; i < kSpan; ++i) window += ir[i] * ir[i];
  double bestEnergy = window;
  std::size_t centre = kSpan / 2;
  for (std::size_t i = kSpan; i < ir.size(); ++i) {
    // Slides the sum by one sample, adding the new square and dropping the oldest, so the search
    // stays linear in the length.
    window += ir[i] * ir[i] - ir[i - kSpan] * ir[i - kSpan];
    if (window > bestEnergy) {
      bestEnergy = window;
      centre = i - kSpan / 2;
    }
  }
  std::size_t best = centre;
  // centre is at least kSpan / 2 in both places that set it, so the unsigned subtraction cannot
  // wrap.
  for (std::size_t i = centre - kSpan / 2; i < centre + kSpan / 2 && i < ir.size(); ++i) {
    if (std::fabs(ir[i]) > std::fabs(ir[best])) best = i;
  }
  return best;
}

Profile MakeProfile(const ChannelMeasurement& m) {
  Profile p;
  const std::vector<double>& grid = Grid();
  const MeasuredResponse r = ResponseFromImpulse(m.impulseResponse, grid, Smoothing{Smoothing::Kind::Octave, 3});
  std::vector<double> sorted = r.magnitudeDb;
  std::sort(sorted.begin(), sorted.end());
  // The 70th percentile of the smoothed level, not its maximum, so that one narrow resonance does
  // not lift the threshold. With a reference of -20 dB, points down to -30 dB count as in band.
  const double reference = sorted[sorted.size() * 7 / 10];
  p.inBand.assign(grid.size(), false);
  const double lo = m.passLoHz.value_or(0.0);
  const double hi = m.passHiHz.value_or(1e9);
  double sum = 0.0;
  int count = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (r.magnitudeDb[i] >= reference - 10.0 && grid[i] >= lo && grid[i] <= hi) {
      if (count == 0) p.lo = grid[i];
      p.hi = grid[i];
      ++count;
    }
  }
  // A second pass, because p.hi is known only after the first. Dips between lo and hi are left out
  // of inBand but still enter the level's sum.
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (count > 0 && grid[i] >= p.lo && grid[i] <= p.hi) {
      p.inBand[i] = r.magnitudeDb[i] >= reference - 10.0;
      sum += r.magnitudeDb[i];
    }
  }
  // Grid points from lo to hi with both ends counted: 100 to 200 Hz is 24 steps, so 25 points.
  const int span = count > 0 ? static_cast<int>(std::lround(std::log2(p.hi / p.lo) * kGridPerOctave)) + 1 : 0;
  p.level = span > 0 ? sum / span : -300.0;
  p.peak = PeakIndex(m.impulseResponse);
  return p;
}

struct Overlap {
  double octaves = 0.0;
  double lo = 0.0, hi = 0.0;
};

// octaves counts only points in band for both channels, 24 to the octave, so 8 shared points make
// a third of an octave. lo and hi are the outermost shared points and may enclose gaps that
// octaves leaves out.
Overlap SharedBand(const Profile& a, const Profile& b) {
  Overlap o;
  const std::vector<double>& grid = Grid();
  int count = 0;
  for (std::size_t i = 0; i < grid.size(); ++i) {
    if (a.inBand[i] && b.inBand[i]) {
      if (count == 0) o.lo = grid[i];
      o.hi = grid[i];
      ++count;
    }
  }
  o.octaves = static_cast<double>(count) / kGridPerOctave;
  return o;
}

// The part of ir around its peak that times it over a band starting at loHz.
std::vector<double> TimingWindow(const std::vector<double>& ir, std::size_t peak, std::size_t half) {
  std::vector<double> out(2 * half, 0.0);
  for (std::size_t i = 0; i < 2 * half; ++i) {
    // Signed, since a peak closer to the start than half gives negative positions.
    const long long j = static_cast<long long>(peak) - static_cast<long long>(half) + static_cast<long long>(i);
    if (j < 0 || static_cast<std::size_t>(j) >= ir.size()) continue;
    // Tukey window: flat in the middle half, raised-cosine edges.
    const double x = static_cast<double>(i) / static_cast<double>(2 * half - 1);
    double w = 1.0;
    if (x < 0.25) w = 0.5 - 0.5 * std::cos(std::numbers::pi * x / 0.25);
    if (x > 0.75) w = 0.5 - 0.5 * std::cos(std::numbers::pi * (1.0 - x) / 0.25);
    out[i] = ir[static_cast<std::size_t>(j)] * w;
  }
  return out;
}

struct PairTiming {
  bool found = false;
  double delay = 0.0;  // of a relative to b
  double phase = 0.0;
};

// Uses at most the top three octaves of the overlap, below 16 kHz, and a half window of two
// periods of the lowest frequency. An overlap of 100 to 20000 Hz gives hi 16000, lo 2000 and half
// 48; one of 80 to 400 Hz gives lo 80 and half 1200.
PairTiming TimePair(const ChannelMeasurement& a, const Profile& pa, const ChannelMeasurement& b,
                    const Profile& pb, const Overlap& o) {
  PairTiming t;
  const double hi = std::min(o.hi, 16000.0);
  const double lo = std::max(o.lo, hi / 8.0);
  if (!(hi > lo)) return t;
  const auto half = static_cast<std::size_t>(std::clamp(2.0 / lo * kRate, 48.0, 1920.0));
  const std::vector<double> wa = TimingWindow(a.impulseResponse, pa.peak, half);
  const std::vector<double> wb = TimingWindow(b.impulseResponse, pb.peak, half);
  const DelayEstimate d = EstimateDelay(wa, wb, lo, hi, static_cast<double>(half));
  if (!d.found) return t;
  t.found = true;
  // Windowing removed the distance between the peaks, so it is added back: peaks at 510 and 480
  // with 0.4 left over give 30.4 samples.
  t.delay = static_cast<double>(pa.peak) - static_cast<double>(pb.peak) + d.delaySamples;
  t.phase = d.phaseRad;
  return t;
}

// Vertex of the parabola through the peak and its neighbours. Magnitudes 0.5, 1.0 and 0.7 move it
// by +0.125 sample. A peak at either end has no two neighbours and stays whole.
double PeakPosition(const std::vector<double>& ir, std::size_t peak) {
  if (peak == 0 || peak + 1 >= ir.size()) return static_cast<double>(peak);
  const double a = std::fabs(ir[peak - 1]), b = std::fabs(ir[peak]), c = std::fabs(ir[peak + 1]);
  const double den = a - 2.0 * b + c;
  return static_cast<double>(peak) + (den != 0.0 ? 0.5 * (a - c) / den : 0.0);
}

}  // namespace

ChannelAnalysisResult AnalyseChannels(const std::vector<ChannelMeasurement>& channels,
                                      const ChannelAnalysisOptions& options) {
  ChannelAnalysisResult result;
  const std::size_t count = channels.size();
  if (count == 0) return result;
  const auto ref = static_cast<std::size_t>(std::clamp(options.reference, 0, static_cast<int>(count) - 1));
  result.reference = static_cast<int>(ref);
  std::vector<Profile> profiles;
  for (const ChannelMeasurement& m : channels) profiles.push_back(MakeProfile(m));

  // Arrival by a tree of pairs: always the untimed channel that shares the most with a
  // timed one.
  std::vector<double> arrival(count, 0.0);
  std::vector<bool> timed(count, false);
  std::vector<std::string> against(count);
  std::map<std::pair<std::size_t, std::size_t>, PairTiming> pairs;
  arrival[ref] = PeakPosition(channels[ref].impulseResponse, profiles[ref].peak);
  timed[ref] = true;
  for (std::size_t round = 1; round < count; ++round) {
    // Below any real overlap, so a channel that shares nothing is still picked and every round
    // times exactly one.
    double bestOverlap = -1.0;
    std::size_t bestK = 0, bestP = 0;
    for (std::size_t k = 0; k < count; ++k) {
      if (timed[k]) continue;
      for (std::size_t p = 0; p < count; ++p) {
        if (!timed[p]) continue;
        const double o = SharedBand(profiles[k], profiles[p]).octaves;
        if (o > bestOverlap) {
          bestOverlap = o;
          bestK = k;
          bestP = p;
        }
      }
    }
    timed[bestK] = true;
    PairTiming t;
    if (bestOverlap >= 1.0 / 3.0) {
      t = TimePair(channels[bestK], profiles[bestK], channels[bestP], profiles[bestP],
                   SharedBand(profiles[bestK], profiles[bestP]));
    }
    if (t.found) {
      arrival[bestK] = arrival[bestP] + t.delay;
      against[bestK] = channels[bestP].name;
      // Keyed with the newly timed channel first, the order in which the polarity lookup asks for
      // it.
      pairs[{bestK, bestP}] = t;
    } else {
      arrival[bestK] = PeakPosition(channels[bestK].impulseResponse, profiles[bestK].peak);
      result.notes.push_back(channels[bestK].name +
                             " shares no band with another channel: its arrival is its impulse "
                             "response's peak");
    }
  }

  std::vector<double> acoustic(count);
  for (std::size_t k = 0; k < count; ++k) acoustic[k] = arrival[k] - channels[k].boxDelaySamples;
  const double earliest = *std::min_element(acoustic.begin(), acoustic.end());
  const double latest = *std::max_element(acoustic.begin(), acoustic.end());
  double quietest = 1e9;
  for (const Profile& p : profiles) quietest = std::min(quietest, p.level);

  for (std::size_t k = 0; k < count; ++k) {
    ChannelFindings f;
    f.name = channels[k].name;
    f.arrivalSamples = acoustic[k] - earliest;
    f.arrivalMs = f.arrivalSamples / 48.0;
    // Measured from the latest arrival, so never negative: acoustic arrivals of 100.2 and 340.6
    // give delays of 240 and 0. The unclamped value is kept for the limit check and the note.
    const long long delay = std::llround(latest - acoustic[k]);
    f.delaySamples = static_cast<int>(std::clamp<long long>(delay, 0, kMaxDelaySamples));
    f.delayLimited = delay > kMaxDelaySamples;
    if (f.delayLimited) {
      result.notes.push_back(f.name + " would need " + std::to_string(delay) +
                             " samples of delay, more than the box's 20 ms (960)");
    }
    f.levelDb = profiles[k].level - profiles[ref].level;
    f.volumeStepDb = static_cast<int>(std::lround(quietest - profiles[k].level));
    f.passLoHz = profiles[k].lo;
    f.passHiHz = profiles[k].hi;
    f.timedAgainst = against[k];
    const Overlap o = SharedBand(profiles[k], profiles[ref]);
    f.overlapOctaves = o.octaves;
    if (k == ref) {
      f.polarity = 1;
      // The reference is compared with itself, so its own width is reported. The floor of 1 Hz
      // turns an empty band into 0 octaves instead of a logarithm of 0 / 0.
      f.overlapOctaves = std::log2(std::max(profiles[k].hi, 1.0) / std::max(profiles[k].lo, 1.0));
    } else if (o.octaves >= options.polarityOverlapOctaves) {
      auto found = pairs.find({k, ref});
      PairTiming t = found != pairs.end() ? found->second
                                          : TimePair(channels[k], profiles[k], channels[ref], profiles[ref], o);
      // A phase within a quarter turn of zero means the same polarity; 3.0 rad has a cosine of
      // -0.99 and gives -1. If timing fails, polarity stays unset.
      if (t.found) f.polarity = std::cos(t.phase) >= 0.0 ? 1 : -1;
    }
    result.channels.push_back(f);
  }
  return result;
}

}  // namespace velmora
