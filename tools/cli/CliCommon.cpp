/*
 * Turns the text typed on the command line into checked parameter assignments, and gives the
 * commands their shared messages, paths and file-error explanations. An assignment text is split
 * at its equals sign, looked up among the stored names and then the user names, range-checked
 * against the gain limits, and finally compared with the assignments accepted before it. The
 * limits are made from tuning values, so a command loads the tuning before it parses. Problems
 * found while parsing a list are printed here, and the caller just gets an empty result. The
 * verbosity setting is the one piece of shared state; it silences notes and normal output but not
 * failures.
 */
#include "tools/cli/CliCommon.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <unistd.h>

#include "settings/AppPaths.h"
#include "settings/SettingsStore.h"
#include "settings/TuningFile.h"

namespace velmora::cli {
namespace {

// What the stored values of a kind mean, for range messages.
const char* KindMeaning(ParamKind kind) {
  switch (kind) {
    case ParamKind::Mask: return "one bit per channel";
    case ParamKind::Volume: return "volume, dB = value - 60";
    case ParamKind::Delay: return "delay in samples at 48 kHz";
    case ParamKind::CrossoverType: return "crossover type byte";
    case ParamKind::HighPassFreq: return "high-pass corner in Hz, 0 = off";
    case ParamKind::LowPassFreq: return "low-pass corner in Hz";
    case ParamKind::EqFreq: return "EQ frequency in Hz";
    case ParamKind::EqQ: return "EQ Q x 100";
    case ParamKind::EqGain: return "EQ gain in 0.01 dB";
    case ParamKind::Threshold: return "threshold in 0.01 dBu";
    case ParamKind::Attack: return "attack in 0.01 ms";
    case ParamKind::Release: return "release factor index";
    case ParamKind::NoiseGate: return "noise-gate setting";
  }
  return "value";
}

// Builds the refusal for a number outside its kind's range, for example "NAME: 15 is not a valid
// value (high-pass corner in Hz, 0 = off: 0 or 20..20000)".
std::string RangeMessage(std::string_view name, int value, ParamKind kind,
                         const GainLimits& limits) {
  const ParamRange range = RangeOf(kind, limits);
  std::string text = std::string(name) + ": " + std::to_string(value) + " is not a valid value (";
  text += KindMeaning(kind);
  switch (kind) {
    // These two kinds have gaps that a plain min..max would hide. By the rule in this text, byte
    // 0x48 is type 1 with slope 8, while 0x49 has slope 9 and is refused although larger valid
    // bytes such as 0x88 exist.
    case ParamKind::CrossoverType:
      text += ": type 0..2 in bits 7-6, bit 5 clear, slope 0..8 in bits 4-0";
      break;
    case ParamKind::HighPassFreq:
      text += ": 0 or 20..20000";
      break;
    default:
      text += ": " + std::to_string(range.min) + ".." + std::to_string(range.max);
      break;
  }
  return text + ")";
}

// Changes ASCII letters only and ignores the locale; bytes of UTF-8 text pass through unchanged.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

namespace {
// Process-wide and unsynchronized: set it before other threads print.
Verbosity g_verbosity = Verbosity::Normal;
}  // namespace

void SetVerbosity(Verbosity verbosity) { g_verbosity = verbosity; }
Verbosity CurrentVerbosity() { return g_verbosity; }

// Prints even when Quiet is set, and answers the failure code so that a command can print and
// return in one statement.
int Fail(std::string_view message) {
  std::cerr << "velmora-cli: " << message << '\n';
  return kExitFailure;
}

// Goes to stderr, so that stdout carries nothing but results and stays usable in a pipe or as
// JSON.
void Note(std::string_view message) {
  if (g_verbosity == Verbosity::Quiet) return;
  std::cerr << "velmora-cli: " << message << '\n';
}

// Does not flush: a caller whose lines show progress must flush std::cout itself, as the backup
// walk does.
void Say(std::string_view line) {
  if (g_verbosity == Verbosity::Quiet) return;
  std::cout << line << '\n';
}

// CLI11 keeps a reference to the string and fills it during parsing, so options must outlive the
// parse and must not move. The same holds for AddCaedataOption.
void AddSettingsOption(CLI::App& command, FileOptions& options) {
  command.add_option("--settings", options.settingsPath,
                     "Settings file to use instead of config_4x6_31.ini in the user's data "
                     "folder");
}

void AddCaedataOption(CLI::App& command, FileOptions& options) {
  command.add_option("--caedata", options.caedataPath,
                     "Tuning file to use instead of caedata.dat beside the program");
}

std::string ResolveSettingsPath(const FileOptions& options) {
  if (!options.settingsPath.empty()) return options.settingsPath;
  return AppPaths::LocateForCurrentUser().settingsPath;
}

// A settings file named by the user gets no folder made for it; only the default data folder is
// created. On false the reason is already printed.
bool PrepareSettingsFolder(const FileOptions& options) {
  if (!options.settingsPath.empty()) return true;
  const AppPaths paths = AppPaths::LocateForCurrentUser();
  if (paths.CreateDataFolder()) return true;
  // An empty dataFolder means no location was found at all, so there is no path to explain and the
  // way out is to name a file.
  if (paths.dataFolder.empty()) {
    Fail("The per-user data folder is unknown; name the settings file with --settings FILE");
  } else {
    Fail("Cannot create the data folder " + paths.dataFolder + ": " +
         FileWriteProblem(paths.dataFolder));
  }
  return false;
}

// The reasons a file cannot be read or written, in the user's terms.
namespace {

namespace fs = std::filesystem;

// The folder a path names its file in ("." for a bare name).
fs::path FolderPart(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// The system's reason, in lower case as it reads inside a sentence.
std::string SystemReason(int error) {
  std::string text = std::strerror(error);
  // Lowers the first letter unless the second is a capital too, which keeps acronyms whole: "No
  // space left on device" becomes "no space left on device".
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' &&
      !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// A missing file, or the first missing folder on its way.
std::string MissingProblem(const std::string& path) {
  // The error_code overloads keep these checks from throwing; a failed check just answers false
  // and the next test decides.
  std::error_code ec;
  const fs::path folder = FolderPart(path);
  if (!fs::is_directory(folder, ec)) {
    if (fs::exists(folder, ec)) return folder.string() + " is not a folder";
    return "the folder " + folder.string() + " does not exist";
  }
  return "the file does not exist";
}

// The path matters only for ENOENT, where the folders are looked at to tell a missing file from a
// missing folder.
std::string ErrnoProblem(int error, const std::string& path) {
  switch (error) {
    case ENOENT: return MissingProblem(path);
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a folder, not a file";
    case ENOTDIR: return "a part of the path is not a folder";
    default: return SystemReason(error);
  }
}

}  // namespace

// Called after a read has failed, to find out why by looking at the file again. The tests run from
// the most specific reason to the least, and the last line is reached when the file opens normally
// now.
std::string FileReadProblem(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::is_directory(status)) return "it is a folder, not a file";
  if (ec) return ErrnoProblem(ec.value(), path);
  // Never opened for a look: opening a FIFO waits for a writer.
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    return "it is not a regular file (a FIFO, a device or a socket)";
  }
  // Cleared first, so that a failing fopen that sets no errno is reported as EIO rather than as a
  // leftover from an earlier call.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return ErrnoProblem(errno != 0 ? errno : EIO, path);
  std::fclose(file);
  return "the file cannot be read";
}

// Explains a failed write without trying another one, so the file is not touched. The folder is
// tested before the file, because nothing can be said about a file whose folder is missing.
std::string FileWriteProblem(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return "it is a folder, not a file";
  const fs::path folder = FolderPart(path);
  if (!fs::is_directory(folder, ec)) return MissingProblem(path);
  // Write permission in the folder is needed even when the file exists: a scene is written to a
  // temporary file there and renamed over the old one.
  if (::access(folder.string().c_str(), W_OK) != 0) {
    if (errno == EROFS) return "the folder " + folder.string() + " is on a read-only disk";
    return errno == EACCES || errno == EPERM
               ? "permission denied (cannot write in the folder " + folder.string() + ")"
               : SystemReason(errno);
  }
  if (fs::exists(path, ec) && ::access(path.c_str(), W_OK) != 0) return "permission denied";
  // Each test passed, so the cause lies outside permissions and paths; a full disk is offered as a
  // possibility, not as a finding.
  return "the file cannot be written (the disk may be full)";
}

// Speaks up only when the load status is Ok and the store still keeps the file untouched; with
// another status nothing is printed here.
void WarnIfPresetsKept(const CSettingsStore& store) {
  if (!store.IsFileKept() || store.LoadStatus() != FileReadStatus::Ok) return;
  Note(store.Path() + ": the PC presets cannot be read (" + store.KeptReason() +
       "); the file is kept as it is and nothing will be saved to it");
}

std::string ResolveCaedataPath(const FileOptions& options) {
  if (!options.caedataPath.empty()) return options.caedataPath;
  // Only the program folder is wanted here: no data folder is looked up or created.
  return AppPaths::Compute(CurrentProgramFile(), {}).caedataPath;
}

// With no path to read, the default TuningValues are used instead of failing.
TuningValues LoadTuning(const FileOptions& options) {
  const std::string path = ResolveCaedataPath(options);
  return path.empty() ? TuningValues{} : ReadTuningValues(path);
}

GainLimits GainLimitsOf(const TuningValues& values) {
  return GainLimits{static_cast<double>(values.minVol), static_cast<double>(values.maxVol)};
}

// Looks at the name itself without following a link, so a dangling symlink counts as present and
// is not taken for a free name. A lookup that fails with an error answers false.
bool PathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found &&
         !ec;
}

// Reads decimal or 0x hexadecimal with an optional sign: "-0x10" gives -16. The sign and prefix
// are taken off by hand because std::from_chars accepts neither "+" nor "0x".
std::optional<int> ParseInteger(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  // More than two characters are required, so a bare "0x" stays decimal and is refused at the "x".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  long long magnitude = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
  // The end check refuses trailing text such as "12dB". from_chars also takes a minus of its own,
  // so "--5" arrives as -5 and is caught by the magnitude test.
  if (ec != std::errc{} || end != text.data() + text.size() || magnitude < 0) {
    return std::nullopt;
  }
  const long long value = negative ? -magnitude : magnitude;
  // The wider type holds 2147483648, so -2147483648 is accepted while the positive number is
  // refused instead of wrapping.
  if (value < INT_MIN || value > INT_MAX) return std::nullopt;
  return static_cast<int>(value);
}

// The exact spelling is tried first, so it wins over a name that differs only in case.
std::optional<int> FindParamByName(std::string_view name) {
  if (auto index = ParamTable::Find(name)) return index;
  return ParamTable::FindIgnoringCase(name);
}

// Splits at the first equals sign; a later one belongs to the value. Prints nothing itself: the
// reason goes into error for the caller to show.
std::optional<Assignment> ParseAssignment(std::string_view text, const GainLimits& limits,
                                          std::string& error) {
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    error = "\"" + std::string(text) + "\" is not NAME=VALUE";
    return std::nullopt;
  }
  const std::string_view name = text.substr(0, eq);
  const std::string_view valueText = text.substr(eq + 1);
  const std::optional<int> index = FindParamByName(name);
  if (!index) {
    // User names are tried only after the stored names have missed. Their values come with a mask,
    // because one may cover just some bits of the stored value.
    if (const UserParam* user = UserParamNames::Find(name)) {
      const std::optional<UserValue> value = ParseUserValue(*user, valueText, limits, error);
      if (!value) return std::nullopt;
      Assignment assignment;
      assignment.index = user->index;
      assignment.value = value->bits;
      assignment.mask = value->mask;
      assignment.user = user;
      assignment.storedText = value->storedText;
      return assignment;
    }
    error = "Unknown parameter \"" + std::string(name) + "\" (velmora-cli params lists them)";
    return std::nullopt;
  }
  // Messages use the table's spelling of the name, whatever case was typed.
  const std::string_view canonical = ParamTable::At(*index)->name;
  const std::optional<int> value = ParseInteger(valueText);
  if (!value) {
    error = std::string(canonical) + ": \"" + std::string(valueText) +
            "\" is not a whole number (a stored value, e.g. -350 for -3.50 dB)";
    // A unit after a stored name: point to the name that takes one.
    const std::vector<const UserParam*> users = UserParamNames::OfIndex(*index);
    // With several user names on one stored value there is no single one to suggest, so the hint
    // is left out.
    if (users.size() == 1) {
      error += "; " + users.front()->name + " takes " + UserRangeText(*users.front(), limits);
    }
    return std::nullopt;
  }
  if (!IsValidParamValue(*index, *value, limits)) {
    error = RangeMessage(canonical, *value, ParamTable::KindOf(*index), limits);
    return std::nullopt;
  }
  // A stored name leaves user, mask and storedText at the defaults of Assignment.
  Assignment assignment;
  assignment.index = *index;
  assignment.value = *value;
  return assignment;
}

