/*
 * Reads columns of frequency, dB and optional phase from text into a checked curve, and supplies
 * what is used with such curves: subtracting a calibration and a few fixed targets.
 * ReadResponseFile loads the bytes and passes them to ParseResponseText, which walks the lines
 * once and stops at the first broken rule. A refusal carries a reason code, the line and the
 * numbers involved beside the English text.
 */
#include "measure/ResponseText.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "measure/AutoEq.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxNotes = 5;

// Gives the shortest text that reads back as the same double, whatever the locale: 20000 stays
// 20000, while 100000 becomes 1e+05.
std::string Number(double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string LineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

// The carriage return counts as a separator, so lines ending in CR LF need no handling of their
// own.
bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r'; }

// A field as a number: optional sign, digits, point, exponent. Nothing for text.
std::optional<double> ParseNumber(std::string_view field) {
  // std::from_chars takes a minus sign but no plus, so the plus is removed first.
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  double v = 0.0;
  const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
  if (r.ec != std::errc() || r.ptr != field.data() + field.size()) {
    // A number too large for a double, such as 1e999, still counts as a number. As infinity it
    // meets the caller's finite check and is refused there, where nothing would make the line pass
    // for header text.
    if (r.ec == std::errc::result_out_of_range) return std::numeric_limits<double>::infinity();
    return std::nullopt;
  }
  return v;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which bytes above 127 are
  // where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "Sens Factor =-1.23dB, ..." anywhere in a header line: the number after the '='.
// Nothing when the line does not name it; a reason when it names it without a number.
bool FindSensFactor(std::string_view line, std::optional<double>& value, std::string& error,
                    ResponseTextReason& reason) {
  // Lowering keeps the length, so positions found in the copy hold in the line itself.
  const std::string lower = Lower(line);
  const std::size_t at = lower.find("sens factor");
  if (at == std::string::npos) return true;
  std::size_t i = lower.find('=', at);
  if (i == std::string::npos) {
    error = "the Sens Factor has no value";
    reason = ResponseTextReason::SensFactorEmpty;
    return false;
  }
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  std::size_t end = i;
  // Stops at the unit, so "-1.23dB" yields -1.23. Exponents are not taken in. When no digit
  // follows the '=', the field is empty and is refused below.
  while (end < line.size() && (std::isdigit(static_cast<unsigned char>(line[end])) ||
                               line[end] == '.' || line[end] == '-' || line[end] == '+')) {
    ++end;
  }
  const std::optional<double> v = ParseNumber(line.substr(i, end - i));
  if (!v || !std::isfinite(*v) || std::fabs(*v) > kMaxResponseDb) {
    error = "the Sens Factor is not a number of dB";
    reason = ResponseTextReason::SensFactorBad;
    return false;
  }
  value = *v;
  return true;
}

void AddNote(ResponseTextResult& r, std::string note) {
  if (r.notes.size() < kMaxNotes) r.notes.push_back(std::move(note));
}

ResponseTextResult Refuse(ResponseTextReason reason, std::string error, std::size_t line = 0, double value = 0.0,
                          double limit = 0.0) {
  ResponseTextResult r;
  r.error = line > 0 ? LineText(line) + error : std::move(error);
  r.reason = reason;
  r.line = line;
  r.value = value;
  r.limit = limit;
  return r;
}

}  // namespace

// Text lines are allowed until the first point is stored; from then on each line must be blank, a
// comment or numbers. The checks run from cheap to specific: size and encoding, line shape, column
// count, value ranges, then order against the last point.
ResponseTextResult ParseResponseText(std::string_view text, ResponseFileKind kind) {
  if (text.size() > kMaxResponseFileBytes) return Refuse(ResponseTextReason::FileTooLarge, "the file is larger than 32 MiB");
  // Left in place, the UTF-8 mark would stick to the first field, and a first line of numbers
  // would be skipped as header text.
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.size() >= 2 && (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF")) {
    return Refuse(ResponseTextReason::Utf16, "the file is UTF-16 text; save it as plain text (UTF-8 or ASCII)");
  }
  ResponseTextResult r;
  const bool phaseAllowed = kind != ResponseFileKind::Target;
  std::size_t lineNo = 0, headerLines = 0, skippedZero = 0;
  int columns = 0;  // of the first data line: 2 or 3
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before anything is skipped, so blank and comment lines are included and the number
    // in an error matches a text editor's.
    if (++lineNo > kMaxResponseLines) return Refuse(ResponseTextReason::TooManyLines, "the file has more than 1000000 lines");
    if (line.size() > kMaxResponseLineBytes) {
      return Refuse(ResponseTextReason::LineTooLong, "the line is longer than 4096 characters", lineNo);
    }
    if (line.find('\0') != std::string_view::npos) {
      return Refuse(ResponseTextReason::NulByte, "the line holds a NUL byte; this is not a text file", lineNo);
    }
    std::size_t first = 0;
    while (first < line.size() && IsSeparator(line[first])) ++first;
    line.remove_prefix(first);
    if (line.empty()) continue;
    // Comment lines may also stand between points and do not count towards the header limit, but
    // they are still searched for the Sens Factor. If several lines name it, the last one wins.
    if (line.front() == '*' || line.front() == '#') {
      std::string error;
      ResponseTextReason why = ResponseTextReason::None;
      if (!FindSensFactor(line, r.sensFactorDb, error, why)) return Refuse(why, error, lineNo);
      continue;
    }
    // Fields.
    std::array<double, 3> values{};
    int count = 0;
    bool numeric = true;
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && IsSeparator(line[i])) ++i;
      if (i >= line.size()) break;
      std::size_t j = i;
      while (j < line.size() && !IsSeparator(line[j])) ++j;
      const std::optional<double> v = ParseNumber(line.substr(i, j - i));
      if (!v) {
        numeric = false;
        break;
      }
      // Tested after parsing, so only a fourth number is refused here; a word after three numbers
      // makes the line text instead. With decimal commas "20,5 80,1" splits into 20, 5, 80 and 1
      // and ends here.
      if (count == 3) {
        return Refuse(ResponseTextReason::TooManyValues,
                      "more than three values (frequency, dB and phase are expected; a "
                      "decimal comma is read as a separator)",
                      lineNo);
      }
      values[static_cast<std::size_t>(count++)] = *v;
      i = j;
    }
    if (!numeric) {
      // A line at 0 Hz stores no point, so text after it still counts as header.
      if (!r.response.Empty()) {
        return Refuse(ResponseTextReason::NotNumbers,
                      std::string("not a line of numbers (frequency, dB") + (phaseAllowed ? ", phase)" : ")"),
                      lineNo, 0.0, phaseAllowed ? 3.0 : 2.0);
      }
      if (++headerLines > kMaxHeaderLines) {
        return Refuse(ResponseTextReason::TooManyHeaderLines, "more than 200 text lines before the first line of numbers",
                      lineNo);
      }
      std::string error;
      ResponseTextReason why = ResponseTextReason::None;
      if (!FindSensFactor(line, r.sensFactorDb, error, why)) return Refuse(why, error, lineNo);
      continue;
    }
    if (count < 2) return Refuse(ResponseTextReason::NoDbValue, "a frequency without a dB value", lineNo);
    if (count == 3 && !phaseAllowed) {
      return Refuse(ResponseTextReason::TargetPhase, "three values; a target has frequency and dB only", lineNo);
    }
    // The first line of numbers fixes the column count, even if it is the skipped one at 0 Hz.
    // This keeps phaseDeg either empty or as long as frequencyHz.
    if (columns == 0) columns = count;
    if (count != columns) {
      return count == 3 ? Refuse(ResponseTextReason::PhaseAdded, "a phase where the lines before have none", lineNo)
                        : Refuse(ResponseTextReason::PhaseMissing, "no phase where the lines before have one", lineNo);
    }
    // With two columns the phase is the 0 that values started with, so it passes the checks below
    // and is not stored.
    const double f = values[0], db = values[1], phase = values[2];
    if (!std::isfinite(f) || !std::isfinite(db) || !std::isfinite(phase)) {
      return Refuse(ResponseTextReason::NotFinite, "a value that is not a finite number", lineNo);
    }
    if (f < 0.0 || f > kMaxResponseHz) {
      return Refuse(ResponseTextReason::FrequencyRange, "the frequency " + Number(f) + " Hz is outside 0 .. 1000000 Hz", lineNo, f,
                    kMaxResponseHz);
    }
    if (std::fabs(db) > kMaxResponseDb) {
      return Refuse(ResponseTextReason::LevelRange, "the level " + Number(db) + " dB is outside -500 .. 500 dB", lineNo, db,
                    kMaxResponseDb);
    }
    if (std::fabs(phase) > kMaxResponsePhaseDeg) {
      return Refuse(ResponseTextReason::PhaseRange, "the phase " + Number(phase) + " degrees is out of range", lineNo, phase,
                    kMaxResponsePhaseDeg);
    }
    // Comes before the order check, so a 0 Hz line is skipped wherever it stands, rather than
    // refused as not rising.
    if (f == 0.0) {
      ++skippedZero;
      continue;
    }
    // Strictly rising: a second 100 Hz after 100 Hz is refused as well, so no two points share a
    // frequency.
    if (!r.response.Empty() && !(f > r.response.frequencyHz.back())) {
      return Refuse(ResponseTextReason::FrequencyNotRising,
                    "the frequency " + Number(f) + " Hz does not rise above " +
                        Number(r.response.frequencyHz.back()) + " Hz",
                    lineNo, f, r.response.frequencyHz.back());
    }
    if (r.response.frequencyHz.size() >= kMaxResponsePoints) {
      return Refuse(ResponseTextReason::TooManyPoints, "more than 200000 points", lineNo);
    }
    r.response.frequencyHz.push_back(f);
    r.response.magnitudeDb.push_back(db);
    if (count == 3) r.response.phaseDeg.push_back(phase);
  }
  if (headerLines > 0) AddNote(r, std::to_string(headerLines) + " header line(s) skipped");
  if (skippedZero > 0) AddNote(r, "the point at 0 Hz skipped");
  // A target may be a single point, while a measurement or calibration needs two.
  const std::size_t needed = kind == ResponseFileKind::Target ? 1 : 2;
  if (r.response.frequencyHz.size() < needed) {
    r.error = kind == ResponseFileKind::Target ? "no point (frequency, dB) in the file"
                                               : "fewer than two points (frequency, dB) in the file";
    // Unlike a refusal, this keeps the notes and the Sens Factor and drops only the points, so the
    // notes can show that header lines were skipped.
    r.response = {};
    r.reason = ResponseTextReason::TooFewPoints;
    r.limit = static_cast<double>(needed);
    return r;
  }
  r.ok = true;
  return r;
}

