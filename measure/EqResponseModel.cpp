/*
 * Evaluates EQ bands and crossovers in dB over a fixed frequency grid, with slopes for fitting.
 * CModelGrid computes the sines and cosines once, so evaluating a section afterwards takes only
 * multiplications and one power ratio per point. Parameters become biquad coefficients through
 * ComputeCoefficients, and these are then evaluated at every grid point. The base class derives
 * slopes from repeated BandDb calls, which works for any model, while the drawn model
 * differentiates the coefficients instead and needs just one pass over the grid.
 */
#include "measure/EqResponseModel.h"

#include <cmath>

#include "effect/FilterResponse.h"

namespace velmora {
namespace {

constexpr double kTwoPi = 6.28318530717958;
// Turns a natural logarithm of a power ratio into dB, about 4.343 per unit.
constexpr double kDbPerLn = 10.0 / 2.302585092994046;  // 10 / ln 10
constexpr double kMinCornerHz = 20.0;
constexpr double kMaxCornerHz = 19999.0;
constexpr double kMinActiveSlope = 0.01;

// A second-order section whose leading denominator coefficient is 1 and therefore not stored. The
// defaults pass the signal unchanged. The same struct also carries derivatives, where that
// constant 1 contributes nothing.
struct Coefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

Coefficients PeakingCoefficients(double frequencyHz, double gainDb, double q) {
  FilterSection s;
  s.kind = SectionKind::Band;
  s.shape = ResponseShape::Peaking;
  s.frequency = frequencyHz;
  s.gain = gainDb;
  s.q = q;
  ComputeCoefficients(s);
  return {s.b0, s.b1, s.b2, s.a1, s.a2};
}

// step is the whole distance between hi and lo, so callers pass twice the offset they applied to
// each side.
Coefficients Difference(const Coefficients& hi, const Coefficients& lo, double step) {
  const double k = 1.0 / step;
  return {(hi.b0 - lo.b0) * k, (hi.b1 - lo.b1) * k, (hi.b2 - lo.b2) * k, (hi.a1 - lo.a1) * k,
          (hi.a2 - lo.a2) * k};
}

// 10 log10(pn / pd). Far from its centre a band is within a few thousandths of a dB of
// flat: there ln(1 + u), u = (pn - pd) / pd, is its series to u^4 (the rest is below
// 1e-15), which costs far less than the logarithm the points near the centre take.
inline double PowerRatioDb(double pn, double pd) {
  // For pn = 1.0005 and pd = 1, u is 0.0005 and the series gives about 0.00217 dB; for pn = 2 the
  // logarithm gives 3.01 dB.
  const double u = (pn - pd) / pd;
  if (std::fabs(u) < 1e-3) return kDbPerLn * (u * (1.0 - u * (0.5 - u * (1.0 / 3.0 - u * 0.25))));
  return kDbPerLn * std::log(pn / pd);
}

// dB of the section at every grid point, scaled.
void SectionDb(const Coefficients& c, const CModelGrid& grid, double scale, std::span<double> out) {
  const double* c1 = grid.Cos1();
  const double* s1 = grid.Sin1();
  const double* c2 = grid.Cos2();
  const double* s2 = grid.Sin2();
  for (std::size_t i = 0; i < grid.Size(); ++i) {
    const double nr = c.b0 + c.b1 * c1[i] + c.b2 * c2[i];
    const double ni = c.b1 * s1[i] + c.b2 * s2[i];
    const double dr = 1.0 + c.a1 * c1[i] + c.a2 * c2[i];
    const double di = c.a1 * s1[i] + c.a2 * s2[i];
    out[i] = scale * PowerRatioDb(nr * nr + ni * ni, dr * dr + di * di);
  }
}

}  // namespace

CModelGrid::CModelGrid(std::vector<double> frequencyHz) : m_hz(std::move(frequencyHz)) {
  const std::size_t n = m_hz.size();
  m_cos1.resize(n);
  m_sin1.resize(n);
  m_cos2.resize(n);
  m_sin2.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = kTwoPi * m_hz[i] / kResponseSampleRate;
    // The angles are negative because a delay of one sample is exp(-jw); the second pair belongs
    // to the two-sample delay.
    m_cos1[i] = std::cos(-w);
    m_sin1[i] = std::sin(-w);
    m_cos2[i] = std::cos(-2.0 * w);
    m_sin2[i] = std::sin(-2.0 * w);
  }
}

