#pragma once
// Readers of the response text files a tune starts from: measurements exported by
// measurement programs (REW's text export, .frd), microphone calibration files and
// target curves. All three are lines of numbers: frequency in Hz, dB, and (for
// measurements and calibrations) an optional phase in degrees, separated by spaces,
// tabs, commas or semicolons. Lines starting with '*' or '#' are comments; text lines
// before the first number line are taken as a header (a calibration file's
// "Sens Factor =-1.23dB, SERNO: ..." line among them).
//
// Hostile text is refused with the line and the reason: files over kMaxResponseFileBytes,
// lines over kMaxResponseLineBytes, more than kMaxResponseLines lines or
// kMaxResponsePoints points, numbers that are not finite or outside wide sanity limits,
// frequencies that do not rise, rows with more than three values or with and without
// phase mixed. A point at 0 Hz (linear exports start there) is skipped with a note.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measure/MeasuredResponse.h"

namespace velmora {

inline constexpr std::size_t kMaxResponseFileBytes = 32u * 1024u * 1024u;
inline constexpr std::size_t kMaxResponseLineBytes = 4096;
inline constexpr std::size_t kMaxResponseLines = 1000000;
inline constexpr std::size_t kMaxResponsePoints = 200000;
inline constexpr std::size_t kMaxHeaderLines = 200;
inline constexpr double kMaxResponseHz = 1.0e6;
inline constexpr double kMaxResponseDb = 500.0;
inline constexpr double kMaxResponsePhaseDeg = 1.0e7;

enum class ResponseFileKind {
  Measurement,  ///< frequency, SPL dB, optional phase; at least two points
  Calibration,  ///< frequency, dB deviation of the microphone, optional phase
  Target,       ///< frequency, dB; at least one point, no phase
};

/// Why a response text was refused, as facts for the window to word (the English
/// error text beside it is what the command line prints).
enum class ResponseTextReason {
  None,
  FileTooLarge,       ///< over kMaxResponseFileBytes
  Utf16,              ///< UTF-16 text
  NoFile,             ///< the path does not exist
  IsFolder,           ///< the path is a folder
  Unreadable,         ///< the file could not be read
  TooManyLines,       ///< over kMaxResponseLines lines
  LineTooLong,        ///< line: longer than kMaxResponseLineBytes
  NulByte,            ///< line: holds a NUL byte
  SensFactorEmpty,    ///< line: names the Sens Factor without a value
  SensFactorBad,      ///< line: the Sens Factor is not a number of dB
  TooManyValues,      ///< line: more than three values
  NotNumbers,         ///< line: text after the first line of numbers; limit: values a line holds (2, 3)
  TooManyHeaderLines, ///< line: over kMaxHeaderLines text lines before the numbers
  NoDbValue,          ///< line: a frequency alone
  TargetPhase,        ///< line: three values in a target
  PhaseAdded,         ///< line: a phase where the lines before have none
  PhaseMissing,       ///< line: no phase where the lines before have one
  NotFinite,          ///< line: a value that is not a finite number
  FrequencyRange,     ///< line: value Hz outside 0 .. kMaxResponseHz
  LevelRange,         ///< line: value dB outside +-kMaxResponseDb
  PhaseRange,         ///< line: value degrees beyond +-kMaxResponsePhaseDeg
  FrequencyNotRising, ///< line: value Hz not above limit Hz, the line before
  TooManyPoints,      ///< line: over kMaxResponsePoints points
  TooFewPoints,       ///< fewer points than the kind needs (limit: that many)
};

struct ResponseTextResult {
  bool ok = false;
  std::string error;  ///< "line 12: the frequency 100 Hz does not rise above 120 Hz"
  ResponseTextReason reason = ResponseTextReason::None;
  std::size_t line = 0;  ///< the line refused (from 1); 0 when it is about the whole file
  double value = 0.0;    ///< the figure refused (Hz, dB or degrees), see the reason
  double limit = 0.0;    ///< what it is held against, see the reason
  MeasuredResponse response;
  std::vector<std::string> notes;      ///< what was skipped, at most a few
  std::optional<double> sensFactorDb;  ///< a calibration file's "Sens Factor"
};

/// Reads text of the given kind.
[[nodiscard]] ResponseTextResult ParseResponseText(std::string_view text, ResponseFileKind kind);

/// Reads the file at path (refused unread above kMaxResponseFileBytes).
[[nodiscard]] ResponseTextResult ReadResponseFile(const std::string& path, ResponseFileKind kind);

/// Takes the microphone's deviation out of a measurement: the calibration's dB
/// (interpolated in log frequency, held beyond its ends) is subtracted at every point,
/// and its phase too when both have phase. The Sens Factor only moves the absolute
/// level, which the auto-EQ's level offset takes out, so it is not applied here.
void ApplyCalibration(MeasuredResponse& measurement, const MeasuredResponse& calibration);

/// The built-in targets by name: "flat"; "bk" (20 Hz 0, 400 Hz 0, 12.8 kHz -5,
/// 20 kHz -6 dB); "car" (20 Hz +9, 60 Hz +9, 160 Hz 0, 3 kHz 0, 20 kHz -6 dB).
/// Nothing for another name.
[[nodiscard]] std::optional<MeasuredResponse> BuiltInTarget(std::string_view name);

}  // namespace velmora
