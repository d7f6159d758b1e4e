#pragma once
// The commands on files alone: the parameter table, scene files (show, new, set) and
// the response curve of a scene's channel.

#include <CLI/CLI.hpp>

#include "effect/SceneRecord.h"
#include "tools/cli/CliCommon.h"

namespace velmora::cli {

void RegisterFileCommands(CLI::App& app, Action& action);

/// Reads a scene file for a command; on failure prints "FILE: reason" and answers
/// nothing.
[[nodiscard]] std::optional<SceneRecord> ReadSceneForCommand(const std::string& path);

}  // namespace velmora::cli
