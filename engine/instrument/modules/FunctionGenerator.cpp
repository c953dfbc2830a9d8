#include "engine/instrument/modules/FunctionGenerator.h"

#include "engine/dsp/CurveSegment.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

namespace {

// The module's own parameter names: the engine's table for the generator without the six
// generator parameters, which the generator base adds itself.
std::vector<std::string> OwnParameterNames()
{
    const auto& all = HalvernEngine::kFunctionGeneratorParameterNames;
    std::vector<std::string> names;
    names.reserve(all.size() - IGenerator::kBaseParameterCount);
    for (size_t i = IGenerator::kBaseParameterCount; i < all.size(); ++i) {
        names.emplace_back(all[i]);
    }
    return names;
}

// Cycle length in bars for a "RateSynced" value (truncated, kept inside the table).
float CycleBars(float inRateSynced) noexcept
{
    const auto& bars = tables::FunctionGeneratorBars;
    if (!(inRateSynced >= 1.0f)) {
        return bars[0];
    }
    const float last = static_cast<float>(bars.size() - 1);
    return bars[static_cast<size_t>(std::min(inRateSynced, last))];
}

// A value kept inside [lo, hi]; a value that is not a number gives lo.
float Limit(float inValue, float inLo, float inHi) noexcept
{
    if (!(inValue >= inLo)) {
        return inLo;
    }
    return inValue > inHi ? inHi : inValue;
}

constexpr float kMinimumSmooth = 0.00001f;     // the start of "Smooth"'s range
constexpr float kSmoothTimeScale = 0.3f;       // seconds of slew at "Smooth" 1
constexpr float kInitialSmoothingTime = 0.00001f;
constexpr float kLinearTensionLimit = 0.0001f; // below this, a segment is a straight line

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

FunctionGenerator::FunctionGenerator(std::mt19937* inRandom)
    : IGenerator("FunctionGenerator", 1, kOutputCount, OwnParameterNames()), mRandom(inRandom)
{
    SetParameterStepCount(kCntrl, 2);
    for (uint32_t p = 0; p < kMaxPoints; ++p) {
        SetParameterRange(kPointX1 + p, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
        SetParameterRange(kPointY1 + p, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
        SetParameterRange(kRandomX1 + p, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
        SetParameterRange(kRandomY1 + p, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    }
    for (uint32_t s = 0; s < kMaxSegments; ++s) {
        SetParameterRange(kTension1 + s, eLinearMappedParameter, -1000.0f, 1000.0f, 0.0f);
    }
    SetParameterRange(kOutputValue, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterStepCount(kLastActivePointIndex, kMaxPoints);
    SetParameterRange(kRandomAmount, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameter(kRandomAmount, 1.0f);
    SetParameterRange(kSmooth, eLinearMappedParameter, kMinimumSmooth, 1.0f, 0.0f);
    SetParameterRange(kAmount, eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterStepCount(kBipolar, 2);
    SetParameterStepCount(kFeedbackNextPoint, kMaxPoints);
    SetParameterRange(kFeedbackPositionInSegment, eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    mSmoothingTime = kInitialSmoothingTime;
}

FunctionGenerator::~FunctionGenerator() = default;

void FunctionGenerator::ObserverFace::OnParameterChanged(uint32_t inIndex, float inNormalised)
{
    // A mirroring generator keeps its own on/off switch.
    if (inIndex != kOnOff) {
        mOwner.SetParameter(inIndex, inNormalised);
    }
}

bool FunctionGenerator::SetParameter(uint32_t inIndex, float inNormalised)
{
    const bool accepted = IGenerator::SetParameter(inIndex, inNormalised);
    // Two generators observing each other would otherwise pass a change round for ever.
    if (accepted && !mNotifying) {
        mNotifying = true;
        NotifyObservers(inIndex, inNormalised);
        mNotifying = false;
    }
    return accepted;
}

// ---------------------------------------------------------------------------------------------
// Timing and state
// ---------------------------------------------------------------------------------------------

float FunctionGenerator::SmoothingTime() const noexcept
{
    const float smooth = Value(kSmooth);
    return (std::isfinite(smooth) && smooth > kMinimumSmooth ? smooth : kMinimumSmooth) * kSmoothTimeScale;
}

uint32_t FunctionGenerator::ActivePointIndex() const noexcept
{
    const float value = Value(kLastActivePointIndex);
    if (!(value >= 1.0f)) {
        return 0;
    }
    return static_cast<uint32_t>(std::min(value, static_cast<float>(kMaxPoints - 1)));
}

float FunctionGenerator::LimitedStep(float inTarget) const noexcept
{
    return Limit(inTarget, mOutput - mBlockFraction, mOutput + mBlockFraction);
}

void FunctionGenerator::OnSampleRateChange(float inRate)
{
    IGenerator::OnSampleRateChange(inRate);
    mBlockFraction = inRate > 0.0f ? static_cast<float>(mBlockSize) / inRate / mSmoothingTime : 0.0f;
    OnReset();
    MarkAllChanged();
}

void FunctionGenerator::OnReset()
{
    // A generator that follows the host position keeps its place across a reset.
    const bool followsHost = (mRunState == eRunAlways || mRunState == eRunWithTransport) && mSynced != 0 &&
                             mTransportPlaying != 0;
    if (!followsHost) {
        Restart();
    }
}

void FunctionGenerator::Restart()
{
    float v = mY[0] + mRy[0];
    if (mBlockSize != 0 && mOutput >= 0.0f) {
        v = LimitedStep(v);
    }
    mOutput = v;
    SetParameterValue(kFeedbackNextPoint, 0.0f);
    SetParameterValue(kFeedbackPositionInSegment, 0.0f);
    SetParameterValue(kOutputValue, v);
    mBlockCounter = 0;
    mPhase = 0.0f;
    Randomise();
    mBeatPosition = 0.0;
}

// ---------------------------------------------------------------------------------------------
// Random offsets
// ---------------------------------------------------------------------------------------------

float FunctionGenerator::TriangularDraw(std::mt19937& ioRandom, float inLo, float inHi) noexcept
{
    const float range = inHi - inLo;
    const float u = static_cast<float>(static_cast<double>(ioRandom()) / 4294967296.0);
    const float split = -inLo / range;
    float value;
    if (u >= split) {
        value = inHi - std::sqrt(std::max(range * (1.0f - u) * inHi, 0.0f));
    } else {
        value = inLo + std::sqrt(std::max(range * u * -inLo, 0.0f));
    }
    return std::isfinite(value) ? value : 0.0f;
}

void FunctionGenerator::UpdateSlope(uint32_t inSegment) noexcept
{
    const float length = mDx[inSegment] + mDrx[inSegment];
    if (length != 0.0f) {
        mInverseLength[inSegment] = 1.0f / length;
    }
    mSlope[inSegment] = (mDy[inSegment] + mDry[inSegment]) * mInverseLength[inSegment];
}

void FunctionGenerator::Randomise() noexcept
{
    const uint32_t last = ActivePointIndex();
    const float amount = Value(kRandomAmount);
    if (mRandom == nullptr || ControlOn() || amount == 0.0f) {
        mRx.fill(0.0f);
        mRy.fill(0.0f);
        mDrx.fill(0.0f);
        mDry.fill(0.0f);
        for (uint32_t s = 0; s < kMaxSegments; ++s) {
            UpdateSlope(s);
        }
        return;
    }
    // Interior points move in x between their neighbours (never past the previous point's
    // displaced position), at most RandomX x amount either way.
    for (uint32_t j = 1; j < last; ++j) {
        const float range = amount * Value(kRandomX1 + j);
        float lo = std::max(mRx[j - 1], 0.0f) + mX[j - 1] - mX[j];
        float hi = mX[j + 1] - mX[j];
        hi = std::min(hi, range);
        lo = std::max(lo, -range);
        mRx[j] = hi > lo ? TriangularDraw(*mRandom, lo, hi) : 0.0f;
    }
    for (uint32_t i = 0; i <= last; ++i) {
        const float range = amount * Value(kRandomY1 + i);
        const float lo = std::max(-mY[i], -range);
        const float hi = std::min(1.0f - mY[i], range);
        mRy[i] = hi > lo ? TriangularDraw(*mRandom, lo, hi) : 0.0f;
    }
    // A loop ends where it starts.
    mRy[last] = mRy[0];
    for (uint32_t s = 0; s < last; ++s) {
        mDrx[s] = mRx[s + 1] - mRx[s];
        mDry[s] = mRy[s + 1] - mRy[s];
        UpdateSlope(s);
    }
}

// ---------------------------------------------------------------------------------------------
// Parameters
// ---------------------------------------------------------------------------------------------

bool FunctionGenerator::OnParametersChanged(ModuleProcessData& ioData)
{
    if (mAnyChanged == 0) {
        return true;
    }
    IGenerator::OnParametersChanged(ioData);

    if (mChanged[kRateSynced] != 0) {
        mRateFactor = 0.25f / CycleBars(Value(kRateSynced));
    }
    mLastPoint = ActivePointIndex();
    const uint32_t last = mLastPoint;
    if (mChanged[kCntrl] != 0) {
        Randomise();
    }
    auto pointX = [this](uint32_t inNumber) { return Value(kPointX1 + inNumber - 1); }; // 1-based
    auto pointY = [this](uint32_t inNumber) { return Value(kPointY1 + inNumber - 1); };

    if (mRandom != nullptr && !ControlOn()) {
        bool anyPointX = false;
        for (uint32_t p = 0; p < kMaxPoints; ++p) {
            anyPointX = anyPointX || mChanged[kPointX1 + p] != 0;
        }
        if (anyPointX) {
            // Displacements drawn for the old points must still keep the new points in order.
            for (uint32_t j = 1; j < last; ++j) {
                const float lo = mRx[j - 1] + pointX(j) - pointX(j + 1);
                const float hi = mRx[j + 1] + pointX(j + 2) - pointX(j + 1);
                mRx[j] = lo <= hi ? Limit(mRx[j], lo, hi) : 0.0f;
            }
        }
    }
    if (mChanged[kSmooth] != 0) {
        mSmoothingTime = SmoothingTime();
        mBlockFraction = mSampleRate > 0.0f ? static_cast<float>(mBlockSize) / (mSmoothingTime * mSampleRate) : 0.0f;
    }
    for (uint32_t i = 0; i < last; ++i) {
        mX[i] = i == 0 ? 0.0f : pointX(i + 1);
        mRy[i] = Limit(mRy[i], -pointY(i + 1), 1.0f - pointY(i + 1));
        mDx[i] = pointX(i + 2) - pointX(i + 1);
        mDy[i] = pointY(i + 2) - pointY(i + 1);
        mDrx[i] = mRx[i + 1] - mRx[i];
        mDry[i] = mRy[i + 1] - mRy[i];
        mTension[i] = Value(kTension1 + i);
        mY[i] = pointY(i + 1);
        UpdateSlope(i);
    }
    mX[last] = 1.0f;
    if (mRandom != nullptr && !ControlOn()) {
        mRx[last] = std::max(mRx[last], 0.0f);
    }
    mY[last] = pointY(last + 1);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Processing
// ---------------------------------------------------------------------------------------------

bool FunctionGenerator::ShouldRun()
{
    if (ControlOn()) {
        return true;
    }
    switch (mRunState) {
    case eRunFromKey:
    case eRunAlways:
        return true;
    case eRunWhileKeysHeld: {
        // A started cycle runs to its end after the keys are released.
        const float end = mX[mLastPoint] + mRx[mLastPoint];
        if (mPhase < 0.0f) {
            return false;
        }
        if (mPhase > 0.0f && mPhase <= end) {
            return true;
        }
        return mHeldKeyCount > 0;
    }
    default:
        return false;
    }
}

float FunctionGenerator::CurrentPhase(ModuleProcessData& ioData)
{
    if (ControlOn()) {
        // The control values come as input 0; without it (the instrument gives none, or a host
        // switched "Cntrl" on by itself) the position is 0.
        const float source = Value(kCntrlSrc);
        if (ioData.mInputs == nullptr || ioData.mInputCount == 0 || ioData.mInputs[0] == nullptr ||
            !(source >= 0.0f) || !(source < static_cast<float>(std::max(ioData.mSampleCount, 0)))) {
            return 0.0f;
        }
        return ioData.mInputs[0][static_cast<size_t>(source)];
    }
    if (Value(kMidiSync) < 0.5f) {
        return static_cast<float>(static_cast<double>(mBlockCounter) * mBlockSeconds * Value(kRateUnSynced));
    }
    if ((mRunState == eRunAlways || mRunState == eRunWithTransport) && mSynced != 0 && mTransportPlaying != 0) {
        // The place in the cycle from the host position in bars; a count-in before bar 1 wraps
        // into the cycle like any other position.
        const float bars = CycleBars(Value(kRateSynced));
        float position = std::fmod(mLastSongPosition * 0.25f, bars) / bars;
        if (position < 0.0f) {
            position += 1.0f;
        }
        return position;
    }
    const double frames = static_cast<double>(std::max(ioData.mSampleCount, 0));
    mBeatPosition += static_cast<double>(mTempo) * mBeatFactor * frames;
    const double cycles = static_cast<double>(mRateFactor) * mBeatPosition;
    const auto fraction = static_cast<float>(cycles - std::floor(cycles));
    const float end = mX[mLastPoint] + mRx[mLastPoint];
    if (fraction < mPhase) {
        // A new cycle. Held after its single cycle, a key-started generator stays past the end
        // without drawing new offsets, so the value it holds does not wander.
        if (mRunState == eRunWhileKeysHeld) {
            if (mPhase <= end) {
                Randomise();
            }
            return 2.0f * (mX[mLastPoint] + mRx[mLastPoint]);
        }
        Randomise();
    }
    return fraction;
}

void FunctionGenerator::Generate(ModuleProcessData& ioData)
{
    const int32_t frames = std::max(ioData.mSampleCount, 0);
    if (frames != mLastBlockSize) {
        mLastBlockSize = frames;
        mBlockSeconds = mSampleRate > 0.0f ? static_cast<float>(frames) / mSampleRate : 0.0f;
        mBlockFraction = mSampleRate > 0.0f ? static_cast<float>(mBlockSize) / mSampleRate / mSmoothingTime : 0.0f;
    }
    if (Value(kOnOff) < 0.5f || !ShouldRun()) {
        return;
    }
    float phase = CurrentPhase(ioData);
    if (!std::isfinite(phase)) {
        phase = 0.0f;
    }
    mPhase = phase;
    const uint32_t last = mLastPoint;
    const float end = mX[last] + mRx[last];

    if (phase <= end || (mRunState != eRunWhileKeysHeld && Value(kMidiSync) >= 0.5f)) {
        // The segment that holds the phase. At the very end of the cycle no point lies beyond the
        // phase: the last segment (ending at the last point in use) answers, never one past it.
        const uint32_t lastSearched = std::max(last, 1u);
        uint32_t next = 1;
        while (next < lastSearched && !(mX[next] + mRx[next] > phase)) {
            ++next;
        }
        const uint32_t segment = next - 1;
        const float x0 = mX[segment] + mRx[segment];
        const float x1 = mX[next] + mRx[next];
        const float y0 = mY[segment] + mRy[segment];
        const float y1 = mY[next] + mRy[next];
        float v;
        if (x0 == x1) {
            v = y0;
        } else if (std::fabs(mTension[segment]) >= kLinearTensionLimit) {
            v = dsp::SegmentCurve(x0, y0, x1, y1, phase, mTension[segment]);
        } else {
            v = y0 + (phase - x0) * mSlope[segment];
        }
        // The output stays a value of 0..1 whatever the points (a straight segment whose drawn
        // length disagrees with its ends can overshoot).
        v = Limit(v, 0.0f, 1.0f);
        if (mOutput >= 0.0f) {
            v = LimitedStep(v);
        }
        mOutput = v;
        SetParameterValue(kOutputValue, v);
        SetParameterValue(kFeedbackNextPoint, static_cast<float>(next));
        SetParameterValue(kFeedbackPositionInSegment, x1 > x0 ? (phase - x0) / (x1 - x0) : 1.0f);
        SetParameterValue(kIsRunning, 1.0f);
        ++mBlockCounter;
        return;
    }

    // Past the end of the cycle.
    const float endValue = mY[last] + mRy[last];
    const bool control = ControlOn();
    if (control || (mRunState == eRunWhileKeysHeld && mHeldKeyCount > 0)) {
        mOutput = mOutput < 0.0f ? endValue : LimitedStep(endValue);
        SetParameterValue(kOutputValue, mOutput);
        SetParameterValue(kFeedbackNextPoint, static_cast<float>(last));
        SetParameterValue(kFeedbackPositionInSegment, 1.0f);
        if (control) {
            SetParameterValue(kIsRunning, 1.0f);
        }
    } else {
        Restart();
        SetParameterValue(kIsRunning, mRunState != eRunWhileKeysHeld ? 1.0f : 0.0f);
    }
}

} // namespace Volmane::dsplibv1
