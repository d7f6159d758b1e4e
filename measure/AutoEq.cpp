#include "measure/AutoEq.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <optional>
#include <string>

#include "effect/Conversions.h"
#include "effect/FilterImport.h"
#include "effect/FilterResponse.h"

namespace velmora {
namespace {

constexpr int kAnalysisPerOctave = 96;
constexpr int kFitPerOctave = 24;
constexpr int kCeilingPerOctave = 48;
constexpr int kResidualPerOctave = 12;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
// A dip is the stretch where the raw average lies this far below its smoothed self.
constexpr double kDipEdgeDb = 3.0;
// The fitted range must span at least a third of an octave.
constexpr double kMinFitOctaves = 1.0 / 3.0;
// How far below the range's median (measured minus target) a roll-off at its ends lies
// before it counts as outside the band the speaker plays (dB).
constexpr double kPlayedBandDb = 6.0;
// Band centres may sit this far (octaves) outside the fitted range.
constexpr double kCentreMarginOctaves = 0.25;
constexpr double kGridMarginOctaves = 1.0;
// Errors smaller than this are not worth a band of their own (dB).
constexpr double kMinBandErrorDb = 0.2;
constexpr double kFirstRoundErrorDb = 1.0;
// Weight of the ceiling's excess against the fit's error (the excess is squared).
constexpr double kCeilingWeight = 30.0;
// Weight of the bands' own dB against the fit's error (both squared) in a cuts-only fit.
constexpr double kCutsFlatWeight = 0.005;
// A band whose gain ends below this (dB) is dropped and left flat.
constexpr double kDropGainDb = 0.02;
constexpr int kJointIterations = 20;
constexpr int kFirstJointIterations = 10;
// The joint refinement stops when a step gains less than this fraction of the cost.
constexpr double kConverged = 1e-4;
// Slopes (dB per unit of a parameter) below this leave a point out of a band's products.
constexpr double kSlopeFloor = 1e-4;
constexpr double kRelativeSlopeFloor = 1e-3;
constexpr int kBandIterations = 4;
// Tries per Levenberg-Marquardt step, the damping growing fourfold after each refusal.
constexpr int kAttempts = 10;

double Lerp(double a, double b, double t) { return a + (b - a) * t; }

// y at x on a polyline of rising xs, held beyond the ends.
double InterpolateAt(const std::vector<double>& xs, const std::vector<double>& ys, double x) {
  if (xs.empty()) return 0.0;
  if (x <= xs.front()) return ys.front();
  if (x >= xs.back()) return ys.back();
  const auto it = std::upper_bound(xs.begin(), xs.end(), x);
  const std::size_t hi = static_cast<std::size_t>(it - xs.begin());
  const std::size_t lo = hi - 1;
  const double t = (x - xs[lo]) / (xs[hi] - xs[lo]);
  return Lerp(ys[lo], ys[hi], t);
}

double PowerOf(double db) { return std::pow(10.0, db / 10.0); }
double DbOfPower(double power) { return 10.0 * std::log10(std::max(power, 1e-30)); }

// 1/fraction-octave smoothing in power of values on a 1/perOctave grid.
std::vector<double> SmoothDb(const std::vector<double>& db, int perOctave, int fraction) {
  const std::size_t n = db.size();
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + PowerOf(db[i]);
  const int half = std::max(0, perOctave / (2 * std::max(1, fraction)));
  std::vector<double> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i >= static_cast<std::size_t>(half) ? i - static_cast<std::size_t>(half) : 0;
    const std::size_t hi = std::min(n - 1, i + static_cast<std::size_t>(half));
    out[i] = DbOfPower((prefix[hi + 1] - prefix[lo]) / static_cast<double>(hi - lo + 1));
  }
  return out;
}

struct DipSpan {
  std::size_t first = 0, last = 0;  // grid indexes, inclusive
  double depth = 0.0;
  std::size_t deepest = 0;
};

// Stretches of the grid where smooth - raw exceeds kDipEdgeDb.
std::vector<DipSpan> DipSpans(const std::vector<double>& raw, const std::vector<double>& smooth) {
  std::vector<DipSpan> spans;
  bool in = false;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const double d = smooth[i] - raw[i];
    if (d > kDipEdgeDb) {
      if (!in) spans.push_back({i, i, d, i});
      in = true;
      DipSpan& s = spans.back();
      s.last = i;
      if (d > s.depth) {
        s.depth = d;
        s.deepest = i;
      }
    } else {
      in = false;
    }
  }
  return spans;
}

// The channel's measurements on one grid: the power average and its smoothing, and the
// narrow deep dips the fit must leave alone.
struct PreparedMeasurement {
  std::vector<double> hz, raw, smooth;
  std::vector<NarrowDip> dips;
};

bool UsableResponse(const MeasuredResponse& r) {
  if (r.frequencyHz.size() < 2 || r.magnitudeDb.size() != r.frequencyHz.size()) return false;
  for (std::size_t i = 0; i < r.frequencyHz.size(); ++i) {
    if (!std::isfinite(r.frequencyHz[i]) || !std::isfinite(r.magnitudeDb[i]) ||
        r.frequencyHz[i] <= 0.0) {
      return false;
    }
    if (i > 0 && !(r.frequencyHz[i] > r.frequencyHz[i - 1])) return false;
  }
  return true;
}

