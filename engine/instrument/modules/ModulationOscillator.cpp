#include "engine/instrument/modules/ModulationOscillator.h"

#include "engine/dsplibv1/Lanes.h"
#include "engine/dsplibv1/Residuals.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Volmane::HalvernEngine {

using dsplibv1::kLaneCount;
using dsplibv1::LaneInput;
using dsplibv1::LaneInts;
using dsplibv1::LaneMask;
using dsplibv1::LaneOutput;
using dsplibv1::Lanes;
using dsplibv1::Memo;
using dsplibv1::VoiceOfLane;
namespace lanes = dsplibv1::lanes;

namespace {

// Converter columns: low range, high range with "Keyboard" off, high range with "Keyboard" on.
// P and PC depend on the sample rate and are filled in when the column is taken.
struct ConverterColumn {
    float E0, E4, E8, EC, F0, F4, F8, FC, VR;
};
constexpr ConverterColumn kLowColumn{0.0025675318f, 0.021261899f, 0.09308062f, 0.02131663f, 0.09332824f,
                                     -3.1419575f,   -0.00018889511f, 0.0f,      -4.0410194f};
constexpr ConverterColumn kHighKeyOffColumn{0.00014097431f, 0.014128054f, 0.054614328f, 0.014130046f, 0.054630134f,
                                            0.0656914f,     -1.0371578e-5f, -5.0481644f, -5.715199f};
constexpr ConverterColumn kHighKeyOnColumn{8.722811e-5f, 0.014221117f, 0.06583134f, 0.014222357f, 0.065845184f,
                                           0.737018f,    -6.417433e-6f, -5.5182676f, -5.7009864f};

// Values the waveforms hold when one switching step would take less than two samples.
constexpr float kFixedSawValue = 2.8434126f;
constexpr float kFixedValue = 2.9244757f;

constexpr float kSnap = 0.001f; // a smoothed pot lands on its target within this distance

// More corner crossings than this within one sample only happen far above the audible range;
// the bound keeps a degenerate state from looping.
constexpr int kMaxSwitchesPerSample = 16;

// Output 1 while a voice starts again from rest.
constexpr float kRestOutput = 5.4783583f;

// e to the power x through the fast base-2 power.
VOLMANE_LANE_INLINE inline Lanes Exp(Lanes inX) noexcept
{
    return lanes::FastExp2(1.442695f * inX);
}

// A square root of a product that is only negative outside the converter's working range.
VOLMANE_LANE_INLINE inline Lanes RootOfPositive(Lanes inX) noexcept
{
    return inX > 0.0f ? lanes::Sqrt(inX) : lanes::Splat(0.0f);
}

// Core voltage for the capacitor charge g.
VOLMANE_LANE_INLINE inline Lanes CoreVoltage(Lanes inCharge) noexcept
{
    return 0.0005221142f * RootOfPositive(inCharge + 3980214.3f) - 0.999995f * inCharge + 3.6829715f;
}

// Band-limited correction of a sawtooth whose jump sits at phase 0 (= 1).
VOLMANE_LANE_INLINE inline Lanes SawResidual(Lanes inPhi, Lanes inWidth) noexcept
{
    using namespace lanes::ResidualDetail;
    const Lanes span = 2.0f * inWidth;
    Lanes sum = lanes::Splat(0.0f);
    AddWhere(inPhi < span, sum, [&] { return StepShape(inPhi / inWidth) - 1.0f; });
    SubtractWhere(1.0f - inPhi < span, sum, [&] { return StepShape((1.0f - inPhi) / inWidth) - 1.0f; });
    return sum;
}

// Band-limited correction of a square whose edges sit at phase 0 (= 1) and 0.5.
VOLMANE_LANE_INLINE inline Lanes SquareResidual(Lanes inPhi, Lanes inWidth) noexcept
{
    using namespace lanes::ResidualDetail;
    const Lanes phi2 = HalfCycle(inPhi);
    const Lanes span = 2.0f * inWidth;
    Lanes sum = lanes::Splat(0.0f);
    AddWhere(1.0f - inPhi < span, sum, [&] { return StepShape((1.0f - inPhi) / inWidth) - 1.0f; });
    SubtractWhere(inPhi < span, sum, [&] { return StepShape(inPhi / inWidth) - 1.0f; });
    AddWhere(phi2 < span, sum, [&] { return StepShape(phi2 / inWidth) - 1.0f; });
    SubtractWhere(1.0f - phi2 < span, sum, [&] { return StepShape((1.0f - phi2) / inWidth) - 1.0f; });
    return sum;
}

constexpr int32_t kChunk = dsplibv1::kLaneChunk;

// A value of each lane's voice.
template <class Voice, class F> VOLMANE_LANE_INLINE inline Lanes FromVoices(Voice* const* inLane, F&& inValue) noexcept
{
    Lanes value;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        value[lane] = inValue(*inLane[lane]);
    }
    return value;
}

} // namespace

