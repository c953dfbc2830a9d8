#include "engine/instrument/modules/ModulatorPartOne.h"

#include "engine/dsplibv1/Lanes.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>

namespace Volmane::HalvernEngine {

namespace {

using dsplibv1::kLaneCount;
using dsplibv1::LaneMask;
using dsplibv1::Lanes;
namespace lanes = dsplibv1::lanes;

constexpr float kRestInverseTarget = 2.5e-9f;
constexpr float kRestResistance = 4e8f;

inline float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    return std::min(std::max(inValue, inLow), inHigh);
}

} // namespace

ModulatorPartOne::ModulatorPartOne()
    : UnitModule("ModulatorPartOne", kInputCount, kOutputCount, ParameterNameList(kModulatorPartOneParameterNames))
{
}

void ModulatorPartOne::Release() {}

void ModulatorPartOne::OnSampleRateChange(float inRate)
{
    const float rate = inRate > 0.0f ? inRate : 44100.0f;
    mLargestRise = 1e7f / rate;
    const float w = 0.005698f * rate;
    mK1 = 1.0f / (w + 1.0f);
    mK2 = (1.0f - w) / (w + 1.0f);
}

void ModulatorPartOne::OnReset()
{
    for (Cell* cell : {&mCell1, &mCell2}) {
        cell->lastInverseTarget = kRestInverseTarget;
        cell->resistance = kRestResistance;
        cell->conductance = kRestInverseTarget;
    }
}

bool ModulatorPartOne::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (!IsParameterChanged(kModulationAmount) && !IsParameterChanged(kModulationAmountModulation) &&
        !IsParameterChanged(kModulationOffset) && !IsParameterChanged(kModulationOffsetModulation)) {
        return true;
    }
    const float a = Clamp(mParameters[kModulationAmount].mValue + mParameters[kModulationAmountModulation].mValue,
                          0.0f, 1.0f);
    const float b = Clamp(mParameters[kModulationOffset].mValue + mParameters[kModulationOffsetModulation].mValue,
                          0.0f, 1.0f);
    const float da = (1.0f - a) * a;
    const float db = (1.0f - b) * b;
    const float a2 = (1.0f - 0.29411766f * a) * a;

    const float e1 = 1.0f / ((0.6887523f * da + 0.829918f) * db + 0.829918f * da + 1.0f);
    mSlope1 = (0.009676685f - 0.0028460838f * a) * (db + 1.2f) * e1 * a;
    mIntercept1 = (0.13063525f * da + 0.1567623f - (0.038422134f * da * b + 0.046106562f * b)) * e1 * b;

    const float e2 = 1.0f / ((0.5451015f * da + 0.7437276f) * db + 0.7437276f * da + 1.0f);
    mSlope2 = (0.2538829f * db + 0.3046595f) * e2 * a2;
    mIntercept2 =
        ((4.892473f * da + 5.870968f - (2.4731185f * da * b + 2.9677422f * b)) * b + 1.7580645f * da + 2.1096773f) *
        e2;

    const float e3 = 1.0f / ((0.542819f * da + 0.7423581f) * db + 0.7423581f * da + 1.0f);
    mSlope3 = (0.2577632f * db + 0.30931586f) * e3 * a2;
    mIntercept3 =
        ((1.228166f * b + 1.0234716f * da * b + 1.4328603f * da + 1.7194324f) * b - (2.456332f * da + 2.9475982f)) *
        e3;
    return true;
}

// The cells' state and the per-block constants with one voice in each lane. Lanes beyond the
// block's voices repeat the last voice; only the voices' own lanes are stored back.
struct ModulatorPartOne::VoiceLanes {
    struct Cells {
        Lanes lastInverseTarget, resistance, conductance;
    };

    ModulatorPartOne* voice[kLaneCount];
    uint32_t count;

    // --- per-block constants ---
    LaneMask passAudio;
    Lanes slope1, intercept1, slope2, intercept2, slope3, intercept3;
    Lanes largestRise, k1, k2;

    // --- state ---
    Cells cell1, cell2;

