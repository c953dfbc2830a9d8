#include "engine/dsp/effects/Chorus.h"

#include <cmath>
#include <new>

namespace Volmane::dsplibv1 {

namespace {

constexpr float kTwoPi = 6.2831855f;

struct ExponentialTableData {
    float mValues[MoogModularChorus::kTableSize];
    ExponentialTableData() noexcept {
        for (int i = 0; i < MoogModularChorus::kTableSize; ++i) {
            mValues[i] = static_cast<float>(std::pow(4.0, 2.0 * i / 8191.0 - 1.0));
        }
    }
};

inline float WrapPhase(float inPhase) noexcept {
    return inPhase - kTwoPi * static_cast<float>(static_cast<int32_t>(inPhase * 0.15915494f));
}

} // namespace

const float* MoogModularChorus::ExponentialTable() noexcept {
    static const ExponentialTableData table; // thread-safe one-time initialisation
    return table.mValues;
}

void MoogModularChorus::Line::Clear() noexcept {
    mUpper = kLineLength;
    mLast = kLineLength;
    mWrittenSinceClear = 0;
}

void MoogModularChorus::Line::Write(float inSample) noexcept {
    mSamples[mUpper] = inSample;
    mSamples[mUpper - kLineLength] = inSample;
    mLast = mUpper;
    if (++mUpper >= 2 * kLineLength) {
        mUpper = kLineLength;
    }
    if (mWrittenSinceClear <= kLineLength) {
        ++mWrittenSinceClear;
    }
}

float MoogModularChorus::Line::ReadQuadratic(float inDelaySeconds, float inRate) const noexcept {
    float d = inDelaySeconds * inRate;
    // Reads stay far inside the line (at most about 0.144 s); the limit only guards the indices.
    d = d < 0.0f ? 0.0f : (d > static_cast<float>(kLineLength - 3) ? static_cast<float>(kLineLength - 3) : d);
    const int32_t k = static_cast<int32_t>(d);
    const double f = static_cast<double>(d) - k;
    const int32_t j = mLast - k;
    // Offset o back from the newest sample is live only when it was written since the clear.
    const auto at = [this](int32_t inIndex, int32_t inOffset) -> double {
        return inOffset < mWrittenSinceClear ? static_cast<double>(mSamples[inIndex]) : 0.0;
    };
    const double result = 0.5 * f * (f - 1.0) * at(j, k) + (1.0 - f * f) * at(j - 1, k + 1) +
                          0.5 * f * (f + 1.0) * at(j - 2, k + 2);
    return static_cast<float>(result);
}

MoogModularChorus::MoogModularChorus() {
    for (Line& line : mLines) {
        line.mSamples.reset(new (std::nothrow) float[2 * kLineLength]);
        line.Clear();
    }
}

void MoogModularChorus::Initialise() noexcept {
    mPrepared = true;
    ClearParameters();
    Reset();
}

void MoogModularChorus::Reset() noexcept {
    for (Line& line : mLines) {
        line.Clear();
    }
    mTable = ExponentialTable();
    mSmoothDryWet = 0.0f;
}

float MoogModularChorus::VoiceFactor(float inSine) const noexcept {
    const float x = (inSine * mSmoothAmount + 1.0f) * 4095.5f;
    const float a = std::floor(x);
    const float u = x - a;
    const int32_t ia = static_cast<int32_t>(a);
    const int32_t ib = static_cast<int32_t>(std::ceil(x));
    return u * mTable[ib] + (1.0f - u) * mTable[ia];
}

int32_t MoogModularChorus::Process(const float* const* inInputs, uint32_t, float* const* outOutputs, uint32_t,
                                   const KernelContext& inContext) noexcept {
    if (!HasLines()) {
        return eKernelNotReady; // the lines could not be allocated at construction
    }
    const float rate = inContext.mSampleRate;
    if (Refresh()) {
        float* v = mCopies;
        v[eType] = std::floor(2.0f * v[eType] + 0.5f);
        v[eRate] = 8.46f * v[eRate] + 0.04f;
        v[eAmount] = 0.4f * v[eAmount];
        v[eDelay] = 0.025f * v[eDelay];
        v[eStereoRate] = 1.5f * v[eStereoRate];
        mQ = static_cast<float>(1.0 - std::exp(-1.0 / static_cast<double>(0.02f * rate)));
    }
    const float* v = mCopies;
    const float voiceType = v[eType];
    const float stereoIncrement = kTwoPi * v[eStereoRate] / rate;
    const float increments[3] = {kTwoPi * v[eRate] / rate, 4.442883f * v[eRate] / rate, 2.2214415f * v[eRate] / rate};
    const int voices = voiceType == 0.0f ? 1 : (voiceType == 1.0f ? 2 : 3);
    const int32_t n = inContext.mSampleCount;
    for (int32_t i = 0; i < n; ++i) {
        mSmoothDelay += (v[eDelay] - mSmoothDelay) * mQ;
        mSmoothDryWet += (v[eDryWet] - mSmoothDryWet) * mQ;
        mSmoothAmount += (v[eAmount] - mSmoothAmount) * mQ;
        mSmoothWidth += (v[eStereoWidth] - mSmoothWidth) * mQ;
        mPhases[3] = WrapPhase(mPhases[3] + stereoIncrement);
        mSines[3] = std::sin(mPhases[3]);
        const float o1 = (1.0f + mSines[3]) * 0.05f * mSmoothWidth;
        const float o2 = (1.0f - mSines[3]) * 0.05f * mSmoothWidth;
        const float in1 = inInputs[0][i];
        const float in2 = inInputs[1][i];
        mLines[0].Write(in1);
        mLines[1].Write(in2);
        float wet1 = 0.0f, wet2 = 0.0f;
        for (int voice = 0; voice < voices; ++voice) {
            mPhases[voice] = WrapPhase(mPhases[voice] + increments[voice]);
            mSines[voice] = std::sin(mPhases[voice]);
            const float delay = VoiceFactor(mSines[voice]) * mSmoothDelay;
            wet1 += mLines[0].ReadQuadratic(delay + o1, rate);
            wet2 += mLines[1].ReadQuadratic(delay + o2, rate);
        }
        outOutputs[0][i] = (1.0f - mSmoothDryWet) * in1 + mSmoothDryWet * wet1;
        outOutputs[1][i] = (1.0f - mSmoothDryWet) * in2 + mSmoothDryWet * wet2;
    }
    return eKernelProcessed;
}

} // namespace Volmane::dsplibv1
