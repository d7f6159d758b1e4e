#pragma once
// Frequency responses from impulse responses: the transform of the impulse response
// on a logarithmic grid, smoothed over a fraction of an octave (power average of the
// magnitude, complex average for the phase) or with variable smoothing (1/48 octave
// below 100 Hz widening to 1/3 octave at 10 kHz and above, as room measurements are
// read: fine where the room's modes are, broad where the ear hears the average).

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measure/MeasuredResponse.h"

namespace velmora {

struct Smoothing {
  enum class Kind { None, Octave, Variable };
  Kind kind = Kind::Octave;
  int fraction = 12;  ///< 1/fraction octave for Kind::Octave
};

/// "none", "var" or "1/N" (N 1..96); nothing for any other text.
[[nodiscard]] std::optional<Smoothing> ParseSmoothing(std::string_view text);
[[nodiscard]] std::string SmoothingName(const Smoothing& smoothing);

/// pointsPerOctave frequencies from lo to hi (both included when on the grid).
[[nodiscard]] std::vector<double> LogFrequencies(double loHz, double hiHz, int pointsPerOctave);

/// The response of ir (48 kHz) at frequencyHz, smoothed; the phase is taken with the
/// delay referenceSample removed (so that it shows the response, not the distance).
/// The magnitude is in dB re a transfer of 1.
[[nodiscard]] MeasuredResponse ResponseFromImpulse(std::span<const double> ir,
                                                   std::span<const double> frequencyHz,
                                                   const Smoothing& smoothing,
                                                   double referenceSample = 0.0);

}  // namespace velmora