// The fallback for a model that supplies only BandDb: one call for the curve and two for each of
// the three slopes, seven in all. Each output span needs room for the whole grid.
void IEqResponseModel::BandDbAndSlopes(const EqBand& band, const CModelGrid& grid,
                                       std::span<double> db, std::span<double> dLogF,
                                       std::span<double> dGain, std::span<double> dLogQ) const {
  BandDb(band, grid, db);
  const std::size_t n = grid.Size();
  std::vector<double> hi(n), lo(n);
  // hi and lo are scratch space shared by the three calls, and each call overwrites them
  // completely.
  auto central = [&](EqBand up, EqBand down, double step, std::span<double> out) {
    BandDb(up, grid, hi);
    BandDb(down, grid, lo);
    for (std::size_t i = 0; i < n; ++i) out[i] = (hi[i] - lo[i]) / step;
  };
  constexpr double kLogStep = 1e-4;
  constexpr double kGainStep = 1e-3;
  EqBand up = band, down = band;
  // Scaling by exp(+-step) moves ln f by exactly that step, so the result is dB per unit of ln f
  // at any frequency. q is treated likewise, while gain moves in plain dB.
  up.frequencyHz *= std::exp(kLogStep);
  down.frequencyHz *= std::exp(-kLogStep);
  central(up, down, 2.0 * kLogStep, dLogF);
  // Both copies start again from the band, so that only one parameter differs at a time.
  up = band;
  down = band;
  up.gainDb += kGainStep;
  down.gainDb -= kGainStep;
  central(up, down, 2.0 * kGainStep, dGain);
  up = band;
  down = band;
  up.q *= std::exp(kLogStep);
  down.q *= std::exp(-kLogStep);
  central(up, down, 2.0 * kLogStep, dLogQ);
}

void CDrawnEqModel::BandDb(const EqBand& band, const CModelGrid& grid, std::span<double> out) const {
  SectionDb(PeakingCoefficients(band.frequencyHz, band.gainDb, band.q), grid, 1.0, out);
}

