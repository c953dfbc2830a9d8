#include "engine/instrument/modules/AuxEnvelopeDetector.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr double kRail = 13.0;
constexpr double kInputScale = 5.0;
constexpr double kDiodeSlope = 21.95293291183702;

// The network's 1e-5 term, as the single-precision value the coefficients are built from.
constexpr double kNetworkTerm = static_cast<double>(1e-5f);

// A decaying state is zeroed before it becomes denormal.
constexpr double kTinyState = 1e-20;

inline void FlushTiny(double& ioState) noexcept
{
    if (std::fabs(ioState) < kTinyState) {
        ioState = 0.0f;
    }
}

} // namespace

AuxEnvelopeDetector::AuxEnvelopeDetector()
    : UnitModule("AuxEnvelopeDetector", kInputCount, kOutputCount, {})
{
}

void AuxEnvelopeDetector::Release() {}

void AuxEnvelopeDetector::OnSampleRateChange(float inRate)
{
    const float fs = inRate;

    const float k = 0.094f * fs;
    const float a = 1.0f / (k + 1.0f);
    mF2 = 2.0f * a;
    mF1 = (1.0f - k) * a;

    const double b = 1.88e-7 * static_cast<double>(fs) * static_cast<double>(fs);
    const float z = static_cast<float>(kNetworkTerm + b);
    mQ1 = static_cast<float>((kNetworkTerm - b) * static_cast<double>(mF2));

    const float d = (z + 3.14e-6f * fs) * a;
    mQ0 = d;
    mQ2 = (z - 3.14e-6f * fs) * a;

    mR = 1.0f / d;
    mT0 = 4.1129526e-9f * mR + 0.045553185f;
    mD0 = -5.04e-9f * mR;
    mK = 0.045552f / (470.0f * d + 1.0f);
    mLd = std::log(5.532139e-8f * mR + 2.6001053e-5f) + 1.1064278e-7f * mR + 2.6001053e-5f;
}

void AuxEnvelopeDetector::OnReset()
{
    mS0 = 0.0;
    mS1 = 0.0;
    mS2 = 0.0;
}

bool AuxEnvelopeDetector::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    if (frames <= 0) {
        return true;
    }
    const float* in = (ioData.mInputs != nullptr && ioData.mInputCount > 0) ? ioData.mInputs[0] : nullptr;
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;

    // The detector network's gain at 0 Hz is about 1e-4 of its coefficients, below what single
    // precision resolves from sample to sample: the states and the arithmetic of each sample are
    // carried in double precision, or the resting level and the release drift away from the
    // circuit's (a release about 15 % too fast).
    double s0 = mS0;
    double s1 = mS1;
    double s2 = mS2;
    const double r = mR;
    const double t0 = mT0;
    const double k = mK;
    const double d0 = mD0;
    const double ld = mLd;
    const double q0 = mQ0;
    const double q1 = mQ1;
    const double q2 = mQ2;
    const double f1 = mF1;
    const double f2 = mF2;
    for (int32_t j = 0; j < frames; ++j) {
        const double x = in != nullptr ? in[j] : 0.0;
        const double q = r * s0;
        const double u = kInputScale * x;

        // The input is rectified around the diode's threshold.
        const double threshold = q + t0;
        const double sigma = u > threshold ? 1.0 : (u == threshold ? 0.0 : -1.0);

        // The diode current.
        double i = static_cast<float>(std::max((sigma * u + q) * kDiodeSlope + ld, 0.0));
        i = i * k - q + d0;

        // Detector stage.
        const double h = q0 * i + s0;
        s0 = q1 * i - f2 * h + s1;
        s1 = q2 * i - f1 * h;

        // Output stage.
        const double y = std::clamp(f2 * i + s2, -kRail, kRail);
        s2 = f2 * i - f1 * y;
        FlushTiny(s0);
        FlushTiny(s1);
        FlushTiny(s2);
        if (out != nullptr) {
            out[j] = static_cast<float>(y);
        }
    }
    mS0 = s0;
    mS1 = s1;
    mS2 = s2;
    return true;
}

} // namespace Volmane::HalvernEngine