ModulationOscillator::ModulationOscillator()
    : UnitModule("ModulationOscillator", kInputCount, kOutputCount,
                 ParameterNameList(kModulationOscillatorParameterNames))
{
    mEmphasis.SetSwitch(&mEmphasisOn);
}

void ModulationOscillator::Release() {}

void ModulationOscillator::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 44100.0f;
    const float Ts = 1.0f / fs;
    mRate = fs;
    mTs = Ts;

    mKV = -1970489.0f * Ts;
    mKSa = 0.08665448f * Ts;
    mKSc = -0.08665448f * Ts;

    const float L0 = std::log(1.034e-7f / (Ts + 1.034e-7f));
    mKE1 = -0.675f * L0;
    mKE2 = 0.033879034f * L0;
    mKE4 = 1.034e-7f / Ts + 1.0f;
    mKW = std::log(Ts) - 2.43641f;

    mLowP = 1.0f / (8.0544276e-5f * fs + 778.9582f);
    mLowPC = -3.064306e-10f / (4.0272138e-5f * fs + 389.4791f);
    mHighOffP = 1.0f / (0.001466934f * fs + 14186.982f);
    mHighOffPC = -3.064306e-10f / (0.000733467f * fs + 7093.491f);
    mHighOnP = 1.0f / (0.0023707952f * fs + 22928.389f);
    mHighOnPC = -3.064306e-10f / (0.0011853976f * fs + 11464.194f);

    const float T = 32000000.0f * std::tan(17771.533f * Ts);
    const float W = 1.0f / (-T - 45254836.0f);
    mO0 = (22627418.0f - T) * W;
    mO1 = (-22627418.0f - T) * W;
    mOa = (45254836.0f - T) * W;

    mSigma = std::exp(-100.0f / fs);

    mEmphasisOn = 1.0f;
    mEmphasis.SetSwitch(&mEmphasisOn);
    mEmphasis.Prepare();
}

void ModulationOscillator::ResetCircuit() noexcept
{
    const float t = std::tan(52905.992f * mTs);
    mRising = 1;
    mG = 0.0f;
    mQPrev = kFixedValue;
    mOm = 0.0f;
    mSm = 10.884588f / (t + 1.0f);
    mNd = 0.0f;
}

void ModulationOscillator::OnReset()
{
    ResetCircuit();
    mEmphasis.Prepare();
    mDirty = false;
    mSA = 0.0f;
    mSO = 0.0f;
}

bool ModulationOscillator::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    const float keyboard = mParameters[kKeyboard].mValue;
    const bool highRange = mParameters[kRange].mValue > 0.5f;

    bool converterChanged = false;
    if (IsParameterChanged(kRange) || IsParameterChanged(kKeyboard)) {
        const ConverterColumn* column = &kLowColumn;
        float P = mLowP;
        float PC = mLowPC;
        if (highRange) {
            if (keyboard <= 0.5f) {
                column = &kHighKeyOffColumn;
                P = mHighOffP;
                PC = mHighOffPC;
            } else {
                column = &kHighKeyOnColumn;
                P = mHighOnP;
                PC = mHighOnPC;
            }
        }
        mSet = ConverterSet{P,          PC,         column->E0, column->E4, column->E8, column->EC,
                            column->F0, column->F4, column->F8, column->FC, column->VR};
        mRv = mSet.VR / 9.0f + 1.0f;
        converterChanged = true;
    }

    bool fineChanged = false;
    if (IsParameterChanged(kFine) || IsParameterChanged(kFineModulation)) {
        mFz = Clamp(mParameters[kFine].mValue + mParameters[kFineModulation].mValue, 0.0f, 1.0f);
        mK1 = 0.09436274f * mFz + 1.0f;
        mK2 = 0.18855517f * mFz + 1.0f;
        mFm = mK1 + 0.09436274f * mFz;
        mKK = -0.50555557f * mFm * keyboard;
        fineChanged = true;
    } else if (IsParameterChanged(kKeyboard)) {
        mKK = -0.50555557f * mFm * keyboard;
    }

    if (converterChanged || fineChanged) {
        mK = mFm * mRv;
        mKi = 1.0f / mK;
        mKT = 1.8551667e-5f * mRv * mK2 + 1.0111111e-7f * keyboard;
        mKF = mK * mSet.FC;
        mKG = 11.375f * mK1 * mRv + mKF;
        mDirty = true;
    } else {
        mDirty = mDirty || IsParameterChanged(kFrequencyAmountModulation) ||
                 IsParameterChanged(kFrequencyOffsetModulation) ||
                 (IsParameterChanged(kFrequencyOffsetIsQuantized) && highRange);
    }

    if (IsParameterChanged(kWaveform) || IsParameterChanged(kWaveformModulation)) {
        const float w = mParameters[kWaveform].mValue + 2.0f * mParameters[kWaveformModulation].mValue;
        mWaveformIndex = w < 0.5f ? 0 : (w < 1.5f ? 1 : 2);
    }
    return true;
}

