#include "engine/instrument/modules/EnvelopeGenerator.h"

#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

using dsplibv1::kLaneCount;
using dsplibv1::LaneMask;
using dsplibv1::Lanes;
namespace lanes = dsplibv1::lanes;

namespace {

constexpr float kHigh = 15.0f;
constexpr float kRailLow = -13.0f;
constexpr float kRailHigh = 13.0f;
constexpr float kOutputBias = 13.904527f;
constexpr float kUpperLimit = 8.716666f; // node output at which the attack ends
constexpr float kLowerLimit = 1.95f;     // node output held while the sustain current flows
constexpr float kComparatorOn = 6.75f;   // hysteresis of the edge and gate comparators
constexpr float kComparatorOff = 8.25f;

// The gate filter falls geometrically to 0: it stops there rather than in denormals.
constexpr float kStateFloor = 1.0e-12f;

inline int32_t Selector(float inValue, int32_t inLast) noexcept
{
    if (!(inValue > 0.0f)) {
        return 0;
    }
    return inValue >= static_cast<float>(inLast) ? inLast : static_cast<int32_t>(inValue);
}

// Taper of the three pots into their currents.
inline float Taper(float inA) noexcept
{
    return ((1.0f - inA) * 4.6874997e-5f + 1.125e-4f) * inA / ((1.0f - inA) * inA * 0.8333333f + 1.0f);
}

// The node of four voices: constants, and the state at the start of the sample.
struct Node {
    Lanes k, e1, d, w, g1, g2;
    Lanes s, u;

    // One trial of the node for a current: the node voltage it leads to and the node output
    // before its bias.
    struct Trial {
        Lanes s;
        Lanes base;
    };
    // ioOmega remembers the omega of the place that solves (each trial has its own).
    VOLMANE_LANE_INLINE Trial Solve(Lanes inCurrent, LaneOmegaMemo& ioOmega) const noexcept
    {
        const Lanes y = inCurrent * k + s;
        const Lanes z0 = d * y;
        // The diode limiter conducts one way or the other: one omega for either side.
        const LaneMask forward = z0 > 0.0f;
        const Lanes omega = ioOmega(forward ? 2.4f * z0 + w : w - 2.4f * z0);
        const Lanes z = forward ? z0 - omega * 0.41666666f : z0 + omega * 0.41666666f;
        const Lanes next = e1 * z + y;
        return Trial{next, g1 * next + g2 * z + u};
    }
};

// The node output of a trial with the bias of the branch it tests.
VOLMANE_LANE_INLINE inline Lanes Limit(const Node::Trial& inTrial, Lanes inBias) noexcept
{
    return lanes::Clamp(inTrial.base + inBias, kRailLow, kRailHigh);
}

} // namespace

EnvelopeGenerator::EnvelopeGenerator()
    : UnitModule("EnvelopeGenerator", kInputCount, kOutputCount, ParameterNameList(kEnvelopeGeneratorParameterNames))
{
}

EnvelopeGenerator::~EnvelopeGenerator() = default;

void EnvelopeGenerator::Release() {}

void EnvelopeGenerator::OnSampleRateChange(float inRate)
{
    const float fs = (std::isfinite(inRate) && inRate > 0.0f) ? inRate : 44100.0f;

    mGa = 1.0f / (fs * 0.00216f + 1.0f);
    mGb = (1.0f - fs * 0.00216f) * mGa;
    mIu = fs * 1.5e-9f;
    mId = -(fs * 1.5e-9f);
    mK = -1e10f / fs;
    mE1 = -289888.69f / fs;
    const float cd = 1.0f / (1.0f - mE1 * 0.9380796f);
    mD = cd * 0.9380796f;
    mW = std::log(cd * 0.0004502782f);
    mBiasLow = 1.7424762f / fs;
    mBiasHigh = -1.4449803f / fs;
    mG1 = -2066.1157f / fs;
    mG2 = 2197.8833f / fs;
    const float dd = 1.0f / (fs * 0.00012011961f + 1.0f);
    mO1 = (1.0f - fs * 0.00012011961f) * dd;
    mO2 = (fs * 6.3614534e-5f + 1.0436069f) * dd;
    mO3 = (1.0436069f - fs * 6.3614534e-5f) * dd;

    // The end-of-cycle comparator and the LED are the pulser's.
    mComparator.SetSampleRate(fs);
    mLedDriver.SetSampleRate(fs);
}

