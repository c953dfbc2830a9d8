#include "engine/dsp/effects/AlgoReverb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Volmane::dsplibv1 {

namespace {

// Zero and subnormal doubles are stored as 0.
inline double Flush(double inValue) noexcept {
    return (std::bit_cast<uint64_t>(inValue) & 0x7FF0000000000000ull) == 0 ? 0.0 : inValue;
}

struct ToneQuotients {
    double mLow3 = 19950.0 / (std::exp(3.0) - 1.0);
    double mLow5 = 19950.0 / (std::exp(5.0) - 1.0);
    double mHigh5 = 19990.0 / (std::exp(5.0) - 1.0);
};

const ToneQuotients& Quotients() noexcept {
    static const ToneQuotients quotients; // thread-safe one-time initialisation
    return quotients;
}

} // namespace

// ---- ResizableDelayBuffer ----

ResizableDelayBuffer::ResizableDelayBuffer() { Resize(sizeof(double)); }

ResizableDelayBuffer::~ResizableDelayBuffer() { std::free(mData); }

bool ResizableDelayBuffer::Resize(size_t inBytes) noexcept {
    if (inBytes == 0) {
        std::free(mData);
        mData = nullptr;
        mSize = mCapacity = 0;
        return true;
    }
    const size_t shrinkFloor = std::max<size_t>(1, std::min(mCapacity / 2, mCapacity > 4 * kGranularity ? mCapacity - 4 * kGranularity : 0));
    if (mData != nullptr && inBytes <= mCapacity && inBytes >= shrinkFloor) {
        mSize = inBytes;
        return true;
    }
    size_t headroom = std::max(inBytes / 2, kGranularity);
    headroom = std::clamp<size_t>(headroom / 4096 * 4096, 4096, 4194304);
    size_t capacity = (inBytes + 96 + headroom) / 4096 * 4096 - 96;
    if (capacity < inBytes) {
        capacity = inBytes;
    }
    void* data = std::realloc(mData, capacity);
    if (data == nullptr) {
        return false; // keeps the previous storage and size
    }
    mData = data;
    mSize = inBytes;
    mCapacity = capacity;
    return true;
}

void ResizableDelayBuffer::Zero() noexcept {
    if (mData != nullptr) {
        std::memset(mData, 0, mSize);
    }
}

// ---- stages ----

double ReverbComb::Process(double inX) noexcept {
    double* buffer = mBuffer.Data();
    const double out = buffer[mIndex];
    mStore = Flush((1.0 - mDamping) * out + mDamping * mStore);
    buffer[mIndex] = Flush(mStore * mFeedback + inX);
    if (++mIndex >= mBuffer.Length()) {
        mIndex = 0;
    }
    return out;
}

double ReverbAllpass::Process(double inX) noexcept {
    double* buffer = mBuffer.Data();
    const double b = buffer[mIndex];
    buffer[mIndex] = Flush(inX + b * mFeedback);
    if (++mIndex >= mBuffer.Length()) {
        mIndex = 0;
    }
    return b - inX;
}

void ToneFilter::Design(float inCutoff, float inSampleRate) noexcept {
    mCutoff = inCutoff;
    mSampleRate = inSampleRate;
    const double w = std::tan(3.14159265358979323846 / mSampleRate * mCutoff);
    const double k = std::sqrt(2.0) * w;
    const double w2 = w * w;
    const double d = 1.0 / (1.0 + k + w2);
    if (mKind == 0) {
        mB0 = mB2 = w2 * d;
        mB1 = 2.0 * w2 * d;
    } else if (mKind == 1) {
        mB0 = mB2 = d;
        mB1 = -2.0 * d;
    } else {
        return;
    }
    mA1 = 2.0 * (w2 - 1.0) * d;
    mA2 = (1.0 - k + w2) * d;
}

void ToneFilter::CopyCoefficients(const ToneFilter& inOther) noexcept {
    mB0 = inOther.mB0;
    mB1 = inOther.mB1;
    mB2 = inOther.mB2;
    mA1 = inOther.mA1;
    mA2 = inOther.mA2;
}

double ToneFilter::Process(double inX) noexcept {
    const double y = mB0 * inX + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
    mX2 = mX1;
    mX1 = inX;
    mY2 = mY1;
    mY1 = Flush(y);
    return y;
}

// ---- ReverbCore ----

ReverbCore::ReverbCore() = default;

ReverbCore::~ReverbCore() { std::free(mRing); }

