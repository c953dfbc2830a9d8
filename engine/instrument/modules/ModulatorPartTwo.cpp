#include "engine/instrument/modules/ModulatorPartTwo.h"

#include "engine/dsplibv1/Lanes.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

using dsplibv1::kLaneCount;
using dsplibv1::LaneMask;
using dsplibv1::Lanes;
namespace lanes = dsplibv1::lanes;

constexpr float kRestConductance = 1e-7f;
constexpr float kRestResistance = 1e7f;
constexpr float kResistanceRise = 1e10f; // ohms per core step at most
constexpr float kPlainGain = -0.9705882f; // output 0 without its filter

// Decaying states are cleared well before they would become subnormal.
constexpr float kTiny = 1.0e-30f;

inline Lanes FlushTiny(Lanes inValue) noexcept
{
    return lanes::Abs(inValue) < kTiny ? lanes::Splat(0.0f) : inValue;
}

// Clamps to the rails; a value without meaning (NaN, from a degenerate weight pair) is taken as 0.
inline Lanes ClampToRails(Lanes inValue, float inLow, float inHigh) noexcept
{
    const Lanes inside = inValue > inHigh ? lanes::Splat(inHigh) : inValue;
    const Lanes below = inValue != inValue ? lanes::Splat(0.0f) : lanes::Splat(inLow);
    return inValue >= inLow ? inside : below;
}

} // namespace

ModulatorPartTwo::ModulatorPartTwo()
    : UnitModule("ModulatorPartTwo", kInputCount, kOutputCount, ParameterNameList(kModulatorPartTwoParameterNames))
{
}

ModulatorPartTwo::~ModulatorPartTwo() = default;

void ModulatorPartTwo::Release() {}

void ModulatorPartTwo::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 44100.0f;
    mOversampling = fs >= 176400.0f ? 1 : (fs >= 88200.0f ? 2 : 4);
    const float N = static_cast<float>(mOversampling);

    if (mOversampling > 1) {
        const tables::OversamplingCoefficientSet& set =
            mOversampling == 2 ? tables::OversamplingCoefficients2x : tables::OversamplingCoefficients4x;
        for (LowPass* filter : {&mUpControl, &mUpSignal, &mDown}) {
            filter->b = {set.feedForward[0], set.feedForward[1], set.feedForward[2], set.feedForward[3],
                         set.feedForward[0]};
            for (size_t k = 0; k < 4; ++k) {
                filter->a[k] = -set.negatedFeedback[k];
            }
        }
    }

    mKc = 3030.303f / (N * fs);

    const float b1 = 1.0f / (fs * 0.6392064f + 1.0f);
    mRoute1Gain = fs * -0.6392f * b1;
    mRoute1Pole = -((1.0f - fs * 0.6392064f) * b1);
    const float b2 = 1.0f / (fs * 0.3005506f + 1.0f);
    mRoute2Gain = fs * -0.20437007f * b2;
    mRoute2Pole = -((1.0f - fs * 0.3005506f) * b2);

    const float t = std::tan(61338.367f / fs);
    const float d = t / (t + 1.0f);
    mFilterGain = d * -1.8602941f;
    mFilterPole = 2.0f * d - 1.0f;

    const float x = N * fs * 5.698e-6f;
    mE = 1.0f / (x + 1.0f);
    mEp = (1.0f - x) * mE;
}

void ModulatorPartTwo::OnReset()
{
    for (Vactrol* vactrol : {&mVactrol1, &mVactrol2}) {
        vactrol->previousTarget = kRestConductance;
        vactrol->resistance = kRestResistance;
        vactrol->conductance = kRestConductance;
    }
    mIntegrator = 0.0f;
    mRouteState = 0.0f;
    mPreviousInput = 0.0f;
    mPreviousOutput = 0.0f;
    mUpControl.Clear();
    mUpSignal.Clear();
    mDown.Clear();
}

