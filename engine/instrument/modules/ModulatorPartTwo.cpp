#include "engine/instrument/modules/ModulatorPartTwo.h"

#include "engine/dsplibv1/Lanes.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <xmmintrin.h>

namespace Volmane::HalvernEngine {

namespace {

using dsplibv1::kLaneCount;
using dsplibv1::LaneInts;
using dsplibv1::LaneMask;
using dsplibv1::Lanes;
namespace lanes = dsplibv1::lanes;

constexpr float kRestConductance = 1e-7f;
constexpr float kRestResistance = 1e7f;
constexpr float kResistanceRise = 1e10f; // ohms per core step at most
constexpr float kPlainGain = -0.9705882f; // output 0 without its filter

// Decaying states are cleared well before they would become subnormal.
constexpr float kTiny = 1.0e-30f;

VOLMANE_LANE_INLINE inline Lanes FlushTiny(Lanes inValue) noexcept
{
    return lanes::Abs(inValue) < kTiny ? lanes::Splat(0.0f) : inValue;
}

// Clamps to the rails; a value without meaning (NaN, from a degenerate weight pair) is taken as 0.
VOLMANE_LANE_INLINE inline Lanes ClampToRails(Lanes inValue, float inLow, float inHigh) noexcept
{
    const Lanes inside = lanes::Min(inValue, lanes::Splat(inHigh));
    const Lanes below = inValue != inValue ? lanes::Splat(0.0f) : lanes::Splat(inLow);
    return inValue >= inLow ? inside : below;
}

// The block loop turns the voices' channels into lanes (and back) this many frames at a time,
// so that the per-sample loop neither gathers single values nor stores into memory that might
// hold its state.
constexpr int32_t kChunk = dsplibv1::kLaneChunk;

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

// The model with one voice in each lane: the per-block constants and the state. The block loop
// works on a local copy, which the compiler keeps in registers; the voices' members and the
// output channels (which might alias them) are touched once per block.
struct ModulatorPartTwo::VoiceLanes {
    struct Vactrols {
        Lanes previousTarget, resistance, conductance;
    };
    struct LowPasses {
        Lanes b[5], a[4], s[4];

        VOLMANE_LANE_INLINE Lanes Process(Lanes inSample) noexcept
        {
            const Lanes y = b[0] * inSample + s[0];
            s[0] = FlushTiny(b[1] * inSample - a[0] * y + s[1]);
            s[1] = FlushTiny(b[2] * inSample - a[1] * y + s[2]);
            s[2] = FlushTiny(b[3] * inSample - a[2] * y + s[3]);
            s[3] = FlushTiny(b[4] * inSample - a[3] * y);
            return y;
        }
    };

    struct Model {
        // --- per-block constants ---
        LaneMask mode1, mode2;
        Lanes kcPlusOne, e, ep;
        Lanes routeGain, routePole;
        Lanes f0, f1, f2;

        // --- state ---
        Vactrols vactrol1, vactrol2;
        Lanes integrator, routeState, previousInput, previousOutput;
        LowPasses upControl, upSignal, down;

        // The resistance a vactrol heads for at an LED current.
        VOLMANE_LANE_INLINE static Lanes TargetResistance(Lanes inCurrent) noexcept
        {
            // The floor keeps the logarithm's argument where the cell law holds (about 1e7 ohms dark).
            const Lanes current = lanes::Max(inCurrent, lanes::Splat(ModulatorPartTwoFloor));
            return lanes::FastExp2(49.285347f / (lanes::FastLog2(current) * 0.30103f + 6.216224f));
        }

        // A rising resistance climbs at a limited rate; a falling one moves its conductance
        // through a first-order filter. The conductance is what the next core step waits for, so
        // it takes its own division of the risen resistance, side by side with the target's; the
        // resistance of a fallen conductance is only needed a step later.
        VOLMANE_LANE_INLINE Lanes NextConductance(const Vactrols& inVactrol, Lanes inTarget, Lanes inInverseTarget,
                                                  LaneMask& outRising, Lanes& outRisen, Lanes& outFallen) const noexcept
        {
            outRising = inTarget >= inVactrol.resistance;
            outRisen = lanes::Min(inVactrol.resistance + kResistanceRise, inTarget);
            outFallen = (inInverseTarget + inVactrol.previousTarget) * e - inVactrol.conductance * ep;
            return outRising ? 1.0f / outRisen : outFallen;
        }

