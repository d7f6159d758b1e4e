#pragma once
// Readers of the filter lists that measurement tools write: Room EQ Wizard's "Filter
// Settings" text export and Equalizer APO configuration text. They only take the text
// apart; FilterImport decides what the box makes of each filter.
//
// Both formats share the filter line
//   Filter  1: ON  PK       Fc   63.0 Hz  Gain  -3.50 dB  Q  4.320
// (the number after "Filter" is optional). The readers accept any letter case, tabs,
// CR LF or LF, a UTF-8 byte-order mark, a decimal comma, units glued to the number
// ("63Hz"), units left out (taken as Hz and dB, with a note), "kHz", and a bandwidth
// ("BW Oct 1.0") in place of Q, which becomes Q. Equalizer APO text also has
// "Preamp: -6.5 dB" and "GraphicEQ: 20 -1.2; 25 -0.5; ..." lines.
//
// Hostile text is bounded: a line longer than kMaxFilterLineBytes is skipped, at most
// kMaxFileFilters filters and kMaxGraphicEqPoints curve points are kept, and at most
// kMaxFileProblems problems are listed (the rest only counted). Numbers must be finite
// and inside wide sanity limits.
//
// A comment line of the form an export writes for a crossover that second-order filters
// cannot state ("# Low-pass 5000 Hz Linkwitz 18 dB/oct: not expressible as second-order
// filters") is read back as that crossover, in both formats.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

inline constexpr std::size_t kMaxFilterLineBytes = 256 * 1024;
inline constexpr std::size_t kMaxFileFilters = 1000;
inline constexpr std::size_t kMaxGraphicEqPoints = 20000;
inline constexpr std::size_t kMaxFileProblems = 100;

enum class FilterFileFormat { Rew, EqApo };

/// What a filter line asks for.
enum class FileFilterType {
  Peaking,    ///< PK, PEQ, Modal
  LowPass,    ///< LP, LPQ (12 dB/oct)
  HighPass,   ///< HP, HPQ (12 dB/oct)
  LowShelf,   ///< LS, LSC, LS 6dB, LS 12dB, LSQ
  HighShelf,  ///< HS, HSC, HS 6dB, HS 12dB, HSQ
  Notch,      ///< NO
  AllPass,    ///< AP
  BandPass,   ///< BP
  None,       ///< an empty slot ("None")
  Other,      ///< any other type the file names
};

struct FileFilter {
  int line = 0;           ///< 1-based line number in the file
  int number = 0;         ///< the number after "Filter" ("Filter 12:"), 0 when none
  bool enabled = true;    ///< ON / OFF
  FileFilterType type = FileFilterType::Other;
  std::string typeText;   ///< the type as written, upper case ("PK", "LS 6DB")
  bool hasFrequency = false;
  bool hasGain = false;
  bool hasQ = false;
  double frequency = 0.0;  ///< Hz
  double gain = 0.0;       ///< dB
  double q = 0.0;          ///< Q as the file states it (or converted from bandwidth)
  bool qFromBandwidth = false;
  double bandwidthOct = 0.0;  ///< the bandwidth in octaves when one was given
  /// A crossover that an export could not state as second-order filters and wrote as
  /// a note ("# Low-pass 5000 Hz Linkwitz 18 dB/oct: ..."): its whole slope in dB/oct
  /// and its type 0..2. 0 and -1 for filter lines.
  int notedSlopeDb = 0;
  int notedType = -1;
};

struct FilePreamp {
  int line = 0;
  double gain = 0.0;  ///< dB
};

struct GraphicEqPoint {
  double frequency = 0.0;  ///< Hz, > 0
  double gain = 0.0;       ///< dB
};

struct GraphicEqCurve {
  int line = 0;
  std::vector<GraphicEqPoint> points;  ///< in file order
};

enum class FileProblemKind {
  LineTooLong,        ///< the line exceeds kMaxFilterLineBytes; skipped
  BadNumber,          ///< a field has no number or a number that is not finite
  OutOfRange,         ///< a number outside the sanity limits (detail: the field)
  MissingField,       ///< a filter lacks a field it needs (detail: the field)
  UnitAssumed,        ///< no unit after a number; Hz or dB assumed (a note)
  WrongUnit,          ///< a unit that does not fit the field (detail: the unit)
  UnreadableLine,     ///< a filter or GraphicEQ line that could not be taken apart
  TooManyFilters,     ///< more than kMaxFileFilters filters; the rest ignored
  TooManyPoints,      ///< more than kMaxGraphicEqPoints curve points; the rest ignored
  IgnoredDirective,   ///< an Equalizer APO command that does not apply (detail: name)
  SkippedChannels,    ///< an Equalizer APO "Channel:" section for other channels (detail:
                      ///< its channels); its filters are not read
};

struct FileProblem {
  int line = 0;
  FileProblemKind kind = FileProblemKind::UnreadableLine;
  std::string detail;  ///< field, unit or command name; printable ASCII, at most 32
  /// True for notes that do not stop the line from being used.
  [[nodiscard]] bool IsNote() const {
    return kind == FileProblemKind::UnitAssumed || kind == FileProblemKind::IgnoredDirective ||
           kind == FileProblemKind::SkippedChannels;
  }
};

struct FilterFileContent {
  FilterFileFormat format = FilterFileFormat::Rew;
  std::vector<FileFilter> filters;
  std::vector<FilePreamp> preamps;
  std::vector<GraphicEqCurve> graphicEqs;
  std::vector<FileProblem> problems;  ///< at most kMaxFileProblems
  std::size_t problemsNotListed = 0;  ///< problems beyond the listed ones
};

/// Room EQ Wizard filter settings: header lines ("Filter Settings file", "Room EQ V5",
/// "Dated:", "Equaliser:", notes) are skipped; filter lines are read.
[[nodiscard]] FilterFileContent ParseRewFilterText(std::string_view text);
/// Equalizer APO configuration: Filter, Preamp and GraphicEQ lines are read; comments
/// (#) and blank lines skipped; other commands (Device:, Include:, ...) are listed as
/// ignored. "Channel:" starts a section for the channels it names: the lines that apply
/// to every channel (before any Channel: line, or after "Channel: all") are always
/// read, a section that names channel (any letter case; "L", "R", "C", "1", ...) is read
/// too, and every other section is skipped and listed as such. An empty channel reads
/// only the lines for every channel.
[[nodiscard]] FilterFileContent ParseEqApoText(std::string_view text,
                                               std::string_view channel = {});
/// The format the text looks like: REW when a line is one of its headers ("Filter
/// Settings file", "Room EQ V...", "Equaliser: ..."); Equalizer APO otherwise, which
/// also reads a bare list of filter lines.
[[nodiscard]] FilterFileFormat DetectFilterFileFormat(std::string_view text);
/// The reader of the detected format (channel: see ParseEqApoText; REW files have no
/// channel sections).
[[nodiscard]] FilterFileContent ParseFilterText(std::string_view text,
                                                std::string_view channel = {});

/// Q of a bandwidth in octaves: sqrt(2^N) / (2^N - 1); 0 for N <= 0.
[[nodiscard]] double QFromBandwidth(double octaves);

}  // namespace velmora
