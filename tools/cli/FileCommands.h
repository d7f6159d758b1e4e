#pragma once
// The commands on files alone: the parameter table, scene files (show, new, set) and
// the response curve of a scene's channel.

#include <CLI/CLI.hpp>

#include <vector>

#include "effect/BlockValidation.h"
#include "effect/SceneFile.h"
#include "effect/SceneRecord.h"
#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterFileCommands(CLI::App& app, Action& action);

/// Reads a scene file for a command; on failure prints "FILE: reason" and answers
/// nothing.
[[nodiscard]] std::optional<SceneRecord> ReadSceneForCommand(const std::string& path);

/// Why reading or writing the scene file at path failed, in the user's terms: the
/// system's reason for a file that cannot be opened or written (missing, a folder,
/// permission denied), else what is wrong with its contents.
[[nodiscard]] std::string SceneFileProblem(const std::string& path, SceneFileError error);

/// "FILE holds values out of range (N); CONSEQUENCE:" and the problems, one indented
/// line each (at most 20, then how many more and the command that lists them all).
[[nodiscard]] std::string OutOfRangeText(const std::string& path,
                                         const std::vector<BlockProblem>& problems,
                                         const std::string& consequence);

/// Writes record to the scene file at path; on failure prints "FILE: reason" and
/// answers false.
[[nodiscard]] bool WriteSceneForCommand(const std::string& path, const SceneRecord& record);

}  // namespace velmora::cli
