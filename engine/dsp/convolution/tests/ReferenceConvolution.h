#pragma once
// Offline double-precision references for the convolution tests.
#include <cmath>
#include <complex>
#include <cstdint>
#include <algorithm>
#include <random>
#include <utility>
#include <vector>


namespace convtest {

// In-place iterative radix-2 complex FFT in double precision (n a power of two).
inline void Fft(std::vector<std::complex<double>>& a, bool inverse)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    const double pi = 3.14159265358979323846;
    // One table of twiddles, each computed directly (not by repeated multiplication).
    std::vector<std::complex<double>> w(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        w[k] = std::polar(1.0, (inverse ? 2.0 : -2.0) * pi * static_cast<double>(k) / static_cast<double>(n));
    for (size_t len = 2; len <= n; len <<= 1) {
        const size_t half = len / 2;
        const size_t stride = n / len;
        for (size_t i = 0; i < n; i += len) {
            for (size_t k = 0; k < half; ++k) {
                // Written out: std::complex's operator* checks for NaNs through a slow call.
                const std::complex<double> u = a[i + k];
                const std::complex<double> b = a[i + k + half];
                const std::complex<double> t = w[k * stride];
                const std::complex<double> v(b.real() * t.real() - b.imag() * t.imag(),
                                             b.real() * t.imag() + b.imag() * t.real());
                a[i + k] = u + v;
                a[i + k + half] = u - v;
            }
        }
    }
}

// Linear convolution of x and h, first outLength samples, by one double-precision FFT (both
// real signals packed into one complex transform).
inline std::vector<double> LinearConvolution(const std::vector<float>& x, const std::vector<float>& h,
                                             size_t outLength)
{
    // Trailing silence of x adds nothing: the transform only has to hold the rest.
    size_t xLength = x.size();
    while (xLength > 0 && x[xLength - 1] == 0.0f)
        --xLength;
    size_t n = 1;
    while (n < std::min(xLength + h.size(), std::max(outLength, h.size())) || n < xLength + h.size() - 1)
        n <<= 1;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = {i < xLength ? double(x[i]) : 0.0, i < h.size() ? double(h[i]) : 0.0};
    Fft(a, false);
    // X[k] = (A[k] + conj A[n-k]) / 2, H[k] = (A[k] - conj A[n-k]) / 2i; product X·H.
    std::vector<std::complex<double>> p(n);
    for (size_t k = 0; k < n; ++k) {
        const std::complex<double> ak = a[k], bk = std::conj(a[(n - k) % n]);
        const std::complex<double> X = (ak + bk) * 0.5;
        const std::complex<double> H = (ak - bk) * std::complex<double>(0.0, -0.5);
        p[k] = {X.real() * H.real() - X.imag() * H.imag(), X.real() * H.imag() + X.imag() * H.real()};
    }
    Fft(p, true);
    std::vector<double> y(outLength, 0.0);
    for (size_t i = 0; i < outLength && i < n; ++i)
        y[i] = p[i].real() / static_cast<double>(n);
    return y;
}

// Error of y against the reference, in dB of the reference's RMS.
inline double ErrorDb(const std::vector<float>& y, const std::vector<double>& ref, size_t begin = 0)
{
    double err = 0.0, sig = 0.0;
    for (size_t i = begin; i < ref.size(); ++i) {
        const double d = double(y[i]) - ref[i];
        err += d * d;
        sig += ref[i] * ref[i];
    }
    if (sig == 0.0)
        return err == 0.0 ? -400.0 : 400.0;
    return 10.0 * std::log10(err / sig);
}

inline std::vector<float> Noise(size_t n, uint32_t seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-scale, scale);
    std::vector<float> v(n);
    for (float& s : v)
        s = dist(rng);
    return v;
}

// A random impulse with an exponential decay, like a room.
inline std::vector<float> DecayingImpulse(size_t n, uint32_t seed)
{
    std::vector<float> v = Noise(n, seed);
    const double rate = std::log(1000.0) / static_cast<double>(n); // -60 dB at the end
    for (size_t i = 0; i < n; ++i)
        v[i] *= static_cast<float>(std::exp(-rate * static_cast<double>(i)));
    return v;
}

} // namespace convtest
