#include "engine/instrument/modules/GravityGenerator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Volmane::HalvernEngine {

static_assert(kGravityGeneratorParameterNames.size() == GravityGenerator::kParameterCount);
static_assert(kObstacleCount == 16 && kObstaclesPerKind == 4);
static_assert(tables::GravityLoopBars.size() == 8);

namespace {

constexpr float kStartSpeed = 0.7f;
constexpr float kStartDirection = 0.7853982f; // a quarter of pi
constexpr float kStartX = 0.015f;
constexpr float kStartY = 0.985f;
constexpr float kLowestStart = 0.015f; // start coordinates are raised to the projectile's radius

// Deviation of the start direction: a 32-bit draw times a third of pi over 2^32, minus a sixth
// of pi, so uniform in [-pi/6, pi/6).
constexpr float kDeviationScale = 2.4381969e-10f;
constexpr float kDeviationOffset = 0.5235988f;

// Seconds in one 4/4 bar are 240 / tempo.
constexpr double kBarSecondsAtOneBpm = 240.0;
// Longest loop kept, in samples (years at any rate): a tempo close to zero gives a loop that
// never comes round instead of an infinite length.
constexpr double kLongestLoop = 1.0e15;

constexpr int32_t kNoWormHole = -1;
constexpr int32_t kBorderBounce = 0;
constexpr int32_t kWallBounce = 1;

// The integer part of a value; the fallback for values without one in range (NaN included).
int32_t Truncate(float inValue, int32_t inFallback) noexcept
{
    if (!(inValue > -2147483648.0f && inValue < 2147483648.0f)) {
        return inFallback;
    }
    return static_cast<int32_t>(inValue);
}

// Host tempos the loop length may be divided by: positive, finite and normal (a subnormal
// tempo reads as zero once the audio thread flushes denormals).
bool IsUsableTempo(float inTempo) noexcept
{
    return std::isfinite(inTempo) && inTempo >= std::numeric_limits<float>::min();
}

float RaisedStart(float inValue) noexcept
{
    return inValue >= kLowestStart ? inValue : kLowestStart; // NaN too
}

} // namespace

GravityGenerator::GravityGenerator()
    : HalvernUnitModule("GravityGenerator", kInputCount, kOutputCount,
                        ParameterNameList(kGravityGeneratorParameterNames)),
      mObstacles(CreateObstacles())
{
    mProjectile.mStartSpeed = kStartSpeed;
    mProjectile.mSpeed = kStartSpeed;
    mProjectile.mStartDirection = kStartDirection;
    mProjectile.mDirection = kStartDirection;
    mProjectile.mStartX = kStartX;
    mProjectile.mStartY = kStartY;
    mProjectile.mX = kStartX;
    mProjectile.mY = kStartY;
    mProjectile.mIntegrationX = kStartX;
    mProjectile.mIntegrationY = kStartY;
    mProjectile.mVelocityX = kStartSpeed * std::cos(kStartDirection);
    mProjectile.mVelocityY = kStartSpeed * std::sin(kStartDirection);
    mProjectile.mLastBounceKind = -1;
    mProjectile.mForceCoefficient = 1.0f;
    mProjectile.mLastWormHole = kNoWormHole;
    SetParameterValue(kImpactGateTrigOut, kGateOff);
}

GravityGenerator::~GravityGenerator() = default;

void GravityGenerator::Release() {}

void GravityGenerator::OnSampleRateChange(float inRate)
{
    mRate = inRate;
    UpdateLoopLength();
}