void ReverbCore::Configure(bool inClear) noexcept {
    const double sc = mSampleRate * 0.000022675736961451248;
    const auto length = [sc](int inTableLength) {
        return std::max<int32_t>(1, static_cast<int32_t>(inTableLength * sc));
    };
    const auto resize = [](ResizableDelayBuffer& ioBuffer, int32_t& ioIndex, int32_t inLength) {
        if (inLength != ioBuffer.Length() && ioBuffer.Resize(static_cast<size_t>(inLength) * sizeof(double))) {
            ioIndex = 0;
            ioBuffer.Zero();
        }
    };
    for (int k = 0; k < 6; ++k) {
        for (int c = 0; c < 2; ++c) {
            ReverbAllpass& stage = mAllpasses[k][c];
            resize(stage.mBuffer, stage.mIndex, length(ReverbAllpassLengths[k] + 23 * c));
            stage.mFeedback = 0.5;
            if (inClear) {
                stage.mBuffer.Zero();
            }
        }
    }
    for (int k = 0; k < 10; ++k) {
        for (int c = 0; c < 2; ++c) {
            ReverbComb& stage = mCombs[k][c];
            resize(stage.mBuffer, stage.mIndex, length(ReverbCombLengths[k] + 23 * c));
            stage.mFeedback = mRoomSize;
            stage.mDamping = mDamping * 0.4;
            if (inClear) {
                stage.mBuffer.Zero();
            }
        }
    }
}

void ReverbCore::SetFilterKinds() noexcept {
    mTone[0].mKind = mTone[1].mKind = 1;
    mTone[2].mKind = mTone[3].mKind = 0;
}

void ReverbCore::AllocatePreDelay() noexcept {
    const int32_t largest = static_cast<int32_t>(std::ceil(mSampleRate * 0.5));
    const size_t bytes = static_cast<size_t>(largest) * 8 + 1184;
    if (mRingCapacity < bytes) {
        void* ring = std::realloc(mRing, bytes);
        if (ring == nullptr) {
            std::free(mRing);
            mRing = nullptr;
            mRingCapacity = 0;
        } else {
            mRing = static_cast<float*>(ring);
            mRingCapacity = bytes;
        }
    }
    if (mRing != nullptr) {
        mLargestPreDelay = largest;
        std::memset(mRing, 0, static_cast<size_t>(largest + kChunk) * 2 * sizeof(float));
        mRingWrite = 0;
    }
}

void ReverbCore::UpdateToneFilters() noexcept {
    const ToneQuotients& q = Quotients();
    double a = mToneValue;
    if (a > 0.5) {
        a = 0.7 * a + 0.15;
    }
    const double b = a >= 0.5 ? 4.0 * (a - a * a) : (2.0 * a) * (2.0 * a);
    double lowCutoff, highCutoff;
    if (mTame) {
        mFilterGain = 1.0 + 1.7 * b;
        lowCutoff = 50.0 + (std::exp(3.0 * a) - 1.0) * q.mLow3;
        highCutoff = 10.0 + (std::exp(5.0 * a) - 1.0) * q.mHigh5;
    } else {
        mFilterGain = 1.0;
        if (a >= 0.5) {
            lowCutoff = 20000.0;
            highCutoff = 10.0 + (std::exp(10.0 * a - 5.0) - 1.0) * q.mHigh5;
        } else {
            lowCutoff = 50.0 + (std::exp(10.0 * a) - 1.0) * q.mLow5;
            highCutoff = 10.0;
        }
    }
    const float rate = static_cast<float>(mSampleRate);
    mTone[0].Design(static_cast<float>(highCutoff), rate);
    mTone[2].Design(static_cast<float>(lowCutoff), rate);
    mTone[1].CopyCoefficients(mTone[0]);
    mTone[3].CopyCoefficients(mTone[2]);
}

void ReverbCore::ProcessTank(const double* inL, const double* inR, double* outL, double* outR, int32_t inCount) noexcept {
    for (int32_t i = 0; i < inCount; ++i) {
        double sumL = 0.0, sumR = 0.0;
        for (int k = 0; k < 10; ++k) {
            sumL += mCombs[k][0].Process(inL[i]);
            sumR += mCombs[k][1].Process(inR[i]);
        }
        outL[i] = sumL;
        outR[i] = sumR;
    }
    for (int k = 0; k < 4; ++k) {
        for (int32_t i = 0; i < inCount; ++i) {
            outL[i] = mAllpasses[k][0].Process(outL[i]);
            outR[i] = mAllpasses[k][1].Process(outR[i]);
        }
    }
    const double b = mWidthB;
    for (int32_t i = 0; i < inCount; ++i) {
        const double a1 = 0.015 * mAllpasses[5][0].Process(mAllpasses[4][0].Process(outL[i]));
        const double b1 = 0.015 * mAllpasses[5][1].Process(mAllpasses[4][1].Process(outR[i]));
        outL[i] = b * a1 + (1.0 - b) * b1;
        outR[i] = b * b1 + (1.0 - b) * a1;
    }
}

