#include "engine/instrument/modules/GravityGenerator.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>

namespace Volmane::HalvernEngine {

GravityGenerator::GravityGenerator()
    : HalvernUnitModule("GravityGenerator", kInputCount, kOutputCount,
                        ParameterNameList(kGravityGeneratorParameterNames))
{
    mLayout.fill(kAbsent);
}

void GravityGenerator::Release() {}

void GravityGenerator::OnSampleRateChange(float) {}

void GravityGenerator::OnReset() {}

bool GravityGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    return true;
}

uint32_t GravityGenerator::LayoutOffset(uint32_t inObstacle, uint32_t inMouth) noexcept
{
    // Walls first, then the wormholes with two mouths each, then planets and repellers.
    if (inObstacle < kFirstWormHole) {
        return inObstacle * 4;
    }
    if (inObstacle < kFirstWormHole + kObstaclesPerKind) {
        return kFirstWormHole * 4 + (inObstacle - kFirstWormHole) * 8 + (inMouth == 1 ? 4 : 0);
    }
    return kFirstWormHole * 4 + kObstaclesPerKind * 8 + (inObstacle - kFirstWormHole - kObstaclesPerKind) * 4;
}

void GravityGenerator::SetPointA(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept
{
    if (inObstacle >= kObstacleCount) {
        return;
    }
    const uint32_t offset = LayoutOffset(inObstacle, inMouth);
    mLayout[offset] = inX;
    mLayout[offset + 1] = inY;
}

void GravityGenerator::SetPointB(uint32_t inObstacle, uint32_t inMouth, float inX, float inY) noexcept
{
    if (inObstacle >= kObstacleCount) {
        return;
    }
    const uint32_t offset = LayoutOffset(inObstacle, inMouth);
    mLayout[offset + 2] = inX;
    mLayout[offset + 3] = inY;
}

void GravityGenerator::GetLayout(float (&outLayout)[kLayoutFloatCount]) const noexcept
{
    std::copy(mLayout.begin(), mLayout.end(), outLayout);
}

void GravityGenerator::SetLayout(const float (&inLayout)[kLayoutFloatCount]) noexcept
{
    for (uint32_t obstacle = 0; obstacle < kObstacleCount; ++obstacle) {
        const bool wormHole = obstacle >= kFirstWormHole && obstacle < kFirstWormHole + kObstaclesPerKind;
        for (uint32_t mouth = 0; mouth < (wormHole ? 2u : 1u); ++mouth) {
            const uint32_t offset = LayoutOffset(obstacle, mouth);
            SetPointA(obstacle, mouth, inLayout[offset], inLayout[offset + 1]);
            SetPointB(obstacle, mouth, inLayout[offset + 2], inLayout[offset + 3]);
        }
    }
}

} // namespace Volmane::HalvernEngine
