/*
 * Builds the stream of a sweep measurement and turns its capture into an impulse response and a
 * signal-to-noise ratio per channel. PlanStream lays out a lead of silence, a pilot, one sweep per
 * channel and the pilot again, and records where each begins. AnalyseCapture must get that same
 * plan: it finds both pilots, takes the clock difference from their distance, resamples the
 * capture to the output's clock and divides the sweep out of each channel's section. Clipping or
 * an unheard pilot ends the analysis before any response is made, while a noisy channel is
 * reported and the rest are still analysed.
 */
#include "measure/SweepMeasurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "measure/DelayEstimate.h"
#include "measure/Fft.h"
#include "measure/Resampler.h"

namespace velmora {
namespace {

constexpr double kRate = 48000.0;
// Time kept ahead of the expected arrival, so that a channel arriving earlier than the first one
// still shows in its response.
constexpr double kIrPreSeconds = 0.02;

std::size_t Samples(double seconds) { return static_cast<std::size_t>(std::llround(seconds * kRate)); }

// Exponential sweep from f1 to f2 over n samples, unit peak, with short fades.
std::vector<double> ExponentialSweep(double f1, double f2, std::size_t n) {
  std::vector<double> x(n);
  const double t = static_cast<double>(n) / kRate;
  const double k = std::log(f2 / f1);
  // The quarter-length limit keeps the two fades apart in a very short sweep.
  const std::size_t fadeIn = std::min<std::size_t>(n / 4, Samples(0.005));
  const std::size_t fadeOut = std::min<std::size_t>(n / 4, Samples(0.003));
  for (std::size_t i = 0; i < n; ++i) {
    const double time = static_cast<double>(i) / kRate;
    // The derivative of this phase is f1 * exp(time * k / t), which runs from f1 to f2 and spends
    // equal time per octave. From 20 Hz to 20 kHz it passes 632 Hz halfway.
    double v = std::sin(2.0 * std::numbers::pi * f1 * t / k * (std::exp(time * k / t) - 1.0));
    if (i < fadeIn) v *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / fadeIn);
    if (i + fadeOut >= n) v *= 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(n - 1 - i) / fadeOut);
    x[i] = v;
  }
  return x;
}

double Band(double f, double f1, double f2) {
  // 1 inside the sweep's band, falling to 0 at its ends (a raised cosine over the
  // lowest half octave and the highest sixth of an octave): where the sweep has next
  // to no energy the inverse would only amplify noise.
  if (f <= f1 || f >= f2) return 0.0;
  const double lo = std::log2(f / f1);
  const double hi = std::log2(f2 / f);
  double g = 1.0;
  // With f1 = 20 Hz the gain is 0.5 a quarter octave up, at 23.8 Hz, and reaches 1 at 28.3 Hz.
  if (lo < 0.5) g *= 0.5 - 0.5 * std::cos(std::numbers::pi * lo / 0.5);
  if (hi < 1.0 / 6.0) g *= 0.5 - 0.5 * std::cos(std::numbers::pi * hi * 6.0);
  return g;
}

// The end is held to the signal's length, and an empty range gives 0 instead of dividing by zero.
double MeanSquare(std::span<const double> x, std::size_t from, std::size_t to) {
  to = std::min(to, x.size());
  if (from >= to) return 0.0;
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return sum / static_cast<double>(to - from);
}

// Position of the strongest match of the template in x within [from, to).
std::size_t FindTemplate(std::span<const double> x, std::span<const double> pattern, std::size_t from,
                         std::size_t to, double* peakRatio, double* peakValue) {
  to = std::min(to, x.size());
  *peakRatio = 0.0;
  // An empty range returns its start with a ratio of 0 and leaves peakValue as the caller set it.
  if (from >= to) return from;
  // One pattern length beyond the range lets the last position still be compared with the whole
  // pattern.
  const std::size_t span = to - from + pattern.size();
  const std::size_t n = NextPowerOfTwo(span + pattern.size());
  std::vector<double> part(x.begin() + static_cast<std::ptrdiff_t>(from),
                           x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), from + span)));
  std::vector<Complex> a = RealSpectrum(part, n);
  const std::vector<Complex> b = RealSpectrum(pattern, n);
  // Multiplying by the conjugate gives the cross-correlation, so r[l] is the match with the
  // pattern laid at from + l.
  for (std::size_t k = 0; k < n; ++k) a[k] *= std::conj(b[k]);
  const std::vector<double> r = InverseToReal(std::move(a));
  std::size_t best = 0;
  double bestValue = 0.0, sum = 0.0;
  for (std::size_t l = 0; l < to - from; ++l) {
    // The absolute value finds a speaker of reversed polarity as well.
    const double v = std::fabs(r[l]);
    sum += v * v;
    if (v > bestValue) {
      bestValue = v;
      best = l;
    }
  }
  // The ratio sets the peak against the RMS of the match over the searched range, so it does not
  // depend on the capture's gain.
  const double rms = std::sqrt(sum / static_cast<double>(to - from));
  *peakRatio = rms > 0.0 ? bestValue / rms : 0.0;
  *peakValue = bestValue;
  return from + best;
}

