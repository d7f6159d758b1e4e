#include "measure/BoxMeasurement.h"

#include <algorithm>
#include <cmath>

#include "common/HidDevice/DeviceManager.h"
#include "effect/BoxReadback.h"
#include "effect/Channels.h"
#include "effect/EffectController.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"

namespace velmora {

bool CControllerBox::Unplugged() {
  const std::string path = m_manager.ConnectedPath();
  const int count = m_manager.RefreshDeviceList();
  for (int i = 0; i < count; ++i) {
    if (m_manager.FoundPath(i) == path) return false;
  }
  return true;
}

bool CControllerBox::Write(const EffectBlock& block, std::string& error) {
  if (m_controller.Block() == block) return true;
  if (!m_controller.LoadBlock(block)) {
    error = Unplugged() ? "the box was unplugged" : "the box did not take the settings to measure with";
    return false;
  }
  return true;
}

bool CControllerBox::Solo(int channel, std::string& error) {
  bool sent = false;
  {
    // One transfer: the mute change goes out now and is waited for, whoever else sends.
    CEffectController::Transfer transfer(m_controller);
    m_controller.SetParam(param_index::kMuteCtrl, static_cast<std::uint16_t>(0x3F & ~(1 << channel)));
    sent = m_controller.FlushNow();
  }
  if (!sent) {
    error = Unplugged() ? "the box was unplugged" : "the box did not take the mute change";
    return false;
  }
  return true;
}

bool CControllerBox::ReadBack(EffectBlock& out, std::string& error) {
  const BoxReadResult r = ReadBoxBlock(m_controller, m_manager, out);
  if (r != BoxReadResult::Ok) error = "the box's block could not be read";
  return r == BoxReadResult::Ok;
}

bool CControllerBox::Restore(const EffectBlock& original, const EffectBlock& before, int originalSlot,
                             std::string& error) {
  EffectBlock onBox;
  BoxReadResult r = ReadBoxBlock(m_controller, m_manager, onBox);
  const bool slotKept = m_controller.CurrentDevicePreset() == originalSlot;
  if (r == BoxReadResult::Ok && onBox == before && m_controller.Block() == original && slotKept) return true;
  EffectBlock mutesBack = m_controller.Block();
  mutesBack.SetByte(block_offset::kMuteCtrl, original.Byte(block_offset::kMuteCtrl));
  if (mutesBack == original && slotKept) {
    bool sent = false;
    {
      CEffectController::Transfer transfer(m_controller);
      m_controller.SetParam(param_index::kMuteCtrl, original.Byte(block_offset::kMuteCtrl));
      sent = m_controller.FlushNow();
    }
    r = sent ? ReadBoxBlock(m_controller, m_manager, onBox) : BoxReadResult::Failed;
    if (r == BoxReadResult::Ok && onBox == before) return true;
  }
  if (!m_controller.LoadBlock(original)) {
    error = Unplugged() ? "The box was unplugged before its settings could be put back"
                        : "The box did not take back its original settings";
    return false;
  }
  r = ReadBoxBlock(m_controller, m_manager, onBox);
  if (r != BoxReadResult::Ok || !(onBox == original)) {
    error = "The box's settings could not be checked after putting them back";
    return false;
  }
  return true;
}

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
  if (!(block == m_original)) m_touched = true;
  if (!m_onBox) m_onBox = m_original;
  return m_box.Write(block, error);
}

CarMeasurement CBoxMeasurement::Measure(IAudioDevice* soundCard, const SimulatedCarOptions& sim,
                                        const BoxMeasurementPlan& plan, const EffectBlock& block,
                                        const std::function<bool()>& stopRequested,
                                        const std::function<void(double)>& progress,
                                        const std::function<void(int)>& channelStarts,
                                        const std::function<void(const CaptureLevelStep&)>& captured) {
  CarMeasurement car;
  car.error = MeasurementRefusal(plan, block);
  if (!car.error.empty()) return car;
  if (plan.channels.empty()) {
    car.error = "no channel to measure";
    return car;
  }
  for (int c : plan.channels) car.names.emplace_back(ChannelLabel(c));
  car.channels = plan.channels;
  if (!m_onBox) {
    // What the box holds before anything changes it, to put back exactly.
    EffectBlock onBox;
    if (!m_box.ReadBack(onBox, car.error)) return car;
    m_onBox = onBox;
  }
  if (!(block == m_original)) m_touched = true;
  if (!m_box.Write(block, car.error)) return car;
  CSimulatedCar simulated(sim, [this](EffectBlock& out, std::string& why) { return m_box.ReadBack(out, why); });
  IAudioDevice& device = soundCard != nullptr ? *soundCard : static_cast<IAudioDevice&>(simulated);
  car.deviceName = device.Name();
  const auto solo = [this, &channelStarts](int channel, std::string& why) {
    m_touched = true;
    if (!m_box.Solo(channel, why)) return false;
    if (channelStarts) channelStarts(channel);
    return true;
  };
  const MeasureRunResult run = RunMeasurement(device, plan.channels, car.names, plan.run, solo, stopRequested, progress,
                                              captured);
  if (!run.ok) {
    car.error = run.error;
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
    if (hp.frequency >= 20.0 && std::fabs(hp.slopeDbPerOct) >= 0.01) m.passLoHz = hp.frequency;
    if (lp.frequency >= 20.0 && lp.frequency <= 19999.0 && std::fabs(lp.slopeDbPerOct) >= 0.01) m.passHiHz = lp.frequency;
    car.measurements.push_back(std::move(m));
  }
  car.findings = AnalyseChannels(car.measurements);
  const double refArrival = car.findings.channels.empty() ? 0.0 : car.findings.channels[0].arrivalSamples;
  for (std::size_t i = 0; i < plan.channels.size(); ++i) {
    car.reference.push_back(static_cast<double>(run.plan.irPreSamples) + car.findings.channels[i].arrivalSamples -
                            refArrival + car.measurements[i].boxDelaySamples);
  }
  car.ok = true;
  return car;
}

bool CBoxMeasurement::Restore(std::string& error) {
  if (!m_touched) return true;
  if (!m_box.Restore(m_original, m_onBox ? *m_onBox : m_original, m_originalSlot, error)) return false;
  m_touched = false;
  return true;
}

}  // namespace velmora
