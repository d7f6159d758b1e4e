/*
 * Loads whole images and reads or writes single fields by parameter index, with ParamTable
 * supplying each field's offset and width.
 */
#include "effect/EffectBlock.h"

#include <algorithm>

#include "effect/ParamTable.h"

namespace velmora {

// The word at 42 + 3 * 5 = 57 ends right before the equaliser at 59.
static_assert(kDefaultEffectBlock.Word(block_offset::LowPassFreq(5)) == 20000);
static_assert(kDefaultEffectBlock.Byte(block_offset::Volume(2)) == 60);

bool EffectBlock::Assign(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != kEffectBlockSize) return false;
  std::copy(bytes.begin(), bytes.end(), m_bytes.begin());
  return true;
}

std::uint16_t EffectBlock::ParamValue(int index) const {
  const ParamEntry* entry = ParamTable::At(index);
  // An unknown index reads like a stored 0; only SetParamValue reports it.
  if (entry == nullptr) return 0;
  return entry->sizeKind == SizeKind::Byte ? Byte(entry->offset) : Word(entry->offset);
}

bool EffectBlock::SetParamValue(int index, std::uint16_t value) {
  const ParamEntry* entry = ParamTable::At(index);
  if (entry == nullptr) return false;
  if (entry->sizeKind == SizeKind::Byte)
    return SetByte(entry->offset, static_cast<std::uint8_t>(value & 0xFF));
  return SetWord(entry->offset, value);
}

}  // namespace velmora
