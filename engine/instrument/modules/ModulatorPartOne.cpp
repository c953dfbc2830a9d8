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
// block's voices repeat the last voice; only the voices' own lanes are stored back. The block loop
// works on a local copy of the model, which the compiler keeps in registers: stores to the output
// channels (which might alias the voices' members) happen once per chunk of frames.
struct ModulatorPartOne::VoiceLanes {
    struct Cells {
        Lanes lastInverseTarget, resistance, conductance;
    };

    struct Model {
        // --- per-block constants ---
        LaneMask passAudio;
        Lanes slope1, intercept1, slope2, intercept2, slope3, intercept3;
        Lanes largestRise, k1, k2;

        // --- state ---
        Cells cell1, cell2;

        // The input stage: the control voltage bent by the knob settings, three straight pieces.
        VOLMANE_LANE_INLINE Lanes InputStage(Lanes inControl) const noexcept
        {
            Lanes o = inControl * slope1 + intercept1;
            o = o < -0.08359608f ? inControl * slope2 + intercept2 : o;
            o = o > 0.1149719f ? inControl * slope3 + intercept3 : o;
            return o;
        }

        // LED currents of the two cells for the input stage's output.
        VOLMANE_LANE_INLINE static void LedCurrents(Lanes inStage, Lanes& outCell1, Lanes& outCell2) noexcept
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

        // The resistance a cell heads for at an LED current.
        VOLMANE_LANE_INLINE static Lanes TargetResistance(Lanes inCurrent) noexcept
        {
            // The floor keeps the logarithm's argument where the cell law holds (about 4e8 ohms dark).
            const Lanes current = lanes::Max(lanes::Splat(ModulatorPartOneFloor), inCurrent);
            return lanes::FastExp2(49.285347f / (0.30103f * lanes::FastLog2(current) + 6.216224f));
        }

        VOLMANE_LANE_INLINE void StepCell(Cells& ioCell, Lanes inTarget, Lanes inInverseTarget) const noexcept
        {
            // A falling resistance moves its conductance through a first-order filter; a rising
            // one climbs at a limited rate. One division serves both: the resistance of the new
            // conductance, or the conductance of the new resistance.
            const LaneMask falling = inTarget < ioCell.resistance;
            const Lanes fallen = (inInverseTarget + ioCell.lastInverseTarget) * k1 - ioCell.conductance * k2;
            const Lanes risen = lanes::Min(ioCell.resistance + largestRise, inTarget);
            const Lanes inverse = 1.0f / (falling ? fallen : risen);
            ioCell.conductance = falling ? fallen : inverse;
            ioCell.resistance = falling ? inverse : risen;
            ioCell.lastInverseTarget = inInverseTarget;
        }

        // The cells' targets for a sample's control voltage, which do not depend on the cells:
        // the block loop works them out for many samples ahead (a long chain of operations per
        // sample that the processor then overlaps), and runs the cells' short recursion after.
        struct Targets {
            Lanes target1, inverseTarget1, target2, inverseTarget2;
        };
        VOLMANE_LANE_INLINE Targets TargetsFor(Lanes inControl) const noexcept
        {
            Lanes i1;
            Lanes i2;
            LedCurrents(InputStage(inControl), i1, i2);
            Targets t;
            t.target1 = TargetResistance(i1);
            t.target2 = TargetResistance(i2);
            t.inverseTarget1 = 1.0f / t.target1;
            t.inverseTarget2 = 1.0f / t.target2;
            return t;
        }

        VOLMANE_LANE_INLINE void Sample(Lanes inAudio, const Targets& inTargets, Lanes& outAudio,
                                        Lanes& outConductance1, Lanes& outConductance2) noexcept
        {
            StepCell(cell1, inTargets.target1, inTargets.inverseTarget1);
            StepCell(cell2, inTargets.target2, inTargets.inverseTarget2);
            outAudio = passAudio ? 6648.889f / (cell1.resistance + 16622.223f) * inAudio : lanes::Splat(0.0f);
            outConductance1 = cell1.conductance;
            outConductance2 = cell2.conductance;
        }
    };