std::optional<PreparedMeasurement> Prepare(const AutoEqInput& input, int fraction,
                                           AutoEqResult& result) {
  std::string& error = result.error;
  if (input.seats.empty()) {
    error = "there is no measurement";
    result.reason = AutoEqReason::NoMeasurement;
    return std::nullopt;
  }
  double lo = 0.0, hi = std::numeric_limits<double>::infinity();
  for (std::size_t s = 0; s < input.seats.size(); ++s) {
    const MeasuredResponse& r = input.seats[s];
    if (!UsableResponse(r)) {
      error = "measurement " + std::to_string(s + 1) +
              " has fewer than two points or points that do not rise in frequency";
      result.reason = AutoEqReason::MeasurementUnusable;
      result.measurement = static_cast<int>(s + 1);
      return std::nullopt;
    }
    lo = std::max(lo, r.frequencyHz.front());
    hi = std::min(hi, r.frequencyHz.back());
  }
  lo = std::max(lo, kLowestHz / 2.0);
  hi = std::min(hi, 24000.0);
  if (!(hi > lo * std::exp2(kMinFitOctaves))) {
    error = "the measurements have less than a third of an octave in common";
    result.reason = AutoEqReason::NoCommonRange;
    return std::nullopt;
  }
  PreparedMeasurement m;
  m.hz = LogGrid(lo, hi, kAnalysisPerOctave);
  const std::size_t n = m.hz.size();
  std::vector<std::vector<double>> seatDb(input.seats.size(), std::vector<double>(n));
  std::vector<double> power(n, 0.0);
  for (std::size_t s = 0; s < input.seats.size(); ++s) {
    for (std::size_t i = 0; i < n; ++i) {
      seatDb[s][i] = InterpolateDb(input.seats[s], m.hz[i]);
      power[i] += PowerOf(seatDb[s][i]);
    }
  }
  m.raw.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    m.raw[i] = DbOfPower(power[i] / static_cast<double>(input.seats.size()));
  }
  m.smooth = SmoothDb(m.raw, kAnalysisPerOctave, fraction);

  // A dip counts as narrow when its stretch is shorter than the smoothing's width.
  const double smoothingOctaves = 1.0 / fraction;
  std::vector<std::vector<double>> seatSmooth;
  for (const auto& db : seatDb) seatSmooth.push_back(SmoothDb(db, kAnalysisPerOctave, fraction));
  const int seats = static_cast<int>(input.seats.size());
  const int needed = std::max(2, (2 * seats + 2) / 3);
  for (const DipSpan& span : DipSpans(m.raw, m.smooth)) {
    const double octaves = static_cast<double>(span.last - span.first + 1) / kAnalysisPerOctave;
    if (span.depth < kNarrowDipDepthDb || octaves >= smoothingOctaves) continue;
    int showing = 0;
    for (int s = 0; s < seats; ++s) {
      const std::size_t a = span.first >= 2 ? span.first - 2 : 0;
      const std::size_t b = std::min(n - 1, span.last + 2);
      double deepest = 0.0;
      for (std::size_t i = a; i <= b; ++i) {
        deepest = std::max(deepest, seatSmooth[static_cast<std::size_t>(s)][i] -
                                        seatDb[static_cast<std::size_t>(s)][i]);
      }
      if (deepest > kDipEdgeDb) ++showing;
    }
    if (seats >= 2 && showing >= needed) continue;  // confirmed: a real part of the response
    NarrowDip dip;
    // The stretch reaches half a grid step past its outer points.
    const double halfStep = std::exp2(-0.5 / kAnalysisPerOctave);
    dip.lowHz = m.hz[span.first] * halfStep;
    dip.highHz = m.hz[span.last] / halfStep;
    dip.centreHz = m.hz[span.deepest];
    dip.depthDb = span.depth;
    dip.seatsShowing = showing;
    m.dips.push_back(dip);
  }
  return m;
}

bool InDip(const std::vector<NarrowDip>& dips, double hz) {
  for (const NarrowDip& d : dips) {
    if (hz >= d.lowHz && hz <= d.highHz) return true;
  }
  return false;
}

// The grid with points across every dip added, so that the ceiling over a dip is held
// inside it and not only where the grid happens to fall.
std::vector<double> WithDipPoints(std::vector<double> hz, const std::vector<NarrowDip>& dips) {
  constexpr int kPointsPerDip = 9;
  for (const NarrowDip& d : dips) {
    for (int i = 0; i < kPointsPerDip; ++i) {
      hz.push_back(d.lowHz * std::pow(d.highHz / d.lowHz, i / (kPointsPerDip - 1.0)));
    }
  }
  std::sort(hz.begin(), hz.end());
  return hz;
}

double TargetDb(const MeasuredResponse& target, double hz) {
  return target.Empty() ? 0.0 : InterpolateDb(target, hz);
}

// Narrows [lo, hi] to where the speaker plays: from each end, the points whose smoothed
// response (without what the crossovers take) lies more than kPlayedBandDb below the
// median of the range are the speaker's own roll-off, which the bands cannot and should
// not follow (a cuts-only fit would pull the whole channel down to it). The target does
// not count here: a bass shelf the response lacks is for the bands to make. Only the
// ends are trimmed, and only while a third of an octave is left.
void TrimToPlayedBand(const PreparedMeasurement& m, const AutoEqInput& input,
                      const IEqResponseModel& model, double& lo, double& hi) {
  std::vector<double> hz;
  std::vector<double> smooth;
  for (std::size_t i = 0; i < m.hz.size(); ++i) {
    if (m.hz[i] >= lo && m.hz[i] <= hi) {
      hz.push_back(m.hz[i]);
      smooth.push_back(m.smooth[i]);
    }
  }
  if (hz.size() < 3) return;
  const CModelGrid grid(hz);
  std::vector<double> crossover(hz.size());
  model.CrossoverDb(input.block, input.channel, grid, crossover);
  std::vector<double> error(hz.size());
  for (std::size_t i = 0; i < hz.size(); ++i) {
    error[i] = smooth[i] - crossover[i];
  }
  std::vector<double> sorted = error;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double floor = sorted[sorted.size() / 2] - kPlayedBandDb;
  std::size_t first = 0, last = hz.size() - 1;
  while (first < last && error[first] < floor) ++first;
  while (last > first && error[last] < floor) --last;
  if (hz[last] >= hz[first] * std::exp2(kMinFitOctaves)) {
    if (first > 0) lo = hz[first];
    if (last + 1 < hz.size()) hi = hz[last];
  }
}

