#pragma once
// The box's side of a measurement, the same for velmora-cli and the window: the channels
// are measured one at a time through the box (each sounding alone: every other channel
// muted), the tweeter rule is checked before anything sounds, and afterwards the box is
// put back exactly as it was (its slot is never changed; its unsaved block, mutes and
// EQ bypass are written back where they differ), after a good run, a refusal, a failure,
// a stop and an audio device that went away mid-sweep.
//
// The box is reached only through IMeasuredBox, so that the thread that measures need
// not be the one that owns the controller: the command line calls CControllerBox
// directly; the window runs each call of CControllerBox on its own thread while the
// measurement runs on another.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/AudioDevice.h"
#include "measure/ChannelAnalysis.h"
#include "measure/MeasureProblem.h"
#include "measure/MeasureRun.h"
#include "measure/SimulatedCar.h"

namespace velmora {

class CDeviceManager;
class CEffectController;

/// What one measurement of several channels found.
struct CarMeasurement {
  bool ok = false;
  std::string error;               ///< why not, when !ok
  MeasureProblem problem;          ///< the same as facts
  bool stopped = false;            ///< the stop request ended it
  std::string deviceName;
  std::vector<int> channels;       ///< block channels, the reference first
  std::vector<std::string> names;  ///< "CH1", ...
  std::vector<ChannelMeasurement> measurements;
  std::vector<double> snrDb;
  std::vector<double> reference;   ///< per channel: its arrival in its impulse response
  double driftPpm = 0.0;
  double levelDbfs = 0.0;
  double noiseDbfs = 0.0;
  bool clippedAtHigherLevel = false;
  ChannelAnalysisResult findings;
};

/// The box as a measurement needs it. Every call may take as long as the box needs to
/// answer; false with the reason in error when the box did not do it.
class IMeasuredBox {
 public:
  virtual ~IMeasuredBox() = default;
  /// Writes block to the box when the mirror holds something else.
  [[nodiscard]] virtual bool Write(const EffectBlock& block, std::string& error) = 0;
  /// Mutes every block channel but channel and returns once the box has taken it.
  [[nodiscard]] virtual bool Solo(int channel, std::string& error) = 0;
  /// The block the box holds now, read from the box (the simulated car plays through it).
  [[nodiscard]] virtual bool ReadBack(EffectBlock& out, std::string& error) = 0;
  /// Puts the box back as it was and checks it (see CControllerBox::Restore).
  [[nodiscard]] virtual bool Restore(const EffectBlock& original, const EffectBlock& onBox, int originalSlot,
                                     std::string& error) = 0;
  /// Why the last call that failed did, as facts.
  [[nodiscard]] virtual MeasureProblem LastProblem() const = 0;
};

/// IMeasuredBox on the effect controller and its device link, called on the thread that
/// owns the controller.
class CControllerBox final : public IMeasuredBox {
 public:
  /// Serves the connection the manager holds now (see PinConnection).
  CControllerBox(CEffectController& controller, CDeviceManager& manager);

  /// Serves the connection the manager holds now. Every call fails as unplugged once
  /// that connection has ended, also when another box (or the same one plugged in
  /// again) has been connected meanwhile: what was measured with one box, and the tune
  /// it is put back to, never go to another.
  void PinConnection();

  bool Write(const EffectBlock& block, std::string& error) override;
  bool Solo(int channel, std::string& error) override;
  bool ReadBack(EffectBlock& out, std::string& error) override;
  /// original: the mirror before the measurement; onBox: what the box held then (the
  /// same, except while the window flattens a bypassed channel's bands in the mirror
  /// only). Nothing is written when the box still holds onBox in originalSlot. Where
  /// the mirror differs from original only in the mutes (a measurement of the block as
  /// it was), the mutes are set back as an edit, so that the window's EQ-bypass records
  /// stay, and the box must hold onBox again; otherwise original is loaded whole and
  /// the box must hold it.
  bool Restore(const EffectBlock& original, const EffectBlock& onBox, int originalSlot, std::string& error) override;
  [[nodiscard]] MeasureProblem LastProblem() const override { return m_problem; }

