#pragma once
// The discrete Fourier transform the measurement layer runs on: an iterative radix-2
// transform of complex doubles, and the real-signal helpers built on it (spectra of
// sample buffers, fast convolution). Sizes are powers of two; callers pad.

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace velmora {

using Complex = std::complex<double>;

/// The smallest power of two >= n (1 for n = 0).
[[nodiscard]] std::size_t NextPowerOfTwo(std::size_t n);

/// In-place transform of data (size a power of two; other sizes are left unchanged and
/// answer false). inverse: the inverse transform, scaled by 1/N.
bool Fft(std::vector<Complex>& data, bool inverse);

/// Spectrum of x zero-padded to n points (n a power of two >= x.size()).
[[nodiscard]] std::vector<Complex> RealSpectrum(std::span<const double> x, std::size_t n);
[[nodiscard]] std::vector<Complex> RealSpectrum(std::span<const float> x, std::size_t n);

/// Real part of the inverse transform of spectrum.
[[nodiscard]] std::vector<double> InverseToReal(std::vector<Complex> spectrum);

/// Linear convolution of a and b (length a.size() + b.size() - 1), through the FFT.
[[nodiscard]] std::vector<double> Convolve(std::span<const double> a, std::span<const double> b);

}  // namespace velmora