// Solves a x = b for a symmetric positive definite a (n x n, row-major) in place by
// Cholesky; false when a is not positive definite.
bool SolveSpd(std::vector<double>& a, std::vector<double>& b, std::size_t n) {
  // Dot product of two rows' first count entries, in four lanes.
  auto dot = [](const double* x, const double* y, std::size_t count) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4) {
      s0 += x[k] * y[k];
      s1 += x[k + 1] * y[k + 1];
      s2 += x[k + 2] * y[k + 2];
      s3 += x[k + 3] * y[k + 3];
    }
    for (; k < count; ++k) s0 += x[k] * y[k];
    return (s0 + s1) + (s2 + s3);
  };
  for (std::size_t j = 0; j < n; ++j) {
    const double* rj = &a[j * n];
    const double d2 = a[j * n + j] - dot(rj, rj, j);
    if (!(d2 > 0.0)) return false;
    const double d = std::sqrt(d2);
    a[j * n + j] = d;
    for (std::size_t i = j + 1; i < n; ++i) {
      a[i * n + j] = (a[i * n + j] - dot(&a[i * n], rj, j)) / d;
    }
  }
  for (std::size_t i = 0; i < n; ++i) b[i] = (b[i] - dot(&a[i * n], b.data(), i)) / a[i * n + i];
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t k = i + 1; k < n; ++k) s -= a[k * n + i] * b[k];
    b[i] = s / a[i * n + i];
  }
  return true;
}

struct Bounds {
  double logFLow, logFHigh, gainLow, gainHigh, logQLow, logQHigh;
};

// The fit on a 1/24-octave grid around the fitted range: points inside the fitted range
// (and outside the protected dips) carry the error, every point carries the ceiling.
class CBandFitter {
 public:
  CBandFitter(const IEqResponseModel& model, const CModelGrid& grid, std::vector<double> weight,
              std::vector<double> measured, std::vector<double> target,
              std::vector<double> ceiling, bool boosts, const Bounds& bounds)
      : m_model(model), m_grid(grid), m_weight(std::move(weight)),
        m_measured(std::move(measured)), m_target(std::move(target)),
        m_ceiling(std::move(ceiling)), m_boosts(boosts), m_bounds(bounds),
        m_n(grid.Size()), m_eq(m_n, 0.0) {}

  void Run(int maxBands) {
    m_offset = InitialOffset();
    // A second round fills the bands the first left free where the joint refinement
    // uncovered errors; it ends when no band was added.
    // With boosts, the first round places only bands for errors above
    // kFirstRoundErrorDb, so that the cuts leave bands for the boosts.
    for (int round = 0; round < 2; ++round) {
      const std::size_t before = m_bands.size();
      const double threshold = round == 0 && m_boosts ? kFirstRoundErrorDb : kMinBandErrorDb;
      Greedy(maxBands, false, threshold);
      if (m_boosts) Greedy(maxBands, true, threshold);
      if (round > 0 && m_bands.size() == before) break;
      Joint(round == 0 ? kFirstJointIterations : kJointIterations);
      DropFlat();
    }
  }

  [[nodiscard]] const std::vector<EqBand>& Bands() const { return m_bands; }

 private:
  // Error at point i before the offset: measured + eq - target.
  [[nodiscard]] double Error(std::size_t i) const {
    return m_measured[i] + m_eq[i] - m_target[i];
  }

  // Cuts-only fits start low, so that the cuts bring the peaks down to the level of the
  // response's body; with boosts the median is the natural level.
  [[nodiscard]] double InitialOffset() const {
    std::vector<double> e;
    for (std::size_t i = 0; i < m_n; ++i) {
      if (m_weight[i] > 0.0) e.push_back(m_measured[i] - m_target[i]);
    }
    if (e.empty()) return 0.0;
    std::sort(e.begin(), e.end());
    const double at = m_boosts ? 0.5 : 0.25;
    return e[static_cast<std::size_t>(at * static_cast<double>(e.size() - 1))];
  }

  void Recompute() {
    m_eq = BandsDb(m_model, m_bands, m_grid);
  }

  [[nodiscard]] EqBand Clamp(EqBand b) const {
    b.frequencyHz = std::exp(std::clamp(std::log(b.frequencyHz), m_bounds.logFLow, m_bounds.logFHigh));
    b.gainDb = std::clamp(b.gainDb, m_bounds.gainLow, m_bounds.gainHigh);
    b.q = std::exp(std::clamp(std::log(b.q), m_bounds.logQLow, m_bounds.logQHigh));
    return b;
  }