void ReverbCore::Process(const float* const* inInputs, float* const* outOutputs, int32_t inCount) noexcept {
    if (mToneStale) {
        mToneStale = false;
        UpdateToneFilters();
    }
    const double wetGain = mGain * mFilterGain * mWet;
    const int32_t preDelay = std::min(mLargestPreDelay, mPreDelay);
    const int32_t ringLength = mLargestPreDelay + kChunk;
    double tankIn[2][kChunk];
    double tankOut[2][kChunk];
    for (int32_t offset = 0; offset < inCount; offset += kChunk) {
        const int32_t m = std::min(kChunk, inCount - offset);
        for (int c = 0; c < 2; ++c) {
            const float* in = inInputs[c] + offset;
            if (mRing != nullptr) {
                float* row = mRing + static_cast<size_t>(c) * ringLength;
                int32_t w = mRingWrite;
                for (int32_t i = 0; i < m; ++i) {
                    row[w] = in[i];
                    if (++w >= ringLength) {
                        w = 0;
                    }
                }
                int32_t r = (mRingWrite - preDelay + ringLength) % ringLength;
                for (int32_t i = 0; i < m; ++i) {
                    tankIn[c][i] = row[r];
                    if (++r >= ringLength) {
                        r = 0;
                    }
                }
            } else {
                for (int32_t i = 0; i < m; ++i) {
                    tankIn[c][i] = in[i];
                }
            }
        }
        if (mRing != nullptr) {
            mRingWrite = (mRingWrite + m) % ringLength;
        }
        ProcessTank(tankIn[0], tankIn[1], tankOut[0], tankOut[1], m);
        for (int c = 0; c < 2; ++c) {
            const float* in = inInputs[c] + offset;
            float* out = outOutputs[c] + offset;
            ToneFilter& highPass = mTone[c];
            ToneFilter& lowPass = mTone[2 + c];
            for (int32_t i = 0; i < m; ++i) {
                const double y = lowPass.Process(highPass.Process(tankOut[c][i]));
                out[i] = static_cast<float>(in[i] * mDry + y * wetGain);
            }
        }
    }
}

// ---- AlgoReverb ----

AlgoReverb::AlgoReverb()
    : UnitModule("AlgoReverb", 2, 2, {"RoomSize", "PreDelay", "Width", "Tone", "Tame", "Gain", "Dry/Wet"}) {
    mCore.Configure(false);
    mCore.SetFilterKinds();
    mCore.AllocatePreDelay();
    SetParameterRange(ePreDelay, eLinearMappedParameter, 0.0f, 0.5f, 0.0f);
    SetParameterRange(eRoomSize, eExponentialMappedParameter, 0.3f, 0.99f, -3.0f);
}

AlgoReverb::~AlgoReverb() = default;

void AlgoReverb::OnSampleRateChange(float inRate) {
    if (static_cast<double>(inRate) == mCore.mSampleRate) {
        return;
    }
    mCore.mSampleRate = inRate;
    mCore.Configure(true);
    mCore.SetFilterKinds();
    mCore.AllocatePreDelay();
    mCore.mToneStale = true;
}

void AlgoReverb::OnReset() {
    mCore.Configure(true);
    mCore.SetFilterKinds();
    if (mCore.mRing != nullptr) {
        std::memset(mCore.mRing, 0, static_cast<size_t>(mCore.mLargestPreDelay + ReverbCore::kChunk) * 2 * sizeof(float));
        mCore.mRingWrite = 0;
    }
}

bool AlgoReverb::OnParametersChanged(ModuleProcessData&) {
    if (IsParameterChanged(ePreDelay)) {
        mCore.mPreDelay = static_cast<int32_t>(GetParameterValue(ePreDelay) * mCore.mSampleRate + 0.5);
    }
    if (IsParameterChanged(eRoomSize)) {
        const double size = GetParameterValue(eRoomSize);
        if (size != mCore.mRoomSize) {
            mCore.mRoomSize = size;
            mCore.Configure(false);
        }
    }
    if (IsParameterChanged(eWidth)) {
        const double width = GetParameterValue(eWidth);
        if (width != mCore.mLastWidth) {
            mCore.mLastWidth = width;
            mCore.mWidthB = 0.5 + 0.5 * std::min(width, 1.0);
        }
    }
    if (IsParameterChanged(eTone)) {
        const double tone = GetParameterValue(eTone);
        if (tone != mCore.mToneValue) {
            mCore.mToneValue = tone;
            mCore.mToneStale = true;
        }
    }
    if (IsParameterChanged(eTame)) {
        const bool tame = GetParameterValue(eTame) != 0.0f;
        if (tame != mCore.mTame) {
            mCore.mTame = tame;
            mCore.mToneStale = true;
        }
    }
    if (IsParameterChanged(eGain)) {
        mCore.mGain = GetParameterValue(eGain);
    }
    if (IsParameterChanged(eDryWet)) {
        const double a = GetParameterValue(eDryWet);
        mCore.mWet = 2.0 * a - a * a;
        mCore.mDry = 1.0 - a * a;
    }
    return true;
}

bool AlgoReverb::OnProcess(ModuleProcessData& ioData) {
    if (ioData.mSampleCount < 1 || ioData.mInputs == nullptr || ioData.mOutputs == nullptr) {
        return true;
    }
    mCore.Process(ioData.mInputs, ioData.mOutputs, ioData.mSampleCount);
    return true;
}

} // namespace Volmane::dsplibv1
