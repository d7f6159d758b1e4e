/*
 * Stores a set of channel measurements and targets as line-based text and reads it back.
 * WriteMeasurementFile emits a magic line, an optional convention, a section per channel that has
 * data, and a closing "end"; ParseMeasurementFile walks the same structure through CReader, with
 * Split taking each line apart. Parsing fills a local object and hands it over after "end" has
 * been reached, so a failed read leaves the caller's object cleared and not half filled.
 * ReadMeasurementFile and SaveMeasurementFile add the disk access around these two.
 */
#include "measure/MeasurementFile.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <filesystem>

#include "effect/HexCrcText.h"
#include "measure/BoxModel.h"
#include "measure/ResponseText.h"

namespace velmora {
namespace {

// The reader compares the whole first line with this, so a text with any other ending is refused.
constexpr std::string_view kMagic = "velmora-measurements 1";

// 17 significant digits are enough for a double to come back as exactly the same value.
std::string Number(double v) {
  char buffer[40];
  const int n = std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void WriteCurve(std::string& out, const MeasuredResponse& r, bool phase) {
  for (std::size_t i = 0; i < r.frequencyHz.size(); ++i) {
    out += Number(r.frequencyHz[i]);
    out += ' ';
    out += Number(i < r.magnitudeDb.size() ? r.magnitudeDb[i] : 0.0);
    if (phase && i < r.phaseDeg.size()) {
      out += ' ';
      out += Number(r.phaseDeg[i]);
    }
    out += '\n';
  }
}

// A text kept on one line: control characters become spaces, spaces at either end go,
// cut to the limit. Reading a text written this way gives the same text.
std::string OneLine(std::string_view text) {
  // The cut comes before the trimming, so that a space left at the end by the cut goes too and a
  // second pass changes nothing.
  std::string out(text.substr(0, kMaxMeasurementText));
  for (char& c : out) {
    // Without the cast, bytes of 0x80 and up would be negative where char is signed, and UTF-8
    // letters would turn into spaces.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  }
  const std::size_t first = out.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  out.erase(out.find_last_not_of(' ') + 1);
  out.erase(0, first);
  return out;
}

// Hands out the lines of a text as views into it, so the text must outlive both the reader and the
// lines.
class CReader {
 public:
  explicit CReader(std::string_view text) : m_text(text) {}

  // A last line without a newline still counts as a line, while a newline at the very end adds no
  // empty one. Both "\n" and "\r\n" endings are accepted.
  bool Next(std::string_view& line) {
    if (m_at >= m_text.size()) return false;
    const std::size_t end = m_text.find('\n', m_at);
    line = m_text.substr(m_at, end == std::string_view::npos ? std::string_view::npos : end - m_at);
    m_at = end == std::string_view::npos ? m_text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++m_line;
    return true;
  }
  // The number of the line last handed out, counted from 1, which the parser puts into its error
  // messages.
  [[nodiscard]] std::size_t Line() const { return m_line; }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
  std::size_t m_line = 0;
};

// The first word of line and what follows it (spaces trimmed).
std::pair<std::string_view, std::string_view> Split(std::string_view line) {
  // Just the first space separates: "target 3 Left seat" gives "target" and "3 Left seat", and a
  // second Split then gives "3" and the name with its space intact.
  const std::size_t space = line.find(' ');
  if (space == std::string_view::npos) return {line, {}};
  std::string_view rest = line.substr(space + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return {line.substr(0, space), rest};
}

// The whole text has to be digits: an empty text, a sign, trailing characters or a number too
// large for size_t all answer false.
bool ParseCount(std::string_view text, std::size_t& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

bool ParseDouble(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // from_chars also reads "inf" and "nan", so the finite check is needed to keep them out of the
  // curves.
  return ec == std::errc() && ptr == end && std::isfinite(out);
}

}  // namespace

std::string WriteMeasurementFile(const CTuneMeasurements& m) {
  std::string out(kMagic);
  out += '\n';
  if (const auto convention = m.Convention()) out += "convention " + ConventionName(*convention) + "\n";
  for (int c = 0; c < CTuneMeasurements::kChannels; ++c) {
    const ChannelCurves* curves = m.Measured(c);
    const MeasuredResponse& target = m.Target(c);
    if (curves == nullptr && target.Empty()) continue;
    // Channels count from 1 in the file and from 0 in memory; the parser takes the 1 off again.
    out += "channel " + std::to_string(c + 1) + "\n";
    if (curves != nullptr) {
      if (!curves->seats.empty()) out += "seats " + OneLine(curves->seats) + "\n";
      out += "with " + HexCrcText::Encode(curves->measuredWith.data()) + "\n";
      // The phase is written when every point has one; otherwise some lines would have three
      // values and some two, which the reader refuses.
      const bool phase = curves->measured.HasPhase() &&
                         curves->measured.phaseDeg.size() == curves->measured.frequencyHz.size();
      out += "measured " + std::to_string(curves->measured.frequencyHz.size()) + "\n";
      WriteCurve(out, curves->measured, phase);
    }
    if (!target.Empty()) {
      out += "target " + std::to_string(target.frequencyHz.size());
      const std::string name = OneLine(m.TargetName(c));
      if (!name.empty()) out += " " + name;
      out += "\n";
      WriteCurve(out, target, false);
    }
  }
  // The closing line lets the reader tell a complete file from one that was cut short.
  out += "end\n";
  return out;
}

MeasurementFileResult ParseMeasurementFile(std::string_view text, CTuneMeasurements& out) {
  CTuneMeasurements read;
  CReader reader(text);
  auto fail = [&](const std::string& why) {
    out.Clear();
    return MeasurementFileResult{false, "line " + std::to_string(reader.Line()) + ": " + why};
  };
  if (text.size() > kMaxMeasurementFileBytes) {
    out.Clear();
    return {false, "the file is too large to be measurements"};
  }
  std::string_view line;
  if (!reader.Next(line) || line != kMagic) return fail("this is not a measurement file");

  // Reads n curve lines into r; with phase allowed, a third value is a phase (all
  // lines alike).
  auto readCurve = [&](std::size_t n, bool phaseAllowed, MeasuredResponse& r, std::string& why) {
    r = {};
    for (std::size_t i = 0; i < n; ++i) {
      if (!reader.Next(line)) return why = "the file ends inside a curve", false;
      double values[3];
      int count = 0;
      std::string_view rest = line;
      while (!rest.empty()) {
        auto [word, tail] = Split(rest);
        // The count is tested first, so a fourth word is refused before it could be written past
        // the end of values.
        if (count == 3 || !ParseDouble(word, values[count])) return why = "a curve line holds \"hz dB\"", false;
        ++count;
        rest = tail;
      }
      if (count < 2 || (count == 3 && !phaseAllowed)) return why = "a curve line holds \"hz dB\"", false;
      if (!(values[0] > 0.0) || values[0] > kMaxResponseHz) return why = "a frequency is out of range", false;
      if (std::fabs(values[1]) > kMaxResponseDb) return why = "a level is out of range", false;
      // Frequencies must rise strictly, so a repeated one is refused as well.
      if (!r.frequencyHz.empty() && !(values[0] > r.frequencyHz.back())) {
        return why = "the frequency " + Number(values[0]) + " Hz does not rise above " + Number(r.frequencyHz.back()) +
                     " Hz",
               false;
      }
      // The first line decides whether the curve has a phase, and each later line must match it.
      // The check has to precede the push_back calls below.
      if (i > 0 && (count == 3) != r.HasPhase()) return why = "some curve lines have a phase and some not", false;
      if (count == 3 && std::fabs(values[2]) > kMaxResponsePhaseDeg) return why = "a phase is out of range", false;
      r.frequencyHz.push_back(values[0]);
      r.magnitudeDb.push_back(values[1]);
      if (count == 3) r.phaseDeg.push_back(values[2]);
    }
    return true;
  };

  int channel = -1;
  ChannelCurves curves;
  bool hasWith = false, hasMeasured = false;
  std::array<bool, CTuneMeasurements::kChannels> seen{};
  // Stores the measurement gathered for the current channel and resets the state for the next. It
  // runs at each new "channel" line and at "end"; before the first channel it has nothing to do. A
  // channel with just a target passes, since both flags are then false.
  auto finishChannel = [&](std::string& why) {
    if (channel < 0) return true;
    if (hasMeasured != hasWith) return why = "a measurement needs both \"with\" and \"measured\"", false;
    if (hasMeasured) read.SetMeasured(channel, std::move(curves));
    // The curves may have been moved from, so they are assigned afresh before the next channel
    // uses them.
    curves = {};
    hasWith = hasMeasured = false;
    return true;
  };
  bool ended = false;
  while (reader.Next(line)) {
    // Blank lines are skipped between items but not inside a curve, where readCurve finds no
    // values and fails.
    if (line.empty()) continue;
    const auto [word, rest] = Split(line);
    std::string why;
    if (word == "end") {
      if (!finishChannel(why)) return fail(why);
      ended = true;
      // Whatever follows "end" is not read.
      break;
    }
    if (word == "convention") {
      const auto convention = ParseConvention(rest);
      if (!convention) return fail("unknown convention \"" + OneLine(rest) + "\"");
      read.SetConvention(convention);
    } else if (word == "channel") {
      std::size_t n = 0;
      if (!ParseCount(rest, n) || n < 1 || n > static_cast<std::size_t>(CTuneMeasurements::kChannels)) {
        return fail("a channel is a number from 1 to 6");
      }
      // This must come before channel changes, because it stores the curves under the old number.
      if (!finishChannel(why)) return fail(why);
      channel = static_cast<int>(n) - 1;
      if (seen[static_cast<std::size_t>(channel)]) return fail("channel " + std::to_string(n) + " appears twice");
      seen[static_cast<std::size_t>(channel)] = true;
    } else if (channel < 0) {
      return fail("\"" + OneLine(word) + "\" before the first channel");
    } else if (word == "seats") {
      // The length is checked first because OneLine would silently cut a longer text.
      if (rest.size() > kMaxMeasurementText) return fail("the seats text is too long");
      curves.seats = OneLine(rest);
    } else if (word == "with") {
      EffectBlock::Bytes bytes{};
      // The length is compared before decoding, so a block of another size is turned down at once.
      if (rest.size() != HexCrcText::EncodedLength(bytes.size()) || !HexCrcText::Decode(rest, bytes)) {
        return fail("the block a measurement was taken with is damaged");
      }
      curves.measuredWith = EffectBlock(bytes);
      hasWith = true;
    } else if (word == "measured") {
      std::size_t n = 0;
      // A second "measured" in the same channel is refused here too, with the same message as a
      // bad count.
      if (hasMeasured || !ParseCount(rest, n) || n < 2 || n > kMaxMeasurementFilePoints) {
        return fail("a measurement has 2 to " + std::to_string(kMaxMeasurementFilePoints) + " points");
      }
      if (!readCurve(n, true, curves.measured, why)) return fail(why);
      hasMeasured = true;
    } else if (word == "target") {
      const auto [countText, name] = Split(rest);
      std::size_t n = 0;
      if (!ParseCount(countText, n) || n < 1 || n > kMaxMeasurementFilePoints) {
        return fail("a target has 1 to " + std::to_string(kMaxMeasurementFilePoints) + " points");
      }
      if (name.size() > kMaxMeasurementText) return fail("the target's name is too long");
      // Targets go straight into read instead of waiting for finishChannel, so an earlier one for
      // this channel shows up here.
      if (!read.Target(channel).Empty()) return fail("a channel has one target");
      MeasuredResponse target;
      if (!readCurve(n, false, target, why)) return fail(why);
      read.SetTarget(channel, std::move(target), OneLine(name));
    } else {
      return fail("unknown item \"" + OneLine(word) + "\"");
    }
  }
  if (!ended) return fail("the file ends before \"end\"");
  out.Assign(read);
  return {true, {}};
}

MeasurementFileResult ReadMeasurementFile(const std::string& path, CTuneMeasurements& out) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    out.Clear();
    return {false, "it cannot be opened"};
  }
  // The size is checked before loading, so that an oversized file is not read into memory.
  if (size > kMaxMeasurementFileBytes) {
    out.Clear();
    return {false, "the file is too large to be measurements"};
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    out.Clear();
    return {false, "it cannot be opened"};
  }
  std::ostringstream text;
  text << file.rdbuf();
  return ParseMeasurementFile(text.str(), out);
}

// Writes beside the target under the name path + ".new" and renames at the end, so that a failed
// write leaves the existing file as it was.
bool SaveMeasurementFile(const std::string& path, const CTuneMeasurements& measurements) {
  const std::string temporary = path + ".new";
  {
    // The enclosing block closes the stream before the rename, which on Windows could fail while
    // the file is open.
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    const std::string text = WriteMeasurementFile(measurements);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing brings a late write error, such as a full disk, into the stream state before it is
    // tested.
    file.flush();
    if (!file) {
      file.close();
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

}  // namespace velmora
