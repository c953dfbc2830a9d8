#pragma once
// Stereo algorithmic reverb: ten damped combs in parallel and six all-passes in series per
// channel (lengths given at 44100 Hz and scaled; the second channel's 23 samples longer), a
// pre-delay of up to half a second, a high-pass and a low-pass tone stage, width and dry/wet.
// The tank and the tone stage run in double precision. A unit module of its own.

#include "engine/dsplibv1/UnitModule.h"

#include <cstddef>
#include <cstdint>

namespace Volmane::dsplibv1 {

// Delay lengths at 44100 Hz.
inline constexpr uint16_t ReverbCombLengths[10] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1685, 1748};
inline constexpr uint16_t ReverbAllpassLengths[6] = {556, 441, 341, 225, 180, 153};

// Owned bytes holding doubles; grows with headroom and keeps its storage when it can.
class ResizableDelayBuffer {
public:
    static constexpr size_t kGranularity = 4096;
    ResizableDelayBuffer();
    ~ResizableDelayBuffer();
    ResizableDelayBuffer(const ResizableDelayBuffer&) = delete;
    ResizableDelayBuffer& operator=(const ResizableDelayBuffer&) = delete;

    // False (and nothing changed) when the storage cannot be obtained.
    bool Resize(size_t inBytes) noexcept;
    void Zero() noexcept;
    double* Data() noexcept { return static_cast<double*>(mData); }
    size_t Size() const noexcept { return mSize; }
    size_t Capacity() const noexcept { return mCapacity; }
    int32_t Length() const noexcept { return static_cast<int32_t>(mSize / sizeof(double)); }

private:
    void* mData = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
};

struct ReverbComb {
    double mFeedback = 0.5;
    double mStore = 0.0;
    double mDamping = 0.5;
    ResizableDelayBuffer mBuffer;
    int32_t mIndex = 0;
    double Process(double inX) noexcept;
};

struct ReverbAllpass {
    double mFeedback = 0.5;
    ResizableDelayBuffer mBuffer;
    int32_t mIndex = 0;
    double Process(double inX) noexcept;
};

struct ToneFilter {
    double mB0 = 0.0, mB1 = 0.0, mB2 = 0.0, mA1 = 0.0, mA2 = 0.0;
    float mSampleRate = 44100.0f;
    float mCutoff = 100.0f;
    double mX1 = 0.0, mX2 = 0.0, mY1 = 0.0, mY2 = 0.0;
    int32_t mKind = 0; // 0 low-pass, 1 high-pass
    void Design(float inCutoff, float inSampleRate) noexcept;
    void CopyCoefficients(const ToneFilter& inOther) noexcept;
    double Process(double inX) noexcept;
};

class ReverbCore {
public:
    static constexpr int32_t kChunk = 148;

    ReverbCore();
    ~ReverbCore();
    ReverbCore(const ReverbCore&) = delete;
    ReverbCore& operator=(const ReverbCore&) = delete;

    void Configure(bool inClear) noexcept;
    void AllocatePreDelay() noexcept;
    void UpdateToneFilters() noexcept;
    void SetFilterKinds() noexcept;
    void ProcessTank(const double* inL, const double* inR, double* outL, double* outR, int32_t inCount) noexcept;
    void Process(const float* const* inInputs, float* const* outOutputs, int32_t inCount) noexcept;

    double mWidthB = 1.0;
    double mRoomSize = 0.5;
    double mDamping = 0.5;
    double mSampleRate = 44100.0;
    ReverbAllpass mAllpasses[6][2];
    ReverbComb mCombs[10][2];
    ToneFilter mTone[4]; // high-pass 1, high-pass 2, low-pass 1, low-pass 2
    double mLastWidth = 0.5;
    double mToneValue = 0.5;
    double mFilterGain = 0.0;
    double mGain = 0.0;
    double mWet = 0.0;
    double mDry = 1.0;
    float* mRing = nullptr;
    size_t mRingCapacity = 0; // bytes
    int32_t mRingWrite = 0;
    int32_t mPreDelay = 0;
    int32_t mLargestPreDelay = 0;
    bool mTame = false;
    bool mToneStale = true;
};

class AlgoReverb final : public UnitModule {
public:
    enum { eRoomSize = 0, ePreDelay, eWidth, eTone, eTame, eGain, eDryWet };

    AlgoReverb();
    ~AlgoReverb() override;

    void Release() override {}
    // Prepare: a new rate rebuilds the lines (cleared); the same rate changes nothing.
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    // Takes over every parameter whose change mark is set; always true.
    bool OnParametersChanged(ModuleProcessData& ioData) override;
    bool OnProcess(ModuleProcessData& ioData) override;

    const ReverbCore& Core() const noexcept { return mCore; }

private:
    ReverbCore mCore;
};

} // namespace Volmane::dsplibv1
