/*
 * Prepares and runs one measurement of the box's channels, through a sound card or a simulated
 * car, and turns the findings into JSON. Prepare has to return kExitOk before Measure is called,
 * because it creates the session, the original block, the channel list and the measurement object
 * that Measure and Restore both work through. The free functions at the end share no state with
 * the class: they format an analysis and choose the box convention from an option, a kept file or
 * the drawn model.
 */
#include "tools/cli/MeasureSession.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "effect/BoxReadback.h"
#include "effect/Channels.h"
#include "effect/FilterResponse.h"
#include "effect/ParamTable.h"
#include "measure/BoxIdentify.h"
#include "tools/cli/AudioCommands.h"
#include "tools/cli/BoxCommandSupport.h"

namespace velmora::cli {

CMeasureSession::CMeasureSession(MeasureSessionOptions options) : m_options(std::move(options)) {}

// Members are destroyed in reverse order of declaration, so the measurement goes before the box
// adapter and the session it was built on. Keep that order in the header.
CMeasureSession::~CMeasureSession() = default;

int CMeasureSession::Prepare() {
  std::string error;
  // rfind with position 0 can match only at the very start, so this is a prefix test. On this
  // branch m_pSoundCard stays null, which is how Measure later knows that the car is simulated.
  if (m_options.audio.rfind("sim", 0) == 0) {
    if (!ParseSimulatedCar(m_options.audio, m_sim, error)) return Fail("--audio: " + error);
  } else {
    // A sound card: chosen before the box is touched, so that a missing one changes nothing.
    if (!AudioLibraryMissing().empty()) return Fail("--audio: " + AudioLibraryMissing());
    // Held as a member declared before the sound card, so the library object outlives the device
    // that is opened with it.
    m_pAudioLibrary = std::make_unique<CAudioLibrary>();
    if (!m_pAudioLibrary->Ok()) return Fail("--audio: " + m_pAudioLibrary->Error());
    AudioChoice choice;
    if (!ChooseAudioDevices(m_options.audio, m_options.audioOut, m_options.device.files, true, choice, error)) {
      return Fail("--audio: " + error);
    }
    m_pSoundCard = std::make_unique<CPortAudioDevice>(choice.input, choice.output);
  }
  for (const std::string& role : m_options.roles) {
    // "CH3=tweeter" splits at index 3 into "CH3" and "tweeter". Without '=' the whole text is
    // taken as the label and the role stays empty, which the check below refuses.
    const std::size_t eq = role.find('=');
    const std::optional<int> c = ParseChannelLabel(role.substr(0, eq));
    const std::string what = eq == std::string::npos ? "" : role.substr(eq + 1);
    if (!c || (what != "tweeter" && what != "mid" && what != "woofer" && what != "sub" && what != "full")) {
      return Fail("--role takes CHn=tweeter|mid|woofer|sub|full, not '" + PrintableText(role) + "'");
    }
    // Only the tweeter role has an effect; the others just clear the flag. The last role given for
    // a channel wins: CH3=tweeter followed by CH3=mid leaves it false.
    m_tweeter[static_cast<std::size_t>(*c)] = what == "tweeter";
  }
  // Checked before the box is opened, so a mistyped list ends the command without touching the
  // device. The order given by the user is kept.
  std::vector<int> named;
  if (!m_options.channels.empty()) {
    std::stringstream list(m_options.channels);
    std::string item;
    while (std::getline(list, item, ',')) {
      const std::optional<int> c = ParseChannelLabel(item);
      if (!c) return Fail("--channels lists channels CH1..CH6, not '" + PrintableText(item) + "'");
      // Compares parsed channel numbers rather than the texts, so two spellings that parse to the
      // same channel count as a duplicate.
      for (int other : named) {
        if (other == *c) return Fail(item + " is listed twice in --channels");
      }
      named.push_back(*c);
    }
  }
  ApplyVhidFolder(m_options.device);
  m_pSession = std::make_unique<CDeviceSession>(m_options.device);
  if (!m_pSession->Open()) return kExitFailure;
  if (!m_pSession->BlockRead()) return m_pSession->BlockNotRead();
  CEffectController& controller = m_pSession->Controller();
  // Taken before the measurement object exists, so it holds the block as first read. The mute bits
  // below come from it as well.
  m_original = controller.Block();
  m_pBox = std::make_unique<CControllerBox>(controller, m_pSession->Manager());
  m_pMeasurement = std::make_unique<CBoxMeasurement>(*m_pBox, m_original, controller.CurrentDevicePreset());
  if (!named.empty()) {
    m_channels = named;
  } else {
    // Label order; a channel the user muted is measured only when named.
    for (int label = 1; label <= kChannelCount; ++label) {
      const int c = ChannelFromLabelNumber(label);
      // One bit per internal channel index, set when muted: a byte of 5 (binary 101) leaves out
      // indexes 0 and 2. The label number is converted first because the bit belongs to the index,
      // not to the label.
      if ((m_original.Byte(block_offset::kMuteCtrl) >> c & 1) == 0) m_channels.push_back(c);
    }
    if (m_channels.empty()) return Fail("Every channel is muted: name the ones to measure with --channels");
  }
  return kExitOk;
}

// Needs a successful Prepare. The plan is rebuilt from the options on each call, so repeated calls
// differ only in the block they are given.
MeasuredCar CMeasureSession::Measure(const CInterruptGuard& interrupt, const EffectBlock& block) {
  BoxMeasurementPlan plan;
  plan.channels = m_channels;
  plan.tweeter = m_tweeter;
  plan.tweeterCornerHz = m_options.tweeterCornerHz;
  plan.identifying = m_options.identifying;
  plan.run = m_options.run;
  std::string list;
  for (int c : m_channels) list += (list.empty() ? "" : ", ") + std::string(ChannelLabel(c));
  const auto progress = [&list](double level) {
    char text[64];
    std::snprintf(text, sizeof text, " at %.0f dBFS", level);
    Note("Measuring " + list + text);
  };
  MeasuredCar car;
  // Assigns only the base part of car; soundCard and stream keep their defaults unless a real card
  // was used. Ctrl-C reaches the running measurement through the polled lambda.
  static_cast<CarMeasurement&>(car) =
      m_pMeasurement->Measure(m_pSoundCard.get(), m_sim, plan, block, [&interrupt] { return interrupt.Interrupted(); },
                              progress);
  if (m_pSoundCard && !car.deviceName.empty()) {
    car.soundCard = true;
    car.stream = m_pSoundCard->LastStream();
    // Both kinds of loss are added up, so 2 dropouts and 1 missed input are reported as 3. The
    // result is still returned; the user decides whether to repeat.
    if (car.stream.dropouts + car.stream.missedInputs > 0) {
      Note("The sound card lost sound " + std::to_string(car.stream.dropouts + car.stream.missedInputs) +
           " times in the last stream; if the figures look wrong, close other programs that use sound and measure again");
    }
  }
  if (car.ok && car.clippedAtHigherLevel) {
    Note("The microphone clipped at a higher level; the capture at the level before it is used");
  }
  return car;
}

// May be called after a Prepare that failed early: without a measurement object there is nothing
// to put back, which counts as success.
bool CMeasureSession::Restore() {
  if (!m_pMeasurement) return true;
  std::string error;
  if (m_pMeasurement->Restore(error)) return true;
  (void)Fail(error);
  return false;
}

// car may be null for an analysis without a measurement; its figures are then left out. Unset
// values such as polarity are written as null, while delay_limited appears only when true.
Json AnalysisJson(const ChannelAnalysisResult& result, const MeasuredCar* car) {
  Json doc;
  doc["reference"] = result.channels.empty() ? Json(nullptr) : Json(result.channels[static_cast<std::size_t>(result.reference)].name);
  Json list = Json::array();
  for (std::size_t i = 0; i < result.channels.size(); ++i) {
    const ChannelFindings& f = result.channels[i];
    Json c;
    c["name"] = f.name;
    // Rounds to five decimals: 1.2345678 becomes 123456.78, then 123457, then 1.23457.
    c["arrival_ms"] = std::round(f.arrivalMs * 1e5) / 1e5;
    c["arrival_samples"] = std::round(f.arrivalSamples * 1e4) / 1e4;
    c["delay_samples"] = f.delaySamples;
    c["polarity"] = f.polarity ? Json(*f.polarity) : Json(nullptr);
    c["level_db"] = std::round(f.levelDb * 100.0) / 100.0;
    c["volume_step_db"] = f.volumeStepDb;
    c["passband_hz"] = {std::round(f.passLoHz), std::round(f.passHiHz)};
    c["overlap_octaves"] = std::round(f.overlapOctaves * 100.0) / 100.0;
    c["timed_against"] = f.timedAgainst.empty() ? Json(nullptr) : Json(f.timedAgainst);
    // The measurement's lists are read with the analysis's index, so both must hold the channels
    // in the same order.
    if (car && i < car->snrDb.size()) {
      c["snr_db"] = std::round(car->snrDb[i] * 10.0) / 10.0;
      c["box_delay_samples"] = car->measurements[i].boxDelaySamples;
    }
    if (f.delayLimited) c["delay_limited"] = true;
    list.push_back(std::move(c));
  }
  doc["channels"] = std::move(list);
  if (car) {
    doc["device"] = car->deviceName;
    doc["clock_difference_ppm"] = std::round(car->driftPpm * 1000.0) / 1000.0;
    doc["level_dbfs"] = car->levelDbfs;
    doc["noise_dbfs"] = std::round(car->noiseDbfs * 10.0) / 10.0;
    if (car->soundCard) {
      // Latencies turn from seconds into milliseconds with two decimals: 0.0123456 s gives
      // 1234.56, rounded to 1235, written as 12.35.
      doc["audio_stream"] = {{"duplex", car->stream.duplex},
                             {"input_latency_ms", std::round(car->stream.inputLatencySeconds * 1e5) / 100.0},
                             {"output_latency_ms", std::round(car->stream.outputLatencySeconds * 1e5) / 100.0},
                             {"dropouts", car->stream.dropouts + car->stream.missedInputs}};
    }
  }
  Json notes = Json::array();
  for (const std::string& n : result.notes) notes.push_back(n);
  doc["notes"] = std::move(notes);
  return doc;
}

std::string DefaultBoxModelPath(const FileOptions& files) {
  return BoxModelPathBeside(ResolveSettingsPath(files));
}

std::optional<BoxConvention> ChooseBoxConvention(const std::string& option, const FileOptions& files,
                                                 std::string& source) {
  std::string error;
  if (!option.empty()) {
    // A convention's name is tried first; only text that is not one is opened as a file.
    if (std::optional<BoxConvention> c = ParseConvention(option)) {
      source = "--box-model";
      return c;
    }
    std::optional<BoxConvention> c = LoadConvention(option, error);
    if (!c) (void)Fail(option + ": " + error);
    source = option;
    return c;
  }
  const std::string path = DefaultBoxModelPath(files);
  // A kept file that exists but does not load ends in an error instead of falling through to the
  // drawn model, so results are not silently computed with another convention.
  if (!path.empty() && PathExists(path)) {
    std::optional<BoxConvention> c = LoadConvention(path, error);
    if (!c) (void)Fail(path + ": " + error);
    source = path;
    return c;
  }
  source = "drawn model (not identified)";
  return BoxConvention{};
}

}  // namespace velmora::cli