  // Places bands one at a time at the largest remaining error of one sign.
  void Greedy(int maxBands, bool boost, double threshold) {
    std::vector<char> tried(m_n, 0);
    while (static_cast<int>(m_bands.size()) < maxBands) {
      std::size_t at = m_n;
      double worst = threshold;
      for (std::size_t i = 0; i < m_n; ++i) {
        if (m_weight[i] <= 0.0 || tried[i]) continue;
        const double e = Error(i) - m_offset;
        const double size = boost ? -e : e;
        if (boost && m_ceiling[i] - m_eq[i] < kMinBandErrorDb) continue;
        if (size > worst) {
          worst = size;
          at = i;
        }
      }
      if (at == m_n) return;
      // Width at half the error's height gives the first Q.
      const double half = worst / 2.0;
      auto size = [&](std::size_t i) { return boost ? m_offset - Error(i) : Error(i) - m_offset; };
      std::size_t left = at, right = at;
      while (left > 0 && m_weight[left - 1] > 0.0 && size(left - 1) > half) --left;
      while (right + 1 < m_n && m_weight[right + 1] > 0.0 && size(right + 1) > half) ++right;
      const double octaves =
          std::max(1.0 / kFitPerOctave, std::log2(m_grid.Hz()[right] / m_grid.Hz()[left]));
      const double ratio = std::exp2(octaves);
      EqBand b;
      b.frequencyHz = m_grid.Hz()[at];
      b.gainDb = boost ? std::min(worst, m_ceiling[at] - m_eq[at]) : -worst;
      b.q = std::sqrt(ratio) / (ratio - 1.0);
      b = Clamp(b);
      b = RefineOne(b);
      for (std::size_t i = (at >= 2 ? at - 2 : 0); i <= std::min(m_n - 1, at + 2); ++i) tried[i] = 1;
      if (std::fabs(b.gainDb) < kDropGainDb) continue;
      m_bands.push_back(b);
      std::vector<double> db(m_n);
      m_model.BandDb(b, m_grid, db);
      for (std::size_t i = 0; i < m_n; ++i) m_eq[i] += db[i];
    }
  }

  // Cost and gradient pieces at a given eq (with offset): returns the cost; fills g
  // (the weight of each point's contribution to J^T r) and w2 (the weight of J^T J).
  double Residuals(const std::vector<double>& eq, double offset, std::vector<double>* g,
                   std::vector<double>* w2) const {
    double cost = 0.0;
    for (std::size_t i = 0; i < m_n; ++i) {
      const double wi = m_weight[i] * m_weight[i];
      const double r = m_measured[i] + eq[i] - m_target[i] - offset;
      // Cuts only, every band is pulled a little towards flat: between fits about as
      // good, the one that lowers the channel less (a cuts-only fit could otherwise
      // follow a roll-off by cutting everything else down to it).
      const double flat = m_boosts ? 0.0 : kCutsFlatWeight;
      double gi = wi * (r + flat * eq[i]), hi = wi * (1.0 + flat);
      cost += wi * (r * r + flat * eq[i] * eq[i]);
      if (m_boosts) {
        const double excess = eq[i] - m_ceiling[i];
        if (excess > 0.0) {
          cost += kCeilingWeight * excess * excess;
          gi += kCeilingWeight * excess;
          hi += kCeilingWeight;
        }
      }
      if (g != nullptr) (*g)[i] = gi;
      if (w2 != nullptr) (*w2)[i] = hi;
    }
    return cost;
  }

  // Levenberg-Marquardt on one band with everything else (and the offset) fixed.
  EqBand RefineOne(EqBand b) {
    std::vector<double> db(m_n), df(m_n), dg(m_n), dq(m_n), g(m_n), w2(m_n), eq(m_n);
    auto eqWith = [&](const EqBand& band, std::vector<double>& values) {
      m_model.BandDb(band, m_grid, values);
      for (std::size_t i = 0; i < m_n; ++i) values[i] += m_eq[i];
    };
    eqWith(b, eq);
    double cost = Residuals(eq, m_offset, nullptr, nullptr);
    double lambda = 1e-2;
    for (int it = 0; it < kBandIterations; ++it) {
      m_model.BandDbAndSlopes(b, m_grid, db, df, dg, dq);
      for (std::size_t i = 0; i < m_n; ++i) eq[i] = m_eq[i] + db[i];
      (void)Residuals(eq, m_offset, &g, &w2);
      const std::array<const std::vector<double>*, 3> cols = {&df, &dg, &dq};
      std::array<double, 9> h{};
      std::array<double, 3> grad{};
      for (std::size_t i = 0; i < m_n; ++i) {
        for (std::size_t a = 0; a < 3; ++a) {
          grad[a] += (*cols[a])[i] * g[i];
          for (std::size_t c = 0; c <= a; ++c) h[a * 3 + c] += (*cols[a])[i] * (*cols[c])[i] * w2[i];
        }
      }
      bool improved = false;
      for (int attempt = 0; attempt < kAttempts && !improved; ++attempt) {
        std::vector<double> a(9), rhs(3);
        for (std::size_t r = 0; r < 3; ++r) {
          for (std::size_t c = 0; c <= r; ++c) a[r * 3 + c] = a[c * 3 + r] = h[r * 3 + c];
          a[r * 3 + r] += lambda * h[r * 3 + r] + 1e-9;
          rhs[r] = -grad[r];
        }
        if (!SolveSpd(a, rhs, 3)) {
          lambda *= 10.0;
          continue;
        }
        EqBand trial = b;
        trial.frequencyHz *= std::exp(rhs[0]);
        trial.gainDb += rhs[1];
        trial.q *= std::exp(rhs[2]);
        trial = Clamp(trial);
        std::vector<double> trialEq(m_n);
        eqWith(trial, trialEq);
        const double c = Residuals(trialEq, m_offset, nullptr, nullptr);
        if (c < cost) {
          improved = true;
          b = trial;
          cost = c;
          lambda = std::max(lambda / 3.0, 1e-6);
        } else {
          lambda *= 4.0;
        }
      }
      if (!improved) break;
    }
    return b;
  }

