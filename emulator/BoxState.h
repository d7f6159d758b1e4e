#pragma once
// The state file of velmora-boxsim: what survives a restart of the emulated box (the
// nine storing slots, the current slot and the password). Text, one field per line:
//
//   velmora-boxsim-state 1
//   current <slot 0..10>
//   password <12 upper-case hex digits> | password none
//   slot <0..8> <2412 upper-case hex digits>     (nine lines, each slot once)
//
// The file holds the box's password, which the box hands out on request, so it is
// written readable by its owner only. Writes go to a temporary file that is renamed
// over the old one, so a crash never leaves half a file.

#include <string>

#include "emulator/VirtualBox.h"

namespace velmora {

enum class LoadResult { Loaded, Missing, Invalid };

/// Reads path into state. Missing: no such file (state unchanged). Invalid: the file
/// cannot be read or is malformed (state unchanged, error says why).
[[nodiscard]] LoadResult LoadBoxState(const std::string& path, CVirtualBox::State& state, std::string& error);

/// Writes state to path atomically (mode 0600). False with a message on failure; the
/// old file is then left as it was.
[[nodiscard]] bool SaveBoxState(const std::string& path, const CVirtualBox::State& state, std::string& error);

/// The text form of state, as written to the file.
[[nodiscard]] std::string FormatBoxState(const CVirtualBox::State& state);
/// Parses the text form; false with a message (state unchanged) when malformed.
[[nodiscard]] bool ParseBoxState(const std::string& text, CVirtualBox::State& state, std::string& error);

}  // namespace velmora
