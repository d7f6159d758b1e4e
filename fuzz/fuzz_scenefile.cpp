// Parses arbitrary bytes as a scene file, then writes a scene into the same text and
// checks that it reads back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "effect/SceneFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const velmora::SceneFileResult parsed = velmora::ParseSceneText(text);

  velmora::SceneRecord record = parsed.Ok() ? parsed.record : velmora::SceneRecord{};
  record.Block().SetByte(0, static_cast<std::uint8_t>(record.Block().Byte(0) + 1));
  const velmora::SceneRecord::Bytes bytes = record.ToBytes();
  const std::string written = velmora::WriteProfileStruct(text, velmora::kSceneSection,
                                                          velmora::kSceneKey, bytes);
  const velmora::SceneFileResult back = velmora::ParseSceneText(written);
  if (!back.Ok() || back.record.ToBytes() != bytes) std::abort();
  return 0;
}
