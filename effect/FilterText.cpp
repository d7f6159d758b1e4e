/*
 * Turns the text of a filter list into a FilterFileContent in one forward pass. ParseFilterText
 * picks the format, and a CReader made for that one call splits the text into lines and hands
 * each, trimmed and lowercased, to the handler for its kind of line. Handlers cut the line into
 * views with Tokens, convert numbers with ReadNumber and append a filter only once its whole line
 * is read, so a line given up midway adds no half-read filter. The current Channel: section and
 * the limit counters carry over from line to line, so lines must be fed in file order.
 */
#include "effect/FilterText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "effect/Conversions.h"

namespace velmora {
namespace {

// Sanity limits: anything outside is a broken or hostile file, not a filter.
constexpr double kMaxFrequencyHz = 1.0e6;
// Compared with the absolute value, so it bounds cuts and boosts alike, for filter gains, preamps
// and GraphicEQ points.
constexpr double kMaxGainDb = 1000.0;
constexpr double kMaxQ = 1.0e4;
// At this limit 2^N is about 1.27e30, so the power in QFromBandwidth stays finite.
constexpr double kMaxBandwidthOct = 100.0;
// Also caps how much of a type or slope token is copied into typeText.
constexpr std::size_t kMaxDetail = 32;

// ASCII only and independent of the locale: bytes of UTF-8 sequences pass through unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
// LF is absent because callers split at it first. CR is needed by DetectFilterFileFormat, which
// splits at LF only and leaves the CR of a CR LF pair on the line.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// A field name or unit for a problem: printable ASCII only, short.
std::string Detail(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, kMaxDetail)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
  return out;
}

// Splits at runs of blanks, so no token is empty. The tokens are views into s and must not outlive
// it.
std::vector<std::string_view> Tokens(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    const std::size_t start = i;
    while (i < s.size() && !IsBlank(s[i])) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

// Callers report both failures as BadNumber; the split only records why the number was refused.
enum class NumberError { None, NotANumber, NotFinite };

// A decimal number with '.' or ',' as the decimal mark and an optional sign; the rest
// of the token after the number is handed back as its unit ("63Hz" -> 63, "hz").
struct Number {
  double value = 0.0;
  std::string_view unit;
  NumberError error = NumberError::None;
};

Number ReadNumber(std::string_view token) {
  Number n;
  // Works on a copy because the decimal comma has to be replaced. The cut at 64 characters keeps a
  // huge token from being copied whole.
  std::string text(token.substr(0, 64));
  std::replace(text.begin(), text.end(), ',', '.');
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars accepts a leading minus but not a plus, so "+3.5" needs the sign skipped.
  if (begin != end && *begin == '+') ++begin;
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  // Reached by numbers too large for a double, such as "1e999".
  if (ec == std::errc::result_out_of_range) {
    n.error = NumberError::NotFinite;
    return n;
  }
  if (ec != std::errc() || ptr == begin) {
    n.error = NumberError::NotANumber;
    return n;
  }
  // from_chars also accepts the words "inf" and "nan", which would otherwise pass as values.
  if (!std::isfinite(value)) {
    n.error = NumberError::NotFinite;
    return n;
  }
  n.value = value;
  // The replacement keeps the length, so an offset in the copy is valid in the token. For "3,5db"
  // parsing stops at offset 3 and the unit is "db".
  n.unit = token.substr(std::min(token.size(), static_cast<std::size_t>(ptr - text.data())));
  return n;
}

bool IsDigits(std::string_view s) {
  // The empty check is needed because all_of is true for an empty range.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reader for one text: Run moves the result out at the end, so each text needs a new object. It
// starts with m_sectionRead true, which is why lines before the first Channel: line count for
// every channel.
class CReader {
 public:
  CReader(FilterFileFormat format, std::string_view channel) {
    m_out.format = format;
    // Lowercased because Line lowercases the text that the name is compared with.
    for (char c : Trim(channel)) m_channel += Lower(c);
  }

  // Walks the text line by line. The line number goes up before the length check, so skipped and
  // blank lines count too and reported numbers match the file.
  FilterFileContent Run(std::string_view text) {
    if (StartsWith(text, "\xEF\xBB\xBF")) text.remove_prefix(3);
    int lineNo = 0;
    std::size_t at = 0;
    while (at < text.size()) {
      // Lines end with LF, CR LF or a lone CR.
      std::size_t end = text.find_first_of("\r\n", at);
      if (end == std::string_view::npos) end = text.size();
      ++lineNo;
      const std::string_view raw = text.substr(at, end - at);
      at = end + 1;
      // Steps over the LF of a CR LF pair; without this each such line end would count as two
      // lines.
      if (end < text.size() && text[end] == '\r' && at < text.size() && text[at] == '\n') ++at;
      if (raw.size() > kMaxFilterLineBytes) {
        Problem(lineNo, FileProblemKind::LineTooLong, {});
        continue;
      }
      Line(lineNo, raw);
    }
    // A skipped section is listed when the next Channel: line closes it, so one that runs to the
    // end of the text has to be closed here.
    CloseSkippedSection();
    return std::move(m_out);
  }

 private:
  // Copies the detail through Detail, so callers may pass views into a line that is about to go
  // away. Past the limit only the counter grows.
  void Problem(int line, FileProblemKind kind, std::string_view detail) {
    if (m_out.problems.size() >= kMaxFileProblems) {
      ++m_out.problemsNotListed;
      return;
    }
    m_out.problems.push_back({line, kind, Detail(detail)});
  }

  void Line(int lineNo, std::string_view raw) {
    std::string lower(Trim(raw));
    for (char& c : lower) c = Lower(c);
    // Every view the handlers get points into this local copy, so whatever is kept in m_out or a
    // member must be a copied string.
    const std::string_view line = lower;
    if (line.empty() || line.front() == ';') return;
    if (line.front() == '#') {
      NotedCrossover(lineNo, line.substr(1));
      return;
    }
    const bool filterLine = StartsWith(line, "filter");
    // Only ChannelLine clears m_sectionRead and REW text never gets there, so the format test
    // merely states that sections belong to Equalizer APO.
    if (m_out.format == FilterFileFormat::EqApo && !m_sectionRead) {
      // A section for other channels: its filter, preamp and curve lines are skipped.
      if (StartsWith(line, "channel") && line.find(':') != std::string_view::npos) {
        ChannelLine(lineNo, line);
      }
      return;
    }
    if (filterLine) {
      // The line starts with "filter", so a colon can only be at index 6 or later and colon - 6
      // cannot wrap. "filter 12: on pk" gives the head "12".
      const std::size_t colon = line.find(':');
      // "Filter Settings file" and other REW headers have no colon after a number.
      const std::string_view head = Trim(line.substr(6, colon == std::string_view::npos
                                                             ? std::string_view::npos
                                                             : colon - 6));
      const bool numbered = !head.empty() && std::all_of(head.begin(), head.end(), [](char c) {
        return c >= '0' && c <= '9';
      });
      if (colon != std::string_view::npos && (head.empty() || numbered)) {
        int number = 0;
        // Up to six digits always fit an int. A longer number leaves 0, the same as no number, and
        // the filter is still read.
        if (numbered && head.size() <= 6) {
          std::from_chars(head.data(), head.data() + head.size(), number);
        }
        FilterLine(lineNo, line.substr(colon + 1), number);
        return;
      }
      if (m_out.format == FilterFileFormat::EqApo) Problem(lineNo, FileProblemKind::UnreadableLine, {});
      return;
    }
    if (m_out.format == FilterFileFormat::Rew) return;  // header, notes, dates
    const std::size_t colon = line.find(':');
    // Without a colon this is the whole line, which the next test rejects before the command is
    // compared.
    const std::string_view command = Trim(line.substr(0, colon));
    if (colon == std::string_view::npos) {
      Problem(lineNo, FileProblemKind::UnreadableLine, {});
    } else if (command == "preamp") {
      PreampLine(lineNo, line.substr(colon + 1));
    } else if (command == "graphiceq") {
      GraphicEqLine(lineNo, line.substr(colon + 1));
    } else if (command == "channel") {
      ChannelLine(lineNo, line);
    } else {
      Problem(lineNo, FileProblemKind::IgnoredDirective, command);
    }
  }

  // "Channel: L R" starts a section for those channels, "Channel: all" one for every
  // channel. A section is read when it is for every channel or names the wanted one.
  void ChannelLine(int lineNo, std::string_view line) {
    // Has to come first: it reports the previous skipped section from m_skippedLine and
    // m_skippedNames, which are overwritten below.
    CloseSkippedSection();
    const std::vector<std::string_view> names = Tokens(line.substr(line.find(':') + 1));
    // "Channel:" with no names counts as a section for every channel.
    bool all = names.empty();
    bool wanted = false;
    for (std::string_view name : names) {
      all = all || name == "all";
      wanted = wanted || (!m_channel.empty() && name == m_channel);
    }
    m_sectionRead = all || wanted;
    if (m_sectionRead) return;
    // The names arrive lowercased, so they are put back in upper case for the problem list: "l  r"
    // becomes "L R".
    std::string text;
    for (std::string_view name : names) {
      if (!text.empty()) text += ' ';
      for (char c : name) text += Upper(c);
    }
    m_skippedLine = lineNo;
    m_skippedNames = text;
  }

  // Lists the section being skipped, if any, with the number of lines it held.
  void CloseSkippedSection() {
    if (m_skippedLine == 0) return;
    Problem(m_skippedLine, FileProblemKind::SkippedChannels, m_skippedNames);
    m_skippedLine = 0;
  }

  // An export's note of a crossover that second-order filters cannot state:
  // " low-pass 5000 hz linkwitz 18 db/oct: ..." (lower case, after the '#').
  void NotedCrossover(int lineNo, std::string_view comment) {
    const std::vector<std::string_view> t = Tokens(comment);
    // Tokens of a matching note are "low-pass", "5000", "hz", "linkwitz", "18", "db/oct:". The
    // prefix test on the last one allows for the colon. Anything else is an ordinary comment and
    // is dropped without a problem entry. The length limits keep both numbers within 99999 and 99,
    // so the conversions below cannot overflow.
    if (t.size() < 6 || (t[0] != "high-pass" && t[0] != "low-pass") || t[2] != "hz" ||
        !StartsWith(t[5], "db/oct") || !IsDigits(t[1]) || !IsDigits(t[4]) || t[1].size() > 5 ||
        t[4].size() > 2) {
      return;
    }
    int type = -1;
    for (int k = 0; k < kCrossoverTypeCount; ++k) {
      std::string name(CrossoverTypeText(k));
      for (char& c : name) c = Lower(c);
      if (t[3] == name) type = k;
    }
    int hz = 0, db = 0;
    std::from_chars(t[1].data(), t[1].data() + t[1].size(), hz);
    std::from_chars(t[4].data(), t[4].data() + t[4].size(), db);
    // Slopes must be multiples of 6 from 6 to 48: 18 passes, 20 does not.
    if (type < 0 || hz <= 0 || db < 6 || db > 48 || db % 6 != 0) return;
    if (m_out.filters.size() >= kMaxFileFilters) return;
    const bool highPass = t[0] == "high-pass";
    FileFilter filter;
    filter.line = lineNo;
    filter.type = highPass ? FileFilterType::HighPass : FileFilterType::LowPass;
    filter.typeText.push_back(highPass ? 'H' : 'L');
    filter.typeText.push_back('P');
    filter.frequency = hz;
    filter.hasFrequency = true;
    // The slope goes here and not into gain, and hasGain and hasQ stay false. A nonzero value is
    // what sets a noted crossover apart from a filter line.
    filter.notedSlopeDb = db;
    filter.notedType = type;
    m_out.filters.push_back(std::move(filter));
  }

  // Reads the number after a field name at tokens[i] (i is moved past it and its
  // unit). Units: Hz/kHz for "fc", dB for "gain", none for "q", "oct" for "bw".
  std::optional<double> Field(int lineNo, const std::vector<std::string_view>& t,
                              std::size_t& i, std::string_view field) {
    // Steps past the field name, so i grows on every call; the loop in FilterLine relies on that
    // to end.
    ++i;
    if (field == "bw" && i < t.size() && t[i] == "oct") ++i;
    if (i >= t.size()) {
      Problem(lineNo, FileProblemKind::MissingField, field);
      return std::nullopt;
    }
    Number n = ReadNumber(t[i]);
    ++i;
    if (n.error != NumberError::None) {
      Problem(lineNo, FileProblemKind::BadNumber, field);
      return std::nullopt;
    }
    std::string_view unit = n.unit;
    // Takes the next token only if it is a known unit. In "fc 63 gain -3" the word "gain" is left
    // for the caller, and Hz is assumed with a note.
    if (unit.empty() && i < t.size() && (t[i] == "hz" || t[i] == "khz" || t[i] == "db" ||
                                         t[i] == "oct")) {
      unit = t[i++];
    }
    double value = n.value;
    if (field == "fc") {
      if (unit == "khz") {
        value *= 1000.0;
      } else if (unit.empty()) {
        Problem(lineNo, FileProblemKind::UnitAssumed, "Hz");
      } else if (unit != "hz") {
        Problem(lineNo, FileProblemKind::WrongUnit, unit);
        return std::nullopt;
      }
      // Checked after the kHz scaling, so "30 khz" is judged as 30000, and a product that
      // overflows to infinity fails the upper bound.
      if (!(value > 0.0) || value > kMaxFrequencyHz) {
        Problem(lineNo, FileProblemKind::OutOfRange, "Fc");
        return std::nullopt;
      }
    } else if (field == "gain") {
      if (unit.empty()) {
        Problem(lineNo, FileProblemKind::UnitAssumed, "dB");
      } else if (unit != "db") {
        Problem(lineNo, FileProblemKind::WrongUnit, unit);
        return std::nullopt;
      }
      if (std::fabs(value) > kMaxGainDb) {
        Problem(lineNo, FileProblemKind::OutOfRange, "Gain");
        return std::nullopt;
      }
    } else if (field == "q") {
      if (!unit.empty()) {
        Problem(lineNo, FileProblemKind::WrongUnit, unit);
        return std::nullopt;
      }
      if (!(value > 0.0) || value > kMaxQ) {
        Problem(lineNo, FileProblemKind::OutOfRange, "Q");
        return std::nullopt;
      }
    } else {  // bw
      if (!unit.empty() && unit != "oct") {
        Problem(lineNo, FileProblemKind::WrongUnit, unit);
        return std::nullopt;
      }
      if (!(value > 0.0) || value > kMaxBandwidthOct) {
        Problem(lineNo, FileProblemKind::OutOfRange, "BW");
        return std::nullopt;
      }
    }
    return value;
  }

  // Expects lower case. Unknown names give Other, so the filter is kept and its typeText still
  // shows what the file asked for.
  static FileFilterType TypeOf(std::string_view type) {
    if (type == "pk" || type == "peq" || type == "modal") return FileFilterType::Peaking;
    if (type == "lp" || type == "lpq") return FileFilterType::LowPass;
    if (type == "hp" || type == "hpq") return FileFilterType::HighPass;
    if (type == "ls" || type == "lsc" || type == "lsq") return FileFilterType::LowShelf;
    if (type == "hs" || type == "hsc" || type == "hsq") return FileFilterType::HighShelf;
    if (type == "no") return FileFilterType::Notch;
    if (type == "ap") return FileFilterType::AllPass;
    if (type == "bp") return FileFilterType::BandPass;
    if (type == "none") return FileFilterType::None;
    return FileFilterType::Other;
  }

  // Reads an optional on/off, the type, an optional slope, then fields in any order. Any failed
  // field drops the whole filter. A field that is simply absent does not: its has flag stays false
  // for the user of the result to judge.
  void FilterLine(int lineNo, std::string_view rest, int number) {
    if (m_out.filters.size() >= kMaxFileFilters) {
      // Reported once, so a file with thousands of surplus filters does not fill the problem list.
      if (!m_toldTooMany) Problem(lineNo, FileProblemKind::TooManyFilters, {});
      m_toldTooMany = true;
      return;
    }
    const std::vector<std::string_view> t = Tokens(rest);
    FileFilter filter;
    filter.line = lineNo;
    filter.number = number;
    std::size_t i = 0;
    if (i < t.size() && (t[i] == "on" || t[i] == "off")) {
      filter.enabled = t[i] == "on";
      ++i;
    }
    if (i >= t.size()) {
      Problem(lineNo, FileProblemKind::MissingField, "type");
      return;
    }
    filter.type = TypeOf(t[i]);
    for (char c : t[i].substr(0, kMaxDetail)) filter.typeText += Upper(c);
    ++i;
    // "LS 6dB", "HS 12dB", "HSC 12 dB": the slope belongs to the type.
    if (i < t.size() && t[i].size() > 2 && t[i].substr(t[i].size() - 2) == "db" &&
        (t[i][0] >= '0' && t[i][0] <= '9')) {
      filter.typeText += ' ';
      for (char c : t[i].substr(0, kMaxDetail)) filter.typeText += Upper(c);
      ++i;
    } else if (i + 1 < t.size() && IsDigits(t[i]) && t[i + 1] == "db") {
      // Joins "12" and "db" so that "HSC 12 dB" and "HSC 12dB" both give "HSC 12DB".
      filter.typeText += ' ';
      for (char c : t[i].substr(0, kMaxDetail)) filter.typeText += Upper(c);
      filter.typeText += "DB";
      i += 2;
    }
    filter.typeText = Detail(filter.typeText);
    // An empty slot is kept as a filter, and anything after its type is ignored.
    if (filter.type == FileFilterType::None) {
      m_out.filters.push_back(std::move(filter));
      return;
    }
    while (i < t.size()) {
      const std::string_view key = t[i];
      if (key == "fc") {
        const auto v = Field(lineNo, t, i, "fc");
        if (!v) return;
        filter.frequency = *v;
        filter.hasFrequency = true;
      } else if (key == "gain") {
        const auto v = Field(lineNo, t, i, "gain");
        if (!v) return;
        filter.gain = *v;
        filter.hasGain = true;
      } else if (key == "q") {
        const auto v = Field(lineNo, t, i, "q");
        if (!v) return;
        filter.q = *v;
        filter.hasQ = true;
        // When a line has both Q and BW, the later one sets q, and this flag follows it.
        filter.qFromBandwidth = false;
      } else if (key == "bw") {
        const auto v = Field(lineNo, t, i, "bw");
        if (!v) return;
        filter.bandwidthOct = *v;
        filter.q = QFromBandwidth(*v);
        filter.hasQ = filter.q > 0.0;
        filter.qFromBandwidth = true;
      } else {
        Problem(lineNo, FileProblemKind::UnreadableLine, key);
        return;
      }
    }
    m_out.filters.push_back(std::move(filter));
  }

  void PreampLine(int lineNo, std::string_view rest) {
    const std::vector<std::string_view> t = Tokens(rest);
    if (t.empty()) {
      Problem(lineNo, FileProblemKind::MissingField, "Preamp");
      return;
    }
    Number n = ReadNumber(t[0]);
    if (n.error != NumberError::None) {
      Problem(lineNo, FileProblemKind::BadNumber, "Preamp");
      return;
    }
    // A glued unit wins; otherwise whatever token comes next is taken as the unit, so "-6 foo" is
    // refused as a wrong unit.
    std::string_view unit = n.unit.empty() && t.size() > 1 ? t[1] : n.unit;
    if (unit.empty()) Problem(lineNo, FileProblemKind::UnitAssumed, "dB");
    else if (unit != "db") {
      Problem(lineNo, FileProblemKind::WrongUnit, unit);
      return;
    }
    if (std::fabs(n.value) > kMaxGainDb) {
      Problem(lineNo, FileProblemKind::OutOfRange, "Preamp");
      return;
    }
    m_out.preamps.push_back({lineNo, n.value});
  }

  void GraphicEqLine(int lineNo, std::string_view rest) {
    GraphicEqCurve curve;
    curve.line = lineNo;
    std::size_t at = 0;
    // The pass with at equal to the size sees an empty piece and is skipped, so "20 -1.2; 25
    // -0.5;" gives two points despite its final semicolon.
    while (at <= rest.size()) {
      std::size_t end = rest.find(';', at);
      if (end == std::string_view::npos) end = rest.size();
      const std::string_view pair = Trim(rest.substr(at, end - at));
      at = end + 1;
      if (pair.empty()) continue;
      const std::vector<std::string_view> t = Tokens(pair);
      if (t.size() != 2) {
        Problem(lineNo, FileProblemKind::UnreadableLine, "GraphicEQ");
        return;
      }
      const Number f = ReadNumber(t[0]);
      const Number g = ReadNumber(t[1]);
      if (f.error != NumberError::None || g.error != NumberError::None || !f.unit.empty() ||
          !g.unit.empty()) {
        Problem(lineNo, FileProblemKind::BadNumber, "GraphicEQ");
        return;
      }
      if (!(f.value > 0.0) || f.value > kMaxFrequencyHz || std::fabs(g.value) > kMaxGainDb) {
        Problem(lineNo, FileProblemKind::OutOfRange, "GraphicEQ");
        return;
      }
      // m_points counts across all GraphicEQ lines of the text. Reaching the limit keeps the
      // points read so far, while the errors above discard the curve.
      if (m_points >= kMaxGraphicEqPoints) {
        Problem(lineNo, FileProblemKind::TooManyPoints, {});
        break;
      }
      curve.points.push_back({f.value, g.value});
      ++m_points;
    }
    if (curve.points.empty()) {
      Problem(lineNo, FileProblemKind::MissingField, "GraphicEQ");
      return;
    }
    m_out.graphicEqs.push_back(std::move(curve));
  }

  FilterFileContent m_out;
  bool m_toldTooMany = false;
  std::size_t m_points = 0;
  std::string m_channel;       // the wanted Equalizer APO channel, lower case
  bool m_sectionRead = true;   // the current Channel: section is read
  int m_skippedLine = 0;       // the skipped section's Channel: line, 0 when none
  std::string m_skippedNames;
};

}  // namespace

// A third of an octave gives p = 1.26 and 1.1225 / 0.26, a Q of about 4.32; one octave gives
// 1.414. The negated test also returns 0 for NaN.
double QFromBandwidth(double octaves) {
  if (!(octaves > 0.0)) return 0.0;
  const double p = std::pow(2.0, octaves);
  return std::sqrt(p) / (p - 1.0);
}

FilterFileContent ParseRewFilterText(std::string_view text) {
  return CReader(FilterFileFormat::Rew, {}).Run(text);
}

FilterFileContent ParseEqApoText(std::string_view text, std::string_view channel) {
  return CReader(FilterFileFormat::EqApo, channel).Run(text);
}

// The first header found decides, wherever it stands; without one the whole text is scanned. Only
// 64 bytes of each line are copied, more than any of the header prefixes needs.
FilterFileFormat DetectFilterFileFormat(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string line(Trim(text.substr(at, std::min<std::size_t>(end - at, 64))));
    at = end + 1;
    if (StartsWith(line, "\xEF\xBB\xBF")) line.erase(0, 3);
    for (char& c : line) c = Lower(c);
    if (StartsWith(line, "filter settings file") || StartsWith(line, "room eq v") ||
        StartsWith(line, "equaliser:")) {
      return FilterFileFormat::Rew;
    }
  }
  return FilterFileFormat::EqApo;
}

FilterFileContent ParseFilterText(std::string_view text, std::string_view channel) {
  return DetectFilterFileFormat(text) == FilterFileFormat::EqApo ? ParseEqApoText(text, channel)
                                                                  : ParseRewFilterText(text);
}

}  // namespace velmora
