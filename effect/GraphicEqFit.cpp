/*
 * Finds gains for the default EQ bands whose summed drawn response comes close to a target curve
 * in the least-squares sense. FitDefaultBands works on the import grid points between the two
 * given frequencies and repeats a Gauss-Newton step: linearise around the current gains, solve for
 * a change within the limits, and take it only if the error falls. The residuals, derivatives and
 * trial steps all come from BandResponse, so the fit sees the same curves that
 * DefaultBandsResponse sums for stored gains.
 */
#include "effect/GraphicEqFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "effect/FilterImport.h"

namespace velmora {
namespace {

constexpr double kGridPi = 3.14159265358979;
// The stored Q word is hundredths, and the drawn Q is a third of it, hence the division by 300.
constexpr double kDrawnQ = block_default::kEqQ / 300.0;
constexpr int kMaxIterations = 30;
constexpr int kSweeps = 300;
constexpr double kStep = 0.05;  // dB, for the numerical derivative

// Drawn dB response of default band k at gain dB on the import grid (only the points
// in use).
void BandResponse(int k, double gainDb, const std::vector<int>& points, std::vector<double>& out) {
  // out is indexed like points, not like the grid. A gain of practically zero leaves it all zeros
  // without evaluating a section, which makes the flat start of the fit cheap.
  out.assign(points.size(), 0.0);
  if (std::fabs(gainDb) < 1e-9) return;
  FilterSection s;
  s.kind = SectionKind::Band;
  s.shape = ResponseShape::Peaking;
  s.frequency = kDefaultEqFrequencies[static_cast<std::size_t>(k)];
  s.gain = gainDb;
  s.q = kDrawnQ;
  ComputeCoefficients(s);
  // Needs a grid that is already built: on an unset one this call does nothing, and s.response
  // would be empty in the loop below.
  ComputeSectionResponse(s, FilterImportGrid());
  for (std::size_t i = 0; i < points.size(); ++i) {
    out[i] = s.response[static_cast<std::size_t>(points[i])];
  }
}

double Error(const std::vector<std::vector<double>>& responses, const std::vector<double>& target) {
  double e = 0.0;
  for (std::size_t i = 0; i < target.size(); ++i) {
    double sum = -target[i];
    for (const auto& r : responses) sum += r[i];
    e += sum * sum;
  }
  return e;
}

}  // namespace

std::array<double, kResponsePoints> DefaultBandsResponse(
    const std::array<std::int16_t, kEqBandCount>& gains) {
  std::array<double, kResponsePoints> sum{};
  std::vector<int> all(kResponsePoints);
  for (int i = 0; i < kResponsePoints; ++i) all[static_cast<std::size_t>(i)] = i;
  std::vector<double> r;
  for (int k = 0; k < kEqBandCount; ++k) {
    const double db = gains[static_cast<std::size_t>(k)] / 100.0;
    // Gains are whole hundredths of a dB, so this leaves out only those stored as 0; a stored 1
    // gives 0.01 and is drawn.
    if (std::fabs(db) < 0.01) continue;  // the drawing leaves such a band out
    BandResponse(k, db, all, r);
    for (std::size_t i = 0; i < sum.size(); ++i) sum[i] += r[i];
  }
  return sum;
}

GraphicEqFit FitDefaultBands(const GraphicEqFitInput& input) {
  const ResponseGrid& grid = FilterImportGrid();
  std::vector<int> points;
  std::vector<double> target;
  for (int i = 0; i < kResponsePoints; ++i) {
    // Turns radians per sample into Hz: pi corresponds to 24000 Hz, so pi / 2 gives 12000.
    const double hz = grid.omega[static_cast<std::size_t>(i)] * (kResponseSampleRate / 2.0) / kGridPi;
    if (hz < input.fromHz || hz > input.toHz) continue;
    points.push_back(i);
    target.push_back(input.target[static_cast<std::size_t>(i)]);
  }
  // minDb must not exceed maxDb, since std::clamp requires ordered bounds.
  const double lo = input.limits.minDb, hi = input.limits.maxDb;
  constexpr auto kN = static_cast<std::size_t>(kEqBandCount);
  std::array<double, kN> g{};
  std::vector<std::vector<double>> responses(kN);
  for (std::size_t k = 0; k < kN; ++k) BandResponse(static_cast<int>(k), g[k], points, responses[k]);
  double error = Error(responses, target);

  GraphicEqFit fit;
  std::vector<std::vector<double>> jac(kN);
  std::vector<double> up, down;
  for (int iter = 0; iter < kMaxIterations; ++iter) {
    fit.iterations = iter + 1;
    // Residual and Jacobian (central differences) at g.
    std::vector<double> residual(target.size());
    for (std::size_t i = 0; i < target.size(); ++i) {
      double sum = -target[i];
      for (const auto& r : responses) sum += r[i];
      residual[i] = sum;
    }
    for (std::size_t k = 0; k < kN; ++k) {
      BandResponse(static_cast<int>(k), g[k] + kStep, points, up);
      BandResponse(static_cast<int>(k), g[k] - kStep, points, down);
      jac[k].resize(points.size());
      // Slope in dB of curve per dB of gain: 3.04 above and 2.95 below give 0.09 / 0.1 = 0.9. It
      // is measured anew in each iteration because the response is not linear in the gain.
      for (std::size_t i = 0; i < points.size(); ++i) jac[k][i] = (up[i] - down[i]) / (2.0 * kStep);
    }
    // Normal equations of the linearised problem: min |J d + r|^2 with lo <= g + d <= hi.
    std::array<std::array<double, kN>, kN> h{};
    std::array<double, kN> b{};
    for (std::size_t a = 0; a < kN; ++a) {
      for (std::size_t c = a; c < kN; ++c) {
        double s = 0.0;
        for (std::size_t i = 0; i < points.size(); ++i) s += jac[a][i] * jac[c][i];
        h[a][c] = h[c][a] = s;
      }
      double s = 0.0;
      for (std::size_t i = 0; i < points.size(); ++i) s += jac[a][i] * residual[i];
      b[a] = s;
    }
    std::array<double, kN> d{};
    for (int sweep = 0; sweep < kSweeps; ++sweep) {
      double moved = 0.0;
      for (std::size_t k = 0; k < kN; ++k) {
        // A band with no effect on the chosen points has a zero diagonal; skipping it avoids the
        // division and leaves its gain unchanged.
        if (h[k][k] <= 1e-12) continue;
        double grad = b[k];
        for (std::size_t c = 0; c < kN; ++c) grad += h[k][c] * d[c];
        // Moves one band to its best value with the others held, then limits it: with g at 4 dB
        // and a maximum of 6, d can be at most 2. Later bands in the sweep already use the new
        // value.
        const double next = std::clamp(d[k] - grad / h[k][k], lo - g[k], hi - g[k]);
        moved = std::max(moved, std::fabs(next - d[k]));
        d[k] = next;
      }
      if (moved < 1e-6) break;
    }
    // Take the step, halving it while it does not lower the error.
    bool improved = false;
    // Tries the scales 1, 1/2 and so on down to 1/32. If none lowers the error, g stays as it was
    // and the fit ends.
    for (double scale = 1.0; scale > 1.0 / 64.0; scale /= 2.0) {
      std::array<double, kN> trial{};
      std::vector<std::vector<double>> trialResponses(kN);
      for (std::size_t k = 0; k < kN; ++k) {
        trial[k] = std::clamp(g[k] + scale * d[k], lo, hi);
        BandResponse(static_cast<int>(k), trial[k], points, trialResponses[k]);
      }
      const double e = Error(trialResponses, target);
      if (e < error) {
        const double gain = error - e;
        g = trial;
        responses = std::move(trialResponses);
        error = e;
        // A very small gain is still kept, but it counts as no improvement, so the outer loop
        // stops.
        improved = gain > 1e-9 * (1.0 + error);
        break;
      }
    }
    if (!improved) break;
  }
  for (std::size_t k = 0; k < kN; ++k) {
    const double stored = std::round(g[k] * 100.0);
    // Stored in hundredths of a dB, -3.456 becoming -346. The bounds are rounded inwards so that
    // rounding cannot pass a limit: with a maximum of 6.006, 601 is cut to 600. The 1e-9 keeps a
    // product just under a whole number from losing a step.
    fit.gains[k] = static_cast<std::int16_t>(
        std::clamp(stored, std::ceil(lo * 100.0 - 1e-9), std::floor(hi * 100.0 + 1e-9)));
  }
  return fit;
}

}  // namespace velmora