        // Both vactrols, their divisions ordered by how soon the next step needs them.
        VOLMANE_LANE_INLINE void StepVactrols(Lanes inCurrent1, Lanes inCurrent2) noexcept
        {
            const Lanes target1 = TargetResistance(inCurrent1);
            const Lanes target2 = TargetResistance(inCurrent2);
            const Lanes inverseTarget1 = 1.0f / target1;
            const Lanes inverseTarget2 = 1.0f / target2;
            LaneMask rising1, rising2;
            Lanes risen1, risen2, fallen1, fallen2;
            vactrol1.conductance = NextConductance(vactrol1, target1, inverseTarget1, rising1, risen1, fallen1);
            vactrol2.conductance = NextConductance(vactrol2, target2, inverseTarget2, rising2, risen2, fallen2);
            vactrol1.resistance = rising1 ? risen1 : 1.0f / fallen1;
            vactrol2.resistance = rising2 ? risen2 : 1.0f / fallen2;
            vactrol1.previousTarget = inverseTarget1;
            vactrol2.previousTarget = inverseTarget2;
        }

        // One step of the core's recursion: the vactrols and the integrator.
        VOLMANE_LANE_INLINE void CoreStep(Lanes inControl) noexcept
        {
            const Lanes G1 = vactrol1.conductance;
            const Lanes G2 = vactrol2.conductance;
            const Lanes a = ((G1 - G2) * 49500.0f + inControl) / ((G1 + G2) * 3300.0f + 1.0f);
            const Lanes u = ClampToRails(kcPlusOne * a + integrator, -13.0f, 13.0f);
            integrator = u - a;

            const Lanes zero = lanes::Splat(0.0f);
            const Lanes i1 = lanes::Max(56.59506f - 4.3928795f * u, zero) * 0.00015176075f - 1.3899299e-8f;
            const Lanes i2 = lanes::Max(4.3928795f * u - 9.298131f, zero) * 0.00015176075f - 1.3899299e-8f;
            StepVactrols(i1, i2);
        }

        // The core's output for the vactrols' conductances after a step.
        VOLMANE_LANE_INLINE static Lanes CoreOutput(Lanes g1, Lanes g2, Lanes inSignal, Lanes inWeightA,
                                                    Lanes inWeightB, Lanes inWeightSum) noexcept
        {
            const Lanes mix = ((g2 * 1.1650486f - g1) * 22000.0f * inWeightA + inWeightB) / inWeightSum;
            return ClampToRails(mix * inSignal * -2.2f, -13.0f, 13.0f);
        }

        // What a sample leaves for the next one to finish: its core's last output and the
        // inputs of the routing.
        struct Pending {
            Lanes g1, g2, signal, x1, x2, x3, x4, weightSum;
        };

