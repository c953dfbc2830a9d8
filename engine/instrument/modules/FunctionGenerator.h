#pragma once
// A drawn function generator ("ModEnvelope"): up to sixteen points (x across one cycle, y in
// 0..1) joined by segments bent by a tension each, played as a cycle at a free rate, on the host
// tempo or the host position, or driven point by point from a control value. Each point can be
// displaced at random at every cycle. Its result is the output parameter "OutputValue" (0..1)
// with the next point's index and the position inside the current segment for the editor.
// The instrument creates five of them, gives them one shared random generator and routes
// "OutputValue" with their "Destination" and "Amount" parameters.
//
// A generator can mirror another one's parameters (all but "OnOff") by attaching its observer
// face to the other; the instrument attaches none.

#include "engine/dsplibv1/Generator.h"

#include <array>
#include <cstdint>
#include <random>

namespace Volmane::dsplibv1 {

class FunctionGenerator : public IGenerator, public Observable<IGenerator> {
public:
    // No input channels: with "Cntrl" on and no control values given, the position is 0.
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 0;

    static constexpr uint32_t kMaxPoints = 16;
    static constexpr uint32_t kMaxSegments = kMaxPoints - 1;

    // Own parameters, after the six generator parameters.
    enum Parameter : uint32_t {
        kCntrl = 6,
        kCntrlSrc = 7,
        kPointX1 = 8,      // .. 23
        kPointY1 = 24,     // .. 39
        kTension1 = 40,    // .. 54
        kRandomX1 = 55,    // .. 70
        kRandomY1 = 71,    // .. 86
        kOutputValue = 87,
        kLastActivePointIndex = 88,
        kRandomAmount = 89,
        kSmooth = 90,
        kDestination = 91,
        kAmount = 92,
        kBipolar = 93,
        kFeedbackNextPoint = 94,
        kFeedbackPositionInSegment = 95,
        kParameterCount = 96,
    };

    // The random generator belongs to the instrument, is shared by its generators and outlives
    // them; null runs the generator without random offsets.
    explicit FunctionGenerator(std::mt19937* inRandom = nullptr);
    explicit FunctionGenerator(std::mt19937& inRandom) : FunctionGenerator(&inRandom) {}
    ~FunctionGenerator() override;

    // The base operation, then every attached observer hears of the change.
    bool SetParameter(uint32_t inIndex, float inNormalised) override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(ModuleProcessData& ioData) override;
    bool ShouldRun() override;
    void Generate(ModuleProcessData& ioData) override;
    void Restart() override;
    // The position in the cycle for this block (see the source for the four ways it is found).
    virtual float CurrentPhase(ModuleProcessData& ioData);

    // The face through which this generator mirrors another: attach it to the other generator.
    IModuleObserver& GetObserver() noexcept { return mObserverFace; }

    std::mt19937* GetRandom() const noexcept { return mRandom; }
    float GetPhase() const noexcept { return mPhase; }
    uint64_t GetBlockCounter() const noexcept { return mBlockCounter; }
    // Random offsets of point i (0 while none is drawn).
    float GetRandomOffsetX(uint32_t inPoint) const noexcept { return inPoint < kMaxPoints ? mRx[inPoint] : 0.0f; }
    float GetRandomOffsetY(uint32_t inPoint) const noexcept { return inPoint < kMaxPoints ? mRy[inPoint] : 0.0f; }
    // Triangular draw over [lo, hi] with its mode at 0, from one 32-bit output of the generator.
    static float TriangularDraw(std::mt19937& ioRandom, float inLo, float inHi) noexcept;

private:
    class ObserverFace final : public IModuleObserver {
    public:
        explicit ObserverFace(FunctionGenerator& inOwner) : mOwner(inOwner) {}
        void OnParameterChanged(uint32_t inIndex, float inNormalised) override;

    private:
        FunctionGenerator& mOwner;
    };

    void Randomise() noexcept;
    void UpdateSlope(uint32_t inSegment) noexcept;
    float LimitedStep(float inTarget) const noexcept;
    uint32_t ActivePointIndex() const noexcept;
    bool ControlOn() const noexcept { return mParameters[kCntrl].mValue >= 0.5f; }
    float Value(uint32_t inIndex) const noexcept { return mParameters[inIndex].mValue; }
    float SmoothingTime() const noexcept;

    ObserverFace mObserverFace{*this};
    bool mNotifying = false;   // a change heard from an observed generator is not sent back round
    float mBlockSeconds = 1.0f; // block size / sample rate
    uint64_t mBlockCounter = 0; // blocks generated since the last restart
    int32_t mLastBlockSize = 0;
    float mOutput = -1.0f;      // last generated value; negative while none
    double mBeatPosition = 0.0;
    std::array<float, kMaxPoints> mX{};
    std::array<float, kMaxPoints> mY{};
    std::array<float, kMaxPoints> mRx{};
    std::array<float, kMaxPoints> mRy{};
    std::array<float, kMaxSegments> mTension{};
    std::array<float, kMaxSegments> mDx{};
    std::array<float, kMaxSegments> mDy{};
    std::array<float, kMaxSegments> mDrx{};
    std::array<float, kMaxSegments> mDry{};
    std::array<float, kMaxSegments> mInverseLength{};
    std::array<float, kMaxSegments> mSlope{};
    float mPhase = 0.0f;
    float mRateFactor = 0.0f;    // cycles per beat when synced
    uint32_t mLastPoint = 2;     // index of the last point in use
    std::mt19937* mRandom = nullptr;
};

} // namespace Volmane::dsplibv1
