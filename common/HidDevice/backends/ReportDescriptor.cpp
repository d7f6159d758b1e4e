/*
 * Computes the longest input, output and feature report of a HID descriptor in one pass over its
 * items. Global items update a running state that Push and Pop save and restore; each Input,
 * Output or Feature item adds size times count bits to the total of its kind and current report
 * id. After the last item the totals become byte lengths and the largest of each kind is returned.
 * Any fault ends the parse through Fail with the offset of the item concerned.
 */
#include "common/HidDevice/backends/ReportDescriptor.h"

#include <algorithm>
#include <array>
#include <vector>

namespace velmora {
namespace {

enum class ItemType { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// Main item tags
constexpr int kInput = 0x8;
constexpr int kOutput = 0x9;
constexpr int kCollection = 0xA;
constexpr int kFeature = 0xB;
constexpr int kEndCollection = 0xC;
// Global item tags
constexpr int kReportSize = 0x7;
constexpr int kReportId = 0x8;
constexpr int kReportCount = 0x9;
constexpr int kPush = 0xA;
constexpr int kPop = 0xB;

constexpr std::uint8_t kLongItemPrefix = 0xFE;
constexpr std::size_t kMaxPushDepth = 64;
constexpr std::uint64_t kMaxReportBits = 65535ull * 8;

// The part of the global state that bears on lengths, and so all that Push has to save. Other
// global items are read past without being stored.
struct GlobalState {
  std::uint32_t reportSize = 0;
  std::uint32_t reportCount = 0;
  std::uint32_t reportId = 0;
};

bool Fail(std::string* error, std::size_t at, const char* what) {
  if (error != nullptr) *error = std::string(what) + " at byte " + std::to_string(at);
  return false;
}

// Rounds up to whole bytes and adds the id byte: 512 bits give 65, 12 bits give 3. Zero bits stay
// 0, without an id byte, so that an empty report counts as none.
int ToBytes(std::uint64_t bits) { return bits == 0 ? 0 : static_cast<int>((bits + 7) / 8) + 1; }

}  // namespace

bool ParseReportDescriptor(std::span<const std::uint8_t> descriptor, ReportLengths& out, std::string* error) {
  // Bits per report id (0 = reports without id) for input, output and feature reports.
  std::array<std::array<std::uint64_t, 256>, 3> bits{};
  std::array<std::array<bool, 256>, 3> present{};
  GlobalState global;
  std::vector<GlobalState> stack;
  int depth = 0;
  bool mainWithoutId = false;
  bool anyId = false;

  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::size_t itemStart = at;
    const std::uint8_t prefix = descriptor[at++];
    // This test has to come before the normal decoding, which would split 0xFE into size code 2
    // and type 3 and refuse it as a reserved item.
    if (prefix == kLongItemPrefix) {
      // Long item: size byte, tag byte, data. Nothing in it bears on report lengths.
      if (descriptor.size() - at < 2) return Fail(error, itemStart, "truncated long item");
      const std::size_t size = descriptor[at];
      at += 2;
      if (descriptor.size() - at < size) return Fail(error, itemStart, "truncated long item");
      at += size;
      continue;
    }
    const std::size_t sizeCode = prefix & 0x3;
    // The two size bits count 0, 1, 2 or 4 data bytes; code 3 stands for four.
    const std::size_t size = sizeCode == 3 ? 4 : sizeCode;
    const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
    const int tag = prefix >> 4;
    // Comparing with the bytes left, rather than computing at + size, cannot overflow, because at
    // never exceeds the descriptor's size.
    if (descriptor.size() - at < size) return Fail(error, itemStart, "truncated item");
    std::uint32_t value = 0;
    // Data is little-endian: the item 96 00 02 has two data bytes, type Global and tag 9, and sets
    // the report count to 0x0200 = 512.
    for (std::size_t i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(descriptor[at + i]) << (8 * i);
    at += size;

    switch (type) {
      case ItemType::Reserved:
        return Fail(error, itemStart, "reserved item type");
      case ItemType::Local:
        break;
      case ItemType::Global:
        switch (tag) {
          case kReportSize: global.reportSize = value; break;
          case kReportCount: global.reportCount = value; break;
          case kReportId:
            if (value == 0 || value > 255) return Fail(error, itemStart, "report id out of range");
            // Once one report has an id all must have one, so an id is refused if a main item has
            // already been counted without it.
            if (mainWithoutId) return Fail(error, itemStart, "report id after reports without id");
            global.reportId = value;
            anyId = true;
            break;
          case kPush:
            if (size != 0) return Fail(error, itemStart, "push with data");
            if (stack.size() >= kMaxPushDepth) return Fail(error, itemStart, "push nested too deep");
            stack.push_back(global);
            break;
          case kPop:
            if (size != 0) return Fail(error, itemStart, "pop with data");
            if (stack.empty()) return Fail(error, itemStart, "pop without push");
            global = stack.back();
            stack.pop_back();
            break;
          default:
            break;
        }
        break;
      case ItemType::Main:
        switch (tag) {
          case kInput:
          case kOutput:
          case kFeature: {
            if (!anyId) mainWithoutId = true;
            const int kind = tag == kInput ? 0 : tag == kOutput ? 1 : 2;
            std::uint64_t& total = bits[static_cast<std::size_t>(kind)][global.reportId];
            // Several items may build up one report, hence the sum. The product is taken in 64
            // bits: even two full 32-bit factors plus a total still within the limit fit, so the
            // check below sees the true value.
            total += static_cast<std::uint64_t>(global.reportSize) * global.reportCount;
            if (total > kMaxReportBits) return Fail(error, itemStart, "report too long");
            present[static_cast<std::size_t>(kind)][global.reportId] = true;
            break;
          }
          case kCollection:
            ++depth;
            break;
          case kEndCollection:
            if (depth == 0) return Fail(error, itemStart, "end collection without collection");
            --depth;
            break;
          default:
            return Fail(error, itemStart, "unknown main item");
        }
        break;
    }
  }
  // This fault belongs to no single item, so the offset reported is the end of the descriptor.
  if (depth != 0) return Fail(error, descriptor.size(), "collection not closed");

  ReportLengths lengths;
  lengths.numbered = anyId;
  int* targets[3] = {&lengths.input, &lengths.output, &lengths.feature};
  // Reports of one kind are compared, not added: ids with 128 and 512 bits give 17 and 65, and 65
  // is kept.
  for (std::size_t kind = 0; kind < 3; ++kind)
    for (std::size_t id = 0; id < 256; ++id)
      if (present[kind][id]) *targets[kind] = std::max(*targets[kind], ToBytes(bits[kind][id]));
  out = lengths;
  return true;
}

}  // namespace velmora
