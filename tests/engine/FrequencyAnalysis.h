// Small spectrum helpers for the sound-module tests.
#pragma once

#include <cmath>
#include <complex>
#include <utility>
#include <vector>

namespace spectrum {

constexpr double kPi = 3.14159265358979323846;

// In-place radix-2 FFT; x.size() must be a power of two.
inline void fft(std::vector<std::complex<double>>& x) {
    const size_t n = x.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1.0;
            for (size_t k = 0; k < len / 2; ++k, w *= step) {
                const std::complex<double> u = x[i + k], v = x[i + k + len / 2] * w;
                x[i + k] = u + v;
                x[i + k + len / 2] = u - v;
            }
        }
    }
}

// Magnitudes of bins 0..n/2-1 of s (n = s.size(), a power of two) under a Blackman-Harris window,
// whose side lobes lie below -92 dB.
inline std::vector<double> blackmanHarris(const std::vector<float>& s) {
    const size_t n = s.size();
    std::vector<std::complex<double>> x(n);
    for (size_t i = 0; i < n; ++i) {
        const double a = 2.0 * kPi * static_cast<double>(i) / static_cast<double>(n - 1);
        x[i] = s[i] * (0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a));
    }
    fft(x);
    std::vector<double> mag(n / 2);
    for (size_t k = 0; k < n / 2; ++k) mag[k] = std::abs(x[k]);
    return mag;
}

// Mean power (dB) in [lowHz, highHz] from averaged Hann-windowed 1024-point spectra (Welch).
inline double bandPowerDb(const std::vector<float>& s, double rate, double lowHz, double highHz) {
    constexpr size_t n = 1024;
    const size_t first = static_cast<size_t>(lowHz * n / rate);
    const size_t last = static_cast<size_t>(highHz * n / rate);
    double sum = 0.0;
    int bins = 0;
    std::vector<std::complex<double>> x(n);
    for (size_t at = 0; at + n <= s.size(); at += n / 2) {
        for (size_t i = 0; i < n; ++i)
            x[i] = s[at + i] * (0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / n));
        fft(x);
        for (size_t k = first; k <= last && k < n / 2; ++k, ++bins) sum += std::norm(x[k]);
    }
    return 10.0 * std::log10(sum / (bins > 0 ? bins : 1));
}

}  // namespace spectrum