  // Levenberg-Marquardt on every band and the offset together.
  void Joint(int iterations) {
    const std::size_t nb = m_bands.size();
    if (nb == 0) {
      std::vector<double> eq(m_n, 0.0);
      m_offset = BestOffset(eq);
      return;
    }
    const std::size_t np = 3 * nb + 1;
    std::vector<std::vector<double>> cols(3 * nb, std::vector<double>(m_n));
    std::vector<std::size_t> from(nb), to(nb);
    std::vector<double> db(m_n), g(m_n), w2(m_n), trialEq(m_n), one(m_n);
    Recompute();
    double cost = Residuals(m_eq, m_offset, nullptr, nullptr);
    double lambda = 1e-3;
    for (int it = 0; it < iterations; ++it) {
      std::fill(m_eq.begin(), m_eq.end(), 0.0);
      for (std::size_t b = 0; b < nb; ++b) {
        m_model.BandDbAndSlopes(m_bands[b], m_grid, db, cols[3 * b], cols[3 * b + 1], cols[3 * b + 2]);
        for (std::size_t i = 0; i < m_n; ++i) m_eq[i] += db[i];
        // Where the band's slopes matter (above a small fraction of their largest
        // value): products outside it are left out.
        double largest = 0.0;
        for (std::size_t i = 0; i < m_n; ++i) {
          largest = std::max({largest, std::fabs(cols[3 * b][i]), std::fabs(cols[3 * b + 1][i]),
                              std::fabs(cols[3 * b + 2][i])});
        }
        const double floor = std::max(kSlopeFloor, kRelativeSlopeFloor * largest);
        std::size_t lo = m_n, hi = 0;
        for (std::size_t i = 0; i < m_n; ++i) {
          const double s = std::max({std::fabs(cols[3 * b][i]), std::fabs(cols[3 * b + 1][i]),
                                     std::fabs(cols[3 * b + 2][i])});
          if (s > floor) {
            lo = std::min(lo, i);
            hi = i + 1;
          }
        }
        from[b] = lo < hi ? lo : 0;
        to[b] = lo < hi ? hi : 0;
      }
      (void)Residuals(m_eq, m_offset, &g, &w2);
      std::vector<double> h(np * np, 0.0), grad(np, 0.0);
      // J^T W J by 3 x 3 blocks of band pairs whose supports overlap, one pass each.
      for (std::size_t ba = 0; ba < nb; ++ba) {
        const double* a0 = cols[3 * ba].data();
        const double* a1 = cols[3 * ba + 1].data();
        const double* a2 = cols[3 * ba + 2].data();
        double g0 = 0.0, g1 = 0.0, g2 = 0.0, c0 = 0.0, c1 = 0.0, c2 = 0.0;
        for (std::size_t i = from[ba]; i < to[ba]; ++i) {
          g0 += a0[i] * g[i];
          g1 += a1[i] * g[i];
          g2 += a2[i] * g[i];
          const double wi = m_weight[i] * m_weight[i];
          c0 += a0[i] * wi;
          c1 += a1[i] * wi;
          c2 += a2[i] * wi;
        }
        const std::array<double, 3> gs = {g0, g1, g2}, cs = {c0, c1, c2};
        for (std::size_t r = 0; r < 3; ++r) {
          const std::size_t a = 3 * ba + r;
          grad[a] = gs[r];
          h[a * np + np - 1] = h[(np - 1) * np + a] = -cs[r];
        }
        for (std::size_t bc = 0; bc <= ba; ++bc) {
          const std::size_t lo = std::max(from[ba], from[bc]);
          const std::size_t hi = std::min(to[ba], to[bc]);
          if (lo >= hi) continue;
          const double* b0 = cols[3 * bc].data();
          const double* b1 = cols[3 * bc + 1].data();
          const double* b2 = cols[3 * bc + 2].data();
          std::array<double, 9> block{};
          for (std::size_t i = lo; i < hi; ++i) {
            const double x0 = a0[i] * w2[i], x1 = a1[i] * w2[i], x2 = a2[i] * w2[i];
            block[0] += x0 * b0[i];
            block[1] += x0 * b1[i];
            block[2] += x0 * b2[i];
            block[3] += x1 * b0[i];
            block[4] += x1 * b1[i];
            block[5] += x1 * b2[i];
            block[6] += x2 * b0[i];
            block[7] += x2 * b1[i];
            block[8] += x2 * b2[i];
          }
          for (std::size_t r = 0; r < 3; ++r) {
            for (std::size_t c = 0; c < 3; ++c) {
              const std::size_t a = 3 * ba + r, bcol = 3 * bc + c;
              h[a * np + bcol] = h[bcol * np + a] = block[r * 3 + c];
            }
          }
        }
      }
      double sw = 0.0, sr = 0.0;
      for (std::size_t i = 0; i < m_n; ++i) {
        const double wi = m_weight[i] * m_weight[i];
        sw += wi;
        sr += wi * (m_measured[i] + m_eq[i] - m_target[i] - m_offset);
      }
      h[np * np - 1] = sw;
      grad[np - 1] = -sr;
      // A parameter on a bound that the gradient pushes past it is held there for this
      // step; otherwise the clamped step is no descent and every try is refused.
      for (std::size_t b = 0; b < nb; ++b) {
        const EqBand& band = m_bands[b];
        const std::array<double, 3> value = {std::log(band.frequencyHz), band.gainDb, std::log(band.q)};
        const std::array<double, 3> low = {m_bounds.logFLow, m_bounds.gainLow, m_bounds.logQLow};
        const std::array<double, 3> high = {m_bounds.logFHigh, m_bounds.gainHigh, m_bounds.logQHigh};
        for (std::size_t r = 0; r < 3; ++r) {
          const std::size_t a = 3 * b + r;
          const double tol = 1e-9 * std::max(1.0, std::fabs(value[r]));
          const bool held = (value[r] <= low[r] + tol && grad[a] > 0.0) ||
                            (value[r] >= high[r] - tol && grad[a] < 0.0);
          if (!held) continue;
          for (std::size_t k = 0; k < np; ++k) h[a * np + k] = h[k * np + a] = 0.0;
          h[a * np + a] = 1.0;
          grad[a] = 0.0;
        }
      }

      bool improved = false;
      for (int attempt = 0; attempt < kAttempts && !improved; ++attempt) {
        std::vector<double> a = h, step(np);
        for (std::size_t r = 0; r < np; ++r) {
          a[r * np + r] += lambda * h[r * np + r] + 1e-9;
          step[r] = -grad[r];
        }
        if (!SolveSpd(a, step, np)) {
          lambda *= 10.0;
          continue;
        }
        std::vector<EqBand> trial = m_bands;
        for (std::size_t b = 0; b < nb; ++b) {
          trial[b].frequencyHz *= std::exp(std::clamp(step[3 * b], -0.5, 0.5));
          trial[b].gainDb += step[3 * b + 1];
          trial[b].q *= std::exp(std::clamp(step[3 * b + 2], -1.0, 1.0));
          trial[b] = Clamp(trial[b]);
        }
        const double trialOffset = m_offset + step[np - 1];
        trialEq = BandsDb(m_model, trial, m_grid);
        const double c = Residuals(trialEq, trialOffset, nullptr, nullptr);
        if (c < cost) {
          improved = true;
          const double gain = cost - c;
          m_bands = std::move(trial);
          m_offset = trialOffset;
          m_eq = trialEq;
          lambda = std::max(lambda / 3.0, 1e-7);
          if (gain < kConverged * cost) it = iterations;
          cost = c;
        } else {
          lambda *= 4.0;
        }
      }
      if (!improved) break;
    }
    Recompute();
  }

