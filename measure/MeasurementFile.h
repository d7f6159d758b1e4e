#pragma once
// The measurements of a tune as a file of their own ("NAME.measure"), kept beside the
// PC preset or scene file the tune is stored in, so that neither of those formats nor
// the box ever sees them and older programs go on reading their files unchanged.
//
// Text, one item a line:
//   velmora-measurements 1
//   convention q-word+cascade          (optional: the identified box convention)
//   channel 3                          (1..6; then the channel's items)
//   seats driver                       (optional)
//   with <HexCrcText of the block it was measured with>
//   measured <n>                       (then n lines "hz dB [phase]")
//   target <n> <name>                  (then n lines "hz dB"; the name is optional)
//   end
// A file is outside input: every count, number and text is bounded and checked, and
// a file that breaks a rule is refused whole with the line and the reason. Nothing in
// it names a path.

#include <cstddef>
#include <string>
#include <string_view>

#include "measure/TuneMeasurements.h"

namespace velmora {

inline constexpr std::size_t kMaxMeasurementFileBytes = 64u * 1024u * 1024u;
inline constexpr std::size_t kMaxMeasurementFilePoints = 200000;  ///< per curve
inline constexpr std::size_t kMaxMeasurementText = 200;           ///< seats, target name
inline constexpr char kMeasurementFileSuffix[] = ".measure";

/// The file's text for measurements (every channel's measurement and target).
[[nodiscard]] std::string WriteMeasurementFile(const CTuneMeasurements& measurements);

struct MeasurementFileResult {
  bool ok = false;
  std::string error;  ///< "line 7: the frequency 90 Hz does not rise above 100 Hz"
};

/// Reads text into out, replacing all it held (left empty when the text is refused).
/// Listeners of out hear one -1.
[[nodiscard]] MeasurementFileResult ParseMeasurementFile(std::string_view text, CTuneMeasurements& out);

/// Reads the file at path (refused unread above kMaxMeasurementFileBytes).
[[nodiscard]] MeasurementFileResult ReadMeasurementFile(const std::string& path, CTuneMeasurements& out);

/// Writes the file at path through a temporary file beside it and a rename, so that a
/// failed write leaves the old file. False when it could not be written.
[[nodiscard]] bool SaveMeasurementFile(const std::string& path, const CTuneMeasurements& measurements);

}  // namespace velmora