        // One sample of every lane, whose core runs kFactor times. The recursion of the core
        // bounds the loop, and the processor favours older instructions: so a step's output
        // (through the down-sampler) comes after the next step's recursion in program order, and
        // the last step's output and the routing are finished by the next sample, after its first
        // step (the first sample of a run has nothing to finish; FinishSample ends the run).
        template <int32_t kFactor, bool kFinishPrevious>
        VOLMANE_LANE_INLINE void Sample(Lanes x0, Lanes x1, Lanes x2, Lanes x3, Lanes x4, Pending& ioPending,
                                        Lanes& outPreviousO0, Lanes& outPreviousO1) noexcept
        {
            const Lanes zero = lanes::Splat(0.0f);
            [[maybe_unused]] const Lanes N = lanes::Splat(static_cast<float>(kFactor));

            // Routed signal through its filter.
            const Lanes xr = mode1 ? x2 : (mode2 ? x1 : zero);
            const Lanes h = ClampToRails(xr * routeGain + routeState, -13.0f, 13.0f);
            routeState = FlushTiny(h * routePole - xr * routeGain);

            // The mix's weight sum is the same for every core step of the sample.
            const Lanes weightSum = x3 + x4 + 6.666667e-5f;

            // Core, oversampled behind zero-stuffing up-samplers (their gain loss made up by N).
            Lanes g1 = zero, g2 = zero, signal = zero;
#pragma GCC unroll 4
            for (int32_t k = 0; k < kFactor; ++k) {
                Lanes control = x0;
                Lanes nextSignal = h;
                if constexpr (kFactor > 1) {
                    control = upControl.Process(k == 0 ? N * x0 : zero);
                    nextSignal = upSignal.Process(k == 0 ? N * h : zero);
                }
                CoreStep(control);
                if (k > 0) {
                    down.Process(CoreOutput(g1, g2, signal, x3, x4, weightSum));
                } else if constexpr (kFinishPrevious) {
                    FinishSample<kFactor>(ioPending, outPreviousO0, outPreviousO1);
                }
                g1 = vactrol1.conductance;
                g2 = vactrol2.conductance;
                signal = nextSignal;
            }
            ioPending = {g1, g2, signal, x1, x2, x3, x4, weightSum};
        }

        // The rest of a sample: its core's last output, the down-sampler and the routing, with
        // output 0's filter.
        template <int32_t kFactor>
        VOLMANE_LANE_INLINE void FinishSample(const Pending& inPending, Lanes& outO0, Lanes& outO1) noexcept
        {
            const Pending& p = inPending;
            Lanes y = CoreOutput(p.g1, p.g2, p.signal, p.x3, p.x4, p.weightSum);
            if constexpr (kFactor > 1) {
                y = down.Process(y);
            }
            const Lanes v = mode1 ? y : p.x2;
            const Lanes o0 = ClampToRails(v * f0 + previousInput * f1 - previousOutput * f2, -13.0f, 13.0f);
            previousInput = v;
            previousOutput = FlushTiny(o0);
            outO0 = o0;
            outO1 = mode2 ? y : p.x1;
        }
    };

    ModulatorPartTwo* voice[kLaneCount];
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
    template <class Get> void Store(Lanes inValue, Get&& inGet) const noexcept
    {
        for (uint32_t lane = 0; lane < count; ++lane) {
            inGet(*voice[lane]) = inValue[lane];
        }
    }

    // Every lane-held value with the member of the voice it comes from, in both directions.
    template <class Visit> void EachState(Visit&& inVisit)
    {
        Model& m = model;
        inVisit(m.vactrol1.previousTarget, [](ModulatorPartTwo& v) -> float& { return v.mVactrol1.previousTarget; });
        inVisit(m.vactrol1.resistance, [](ModulatorPartTwo& v) -> float& { return v.mVactrol1.resistance; });
        inVisit(m.vactrol1.conductance, [](ModulatorPartTwo& v) -> float& { return v.mVactrol1.conductance; });
        inVisit(m.vactrol2.previousTarget, [](ModulatorPartTwo& v) -> float& { return v.mVactrol2.previousTarget; });
        inVisit(m.vactrol2.resistance, [](ModulatorPartTwo& v) -> float& { return v.mVactrol2.resistance; });
        inVisit(m.vactrol2.conductance, [](ModulatorPartTwo& v) -> float& { return v.mVactrol2.conductance; });
        inVisit(m.integrator, [](ModulatorPartTwo& v) -> float& { return v.mIntegrator; });
        inVisit(m.routeState, [](ModulatorPartTwo& v) -> float& { return v.mRouteState; });
        inVisit(m.previousInput, [](ModulatorPartTwo& v) -> float& { return v.mPreviousInput; });
        inVisit(m.previousOutput, [](ModulatorPartTwo& v) -> float& { return v.mPreviousOutput; });
        for (size_t k = 0; k < 4; ++k) {
            inVisit(m.upControl.s[k], [k](ModulatorPartTwo& v) -> float& { return v.mUpControl.s[k]; });
            inVisit(m.upSignal.s[k], [k](ModulatorPartTwo& v) -> float& { return v.mUpSignal.s[k]; });
            inVisit(m.down.s[k], [k](ModulatorPartTwo& v) -> float& { return v.mDown.s[k]; });
        }
    }

