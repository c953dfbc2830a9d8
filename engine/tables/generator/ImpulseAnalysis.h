#pragma once
// Room-acoustics measures of an impulse response: octave-band and high-pass Butterworth
// filters, the backward-integrated energy decay and the reverberation time read from it.
// The table generator shapes the built-in impulse with these measures and the table tests check
// it with them. Double precision, standard library only, not for the audio thread.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace Volmane::tables::analysis {

// One second-order section, direct form I: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2.
struct Section {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

using Cascade = std::vector<Section>;

// Complex gain of a cascade at a normalised angular frequency (radians per sample).
inline std::complex<double> Response(const Cascade& inCascade, double inOmega) {
    const std::complex<double> z1 = std::polar(1.0, -inOmega);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> gain = 1.0;
    for (const Section& s : inCascade) {
        gain *= (s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2);
    }
    return gain;
}

namespace detail {

// Analogue pole to digital pole by the bilinear transform at rate fs.
inline std::complex<double> Bilinear(std::complex<double> inPole, double inRate) {
    const double k = 2.0 * inRate;
    return (k + inPole) / (k - inPole);
}

// Poles of the normalised Butterworth low-pass of the given order (left half plane).
inline std::vector<std::complex<double>> PrototypePoles(int inOrder) {
    std::vector<std::complex<double>> poles;
    for (int k = 0; k < inOrder; ++k) {
        const double angle = std::numbers::pi * (2.0 * k + inOrder + 1) / (2.0 * inOrder);
        poles.push_back(std::polar(1.0, angle));
    }
    return poles;
}

// Sections from the digital poles with positive imaginary part (or real pairs), each with the
// given numerator; the cascade is then scaled to unity gain at inNormOmega.
inline Cascade FromPoles(const std::vector<std::complex<double>>& inPoles, Section inNumerator,
                         double inNormOmega) {
    Cascade cascade;
    std::vector<std::complex<double>> reals;
    for (const auto& p : inPoles) {
        if (p.imag() > 1e-12) {
            Section s = inNumerator;
            s.a1 = -2.0 * p.real();
            s.a2 = std::norm(p);
            cascade.push_back(s);
        } else if (std::abs(p.imag()) <= 1e-12) {
            reals.push_back(p);
        }
    }
    for (std::size_t i = 0; i + 1 < reals.size(); i += 2) {
        Section s = inNumerator;
        s.a1 = -(reals[i].real() + reals[i + 1].real());
        s.a2 = reals[i].real() * reals[i + 1].real();
        cascade.push_back(s);
    }
    const double gain = std::abs(Response(cascade, inNormOmega));
    cascade.front().b0 /= gain;
    cascade.front().b1 /= gain;
    cascade.front().b2 /= gain;
    return cascade;
}

} // namespace detail

// Butterworth band-pass between inLow and inHigh (pre-warped), of order 2 * inPrototypeOrder.
inline Cascade BandPass(double inLow, double inHigh, double inRate, int inPrototypeOrder = 3) {
    const double w1 = 2.0 * inRate * std::tan(std::numbers::pi * inLow / inRate);
    const double w2 = 2.0 * inRate * std::tan(std::numbers::pi * inHigh / inRate);
    const double w0 = std::sqrt(w1 * w2);
    const double bandwidth = w2 - w1;
    std::vector<std::complex<double>> poles;
    for (const auto& p : detail::PrototypePoles(inPrototypeOrder)) {
        const std::complex<double> pb = p * bandwidth;
        const std::complex<double> root = std::sqrt(pb * pb - 4.0 * w0 * w0);
        poles.push_back(detail::Bilinear((pb + root) * 0.5, inRate));
        poles.push_back(detail::Bilinear((pb - root) * 0.5, inRate));
    }
    const double centreOmega = 2.0 * std::atan(w0 / (2.0 * inRate));
    return detail::FromPoles(poles, Section{1.0, 0.0, -1.0, 0.0, 0.0}, centreOmega);
}

// Octave band around inCentre: edges at centre / sqrt 2 and centre * sqrt 2, sixth order.
inline Cascade OctaveBandPass(double inCentre, double inRate) {
    return BandPass(inCentre / std::numbers::sqrt2, inCentre * std::numbers::sqrt2, inRate, 3);
}

// Butterworth high-pass of the given (even) order with its -3 dB point at inCutoff.
inline Cascade HighPass(double inCutoff, double inRate, int inOrder = 4) {
    const double wc = 2.0 * inRate * std::tan(std::numbers::pi * inCutoff / inRate);
    std::vector<std::complex<double>> poles;
    for (const auto& p : detail::PrototypePoles(inOrder)) {
        poles.push_back(detail::Bilinear(wc / p, inRate));
    }
    return detail::FromPoles(poles, Section{1.0, -2.0, 1.0, 0.0, 0.0}, std::numbers::pi);
}

// Butterworth low-pass of the given (even) order with its -3 dB point at inCutoff.
inline Cascade LowPass(double inCutoff, double inRate, int inOrder = 4) {
    const double wc = 2.0 * inRate * std::tan(std::numbers::pi * inCutoff / inRate);
    std::vector<std::complex<double>> poles;
    for (const auto& p : detail::PrototypePoles(inOrder)) {
        poles.push_back(detail::Bilinear(wc * p, inRate));
    }
    return detail::FromPoles(poles, Section{1.0, 2.0, 1.0, 0.0, 0.0}, 0.0);
}

template <typename T>
std::vector<double> Filter(const Cascade& inCascade, const std::vector<T>& inSignal) {
    std::vector<double> signal(inSignal.begin(), inSignal.end());
    for (const Section& s : inCascade) {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (double& v : signal) {
            const double y = s.b0 * v + s.b1 * x1 + s.b2 * x2 - s.a1 * y1 - s.a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = y;
            v = y;
        }
    }
    return signal;
}

template <typename T>
double Energy(const std::vector<T>& inSignal, std::size_t inBegin = 0,
              std::size_t inEnd = static_cast<std::size_t>(-1)) {
    double sum = 0.0;
    inEnd = std::min(inEnd, inSignal.size());
    for (std::size_t i = inBegin; i < inEnd; ++i) {
        sum += static_cast<double>(inSignal[i]) * static_cast<double>(inSignal[i]);
    }
    return sum;
}

// Backward-integrated energy (Schroeder): entry n is the energy from sample n to the end, in dB
// relative to the whole signal's energy (0 dB at n = 0).
template <typename T>
std::vector<double> EnergyDecayDb(const std::vector<T>& inSignal) {
    std::vector<double> decay(inSignal.size());
    double sum = 0.0;
    for (std::size_t i = inSignal.size(); i-- > 0;) {
        sum += static_cast<double>(inSignal[i]) * static_cast<double>(inSignal[i]);
        decay[i] = sum;
    }
    const double total = decay.empty() ? 0.0 : decay[0];
    for (double& d : decay) {
        d = d > 0.0 ? 10.0 * std::log10(d / total) : -400.0;
    }
    return decay;
}

// Time in seconds at which the decay curve first falls to inLevelDb (linear between samples);
// the signal's duration when it never does.
inline double TimeToLevel(const std::vector<double>& inDecayDb, double inLevelDb, double inRate) {
    for (std::size_t i = 1; i < inDecayDb.size(); ++i) {
        if (inDecayDb[i] <= inLevelDb) {
            const double fraction = (inDecayDb[i - 1] - inLevelDb) / (inDecayDb[i - 1] - inDecayDb[i]);
            return (static_cast<double>(i - 1) + fraction) / inRate;
        }
    }
    return static_cast<double>(inDecayDb.size()) / inRate;
}

// Reverberation time: the least-squares slope of the decay curve between its first arrivals at
// inUpperDb and inLowerDb, extrapolated to a 60 dB decay.
inline double ReverberationTime(const std::vector<double>& inDecayDb, double inRate,
                                double inUpperDb = -5.0, double inLowerDb = -25.0) {
    const double begin = TimeToLevel(inDecayDb, inUpperDb, inRate) * inRate;
    const double end = TimeToLevel(inDecayDb, inLowerDb, inRate) * inRate;
    const auto first = static_cast<std::size_t>(std::ceil(begin));
    const auto last = std::min(static_cast<std::size_t>(end), inDecayDb.size() - 1);
    double n = 0.0, st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    for (std::size_t i = first; i <= last; ++i) {
        const double t = static_cast<double>(i) / inRate;
        n += 1.0;
        st += t;
        sy += inDecayDb[i];
        stt += t * t;
        sty += t * inDecayDb[i];
    }
    if (n < 2.0) {
        return 0.0;
    }
    const double slope = (n * sty - st * sy) / (n * stt - st * st); // dB per second
    return slope < 0.0 ? -60.0 / slope : 0.0;
}

} // namespace Volmane::tables::analysis