  [[nodiscard]] double BestOffset(const std::vector<double>& eq) const {
    double sw = 0.0, s = 0.0;
    for (std::size_t i = 0; i < m_n; ++i) {
      const double wi = m_weight[i] * m_weight[i];
      sw += wi;
      s += wi * (m_measured[i] + eq[i] - m_target[i]);
    }
    return sw > 0.0 ? s / sw : 0.0;
  }

  void DropFlat() {
    std::erase_if(m_bands, [](const EqBand& b) { return std::fabs(b.gainDb) < kDropGainDb; });
    Recompute();
  }

  const IEqResponseModel& m_model;
  const CModelGrid& m_grid;
  std::vector<double> m_weight, m_measured, m_target, m_ceiling;
  bool m_boosts;
  Bounds m_bounds;
  std::size_t m_n;
  std::vector<EqBand> m_bands;
  std::vector<double> m_eq;
  double m_offset = 0.0;
};

// The resolution a typed Q can store at word (1 below 1000, 10 below 10000, else 100).
int QResolution(int word) { return word < 1000 ? 1 : (word < 10000 ? 10 : 100); }

struct RoundedBand {
  std::uint16_t frequency = 0;
  std::uint16_t q = 0;
  std::int16_t gain = 0;
};

EqBand ModelBand(const RoundedBand& r) {
  return {static_cast<double>(r.frequency), r.gain / 100.0, r.q / kQWordPerDrawnQ};
}

}  // namespace

std::vector<double> LogGrid(double lowHz, double highHz, int perOctave) {
  std::vector<double> hz;
  if (!(lowHz > 0.0) || !(highHz >= lowHz) || perOctave <= 0) return hz;
  const double octaves = std::log2(highHz / lowHz);
  const auto count = static_cast<std::size_t>(std::floor(octaves * perOctave + 1e-9)) + 1;
  hz.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    hz.push_back(lowHz * std::exp2(static_cast<double>(i) / perOctave));
  }
  return hz;
}

double InterpolateDb(const MeasuredResponse& response, double frequencyHz) {
  const std::vector<double>& f = response.frequencyHz;
  const std::vector<double>& db = response.magnitudeDb;
  if (f.empty() || db.size() != f.size()) return 0.0;
  if (frequencyHz <= f.front()) return db.front();
  if (frequencyHz >= f.back()) return db.back();
  const auto it = std::upper_bound(f.begin(), f.end(), frequencyHz);
  const std::size_t hi = static_cast<std::size_t>(it - f.begin());
  const std::size_t lo = hi - 1;
  const double t = std::log(frequencyHz / f[lo]) / std::log(f[hi] / f[lo]);
  return Lerp(db[lo], db[hi], t);
}

