#pragma once
// Seeded synthetic measurements of a speaker in a car cabin, as a measurement program
// exports them (1/96-octave points from 15 Hz to 22 kHz): cabin gain below 100 Hz, low
// modes, broad mid and treble features, a slow ripple, a treble roll-off and, per seat,
// a few narrow deep cancellations and a small variation of everything. The features are
// bumps in log frequency, not filter shapes, so the fit never sees its own model.
// Header-only so that the tests and the benchmarks share it.

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "measure/AutoEq.h"
#include "measure/MeasuredResponse.h"

namespace velmora::synthetic {

struct Bump {
  double centreHz, gainDb, widthOct;  // widthOct: standard deviation in octaves
};

/// Typical: the features above. Harsh adds six broad deep dips (6..10 dB, 1/12..1/5
/// octave) between 100 Hz and 6 kHz, as reflections off the glass leave them, which cuts
/// cannot fill.
enum class CabinKind { Typical, Harsh };

class CCabin {
 public:
  explicit CCabin(std::uint32_t seed, CabinKind kind = CabinKind::Typical) : m_rng(seed) {
    for (int i = 0; i < 6; ++i) m_bumps.push_back({LogUniform(35, 350), Uniform(2, 8), Uniform(0.05, 0.15)});
    for (int i = 0; i < 3; ++i) m_bumps.push_back({LogUniform(40, 400), -Uniform(2, 5), Uniform(0.05, 0.12)});
    for (int i = 0; i < 12; ++i) {
      const double sign = Uniform(0, 1) < 0.55 ? 1.0 : -1.0;
      m_bumps.push_back({LogUniform(400, 14000), sign * Uniform(1, 5), Uniform(0.06, 0.3)});
    }
    if (kind == CabinKind::Harsh) {
      for (int i = 0; i < 6; ++i) m_bumps.push_back({LogUniform(100, 6000), -Uniform(6, 10), Uniform(0.035, 0.085)});
    }
    m_ripplePhase = Uniform(0, 6.283);
    m_level = Uniform(70, 90);
  }

  /// The response at one seat (seat 0 is the reference seat).
  [[nodiscard]] MeasuredResponse Seat(int seat) {
    std::mt19937 rng(static_cast<std::uint32_t>(seat * 7919 + 13) ^ m_rng());
    auto uni = [&](double a, double b) {
      return a + (b - a) * (static_cast<double>(rng()) / 4294967296.0);
    };
    std::vector<Bump> bumps = m_bumps;
    for (Bump& b : bumps) {
      b.gainDb *= uni(0.8, 1.2);
      b.centreHz *= std::exp2(uni(-0.03, 0.03));
    }
    // Cancellations: narrow and deep, somewhere else at every seat.
    for (int i = 0; i < 2; ++i) bumps.push_back({std::exp(uni(std::log(150.0), std::log(6000.0))), -uni(10, 18), uni(0.008, 0.015)});
    MeasuredResponse r;
    for (double f = 15.0; f <= 22000.0; f *= std::exp2(1.0 / 96.0)) {
      double db = m_level;
      db += 10.0 * std::log10(1.0 + std::pow(70.0 / f, 2.0)) * 0.9;  // cabin gain
      db -= 10.0 * std::log10(1.0 + std::pow(f / 15000.0, 4.0));     // treble roll-off
      db += 0.7 * std::sin(std::log2(f) * 2.3 + m_ripplePhase);
      for (const Bump& b : bumps) {
        const double x = std::log2(f / b.centreHz) / b.widthOct;
        db += b.gainDb * std::exp(-0.5 * x * x);
      }
      r.frequencyHz.push_back(f);
      r.magnitudeDb.push_back(db);
    }
    return r;
  }

 private:
  double Uniform(double a, double b) { return a + (b - a) * (static_cast<double>(m_rng()) / 4294967296.0); }
  double LogUniform(double a, double b) { return std::exp(Uniform(std::log(a), std::log(b))); }

  std::mt19937 m_rng;
  std::vector<Bump> m_bumps;
  double m_ripplePhase = 0.0;
  double m_level = 80.0;
};

}  // namespace velmora::synthetic