bool ModulatorPartTwo::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kMode)) {
        const float mode = mParameters[kMode].mValue;
        if (mode == 1.0f) {
            mMode = 1;
            mRouteGain = mRoute1Gain;
            mRoutePole = mRoute1Pole;
        } else if (mode == 2.0f) {
            mMode = 2;
            mRouteGain = mRoute2Gain;
            mRoutePole = mRoute2Pole;
        } else {
            mMode = 0;
            mRouteGain = 0.0f;
            mRoutePole = 0.0f;
        }
    }
    if (IsParameterChanged(kVcaGate1)) {
        if (mParameters[kVcaGate1].mValue != 0.0f) {
            mF0 = mFilterGain;
            mF1 = mFilterGain;
            mF2 = mFilterPole;
        } else {
            mF0 = kPlainGain;
            mF1 = 0.0f;
            mF2 = 0.0f;
        }
    }
    return true;
}

// The model's state and per-block constants with one voice in each lane. Lanes beyond the
// block's voices repeat the last voice; only the voices' own lanes are stored back.
struct ModulatorPartTwo::VoiceLanes {
    struct Vactrols {
        Lanes previousTarget, resistance, conductance;
    };
    struct LowPasses {
        Lanes b[5], a[4], s[4];

        Lanes Process(Lanes inSample) noexcept
        {
            const Lanes y = b[0] * inSample + s[0];
            s[0] = b[1] * inSample - a[0] * y + s[1];
            s[1] = b[2] * inSample - a[1] * y + s[2];
            s[2] = b[3] * inSample - a[2] * y + s[3];
            s[3] = b[4] * inSample - a[3] * y;
            for (Lanes& state : s) {
                state = FlushTiny(state);
            }
            return y;
        }
    };

    ModulatorPartTwo* voice[kLaneCount];
    uint32_t count;

    // --- per-block constants ---
    LaneMask mode1, mode2;
    Lanes kcPlusOne, e, ep;
    Lanes routeGain, routePole;
    Lanes f0, f1, f2;

    // --- state ---
    Vactrols vactrol1, vactrol2;
    Lanes integrator, routeState, previousInput, previousOutput;
    LowPasses upControl, upSignal, down;