AutoEqResult FitChannelEq(const AutoEqInput& input, const AutoEqOptions& options,
                          const IEqResponseModel& model) {
  AutoEqResult result;
  if (input.channel < 0 || input.channel >= kChannelCount) {
    result.error = "no such channel";
    result.reason = AutoEqReason::NoSuchChannel;
    return result;
  }
  const int fraction = std::clamp(options.smoothingFraction, 1, kAnalysisPerOctave);
  const double qMax = std::clamp(std::isfinite(options.qMax) ? options.qMax : 6.0, kMinDrawnQ, kMaxDrawnQ);
  const double gainLow = std::clamp(options.limits.minDb, -20.0, 0.0);
  const double boostMax = std::isfinite(options.boostMaxDb) ? std::max(0.0, options.boostMaxDb) : 0.0;
  const double gainHigh = std::clamp(std::min(boostMax, options.limits.maxDb), 0.0, 20.0);
  // A target of one point is flat at its level; more must rise in frequency.
  const MeasuredResponse& t = input.target;
  const bool onePoint = t.frequencyHz.size() == 1 && t.magnitudeDb.size() == 1 &&
                        std::isfinite(t.frequencyHz[0]) && t.frequencyHz[0] > 0.0 &&
                        std::isfinite(t.magnitudeDb[0]);
  if (!t.Empty() && !onePoint && !UsableResponse(t)) {
    result.error = "the target has values that are not finite or points that do not rise in frequency";
    result.reason = AutoEqReason::TargetUnusable;
    return result;
  }
  const std::optional<PreparedMeasurement> prepared = Prepare(input, fraction, result);
  if (!prepared) return result;
  const PreparedMeasurement& m = *prepared;
  result.dips = m.dips;

  // The passband the crossovers set, within the wanted range and what was measured.
  double lo = std::max({kLowestHz, m.hz.front(), std::isfinite(options.rangeLowHz) ? options.rangeLowHz : kLowestHz});
  double hi = std::min({kHighestHz, m.hz.back(), std::isfinite(options.rangeHighHz) ? options.rangeHighHz : kHighestHz});
  const CrossoverArgs hp = HighPassArgs(input.block, input.channel);
  const CrossoverArgs lp = LowPassArgs(input.block, input.channel);
  auto on = [](const CrossoverArgs& x) {
    return x.frequency >= 20.0 && x.frequency <= 19999.0 && std::fabs(x.slopeDbPerOct) >= 0.01;
  };
  if (on(hp)) lo = std::max(lo, hp.frequency);
  if (on(lp)) hi = std::min(hi, lp.frequency);
  if (!(hi >= lo * std::exp2(kMinFitOctaves))) {
    result.error = "the range to fit (the passband within the measurement and --range) is "
                   "narrower than a third of an octave";
    result.reason = AutoEqReason::RangeTooNarrow;
    return result;
  }
  if (options.trimToPlayedBand) TrimToPlayedBand(m, input, model, lo, hi);
  result.fitLowHz = lo;
  result.fitHighHz = hi;

  // The fit's grid, its weights, the measured and target values there, the ceiling.
  // The fit's grid reaches an octave beyond the fitted range (for the ceiling near it);
  // the ceiling over the whole audio range is checked again on the rounded bands.
  const double gridLow = std::max(kLowestHz, lo / std::exp2(kGridMarginOctaves));
  const double gridHigh = std::min(kHighestHz, hi * std::exp2(kGridMarginOctaves));
  const CModelGrid grid(WithDipPoints(LogGrid(gridLow, gridHigh, kFitPerOctave), m.dips));
  const std::size_t n = grid.Size();
  std::vector<double> crossover(n);
  model.CrossoverDb(input.block, input.channel, grid, crossover);
  std::vector<double> weight(n, 0.0), measured(n, 0.0), target(n, 0.0), ceiling(n, boostMax);
  for (std::size_t i = 0; i < n; ++i) {
    const double f = grid.Hz()[i];
    const bool dip = InDip(m.dips, f);
    if (dip) ceiling[i] = 0.0;
    measured[i] = InterpolateAt(m.hz, m.smooth, f);
    target[i] = TargetDb(input.target, f) + crossover[i];
    weight[i] = (f >= lo * 0.999999 && f <= hi * 1.000001 && !dip) ? 1.0 : 0.0;
  }
  const double margin = std::exp2(kCentreMarginOctaves);
  const Bounds bounds{std::log(std::max(kLowestHz, lo / margin)),
                      std::log(std::min(kHighestHz, hi * margin)),
                      gainLow,
                      gainHigh,
                      std::log(kMinDrawnQ),
                      std::log(qMax)};
  CBandFitter fitter(model, grid, weight, measured, target, ceiling, gainHigh > 0.0, bounds);
  fitter.Run(kEqBandCount);

  // Rounding to what the box stores.
  std::vector<RoundedBand> rounded;
  const int gainWordLow = static_cast<int>(std::ceil(gainLow * 100.0 - 1e-9));
  const int gainWordHigh = static_cast<int>(std::floor(gainHigh * 100.0 + 1e-9));
  const int qWordHigh = static_cast<int>(std::floor(qMax * kQWordPerDrawnQ + 1e-9));
  for (const EqBand& b : fitter.Bands()) {
    RoundedBand r;
    r.frequency = static_cast<std::uint16_t>(std::clamp(std::lround(b.frequencyHz), 20L, 20000L));
    r.gain = static_cast<std::int16_t>(std::clamp(static_cast<int>(std::lround(b.gainDb * 100.0)),
                                                  gainWordLow, gainWordHigh));
    int q = SnapQWord(b.q * kQWordPerDrawnQ);
    while (q > qWordHigh && q > kQMin) q -= QResolution(q - 1);
    r.q = static_cast<std::uint16_t>(std::max(q, kQMin));
    if (r.gain != 0) rounded.push_back(r);
  }
  std::sort(rounded.begin(), rounded.end(),
            [](const RoundedBand& a, const RoundedBand& b) { return a.frequency < b.frequency; });

  // The ceiling again, on the rounded bands and a finer grid: rounding may have lifted
  // the sum; the boost that contributes most where it is exceeded gives 0.01 dB at a time.
  const CModelGrid dense(WithDipPoints(LogGrid(kLowestHz, kHighestHz, kCeilingPerOctave), m.dips));
  std::vector<double> denseCeiling(dense.Size(), boostMax);
  for (std::size_t i = 0; i < dense.Size(); ++i) {
    if (InDip(m.dips, dense.Hz()[i])) denseCeiling[i] = 0.0;
  }
  auto denseEq = [&](std::vector<std::vector<double>>& each) {
    std::vector<double> sum(dense.Size(), 0.0);
    each.assign(rounded.size(), std::vector<double>(dense.Size()));
    for (std::size_t b = 0; b < rounded.size(); ++b) {
      model.BandDb(ModelBand(rounded[b]), dense, each[b]);
      for (std::size_t i = 0; i < dense.Size(); ++i) sum[i] += each[b][i];
    }
    return sum;
  };
  std::vector<std::vector<double>> each;
  std::vector<double> sum = denseEq(each);
  for (int guard = 0; guard < 100000; ++guard) {
    std::size_t worst = dense.Size();
    double excess = 1e-9;
    for (std::size_t i = 0; i < dense.Size(); ++i) {
      if (sum[i] - denseCeiling[i] > excess) {
        excess = sum[i] - denseCeiling[i];
        worst = i;
      }
    }
    if (worst == dense.Size()) break;
    std::size_t pick = rounded.size();
    double most = 0.0;
    for (std::size_t b = 0; b < rounded.size(); ++b) {
      if (rounded[b].gain > 0 && each[b][worst] > most) {
        most = each[b][worst];
        pick = b;
      }
    }
    if (pick == rounded.size()) break;  // only cuts left: they cannot exceed a ceiling >= 0
    const int step = std::max(1, static_cast<int>(excess * 100.0 / 2.0));
    rounded[pick].gain = static_cast<std::int16_t>(std::max(0, rounded[pick].gain - step));
    model.BandDb(ModelBand(rounded[pick]), dense, each[pick]);
    std::fill(sum.begin(), sum.end(), 0.0);
    for (const auto& e : each) {
      for (std::size_t i = 0; i < dense.Size(); ++i) sum[i] += e[i];
    }
  }
  std::erase_if(rounded, [](const RoundedBand& r) { return r.gain == 0; });
  sum = denseEq(each);
  result.peakBoostDb = rounded.empty() ? 0.0 : *std::max_element(sum.begin(), sum.end());

  result.usedBands = static_cast<int>(rounded.size());
  for (int k = 0; k < kEqBandCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    RoundedBand r{kDefaultEqFrequencies[at], block_default::kEqQ, 0};
    if (at < rounded.size()) r = rounded[at];
    result.frequencyWords[at] = r.frequency;
    result.qWords[at] = r.q;
    result.gainWords[at] = r.gain;
    result.bands[at] = ModelBand(r);
  }

  // The residual on the 1/12-octave grid over the fitted range, after the level offset.
  std::vector<double> residualHz = LogGrid(lo, hi, kResidualPerOctave);
  if (residualHz.back() < hi * 0.999) residualHz.push_back(hi);
  const CModelGrid coarse(residualHz);
  std::vector<double> xo(coarse.Size());
  model.CrossoverDb(input.block, input.channel, coarse, xo);
  std::vector<EqBand> used;
  for (const RoundedBand& r : rounded) used.push_back(ModelBand(r));
  const std::vector<double> eq = BandsDb(model, used, coarse);
  std::vector<double> before(coarse.Size()), after(coarse.Size());
  double sumBefore = 0.0, sumAfter = 0.0;
  int counted = 0;
  for (std::size_t i = 0; i < coarse.Size(); ++i) {
    const double f = coarse.Hz()[i];
    const double base = InterpolateAt(m.hz, m.smooth, f) - TargetDb(input.target, f) - xo[i];
    before[i] = base;
    after[i] = base + eq[i];
    ResidualPoint p;
    p.frequencyHz = f;
    p.inDip = InDip(m.dips, f);
    result.residual.push_back(p);
    if (p.inDip) continue;
    sumBefore += before[i];
    sumAfter += after[i];
    ++counted;
  }
  if (counted == 0) {
    result.error = "every point of the fitted range lies in a narrow dip";
    result.reason = AutoEqReason::AllInDips;
    return result;
  }
  const double offsetBefore = sumBefore / counted;
  result.levelOffsetDb = sumAfter / counted;
  double ssBefore = 0.0, ssAfter = 0.0;
  int within = 0;
  for (std::size_t i = 0; i < coarse.Size(); ++i) {
    ResidualPoint& p = result.residual[i];
    p.residualDb = after[i] - result.levelOffsetDb;
    if (p.inDip) continue;
    ssAfter += p.residualDb * p.residualDb;
    ssBefore += (before[i] - offsetBefore) * (before[i] - offsetBefore);
    result.maxDb = std::max(result.maxDb, std::fabs(p.residualDb));
    if (std::fabs(p.residualDb) <= 1.0) ++within;
  }
  result.rmsDb = std::sqrt(ssAfter / counted);
  result.rmsBeforeDb = std::sqrt(ssBefore / counted);
  result.within1Db = static_cast<double>(within) / counted;
  result.ok = true;
  return result;
}

void StoreFittedBands(const AutoEqResult& result, EffectBlock& block, int channel) {
  if (!result.ok || channel < 0 || channel >= kChannelCount) return;
  namespace off = block_offset;
  for (int k = 0; k < kEqBandCount; ++k) {
    const auto at = static_cast<std::size_t>(k);
    block.SetWord(off::EqFreq(channel, k), result.frequencyWords[at]);
    block.SetWord(off::EqQ(channel, k), result.qWords[at]);
    block.SetWord(off::EqGain(channel, k), static_cast<std::uint16_t>(result.gainWords[at]));
  }
}

}  // namespace velmora
