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
        // The product written out: std::complex's operator* checks for infinities and
        // NaNs on every call, which costs more than the transform itself.
        const double wr = tw[k * step].real();
        const double wi = inverse ? -tw[k * step].imag() : tw[k * step].imag();
        const Complex u = data[start + k];
        const Complex x = data[start + k + half];
        const Complex v(x.real() * wr - x.imag() * wi, x.real() * wi + x.imag() * wr);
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

namespace {

// The spectrum of n real samples (n a power of two >= 4) from one complex transform of
// half the size: even samples in the real part, odd ones in the imaginary part, then
// the two half spectra separated and combined.
template <typename T>
std::vector<Complex> HalfSizeRealSpectrum(std::span<const T> x, std::size_t n) {
  const std::size_t m = n / 2;
  std::vector<Complex> z(m);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t i = 2 * k;
    const double re = i < x.size() ? static_cast<double>(x[i]) : 0.0;
    const double im = i + 1 < x.size() ? static_cast<double>(x[i + 1]) : 0.0;
    z[k] = Complex(re, im);
  }
  Fft(z, false);
  const std::vector<Complex>& tw = Twiddles(n);
  std::vector<Complex> out(n);
  for (std::size_t k = 0; k <= m; ++k) {
    const Complex a = z[k % m];
    const Complex b = std::conj(z[(m - k) % m]);
    const Complex even = (a + b) * 0.5;
    const Complex odd = (a - b) * Complex(0.0, -0.5);
    const Complex w = k < m ? tw[k] : Complex(-1.0, 0.0);
    const Complex wo(w.real() * odd.real() - w.imag() * odd.imag(), w.real() * odd.imag() + w.imag() * odd.real());
    out[k] = even + wo;
    if (k > 0 && k < m) out[n - k] = std::conj(out[k]);
  }
  return out;
}

template <typename T>
std::vector<Complex> AnyRealSpectrum(std::span<const T> x, std::size_t n) {
  if (n >= 4 && (n & (n - 1)) == 0) return HalfSizeRealSpectrum(x, n);
  std::vector<Complex> data(n);
  for (std::size_t i = 0; i < x.size() && i < n; ++i) data[i] = static_cast<double>(x[i]);
  Fft(data, false);
  return data;
}

}  // namespace

std::vector<Complex> RealSpectrum(std::span<const double> x, std::size_t n) { return AnyRealSpectrum(x, n); }

std::vector<Complex> RealSpectrum(std::span<const float> x, std::size_t n) { return AnyRealSpectrum(x, n); }

std::vector<double> InverseToReal(std::vector<Complex> spectrum) {
  const std::size_t n = spectrum.size();
  if (n < 4 || (n & (n - 1)) != 0) {
    Fft(spectrum, true);
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = spectrum[i].real();
    return out;
  }
  // The real part of the inverse is the inverse of the spectrum's Hermitian part, which
  // one transform of half the size gives: X[k] = E[k] + W^k O[k], X[k + m] = E[k] - W^k O[k]
  // for the spectra E and O of the even and odd samples.
  const std::size_t m = n / 2;
  const std::vector<Complex>& tw = Twiddles(n);
  auto hermitian = [&](std::size_t k) { return (spectrum[k] + std::conj(spectrum[(n - k) % n])) * 0.5; };
  std::vector<Complex> z(m);
  for (std::size_t k = 0; k < m; ++k) {
    const Complex a = hermitian(k);
    const Complex b = hermitian(k + m);
    const Complex even = (a + b) * 0.5;
    const Complex d = (a - b) * 0.5;
    // O[k] = d / W^k = d * conj(W^k)
    const Complex w = tw[k];
    const Complex odd(d.real() * w.real() + d.imag() * w.imag(), d.imag() * w.real() - d.real() * w.imag());
    z[k] = even + Complex(-odd.imag(), odd.real());
  }
  Fft(z, true);
  std::vector<double> out(n);
  for (std::size_t k = 0; k < m; ++k) {
    out[2 * k] = z[k].real();
    out[2 * k + 1] = z[k].imag();
  }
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
