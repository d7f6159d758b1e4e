#pragma once
// What `measure run`, `measure identify` and `tune` share: the audio device, the box
// and its original state, and the options of the measurement. The measurement itself
// and putting the box back exactly as it was (also after Ctrl-C and after a failure)
// are CBoxMeasurement's, the same the window runs.

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "effect/EffectBlock.h"
#include "measure/BoxMeasurement.h"
#include "measure/BoxModel.h"
#include "measure/ChannelAnalysis.h"
#include "measure/MeasureRun.h"
#include "measure/SimulatedCar.h"
#include "measure/audio/PortAudioDevice.h"
#include "tools/cli/DeviceSession.h"
#include "tools/cli/Interrupt.h"
#include "tools/cli/Output.h"

namespace velmora::cli {

struct MeasureSessionOptions {
  DeviceOptions device;
  std::string audio;               ///< sim:..., a sound card, or empty: the one kept in the settings
  std::string audioOut;            ///< the sound card feeding the box, when not the same
  std::string channels;            ///< "CH1,CH2"; empty: every channel that is not muted
  std::vector<std::string> roles;  ///< "CH3=tweeter"
  double tweeterCornerHz = 2000.0;
  MeasureRunOptions run;
  bool identifying = false;        ///< an electrical loop: no tweeter is in it
};

struct MeasuredCar : CarMeasurement {
  bool soundCard = false;          ///< measured through a real sound card
  AudioStreamFigures stream;       ///< its last stream
};

class CMeasureSession {
 public:
  explicit CMeasureSession(MeasureSessionOptions options);
  ~CMeasureSession();

  /// Reads the audio device and the roles, opens the box, reads its block and picks the
  /// channels. kExitOk, or the exit code with the reason printed.
  [[nodiscard]] int Prepare();
  [[nodiscard]] const EffectBlock& OriginalBlock() const { return m_original; }
  [[nodiscard]] CDeviceSession& Session() { return *m_pSession; }
  [[nodiscard]] const std::vector<int>& Channels() const { return m_channels; }

  /// Writes block to the box when it is not what the box holds, then measures the
  /// channels with block (only the measured one sounding at a time).
  [[nodiscard]] MeasuredCar Measure(const CInterruptGuard& interrupt, const EffectBlock& block);

  /// Writes block to the box when the mirror holds something else; the reason on failure.
  [[nodiscard]] bool Apply(const EffectBlock& block, std::string& error) { return m_pMeasurement->Apply(block, error); }
  /// The box keeps what it holds now: Restore does nothing from here on.
  void Keep() {
    if (m_pMeasurement) m_pMeasurement->Keep();
  }

  /// Puts the box's original block back when it differs, and checks it. False (with
  /// the reason printed) when the box did not take it back.
  [[nodiscard]] bool Restore();

 private:
  MeasureSessionOptions m_options;
  SimulatedCarOptions m_sim;
  std::unique_ptr<CAudioLibrary> m_pAudioLibrary;
  std::unique_ptr<CPortAudioDevice> m_pSoundCard;  ///< null: the simulated car
  std::unique_ptr<CDeviceSession> m_pSession;
  std::unique_ptr<CControllerBox> m_pBox;
  std::unique_ptr<CBoxMeasurement> m_pMeasurement;
  EffectBlock m_original;
  std::vector<int> m_channels;
  std::array<bool, kChannelCount> m_tweeter{};
};

/// The analysis as JSON: reference, channels (name, arrival_ms, delay_samples,
/// polarity, level_db, ...) and, with a measurement, its figures.
[[nodiscard]] Json AnalysisJson(const ChannelAnalysisResult& result, const MeasuredCar* car);

/// box-model.txt in the user's data folder; empty when there is none.
[[nodiscard]] std::string DefaultBoxModelPath(const FileOptions& files);

/// The convention the fit and the prediction use: option (a convention's name or a file
/// of measure identify) when given, else the one measure identify kept in the data
/// folder, else the drawn model. source says which; nothing (the reason printed) when
/// the option or the kept file cannot be read.
[[nodiscard]] std::optional<BoxConvention> ChooseBoxConvention(const std::string& option,
                                                               const FileOptions& files,
                                                               std::string& source);

}  // namespace velmora::cli
