#pragma once
// Printing for velmora-cli: parameter listings as text or JSON, and texts that came
// from files or from the box made safe for a terminal.
//
// Text listing of a block, one line per parameter:
//   <name padded to 24> <stored value right-aligned in 6>  <value as the program shows it>
// JSON listing: {"index": i, "name": ..., "offset": o, "size": 1|2, "value": v,
//   "text": ...} per parameter, in index order.

#include <iosfwd>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "effect/EffectBlock.h"

namespace velmora::cli {

using Json = nlohmann::ordered_json;

/// text with every control character (C0, DEL, C1) replaced by '?', so that a name
/// read from a file cannot send escape sequences to the terminal. keepLineEnds keeps
/// LF for multi-line texts such as the import report.
[[nodiscard]] std::string PrintableText(std::string_view text, bool keepLineEnds = false);

/// One line of the text listing, without the line end.
[[nodiscard]] std::string ParamLine(const EffectBlock& block, int index);
/// Every parameter of block, one line each.
void PrintBlockText(std::ostream& out, const EffectBlock& block);

[[nodiscard]] Json ParamJson(const EffectBlock& block, int index);
/// The array of every parameter of block.
[[nodiscard]] Json BlockJson(const EffectBlock& block);

/// Pretty-printed JSON followed by a line end; invalid UTF-8 is replaced, never thrown.
void PrintJson(std::ostream& out, const Json& value);

}  // namespace velmora::cli