// Goes on after an error so that one run reports each bad text, then refuses the whole list: a
// caller gets all the assignments or none.
std::optional<std::vector<Assignment>> ParseAssignments(const std::vector<std::string>& texts,
                                                        const GainLimits& limits) {
  // parsed and given grow together, so given[i] is the text behind parsed[i]. The views point into
  // texts, which outlives them.
  std::vector<Assignment> parsed;
  std::vector<std::string_view> given;  // the text of each accepted assignment
  bool ok = true;
  for (const std::string& text : texts) {
    std::string error;
    if (auto assignment = ParseAssignment(text, limits, error)) {
      // A name given twice, or two values for the same bits under different names,
      // would leave the result to the order they were typed in: refused. Fields of one
      // byte that share only a bit both clear (hp.type, hp.slope) are not in conflict.
      bool twice = false;
      for (std::size_t i = 0; i < parsed.size() && !twice; ++i) {
        const Assignment& earlier = parsed[i];
        if (earlier.index != assignment->index) continue;
        const std::uint16_t shared = earlier.mask & assignment->mask;
        const bool sameName = earlier.user == assignment->user;
        // Only bits that both masks cover can conflict. With masks 0x00F0 and 0x003F the shared
        // bits are 0x0030: values 0x0040 and 0x0005 agree there and pass, while 0x0010 and 0x0005
        // differ in 0x0010 and are refused. The same name twice is refused even with equal values.
        const bool differ = ((StoredBits(earlier.value) ^ StoredBits(assignment->value)) & shared) != 0;
        if (!sameName && !differ) continue;
        twice = true;
        const std::string_view first = given[i].substr(0, given[i].find('='));
        const std::string_view again = std::string_view(text).substr(0, text.find('='));
        Fail(std::string(again) + ": " +
             (Lower(first) == Lower(again) ? std::string("given twice")
                                           : "sets the same parameter as " + std::string(first)) +
             " (" + std::string(given[i]) + " and " + text + "); give each parameter once");
      }
      if (twice) {
        ok = false;
        continue;
      }
      // Tells the user when the stored value reads differently from what was typed; an empty
      // storedText means there is nothing to tell.
      if (!assignment->storedText.empty()) {
        const std::string_view typed = std::string_view(text).substr(text.find('=') + 1);
        Note(assignment->user->name + ": " + std::string(typed) + " is stored as " +
             assignment->storedText);
      }
      parsed.push_back(*assignment);
      given.push_back(text);
    } else {
      Fail(error);
      ok = false;
    }
  }
  if (!ok) return std::nullopt;
  return parsed;
}

// A mask other than 0xFFFF leaves some of the 16 bits unset by the assignment, so their values
// have to come from elsewhere. An empty list answers false.
bool SetsPartOfAParameter(const std::vector<Assignment>& assignments) {
  return std::any_of(assignments.begin(), assignments.end(),
                     [](const Assignment& a) { return a.mask != 0xFFFF; });
}

}  // namespace velmora::cli
