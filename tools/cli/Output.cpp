/*
 * Turns parameter blocks into text lines or JSON and replaces control characters in text meant for
 * a terminal. The listing functions walk either the user-facing names or the parameter table, as
 * the naming asks, and hand each entry to a function that formats one line or one JSON object.
 * Both forms take the number from StoredValue and leave its wording to the display helpers, so
 * text and JSON show a value alike. Nothing here keeps state between calls.
 */
#include "tools/cli/Output.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "effect/ParamDisplay.h"
#include "effect/ParamTable.h"

namespace velmora::cli {

std::string PrintableText(std::string_view text, bool keepLineEnds) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where plain char is signed, bytes from 0x80 up would be negative and pass the test below
    // 0x20, which would destroy UTF-8 letters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\n' && keepLineEnds) {
      out += '\n';
    } else if (c < 0x20 || c == 0x7F) {
      out += '?';
    } else if (c == 0xC2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      // U+0080..U+009F in UTF-8: C1 controls, which terminals also obey.
      out += '?';
      // Skips the second byte, so that the pair gives a single '?'. C2 9B becomes "?", while C2 A9
      // is a printable character and passes unchanged.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ParamLine(const EffectBlock& block, int index) {
  const ParamEntry* entry = ParamTable::At(index);
  if (entry == nullptr) return {};
  char head[64];
  // The precision limits the read to the length of the name, which as a string view need not end
  // in a zero byte. A name shorter than 24 characters is padded so that the values line up.
  std::snprintf(head, sizeof head, "%-24.*s %6d  ", static_cast<int>(entry->name.size()),
                entry->name.data(), StoredValue(block, index));
  return head + FormatParamValue(block, index);
}

std::string UserLine(const EffectBlock& block, const UserParam& param) {
  char head[64];
  std::snprintf(head, sizeof head, "%-16s ", param.name.c_str());
  return head + UserValueText(param, StoredValue(block, param.index));
}

std::string AssignmentLine(const EffectBlock& block, const Assignment& assignment) {
  // A null user pointer marks an assignment given by stored name, and only then does its index
  // choose the line.
  return assignment.user != nullptr ? UserLine(block, *assignment.user)
                                    : ParamLine(block, assignment.index);
}

void PrintBlockText(std::ostream& out, const EffectBlock& block, Naming naming) {
  if (naming == Naming::User) {
    for (const UserParam& param : UserParamNames::All()) out << UserLine(block, param) << '\n';
    return;
  }
  for (const ParamEntry& entry : ParamTable::Entries()) {
    out << ParamLine(block, entry.id) << '\n';
  }
}

Json ParamJson(const EffectBlock& block, int index) {
  const ParamEntry* entry = ParamTable::At(index);
  if (entry == nullptr) return Json();
  Json item;
  item["index"] = entry->id;
  item["name"] = std::string(entry->name);
  item["offset"] = entry->offset;
  item["size"] = static_cast<int>(entry->sizeKind);
  item["value"] = StoredValue(block, index);
  item["text"] = FormatParamValue(block, index);
  return item;
}

Json UserParamJson(const EffectBlock& block, const UserParam& param) {
  const int stored = StoredValue(block, param.index);
  Json item;
  item["name"] = param.name;
  if (const std::optional<double> number = UserValueNumber(param, stored)) {
    // Whole numbers as JSON integers (63, not 63.0).
    if (*number == std::trunc(*number) && std::fabs(*number) < 1e9) {
      // The bound of 1e9 keeps the conversion well inside the range of long long; -3.5 fails the
      // whole-number test and stays a fraction.
      item["value"] = static_cast<long long>(*number);
    } else {
      item["value"] = *number;
    }
  } else {
    item["value"] = UserValueText(param, stored);
  }
  item["unit"] = std::string(UserUnit(param.field));
  item["text"] = UserValueText(param, stored);
  item["stored_name"] = std::string(ParamTable::At(param.index)->name);
  item["stored"] = stored;
  item["index"] = param.index;
  // Only a mask of exactly the channel's own bit counts: channel 2 needs mask 1 << 2 = 4. The full
  // mask 0xFFFF stands for a whole value and gets no "bit".
  if (param.mask != 0xFFFF && param.channel >= 0 && param.mask == (1u << param.channel)) {
    item["bit"] = param.channel;
  }
  return item;
}

Json BlockJson(const EffectBlock& block, Naming naming) {
  Json params = Json::array();
  if (naming == Naming::User) {
    for (const UserParam& param : UserParamNames::All()) params.push_back(UserParamJson(block, param));
    return params;
  }
  for (const ParamEntry& entry : ParamTable::Entries()) params.push_back(ParamJson(block, entry.id));
  return params;
}

void PrintJson(std::ostream& out, const Json& value) {
  out << value.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace velmora::cli
