/*
 * Runs a measurement through the box and puts the box back afterwards. CBoxMeasurement checks the
 * tweeter rule, records what the box holds, writes the block, and lets the stream solo one channel
 * after another; the recordings are then turned into arrivals and findings. It reaches the box
 * through IMeasuredBox, which CControllerBox implements on the controller, tied to one connection.
 * Any step that may change the box is marked as touched before it is tried, and Restore acts on
 * that mark.
 */
#include "measure/BoxMeasurement.h"

#include <algorithm>
#include <cmath>

#include "common/HidDevice/DeviceManager.h"
#include "common/HidDevice/ProtocolDev.h"
#include "effect/BoxReadback.h"
#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"

namespace velmora {

CControllerBox::CControllerBox(CEffectController& controller, CDeviceManager& manager)
    : m_controller(controller), m_manager(manager) {
  PinConnection();
}

// Without a connection the serial is 0, which SameConnection does not accept, so every call fails
// until this is called again with a box connected.
void CControllerBox::PinConnection() { m_serial = CurrentSerial(); }

int CControllerBox::CurrentSerial() const {
  const CProtocolDev* protocol = m_manager.Protocol();
  return protocol != nullptr ? protocol->ConnectionSerial() : 0;
}

// An unchanged serial is not enough to call the box present: the device list is read afresh and
// must still contain the connected path.
bool CControllerBox::Unplugged() {
  if (!SameConnection()) return true;
  const std::string path = m_manager.ConnectedPath();
  const int count = m_manager.RefreshDeviceList();
  for (int i = 0; i < count; ++i) {
    if (m_manager.FoundPath(i) == path) return false;
  }
  return true;
}

namespace {

const char* BoxProblemText(MeasureReason reason) {
  switch (reason) {
    case MeasureReason::BoxUnplugged: return "the box was unplugged";
    case MeasureReason::BoxRefusedBlock: return "the box did not take the settings to measure with";
    case MeasureReason::BoxRefusedMute: return "the box did not take the mute change";
    case MeasureReason::BoxReadFailed: return "the box's block could not be read";
    case MeasureReason::RestoreUnplugged: return "The box was unplugged before its settings could be put back";
    case MeasureReason::RestoreRefused: return "The box did not take back its original settings";
    case MeasureReason::RestoreUnchecked: return "The box's settings could not be checked after putting them back";
    default: return "the box did not answer";
  }
}

}  // namespace

bool CControllerBox::Fail(MeasureReason reason, std::string& error) {
  // A box that did not take something may have gone: that is what the user needs to hear.
  if (reason == MeasureReason::BoxRefusedBlock || reason == MeasureReason::BoxRefusedMute) {
    if (Unplugged()) reason = MeasureReason::BoxUnplugged;
  } else if (reason == MeasureReason::RestoreRefused) {
    if (Unplugged()) reason = MeasureReason::RestoreUnplugged;
  }
  // Kept for LastProblem. A later success does not clear it, so it is meaningful only right after
  // a call that returned false.
  m_problem = Problem(reason);
  error = BoxProblemText(reason);
  return false;
}

bool CControllerBox::Write(const EffectBlock& block, std::string& error) {
  if (!SameConnection()) return Fail(MeasureReason::BoxUnplugged, error);
  // The comparison is with the controller's mirror, not with a fresh read of the box; an equal
  // block costs no transfer.
  if (m_controller.Block() == block) return true;
  if (!m_controller.LoadBlock(block)) return Fail(MeasureReason::BoxRefusedBlock, error);
  return true;
}

bool CControllerBox::Solo(int channel, std::string& error) {
  if (!SameConnection()) return Fail(MeasureReason::BoxUnplugged, error);
  bool sent = false;
  {
    // One transfer: the mute change goes out now and is waited for, whoever else sends.
    CEffectController::Transfer transfer(m_controller);
    // A set bit mutes. For channel 2 the value is 0x3F & ~0x04 = 0x3B: the five other channels are
    // muted and channel 2 sounds.
    m_controller.SetParam(param_index::kMuteCtrl, static_cast<std::uint16_t>(0x3F & ~(1 << channel)));
    sent = m_controller.FlushNow();
  }
  if (!sent) return Fail(MeasureReason::BoxRefusedMute, error);
  return true;
}

bool CControllerBox::ReadBack(EffectBlock& out, std::string& error) {
  if (!SameConnection()) return Fail(MeasureReason::BoxUnplugged, error);
  const BoxReadResult r = ReadBoxBlock(m_controller, m_manager, out);
  if (r != BoxReadResult::Ok) return Fail(MeasureReason::BoxReadFailed, error);
  return true;
}

// Tries the mildest way first: nothing at all, then only the mutes, then the whole block. The box
// and the mirror are each compared with their own earlier state, before and original, because the
// two may have differed when the measurement began.
bool CControllerBox::Restore(const EffectBlock& original, const EffectBlock& before, int originalSlot,
                             std::string& error) {
  if (!SameConnection()) return Fail(MeasureReason::RestoreUnplugged, error);
  EffectBlock onBox;
  BoxReadResult r = ReadBoxBlock(m_controller, m_manager, onBox);
  const bool slotKept = m_controller.CurrentDevicePreset() == originalSlot;
  if (r == BoxReadResult::Ok && onBox == before && m_controller.Block() == original && slotKept) return true;
  // The current mirror with only the mute byte taken from original. If that equals original, the
  // mutes were the sole difference, as after a solo that left mute byte 0x3B where original has
  // 0x00.
  EffectBlock mutesBack = m_controller.Block();
  mutesBack.SetByte(block_offset::kMuteCtrl, original.Byte(block_offset::kMuteCtrl));
  if (mutesBack == original && slotKept) {
    bool sent = false;
    {
      CEffectController::Transfer transfer(m_controller);
      m_controller.SetParam(param_index::kMuteCtrl, original.Byte(block_offset::kMuteCtrl));
      sent = m_controller.FlushNow();
    }
    // Only the mutes were sent, so the box must again hold before, not original. If the send or
    // the check fails, the whole block is loaded below.
    r = sent ? ReadBoxBlock(m_controller, m_manager, onBox) : BoxReadResult::Failed;
    if (r == BoxReadResult::Ok && onBox == before) return true;
  }
  if (!m_controller.LoadBlock(original)) return Fail(MeasureReason::RestoreRefused, error);
  r = ReadBoxBlock(m_controller, m_manager, onBox);
  // After a whole load the box must match original itself. A block that cannot be read and one
  // that reads back different both give the same reason.
  if (r != BoxReadResult::Ok || !(onBox == original)) return Fail(MeasureReason::RestoreUnchecked, error);
  return true;
}

// Walks the channels in the same order and with the same tests as MeasurementRefusal, so both
// speak of the same tweeter; a change to one needs the same change in the other.
MeasureProblem TweeterRefusal(const BoxMeasurementPlan& plan, const EffectBlock& block) {
  if (plan.identifying) return {};
  for (int c : plan.channels) {
    if (c < 0 || c >= kChannelCount || !plan.tweeter[static_cast<std::size_t>(c)]) continue;
    if (TweeterProblem(block, c, plan.tweeterCornerHz).empty()) continue;
    const CrossoverArgs hp = HighPassArgs(block, c);
    // A high-pass below 20 Hz or with practically no slope counts as off and is reported with
    // corner 0. The negated comparison also catches a NaN frequency. A working one at 1500 Hz is
    // reported as 1500 beside the required corner.
    const bool off = !(hp.frequency >= 20.0) || std::fabs(hp.slopeDbPerOct) < 0.01;
    return Problem(MeasureReason::TweeterUnprotected, std::string(ChannelLabel(c)), off ? 0.0 : hp.frequency,
                   plan.tweeterCornerHz);
  }
  return {};
}

// Gives the text for the first marked tweeter that fails the rule. Channel numbers outside the
// box's range are skipped here, which also keeps the index into the tweeter array valid.
std::string MeasurementRefusal(const BoxMeasurementPlan& plan, const EffectBlock& block) {
  if (plan.identifying) return {};
  for (int c : plan.channels) {
    if (c < 0 || c >= kChannelCount || !plan.tweeter[static_cast<std::size_t>(c)]) continue;
    const std::string problem = TweeterProblem(block, c, plan.tweeterCornerHz);
    if (!problem.empty()) return std::string(ChannelLabel(c)) + " is not swept: " + problem;
  }
  return {};
}

bool CBoxMeasurement::Apply(const EffectBlock& block, std::string& error) {
  // Set before the write, because a write that fails may still have changed something. It is not
  // cleared when block equals the original; that is left to Restore and Keep.
  if (!(block == m_original)) m_touched = true;
  if (!m_onBox) m_onBox = m_original;
  return m_box.Write(block, error);
}

// The order matters: refusals come before any access to the box, the box's state is read before
// the first write, and the stream starts only once the block is written. Failures return early
// without restoring, so the caller has to call Restore after every outcome.
CarMeasurement CBoxMeasurement::Measure(IAudioDevice* soundCard, const SimulatedCarOptions& sim,
                                        const BoxMeasurementPlan& plan, const EffectBlock& block,
                                        const std::function<bool()>& stopRequested,
                                        const std::function<void(double)>& progress,
                                        const std::function<void(int)>& channelStarts,
                                        const std::function<void(const CaptureLevelStep&)>& captured) {
  CarMeasurement car;
  car.error = MeasurementRefusal(plan, block);
  if (!car.error.empty()) {
    car.problem = TweeterRefusal(plan, block);
    return car;
  }
  if (plan.channels.empty()) {
    car.error = "no channel to measure";
    car.problem = Problem(MeasureReason::NoChannel);
    return car;
  }
  for (int c : plan.channels) car.names.emplace_back(ChannelLabel(c));
  car.channels = plan.channels;
  // Done once per object. A second measurement must not record the box again, since it may by then
  // hold the test block or solo mutes.
  if (!m_onBox) {
    // What the box holds before anything changes it, to put back exactly.
    EffectBlock onBox;
    if (!m_box.ReadBack(onBox, car.error)) {
      car.problem = m_box.LastProblem();
      return car;
    }
    m_onBox = onBox;
  }
  if (!(block == m_original)) m_touched = true;
  if (!m_box.Write(block, car.error)) {
    car.problem = m_box.LastProblem();
    return car;
  }
  // A call to the box that failed during the stream: its reason is the measurement's.
  bool boxFailed = false;
  // The callbacks hold references to locals of this call, so the simulated car and the solo
  // function must not outlive it.
  CSimulatedCar simulated(sim, [this, &boxFailed](EffectBlock& out, std::string& why) {
    if (m_box.ReadBack(out, why)) return true;
    boxFailed = true;
    return false;
  });
  IAudioDevice& device = soundCard != nullptr ? *soundCard : static_cast<IAudioDevice&>(simulated);
  car.deviceName = device.Name();
  const auto solo = [this, &channelStarts, &boxFailed](int channel, std::string& why) {
    // Soloing changes the mutes even when block is the original, so the mark is needed here too,
    // and before the call in case it fails partway.
    m_touched = true;
    if (!m_box.Solo(channel, why)) {
      boxFailed = true;
      return false;
    }
    // Announced only after the box has taken the mutes, so a listener does not hear of a channel
    // that never became the sounding one.
    if (channelStarts) channelStarts(channel);
    return true;
  };
  const MeasureRunResult run = RunMeasurement(device, plan.channels, car.names, plan.run, solo, stopRequested, progress,
                                              captured);
  if (!run.ok) {
    car.error = run.error;
    // The box's own reason is more precise than that of the stream it broke. After a stop request
    // the run's reason stands, even if a box call failed as well.
    car.problem = boxFailed && !run.stopped ? m_box.LastProblem() : run.problem;
    car.stopped = run.stopped;
    return car;
  }
  car.clippedAtHigherLevel = run.clippedAtHigherLevel;
  car.driftPpm = run.analysis.driftPpm;
  car.levelDbfs = run.levelDbfs;
  car.noiseDbfs = run.analysis.noiseDbfs;
  car.snrDb = run.analysis.snrDb;
  for (std::size_t i = 0; i < plan.channels.size(); ++i) {
    const int c = plan.channels[i];
    ChannelMeasurement m;
    m.name = car.names[i];
    m.impulseResponse = run.analysis.impulseResponses[i];
    m.boxDelaySamples = block.Word(block_offset::Delay(c));
    const CrossoverArgs hp = HighPassArgs(block, c);
    const CrossoverArgs lp = LowPassArgs(block, c);
    // A pass limit is set only by a crossover that is really on; otherwise the field keeps its
    // default. A low-pass above 19999 Hz counts as off. A channel with a 100 Hz high-pass and a
    // 6000 Hz low-pass gets the limits 100 and 6000.
    if (hp.frequency >= 20.0 && std::fabs(hp.slopeDbPerOct) >= 0.01) m.passLoHz = hp.frequency;
    if (lp.frequency >= 20.0 && lp.frequency <= 19999.0 && std::fabs(lp.slopeDbPerOct) >= 0.01) m.passHiHz = lp.frequency;
    car.measurements.push_back(std::move(m));
  }
  car.findings = AnalyseChannels(car.measurements);
  const double refArrival = car.findings.channels.empty() ? 0.0 : car.findings.channels[0].arrivalSamples;
  for (std::size_t i = 0; i < plan.channels.size(); ++i) {
    // Arrivals are taken relative to the first channel, shifted by the samples kept before the
    // response, plus the channel's own box delay. With 256 samples kept, arrivals 500 and 512 and
    // delays 0 and 24, the references are 256 and 256 + 12 + 24 = 292. The findings must hold one
    // entry per measured channel, in plan order.
    car.reference.push_back(static_cast<double>(run.plan.irPreSamples) + car.findings.channels[i].arrivalSamples -
                            refArrival + car.measurements[i].boxDelaySamples);
  }
  car.ok = true;
  return car;
}

// Does not access the box when nothing was touched. After a failure the mark stays set, so the
// call can be repeated; after a success a second call does nothing.
bool CBoxMeasurement::Restore(std::string& error, MeasureProblem* problem) {
  if (!m_touched) return true;
  if (!m_box.Restore(m_original, m_onBox ? *m_onBox : m_original, m_originalSlot, error)) {
    if (problem != nullptr) *problem = m_box.LastProblem();
    return false;
  }
  m_touched = false;
  return true;
}

}  // namespace velmora