ResponseTextResult ReadResponseFile(const std::string& path, ResponseFileKind kind) {
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  // Any failure to query the path is reported as a missing file too.
  if (ec || !std::filesystem::exists(st)) return Refuse(ResponseTextReason::NoFile, "the file does not exist");
  if (std::filesystem::is_directory(st)) return Refuse(ResponseTextReason::IsFolder, "it is a folder, not a file");
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return Refuse(ResponseTextReason::Unreadable, "cannot read the file");
  // Checked before the buffer is allocated, so an oversized file costs no memory.
  if (size > kMaxResponseFileBytes) return Refuse(ResponseTextReason::FileTooLarge, "the file is larger than 32 MiB");
  std::ifstream in(path, std::ios::binary);
  std::string text(static_cast<std::size_t>(size), '\0');
  // The read must deliver all size bytes; a file that shrank since the size was taken ends as
  // unreadable. An empty file passes here and is refused by the parser for having too few points.
  if (!in || !in.read(text.data(), static_cast<std::streamsize>(size))) {
    return Refuse(ResponseTextReason::Unreadable, "cannot read the file");
  }
  return ParseResponseText(text, kind);
}

// Subtracts the calibration at each of the measurement's own frequencies, so the two need not
// share a grid: 83 dB where the calibration reads 3 dB becomes 80 dB. Applying it twice subtracts
// it twice. Phase is corrected only when both curves have it; otherwise the measured phase stays
// as it was.
void ApplyCalibration(MeasuredResponse& measurement, const MeasuredResponse& calibration) {
  if (calibration.Empty()) return;
  MeasuredResponse calPhase;
  const bool phase = measurement.HasPhase() && calibration.HasPhase();
  // The phase goes into the magnitude slot, so that InterpolateDb can interpolate degrees as it
  // does dB.
  if (phase) calPhase = {calibration.frequencyHz, calibration.phaseDeg, {}};
  for (std::size_t i = 0; i < measurement.frequencyHz.size(); ++i) {
    const double f = measurement.frequencyHz[i];
    measurement.magnitudeDb[i] -= InterpolateDb(calibration, f);
    if (phase) measurement.phaseDeg[i] -= InterpolateDb(calPhase, f);
  }
}

// Names match in any letter case; an unknown one gives nothing. The curves are corner points only:
// "bk" falls 5 dB from 400 to 12800 Hz, which is five octaves at 1 dB each, and "car" drops from 9
// dB at 60 Hz to 0 dB at 160 Hz.
std::optional<MeasuredResponse> BuiltInTarget(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "flat") return MeasuredResponse{{20.0, 20000.0}, {0.0, 0.0}, {}};
  if (n == "bk") return MeasuredResponse{{20.0, 400.0, 12800.0, 20000.0}, {0.0, 0.0, -5.0, -6.0}, {}};
  if (n == "car") {
    return MeasuredResponse{{20.0, 60.0, 160.0, 3000.0, 20000.0}, {9.0, 9.0, 0.0, 0.0, -6.0}, {}};
  }
  return std::nullopt;
}

}  // namespace velmora