void ModulationOscillator::UpdatePotNetwork(float inOffsetTarget, bool inJumpOffset, bool& ioAmountActive,
                                            bool& ioOffsetActive) noexcept
{
    const float amountTarget = mParameters[kFrequencyAmount].mValue;
    if (ioAmountActive) {
        mSA = mSigma * mSA + (1.0f - mSigma) * amountTarget;
        if (std::fabs(mSA - amountTarget) <= kSnap) {
            mSA = amountTarget;
            ioAmountActive = false;
        }
    }
    if (inJumpOffset) {
        mSO = inOffsetTarget;
        ioOffsetActive = false;
    } else if (ioOffsetActive) {
        mSO = mSigma * mSO + (1.0f - mSigma) * inOffsetTarget;
        if (std::fabs(mSO - inOffsetTarget) <= kSnap) {
            mSO = inOffsetTarget;
            ioOffsetActive = false;
        }
    }

    const float a = Clamp(mParameters[kFrequencyAmountModulation].mValue + mSA, 0.0f, 1.0f);
    const float o = Clamp(mParameters[kFrequencyOffsetModulation].mValue + mSO, 0.0f, 1.0f);
    float oq;
    if (mParameters[kRange].mValue <= 0.5f) {
        oq = 0.9914472f * o;
    } else if (mParameters[kKeyboard].mValue <= 0.5f) {
        oq = 0.99460894f * o + 0.0053910636f;
    } else {
        oq = 0.9908375f * o + 0.009162504f;
    }
    const float ka = (1.0f - a) * a;
    const float ko = (1.0f - oq) * oq;
    const float na = 1.0f / (0.8333333f * ka + 1.0f);
    const float no = 1.0f / (0.8333333f * ko + 1.0f);

    const float K = mK;
    const float beta =
        K / (((1.0532408e-7f * ka + 1.8958333e-7f) * ko + 1.8958333e-7f * ka + 3.0333334e-7f) * no * K * na + mKT);
    const float tau = std::tan(beta * mTs);
    const float tau2 = std::tan(2.2675737e-5f * beta); // against a fixed reference rate of 44100 Hz

    const float gk = mKi / (tau + 1.0f);
    const float gt = gk * tau;
    mKA = K * gk * (tau - 1.0f);
    mKX0 = gt * mKK;
    mKX1 = (0.3159722f * a - 1.0743055f) * a * K * gt * na;
    mKB = (mKF / tau2 + mKG) * gt + (4.265625f * oq - 14.503125f) * oq * no * K * gt;
    mDirty = false;
}

// The circuit of up to four voices, one per lane: the per-block constants and the state of each
// lane's voice.
struct ModulationOscillator::VoiceLanes {
    using Voice = ModulationOscillator;

    // --- constants of the block ---
    Lanes mRate{}, mTs{}, mKV{}, mKSa{}, mKSc{}, mKE1{}, mKE2{}, mKE4{}, mKW{};
    Lanes mO0{}, mO1{}, mOa{};
    Lanes mP{}, mPC{}, mE0{}, mE4{}, mE8{}, mEC{}, mF0{}, mF4{}, mF8{};
    LaneInts mWaveformIndex{};
    Lanes mKA{}, mKX0{}, mKX1{}, mKB{}; // pot network

    // --- circuit state ---
    LaneMask mRising{}; // set while the capacitor discharges
    Lanes mG{}, mQPrev{}, mOm{}, mSm{}, mNd{};

    // --- the last two frames the converter and the currents computed, with their inputs ---
    struct ConverterFrame {
        Lanes U, nd, sm;
    };
    struct CurrentsFrame {
        Lanes dgCharging, dgDischarging;
    };
    Memo<ConverterFrame, 4> mConverterMemo;
    Memo<CurrentsFrame, 2> mCurrentsMemo;