    template <class Get> Lanes Load(Get&& inGet) const noexcept
    {
        Lanes value;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            value[lane] = inGet(*voice[lane]);
        }
        return value;
    }

    // Every lane-held cell value with the member of the voice it comes from.
    template <class Visit> void EachCell(Visit&& inVisit)
    {
        inVisit(cell1.lastInverseTarget, [](ModulatorPartOne& m) -> float& { return m.mCell1.lastInverseTarget; });
        inVisit(cell1.resistance, [](ModulatorPartOne& m) -> float& { return m.mCell1.resistance; });
        inVisit(cell1.conductance, [](ModulatorPartOne& m) -> float& { return m.mCell1.conductance; });
        inVisit(cell2.lastInverseTarget, [](ModulatorPartOne& m) -> float& { return m.mCell2.lastInverseTarget; });
        inVisit(cell2.resistance, [](ModulatorPartOne& m) -> float& { return m.mCell2.resistance; });
        inVisit(cell2.conductance, [](ModulatorPartOne& m) -> float& { return m.mCell2.conductance; });
    }

    void LoadAll() noexcept
    {
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            passAudio[lane] = voice[lane]->mParameters[kMode].mValue == 0.0f ? -1 : 0;
        }
        slope1 = Load([](const ModulatorPartOne& m) { return m.mSlope1; });
        intercept1 = Load([](const ModulatorPartOne& m) { return m.mIntercept1; });
        slope2 = Load([](const ModulatorPartOne& m) { return m.mSlope2; });
        intercept2 = Load([](const ModulatorPartOne& m) { return m.mIntercept2; });
        slope3 = Load([](const ModulatorPartOne& m) { return m.mSlope3; });
        intercept3 = Load([](const ModulatorPartOne& m) { return m.mIntercept3; });
        largestRise = Load([](const ModulatorPartOne& m) { return m.mLargestRise; });
        k1 = Load([](const ModulatorPartOne& m) { return m.mK1; });
        k2 = Load([](const ModulatorPartOne& m) { return m.mK2; });
        EachCell([this](Lanes& outLanes, auto&& inMember) { outLanes = Load(inMember); });
    }

    void StoreAll() noexcept
    {
        EachCell([this](Lanes& inLanes, auto&& inMember) {
            for (uint32_t lane = 0; lane < count; ++lane) {
                inMember(*voice[lane]) = inLanes[lane];
            }
        });
    }

    // The input stage: the control voltage bent by the knob settings, three straight pieces.
    Lanes InputStage(Lanes inControl) const noexcept
    {
        Lanes o = inControl * slope1 + intercept1;
        o = o < -0.08359608f ? inControl * slope2 + intercept2 : o;
        o = o > 0.1149719f ? inControl * slope3 + intercept3 : o;
        return o;
    }

    // LED currents of the two cells for the input stage's output.
    static void LedCurrents(Lanes inStage, Lanes& outCell1, Lanes& outCell2) noexcept
    {
        const Lanes o = inStage;
        const Lanes zero = lanes::Splat(0.0f);
        const LaneMask high = o > 0.0083f;
        const LaneMask top = o >= 0.1154f;
        const LaneMask middle = o > -0.084f;
        const Lanes middleCell2 = 0.0028039769f - 0.024297893f * o;
        outCell1 = high ? (top ? 0.0024275654f - 1.3565454e-5f * o : 0.022651728f * o - 0.00018800933f) : zero;
        outCell2 = high ? (top ? zero : middleCell2) : (middle ? middleCell2 : 0.004843808f - 1.419214e-5f * o);
    }

    void StepCell(Cells& ioCell, Lanes inCurrent) const noexcept
    {
        // The floor keeps the logarithm's argument where the cell law holds (about 4e8 ohms dark).
        const Lanes current = lanes::Max(lanes::Splat(ModulatorPartOneFloor), inCurrent);
        const Lanes target = lanes::FastExp2(49.285347f / (0.30103f * lanes::FastLog2(current) + 6.216224f));
        const Lanes inverseTarget = 1.0f / target;
        // A falling resistance moves its conductance through a first-order filter; a rising one
        // climbs at a limited rate. One division serves both: the resistance of the new
        // conductance, or the conductance of the new resistance.
        const LaneMask falling = target < ioCell.resistance;
        const Lanes fallen = (inverseTarget + ioCell.lastInverseTarget) * k1 - ioCell.conductance * k2;
        const Lanes risen = lanes::Min(ioCell.resistance + largestRise, target);
        const Lanes inverse = 1.0f / (falling ? fallen : risen);
        ioCell.conductance = falling ? fallen : inverse;
        ioCell.resistance = falling ? inverse : risen;
        ioCell.lastInverseTarget = inverseTarget;
    }

    void Run(dsplibv1::ModuleProcessData* const (&inData)[kLaneCount]) noexcept
    {
        dsplibv1::LaneInput in[kInputCount];
        dsplibv1::LaneOutput out[kOutputCount];
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            const dsplibv1::ModuleProcessData& data = *inData[lane];
            for (uint32_t c = 0; c < kInputCount; ++c) {
                in[c].mChannel[lane] = data.mInputs != nullptr && c < data.mInputCount ? data.mInputs[c] : nullptr;
            }
            for (uint32_t c = 0; c < kOutputCount; ++c) {
                out[c].mChannel[lane] = lane < count ? data.mOutputs[c] : nullptr;
                out[c].mCount = count;
            }
        }
        LoadAll();
        const int32_t frames = inData[0]->mSampleCount;
        const Lanes zero = lanes::Splat(0.0f);

        auto loop = [&]() VOLMANE_LANE_INLINE {
            for (int32_t i = 0; i < frames; ++i) {
                const Lanes x = in[0].At(i);
                const Lanes v = in[1].At(i);
                Lanes i1;
                Lanes i2;
                LedCurrents(InputStage(v), i1, i2);
                StepCell(cell1, i1);
                StepCell(cell2, i2);
                out[0].Put(i, passAudio ? 6648.889f / (cell1.resistance + 16622.223f) * x : zero);
                out[1].Put(i, cell1.conductance);
                out[2].Put(i, cell2.conductance);
            }
        };
        dsplibv1::RunLaneKernel(loop);
        StoreAll();
    }
};

bool ModulatorPartOne::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                       uint32_t inCount)
{
    // A voice without outputs to write skips its block, as it would alone.
    for (uint32_t first = 0; first < inCount; first += kLaneCount) {
        VoiceLanes group;
        dsplibv1::ModuleProcessData* data[kLaneCount];
        uint32_t count = 0;
        for (uint32_t v = first; v < inCount && v < first + kLaneCount; ++v) {
            const dsplibv1::ModuleProcessData& block = ioData[v];
            if (block.mSampleCount <= 0 || block.mOutputs == nullptr || block.mOutputCount < kOutputCount) {
                continue;
            }
            group.voice[count] = static_cast<ModulatorPartOne*>(inModules[v]);
            data[count] = &ioData[v];
            ++count;
        }
        if (count == 0) {
            continue;
        }
        for (uint32_t lane = count; lane < kLaneCount; ++lane) {
            group.voice[lane] = group.voice[dsplibv1::VoiceOfLane(lane, count)];
            data[lane] = data[dsplibv1::VoiceOfLane(lane, count)];
        }
        group.count = count;
        group.Run(data);
    }
    return true;
}

bool ModulatorPartOne::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    dsplibv1::UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

} // namespace Volmane::HalvernEngine
