#pragma once
// Printing for velmora-cli: parameter listings as text or JSON, and texts that came
// from files or from the box made safe for a terminal.
//
// Listings of a block come in two namings. By user-facing names (the default), one
// line per name of UserParamNames::All():
//   <name padded to 16> <value in the user's unit>          e.g. "CH1.eq5.gain     -3.5dB"
// and in JSON {"name": "CH1.eq5.gain", "value": -3.5, "unit": "dB", "text": "-3.5dB",
//   "stored_name": "Box2_EQ4_Gain", "stored": -350, "index": 241} per name ("value" is
//   a number in "unit", or the word for words such as "off", "on", "Bessel"; "bit" is
//   added for the names of one mask bit).
// By stored names (--raw), one line per parameter of the table:
//   <name padded to 24> <stored value right-aligned in 6>  <value as the program shows it>
// and in JSON {"index": i, "name": ..., "offset": o, "size": 1|2, "value": v,
//   "text": ...} per parameter, in index order.

#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"
#include "effect/UserParamNames.h"
#include "tools/cli/CliCommon.h"

namespace velmora::cli {

using Json = nlohmann::ordered_json;

/// text with every control character (C0, DEL, C1) replaced by '?', so that a name
/// read from a file cannot send escape sequences to the terminal. keepLineEnds keeps
/// LF for multi-line texts such as the import report.
[[nodiscard]] std::string PrintableText(std::string_view text, bool keepLineEnds = false);

/// Which names a listing uses.
enum class Naming { User, Stored };

/// One line of the stored-name listing, without the line end.
[[nodiscard]] std::string ParamLine(const EffectBlock& block, int index);
/// One line of the user-facing listing, without the line end.
[[nodiscard]] std::string UserLine(const EffectBlock& block, const UserParam& param);
/// The line of an assignment after it was applied to block: by the name it was given
/// by (user-facing or stored).
[[nodiscard]] std::string AssignmentLine(const EffectBlock& block, const Assignment& assignment);
/// Every parameter of block, one line each.
void PrintBlockText(std::ostream& out, const EffectBlock& block, Naming naming = Naming::User);

[[nodiscard]] Json ParamJson(const EffectBlock& block, int index);
[[nodiscard]] Json UserParamJson(const EffectBlock& block, const UserParam& param);
/// The array of every parameter of block.
[[nodiscard]] Json BlockJson(const EffectBlock& block, Naming naming = Naming::User);

/// Pretty-printed JSON followed by a line end; invalid UTF-8 is replaced, never thrown.
void PrintJson(std::ostream& out, const Json& value);

}  // namespace velmora::cli