// The coefficients' derivatives come from central differences (five numbers each); the
// dB's derivative at every point then follows from them exactly:
// d(10 log10(|N|^2/|D|^2)) = 10/ln10 (d|N|^2/|N|^2 - d|D|^2/|D|^2).
void CDrawnEqModel::BandDbAndSlopes(const EqBand& band, const CModelGrid& grid,
                                    std::span<double> db, std::span<double> dLogF,
                                    std::span<double> dGain, std::span<double> dLogQ) const {
  constexpr double kLogStep = 1e-5;
  constexpr double kGainStep = 1e-4;
  const double f = band.frequencyHz, g = band.gainDb, q = band.q;
  const Coefficients c = PeakingCoefficients(f, g, q);
  // One factor serves frequency and q, as both are stepped in their logarithm.
  const double fu = std::exp(kLogStep);
  const Coefficients cf = Difference(PeakingCoefficients(f * fu, g, q),
                                     PeakingCoefficients(f / fu, g, q), 2.0 * kLogStep);
  const Coefficients cg = Difference(PeakingCoefficients(f, g + kGainStep, q),
                                     PeakingCoefficients(f, g - kGainStep, q), 2.0 * kGainStep);
  const Coefficients cq = Difference(PeakingCoefficients(f, g, q * fu),
                                     PeakingCoefficients(f, g, q / fu), 2.0 * kLogStep);
  const double* c1 = grid.Cos1();
  const double* s1 = grid.Sin1();
  const double* c2 = grid.Cos2();
  const double* s2 = grid.Sin2();
  for (std::size_t i = 0; i < grid.Size(); ++i) {
    const double nr = c.b0 + c.b1 * c1[i] + c.b2 * c2[i];
    const double ni = c.b1 * s1[i] + c.b2 * s2[i];
    const double dr = 1.0 + c.a1 * c1[i] + c.a2 * c2[i];
    const double di = c.a1 * s1[i] + c.a2 * s2[i];
    const double pn = nr * nr + ni * ni;
    const double pd = dr * dr + di * di;
    db[i] = PowerRatioDb(pn, pd);
    // The 2 comes from differentiating the squares: d(nr^2 + ni^2) = 2 (nr dnr + ni dni). These
    // factors are shared by the three slopes at this point.
    const double invN = 2.0 * kDbPerLn / pn;
    const double invD = 2.0 * kDbPerLn / pd;
    auto slope = [&](const Coefficients& d) {
      const double dnr = d.b0 + d.b1 * c1[i] + d.b2 * c2[i];
      const double dni = d.b1 * s1[i] + d.b2 * s2[i];
      // Unlike dr there is no leading 1 here, because the derivative of that constant is zero.
      const double ddr = d.a1 * c1[i] + d.a2 * c2[i];
      const double ddi = d.a1 * s1[i] + d.a2 * s2[i];
      return (nr * dnr + ni * dni) * invN - (dr * ddr + di * ddi) * invD;
    };
    dLogF[i] = slope(cf);
    dGain[i] = slope(cg);
    dLogQ[i] = slope(cq);
  }
}

void CDrawnEqModel::CrossoverDb(const EffectBlock& block, int channel, const CModelGrid& grid,
                                std::span<double> out) const {
  const std::size_t n = grid.Size();
  // out starts at zero and both filters add to it, so with both of them off the result is flat at
  // 0 dB.
  for (std::size_t i = 0; i < n; ++i) out[i] = 0.0;
  std::vector<double> one(n);
  for (const bool highPass : {true, false}) {
    const CrossoverArgs args = highPass ? HighPassArgs(block, channel) : LowPassArgs(block, channel);
    // A corner outside 20 to 19999 Hz, or a slope under 0.01 dB per octave in size, means the
    // filter is off.
    if (args.frequency < kMinCornerHz || args.frequency > kMaxCornerHz ||
        std::fabs(args.slopeDbPerOct) < kMinActiveSlope) {
      continue;
    }
    FilterSection s;
    s.kind = highPass ? SectionKind::HighPass : SectionKind::LowPass;
    s.shape = args.shape;
    s.frequency = args.frequency;
    s.gain = args.slopeDbPerOct;
    s.q = args.q;
    ComputeCoefficients(s);
    // One section stands for -12 dB per octave and other slopes scale its dB curve: at -24 the
    // factor is 2, so a point at -3 dB becomes -6 dB.
    SectionDb({s.b0, s.b1, s.b2, s.a1, s.a2}, grid, args.slopeDbPerOct / -12.0, one);
    for (std::size_t i = 0; i < n; ++i) out[i] += one[i];
  }
}

const IEqResponseModel& DrawnEqModel() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const CDrawnEqModel model;
  return model;
}

// Filters in series multiply, so their dB values add. Bands at exactly 0 dB are skipped as they
// change nothing, and no bands at all give a flat 0 dB curve.
std::vector<double> BandsDb(const IEqResponseModel& model, std::span<const EqBand> bands,
                            const CModelGrid& grid) {
  std::vector<double> sum(grid.Size(), 0.0), one(grid.Size());
  for (const EqBand& b : bands) {
    if (b.gainDb == 0.0) continue;
    model.BandDb(b, grid, one);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += one[i];
  }
  return sum;
}

}  // namespace velmora