void EnvelopeGenerator::OnReset()
{
    mGate = 0.0f;
    mI = 0.0f;
    mS = 0.27644593f;
    mU = -13.0f;
    mAttackDone = true;
    mEdgeOn = false;
    mGateOn = false;
    mOs = mO3 * -13.0f - mO1 * -13.566889f;
    mComparator.Reset();
    mLedDriver.Reset();
}

bool EnvelopeGenerator::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kMode)) {
        mThreshold = Selector(mParameters[kMode].mValue, 2) == 2 ? 3.0801470f : 8.8375f;
    }
    if (IsParameterChanged(kAttack) || IsParameterChanged(kAttackModulation)) {
        mRa = Taper(Clamp(mParameters[kAttack].mValue + mParameters[kAttackModulation].mValue, 0.0f, 1.0f));
    }
    if (IsParameterChanged(kSustain) || IsParameterChanged(kSustainModulation)) {
        mRs = Taper(Clamp(mParameters[kSustain].mValue + mParameters[kSustainModulation].mValue, 0.0f, 1.0f) * 0.929f +
                    0.071f);
    }
    if (IsParameterChanged(kDecay) || IsParameterChanged(kDecayModulation)) {
        mRd = Taper(Clamp(mParameters[kDecay].mValue + mParameters[kDecayModulation].mValue, 0.0f, 1.0f) * 0.913f +
                    0.087f);
    }
    return true;
}

bool EnvelopeGenerator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    dsplibv1::UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

