/*
 * Turns the filters parsed from a text file into stored words for one channel, measures how far
 * the stored result departs from the file, sends it to the box and words a report about it.
 * ImportFilters sorts the filters by type, writes bands and crossovers into a copy of the base
 * block and meanwhile sums the response the file states. StoredImportResponse then computes the
 * response of the written words, and the largest gap between the two curves goes into the result.
 * The curves share one frequency grid, so they can be added and compared index by index.
 * CheckFilterImport and ApplyFilterImport work on that result before anything reaches the
 * controller, and FormatImportReport needs nothing but the result.
 */
#include "effect/FilterImport.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "effect/Channels.h"
#include "effect/Conversions.h"
#include "effect/EffectController.h"
#include "effect/GraphicEqFit.h"

namespace velmora {
namespace {

constexpr double kGridPi = 3.14159265358979;
constexpr int kMaxCascade = 4;  // 4 x 12 dB/oct = 48 dB/oct, the steepest slope

// Text beyond 511 bytes is cut, still with its terminating zero. The attribute lets the compiler
// check literal formats; formats picked from kTexts at run time are not checked, so their
// specifiers must match the arguments by hand.
__attribute__((format(printf, 1, 2))) std::string Fmt(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The limit is tested after rounding, so a value that merely rounds onto the limit is not reported
// as clamped: with a lower limit of 20, 19.6 Hz becomes 20 silently, while 19.4 Hz becomes 19 and
// is raised to 20 with clamped set.
std::uint16_t StoredFrequency(double hz, bool& clamped) {
  const double r = std::round(hz);
  clamped = r < kFrequencyMin || r > kFrequencyMax;
  return static_cast<std::uint16_t>(Clamp(r, kFrequencyMin, kFrequencyMax));
}

// Gains are stored in hundredths of a dB: 3.456 dB becomes 346. The limits are rounded inwards so
// that a stored gain cannot pass them, and the 1e-9 keeps floating-point noise from moving a limit
// by a whole step: 0.07 * 100 comes out slightly above 7, and a bare ceil would make it 8.
std::int16_t StoredGain(double db, const GainLimits& limits, bool& clamped) {
  const double lo = std::ceil(limits.minDb * 100.0 - 1e-9);
  const double hi = std::floor(limits.maxDb * 100.0 + 1e-9);
  const double r = std::round(db * 100.0);
  clamped = r < lo || r > hi;
  return static_cast<std::int16_t>(Clamp(r, lo, hi));
}

// The grid holds angular frequencies, where pi stands for half the sample rate; this turns one
// back into Hz.
double GridHz(const ResponseGrid& grid, int i) {
  return grid.omega[static_cast<std::size_t>(i)] * (kResponseSampleRate / 2.0) / kGridPi;
}

using Curve = std::array<double, kResponsePoints>;

// Responses are in dB, so adding them is the same as running the filters one after another. The
// section is a copy because its response is filled in here. Pass false when the caller has set the
// coefficients itself, otherwise they would be computed anew from the section's parameters.
void AddSection(Curve& sum, FilterSection section, bool computeCoefficients) {
  if (computeCoefficients) ComputeCoefficients(section);
  ComputeSectionResponse(section, FilterImportGrid());
  for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += section.response[i];
}

// A peaking filter at its exact values; q is the drawn q.
void AddPeaking(Curve& sum, double hz, double gainDb, double q) {
  if (std::fabs(gainDb) < 1e-12) return;
  FilterSection s;
  s.kind = SectionKind::Band;
  s.shape = ResponseShape::Peaking;
  s.frequency = hz;
  s.gain = gainDb;
  s.q = q;
  AddSection(sum, s, true);
}

// A second-order high- or low-pass at its exact corner and Q (the drawing's formulas
// with alpha = sin(w) / (2 Q)); the shape stays Peaking so that nothing scales it.
void AddPass(Curve& sum, bool highPass, double hz, double q) {
  if (hz >= kResponseSampleRate / 2.0) return;  // above Nyquist the biquad is undefined
  FilterSection s;
  s.kind = highPass ? SectionKind::HighPass : SectionKind::LowPass;
  s.shape = ResponseShape::Peaking;
  const double w = 6.28318530717958 * hz / kResponseSampleRate;
  const double sn = std::sin(w), cs = std::cos(w);
  const double alpha = sn / (2.0 * q);
  // n is the a0 of the usual formulas; dividing the other coefficients by it is what allows a0 to
  // be 1 above.
  const double n = 1.0 + alpha;
  s.a0 = 1.0;
  s.a1 = -2.0 * cs / n;
  s.a2 = (1.0 - alpha) / n;
  if (highPass) {
    // b0 + b1 + b2 is 0 here, so nothing passes at 0 Hz. In the low-pass below b0 - b1 + b2 is 0,
    // which blocks half the sample rate instead.
    s.b0 = s.b2 = (1.0 + cs) / (2.0 * n);
    s.b1 = -(1.0 + cs) / n;
  } else {
    s.b0 = s.b2 = (1.0 - cs) / (2.0 * n);
    s.b1 = (1.0 - cs) / n;
  }
  AddSection(sum, s, false);
}

// The drawn q is the stored word / 300 and the shown Q is the word / 100, hence the factor 3: a
// shown Q of 3 is word 300 and is drawn with q 1.
double DrawnQOfFileQ(double q, QConvention convention) {
  return convention == QConvention::Response ? q : q / 3.0;
}

// A biquad given by its raw coefficients (normalised here by a0).
void AddBiquad(Curve& sum, double b0, double b1, double b2, double a0, double a1, double a2) {
  FilterSection s;
  s.kind = SectionKind::Band;
  s.shape = ResponseShape::Peaking;
  s.a0 = 1.0;
  s.a1 = a1 / a0;
  s.a2 = a2 / a0;
  s.b0 = b0 / a0;
  s.b1 = b1 / a0;
  s.b2 = b2 / a0;
  AddSection(sum, s, false);
}

// The response of a filter the box cannot hold, as the file states it, so that the
// largest difference covers the whole file. Shelves are the usual second-order shelves
// (half the gain at the corner; Q 0.707 when none is given) or, for "6 dB" shelves,
// first-order ones with the same midpoint. False when the file does not give what the
// response needs.
bool AddUnstorable(Curve& sum, const FileFilter& f, QConvention convention) {
  // On false the caller lists the line among those left out of the comparison, so a filter must
  // not be added to sum before false is returned.
  if (!f.hasFrequency || f.frequency >= kResponseSampleRate / 2.0) return false;
  const double w = 6.28318530717958 * f.frequency / kResponseSampleRate;
  const double cs = std::cos(w), sn = std::sin(w);
  // The fallback Q matters just for the second-order shelves: the first-order ones do not use it,
  // and notch and band-pass refuse a filter without Q.
  const double q = f.hasQ ? DrawnQOfFileQ(f.q, convention) : 0.7071067811865476;
  const double alpha = sn / (2.0 * q);
  switch (f.type) {
    case FileFilterType::LowShelf:
    case FileFilterType::HighShelf: {
      if (!f.hasGain) return false;
      const bool low = f.type == FileFilterType::LowShelf;
      // The slope is found in the type's text alone. The match needs the leading space and capital
      // letters, as in "LS 6DB".
      if (f.typeText.find(" 6DB") != std::string::npos) {
        const double g = std::pow(10.0, f.gain / 40.0);  // square root of the linear gain
        const double k = std::tan(w / 2.0);
        if (low) {
          // At 0 Hz this gives 2gk / (2k/g) = g * g, the full linear gain, and at half the sample
          // rate 2 / 2 = 1. For +6 dB g is about 1.413 and g * g about 1.995. The high shelf below
          // has the two ends exchanged.
          AddBiquad(sum, 1.0 + g * k, g * k - 1.0, 0.0, 1.0 + k / g, k / g - 1.0, 0.0);
        } else {
          AddBiquad(sum, g * g * (1.0 + k / g), g * g * (k / g - 1.0), 0.0, 1.0 + g * k,
                    g * k - 1.0, 0.0);
        }
        return true;
      }
      const double a = std::pow(10.0, f.gain / 40.0);
      // r carries the Q. It cancels out at 0 Hz and at half the sample rate, so Q shapes the
      // transition while the two ends stay at a * a and 1.
      const double r = 2.0 * std::sqrt(a) * alpha;
      if (low) {
        AddBiquad(sum, a * ((a + 1) - (a - 1) * cs + r), 2 * a * ((a - 1) - (a + 1) * cs),
                  a * ((a + 1) - (a - 1) * cs - r), (a + 1) + (a - 1) * cs + r,
                  -2 * ((a - 1) + (a + 1) * cs), (a + 1) + (a - 1) * cs - r);
      } else {
        AddBiquad(sum, a * ((a + 1) + (a - 1) * cs + r), -2 * a * ((a - 1) + (a + 1) * cs),
                  a * ((a + 1) + (a - 1) * cs - r), (a + 1) - (a - 1) * cs + r,
                  2 * ((a - 1) - (a + 1) * cs), (a + 1) - (a - 1) * cs - r);
      }
      return true;
    }
    case FileFilterType::Notch:
      if (!f.hasQ) return false;
      // The numerator is zero exactly at the corner, so the notch has full depth there and Q sets
      // just its width. That is why a notch without Q cannot be computed.
      AddBiquad(sum, 1.0, -2.0 * cs, 1.0, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
      return true;
    case FileFilterType::BandPass:
      if (!f.hasQ) return false;
      // With this numerator the peak at the centre is 0 dB whatever the Q.
      AddBiquad(sum, alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * cs, 1.0 - alpha);
      return true;
    case FileFilterType::AllPass:
      return true;  // flat in magnitude
    default:
      return false;
  }
}

// Type 0..2 whose Q is nearest (in ratio) to q.
int NearestCrossoverType(double q, QConvention convention) {
  int best = 0;
  double bestDistance = 1e300;
  for (int type = 0; type < kCrossoverTypeCount; ++type) {
    const double d = std::fabs(std::log(q / CrossoverTypeQ(type, convention)));
    if (d < bestDistance - 1e-12) {
      bestDistance = d;
      best = type;
    }
  }
  return best;
}

// Meant for the types ImportFilters has no place for. Peaking, high-pass and low-pass filters
// would end in UnknownType here; their reasons are given where they are sorted or mapped.
NotImportedReason ReasonOf(FileFilterType type) {
  switch (type) {
    case FileFilterType::LowShelf:
    case FileFilterType::HighShelf: return NotImportedReason::Shelf;
    case FileFilterType::Notch: return NotImportedReason::Notch;
    case FileFilterType::AllPass: return NotImportedReason::AllPass;
    case FileFilterType::BandPass: return NotImportedReason::BandPass;
    case FileFilterType::None: return NotImportedReason::EmptySlot;
    default: return NotImportedReason::UnknownType;
  }
}

// Carries the has-flags along with the values, because the report prints a frequency, gain or Q
// just when the file gave it.
NotImported Skipped(const FileFilter& f, NotImportedReason reason) {
  NotImported n;
  n.line = f.line;
  n.reason = reason;
  n.typeText = f.typeText;
  n.frequency = f.frequency;
  n.gain = f.gain;
  n.q = f.q;
  n.hasFrequency = f.hasFrequency;
  n.hasGain = f.hasGain;
  n.hasQ = f.hasQ;
  return n;
}

// The GraphicEQ curves (summed) at hz, interpolated in log frequency and held flat
// beyond the first and last point.
double CurveAt(const std::vector<std::vector<GraphicEqPoint>>& curves, double hz) {
  double sum = 0.0;
  const double x = std::log10(hz);
  for (const auto& points : curves) {
    if (points.empty()) continue;
    if (hz <= points.front().frequency) {
      sum += points.front().gain;
      continue;
    }
    if (hz >= points.back().frequency) {
      sum += points.back().gain;
      continue;
    }
    // The two tests above leave hz strictly inside the curve, so a point above hz exists and has a
    // predecessor. Where points share a frequency, the last of them starts the interpolation
    // upwards.
    auto hi = std::upper_bound(points.begin(), points.end(), hz,
                               [](double v, const GraphicEqPoint& p) { return v < p.frequency; });
    auto lo = hi - 1;
    const double x0 = std::log10(lo->frequency), x1 = std::log10(hi->frequency);
    // Example: between 100 Hz at 0 dB and 1000 Hz at 6 dB, 316.2 Hz is halfway in log frequency,
    // so t is 0.5 and the gain 3 dB. The test avoids a division by zero when both logarithms are
    // equal.
    const double t = x1 > x0 ? (x - x0) / (x1 - x0) : 0.0;
    sum += lo->gain + t * (hi->gain - lo->gain);
  }
  return sum;
}

struct Crossovers {
  std::vector<const FileFilter*> filters;  // same corner, cascaded
};

// Stores one crossover of the channel and adds the response of the pass filters to fileCurve,
// including those that find no place. The filters in all must have a frequency. With none in the
// file the crossover of the base block stays as it was and nothing is added to out.crossovers,
// which later keeps it out of the comparison, the check and the sending.
void MapCrossover(FilterImportResult& out, const std::vector<const FileFilter*>& all,
                  bool highPass, QConvention convention, Curve& fileCurve) {
  if (all.empty()) return;
  const int c = out.channel;
  namespace off = block_offset;
  const int typeOffset = highPass ? off::HighPassType(c) : off::LowPassType(c);
  const int freqOffset = highPass ? off::HighPassFreq(c) : off::LowPassFreq(c);
  // An export's note of a crossover that second-order filters cannot state is that
  // whole crossover; it goes first and alone.
  const auto noted = std::find_if(all.begin(), all.end(),
                                  [](const FileFilter* f) { return f->notedSlopeDb > 0; });
  // A noted slope takes the whole crossover even if ordinary pass filters stand before it in the
  // file; the others are listed as extra.
  if (noted != all.end()) {
    const FileFilter& n = **noted;
    ImportedCrossover x;
    x.highPass = highPass;
    x.fileFrequency = n.frequency;
    x.fileQ = CrossoverTypeQ(n.notedType, convention);
    x.fileSlopeDb = n.notedSlopeDb;
    x.lines.push_back(n.line);
    x.frequency = StoredFrequency(n.frequency, x.frequencyClamped);
    x.type = n.notedType;
    // The reverse of the export's 6 * (slope + 1): 18 dB/oct gives index 2.
    x.slope = n.notedSlopeDb / 6 - 1;
    out.block.SetByte(typeOffset, MakeCrossoverByte(x.type, x.slope));
    out.block.SetWord(freqOffset, x.frequency);
    // The file's own response of the note is what the box draws for it.
    FilterSection s;
    s.kind = highPass ? SectionKind::HighPass : SectionKind::LowPass;
    // The arguments are read back from the block, so this must come after the type byte and the
    // frequency are written.
    const CrossoverArgs args = highPass ? HighPassArgs(out.block, c) : LowPassArgs(out.block, c);
    s.shape = args.shape;
    // The file's own frequency is used, not the stored one, so that rounding or clamping shows up
    // in the largest difference.
    s.frequency = n.frequency;
    s.gain = args.slopeDbPerOct;
    s.q = args.q;
    if (n.frequency < kResponseSampleRate / 2.0) AddSection(fileCurve, s, true);
    for (const FileFilter* f : all) {
      if (f == &n) continue;
      out.notImported.push_back(Skipped(*f, NotImportedReason::ExtraCrossover));
      if (f->notedSlopeDb == 0) AddPass(fileCurve, highPass, f->frequency, f->hasQ ? f->q : 0.7071067811865476);
    }
    out.crossovers.push_back(std::move(x));
    return;
  }
  // The first pass filter in file order decides the corner; filters elsewhere cannot join it.
  const double corner = all.front()->frequency;
  std::vector<const FileFilter*> used;
  for (const FileFilter* f : all) {
    // Corners within half a hertz count as the same. A fifth filter at the same corner would make
    // 60 dB/oct and is listed as extra.
    if (std::fabs(f->frequency - corner) < 0.5 && used.size() < kMaxCascade) {
      used.push_back(f);
    } else {
      out.notImported.push_back(Skipped(*f, NotImportedReason::ExtraCrossover));
      // Not stored, but part of the file's response.
      AddPass(fileCurve, highPass, f->frequency, f->hasQ ? f->q : 0.7071067811865476);
    }
  }
  ImportedCrossover x;
  x.highPass = highPass;
  x.fileFrequency = corner;
  double logQ = 0.0;
  for (const FileFilter* f : used) {
    // Q of a pass filter is used as written under either convention; the convention just decides
    // which type it is matched to.
    const double q = f->hasQ ? f->q : 0.7071067811865476;
    logQ += std::log(q);
    x.lines.push_back(f->line);
    AddPass(fileCurve, highPass, f->frequency, q);
  }
  // The geometric mean fits the ratio distance used to pick the type. Two stages with Q 0.541 and
  // 1.307 give about 0.841, nearest to type 0 under both conventions. The first filter matches its
  // own corner, so used is not empty and the division holds.
  x.fileQ = std::exp(logQ / static_cast<double>(used.size()));
  x.fileSlopeDb = 12 * static_cast<int>(used.size());
  x.frequency = StoredFrequency(corner, x.frequencyClamped);
  x.type = NearestCrossoverType(x.fileQ, convention);
  // The slope index counts in steps of 6 dB/oct from 0, and a second-order filter makes two steps:
  // two filters are 24 dB/oct, index 3, and 6 * (3 + 1) is 24 again.
  x.slope = 2 * static_cast<int>(used.size()) - 1;
  out.block.SetByte(typeOffset, MakeCrossoverByte(x.type, x.slope));
  out.block.SetWord(freqOffset, x.frequency);
  out.crossovers.push_back(std::move(x));
}

// Grid points from fromHz to toHz, both included, weigh the same. A range without any grid point
// gives 0, not a division by zero.
double Rms(const Curve& a, const Curve& b, double fromHz, double toHz) {
  const ResponseGrid& grid = FilterImportGrid();
  double sum = 0.0;
  int n = 0;
  for (int i = 0; i < kResponsePoints; ++i) {
    const double hz = GridHz(grid, i);
    if (hz < fromHz || hz > toHz) continue;
    const double d = a[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)];
    sum += d * d;
    ++n;
  }
  return n > 0 ? std::sqrt(sum / n) : 0.0;
}

// The gain is signed but stored as an unsigned word with the same bits: -300 is written as 65236,
// and SignedWord gives -300 back.
void SetBand(EffectBlock& block, int c, int k, std::uint16_t hz, std::int16_t gain,
             std::uint16_t q) {
  namespace off = block_offset;
  block.SetWord(off::EqFreq(c, k), hz);
  block.SetWord(off::EqGain(c, k), static_cast<std::uint16_t>(gain));
  block.SetWord(off::EqQ(c, k), q);
}

// Sets all bands of the channel to their default frequencies and Q and fits just the gains. The
// curves must already be sorted, and out.peakingInCurve must be filled before the call, since
// those filters become part of the target instead of taking bands of their own.
void FitGraphicEq(FilterImportResult& out, const std::vector<std::vector<GraphicEqPoint>>& curves,
                  const FilterImportOptions& options, Curve& fileCurve) {
  const ResponseGrid& grid = FilterImportGrid();
  Curve target{};
  for (int i = 0; i < kResponsePoints; ++i) {
    target[static_cast<std::size_t>(i)] = CurveAt(curves, GridHz(grid, i));
  }
  for (const FileFilter& f : out.peakingInCurve) {
    AddPeaking(target, f.frequency, f.gain, DrawnQOfFileQ(f.q, options.qConvention));
  }
  // Added, not assigned: the filters that cannot be stored have already put their response into
  // fileCurve.
  for (std::size_t i = 0; i < target.size(); ++i) fileCurve[i] += target[i];

  GraphicEqFitInput input;
  input.target = target;
  input.limits = options.limits;
  input.fromHz = kFrequencyMin;
  input.toHz = kFrequencyMax;
  const GraphicEqFit fit = FitDefaultBands(input);

  // The simple alternative, each band set to the curve's value at its frequency, ignores that
  // neighbouring bands overlap. It is computed just for the report, next to the error of the fit,
  // and is not stored.
  std::array<std::int16_t, kEqBandCount> naive{};
  for (int k = 0; k < kEqBandCount; ++k) {
    const double hz = kDefaultEqFrequencies[static_cast<std::size_t>(k)];
    bool clamped = false;
    naive[static_cast<std::size_t>(k)] = StoredGain(CurveAt(curves, hz), options.limits, clamped);
  }
  out.fitRmsDb = Rms(DefaultBandsResponse(fit.gains), target, 25.0, 16000.0);
  out.naiveRmsDb = Rms(DefaultBandsResponse(naive), target, 25.0, 16000.0);

  for (int k = 0; k < kEqBandCount; ++k) {
    ImportedBand b;
    b.band = k;
    b.frequency = kDefaultEqFrequencies[static_cast<std::size_t>(k)];
    b.gain = fit.gains[static_cast<std::size_t>(k)];
    b.qWord = block_default::kEqQ;
    // The file gives no values per band here, so the file side of the record repeats what is
    // stored.
    b.fileFrequency = b.frequency;
    b.fileGain = b.gain / 100.0;
    b.fileQ = FileQOfWord(b.qWord, options.qConvention);
    SetBand(out.block, out.channel, k, b.frequency, b.gain, b.qWord);
    out.bands.push_back(b);
  }
  out.graphicEqFitted = true;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference stays valid; the
// language makes the first call safe from several threads.
const ResponseGrid& FilterImportGrid() {
  static const ResponseGrid grid = [] {
    ResponseGrid g;
    BuildResponseGrid(g, kFilterImportGridStartHz);
    return g;
  }();
  return grid;
}

// Rounds a Q word to steps of 1, of 10 from 1000 and of 100 from 10000: 1234 becomes 1230. Each
// pass starts from word itself, because rounding twice would drift: 12345 gives 12300, but by way
// of 12350 it would give 12400.
std::uint16_t SnapQWord(double word) {
  if (!(word > kQMin)) return kQMin;  // also NaN
  if (word >= kQMax) return kQMax;
  double snapped = std::round(word);
  if (snapped >= 1000.0) snapped = std::round(word / 10.0) * 10.0;
  if (snapped >= 10000.0) snapped = std::round(word / 100.0) * 100.0;
  return static_cast<std::uint16_t>(Clamp(snapped, kQMin, kQMax));
}

// The result is neither rounded nor limited, so that the caller can still tell whether the Q had
// to be clamped. A file Q of 1.41 is word 423 by the drawn response and 141 as shown.
double QWordOfFileQ(double q, QConvention convention) {
  return q * (convention == QConvention::Response ? 300.0 : 100.0);
}

double FileQOfWord(int word, QConvention convention) {
  return word / (convention == QConvention::Response ? 300.0 : 100.0);
}

double CrossoverTypeQ(int type, QConvention convention) {
  // By the drawn response: the drawing's d / 2 for Butterworth (1.718), Bessel (2/sqrt 3)
  // and Linkwitz (2/sqrt 2). As shown: the usual second-order Q of the named types.
  constexpr std::array<double, 3> kDrawn = {0.859, 0.5773502691896258, 0.7071067811865476};
  constexpr std::array<double, 3> kNamed = {0.7071067811865476, 0.5773502691896258, 0.5};
  // A type outside 0..2 takes the nearest end of the table instead of reading past it.
  const auto at = static_cast<std::size_t>(std::clamp(type, 0, 2));
  return convention == QConvention::Response ? kDrawn[at] : kNamed[at];
}

// Works in a fixed order: sort the filters, write the bands, write the crossovers, then compare.
// The base block is copied, and what the file does not touch keeps its base value; the bands of
// the channel are the exception, since all of them are rewritten. The pointers into content serve
// just during the call; the result holds copies.
FilterImportResult ImportFilters(const FilterFileContent& content, const EffectBlock& base,
                                 const FilterImportOptions& options) {
  FilterImportResult out;
  out.format = content.format;
  out.qConvention = options.qConvention;
  out.limits = options.limits;
  // An invalid channel is replaced by index 2, so that the offsets used from here on belong to a
  // real channel.
  out.channel = IsValidChannel(options.channel) ? options.channel : 2;
  out.block = base;
  out.problems = content.problems;
  out.problemsNotListed = content.problemsNotListed;
  const int c = out.channel;

  // fileCurve: the file's whole response as written; what cannot be computed is named.
  Curve fileCurve{};
  std::vector<int> notCompared;
  // For filters that lack a value their response needs: they are listed as not imported and also
  // named as missing from the comparison.
  const auto skip = [&](const FileFilter& f, NotImportedReason reason) {
    out.notImported.push_back(Skipped(f, reason));
    notCompared.push_back(f.line);
  };
  std::vector<const FileFilter*> peaking, highPasses, lowPasses;
  for (const FileFilter& f : content.filters) {
    // Tested before the enabled flag, so an empty slot is reported as empty even when it is also
    // switched off. Neither case is noted as missing from the comparison, since neither adds
    // anything to the file's response.
    if (f.type == FileFilterType::None) {
      out.notImported.push_back(Skipped(f, NotImportedReason::EmptySlot));
    } else if (!f.enabled) {
      out.notImported.push_back(Skipped(f, NotImportedReason::Disabled));
    } else if (f.type == FileFilterType::Peaking) {
      if (!f.hasFrequency) skip(f, NotImportedReason::NoFrequency);
      else if (!f.hasGain) skip(f, NotImportedReason::NoGain);
      else if (!f.hasQ) skip(f, NotImportedReason::NoQ);
      else peaking.push_back(&f);
    } else if (f.type == FileFilterType::HighPass || f.type == FileFilterType::LowPass) {
      // A missing Q is accepted here, unlike for peaking filters: MapCrossover puts 0.7071 in its
      // place.
      if (!f.hasFrequency) skip(f, NotImportedReason::NoFrequency);
      else (f.type == FileFilterType::HighPass ? highPasses : lowPasses).push_back(&f);
    } else {
      out.notImported.push_back(Skipped(f, ReasonOf(f.type)));
      if (!AddUnstorable(fileCurve, f, options.qConvention)) notCompared.push_back(f.line);
    }
  }
  // Problems that count as notes do not take their line out of the comparison; the others do.
  for (const FileProblem& p : content.problems) {
    if (!p.IsNote()) notCompared.push_back(p.line);
  }
  // A preamp is not added to fileCurve, because it would shift the whole curve and hide the
  // differences in shape. Its line is named as left out instead.
  for (const FilePreamp& p : content.preamps) {
    notCompared.push_back(p.line);
    NotImported n;
    n.line = p.line;
    n.reason = NotImportedReason::Preamp;
    n.typeText = "Preamp";
    n.gain = p.gain;
    n.hasGain = true;
    out.notImported.push_back(n);
  }

  std::vector<std::vector<GraphicEqPoint>> curves;
  for (const GraphicEqCurve& curve : content.graphicEqs) {
    std::vector<GraphicEqPoint> points = curve.points;
    // CurveAt searches the points by bisection and needs them in order. The stable sort keeps
    // points at the same frequency in file order.
    std::stable_sort(points.begin(), points.end(),
                     [](const GraphicEqPoint& a, const GraphicEqPoint& b) {
                       return a.frequency < b.frequency;
                     });
    out.graphicEqPoints += points.size();
    out.graphicEqLines.push_back(curve.line);
    curves.push_back(std::move(points));
  }

  // A GraphicEQ curve takes all the bands, so the peaking filters are merged into the curve to be
  // fitted. Without a curve they get bands of their own.
  if (!curves.empty()) {
    for (const FileFilter* f : peaking) out.peakingInCurve.push_back(*f);
    FitGraphicEq(out, curves, options, fileCurve);
  } else {
    // The 31 strongest peaking filters fit; the others are listed.
    std::vector<const FileFilter*> kept = peaking;
    // Strength is the size of the gain, so -9 dB goes before +3 dB. Among equal gains the stable
    // sort lets the filter that comes first in the file keep its band.
    std::stable_sort(kept.begin(), kept.end(), [](const FileFilter* a, const FileFilter* b) {
      return std::fabs(a->gain) > std::fabs(b->gain);
    });
    if (kept.size() > static_cast<std::size_t>(kEqBandCount)) {
      for (std::size_t i = kEqBandCount; i < kept.size(); ++i) {
        out.notImported.push_back(Skipped(*kept[i], NotImportedReason::TooManyBands));
        // Not stored, but part of the file's response.
        AddPeaking(fileCurve, kept[i]->frequency, kept[i]->gain,
                   DrawnQOfFileQ(kept[i]->q, options.qConvention));
      }
      kept.resize(kEqBandCount);
    }
    // Numbered 1..31 once each, as an export writes them: filter N is band N. Otherwise
    // frequency order; filters at the same frequency keep their order in the file.
    // A number of 1..31 on any other filter means the file numbers a list, not bands.
    std::array<const FileFilter*, kEqBandCount> byBand{};
    // Numbers are trusted as bands just when no filter had to be dropped. Empty slots count in the
    // test below as well, while a switched-off peaking filter does not. The export passes it
    // because it numbers its crossovers from 32.
    bool byNumber = kept.size() == peaking.size() && !kept.empty() &&
                    std::none_of(content.filters.begin(), content.filters.end(), [](const FileFilter& f) {
                      return f.type != FileFilterType::Peaking && f.number >= 1 && f.number <= kEqBandCount;
                    });
    for (const FileFilter* f : kept) {
      if (!byNumber) break;
      const int n = f->number;
      // A number used twice finds its place taken and ends the attempt for the whole file; a
      // partly numbered file is not mixed with frequency order.
      byNumber = n >= 1 && n <= kEqBandCount && byBand[static_cast<std::size_t>(n - 1)] == nullptr;
      if (byNumber) byBand[static_cast<std::size_t>(n - 1)] = f;
    }
    if (!byNumber) {
      // Clears what the failed attempt has already placed; otherwise a filter could end up in two
      // bands.
      byBand.fill(nullptr);
      std::sort(kept.begin(), kept.end(), [](const FileFilter* a, const FileFilter* b) {
        // The line decides between equal frequencies, because std::sort alone does not keep the
        // order of equal elements.
        return a->frequency != b->frequency ? a->frequency < b->frequency : a->line < b->line;
      });
      for (std::size_t i = 0; i < kept.size(); ++i) byBand[i] = kept[i];
    }
    out.bandsByNumber = byNumber;
    for (int k = 0; k < kEqBandCount; ++k) {
      const auto at = static_cast<std::size_t>(k);
      // Bands without a filter become flat defaults, so that nothing of the base block's old
      // equaliser remains beside the imported one.
      if (byBand[at] == nullptr) {
        SetBand(out.block, c, k, kDefaultEqFrequencies[at], 0, block_default::kEqQ);
        continue;
      }
      const FileFilter& f = *byBand[at];
      ImportedBand b;
      b.band = k;
      b.line = f.line;
      b.fileFrequency = f.frequency;
      b.fileGain = f.gain;
      b.fileQ = f.q;
      b.qFromBandwidth = f.qFromBandwidth;
      b.bandwidthOct = f.bandwidthOct;
      b.frequency = StoredFrequency(f.frequency, b.frequencyClamped);
      b.gain = StoredGain(f.gain, options.limits, b.gainClamped);
      const double word = QWordOfFileQ(f.q, options.qConvention);
      b.qWord = SnapQWord(word);
      // Judged on the exact word, with half a rounding step of tolerance at each end: steps are 1
      // at the bottom and 100 at the top. Plain rounding onto a limit is thus not reported as
      // clamping.
      b.qClamped = word < kQMin - 0.5 || word > kQMax + 50.0;
      SetBand(out.block, c, k, b.frequency, b.gain, b.qWord);
      out.bands.push_back(b);
      // The file's exact values go into the curve, so rounding, snapping and clamping of this band
      // all count in the largest difference.
      AddPeaking(fileCurve, f.frequency, f.gain, DrawnQOfFileQ(f.q, options.qConvention));
    }
  }

  MapCrossover(out, highPasses, true, options.qConvention, fileCurve);
  MapCrossover(out, lowPasses, false, options.qConvention, fileCurve);
  // Entries were collected type by type; the sort brings them back into file order and leaves
  // entries of the same line as they came.
  std::stable_sort(out.notImported.begin(), out.notImported.end(),
                   [](const NotImported& a, const NotImported& b) { return a.line < b.line; });

  std::sort(notCompared.begin(), notCompared.end());
  // std::unique removes just neighbouring duplicates and therefore needs the sort before it.
  notCompared.erase(std::unique(notCompared.begin(), notCompared.end()), notCompared.end());
  out.linesNotCompared = std::move(notCompared);
  if (out.AnythingImported()) {
    // Reads the block and the list of crossovers, so bands and crossovers must both be finished
    // here.
    const Curve stored = StoredImportResponse(out);
    double largest = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) {
      const double d = std::fabs(stored[i] - fileCurve[i]);
      // The strict comparison keeps the first grid point among equal differences.
      if (d > largest) {
        largest = d;
        where = i;
      }
    }
    out.largestDifferenceDb = largest;
    out.largestDifferenceHz = GridHz(FilterImportGrid(), static_cast<int>(where));
  }
  return out;
}

// The response of what is stored, after rounding and clamping, for comparison with the file's
// curve. A crossover the base block already had is left out unless the file replaced it, as it
// says nothing about the import.
std::array<double, kResponsePoints> StoredImportResponse(const FilterImportResult& result) {
  Curve sum{};
  const int c = result.channel;
  for (int k = 0; k < kEqBandCount; ++k) {
    FilterSection s = BandSection(result.block, c, k);
    if (std::fabs(s.gain) < 0.01) continue;
    AddSection(sum, s, true);
  }
  for (const ImportedCrossover& x : result.crossovers) {
    const CrossoverArgs args = x.highPass ? HighPassArgs(result.block, c) : LowPassArgs(result.block, c);
    // A corner above 19999 Hz or a slope of zero counts as no filter. A low-pass stored at 20000
    // Hz therefore adds nothing, the same rule by which the export leaves it out.
    if (args.frequency < 20.0 || args.frequency > 19999.0 || std::fabs(args.slopeDbPerOct) < 0.01) continue;
    FilterSection s;
    s.kind = x.highPass ? SectionKind::HighPass : SectionKind::LowPass;
    s.shape = args.shape;
    s.frequency = args.frequency;
    s.gain = args.slopeDbPerOct;
    s.q = args.q;
    AddSection(sum, s, true);
  }
  return sum;
}

// Gathers just the parameters an import may write: frequency, Q and gain of the bands, and type
// and frequency of the crossovers the file gave. Other values of the block are not judged. An
// empty list means no problem was found; a channel out of range also gives an empty list.
std::vector<BlockProblem> CheckFilterImport(const FilterImportResult& result) {
  const int c = result.channel;
  if (c < 0 || c >= kChannelCount) return {};
  std::vector<int> indexes;
  for (int k = 0; k < kEqBandCount; ++k) {
    indexes.push_back(param_index::EqFreq(c, k));
    indexes.push_back(param_index::EqQ(c, k));
    indexes.push_back(param_index::EqGain(c, k));
  }
  for (const ImportedCrossover& x : result.crossovers) {
    indexes.push_back(x.highPass ? param_index::HighPassType(c) : param_index::LowPassType(c));
    indexes.push_back(x.highPass ? param_index::HighPassFreq(c) : param_index::LowPassFreq(c));
  }
  return ValidateParams(result.block, indexes, result.limits);
}

// Sends the result through the controller's setters instead of replacing the block, so just this
// import's parameters are set. If the check finds a problem it returns false before the controller
// is touched. After that a failed step does not stop the rest; it makes the final answer false.
bool ApplyFilterImport(CEffectController& controller, const FilterImportResult& result) {
  if (!CheckFilterImport(result).empty()) return false;
  const int c = result.channel;
  const EffectBlock& b = result.block;
  namespace off = block_offset;
  // Edits still waiting are flushed before the import's own edits are queued.
  bool ok = controller.FlushNow();
  for (int k = 0; k < kEqBandCount; ++k) {
    controller.SetEqFreq(c, k, b.Word(off::EqFreq(c, k)));
    controller.SetEqQ(c, k, b.Word(off::EqQ(c, k)));
    controller.SetEqGain(c, k, b.SignedWord(off::EqGain(c, k)));
  }
  // Crossovers the file did not mention are not set, so they keep what the controller has now,
  // even if that differs from the block in the result.
  for (const ImportedCrossover& x : result.crossovers) {
    const std::uint8_t byte = b.Byte(x.highPass ? off::HighPassType(c) : off::LowPassType(c));
    if (x.highPass) {
      controller.SetHpfSlope(c, CrossoverSlopeIndex(byte));
      controller.SetHpfType(c, CrossoverTypeIndex(byte));
      controller.SetHpfFreq(c, b.Word(off::HighPassFreq(c)));
    } else {
      controller.SetLpfSlope(c, CrossoverSlopeIndex(byte));
      controller.SetLpfType(c, CrossoverTypeIndex(byte));
      controller.SetLpfFreq(c, b.Word(off::LowPassFreq(c)));
    }
  }
  // The call stands first so that it runs even when the earlier flush failed; the other way round,
  // && would skip it. The same holds for CancelEqBypass below.
  ok = controller.FlushNow() && ok;
  // Editing a bypassed channel ends its bypass with the edited values, as a band edit
  // in the window does.
  bool bypassed = (controller.GetParam(param_index::kPassCtrl) & (1 << c)) != 0;
  // The channel's bit in the pass word or a single bypassed band is enough; the loop stops at the
  // first one found.
  for (int k = 0; k < kEqBandCount && !bypassed; ++k) bypassed = controller.BandBypassed(c, k);
  if (bypassed) ok = controller.CancelEqBypass(c) && ok;
  controller.RefreshCurves(c);
  // Partner gives a negative number when no channel is linked; otherwise the partner's curves are
  // refreshed as well.
  if (controller.Partner(c) >= 0) controller.RefreshCurves(controller.Partner(c));
  return ok;
}

// The report

namespace {

// Each text of the report in both languages, side by side.
struct Words {
  const char* english;
  const char* chinese;
};

// kTexts fills these fields by position. A field added or moved here must be added or moved there
// in the same place, or the report prints the wrong text with the wrong arguments.
struct Texts {
  Words header;
  Words formatRew;
  Words formatApo;
  Words conventionResponse;
  Words conventionShown;
  Words band;
  Words fromBw;
  Words freqClamped;
  Words gainClamped;
  Words qClamped;
  Words highPass;
  Words lowPass;
  Words crossover;
  Words notImported;
  // Indexed by the value of NotImportedReason, so the entries must stand in the order of that
  // enumeration.
  std::array<Words, 13> reasons;
  Words preamp;
  Words graphicEq;
  Words inCurve;
  // Indexed by the value of FileProblemKind in the same way.
  std::array<Words, 11> problems;
  Words moreProblems;
  Words largest;
  Words notCompared;
  Words byNumber;
  Words nothing;
};

const Texts kTexts = {
    {"Filter import into %s from %s", "滤波器导入到 %s，来源：%s"},
    {"REW filter settings", "REW 滤波器设置"},
    {"Equalizer APO configuration", "Equalizer APO 配置"},
    {"Q convention: by the drawn response (band Q = 3 x file Q, drawn q = file Q); "
     "--q-as-shown takes the file's Q as the shown Q",
     "Q 值约定：按绘制的响应（频段 Q = 3 × 文件 Q，绘制 q = 文件 Q）；"
     "--q-as-shown 把文件的 Q 当作显示的 Q"},
    {"Q convention: the file's Q is the shown Q (drawn q = file Q / 3)",
     "Q 值约定：文件的 Q 即显示的 Q（绘制 q = 文件 Q / 3）"},
    {"line %d: %s %.1f Hz %+.2f dB Q %.3f%s -> band %d: %d Hz, %+.2f dB, Q %s (drawn q %.3f)%s",
     "第 %d 行：%s %.1f Hz %+.2f dB Q %.3f%s -> 频段 %d：%d Hz，%+.2f dB，Q %s（绘制 q %.3f）%s"},
    {" (from BW %.2f oct)", "（由带宽 %.2f 倍频程换算）"},
    {", frequency clamped to 20..20000 Hz", "，频率限制在 20..20000 Hz"},
    {", gain clamped to %g..%g dB", "，增益限制在 %g..%g dB"},
    {", Q clamped to 0.40..128", "，Q 限制在 0.40..128"},
    {"high-pass", "高通"},
    {"low-pass", "低通"},
    {"line %s: %s %.1f Hz %d dB/oct Q %.3f -> %s %d Hz, %s %s%s",
     "第 %s 行：%s %.1f Hz %d dB/oct Q %.3f -> %s %d Hz，%s %s%s"},
    {"line %d: %s%s: not imported, %s", "第 %d 行：%s%s：未导入，%s"},
    {{
        {"it is switched off", "该滤波器已关闭"},
        {"it is an empty slot", "该位置为空"},
        {"the box has no shelving filters", "本机没有搁架滤波器"},
        {"the box has no notch filters", "本机没有陷波滤波器"},
        {"the box has no all-pass filters", "本机没有全通滤波器"},
        {"the box has no band-pass filters", "本机没有带通滤波器"},
        {"the box does not know this filter type", "本机不支持该滤波器类型"},
        {"the channel has only 31 bands (the 31 strongest filters were kept)",
         "每个通道只有 31 个频段（保留了最强的 31 个滤波器）"},
        {"it has no Q or bandwidth", "缺少 Q 值或带宽"},
        {"it has no frequency", "缺少频率"},
        {"it has no gain", "缺少增益"},
        {"the channel has one such crossover (at most 48 dB/oct, one corner)",
         "每个通道只有一个该分频器（最多 48 dB/oct，一个转折频率）"},
        {"the box has no preamp (lower the channel volume by hand if needed)",
         "本机没有前级增益（如有需要请手动降低通道音量）"},
    }},
    {"Preamp %+.2f dB", "前级增益 %+.2f dB"},
    {"line %s: GraphicEQ with %zu points -> 31 bands at their default frequencies, gains "
     "fitted: %.2f dB RMS from 25 Hz to 16 kHz (each band at the curve's value: %.2f dB RMS)",
     "第 %s 行：GraphicEQ 共 %zu 个点 -> 31 个频段位于默认频率，增益已拟合："
     "25 Hz 至 16 kHz 均方根误差 %.2f dB（逐频段取曲线值时为 %.2f dB）"},
    {"line %d: %s %.1f Hz %+.2f dB Q %.3f: part of the fitted GraphicEQ curve",
     "第 %d 行：%s %.1f Hz %+.2f dB Q %.3f：已并入拟合的 GraphicEQ 曲线"},
    {{
        {"line %d: the line is too long; skipped", "第 %d 行：该行过长，已跳过"},
        {"line %d: %s has no valid number; line skipped", "第 %d 行：%s 没有有效数字，已跳过该行"},
        {"line %d: %s is out of range; line skipped", "第 %d 行：%s 超出范围，已跳过该行"},
        {"line %d: %s is missing; line skipped", "第 %d 行：缺少 %s，已跳过该行"},
        {"line %d: no unit given, %s assumed", "第 %d 行：未写单位，按 %s 处理"},
        {"line %d: unit \"%s\" does not fit; line skipped", "第 %d 行：单位“%s”不适用，已跳过该行"},
        {"line %d: cannot read the line%s; skipped", "第 %d 行：无法读取该行%s，已跳过"},
        {"line %d: more than 1000 filters; the rest ignored", "第 %d 行：滤波器超过 1000 个，其余已忽略"},
        {"line %d: more than 20000 GraphicEQ points; the rest ignored",
         "第 %d 行：GraphicEQ 点超过 20000 个，其余已忽略"},
        {"line %d: \"%s\" does not apply to the box; ignored", "第 %d 行：“%s”不适用于本机，已忽略"},
        {"line %d: the section \"Channel: %s\" is for other channels; its filters were skipped",
         "第 %d 行：“Channel: %s”一节用于其他声道，其中的滤波器已跳过"},
    }},
    {"%zu more problems not listed", "另有 %zu 个问题未列出"},
    {"Largest difference between the file's response and the stored result: %.2f dB at %.0f Hz "
     "(every filter the file states, over the 1024 grid points)",
     "文件的响应与存储结果之间的最大差异：%.2f dB，位于 %.0f Hz（包括文件中的所有滤波器，"
     "在 1024 个网格点上）"},
    {"Not in that figure: line %s (lines that could not be read, filters without the values "
     "their response needs, the preamp)",
     "未计入该差异：第 %s 行（无法读取的行、缺少响应所需数值的滤波器、前级增益）"},
    {"The file numbers its filters 1..31: filter N became band N.", "文件为滤波器编号 1..31：滤波器 N 对应频段 N。"},
    {"Nothing in the file could be imported.", "文件中没有可导入的内容。"},
};

// Joins line numbers with commas and no spaces: 3 and 5 give "3,5". No lines give an empty text.
std::string Lines(const std::vector<int>& lines) {
  std::string s;
  for (int l : lines) s += (s.empty() ? "" : ",") + std::to_string(l);
  return s;
}

}  // namespace

// Collects one entry per fact together with its file line, then sorts by line, so the report reads
// in the order of the file whatever the import did first. Language 0 is Chinese, any other value
// English.
std::string FormatImportReport(const FilterImportResult& r, int language) {
  const Texts& t = kTexts;
  const auto L = [language](const Words& words) { return language == 0 ? words.chinese : words.english; };
  std::vector<std::pair<int, std::string>> lines;  // by file line
  for (const ImportedBand& b : r.bands) {
    if (b.line == 0) continue;
    std::string notes;
    if (b.frequencyClamped) notes += L(t.freqClamped);
    if (b.gainClamped) notes += Fmt(L(t.gainClamped), r.limits.minDb, r.limits.maxDb);
    if (b.qClamped) notes += L(t.qClamped);
    const std::string bw = b.qFromBandwidth ? Fmt(L(t.fromBw), b.bandwidthOct) : std::string();
    // Bands count from 0 in the block and from 1 in the text. The drawn q is word / 300 under
    // either convention, because the convention just affects how a file Q becomes a word.
    lines.emplace_back(b.line, Fmt(L(t.band), b.line, "PK", b.fileFrequency, b.fileGain, b.fileQ,
                                   bw.c_str(), b.band + 1, b.frequency, b.gain / 100.0,
                                   QText(b.qWord).c_str(), b.qWord / 300.0, notes.c_str()));
  }
  for (const ImportedCrossover& x : r.crossovers) {
    const std::string type(CrossoverTypeText(x.type));
    const std::string slope(CrossoverSlopeText(x.slope));
    // MapCrossover records at least one line for a crossover, so front() is valid. A cascade
    // appears at the place of its first filter.
    lines.emplace_back(x.lines.front(),
                       Fmt(L(t.crossover), Lines(x.lines).c_str(), x.highPass ? "HP" : "LP",
                           x.fileFrequency, x.fileSlopeDb, x.fileQ,
                           x.highPass ? L(t.highPass) : L(t.lowPass), x.frequency, type.c_str(),
                           slope.c_str(), x.frequencyClamped ? L(t.freqClamped) : ""));
  }
  for (const NotImported& n : r.notImported) {
    std::string what;
    if (n.reason == NotImportedReason::Preamp) {
      what = Fmt(L(t.preamp), n.gain);
    } else {
      what = n.typeText;
      if (n.hasFrequency) what += Fmt(" %.1f Hz", n.frequency);
      if (n.hasGain) what += Fmt(" %+.2f dB", n.gain);
      if (n.hasQ) what += Fmt(" Q %.3f", n.q);
    }
    // The empty text fills the second of the two adjacent %s in the format.
    lines.emplace_back(n.line, Fmt(L(t.notImported), n.line, what.c_str(), "",
                                   L(t.reasons[static_cast<std::size_t>(n.reason)])));
  }
  for (const FileFilter& f : r.peakingInCurve) {
    lines.emplace_back(f.line, Fmt(L(t.inCurve), f.line, f.typeText.c_str(), f.frequency, f.gain, f.q));
  }
  if (r.graphicEqFitted) {
    lines.emplace_back(r.graphicEqLines.empty() ? 0 : r.graphicEqLines.front(),
                       Fmt(L(t.graphicEq), Lines(r.graphicEqLines).c_str(), r.graphicEqPoints,
                           r.fitRmsDb, r.naiveRmsDb));
  }
  for (const FileProblem& p : r.problems) {
    const char* format = L(t.problems[static_cast<std::size_t>(p.kind)]);
    std::string detail = p.detail;
    // The text for an unreadable line has its %s directly after a word, so the detail brings its
    // own space and brackets, or vanishes when there is none.
    if (p.kind == FileProblemKind::UnreadableLine && !detail.empty()) detail = " (" + detail + ")";
    // Some of these texts use just the line number; printf evaluates a surplus argument and
    // ignores it, so one call serves all kinds.
    lines.emplace_back(p.line, Fmt(format, p.line, detail.c_str()));
  }
  // Stable, so entries of the same line stay in the order they were collected above.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::string report = Fmt(L(t.header), std::string(ChannelLabel(r.channel)).c_str(),
                           r.format == FilterFileFormat::Rew ? L(t.formatRew) : L(t.formatApo));
  report += '\n';
  report += r.qConvention == QConvention::Response ? L(t.conventionResponse) : L(t.conventionShown);
  report += '\n';
  if (r.bandsByNumber) report += std::string(L(t.byNumber)) + '\n';
  for (const auto& line : lines) report += line.second + '\n';
  if (r.problemsNotListed > 0) report += Fmt(L(t.moreProblems), r.problemsNotListed) + '\n';
  // ImportFilters computes the difference just when something was imported, so the figure is
  // printed under the same condition.
  if (r.AnythingImported()) {
    report += Fmt(L(t.largest), r.largestDifferenceDb, r.largestDifferenceHz) + '\n';
    if (!r.linesNotCompared.empty()) report += Fmt(L(t.notCompared), Lines(r.linesNotCompared).c_str()) + '\n';
  } else {
    report += std::string(L(t.nothing)) + '\n';
  }
  return report;
}

}  // namespace velmora
