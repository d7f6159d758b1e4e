#include "effect/FilterExport.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "effect/Channels.h"
#include "effect/Conversions.h"

namespace velmora {
namespace {

// One output filter, already converted to file units. gainDb is printed only when hasGain is true,
// so pass filters leave it at 0.
struct Line {
  std::string type;  // "PK", "HPQ", "LPQ"
  int hz = 0;
  bool hasGain = false;
  double gainDb = 0.0;
  double q = 0.0;
};

// The REW layout pads its columns, the other one uses single spaces. Six decimals of Q keep the
// error after multiplying by 300 near 0.00015, so a Q word such as 100, written as 0.333333,
// rounds back to 100.
std::string FilterLine(FilterFileFormat format, int number, const Line& l) {
  char text[160];
  if (format == FilterFileFormat::Rew) {
    if (l.hasGain) {
      std::snprintf(text, sizeof text, "Filter %2d: ON  %-4s Fc %5d Hz  Gain %6.2f dB  Q %.6f",
                    number, l.type.c_str(), l.hz, l.gainDb, l.q);
    } else {
      std::snprintf(text, sizeof text, "Filter %2d: ON  %-4s Fc %5d Hz  Q %.6f", number,
                    l.type.c_str(), l.hz, l.q);
    }
  } else if (l.hasGain) {
    std::snprintf(text, sizeof text, "Filter %d: ON %s Fc %d Hz Gain %.2f dB Q %.6f", number,
                  l.type.c_str(), l.hz, l.gainDb, l.q);
  } else {
    std::snprintf(text, sizeof text, "Filter %d: ON %s Fc %d Hz Q %.6f", number, l.type.c_str(),
                  l.hz, l.q);
  }
  return text;
}

}  // namespace

std::string ExportFilters(const EffectBlock& block, int channel, FilterFileFormat format,
                          QConvention convention) {
  if (!IsValidChannel(channel)) return {};
  namespace off = block_offset;
  const std::string label(ChannelLabel(channel));
  const char* conventionText = convention == QConvention::Response
                                   ? "Q as drawn (band Q / 3)"
                                   : "Q as shown";
  std::string out;
  if (format == FilterFileFormat::Rew) {
    out += "Filter Settings file\r\n\r\nVelmora " + label + "\r\n";
    out += std::string("Notes: ") + conventionText + "\r\n\r\nEqualiser: Generic\r\n";
  } else {
    out += "# Velmora " + label + ", " + conventionText + "\r\n";
  }

  // Band k is "Filter k+1", so that an import puts every band back in its place; a flat
  // band is written only when its frequency or Q is not the default one. The crossovers
  // follow as filters 32 and up.
  std::vector<std::pair<int, Line>> lines;
  for (int k = 0; k < kEqBandCount; ++k) {
    const std::int16_t gain = block.SignedWord(off::EqGain(channel, k));
    const int hz = block.Word(off::EqFreq(channel, k));
    const int qWord = block.Word(off::EqQ(channel, k));
    if (gain == 0 && hz == kDefaultEqFrequencies[static_cast<std::size_t>(k)] &&
        qWord == block_default::kEqQ) {
      continue;
    }
    lines.emplace_back(k + 1, Line{"PK", hz, true, gain / 100.0, FileQOfWord(qWord, convention)});
  }
  // A slope that is not a multiple of 12 dB/oct cannot be written as second-order
  // filters: it is written as a note, which the import reads back.
  std::vector<std::string> notes;
  int number = kEqBandCount + 1;
  for (int pass = 0; pass < 2; ++pass) {
    const bool highPass = pass == 0;
    const std::uint8_t byte = block.Byte(highPass ? off::HighPassType(channel) : off::LowPassType(channel));
    const int hz = block.Word(highPass ? off::HighPassFreq(channel) : off::LowPassFreq(channel));
    const int slope = CrossoverSlopeIndex(byte);
    const int type = CrossoverTypeIndex(byte);
    if (slope >= kSlopeOff || hz < kFrequencyMin || hz > 19999 || type >= kCrossoverTypeCount) continue;
    const int db = 6 * (slope + 1);
    if (db % 12 != 0) {
      char note[128];
      std::snprintf(note, sizeof note, "# %s-pass %d Hz %s %d dB/oct: not expressible as second-order filters",
                    highPass ? "High" : "Low", hz, std::string(CrossoverTypeText(type)).c_str(), db);
      notes.push_back(note);
      continue;
    }
    for (int i = 0; i < db / 12; ++i) {
      lines.emplace_back(number++, Line{highPass ? "HPQ" : "LPQ", hz, false, 0.0, CrossoverTypeQ(type, convention)});
    }
  }
  for (const std::string& note : notes) out += note + "\r\n";
  for (const auto& [n, l] : lines) out += FilterLine(format, n, l) + "\r\n";
  return out;
}

}  // namespace velmora
