#include "measure/Fft.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>

namespace velmora {
namespace {

// exp(-2 pi i k / n) for k < n / 2, kept per size: the sines are the expensive part of
// a transform of the sizes the measurement uses again and again.
const std::vector<Complex>& Twiddles(std::size_t n) {
  static std::mutex mutex;
  static std::map<std::size_t, std::unique_ptr<std::vector<Complex>>> tables;
  const std::lock_guard lock(mutex);
  auto& slot = tables[n];
  if (!slot) {
    auto table = std::make_unique<std::vector<Complex>>(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
      (*table)[k] = Complex(std::cos(angle), std::sin(angle));
    }
    slot = std::move(table);
  }
  return *slot;
}

}  // namespace

std::size_t NextPowerOfTwo(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

bool Fft(std::vector<Complex>& data, bool inverse) {
  const std::size_t n = data.size();
  if (n == 0 || (n & (n - 1)) != 0) return false;
  if (n == 1) return true;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; (j & bit) != 0; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(data[i], data[j]);
  }
  const std::vector<Complex>& tw = Twiddles(n);
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    const std::size_t step = n / len;
    for (std::size_t start = 0; start < n; start += len) {
      for (std::size_t k = 0; k < half; ++k) {
        Complex w = tw[k * step];
        if (inverse) w = std::conj(w);
        const Complex u = data[start + k];
        const Complex v = data[start + k + half] * w;
        data[start + k] = u + v;
        data[start + k + half] = u - v;
      }
    }
  }
  if (inverse) {
    const double scale = 1.0 / static_cast<double>(n);
    for (Complex& c : data) c *= scale;
  }
  return true;
}

std::vector<Complex> RealSpectrum(std::span<const double> x, std::size_t n) {
  std::vector<Complex> data(n);
  for (std::size_t i = 0; i < x.size() && i < n; ++i) data[i] = x[i];
  Fft(data, false);
  return data;
}

std::vector<Complex> RealSpectrum(std::span<const float> x, std::size_t n) {
  std::vector<Complex> data(n);
  for (std::size_t i = 0; i < x.size() && i < n; ++i) data[i] = x[i];
  Fft(data, false);
  return data;
}

std::vector<double> InverseToReal(std::vector<Complex> spectrum) {
  Fft(spectrum, true);
  std::vector<double> out(spectrum.size());
  for (std::size_t i = 0; i < spectrum.size(); ++i) out[i] = spectrum[i].real();
  return out;
}

std::vector<double> Convolve(std::span<const double> a, std::span<const double> b) {
  if (a.empty() || b.empty()) return {};
  const std::size_t length = a.size() + b.size() - 1;
  const std::size_t n = NextPowerOfTwo(length);
  // Both real signals in one complex transform: a in the real part, b in the imaginary.
  std::vector<Complex> data(n);
  for (std::size_t i = 0; i < a.size(); ++i) data[i].real(a[i]);
  for (std::size_t i = 0; i < b.size(); ++i) data[i].imag(b[i]);
  Fft(data, false);
  std::vector<Complex> product(n);
  for (std::size_t k = 0; k < n; ++k) {
    const Complex z = data[k];
    const Complex zc = std::conj(data[(n - k) % n]);
    const Complex fa = (z + zc) * 0.5;
    const Complex fb = (z - zc) * Complex(0.0, -0.5);
    product[k] = fa * fb;
  }
  std::vector<double> out = InverseToReal(std::move(product));
  out.resize(length);
  return out;
}

}  // namespace velmora
