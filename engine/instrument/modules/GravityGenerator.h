#pragma once
// The gravity generator: a projectile moving through a field of up to sixteen obstacles (four
// walls, four wormholes, four planets, four repellers) whose position drives up to four
// modulation destinations.
// Its field model is not built yet: it carries its name and parameter records and keeps the
// obstacle layout that the editor edits and presets restore; it has no signal channels.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>

namespace Volmane::HalvernEngine {

class GravityGenerator : public HalvernUnitModule {
public:
    static constexpr uint32_t kInputCount = 0;
    static constexpr uint32_t kOutputCount = 0;
    static constexpr uint32_t kObstacleCount = 16;
    static constexpr uint32_t kObstaclesPerKind = 4;
    static constexpr uint32_t kFirstWormHole = 4;
    static constexpr uint32_t kLayoutFloatCount = 80; // 12 obstacles x 4 + 4 wormholes x 8
    static constexpr uint32_t kLayoutByteCount = kLayoutFloatCount * sizeof(float);
    static constexpr float kAbsent = -1.0f;

    enum ObstacleKind : int32_t { eWall = 0, eWormHole = 1, ePlanet = 2, eRepeller = 3 };

    GravityGenerator();

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // Point A and point B of an obstacle, in field units (x 0..2, y 0..1). The mouth (0 or 1)
    // picks a wormhole's end and is ignored by the other kinds. Indices outside 0..15 change
    // nothing.
    void SetPointA(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept;
    void SetPointB(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept;

    // The layout record: the sixteen obstacles in index order, four floats each (A.x, A.y,
    // B.x, B.y), wormholes eight (mouth 0, then mouth 1); absent points hold -1.
    void GetLayout(float (&outLayout)[kLayoutFloatCount]) const noexcept;
    void SetLayout(const float (&inLayout)[kLayoutFloatCount]) noexcept;

private:
    static uint32_t LayoutOffset(uint32_t inObstacle, uint32_t inMouth) noexcept;

    std::array<float, kLayoutFloatCount> mLayout;
};

} // namespace Volmane::HalvernEngine