// The band the pilots are timed over: the highest three octaves of the pilot's band
// where the captured pilot stands 10 dB above the noise before it (the first channel
// may be a woofer or a tweeter; the noise is strongest low down).
std::pair<double, double> TimingBand(const std::vector<double>& pilot, const std::vector<double>& capture,
                                     std::size_t posA, const StreamPlan& plan) {
  const double lo = std::max(100.0, plan.options.startHz);
  const double hi = std::min(16000.0, plan.options.endHz);
  const std::size_t n = NextPowerOfTwo(pilot.size());
  std::vector<double> noise(pilot.size(), 0.0);
  // The noise section ends 10 ms ahead of the pilot, so that none of the pilot's onset counts as
  // noise.
  const std::size_t noiseEnd = posA > Samples(0.01) ? posA - Samples(0.01) : 0;
  const std::size_t noiseStart = noiseEnd > pilot.size() ? noiseEnd - pilot.size() : 0;
  for (std::size_t i = noiseStart; i < noiseEnd; ++i) noise[i - noiseStart] = capture[i];
  // A shorter noise section holds less energy and is scaled up: 4800 samples against a pilot
  // section of 9600 count double.
  const double noiseScale = noiseEnd > noiseStart ? static_cast<double>(pilot.size()) / static_cast<double>(noiseEnd - noiseStart) : 1.0;
  const std::vector<Complex> ps = RealSpectrum(pilot, n);
  const std::vector<Complex> ns = RealSpectrum(noise, n);
  const double binHz = kRate / static_cast<double>(n);
  double top = 0.0, bottom = 0.0;
  // Third-octave bands from the top down.
  for (double f = hi; f >= lo; f /= std::pow(2.0, 1.0 / 3.0)) {
    const auto k0 = static_cast<std::size_t>(f / std::pow(2.0, 1.0 / 3.0) / binHz);
    const auto k1 = std::min(n / 2, static_cast<std::size_t>(f / binHz));
    double sp = 0.0, sn = 0.0;
    for (std::size_t k = k0; k <= k1; ++k) {
      sp += std::norm(ps[k]);
      sn += std::norm(ns[k]) * noiseScale;
    }
    const bool clear = sp > 10.0 * sn;
    if (clear && top == 0.0) top = f;
    if (top > 0.0) {
      // The band has to be unbroken, so the first unclear third octave below the top ends it.
      if (!clear) break;
      bottom = f / std::pow(2.0, 1.0 / 3.0);
      if (top / bottom >= 8.0) break;
    }
  }
  // A single clear third octave spans a ratio of 1.26 and is too narrow, so the whole range is
  // used instead; two span 1.59 and are enough.
  if (top == 0.0 || top / bottom < 1.5) return {lo, hi};
  return {bottom, top};
}

}  // namespace

StreamPlan PlanStream(int channels, const SweepOptions& options) {
  StreamPlan plan;
  plan.options = options;
  plan.channels = std::max(1, channels);
  const double peak = std::pow(10.0, options.levelDbfs / 20.0);
  plan.sweep = ExponentialSweep(options.startHz, options.endHz, Samples(options.sweepSeconds));
  // The plan keeps pilot and sweep at unit peak. The level is applied to the output alone, so the
  // analysis has to scale by it again.
  plan.pilot = ExponentialSweep(std::max(100.0, options.startHz), std::min(16000.0, options.endHz),
                                Samples(options.pilotSeconds));
  const std::size_t gap = Samples(options.gapSeconds);
  std::vector<double> out(Samples(options.leadSeconds), 0.0);
  auto append = [&](const std::vector<double>& x) {
    const std::size_t at = out.size();
    out.insert(out.end(), x.begin(), x.end());
    return at;
  };
  auto silence = [&](std::size_t n) { out.insert(out.end(), n, 0.0); };
  plan.pilotA = append(plan.pilot);
  silence(gap);
  for (int c = 0; c < plan.channels; ++c) {
    plan.sweepStarts.push_back(append(plan.sweep));
    // The cue sits late in the silence: the room has decayed, and the box has time to
    // switch before the next sound.
    silence(gap);
    // With a gap of 48000 samples the cue falls 36000 after the sweep's end and 12000 before the
    // next sound. The last sweep has a cue too, ahead of pilot B, which is expected through the
    // first channel again.
    if (plan.channels > 1) plan.cues.push_back(out.size() - gap / 4);
  }
  plan.pilotB = append(plan.pilot);
  silence(gap);
  plan.output.resize(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) plan.output[i] = static_cast<float>(out[i] * peak);
  // Room for the device's start offset and a clock up to 1000 ppm off.
  plan.captureLength = out.size() + Samples(0.25) + out.size() / 1000;
  plan.irPreSamples = Samples(kIrPreSeconds);
  // A channel's section starts irPreSamples early and is the sweep plus irLength long, so it ends
  // three quarters into the gap, exactly where the cue lets the box switch. Changing one without
  // the other would let the next block's sound into the response.
  plan.irLength = gap * 3 / 4 + plan.irPreSamples;
  return plan;
}

