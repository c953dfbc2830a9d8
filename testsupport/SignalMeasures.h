#pragma once
// Measures of rendered audio that tests assert on: level, peak, clean samples (finite, not
// subnormal) and the fundamental frequency of a steady stretch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace testsupport {

inline double Rms(const std::vector<float>& inSignal, size_t inBegin, size_t inEnd)
{
    inEnd = std::min(inEnd, inSignal.size());
    if (inBegin >= inEnd)
        return 0.0;
    double energy = 0.0;
    for (size_t i = inBegin; i < inEnd; ++i)
        energy += static_cast<double>(inSignal[i]) * inSignal[i];
    return std::sqrt(energy / static_cast<double>(inEnd - inBegin));
}

inline float Peak(const std::vector<float>& inSignal)
{
    float peak = 0.0f;
    for (const float sample : inSignal)
        peak = std::max(peak, std::fabs(sample));
    return peak;
}

// Every sample is a finite number and no sample is subnormal.
inline bool IsClean(const std::vector<float>& inSignal)
{
    return std::all_of(inSignal.begin(), inSignal.end(),
                       [](float v) { return std::isfinite(v) && std::fpclassify(v) != FP_SUBNORMAL; });
}

// The fundamental of a stretch of signal: the first strong peak of its normalised
// autocorrelation between 40 Hz and 2 kHz, refined by a parabola through its neighbours.
inline double FundamentalFrequency(const std::vector<float>& inSignal, size_t inBegin, size_t inEnd, double inRate)
{
    inEnd = std::min(inEnd, inSignal.size());
    const size_t minLag = static_cast<size_t>(inRate / 2000.0);
    const size_t maxLag = static_cast<size_t>(inRate / 40.0);
    if (inEnd <= inBegin + 2 * maxLag)
        return 0.0;
    const size_t length = inEnd - inBegin - maxLag;
    auto correlation = [&](size_t inLag) {
        double sum = 0.0, a = 0.0, b = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double x = inSignal[inBegin + i], y = inSignal[inBegin + i + inLag];
            sum += x * y;
            a += x * x;
            b += y * y;
        }
        return a > 0.0 && b > 0.0 ? sum / std::sqrt(a * b) : 0.0;
    };
    std::vector<double> values(maxLag + 2, 0.0);
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag + 1; ++lag) {
        values[lag] = correlation(lag);
        best = std::max(best, values[lag]);
    }
    // The first local maximum that comes close to the best one (octave errors avoided).
    for (size_t lag = minLag + 1; lag <= maxLag; ++lag) {
        if (values[lag] >= 0.9 * best && values[lag] >= values[lag - 1] && values[lag] >= values[lag + 1]) {
            const double left = values[lag - 1], centre = values[lag], right = values[lag + 1];
            const double denominator = left - 2.0 * centre + right;
            const double shift = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
            return inRate / (static_cast<double>(lag) + shift);
        }
    }
    return 0.0;
}

} // namespace testsupport