bool EnvelopeGenerator::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                        uint32_t inCount)
{
    const int32_t frames = std::max(ioData[0].mSampleCount, 0);

    // Per voice, before the block: self-cycling starts with the LED lit.
    for (uint32_t v = 0; v < inCount; ++v) {
        EnvelopeGenerator& voice = *static_cast<EnvelopeGenerator*>(inModules[v]);
        if (Selector(voice.mParameters[kMode].mValue, 2) == 0 && voice.IsParameterChanged(kMode)) {
            voice.mLedDriver.mLed = kHigh; // starts the cycle
        }
    }

    // The voice of each lane, and what the lanes read and write.
    EnvelopeGenerator* voices[kLaneCount];
    LaneMask selfCycling;
    dsplibv1::LaneInput triggerInput;
    dsplibv1::LaneOutput output;
    output.mCount = inCount;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        const uint32_t v = dsplibv1::VoiceOfLane(lane, inCount);
        EnvelopeGenerator& voice = *static_cast<EnvelopeGenerator*>(inModules[v]);
        voices[lane] = &voice;
        const dsplibv1::ModuleProcessData& data = ioData[v];
        selfCycling[lane] = Selector(voice.mParameters[kMode].mValue, 2) == 0 ? -1 : 0;
        const uint32_t selected = static_cast<uint32_t>(2 - Selector(voice.mParameters[kTrigger].mValue, 2));
        if (selfCycling[lane] == 0 && data.mInputs != nullptr && selected < data.mInputCount) {
            triggerInput.mChannel[lane] = data.mInputs[selected];
        }
        output.mChannel[lane] = (data.mOutputs != nullptr && data.mOutputCount > 0) ? data.mOutputs[0] : nullptr;
    }

    // Constants and state into the lanes.
    const Lanes ga = LoadLanes(voices, &EnvelopeGenerator::mGa), gb = LoadLanes(voices, &EnvelopeGenerator::mGb);
    const Lanes iu = LoadLanes(voices, &EnvelopeGenerator::mIu), id = LoadLanes(voices, &EnvelopeGenerator::mId);
    const Lanes biasLow = LoadLanes(voices, &EnvelopeGenerator::mBiasLow);
    const Lanes biasHigh = LoadLanes(voices, &EnvelopeGenerator::mBiasHigh);
    const Lanes o1 = LoadLanes(voices, &EnvelopeGenerator::mO1), o2 = LoadLanes(voices, &EnvelopeGenerator::mO2);
    const Lanes o3 = LoadLanes(voices, &EnvelopeGenerator::mO3);
    const Lanes threshold = LoadLanes(voices, &EnvelopeGenerator::mThreshold);
    const Lanes ra = LoadLanes(voices, &EnvelopeGenerator::mRa), rs = LoadLanes(voices, &EnvelopeGenerator::mRs);
    const Lanes rd = LoadLanes(voices, &EnvelopeGenerator::mRd);
    Node blockNode;
    blockNode.k = LoadLanes(voices, &EnvelopeGenerator::mK);
    blockNode.e1 = LoadLanes(voices, &EnvelopeGenerator::mE1);
    blockNode.d = LoadLanes(voices, &EnvelopeGenerator::mD);
    blockNode.w = LoadLanes(voices, &EnvelopeGenerator::mW);
    blockNode.g1 = LoadLanes(voices, &EnvelopeGenerator::mG1);
    blockNode.g2 = LoadLanes(voices, &EnvelopeGenerator::mG2);
    blockNode.s = LoadLanes(voices, &EnvelopeGenerator::mS);
    blockNode.u = LoadLanes(voices, &EnvelopeGenerator::mU);
    Lanes blockGate = LoadLanes(voices, &EnvelopeGenerator::mGate);
    Lanes blockI = LoadLanes(voices, &EnvelopeGenerator::mI);
    Lanes blockOs = LoadLanes(voices, &EnvelopeGenerator::mOs);
    LaneMask blockAttackDone = LoadLaneMask(voices, &EnvelopeGenerator::mAttackDone);
    LaneMask blockEdgeOn = LoadLaneMask(voices, &EnvelopeGenerator::mEdgeOn);
    LaneMask blockGateOn = LoadLaneMask(voices, &EnvelopeGenerator::mGateOn);
    LaneCycleComparator blockComparator;
    blockComparator.Load([&](uint32_t lane) -> CycleComparator& { return voices[lane]->mComparator; });
    LaneLedDriver blockLed;
    blockLed.Load([&](uint32_t lane) -> LedDriver& { return voices[lane]->mLedDriver; });

    auto loop = [&]() VOLMANE_LANE_INLINE {
        // The whole state in locals for the block (copied back at its end), so that it stays in
        // registers across the stores into the output channels.
        Node node = blockNode;
        Lanes gate = blockGate, I = blockI, Os = blockOs;
        LaneMask attackDone = blockAttackDone, edgeOn = blockEdgeOn, gateOn = blockGateOn;
        LaneCycleComparator comparator = blockComparator;
        LaneLedDriver led = blockLed;
        LaneOmegaMemo firstOmega, secondOmega, thirdOmega; // one for each trial
        const Lanes zero = lanes::Splat(0.0f);

        Lanes triggerRun[dsplibv1::kLaneChunk], envelopeRun[dsplibv1::kLaneChunk];
        for (int32_t runStart = 0; runStart < frames; runStart += dsplibv1::kLaneChunk) {
            const int32_t runFrames = std::min(dsplibv1::kLaneChunk, frames - runStart);
            triggerInput.Read(runStart, runFrames, triggerRun);
            for (int32_t i = 0; i < runFrames; ++i) {
                // 1. Trigger comparator.
                const Lanes x = selfCycling ? led.mLed : triggerRun[i];
                const Lanes G = x > threshold ? lanes::Splat(kHigh) : zero;

                // 2. Gate filter: an edge pulse and the gate.
                const Lanes N = G * ga;
                const Lanes h = N + gate;
                const Lanes edge = (G - h) * 0.9259259f;
                gate = N - h * gb;
                gate = lanes::Abs(gate) < kStateFloor ? zero : gate;

                // 3. Hysteresis comparators.
                edgeOn = edge > (edgeOn ? lanes::Splat(kComparatorOn) : lanes::Splat(kComparatorOff));
                gateOn = edge + h > (gateOn ? lanes::Splat(kComparatorOn) : lanes::Splat(kComparatorOff));

                // 4. Node: trial conduction states, the first that holds decides the current. The
                // attack (edge on) and the end of an attack test the upper limit, the sustain
                // current and the attack current; once the attack is done, the decay tests the
                // upper limit, the lower one with the same current, then the leak (the gate held)
                // or the decay.
                const Lanes leak = I + iu;
                const LaneMask attacking = edgeOn | ~attackDone;
                Node::Trial trial = node.Solve(edgeOn ? I : I - rs, firstOmega);
                Lanes result = Limit(trial, biasHigh);
                const LaneMask upper = result >= kUpperLimit;
                LaneMask settled = upper;
                if (!lanes::All(upper)) {
                    Node::Trial second = trial;
                    if (lanes::Any(attacking & ~upper)) {
                        const Node::Trial sustained = node.Solve(I + rs, secondOmega);
                        second.s = attacking ? sustained.s : second.s;
                        second.base = attacking ? sustained.base : second.base;
                    }
                    const Lanes secondResult = Limit(second, biasLow);
                    trial.s = upper ? trial.s : second.s;
                    result = upper ? result : secondResult;
                    settled |= secondResult >= kLowerLimit;
                    if (!lanes::All(settled)) {
                        const Node::Trial third =
                            node.Solve(attacking ? leak + ra : (gateOn ? leak : leak - rd), thirdOmega);
                        trial.s = settled ? trial.s : third.s;
                        result = settled ? result : Limit(third, biasLow);
                    }
                }
                // The attack is over while the edge is off and the upper limit holds; after it,
                // only the gate (with the upper limit failing) starts a new one.
                attackDone = ~edgeOn & (attackDone ? (upper | ~gateOn) : upper);
                I = settled ? zero : id;
                node.s = trial.s;
                node.u = result;

                // 5. Output stage.
                const Lanes o = lanes::Clamp(node.u * o2 + Os + kOutputBias, kRailLow, kRailHigh);
                Os = node.u * o3 - (o - kOutputBias) * o1;

                // 6. End-of-cycle comparator, LED and brightness.
                LaneMask fires;
                const Lanes R = comparator.Step(o, fires);
                led.Step(R, o);

                // 7. The envelope signal.
                envelopeRun[i] = o * 0.89841056f - 0.6793371f;
            }
            output.Write(runStart, runFrames, envelopeRun);
        }

        blockNode = node;
        blockGate = gate;
        blockI = I;
        blockOs = Os;
        blockAttackDone = attackDone;
        blockEdgeOn = edgeOn;
        blockGateOn = gateOn;
        blockComparator = comparator;
        blockLed = led;
    };
    dsplibv1::RunLaneKernel(loop);

    // State back into the voices.
    StoreLanes(voices, inCount, &EnvelopeGenerator::mGate, blockGate);
    StoreLanes(voices, inCount, &EnvelopeGenerator::mI, blockI);
    StoreLanes(voices, inCount, &EnvelopeGenerator::mS, blockNode.s);
    StoreLanes(voices, inCount, &EnvelopeGenerator::mU, blockNode.u);
    StoreLanes(voices, inCount, &EnvelopeGenerator::mOs, blockOs);
    StoreLaneMask(voices, inCount, &EnvelopeGenerator::mAttackDone, blockAttackDone);
    StoreLaneMask(voices, inCount, &EnvelopeGenerator::mEdgeOn, blockEdgeOn);
    StoreLaneMask(voices, inCount, &EnvelopeGenerator::mGateOn, blockGateOn);
    blockComparator.Store([&](uint32_t lane) -> CycleComparator& { return voices[lane]->mComparator; }, inCount);
    blockLed.Store([&](uint32_t lane) -> LedDriver& { return voices[lane]->mLedDriver; }, inCount);
    for (uint32_t v = 0; v < inCount; ++v) {
        voices[v]->SetParameterValue(kLedOut, voices[v]->mLedDriver.mBrightness);
    }
    return true;
}

} // namespace Volmane::HalvernEngine