    ModulatorPartOne* voice[kLaneCount];
    uint32_t count;
    Model model;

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
        Cells& cell1 = model.cell1;
        Cells& cell2 = model.cell2;
        inVisit(cell1.lastInverseTarget, [](ModulatorPartOne& m) -> float& { return m.mCell1.lastInverseTarget; });
        inVisit(cell1.resistance, [](ModulatorPartOne& m) -> float& { return m.mCell1.resistance; });
        inVisit(cell1.conductance, [](ModulatorPartOne& m) -> float& { return m.mCell1.conductance; });
        inVisit(cell2.lastInverseTarget, [](ModulatorPartOne& m) -> float& { return m.mCell2.lastInverseTarget; });
        inVisit(cell2.resistance, [](ModulatorPartOne& m) -> float& { return m.mCell2.resistance; });
        inVisit(cell2.conductance, [](ModulatorPartOne& m) -> float& { return m.mCell2.conductance; });
    }

    void LoadAll() noexcept
    {
        Model& m = model;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            m.passAudio[lane] = voice[lane]->mParameters[kMode].mValue == 0.0f ? -1 : 0;
        }
        m.slope1 = Load([](const ModulatorPartOne& v) { return v.mSlope1; });
        m.intercept1 = Load([](const ModulatorPartOne& v) { return v.mIntercept1; });
        m.slope2 = Load([](const ModulatorPartOne& v) { return v.mSlope2; });
        m.intercept2 = Load([](const ModulatorPartOne& v) { return v.mIntercept2; });
        m.slope3 = Load([](const ModulatorPartOne& v) { return v.mSlope3; });
        m.intercept3 = Load([](const ModulatorPartOne& v) { return v.mIntercept3; });
        m.largestRise = Load([](const ModulatorPartOne& v) { return v.mLargestRise; });
        m.k1 = Load([](const ModulatorPartOne& v) { return v.mK1; });
        m.k2 = Load([](const ModulatorPartOne& v) { return v.mK2; });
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

    void Run(dsplibv1::ModuleProcessData* const (&inData)[kLaneCount]) noexcept
    {
        static constexpr int32_t kChunk = dsplibv1::kLaneChunk;
        dsplibv1::LaneChannels<kInputCount, kOutputCount> channels;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            channels.Connect(lane, *inData[lane], count);
        }
        LoadAll();
        const int32_t frames = inData[0]->mSampleCount;

        auto loop = [&]() VOLMANE_LANE_INLINE {
            Model m = model;
            for (int32_t start = 0; start < frames; start += kChunk) {
                const int32_t n = frames - start < kChunk ? frames - start : kChunk;
                Lanes x[kInputCount][kChunk];
                for (uint32_t c = 0; c < kInputCount; ++c) {
                    channels.mInputs[c].Read(start, n, x[c]);
                }
                Model::Targets targets[kChunk];
                for (int32_t i = 0; i < n; ++i) {
                    targets[i] = m.TargetsFor(x[1][i]);
                }
                Lanes o[kOutputCount][kChunk];
                for (int32_t i = 0; i < n; ++i) {
                    m.Sample(x[0][i], targets[i], o[0][i], o[1][i], o[2][i]);
                }
                for (uint32_t c = 0; c < kOutputCount; ++c) {
                    channels.mOutputs[c].Write(start, n, o[c]);
                }
            }
            model = m;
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
        const uint32_t count = dsplibv1::TakeVoices(
            inModules, ioData, first, inCount,
            [](const ModulatorPartOne&, const dsplibv1::ModuleProcessData& inBlock) {
                return inBlock.mSampleCount > 0 && inBlock.mOutputs != nullptr && inBlock.mOutputCount >= kOutputCount;
            },
            group.voice, data);
        if (count == 0) {
            continue;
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