void GravityGenerator::OnReset()
{
    mGateRemaining = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Parameter changes
// ---------------------------------------------------------------------------------------------

bool GravityGenerator::OnParametersChanged(dsplibv1::ModuleProcessData& /*ioData*/)
{
    if (IsParameterChanged(kTrigMode)) {
        mTrigMode = std::clamp(Truncate(Value(kTrigMode), kModeTriggered), kModeTriggered, kModeFree);
        if (mTrigMode == kModeFree) {
            ResetProjectile();
            SetRunning(true);
        } else {
            // Triggered mode waits for a trigger; looping starts at once.
            mResetRequested = mTrigMode == kModeTriggered;
            SetRunning(mTrigMode == kModeLooping);
        }
        SetParameter(kImpactGateTrigOut, kGateOff);
        mGateRemaining = 0.0f;
    }
    if (IsParameterChanged(kTriggerStatus)) {
        const bool triggered = mTrigMode == kModeTriggered;
        switch (Truncate(Value(kTriggerStatus), -1)) {
        case 0:
            SetRunning(!triggered);
            mResetRequested = triggered;
            RandomiseStartAngle();
            break;
        case 1:
            SetRunning(true);
            break;
        case 2:
            mResetRequested = triggered;
            SetRunning(true);
            RandomiseStartAngle();
            break;
        case 3:
            if (triggered) {
                mResetRequested = true;
                RandomiseStartAngle();
            }
            SetRunning(true);
            break;
        default:
            break; // not a trigger event
        }
    }
    if (IsParameterChanged(kLoopMidiSync)) {
        mSynced = Value(kLoopMidiSync) >= 0.5f;
        UpdateLoopLength();
    }
    if (IsParameterChanged(kLoopRateUnsynced) && !mSynced) {
        UpdateLoopLength();
    }
    if (IsParameterChanged(kLoopRateSynced) && mSynced) {
        UpdateLoopLength();
    }
    if (IsParameterChanged(kImpactGateHorizon)) {
        mGateOnHorizon = Value(kImpactGateHorizon) >= 0.5f;
    }
    if (IsParameterChanged(kImpactGateWall)) {
        mGateOnWall = Value(kImpactGateWall) >= 0.5f;
    }
    if (IsParameterChanged(kProjStartX)) {
        mProjectile.mStartX = RaisedStart(Value(kProjStartX));
    }
    if (IsParameterChanged(kProjStartY)) {
        mProjectile.mStartY = RaisedStart(Value(kProjStartY));
    }
    if (IsParameterChanged(kProjStartAngle)) {
        RandomiseStartAngle();
    }
    if (IsParameterChanged(kProjStartSpeed)) {
        mProjectile.mStartSpeed = Value(kProjStartSpeed);
    }
    if (IsParameterChanged(kProjRandomDirectionAmount)) {
        RandomiseStartAngle();
    }
    if (IsParameterChanged(kForceCoefficient)) {
        mProjectile.mForceCoefficient = Value(kForceCoefficient);
    }
    if (IsParameterChanged(kOnOff) && Value(kOnOff) >= 0.5f) {
        mResetRequested = true;
        SetRunning(mTrigMode != kModeTriggered);
    }
    // The last wormhole passed stays on show until another one is passed.
    if (mProjectile.mLastWormHole != kNoWormHole) {
        SetParameterValue(kWormHoleActivated, static_cast<float>(mProjectile.mLastWormHole));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Processing
// ---------------------------------------------------------------------------------------------

bool GravityGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t samples = std::max(ioData.mSampleCount, 0);
    bool stopped = false;
    if (Value(kOnOff) < 0.5f) {
        ResetProjectile();
        SetRunning(false);
        stopped = true;
    } else {
        ApplyTempo(ioData.mTempo);

        const bool playing = ioData.mPlaying != 0;
        if (playing && !mWasPlaying && mTrigMode == kModeLooping) {
            ResetProjectile();
            mLoopPhase = 0.0;
        }
        mWasPlaying = playing;

        if (mResetRequested) {
            ResetProjectile();
            mResetRequested = false;
        }

        const bool running = Value(kIsRunning) >= 0.5f;
        if (mTrigMode == kModeTriggered && !running) {
            stopped = true;
        } else {
            StepLoop(samples, running);
            const float stepMs = mRate > 0.0f ? static_cast<float>(samples) / mRate * 1000.0f : 0.0f;
            StepProjectile(mProjectile, stepMs, mObstacles);
            UpdateImpactGate(samples);
        }
    }
    if (stopped) {
        SetParameterValue(kImpactGateTrigOut, kGateOff);
        mGateRemaining = 0.0f;
    }
    SetParameter(kProjectileX, NormalisedOf(kProjectileX, mProjectile.mX));
    SetParameter(kProjectileY, NormalisedOf(kProjectileY, mProjectile.mY));
    return true;
}

void GravityGenerator::ApplyTempo(float inTempo) noexcept
{
    // The instrument hands over only usable tempos; one that is not is ignored here as well,
    // the loop keeps running at the last usable one.
    if (!IsUsableTempo(inTempo) || inTempo == mTempo) {
        return;
    }
    if (mSynced) {
        const double ratio = static_cast<double>(mTempo) / static_cast<double>(inTempo);
        mLoopLength = std::min(mLoopLength * ratio, kLongestLoop);
        mLoopPhase = std::min(mLoopPhase * ratio, kLongestLoop);
    }
    mTempo = inTempo;
}

void GravityGenerator::StepLoop(int32_t inSamples, bool inRunning) noexcept
{
    if (inRunning) {
        mLoopPhase += static_cast<double>(inSamples);
    }
    if (mTrigMode != kModeLooping || !(mLoopLength > 0.0) || mLoopPhase < mLoopLength) {
        return;
    }
    mLoopPhase -= mLoopLength;
    if (mLoopPhase >= mLoopLength) {
        // A loop shorter than a block comes round every block.
        mLoopPhase = std::fmod(mLoopPhase, mLoopLength);
    }
    ResetProjectile();
    RandomiseStartAngle(); // for the next restart
}

void GravityGenerator::UpdateImpactGate(int32_t inSamples) noexcept
{
    const int32_t bounce = mProjectile.mLastBounceKind;
    if ((bounce == kBorderBounce && mGateOnHorizon) || (bounce == kWallBounce && mGateOnWall)) {
        SetParameterValue(kImpactGateTrigOut, kGateStruck);
        mGateRemaining = Value(kImpactGateLength) * mRate;
    } else if (Value(kImpactGateTrigOut) == kGateStruck) {
        SetParameterValue(kImpactGateTrigOut, kGateHeld);
    } else if (!(mGateRemaining > 0.0f)) {
        SetParameterValue(kImpactGateTrigOut, kGateOff);
    }
    if (mGateRemaining > 0.0f) {
        mGateRemaining -= static_cast<float>(inSamples);
    }
}

void GravityGenerator::UpdateLoopLength() noexcept
{
    double length = 0.0;
    if (mSynced) {
        const size_t index =
            static_cast<size_t>(std::clamp(Truncate(Value(kLoopRateSynced), 0), 0,
                                           static_cast<int32_t>(tables::GravityLoopBars.size()) - 1));
        if (IsUsableTempo(mTempo)) {
            length = kBarSecondsAtOneBpm / static_cast<double>(mTempo) *
                     static_cast<double>(tables::GravityLoopBars[index]) * static_cast<double>(mRate);
        }
    } else {
        const float rate = Value(kLoopRateUnsynced); // Hz
        if (rate > 0.0f && std::isfinite(rate)) {
            length = static_cast<double>(mRate) / static_cast<double>(rate);
        }
    }
    // No usable length (no rate yet, a rate of zero): the loop never comes round.
    mLoopLength = (length > 0.0 && std::isfinite(length)) ? std::min(length, kLongestLoop) : 0.0;
}

void GravityGenerator::ResetProjectile() noexcept
{
    mProjectile.mX = mProjectile.mStartX;
    mProjectile.mY = mProjectile.mStartY;
    mProjectile.mDirection = mProjectile.mStartDirection;
    mProjectile.mSpeed = mProjectile.mStartSpeed;
}

void GravityGenerator::RandomiseStartAngle() noexcept
{
    mRandomA ^= mRandomB;
    mRandomB = mRandomA + mRandomB;
    const float deviation = static_cast<float>(mRandomB) * kDeviationScale - kDeviationOffset;
    float angle = deviation * Value(kProjRandomDirectionAmount) + Value(kProjStartAngle);
    if (!std::isfinite(angle)) {
        return; // keeps the start direction it had
    }
    // Into 0..2 pi; reducing first keeps the raising to one addition.
    angle = std::fmod(angle, GravityConstants::kTwoPi);
    if (angle < 0.0f) {
        angle += GravityConstants::kTwoPi;
    }
    mProjectile.mStartDirection = std::fmod(angle, GravityConstants::kTwoPi);
}

void GravityGenerator::SetRunning(bool inRunning) noexcept
{
    SetParameter(kIsRunning, inRunning ? 1.0f : 0.0f);
}

float GravityGenerator::NormalisedOf(uint32_t inIndex, float inValue) const noexcept
{
    const dsplibv1::ParameterRecord& record = mParameters[inIndex];
    float normalised = inValue;
    switch (record.mKind) {
    case dsplibv1::ePlainParameter:
        break;
    case dsplibv1::eSteppedParameter:
        normalised = record.mRangeEnd > 0.0f ? inValue / record.mRangeEnd : 0.0f;
        break;
    default:
        normalised = record.mMapping.ValueToNormalized(inValue);
        break;
    }
    return normalised >= 0.0f ? std::min(normalised, 1.0f) : 0.0f; // NaN to 0
}

// ---------------------------------------------------------------------------------------------
// Obstacle layout
// ---------------------------------------------------------------------------------------------

uint32_t GravityGenerator::LayoutOffset(uint32_t inObstacle, uint32_t inMouth) noexcept
{
    // Walls first, then the wormholes with two mouths each, then planets and repellers.
    constexpr uint32_t firstWormHole = kObstaclesPerKind;
    constexpr uint32_t firstPlanet = 2 * kObstaclesPerKind;
    if (inObstacle < firstWormHole) {
        return inObstacle * 4;
    }
    if (inObstacle < firstPlanet) {
        return firstWormHole * 4 + (inObstacle - firstWormHole) * 8 + (inMouth == 1 ? 4 : 0);
    }
    return firstWormHole * 4 + kObstaclesPerKind * 8 + (inObstacle - firstPlanet) * 4;
}

uint32_t GravityGenerator::MouthCount(uint32_t inObstacle) noexcept
{
    return inObstacle / kObstaclesPerKind == static_cast<uint32_t>(ObstacleKind::WormHole) ? 2 : 1;
}

void GravityGenerator::SetPointA(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept
{
    if (inObstacle < kObstacleCount && mObstacles[inObstacle]) {
        mObstacles[inObstacle]->SetPointA({inX, inY}, static_cast<int32_t>(std::min<uint32_t>(inMouth, 2)));
    }
}

void GravityGenerator::SetPointB(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept
{
    if (inObstacle < kObstacleCount && mObstacles[inObstacle]) {
        mObstacles[inObstacle]->SetPointB({inX, inY}, static_cast<int32_t>(std::min<uint32_t>(inMouth, 2)));
    }
}

bool GravityGenerator::ApplyCommand(const float (&inCommand)[kCommandFloatCount]) noexcept
{
    const int32_t index = Truncate(inCommand[0], -1);
    const int32_t kind = Truncate(inCommand[1], -1);
    const auto perKind = static_cast<int32_t>(kObstaclesPerKind);
    if (kind < 0 || kind > static_cast<int32_t>(ObstacleKind::Repeller) || index < kind * perKind ||
        index > kind * perKind + perKind - 1) {
        return false;
    }
    // A mouth other than 0 or 1 is one no obstacle has: the points stay as they are.
    const int32_t mouth = Truncate(inCommand[2], -1);
    Obstacle& obstacle = *mObstacles[static_cast<uint32_t>(index)];
    obstacle.SetPointA({2.0f * inCommand[3], inCommand[4]}, mouth);
    obstacle.SetPointB({2.0f * inCommand[5], inCommand[6]}, mouth);
    return true;
}

void GravityGenerator::GetLayout(float (&outLayout)[kLayoutFloatCount]) const noexcept
{
    for (uint32_t obstacle = 0; obstacle < kObstacleCount; ++obstacle) {
        for (uint32_t mouth = 0; mouth < MouthCount(obstacle); ++mouth) {
            const uint32_t offset = LayoutOffset(obstacle, mouth);
            FieldPoint a{GravityConstants::kAbsent, GravityConstants::kAbsent};
            FieldPoint b = a;
            if (const Obstacle* entry = mObstacles[obstacle].get()) {
                a = entry->GetPointA(static_cast<int32_t>(mouth));
                b = entry->GetPointB(static_cast<int32_t>(mouth));
            }
            outLayout[offset] = a.x;
            outLayout[offset + 1] = a.y;
            outLayout[offset + 2] = b.x;
            outLayout[offset + 3] = b.y;
        }
    }
}

void GravityGenerator::SetLayout(const float (&inLayout)[kLayoutFloatCount]) noexcept
{
    for (uint32_t obstacle = 0; obstacle < kObstacleCount; ++obstacle) {
        for (uint32_t mouth = 0; mouth < MouthCount(obstacle); ++mouth) {
            const uint32_t offset = LayoutOffset(obstacle, mouth);
            SetPointA(obstacle, mouth, inLayout[offset], inLayout[offset + 1]);
            SetPointB(obstacle, mouth, inLayout[offset + 2], inLayout[offset + 3]);
        }
    }
}

} // namespace Volmane::HalvernEngine
