#pragma once
// The gravity generator: one projectile moving through a field of up to sixteen obstacles
// (four walls, four wormholes, four planets, four repellers). Its position is published as two
// modulation outputs ("ProjectileX", "ProjectileY") that the instrument routes to up to four
// destinations; a bounce at the field border or at a wall raises an impact gate, and the last
// wormhole passed is reported.
//
// Runs once per control block on the audio thread; it has no signal channels. The obstacles are
// created at construction, so nothing is allocated afterwards. The editor moves obstacles with
// a seven-float command record, and presets store and restore the whole layout as an 80-float
// record (see GetLayout).

#include "engine/dsplibv1/UnitModule.h"
#include "engine/gravity/GravityField.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class GravityGenerator : public HalvernUnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 0;
    static constexpr uint32_t kObstacleCount = ::Volmane::HalvernEngine::kObstacleCount;
    static constexpr uint32_t kObstaclesPerKind = ::Volmane::HalvernEngine::kObstaclesPerKind;
    static constexpr uint32_t kLayoutFloatCount = 80; // 12 obstacles x 4 + 4 wormholes x 8
    static constexpr uint32_t kLayoutByteCount = kLayoutFloatCount * sizeof(float);
    static constexpr uint32_t kCommandFloatCount = 7;
    static constexpr uint32_t kCommandByteCount = kCommandFloatCount * sizeof(float);

    // Parameter indices, in the order of the name table.
    enum Parameter : uint32_t {
        kProjectileX = 0,
        kProjectileY,
        kGuiCommand,
        kTrigMode,
        kTrigSource,
        kIsRunning,
        kProjStartX,
        kProjStartY,
        kProjStartAngle,
        kProjStartSpeed,
        kLoopMidiSync,
        kLoopRateUnsynced,
        kLoopRateSynced,
        kImpactGateHorizon,
        kImpactGateWall,
        kImpactGateLength,
        kImpactGateTrigOut,
        kGravityStateData,
        kForceCoefficient,
        kDestXFirst,
        kDestXSecond,
        kDestYFirst,
        kDestYSecond,
        kAmountXFirst,
        kAmountXSecond,
        kAmountYFirst,
        kAmountYSecond,
        kOnOff,
        kProjRandomDirectionAmount,
        kWormHoleActivated,
        kTriggerStatus,
        kParameterCount
    };

    // Run modes ("TrigMode").
    static constexpr int32_t kModeTriggered = 0; // moves while running; trigger events start and stop it
    static constexpr int32_t kModeLooping = 1;   // restarts every loop length and at transport start
    static constexpr int32_t kModeFree = 2;      // restarts when selected, then runs on

    // Values of the "ImpactGateTrigOut" output.
    static constexpr float kGateOff = 0.0f;
    static constexpr float kGateStruck = 1.0f; // a bounce in this block
    static constexpr float kGateHeld = 2.0f;

    GravityGenerator();
    ~GravityGenerator() override;

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // Point A and point B of an obstacle, in field units (x 0..2, y 0..1), handed to the
    // obstacle with the mouth (which only wormholes use: 0 or 1; the other kinds keep their
    // points for mouth 0 only). Indices outside 0..15 change nothing.
    void SetPointA(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept;
    void SetPointB(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept;

    // The editor's command record: obstacle index, kind (0 wall, 1 wormhole, 2 planet,
    // 3 repeller), mouth, A.x, A.y, B.x, B.y, with x in half field units (0..1). Applied only
    // when the index lies in the kind's group of four; answers whether it was.
    bool ApplyCommand(const float (&inCommand)[kCommandFloatCount]) noexcept;

    // The layout record: the sixteen obstacles in index order, four floats each (A.x, A.y,
    // B.x, B.y), wormholes eight (mouth 0, then mouth 1), in field units; absent points hold
    // -1. Reading copies the stored points; writing sets A then B of each (mouth 0, then
    // mouth 1 of the wormholes).
    void GetLayout(float (&outLayout)[kLayoutFloatCount]) const noexcept;
    void SetLayout(const float (&inLayout)[kLayoutFloatCount]) noexcept;

private:
    static uint32_t LayoutOffset(uint32_t inObstacle, uint32_t inMouth) noexcept;
    static uint32_t MouthCount(uint32_t inObstacle) noexcept;

    float Value(uint32_t inIndex) const noexcept { return mParameters[inIndex].mValue; }
    // The normalised position of a value of one of this module's parameters.
    float NormalisedOf(uint32_t inIndex, float inValue) const noexcept;
    void SetRunning(bool inRunning) noexcept;
    void ResetProjectile() noexcept;
    void RandomiseStartAngle() noexcept;
    void UpdateLoopLength() noexcept;
    void ApplyTempo(float inTempo) noexcept;
    void StepLoop(int32_t inSamples, bool inRunning) noexcept;
    void UpdateImpactGate(int32_t inSamples) noexcept;

    ObstacleArray mObstacles;
    ProjectileState mProjectile;
    bool mSynced = false;
    double mLoopLength = 0.0; // samples
    double mLoopPhase = 0.0;  // samples of running time into the loop
    float mTempo = 120.0f;    // beats per minute; only usable tempos are kept
    bool mWasPlaying = false;
    float mRate = 0.0f;
    int32_t mTrigMode = kModeTriggered;
    bool mResetRequested = false;
    bool mGateOnHorizon = false;
    bool mGateOnWall = false;
    float mGateRemaining = 0.0f; // samples
    uint32_t mRandomA = 0x67452301u;
    uint32_t mRandomB = 0xEFCDAB89u;
};

} // namespace Volmane::HalvernEngine
