/*
 * Plays sweep streams at rising levels until a capture is good enough, and checks whether a
 * tweeter's high-pass permits a sweep. Each pass of RunMeasurement plans a stream, switches to the
 * first channel, plays with a cue hook that switches to the following ones, and analyses the
 * capture. Two results are carried along: result collects the levels tried and the latest failure,
 * while good holds the loudest capture without a problem so far. RunMeasurement does not call
 * TweeterProblem itself, so a caller has to do that before the run.
 */
#include "measure/MeasureRun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "effect/Conversions.h"
#include "effect/FilterResponse.h"

namespace velmora {

std::string TweeterProblem(const EffectBlock& block, int channel, double safeCornerHz) {
  const CrossoverArgs hp = HighPassArgs(block, channel);
  char text[200];
  // A corner under 20 Hz or a slope of practically zero counts as off; the negated comparison puts
  // a NaN corner here too.
  if (!(hp.frequency >= 20.0) || std::fabs(hp.slopeDbPerOct) < 0.01) {
    std::snprintf(text, sizeof text,
                  "it is marked as a tweeter and its high-pass is off; a tweeter is swept only "
                  "behind a high-pass at or above %.0f Hz",
                  safeCornerHz);
    return text;
  }
  if (hp.frequency < safeCornerHz) {
    std::snprintf(text, sizeof text,
                  "it is marked as a tweeter and its high-pass is at %.0f Hz; a tweeter is swept "
                  "only behind a high-pass at or above %.0f Hz",
                  hp.frequency, safeCornerHz);
    return text;
  }
  return {};
}

MeasureRunResult RunMeasurement(IAudioDevice& device, const std::vector<int>& channels,
                                const std::vector<std::string>& names, const MeasureRunOptions& options,
                                const std::function<bool(int, std::string&)>& solo,
                                const std::function<bool()>& stopRequested,
                                const std::function<void(double levelDbfs)>& progress,
                                const std::function<void(const CaptureLevelStep&)>& captured) {
  MeasureRunResult result;
  if (channels.empty()) {
    result.error = "no channel to measure";
    result.problem = Problem(MeasureReason::NoChannel);
    return result;
  }
  // Names go by position in channels, not by block channel number; a missing one is replaced by a
  // text with that position.
  auto nameOf = [&](std::size_t i) { return i < names.size() ? names[i] : "channel " + std::to_string(i); };
  bool haveGood = false;
  MeasureRunResult good;
  // With the default options the levels are -30, -24, -18, -12 and -6 dBFS. The loop has no
  // condition of its own: it ends through the returns at maxLevelDbfs, so stepDb must be positive.
  for (double level = std::min(options.startLevelDbfs, options.maxLevelDbfs);;
       level = std::min(level + options.stepDb, options.maxLevelDbfs)) {
    SweepOptions sweep = options.sweep;
    sweep.levelDbfs = level;
    const StreamPlan plan = PlanStream(static_cast<int>(channels.size()), sweep);
    result.levelsTried.push_back(level);
    if (progress) progress(level);
    std::string error;
    // The first channel is switched in before playing, because the cues just bring in the ones
    // after it.
    if (!solo(channels.front(), error)) {
      result.error = error;
      result.problem = Problem(MeasureReason::BoxRefusedMute);
      return result;
    }
    StreamHooks hooks;
    hooks.cues = plan.cues;
    hooks.onCue = [&](std::size_t i, std::string& why) {
      // Cue i brings in channel i + 1; a cue past the last channel goes back to the first.
      const int next = i + 1 < channels.size() ? channels[i + 1] : channels.front();
      return solo(next, why);
    };
    hooks.stopRequested = stopRequested;
    std::vector<float> capture;
    if (!device.PlayAndCapture(plan.output, plan.captureLength, hooks, capture, error)) {
      // The device answers false for a stop as well as for a fault, so the stop request is asked
      // again to tell them apart.
      result.stopped = stopRequested && stopRequested();
      result.error = result.stopped ? "stopped" : error;
      result.problem = result.stopped ? Problem(MeasureReason::Stopped) : device.LastProblem();
      if (result.problem.Empty()) result.problem = OtherProblem(error);
      return result;
    }
    CaptureAnalysis analysis = AnalyseCapture(plan, capture);
    if (captured) {
      CaptureLevelStep step;
      step.levelDbfs = level;
      step.peakDbfs = analysis.peakDbfs;
      step.noiseDbfs = analysis.noiseDbfs;
      step.clipped = analysis.clipped;
      step.worstSnrDb = analysis.snrDb.empty() ? 0.0 : *std::min_element(analysis.snrDb.begin(), analysis.snrDb.end());
      captured(step);
    }
    if (analysis.clipped) {
      if (haveGood) {
        good.clippedAtHigherLevel = true;
        // The kept result takes over the longer list, which includes the level that clipped; its
        // levelDbfs stays that of the kept capture.
        good.levelsTried = result.levelsTried;
        return good;
      }
      result.error = "the first, quietest capture (" + std::to_string(static_cast<int>(level)) +
                     " dBFS) clipped: " + analysis.problem;
      result.problem = analysis.reason;
      return result;
    }
    // A channel that was heard but is too noisy is handled further down, since a louder stream may
    // cure it.
    const bool snrProblem = analysis.failedChannel >= 0 && analysis.heard;
    if (!analysis.problem.empty() && !snrProblem) {
      result.error = (analysis.failedChannel >= 0 ? nameOf(static_cast<std::size_t>(analysis.failedChannel)) + ": " : std::string()) +
                     analysis.problem;
      result.problem = analysis.reason;
      if (analysis.failedChannel >= 0) result.problem.who = nameOf(static_cast<std::size_t>(analysis.failedChannel));
      // Nothing heard at a quiet level may still be heard louder.
      if (level >= options.maxLevelDbfs) return result;
      continue;
    }
    const double worst = *std::min_element(analysis.snrDb.begin(), analysis.snrDb.end());
    // A clean capture is kept even below the wanted ratio. If -24 dBFS gives 26 dB where 30 is
    // wanted, -18 is tried next, and should that clip, the -24 capture is returned.
    if (analysis.problem.empty()) {
      haveGood = true;
      good.ok = true;
      good.error.clear();
      good.levelDbfs = level;
      good.analysis = analysis;
      good.plan = plan;
      good.levelsTried = result.levelsTried;
    }
    if ((analysis.problem.empty() && worst >= options.wantedSnrDb) || level >= options.maxLevelDbfs) {
      if (haveGood) return good;
      // Without a good capture, this point is reached just with a noise problem, so failedChannel
      // is a valid index here.
      result.error = nameOf(static_cast<std::size_t>(analysis.failedChannel)) + ": " + analysis.problem;
      result.problem = analysis.reason;
      result.problem.who = nameOf(static_cast<std::size_t>(analysis.failedChannel));
      result.analysis = analysis;
      return result;
    }
  }
}

}  // namespace velmora