CaptureAnalysis AnalyseCapture(const StreamPlan& plan, std::span<const float> captureIn) {
  CaptureAnalysis result;
  const std::vector<double> capture(captureIn.begin(), captureIn.end());
  const int channels = plan.channels;
  result.snrDb.assign(static_cast<std::size_t>(channels), -300.0);

  double maxAbs = 0.0;
  for (double v : capture) maxAbs = std::max(maxAbs, std::fabs(v));
  result.peakDbfs = maxAbs > 0.0 ? 20.0 * std::log10(maxAbs) : -300.0;
  if (maxAbs > 0.0) {
    // Full scale, or a flat top: several samples at exactly the largest value.
    std::size_t atPeak = 0;
    for (double v : capture) atPeak += std::fabs(v) >= maxAbs * (1.0 - 1e-7) ? 1 : 0;
    // Three samples at the peak catch a converter or driver that flattens below full scale.
    result.clipped = maxAbs >= 0.999 || atPeak >= 3;
  }
  if (result.clipped) {
    result.problem = "the microphone's signal clipped (peak " + std::to_string(static_cast<int>(std::lround(result.peakDbfs))) +
                     " dBFS): lower the level or the microphone's gain";
    result.reason = Problem(MeasureReason::FirstCaptureClipped, {}, plan.options.levelDbfs, result.peakDbfs);
    return result;
  }

  // Pilot A within the lead and the device's start offset, pilot B where it must follow.
  const double scale = std::pow(10.0, plan.options.levelDbfs / 20.0);
  std::vector<double> pilot(plan.pilot);
  for (double& v : pilot) v *= scale;
  double ratioA = 0.0, ratioB = 0.0, peakA = 0.0, peakB = 0.0;
  const std::size_t searchA = plan.pilotA + Samples(0.3);
  const std::size_t posA = FindTemplate(capture, pilot, 0, searchA, &ratioA, &peakA);
  const double distance = static_cast<double>(plan.pilotB - plan.pilotA);
  // Pilot B may be off by 1000 ppm of the distance plus 10 ms: for pilots 480000 samples apart,
  // 960 samples either way.
  const auto slack = static_cast<std::size_t>(distance * 1e-3) + Samples(0.01);
  const auto expectB = posA + static_cast<std::size_t>(distance);
  const std::size_t posB = FindTemplate(capture, pilot, expectB > slack ? expectB - slack : 0, expectB + slack, &ratioB, &peakB);
  // Pilot A stands out of everything before it; pilot B, through the same channel at
  // the same level, matches about as strongly.
  result.heard = ratioA > 6.0 && peakB > 0.5 * peakA;
  if (!result.heard) {
    result.problem = "no sound from the first channel reached the microphone";
    result.failedChannel = 0;
    result.reason = Problem(MeasureReason::NothingHeard);
    return result;
  }

  // The clock difference from the two pilots as captured, compared with each other.
  const std::size_t before = Samples(0.01);
  // Half a gap at most, so the section cut around pilot A cannot run into the first sweep.
  const std::size_t after = std::min(Samples(0.1), Samples(plan.options.gapSeconds) / 2);
  const std::size_t window = before + plan.pilot.size() + after;
  auto cut = [&](std::size_t at) {
    std::vector<double> seg(window, 0.0);
    for (std::size_t i = 0; i < window; ++i) {
      const std::size_t j = at + i;
      // Positions are compared before subtracting because they are unsigned; samples outside the
      // capture stay zero.
      if (j >= before && j - before < capture.size()) seg[i] = capture[j - before];
    }
    return seg;
  };
  const std::vector<double> pilotA = cut(posA);
  const auto [bandLo, bandHi] = TimingBand(pilotA, capture, posA, plan);
  const DelayEstimate lag = EstimateDelay(cut(posB), pilotA, bandLo, bandHi, 16.0);
  // The correlation gives whole samples, and the estimated lag adds the remainder. Without a lag
  // the whole-sample distance stands.
  const double captured = static_cast<double>(posB - posA) + (lag.found ? lag.delaySamples : 0.0);
  const double ratio = captured / distance;
  // Pilots planned 480000 samples apart and captured 480048 apart give a ratio of 1.0001, or 100
  // ppm.
  result.driftPpm = (ratio - 1.0) * 1e6;

  // Onto the output's clock.
  const auto count = static_cast<std::size_t>(static_cast<double>(capture.size()) / ratio);
  const std::vector<double> y = ResampleAt(capture, 0.0, ratio, count);
  const double posAOut = static_cast<double>(posA) / ratio;
  // Shift from a planned position to its place in y, less the lead-in. Pilot A is located by its
  // arrival, so the first channel's travel time is already in it and arrivals in the responses are
  // relative to that channel. It can be negative.
  const long long zero = std::llround(posAOut) - static_cast<long long>(plan.pilotA) -
                         static_cast<long long>(plan.irPreSamples);

  const double noise = MeanSquare(y, 0, static_cast<std::size_t>(std::max(0.0, posAOut - Samples(0.01))));
  result.noiseDbfs = noise > 0.0 ? 10.0 * std::log10(noise) : -300.0;

  const std::size_t nd = NextPowerOfTwo(plan.sweep.size() + plan.irLength);
  std::vector<Complex> inverse = RealSpectrum(plan.sweep, nd);
  double maxPower = 0.0;
  for (const Complex& s : inverse) maxPower = std::max(maxPower, std::norm(s));
  for (std::size_t k = 0; k < nd; ++k) {
    const double f = kRate * static_cast<double>(std::min(k, nd - k)) / static_cast<double>(nd);
    const Complex s = inverse[k];
    // The small term, 50 dB below the strongest bin, keeps the division bounded where the sweep is
    // weak. Dividing by the scale makes a 0 dB path come out at unit gain.
    inverse[k] = std::conj(s) / (std::norm(s) + 1e-5 * maxPower) *
                 Band(f, plan.options.startHz, plan.options.endHz) / scale;
  }
  for (int c = 0; c < channels; ++c) {
    const long long start = static_cast<long long>(plan.sweepStarts[static_cast<std::size_t>(c)]) + zero;
    std::vector<double> seg(nd, 0.0);
    for (std::size_t i = 0; i < nd; ++i) {
      const long long j = start + static_cast<long long>(i);
      // The section stops at the cue even though nd is rounded up, and anything outside the
      // capture reads as silence.
      if (j >= 0 && static_cast<std::size_t>(j) < y.size() && i < plan.sweep.size() + plan.irLength) {
        seg[i] = y[static_cast<std::size_t>(j)];
      }
    }
    std::vector<Complex> spectrum = RealSpectrum(seg, nd);
    for (std::size_t k = 0; k < nd; ++k) spectrum[k] *= inverse[k];
    std::vector<double> ir = InverseToReal(std::move(spectrum));
    // Low harmonics of a rising sweep land ahead of the response and wrap to the far end of the
    // buffer, which this cuts off.
    ir.resize(plan.irLength);
    result.impulseResponses.push_back(std::move(ir));

    const long long soundStart = start + static_cast<long long>(plan.irPreSamples);
    const std::size_t from = soundStart > 0 ? static_cast<std::size_t>(soundStart) : 0;
    const double power = MeanSquare(y, from, from + plan.sweep.size());
    // The sweep's section holds sound and noise together, so the noise is taken off first: a power
    // of 11 over a noise of 1 is 10 dB.
    const double signal = std::max(power - noise, 0.0);
    double snr = 150.0;
    if (noise > 0.0) snr = signal > 0.0 ? std::min(150.0, 10.0 * std::log10(signal / noise)) : -300.0;
    result.snrDb[static_cast<std::size_t>(c)] = snr;
    // The first channel below the limit sets the problem, and later ones do not overwrite it.
    // Their ratios are still in snrDb.
    if (result.problem.empty() && snr < plan.options.minSnrDb) {
      char text[160];
      std::snprintf(text, sizeof text,
                    "its sweep is only %.1f dB above the noise (at least %.0f dB is needed): raise "
                    "the level or quiet the car",
                    std::max(snr, -99.0), plan.options.minSnrDb);
      result.problem = text;
      result.failedChannel = c;
      result.reason = Problem(MeasureReason::TooNoisy, {}, std::max(snr, -99.0), plan.options.minSnrDb);
    }
  }
  return result;
}

}  // namespace velmora