    void Load(Voice* const* inLane) noexcept
    {
        mRate = FromVoices(inLane, [](const Voice& v) { return v.mRate; });
        mTs = FromVoices(inLane, [](const Voice& v) { return v.mTs; });
        mKV = FromVoices(inLane, [](const Voice& v) { return v.mKV; });
        mKSa = FromVoices(inLane, [](const Voice& v) { return v.mKSa; });
        mKSc = FromVoices(inLane, [](const Voice& v) { return v.mKSc; });
        mKE1 = FromVoices(inLane, [](const Voice& v) { return v.mKE1; });
        mKE2 = FromVoices(inLane, [](const Voice& v) { return v.mKE2; });
        mKE4 = FromVoices(inLane, [](const Voice& v) { return v.mKE4; });
        mKW = FromVoices(inLane, [](const Voice& v) { return v.mKW; });
        mO0 = FromVoices(inLane, [](const Voice& v) { return v.mO0; });
        mO1 = FromVoices(inLane, [](const Voice& v) { return v.mO1; });
        mOa = FromVoices(inLane, [](const Voice& v) { return v.mOa; });
        mP = FromVoices(inLane, [](const Voice& v) { return v.mSet.P; });
        mPC = FromVoices(inLane, [](const Voice& v) { return v.mSet.PC; });
        mE0 = FromVoices(inLane, [](const Voice& v) { return v.mSet.E0; });
        mE4 = FromVoices(inLane, [](const Voice& v) { return v.mSet.E4; });
        mE8 = FromVoices(inLane, [](const Voice& v) { return v.mSet.E8; });
        mEC = FromVoices(inLane, [](const Voice& v) { return v.mSet.EC; });
        mF0 = FromVoices(inLane, [](const Voice& v) { return v.mSet.F0; });
        mF4 = FromVoices(inLane, [](const Voice& v) { return v.mSet.F4; });
        mF8 = FromVoices(inLane, [](const Voice& v) { return v.mSet.F8; });
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            mWaveformIndex[lane] = inLane[lane]->mWaveformIndex;
        }
        LoadPotNetwork(inLane);
        LoadState(inLane, lanes::AllLanes());
    }

    VOLMANE_LANE_INLINE void LoadPotNetwork(Voice* const* inLane) noexcept
    {
        mKA = FromVoices(inLane, [](const Voice& v) { return v.mKA; });
        mKX0 = FromVoices(inLane, [](const Voice& v) { return v.mKX0; });
        mKX1 = FromVoices(inLane, [](const Voice& v) { return v.mKX1; });
        mKB = FromVoices(inLane, [](const Voice& v) { return v.mKB; });
    }

    // The circuit state of the voices into the lanes of the mask.
    VOLMANE_LANE_INLINE void LoadState(Voice* const* inLane, LaneMask inMask) noexcept
    {
        LaneMask rising;
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            rising[lane] = inLane[lane]->mRising != 0 ? -1 : 0;
        }
        mRising = inMask ? rising : mRising;
        mG = inMask ? FromVoices(inLane, [](const Voice& v) { return v.mG; }) : mG;
        mQPrev = inMask ? FromVoices(inLane, [](const Voice& v) { return v.mQPrev; }) : mQPrev;
        mOm = inMask ? FromVoices(inLane, [](const Voice& v) { return v.mOm; }) : mOm;
        mSm = inMask ? FromVoices(inLane, [](const Voice& v) { return v.mSm; }) : mSm;
        mNd = inMask ? FromVoices(inLane, [](const Voice& v) { return v.mNd; }) : mNd;
    }

    void StoreState(Voice* const* inVoices, uint32_t inCount) const noexcept
    {
        for (uint32_t lane = 0; lane < inCount; ++lane) {
            Voice& v = *inVoices[lane];
            v.mRising = mRising[lane] != 0 ? 1 : 0;
            v.mG = mG[lane];
            v.mQPrev = mQPrev[lane];
            v.mOm = mOm[lane];
            v.mSm = mSm[lane];
            v.mNd = mNd[lane];
        }
    }

    // The converter node for a base-emitter voltage U against the summing voltage v.
    VOLMANE_LANE_INLINE Lanes ConverterNode(Lanes inU, Lanes inV) const noexcept
    {
        const Lanes D = mRate * Exp(-16.084661f - inU) + mKE4;
        return lanes::Clamp(
            lanes::WrightOmega(0.6931472f * lanes::FastLog2(D) + inU - 29.51678f * inV + mKW) * 0.033879034f / D + inV,
            -15.0f, 15.0f);
    }

    // The capacitor's charge change per sample in each phase, from the converter's currents: it
    // depends on the phase and on the currents only, so both are ready before the core, whose
    // step from sample to sample then has no transistor equation in it.
    VOLMANE_LANE_INLINE static void ChargeChanges(Lanes inIS, Lanes inIB, Lanes& outCharging,
                                                  Lanes& outDischarging) noexcept
    {
        const Lanes oC = 38.461536f * (2.9047413f - inIS);
        const Lanes oD = 38.461536f * (1.3636364f - (1.5395034e-13f * inIB + inIS));
        const Lanes gbC = lanes::FastExp2(1.442695f * (lanes::Splat(78.958855f) - oC));
        const Lanes gbD = lanes::FastExp2(1.442695f * (lanes::Splat(-32.002953f) - oD));
        const Lanes gaC = lanes::WrightOmega(26.595064f - oC);
        const Lanes gaD = lanes::WrightOmega(26.595064f - oD);
        outCharging = 212765950.0f * (0.000998283f * gaC - 5.911e-15f - (gbC - 5.911e-15f));
        outDischarging = 212765950.0f * (0.000998283f * gaD - 5.911e-15f - (gbD - 5.911e-15f));
    }

    // Runs the core over one sample with the charge changes of both phases; answers the raw
    // waveform.
    VOLMANE_LANE_INLINE Lanes CoreStep(Lanes inDgCharging, Lanes inDgDischarging) noexcept
    {
        // Each lane runs until its step finishes inside one phase; a lane whose core voltage
        // crosses a threshold first moves to the crossing and runs the rest of the sample in the
        // other phase, while the finished lanes wait.
        Lanes a = lanes::Splat(0.0f);
        Lanes b = lanes::Splat(1.0f);
        LaneMask open = lanes::AllLanes();
        // Where each lane's step finished.
        LaneMask charging{}, finishes{};
        Lanes Q{}, dg{};
        for (int switches = 0;; ++switches) {
            const LaneMask nowCharging = ~mRising;
            const Lanes stepDg = nowCharging ? inDgCharging : inDgDischarging;
            const Lanes gN = b * mTs * stepDg + mG;
            const Lanes stepQ = CoreVoltage(gN);

            const LaneMask stepFinishes = nowCharging ? (stepQ <= kUpperThreshold) : (stepQ >= kLowerThreshold);
            const LaneMask switching = switches < kMaxSwitchesPerSample ? open & ~stepFinishes : lanes::NoLane();
            const LaneMask done = open & ~switching;

            charging = done ? nowCharging : charging;
            finishes = done ? stepFinishes : finishes;
            Q = done ? stepQ : Q;
            dg = done ? stepDg : dg;
            mG = done ? gN : mG;
            mQPrev = done ? stepQ : mQPrev;

            if (!lanes::Any(switching)) {
                break;
            }
            // The core voltage crossed its threshold inside this sample: find when (linearly
            // between the previous voltage and this one), move the charge there, and run the
            // rest of the sample in the other phase.
            const Lanes edge = nowCharging ? lanes::Splat(kUpperThreshold) : lanes::Splat(kLowerThreshold);
            const LaneMask crossed = nowCharging ? (stepQ > mQPrev) : (stepQ < mQPrev);
            Lanes h = crossed ? (mQPrev - edge * b - stepQ * a) / (mQPrev - stepQ) : a;
            h = lanes::Clamp(h, a, lanes::Splat(1.0f));
            const Lanes g = b > 0.0f ? ((1.0f - h) * mG + (h - a) * gN) / b : gN;
            mG = switching ? g : mG;
            mQPrev = switching ? edge : mQPrev;
            mRising = switching ? nowCharging : mRising;
            a = switching ? h : a;
            b = switching ? 1.0f - h : b;
            open = switching;
        }

        // The step finishes inside this phase.
        const Lanes wS = charging ? mKSc * dg : mKSa * dg;
        const Lanes phi = charging ? 0.0866549f * Q - 0.0034201415f : 1.0034201f - 0.0866549f * Q;
        const Lanes edge = charging ? lanes::Splat(kUpperThreshold) : lanes::Splat(kLowerThreshold);
        const Lanes ramp = charging ? 0.57966644f * Q + 2.7955885f : 2.8880923f - 0.5f * Q;
        const LaneMask triangle = mWaveformIndex == 0;
        const LaneMask square = mWaveformIndex == 1;
        const LaneMask saw = mWaveformIndex == 2;

        const LaneMask fixed = ~finishes | (wS > 0.5f);
        // Where the phase does not advance there is nothing to band-limit.
        const LaneMask still = ~(wS > 0.0f);
        const LaneMask limited = ~fixed & ~still;
        Lanes l = triangle ? Q : (square ? edge : ramp);
        if (lanes::Any(limited & triangle)) {
            l = (limited & triangle) ? Q - 2.885007f * lanes::RampResidual(phi, wS) : l;
        }
        if (lanes::Any(limited & square)) {
            l = (limited & square) ? edge - 2.885007f * SquareResidual(phi, wS) : l;
        }
        if (lanes::Any(limited & saw)) {
            const Lanes phi2 = lanes::ResidualDetail::HalfCycle(phi);
            l = (limited & saw) ? ramp - 3.0898998f * SawResidual(phi2, wS) - 0.02494547f * SawResidual(phi, wS) : l;
        }
        l = fixed ? (saw ? lanes::Splat(kFixedSawValue) : lanes::Splat(kFixedValue)) : l;
        mRising = Q == edge ? charging : mRising;
        return l;
    }

    // The summing stage's drive from the inputs: it depends on the pot network only, not on the
    // circuit's state.
    VOLMANE_LANE_INLINE Lanes Drive(Lanes inX0, Lanes inX1) const noexcept { return mKX1 * inX1 + mKX0 * inX0 + mKB; }

    // The summing stage and the exponential converter over frames [inFrom, inTo): each frame's
    // converter depends on the node voltage the frame before left, a chain of transistor
    // equations that nothing else feeds. Per frame it takes the drive z and the pot network's
    // feedback kA, and leaves the emitter voltage U, the node voltage and the summing-stage
    // memory after the frame.
    VOLMANE_LANE_INLINE void RunConverter(const Lanes* inZ, const Lanes* inKA, int32_t inFrom, int32_t inTo,
                                          Lanes* outU, Lanes* outNd, Lanes* outSm) noexcept
    {
        Lanes nd = mNd;
        Lanes sm = mSm;
        for (int32_t i = inFrom; i < inTo; ++i) {
            const Lanes z = inZ[i];
            const Lanes kA = inKA[i];
            // A steady control voltage settles the converter on a fixed point or a two-frame
            // cycle: a frame whose inputs are, bit for bit, those of one of the last two computed
            // frames has its results.
            ConverterFrame* known = mConverterMemo.Find(z, kA, nd, sm);
            if (known == nullptr) {
                known = &mConverterMemo.Next(z, kA, nd, sm);
                known->U = ConverterStep(z, kA, nd, sm, known->nd, known->sm);
            }
            outU[i] = known->U;
            nd = known->nd;
            sm = known->sm;
            outNd[i] = nd;
            outSm[i] = sm;
        }
        mNd = nd;
        mSm = sm;
    }

    // One frame of the summing stage and the converter.
    VOLMANE_LANE_INLINE Lanes ConverterStep(Lanes inZ, Lanes inKA, Lanes inNd, Lanes inSm, Lanes& outNd,
                                            Lanes& outSm) const noexcept
    {
        // Summing stage.
        const Lanes v = inNd + mKV;
        const Lanes p = mP * v + mPC;
        const Lanes y = lanes::Clamp(inZ + inSm, -15.0f, 15.0f);

        // Exponential converter.
        const Lanes alpha = 19.923826f * p;
        const Lanes q = mE0 * v + mE4 * y + mE8;
        const Lanes betaE = 19.923826f * q + mKE1;
        const Lanes E = Exp(betaE) * alpha;
        const LaneMask upper = E >= -0.36787945f;
        Lanes r = q - (0.07013292f * RootOfPositive((E + 0.36787945f) * (1.3922112f - E)) - 0.05019116f);
        const LaneMask lowerBranch = ~upper | (r > mKE2);
        if (lanes::Any(lowerBranch)) {
            const Lanes Ep = Exp(2.0f * alpha - betaE) * alpha;
            r = lowerBranch
                    ? 0.07013292f * RootOfPositive((1.3922112f - Ep) * (Ep + 0.36787945f)) + q - 0.05019116f - 2.0f * p
                    : r;
        }
        Lanes U = 29.51678f * r;
        const Lanes Vb = mEC * y + mF0;
        for (int k = 0; k < 3; ++k) {
            const Lanes H = ConverterNode(U, v);
            U = 29.51678f * (mF8 * lanes::WrightOmega(13.592368f * (Vb - H) + mF4) + Vb);
        }
        outNd = ConverterNode(U, v);
        outSm = inZ - inKA * y;
        return U;
    }

    // The core's charge changes of frames [inFrom, inTo) from the converter's emitter and node
    // voltages. The frames do not depend on each other.
    VOLMANE_LANE_INLINE void RunCurrents(const Lanes* inU, const Lanes* inNd, int32_t inFrom, int32_t inTo,
                                         Lanes* outDgCharging, Lanes* outDgDischarging) noexcept
    {
        for (int32_t i = inFrom; i < inTo; ++i) {
            // Repeated converter results give repeated currents.
            CurrentsFrame* known = mCurrentsMemo.Find(inU[i], inNd[i]);
            if (known == nullptr) {
                known = &mCurrentsMemo.Next(inU[i], inNd[i]);
                const Lanes Ie = Exp(inU[i]) + 1.0f;
                const Lanes iB = 1.219473e9f *
                                     lanes::WrightOmegaFast(0.6931472f * lanes::FastLog2(Ie) - 29.51678f * inNd[i] -
                                                            18.52107f) /
                                     Ie -
                                 11.029944f;
                const Lanes iS = 0.018021828f * lanes::FastLog2(iB + 1.0f);
                ChargeChanges(iS, iB, known->dgCharging, known->dgDischarging);
            }
            outDgCharging[i] = known->dgCharging;
            outDgDischarging[i] = known->dgDischarging;
        }
    }

    // The relaxation core and the output filter for one frame: the waveform before the emphasis.
    VOLMANE_LANE_INLINE Lanes RunCore(Lanes inDgCharging, Lanes inDgDischarging) noexcept
    {
        // Relaxation core.
        const Lanes l = CoreStep(inDgCharging, inDgDischarging);

        // Output filter.
        const Lanes mf = mO0 * l + mOm;
        mOm = mO1 * l - mOa * mf;
        return 1.2419355f * mf - 3.6290324f;
    }

    // Lanes whose state a degenerate input drove out of range.
    VOLMANE_LANE_INLINE LaneMask NotFinite(Lanes inSm, Lanes inNd) const noexcept
    {
        const Lanes sum = mG + inSm + mOm + inNd + mQPrev;
        return ~(lanes::Abs(sum) <= std::numeric_limits<float>::max());
    }
};