    void LoadAll() noexcept
    {
        Model& m = model;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            m.mode1[lane] = voice[lane]->mMode == 1 ? -1 : 0;
            m.mode2[lane] = voice[lane]->mMode == 2 ? -1 : 0;
        }
        m.kcPlusOne = Load([](const ModulatorPartTwo& v) { return v.mKc + 1.0f; });
        m.e = Load([](const ModulatorPartTwo& v) { return v.mE; });
        m.ep = Load([](const ModulatorPartTwo& v) { return v.mEp; });
        m.routeGain = Load([](const ModulatorPartTwo& v) { return v.mRouteGain; });
        m.routePole = Load([](const ModulatorPartTwo& v) { return v.mRoutePole; });
        m.f0 = Load([](const ModulatorPartTwo& v) { return v.mF0; });
        m.f1 = Load([](const ModulatorPartTwo& v) { return v.mF1; });
        m.f2 = Load([](const ModulatorPartTwo& v) { return v.mF2; });
        for (size_t k = 0; k < 5; ++k) {
            m.upControl.b[k] = Load([k](const ModulatorPartTwo& v) { return v.mUpControl.b[k]; });
            m.upSignal.b[k] = Load([k](const ModulatorPartTwo& v) { return v.mUpSignal.b[k]; });
            m.down.b[k] = Load([k](const ModulatorPartTwo& v) { return v.mDown.b[k]; });
        }
        for (size_t k = 0; k < 4; ++k) {
            m.upControl.a[k] = Load([k](const ModulatorPartTwo& v) { return v.mUpControl.a[k]; });
            m.upSignal.a[k] = Load([k](const ModulatorPartTwo& v) { return v.mUpSignal.a[k]; });
            m.down.a[k] = Load([k](const ModulatorPartTwo& v) { return v.mDown.a[k]; });
        }
        EachState([this](Lanes& outLanes, auto&& inMember) { outLanes = Load(inMember); });
    }

    void StoreAll() noexcept
    {
        EachState([this](Lanes& inLanes, auto&& inMember) { Store(inLanes, inMember); });
    }

    // One block of the voices, whose cores all run kFactor times per sample.
    template <int32_t kFactor> void Run(dsplibv1::ModuleProcessData* const (&inData)[kLaneCount]) noexcept
    {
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
                Lanes o[kOutputCount][kChunk];
                for (uint32_t c = 0; c < kInputCount; ++c) {
                    channels.mInputs[c].Read(start, n, x[c]);
                }
                Model::Pending pending;
                Lanes unused;
                m.Sample<kFactor, false>(x[0][0], x[1][0], x[2][0], x[3][0], x[4][0], pending, unused, unused);
                for (int32_t i = 1; i < n; ++i) {
                    m.Sample<kFactor, true>(x[0][i], x[1][i], x[2][i], x[3][i], x[4][i], pending, o[0][i - 1],
                                            o[1][i - 1]);
                }
                m.FinishSample<kFactor>(pending, o[0][n - 1], o[1][n - 1]);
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

bool ModulatorPartTwo::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                       uint32_t inCount)
{
    // The voices of an instrument share one core rate; voices of different rates run in separate
    // passes. A voice without outputs to write skips its block, as it would alone.
    for (uint32_t first = 0; first < inCount; first += kLaneCount) {
        for (const int32_t factor : {1, 2, 4}) {
            VoiceLanes group;
            dsplibv1::ModuleProcessData* data[kLaneCount];
            const uint32_t count = dsplibv1::TakeVoices(
                inModules, ioData, first, inCount,
                [factor](const ModulatorPartTwo& inVoice, const dsplibv1::ModuleProcessData& inBlock) {
                    return inVoice.mOversampling == factor && inBlock.mSampleCount > 0 &&
                           inBlock.mOutputs != nullptr && inBlock.mOutputCount >= kOutputCount;
                },
                group.voice, data);
            if (count == 0) {
                continue;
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