  /// True when the box this controller was connected to is no longer plugged in.
  [[nodiscard]] bool Unplugged();

 private:
  /// Keeps reason (BoxUnplugged or RestoreUnplugged instead when the box is gone) and
  /// answers false with the English text in error.
  bool Fail(MeasureReason reason, std::string& error);
  /// The serial of the manager's connection; 0: none.
  [[nodiscard]] int CurrentSerial() const;
  [[nodiscard]] bool SameConnection() const { return m_serial != 0 && CurrentSerial() == m_serial; }

  CEffectController& m_controller;
  CDeviceManager& m_manager;
  MeasureProblem m_problem;
  int m_serial = 0;
};

/// Which channels to measure and how.
struct BoxMeasurementPlan {
  std::vector<int> channels;  ///< block channels, the reference first
  /// Block channels marked as tweeters: swept only behind a high-pass at or above
  /// tweeterCornerHz.
  std::array<bool, kChannelCount> tweeter{};
  double tweeterCornerHz = 2000.0;
  bool identifying = false;   ///< an electrical loop: no tweeter is in it
  MeasureRunOptions run;
};

/// Why plan may not be measured with block (the first tweeter without its high-pass:
/// "CH3 is not swept: ..."); empty when it may.
[[nodiscard]] std::string MeasurementRefusal(const BoxMeasurementPlan& plan, const EffectBlock& block);
/// The same as facts: TweeterUnprotected for that tweeter; empty when it may.
[[nodiscard]] MeasureProblem TweeterRefusal(const BoxMeasurementPlan& plan, const EffectBlock& block);

class CBoxMeasurement {
 public:
  /// original and originalSlot: what the box holds before anything is measured.
  CBoxMeasurement(IMeasuredBox& box, EffectBlock original, int originalSlot)
      : m_box(box), m_original(std::move(original)), m_originalSlot(originalSlot) {}

  [[nodiscard]] const EffectBlock& OriginalBlock() const { return m_original; }

  /// Writes block to the box when it is not what the box holds, then measures the
  /// plan's channels with block (only the measured one sounding at a time). device:
  /// the sound card, or null for the simulated car of sim, which plays through what
  /// the box holds. stopRequested is asked between blocks of the stream; progress
  /// hears the level of each stream as it starts, channel hears each channel as it
  /// starts sounding, captured what each stream brought back (all on the calling
  /// thread).
  [[nodiscard]] CarMeasurement Measure(IAudioDevice* device, const SimulatedCarOptions& sim,
                                       const BoxMeasurementPlan& plan, const EffectBlock& block,
                                       const std::function<bool()>& stopRequested,
                                       const std::function<void(double levelDbfs)>& progress = {},
                                       const std::function<void(int channel)>& channel = {},
                                       const std::function<void(const CaptureLevelStep&)>& captured = {});

  /// Writes block to the box when the mirror holds something else.
  [[nodiscard]] bool Apply(const EffectBlock& block, std::string& error);
  /// The box keeps what it holds now: Restore does nothing from here on.
  void Keep() { m_touched = false; }
  /// True while the box may hold something other than the original.
  [[nodiscard]] bool Touched() const { return m_touched; }

  /// Puts the box's original block back when it differs, and checks it. False with the
  /// reason when the box did not take it back (problem, when given: as facts).
  [[nodiscard]] bool Restore(std::string& error, MeasureProblem* problem = nullptr);

 private:
  IMeasuredBox& m_box;
  EffectBlock m_original;
  std::optional<EffectBlock> m_onBox;  ///< the box's block before it was first touched
  int m_originalSlot = -1;
  bool m_touched = false;
};

}  // namespace velmora