ModulationOscillator::PotTargets ModulationOscillator::BeginBlock() const noexcept
{
    PotTargets targets;
    const bool highRange = mParameters[kRange].mValue > 0.5f;
    const bool quantised = mParameters[kFrequencyOffsetIsQuantized].mValue > 0.5f && highRange;
    targets.offset = mParameters[kFrequencyOffset].mValue;
    if (quantised) {
        const float position = mParameters[kFrequencyOffsetQuantized].mValue;
        const int32_t last = static_cast<int32_t>(ModulationOscillatorQuantisedOffsets.size()) - 1;
        const int32_t index = position > 0.0f ? std::min(static_cast<int32_t>(position), last) : 0;
        targets.offset = ModulationOscillatorQuantisedOffsets[static_cast<size_t>(index)];
    }
    targets.jumpOffset = quantised || (IsParameterChanged(kFrequencyOffsetIsQuantized) && highRange);
    targets.amountActive = mParameters[kFrequencyAmount].mValue != mSA;
    targets.offsetActive = targets.offset != mSO;
    return targets;
}

bool ModulationOscillator::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

bool ModulationOscillator::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                           uint32_t inCount)
{
    for (uint32_t first = 0; first < inCount; first += kLaneCount) {
        // The voices of this group that have somewhere to write; the others keep their state.
        ModulationOscillator* voices[kLaneCount] = {};
        dsplibv1::ModuleProcessData* data[kLaneCount] = {};
        uint32_t count = 0;
        for (uint32_t v = first; v < inCount && v < first + kLaneCount; ++v) {
            dsplibv1::ModuleProcessData& d = ioData[v];
            if (d.mSampleCount > 0 && d.mOutputs != nullptr && d.mOutputCount >= kOutputCount) {
                voices[count] = static_cast<ModulationOscillator*>(inModules[v]);
                data[count] = &d;
                ++count;
            }
        }
        if (count == 0) {
            continue;
        }
        const int32_t frames = data[0]->mSampleCount;

        ModulationOscillator* lane[kLaneCount];
        LaneInput in0, in1;
        LaneOutput out0, out1;
        for (uint32_t l = 0; l < kLaneCount; ++l) {
            lane[l] = voices[VoiceOfLane(l, count)];
            const dsplibv1::ModuleProcessData& d = *data[VoiceOfLane(l, count)];
            in0.mChannel[l] = d.mInputs != nullptr && d.mInputCount > 0 ? d.mInputs[0] : nullptr;
            in1.mChannel[l] = d.mInputs != nullptr && d.mInputCount > 1 ? d.mInputs[1] : nullptr;
        }
        for (uint32_t v = 0; v < count; ++v) {
            out0.mChannel[v] = data[v]->mOutputs[0];
            out1.mChannel[v] = data[v]->mOutputs[1];
        }
        out0.mCount = count;
        out1.mCount = count;

        PotTargets targets[kLaneCount];
        bool potsMove = false;
        for (uint32_t v = 0; v < count; ++v) {
            targets[v] = voices[v]->BeginBlock();
            potsMove = potsMove || voices[v]->mDirty || targets[v].amountActive || targets[v].offsetActive;
        }

        VoiceLanes circuit;
        circuit.Load(lane);
        auto loop = [&]() VOLMANE_LANE_INLINE {
            // The block runs in chunks, each in passes: the inputs into lanes, the drive, the
            // converter's chain (frame after frame), the core's currents (frames apart), then the
            // core itself. With a steady control voltage the converter and the currents repeat
            // and their memos skip them; the core alone goes on.
            Lanes x0[kChunk], x1[kChunk], z[kChunk], kA[kChunk];
            Lanes U[kChunk], nd[kChunk], sm[kChunk], dgCharging[kChunk], dgDischarging[kChunk];
            Lanes wave[kChunk], shifted[kChunk];
            for (int32_t start = 0; start < frames; start += kChunk) {
                const int32_t n = std::min(kChunk, frames - start);
                in0.Read(start, n, x0);
                in1.Read(start, n, x1);

                for (int32_t i = 0; i < n; ++i) {
                    if (potsMove) {
                        // The pot network needs tangents: it runs per voice, for the voices that need it.
                        potsMove = false;
                        for (uint32_t v = 0; v < count; ++v) {
                            ModulationOscillator& voice = *voices[v];
                            PotTargets& t = targets[v];
                            if (voice.mDirty || t.amountActive || t.offsetActive) {
                                voice.UpdatePotNetwork(t.offset, t.jumpOffset, t.amountActive, t.offsetActive);
                                potsMove = potsMove || t.amountActive || t.offsetActive;
                            }
                        }
                        circuit.LoadPotNetwork(lane);
                    }
                    z[i] = circuit.Drive(x0[i], x1[i]);
                    kA[i] = circuit.mKA;
                }

                circuit.RunConverter(z, kA, 0, n, U, nd, sm);
                circuit.RunCurrents(U, nd, 0, n, dgCharging, dgDischarging);

                for (int32_t i = 0; i < n; ++i) {
                    wave[i] = circuit.RunCore(dgCharging[i], dgDischarging[i]);
                    shifted[i] = 1.3723829f * wave[i] + kRestOutput;

                    // A state driven out of range by a degenerate input starts again from rest
                    // instead of carrying a non-finite value into every later block.
                    const LaneMask broken = circuit.NotFinite(sm[i], nd[i]);
                    if (lanes::Any(broken)) {
                        for (uint32_t l = 0; l < kLaneCount; ++l) {
                            if (broken[l] != 0) {
                                // The lane's voice object only holds the rest state until the block ends.
                                lane[l]->ResetCircuit();
                            }
                        }
                        circuit.mNd = nd[i];
                        circuit.mSm = sm[i];
                        circuit.LoadState(lane, broken);
                        wave[i] = broken ? lanes::Splat(0.0f) : wave[i];
                        shifted[i] = broken ? lanes::Splat(kRestOutput) : shifted[i];
                        // The converter ran the rest of the chunk from the broken state: again.
                        circuit.RunConverter(z, kA, i + 1, n, U, nd, sm);
                        circuit.RunCurrents(U, nd, i + 1, n, dgCharging, dgDischarging);
                    }
                }

                out0.Write(start, n, wave);
                out1.Write(start, n, shifted);
            }
        };
        dsplibv1::RunLaneKernel(loop);
        circuit.StoreState(voices, count);

        for (uint32_t v = 0; v < count; ++v) {
            voices[v]->mEmphasis.ProcessBlock(data[v]->mOutputs[0], data[v]->mOutputs[0], frames);
        }
    }
    return true;
}

} // namespace Volmane::HalvernEngine
