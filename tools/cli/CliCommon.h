#pragma once
// What every command of velmora-cli shares: exit codes, the action chosen on the
// command line, messages on stderr, where the settings and tuning files are, and the
// reading of NAME=VALUE assignments.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "effect/ParamTable.h"
#include "effect/TuningValues.h"
#include "effect/UserParamNames.h"

namespace velmora {
class CSettingsStore;
}

namespace velmora::cli {

inline constexpr int kExitOk = 0;
/// Bad input, an unreadable or broken file, a refusal, a box that failed.
inline constexpr int kExitFailure = 1;
/// The command line itself is wrong (unknown option, missing argument).
inline constexpr int kExitUsage = 2;

/// The command chosen on the command line: a subcommand's callback stores it and main
/// runs it once parsing is complete. Answers the exit code.
using Action = std::function<int()>;

/// How much a command says: -q keeps only errors, -v adds the device link's log lines.
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity verbosity);
[[nodiscard]] Verbosity CurrentVerbosity();

/// Prints "velmora-cli: <message>" on stderr and answers kExitFailure. Errors are
/// printed whatever the verbosity.
int Fail(std::string_view message);
/// Prints "velmora-cli: <message>" on stderr (a warning or a note; not an error);
/// nothing under -q.
void Note(std::string_view message);
/// Prints one line that reports success on stdout ("Saved to USER-5"); nothing under -q.
/// Listings and JSON, which are what a command was asked for, go to stdout directly.
void Say(std::string_view line);

/// The files of the user and of the installation a command may use.
struct FileOptions {
  std::string settingsPath;  ///< --settings; empty: the user's data folder
  std::string caedataPath;   ///< --caedata; empty: caedata.dat beside the program
};
void AddSettingsOption(CLI::App& command, FileOptions& options);
void AddCaedataOption(CLI::App& command, FileOptions& options);

/// --settings, else config_4x6_31.ini in the user's data folder. Nothing is created
/// here, so that commands that only read leave no folder behind. Empty when the system
/// names no data folder.
[[nodiscard]] std::string ResolveSettingsPath(const FileOptions& options);
/// Makes the user's data folder before the settings file is written there (nothing to
/// do for --settings). False, with the reason printed, when the folder cannot be made.
[[nodiscard]] bool PrepareSettingsFolder(const FileOptions& options);
/// --caedata, else caedata.dat beside the program; empty when neither is known.
[[nodiscard]] std::string ResolveCaedataPath(const FileOptions& options);
/// The tuning values of the caedata file (defaults when it is missing).
[[nodiscard]] TuningValues LoadTuning(const FileOptions& options);
[[nodiscard]] GainLimits GainLimitsOf(const TuningValues& values);

/// Warns (on stderr) when a settings file that was read is kept as it is because its PC
/// presets cannot be read: names the file and what is wrong, and that nothing will be
/// saved to it. Every command that reads the settings file calls it.
void WarnIfPresetsKept(const CSettingsStore& store);

/// Why the file at path cannot be read, in the user's terms: "the file does not exist",
/// "the folder DIR does not exist", "it is a folder, not a file", "permission denied",
/// or the system's own reason.
[[nodiscard]] std::string FileReadProblem(const std::string& path);
/// Why a file cannot be written at path, in the same terms (a missing folder, a folder
/// the user may not write in, a folder in the file's place, or the system's reason).
[[nodiscard]] std::string FileWriteProblem(const std::string& path);

/// True when something (a file, folder or link, dangling or not) is at path.
[[nodiscard]] bool PathExists(const std::string& path);

/// A whole number: an optional sign and decimal digits, or "0x" and hexadecimal digits.
/// Nothing for any other text or a value outside what an int holds.
[[nodiscard]] std::optional<int> ParseInteger(std::string_view text);

/// Parameter index of a name: the exact name, else the name ignoring letter case.
[[nodiscard]] std::optional<int> FindParamByName(std::string_view name);

struct Assignment {
  int index = 0;
  int value = 0;  ///< signed for EQ gains and thresholds; only the mask's bits count
  /// Bits of the stored value the assignment sets: all for a stored name, one bit of a
  /// mask for CH1.mute, the type or slope bits of a crossover byte. Apply it with
  /// AssignedBits, which keeps the other bits.
  std::uint16_t mask = 0xFFFF;
  /// The user-facing name it was given by (nullptr for a stored name).
  const UserParam* user = nullptr;
  /// Set when the stored value differs from what was typed: the value that is stored,
  /// in the typed unit ("41.81cm (58 samples)").
  std::string storedText;
};

/// Reads "NAME=VALUE": a stored name with a stored value (Box2_EQ4_Gain=-350, checked
/// against what the parameter may hold), or a user-facing name with a value in its
/// unit (CH1.eq5.gain=-3.5dB; see effect/UserParamNames.h). On refusal error holds a
/// sentence naming the parameter and the valid values.
[[nodiscard]] std::optional<Assignment> ParseAssignment(std::string_view text,
                                                        const GainLimits& limits,
                                                        std::string& error);

/// Reads every "NAME=VALUE" of a command line; each refusal is reported on stderr, and
/// a value stored other than typed is noted there ("CH3.delay: 42.5cm is stored as
/// 41.81cm (58 samples)"). Answers the assignments only when all of them were accepted.
[[nodiscard]] std::optional<std::vector<Assignment>> ParseAssignments(
    const std::vector<std::string>& texts, const GainLimits& limits);

/// The value as the block stores it: the low 16 bits (byte parameters use 8 of them).
[[nodiscard]] constexpr std::uint16_t StoredBits(int value) {
  return static_cast<std::uint16_t>(value & 0xFFFF);
}

/// True when an assignment sets only some bits of its parameter (a mask bit, a
/// crossover field): the parameter's current value is then needed to apply it.
[[nodiscard]] bool SetsPartOfAParameter(const std::vector<Assignment>& assignments);

/// The stored value after assignment, from the parameter's current stored value:
/// the assignment's bits inside its mask, current's outside it.
[[nodiscard]] constexpr std::uint16_t AssignedBits(const Assignment& assignment,
                                                   std::uint16_t current) {
  const std::uint16_t mask = assignment.mask;
  return static_cast<std::uint16_t>((current & ~mask) | (StoredBits(assignment.value) & mask));
}

}  // namespace velmora::cli