    template <class Get> Lanes Load(Get&& inGet) const noexcept
    {
        Lanes value;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            value[lane] = inGet(*voice[lane]);
        }
        return value;
    }
    template <class Get> void Store(Lanes inValue, Get&& inGet) const noexcept
    {
        for (uint32_t lane = 0; lane < count; ++lane) {
            inGet(*voice[lane]) = inValue[lane];
        }
    }

    // Every lane-held value with the member of the voice it comes from, in both directions.
    template <class Visit> void EachState(Visit&& inVisit)
    {
        inVisit(vactrol1.previousTarget, [](ModulatorPartTwo& m) -> float& { return m.mVactrol1.previousTarget; });
        inVisit(vactrol1.resistance, [](ModulatorPartTwo& m) -> float& { return m.mVactrol1.resistance; });
        inVisit(vactrol1.conductance, [](ModulatorPartTwo& m) -> float& { return m.mVactrol1.conductance; });
        inVisit(vactrol2.previousTarget, [](ModulatorPartTwo& m) -> float& { return m.mVactrol2.previousTarget; });
        inVisit(vactrol2.resistance, [](ModulatorPartTwo& m) -> float& { return m.mVactrol2.resistance; });
        inVisit(vactrol2.conductance, [](ModulatorPartTwo& m) -> float& { return m.mVactrol2.conductance; });
        inVisit(integrator, [](ModulatorPartTwo& m) -> float& { return m.mIntegrator; });
        inVisit(routeState, [](ModulatorPartTwo& m) -> float& { return m.mRouteState; });
        inVisit(previousInput, [](ModulatorPartTwo& m) -> float& { return m.mPreviousInput; });
        inVisit(previousOutput, [](ModulatorPartTwo& m) -> float& { return m.mPreviousOutput; });
        for (size_t k = 0; k < 4; ++k) {
            inVisit(upControl.s[k], [k](ModulatorPartTwo& m) -> float& { return m.mUpControl.s[k]; });
            inVisit(upSignal.s[k], [k](ModulatorPartTwo& m) -> float& { return m.mUpSignal.s[k]; });
            inVisit(down.s[k], [k](ModulatorPartTwo& m) -> float& { return m.mDown.s[k]; });
        }
    }

    void LoadAll() noexcept
    {
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            mode1[lane] = voice[lane]->mMode == 1 ? -1 : 0;
            mode2[lane] = voice[lane]->mMode == 2 ? -1 : 0;
        }
        kcPlusOne = Load([](const ModulatorPartTwo& m) { return m.mKc + 1.0f; });
        e = Load([](const ModulatorPartTwo& m) { return m.mE; });
        ep = Load([](const ModulatorPartTwo& m) { return m.mEp; });
        routeGain = Load([](const ModulatorPartTwo& m) { return m.mRouteGain; });
        routePole = Load([](const ModulatorPartTwo& m) { return m.mRoutePole; });
        f0 = Load([](const ModulatorPartTwo& m) { return m.mF0; });
        f1 = Load([](const ModulatorPartTwo& m) { return m.mF1; });
        f2 = Load([](const ModulatorPartTwo& m) { return m.mF2; });
        for (size_t k = 0; k < 5; ++k) {
            upControl.b[k] = Load([k](const ModulatorPartTwo& m) { return m.mUpControl.b[k]; });
            upSignal.b[k] = Load([k](const ModulatorPartTwo& m) { return m.mUpSignal.b[k]; });
            down.b[k] = Load([k](const ModulatorPartTwo& m) { return m.mDown.b[k]; });
        }
        for (size_t k = 0; k < 4; ++k) {
            upControl.a[k] = Load([k](const ModulatorPartTwo& m) { return m.mUpControl.a[k]; });
            upSignal.a[k] = Load([k](const ModulatorPartTwo& m) { return m.mUpSignal.a[k]; });
            down.a[k] = Load([k](const ModulatorPartTwo& m) { return m.mDown.a[k]; });
        }
        EachState([this](Lanes& outLanes, auto&& inMember) { outLanes = Load(inMember); });
    }

    void StoreAll() noexcept
    {
        EachState([this](Lanes& inLanes, auto&& inMember) { Store(inLanes, inMember); });
    }

    void StepVactrol(Vactrols& ioVactrol, Lanes inCurrent) const noexcept
    {
        // The floor keeps the logarithm's argument where the cell law holds (about 1e7 ohms dark).
        const Lanes current = lanes::Max(inCurrent, lanes::Splat(ModulatorPartTwoFloor));
        const Lanes target = lanes::FastExp2(49.285347f / (lanes::FastLog2(current) * 0.30103f + 6.216224f));
        const Lanes inverseTarget = 1.0f / target;
        // A rising resistance climbs at a limited rate; a falling one moves its conductance
        // through a first-order filter. One division serves both: the conductance of the new
        // resistance, or the resistance of the new conductance.
        const LaneMask rising = target >= ioVactrol.resistance;
        const Lanes risen = lanes::Min(ioVactrol.resistance + kResistanceRise, target);
        const Lanes fallen = (inverseTarget + ioVactrol.previousTarget) * e - ioVactrol.conductance * ep;
        const Lanes inverse = 1.0f / (rising ? risen : fallen);
        ioVactrol.resistance = rising ? risen : inverse;
        ioVactrol.conductance = rising ? inverse : fallen;
        ioVactrol.previousTarget = inverseTarget;
    }

    VOLMANE_LANE_INLINE Lanes CoreStep(Lanes inControl, Lanes inSignal, Lanes inWeightA, Lanes inWeightB) noexcept
    {
        const Lanes G1 = vactrol1.conductance;
        const Lanes G2 = vactrol2.conductance;
        const Lanes a = ((G1 - G2) * 49500.0f + inControl) / ((G1 + G2) * 3300.0f + 1.0f);
        const Lanes u = ClampToRails(kcPlusOne * a + integrator, -13.0f, 13.0f);
        integrator = u - a;

        const Lanes zero = lanes::Splat(0.0f);
        const Lanes i1 = lanes::Max(56.59506f - 4.3928795f * u, zero) * 0.00015176075f - 1.3899299e-8f;
        const Lanes i2 = lanes::Max(4.3928795f * u - 9.298131f, zero) * 0.00015176075f - 1.3899299e-8f;
        StepVactrol(vactrol1, i1);
        StepVactrol(vactrol2, i2);

        const Lanes g1 = vactrol1.conductance;
        const Lanes g2 = vactrol2.conductance;
        const Lanes mix = ((g2 * 1.1650486f - g1) * 22000.0f * inWeightA + inWeightB) /
                          (inWeightA + inWeightB + 6.666667e-5f);
        return ClampToRails(mix * inSignal * -2.2f, -13.0f, 13.0f);
    }

    // One block of the voices, whose cores all run kFactor times per sample.
    template <int32_t kFactor> void Run(dsplibv1::ModuleProcessData* const (&inData)[kLaneCount]) noexcept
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
        const float N = static_cast<float>(kFactor);
        const Lanes zero = lanes::Splat(0.0f);
        const int32_t frames = inData[0]->mSampleCount;

        auto loop = [&]() VOLMANE_LANE_INLINE {
            for (int32_t i = 0; i < frames; ++i) {
                const Lanes x0 = in[0].At(i);
                const Lanes x1 = in[1].At(i);
                const Lanes x2 = in[2].At(i);
                const Lanes x3 = in[3].At(i);
                const Lanes x4 = in[4].At(i);

                // Routed signal through its filter.
                const Lanes xr = mode1 ? x2 : (mode2 ? x1 : zero);
                const Lanes h = ClampToRails(xr * routeGain + routeState, -13.0f, 13.0f);
                routeState = FlushTiny(h * routePole - xr * routeGain);

                // Core, oversampled behind zero-stuffing up-samplers (their gain loss made up by N).
                Lanes y;
                if constexpr (kFactor == 1) {
                    y = CoreStep(x0, h, x3, x4);
                } else {
                    y = zero;
                    for (int32_t k = 0; k < kFactor; ++k) {
                        const Lanes control = upControl.Process(k == 0 ? N * x0 : zero);
                        const Lanes signal = upSignal.Process(k == 0 ? N * h : zero);
                        y = down.Process(CoreStep(control, signal, x3, x4));
                    }
                }

                // Routing, with output 0's filter.
                const Lanes v = mode1 ? y : x2;
                const Lanes o0 = ClampToRails(v * f0 + previousInput * f1 - previousOutput * f2, -13.0f, 13.0f);
                previousInput = v;
                previousOutput = FlushTiny(o0);
                const Lanes o1 = mode2 ? y : x1;
                out[0].Put(i, o0);
                out[1].Put(i, o1);
            }
        };
        dsplibv1::RunLaneKernel(loop);
        StoreAll();
    }
};

bool ModulatorPartTwo::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                       uint32_t inCount)
{
    // The voices of an instrument share one core rate; voices of different rates run in separate
    // passes. A voice without outputs to write skips its block, as it would alone.
    for (uint32_t first = 0; first < inCount; first += kLaneCount) {
        for (const int32_t factor : {1, 2, 4}) {
            VoiceLanes group;
            dsplibv1::ModuleProcessData* data[kLaneCount];
            uint32_t count = 0;
            for (uint32_t v = first; v < inCount && v < first + kLaneCount; ++v) {
                ModulatorPartTwo* const voice = static_cast<ModulatorPartTwo*>(inModules[v]);
                const dsplibv1::ModuleProcessData& block = ioData[v];
                if (voice->mOversampling != factor || block.mSampleCount <= 0 || block.mOutputs == nullptr ||
                    block.mOutputCount < kOutputCount) {
                    continue;
                }
                group.voice[count] = voice;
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
            if (factor == 1) {
                group.Run<1>(data);
            } else if (factor == 2) {
                group.Run<2>(data);
            } else {
                group.Run<4>(data);
            }
        }
    }
    return true;
}

bool ModulatorPartTwo::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    dsplibv1::UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

} // namespace Volmane::HalvernEngine
