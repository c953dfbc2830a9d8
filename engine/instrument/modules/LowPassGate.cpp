#include "engine/instrument/modules/LowPassGate.h"

#include "engine/dsplibv1/Lanes.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

using dsplibv1::kLaneCount;
using dsplibv1::LaneInts;
using dsplibv1::LaneMask;
using dsplibv1::LaneOversamplingFilter;
using dsplibv1::Lanes;
using dsplibv1::OversamplingFilter;
using dsplibv1::VoiceOfLane;
using dsplibv1::lanes::Max;
using dsplibv1::lanes::Min;
using dsplibv1::lanes::Splat;
namespace lanes = dsplibv1::lanes;

namespace {

// The resting circuit: its output node and the square-law node.
constexpr float kRestOutput = 0.51891017f;
constexpr float kRestSquareLaw = 0.0010345940f;

constexpr float kDarkResistance = 400000000.0f; // ohms, the resistor with the LED off
constexpr float kDarkConductance = 2.5e-9f;
constexpr float kRestLevelOffset = -0.012876261f; // level offset coefficient for both pots at 0

// A gate whose audio input has been silent this long, and whose output is below the rest
// threshold, outputs exactly 0. Without it the circuit's rest bias (about 0.52 inside the
// network) leaves single-precision rounding noise of up to about 1e-4 V at the output while
// nothing plays, and knob or control moves without audio leave bias shifts of a few mV. The
// threshold (60 dB below a 5 V signal) sits above both; any signal passes untouched.
constexpr int32_t kRestSilentSamples = 64;
constexpr float kRestThreshold = 5.0e-3f;

// Values of states that decay towards zero are cleared well before they become subnormal.
constexpr float kTiny = 1.0e-30f;

VOLMANE_LANE_INLINE inline Lanes FlushTiny(Lanes inValue) noexcept
{
    return lanes::Abs(inValue) < kTiny ? Splat(0.0f) : inValue;
}

// The bit patterns of the lanes: caches key on them, so that -0 and +0 (or two NaNs) count as
// different inputs.
VOLMANE_LANE_INLINE inline LaneInts Bits(Lanes inValue) noexcept
{
    return reinterpret_cast<LaneInts>(inValue);
}

// One step of the one-pole parameter smoothers in the lanes where they are active; a smoother
// lands exactly on its target once within 0.001 and is no longer active.
VOLMANE_LANE_INLINE inline void StepSmoothers(Lanes& ioState, Lanes inTarget, Lanes inFactor, LaneMask& ioActive) noexcept
{
    const Lanes next = inFactor * ioState + (1.0f - inFactor) * inTarget;
    const LaneMask landed = lanes::Abs(next - inTarget) <= 0.001f;
    ioState = ioActive ? (landed ? inTarget : next) : ioState;
    ioActive &= ~landed;
}

// The channel's coefficients for a channel amount E: output stage and filter network. One form
// for one voice and for four lanes, so that both give the same bits.
template <class T> struct ChannelCoefficients {
    T ho, hg;
    T eta[12];
};

template <class T>
VOLMANE_LANE_INLINE inline ChannelCoefficients<T> ChannelFor(T E, T p1, T p2, T p3, T p4, T q1, T q2, T q3, T q4,
                                                             T q5, T q6) noexcept
{
    ChannelCoefficients<T> c{};
    const T E2 = E * E;

    // Output stage.
    const T kc = 1.0f + 0.3030303f * E;
    const T av = E * (1.0f - E) * p2;
    const T au = av + p1 + E * p3;
    const T at = 1.0f / (kc + au);
    c.ho = (kc - au) * at;
    c.hg = (p4 - av) * at;

    // Filter network.
    const T dw = E2 * q1 - kc * q4;
    const T dd = E2 * q2 - kc * q3;
    const T db = E2 * q1 - kc * q5;
    const T v = 1.0f / (kc - dd - dw);
    const T u = (db - kc) * v;
    const T e = (-db - kc) * v;
    c.eta[1] = 2.0f * v * (dd + kc);
    c.eta[2] = (kc - dd + dw) * v;
    c.eta[3] = 30000.0f * v * kc;
    c.eta[4] = -15000.0f * e;
    c.eta[5] = -15000.0f * u;
    c.eta[6] = -q6 * u;
    c.eta[7] = 2.0f * v * dd;
    c.eta[8] = q6 * e;
    c.eta[9] = 15.0f * u;
    c.eta[10] = -30.0f * v * kc;
    c.eta[11] = 15.0f * e;
    return c;
}

// How the mode mixes the network's nodes, from its coefficients.
template <class T> struct ModeCombination {
    T mc0, mc1, mc2, mc3, mc4, qc4, qc5, qc6;
};

template <class T>
VOLMANE_LANE_INLINE inline ModeCombination<T> CombinationFor(const T* eta, T betaM, T gammaM) noexcept
{
    ModeCombination<T> m;
    m.mc0 = 1.0f / (1.0f - eta[6] * betaM);
    m.mc1 = m.mc0 * gammaM;
    m.mc2 = m.mc0 * betaM;
    m.mc3 = m.mc2 * eta[5];
    m.mc4 = m.mc2 * eta[9];
    m.qc4 = m.mc1 * eta[6];
    m.qc5 = m.mc3 * eta[6] + eta[5];
    m.qc6 = m.mc4 * eta[6] + eta[9];
    return m;
}

} // namespace

LowPassGate::LowPassGate()
    : UnitModule("LowPassGate", kInputCount, kOutputCount, ParameterNameList(kLowPassGateParameterNames))
{
    // The instrument's set-up converts records 0 to 8; the vactrol records keep these.
    SetParameterRange(kVactrolAttack, dsplibv1::eLinearMappedParameter, 0.000001f, 0.05f, 0.0f);
    SetParameterRange(kVactrolRelease, dsplibv1::eLinearMappedParameter, 100000.0f, 1000000000.0f, 0.0f);
    SetParameterStepCount(kVactrolTime, 3);
}

void LowPassGate::Release() {}

void LowPassGate::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 44100.0f;
    mRate = fs;
    mOversampling = fs < 88200.0f ? 2 : 1;
    mCircuitRate = static_cast<float>(mOversampling) * fs;
    // The up-sampler's zero-stuffing halves the gain: the oversampled path scales by two more.
    mInputScale = mOversampling == 2 ? 0.02f : 0.01f;
    const float F = mCircuitRate;

    // Control stage.
    mAlpha = std::exp(-233.3446f / fs);
    const float d = 1.0f - mAlpha;
    mC1 = 13.000878f * d;
    mC2 = -12.986385f * d;
    const float f0 = 20.599907f * mC1 + 1.0f;
    mC3 = -1.0f / f0;
    const float g0 = (4285.5073f * d) * 3.9e-11f;
    mC4 = mC3 * g0;
    mC5 = std::log(-mC4) + 1.6347557f;
    mC6 = -1.0f / (f0 - mC2);
    mC7 = std::log(-mC6 * 4285.5073f * d) - 22.332705f;
    mC8 = -1.0f / (20.599907f * mC2 + f0);
    mC9 = mC8 * g0;
    mC10 = std::log(-mC9) + 1.6347557f;
    mC12 = mC9 + 2.4613354f * mC6 * mC2;

    // LED fall.
    mLambda = 43.982296f / fs;
    mMu = std::exp(-mLambda);

    // Output stage.
    mP1 = 0.02044f * fs;
    mP2 = 0.006060606f * fs;
    mP3 = 0.00013333333f * fs;
    mP4 = -0.02f * fs;

    // Filter network.
    mQ1 = 0.006060606f * F;
    mQ2 = 8.545455e-7f * F * F;
    mQ3 = 2.88204e-6f * F * F;
    mQ4 = 0.050581f * F;
    mQ5 = 0.02044f * F;
    mQ6 = 0.000141f * F;
    mBeta0 = std::exp(-96.7118f / F);
    mOmega = 3.14159265358979323846f / F;
    // Corners are pre-warped with tan: keep them clear of the circuit rate's Nyquist limit,
    // which only a rate below the supported range would reach.
    mCornerLimit = std::min(20000.0f, 0.45f * F);

    // Parameter smoothing.
    mSigmaLevel = std::exp(-50.0f / fs);
    mSigmaAmount = std::exp(-100.0f / fs);
    mSigmaAmountMod = std::exp(-1351.3513f / fs);
}

void LowPassGate::OnReset()
{
    mVc = 0.0f;
    mLed = 0.0f;
    mTargetConductance = kDarkConductance;
    mResistance = kDarkResistance;
    mConductance = kDarkConductance;
    mZ0 = mZ1 = mZ2 = 0.0f;
    mZ3 = mZ3p = 0.0f;
    mZ4 = mZ4p = kRestSquareLaw;
    mZ5 = mZ5p = kRestOutput;
    mHx = kRestOutput;
    mHy = 0.0f;
    mUp.Reset();
    mDown.Reset();
    if (mOversampling == 2) {
        mDown.SetSteadyState(kRestOutput);
    }
    mSmoothAmount = mSmoothAmountMod = mSmoothGain = mSmoothOffset = 0.0f;
    mSilentRun = kRestSilentSamples; // the rest point carries no audio history
    mLg = 0.0f;
    mLo = kRestLevelOffset;
    UpdateChannel(0.0f);
}

bool LowPassGate::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kVactrolTime)) {
        const float position = mParameters[kVactrolTime].mValue;
        if (position == 0.0f) {
            SetParameter(kVactrolAttack, 0.09f);
            SetParameter(kVactrolRelease, 0.08f);
        } else if (position == 1.0f) {
            SetParameter(kVactrolAttack, 0.15f);
            SetParameter(kVactrolRelease, 0.037f);
        } else {
            SetParameter(kVactrolAttack, 0.3f);
            SetParameter(kVactrolRelease, 0.009f);
        }
    }
    if (IsParameterChanged(kVactrolAttack)) {
        // Bilinear one-pole of the resistor's conductance with the attack time constant.
        const float k = mParameters[kVactrolAttack].mValue * 2.0f * mRate;
        mA0 = 1.0f / (k + 1.0f);
        mA1 = (1.0f - k) * mA0;
    }
    if (IsParameterChanged(kVactrolRelease)) {
        mRho = mParameters[kVactrolRelease].mValue / mRate;
    }
    if (IsParameterChanged(kMode) || IsParameterChanged(kModeModulation)) {
        SetModeConstants(mParameters[kMode].mValue + 2.0f * mParameters[kModeModulation].mValue);
        UpdateModeCombination();
    }
    return true;
}

void LowPassGate::SetModeConstants(float inMode) noexcept
{
    if (inMode < 0.5f) {
        mM1 = 14898.42f;
        mM2 = 11739.201f;
        mBetaM = mBeta0;
        mGammaM = 0.0f;
        mVca = false;
    } else if (inMode < 1.5f) {
        mM1 = 2200000.0f;
        mM2 = 79.49797f;
        mBetaM = mBeta0;
        mGammaM = 0.0f;
        mVca = false;
    } else {
        mM1 = 2200000.0f;
        mM2 = 79.49797f;
        mBetaM = 0.0f;
        mGammaM = 1.0f;
        mVca = true;
    }
}

void LowPassGate::UpdateModeCombination() noexcept
{
    const ModeCombination<float> m = CombinationFor(static_cast<const float*>(mEta), mBetaM, mGammaM);
    mMc0 = m.mc0;
    mMc1 = m.mc1;
    mMc2 = m.mc2;
    mMc3 = m.mc3;
    mMc4 = m.mc4;
    mQc4 = m.qc4;
    mQc5 = m.qc5;
    mQc6 = m.qc6;
}

void LowPassGate::UpdateChannel(float inAmount) noexcept
{
    const ChannelCoefficients<float> c = ChannelFor(inAmount, mP1, mP2, mP3, mP4, mQ1, mQ2, mQ3, mQ4, mQ5, mQ6);
    mHo = c.ho;
    mHg = c.hg;
    for (uint32_t k = 1; k < 12; ++k) {
        mEta[k] = c.eta[k];
    }
    UpdateModeCombination();
}

// ---- The circuit, four voices side by side -------------------------------------------------
//
// Lane l carries voice VoiceOfLane(l, count). Every formula below keeps the operations and their
// order of the single-voice circuit, so that each lane gives exactly what its voice gives alone;
// a branch of the circuit is a per-lane selection, its side computed only where a lane takes it.

struct LowPassGate::VoiceLanes {
    // The voice objects per lane (lanes beyond the count repeat the last voice) and the count.
    LowPassGate* voice[kLaneCount] = {};
    uint32_t count = 0;

    // Constants of the sample rate and of the block.
    Lanes inputScale, alpha, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10, c12, lambda, mu;
    Lanes a0, a1, rho, m1, m2, betaM, cornerLimit, omega;
    LaneMask vca;
    // Level and channel coefficients, recomputed in the lanes while a smoother moves them.
    Lanes lg, lo, ho, hg, eta[12], mc0, mc1, mc2, mc3, mc4, qc4, qc5, qc6;
    // The smoothers of the level and channel pots: state, target, factor, and where they move.
    Lanes smoothGain, smoothOffset, smoothAmount, smoothAmountMod;
    Lanes gainTarget, offsetTarget, amountTarget, amountModTarget, gainMod, offsetMod;
    Lanes sigmaLevel, sigmaAmount, sigmaAmountMod;
    LaneMask gainActive, offsetActive, amountActive, amountModActive;
    // Constants the channel coefficients are made of.
    Lanes p1, p2, p3, p4, q1, q2, q3, q4, q5, q6, gammaM;
    // Stage coefficients, recomputed from the conductance and the channel whenever these move.
    Lanes r, a1s, b1s, u, p, b2, s, sg, v, sv, y, w, z, vb, rb, t1, t2, t3, k1, k2, k3, k4, k5;
    // State.
    Lanes vc, led, targetConductance, resistance, conductance;
    Lanes z0, z1, z2, z3, z3p, z4, z4p, z5, z5p, hx, hy;
    LaneOversamplingFilter up, down;
    LaneInts silentRun;

    // With a steady control voltage the control stage settles on values that repeat bit for bit
    // from sample to sample, and so, once the resistor has settled, do the conductance and the
    // stage coefficients made of it. Each cached result is a function of the inputs it keys on
    // (everything else it reads is constant over the block), so it is reused while those inputs
    // repeat exactly. The caches start empty with each block.
    bool controlCached = false;
    LaneInts controlKey[4]; // vIn, vc, lg, lo
    Lanes controlVc, controlBrightness, controlTarget, controlInverseTarget;
    bool stageCached = false;
    LaneInts stageKey[4]; // conductance, qc4, qc5, qc6
    // The tangent per lane of the three stage corners (first, second, second as a VCA).
    LaneInts tanKey[3];
    Lanes tanValue[3];
    LaneMask tanCached[3] = {};

    using Field = float LowPassGate::*;

    Lanes Load(Field inField) const noexcept {
        return Lanes{voice[0]->*inField, voice[1]->*inField, voice[2]->*inField, voice[3]->*inField};
    }
    void Store(Field inField, Lanes inValue) const noexcept {
        for (uint32_t lane = 0; lane < count; ++lane) {
            voice[lane]->*inField = inValue[lane];
        }
    }

    // The fields that are kept between samples, in one list for loading and storing.
    template <class F> void ForEachKept(F&& inVisit) noexcept {
        inVisit(&LowPassGate::mR, r);
        inVisit(&LowPassGate::mA1s, a1s);
        inVisit(&LowPassGate::mB1s, b1s);
        inVisit(&LowPassGate::mU, u);
        inVisit(&LowPassGate::mP, p);
        inVisit(&LowPassGate::mB2, b2);
        inVisit(&LowPassGate::mS, s);
        inVisit(&LowPassGate::mSg, sg);
        inVisit(&LowPassGate::mV, v);
        inVisit(&LowPassGate::mSv, sv);
        inVisit(&LowPassGate::mY, y);
        inVisit(&LowPassGate::mW, w);
        inVisit(&LowPassGate::mZ, z);
        inVisit(&LowPassGate::mVb, vb);
        inVisit(&LowPassGate::mRb, rb);
        inVisit(&LowPassGate::mT1, t1);
        inVisit(&LowPassGate::mT2, t2);
        inVisit(&LowPassGate::mT3, t3);
        inVisit(&LowPassGate::mK1, k1);
        inVisit(&LowPassGate::mK2, k2);
        inVisit(&LowPassGate::mK3, k3);
        inVisit(&LowPassGate::mK4, k4);
        inVisit(&LowPassGate::mK5, k5);
        inVisit(&LowPassGate::mVc, vc);
        inVisit(&LowPassGate::mLed, led);
        inVisit(&LowPassGate::mTargetConductance, targetConductance);
        inVisit(&LowPassGate::mResistance, resistance);
        inVisit(&LowPassGate::mConductance, conductance);
        inVisit(&LowPassGate::mZ0, z0);
        inVisit(&LowPassGate::mZ1, z1);
        inVisit(&LowPassGate::mZ2, z2);
        inVisit(&LowPassGate::mZ3, z3);
        inVisit(&LowPassGate::mZ3p, z3p);
        inVisit(&LowPassGate::mZ4, z4);
        inVisit(&LowPassGate::mZ4p, z4p);
        inVisit(&LowPassGate::mZ5, z5);
        inVisit(&LowPassGate::mZ5p, z5p);
        inVisit(&LowPassGate::mHx, hx);
        inVisit(&LowPassGate::mHy, hy);
    }

    VoiceLanes(LowPassGate* const* inVoices, uint32_t inCount) noexcept : count(inCount) {
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            voice[lane] = inVoices[VoiceOfLane(lane, inCount)];
        }
        inputScale = Load(&LowPassGate::mInputScale);
        alpha = Load(&LowPassGate::mAlpha);
        c1 = Load(&LowPassGate::mC1);
        c2 = Load(&LowPassGate::mC2);
        c3 = Load(&LowPassGate::mC3);
        c4 = Load(&LowPassGate::mC4);
        c5 = Load(&LowPassGate::mC5);
        c6 = Load(&LowPassGate::mC6);
        c7 = Load(&LowPassGate::mC7);
        c8 = Load(&LowPassGate::mC8);
        c9 = Load(&LowPassGate::mC9);
        c10 = Load(&LowPassGate::mC10);
        c12 = Load(&LowPassGate::mC12);
        lambda = Load(&LowPassGate::mLambda);
        mu = Load(&LowPassGate::mMu);
        a0 = Load(&LowPassGate::mA0);
        a1 = Load(&LowPassGate::mA1);
        rho = Load(&LowPassGate::mRho);
        m1 = Load(&LowPassGate::mM1);
        m2 = Load(&LowPassGate::mM2);
        betaM = Load(&LowPassGate::mBetaM);
        cornerLimit = Load(&LowPassGate::mCornerLimit);
        omega = Load(&LowPassGate::mOmega);
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            vca[lane] = voice[lane]->mVca ? -1 : 0;
            silentRun[lane] = voice[lane]->mSilentRun;
        }
        LoadLevel();
        LoadChannel();
        ForEachKept([this](Field inField, Lanes& outValue) { outValue = Load(inField); });
        up.Load([this](uint32_t inLane) -> const OversamplingFilter& { return voice[inLane]->mUp; });
        down.Load([this](uint32_t inLane) -> const OversamplingFilter& { return voice[inLane]->mDown; });
    }

    void LoadLevel() noexcept {
        lg = Load(&LowPassGate::mLg);
        lo = Load(&LowPassGate::mLo);
    }

    void LoadChannel() noexcept {
        ho = Load(&LowPassGate::mHo);
        hg = Load(&LowPassGate::mHg);
        for (uint32_t k = 1; k < 12; ++k) {
            for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
                eta[k][lane] = voice[lane]->mEta[k];
            }
        }
        mc0 = Load(&LowPassGate::mMc0);
        mc1 = Load(&LowPassGate::mMc1);
        mc2 = Load(&LowPassGate::mMc2);
        mc3 = Load(&LowPassGate::mMc3);
        mc4 = Load(&LowPassGate::mMc4);
        qc4 = Load(&LowPassGate::mQc4);
        qc5 = Load(&LowPassGate::mQc5);
        qc6 = Load(&LowPassGate::mQc6);
    }

    // The level and channel smoothers of the voices into the lanes: the parameters they head
    // for and which of them move. Returns whether any moves.
    bool LoadSmoothers() noexcept {
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            const LowPassGate& g = *voice[lane];
            gainTarget[lane] = g.mParameters[kLevelAmount].mValue;
            gainMod[lane] = g.mParameters[kLevelAmountModulation].mValue;
            offsetTarget[lane] = g.mParameters[kLevelOffset].mValue;
            offsetMod[lane] = g.mParameters[kLevelOffsetModulation].mValue;
            amountTarget[lane] = g.mParameters[kChannelAmount].mValue;
            amountModTarget[lane] = g.mParameters[kChannelAmountMod].mValue;
            gainActive[lane] = gainTarget[lane] != g.mSmoothGain || g.IsParameterChanged(kLevelAmountModulation) ? -1 : 0;
            offsetActive[lane] =
                offsetTarget[lane] != g.mSmoothOffset || g.IsParameterChanged(kLevelOffsetModulation) ? -1 : 0;
            amountActive[lane] = amountTarget[lane] != g.mSmoothAmount ? -1 : 0;
            amountModActive[lane] = amountModTarget[lane] != g.mSmoothAmountMod ? -1 : 0;
        }
        if (!lanes::Any(gainActive | offsetActive | amountActive | amountModActive)) {
            return false;
        }
        smoothGain = Load(&LowPassGate::mSmoothGain);
        smoothOffset = Load(&LowPassGate::mSmoothOffset);
        smoothAmount = Load(&LowPassGate::mSmoothAmount);
        smoothAmountMod = Load(&LowPassGate::mSmoothAmountMod);
        sigmaLevel = Load(&LowPassGate::mSigmaLevel);
        sigmaAmount = Load(&LowPassGate::mSigmaAmount);
        sigmaAmountMod = Load(&LowPassGate::mSigmaAmountMod);
        p1 = Load(&LowPassGate::mP1);
        p2 = Load(&LowPassGate::mP2);
        p3 = Load(&LowPassGate::mP3);
        p4 = Load(&LowPassGate::mP4);
        q1 = Load(&LowPassGate::mQ1);
        q2 = Load(&LowPassGate::mQ2);
        q3 = Load(&LowPassGate::mQ3);
        q4 = Load(&LowPassGate::mQ4);
        q5 = Load(&LowPassGate::mQ5);
        q6 = Load(&LowPassGate::mQ6);
        gammaM = Load(&LowPassGate::mGammaM);
        return true;
    }

    // The smoothed values and the coefficients made of them back into the voices.
    void StoreSmoothers() noexcept {
        Store(&LowPassGate::mSmoothGain, smoothGain);
        Store(&LowPassGate::mSmoothOffset, smoothOffset);
        Store(&LowPassGate::mSmoothAmount, smoothAmount);
        Store(&LowPassGate::mSmoothAmountMod, smoothAmountMod);
        Store(&LowPassGate::mLg, lg);
        Store(&LowPassGate::mLo, lo);
        Store(&LowPassGate::mHo, ho);
        Store(&LowPassGate::mHg, hg);
        for (uint32_t lane = 0; lane < count; ++lane) {
            for (uint32_t k = 1; k < 12; ++k) {
                voice[lane]->mEta[k] = eta[k][lane];
            }
        }
        Store(&LowPassGate::mMc0, mc0);
        Store(&LowPassGate::mMc1, mc1);
        Store(&LowPassGate::mMc2, mc2);
        Store(&LowPassGate::mMc3, mc3);
        Store(&LowPassGate::mMc4, mc4);
        Store(&LowPassGate::mQc4, qc4);
        Store(&LowPassGate::mQc5, qc5);
        Store(&LowPassGate::mQc6, qc6);
    }

    // LowPassGate::UpdateLevel in the lanes of inMoves.
    VOLMANE_LANE_INLINE void UpdateLevel(LaneMask inMoves, Lanes inGain, Lanes inOffset) noexcept {
        const Lanes a = lanes::Clamp(inGain, 0.0f, 1.0f);
        const Lanes b = lanes::Clamp(inOffset, 0.0f, 1.0f);
        const Lanes ka = (1.0f - a) * a;
        const Lanes kb = (1.0f - b) * b;
        const Lanes nn = 1.0f / ((0.64069074f * ka + 0.8010811f) * kb + 0.8010811f * ka + 1.0f);
        const Lanes newLg = (0.024431279f * kb + 0.029317535f) * (3.4f - a) * nn * a;
        const Lanes newLo = (((1.1125271f * ka - (0.3209537f * ka + 0.38510048f) * b) + 1.3349886f) * b -
                             0.010686241f * ka - 0.012876261f) *
                            nn;
        lg = inMoves ? newLg : lg;
        lo = inMoves ? newLo : lo;
    }

    // LowPassGate::UpdateChannel, with UpdateModeCombination, in the lanes of inMoves.
    VOLMANE_LANE_INLINE void UpdateChannel(LaneMask inMoves, Lanes inAmount) noexcept {
        const ChannelCoefficients<Lanes> c = ChannelFor(inAmount, p1, p2, p3, p4, q1, q2, q3, q4, q5, q6);
        ho = inMoves ? c.ho : ho;
        hg = inMoves ? c.hg : hg;
        for (uint32_t k = 1; k < 12; ++k) {
            eta[k] = inMoves ? c.eta[k] : eta[k];
        }
        const ModeCombination<Lanes> m = CombinationFor(static_cast<const Lanes*>(eta), betaM, gammaM);
        mc0 = inMoves ? m.mc0 : mc0;
        mc1 = inMoves ? m.mc1 : mc1;
        mc2 = inMoves ? m.mc2 : mc2;
        mc3 = inMoves ? m.mc3 : mc3;
        mc4 = inMoves ? m.mc4 : mc4;
        qc4 = inMoves ? m.qc4 : qc4;
        qc5 = inMoves ? m.qc5 : qc5;
        qc6 = inMoves ? m.qc6 : qc6;
    }

    // One sample of the smoothers that move, and the coefficients they feed. Returns whether
    // any still moves.
    VOLMANE_LANE_INLINE bool StepSmoothers() noexcept {
        const LaneMask levelMoves = gainActive | offsetActive;
        const LaneMask channelMoves = amountActive | amountModActive;
        if (lanes::Any(levelMoves)) {
            HalvernEngine::StepSmoothers(smoothGain, gainTarget, sigmaLevel, gainActive);
            HalvernEngine::StepSmoothers(smoothOffset, offsetTarget, sigmaLevel, offsetActive);
            UpdateLevel(levelMoves, gainMod + smoothGain, offsetMod + smoothOffset);
        }
        if (lanes::Any(channelMoves)) {
            HalvernEngine::StepSmoothers(smoothAmount, amountTarget, sigmaAmount, amountActive);
            HalvernEngine::StepSmoothers(smoothAmountMod, amountModTarget, sigmaAmountMod, amountModActive);
            UpdateChannel(channelMoves, lanes::Clamp(smoothAmount + smoothAmountMod, 0.0f, 1.0f));
        }
        return lanes::Any(gainActive | offsetActive | amountActive | amountModActive);
    }

    void StoreState() noexcept {
        ForEachKept([this](Field inField, Lanes& ioValue) { Store(inField, ioValue); });
        for (uint32_t lane = 0; lane < count; ++lane) {
            voice[lane]->mSilentRun = silentRun[lane];
        }
        up.Store([this](uint32_t inLane) -> OversamplingFilter& { return voice[inLane]->mUp; }, count);
        down.Store([this](uint32_t inLane) -> OversamplingFilter& { return voice[inLane]->mDown; }, count);
    }

    // Corner of a one-pole stage at the circuit rate: the gain of its bilinear integrator. The
    // tangent has no four-lane form: it runs per voice for the lanes that need it, and the lanes
    // beyond the count copy the last voice's.
    // A lane whose argument repeats bit for bit takes the tangent it had.
    VOLMANE_LANE_INLINE Lanes StageGain(Lanes inCorner, LaneMask inNeeded, uint32_t inStage) noexcept {
        const Lanes argument = inCorner * omega;
        const LaneMask hit = tanCached[inStage] & (tanKey[inStage] == Bits(argument));
        Lanes tau = inNeeded & hit ? tanValue[inStage] : Splat(0.0f);
        const LaneMask miss = inNeeded & ~hit;
        if (lanes::Any(miss)) {
            for (uint32_t lane = 0; lane < count; ++lane) {
                if (miss[lane] != 0) {
                    tau[lane] = std::tan(argument[lane]);
                    tanValue[inStage][lane] = tau[lane];
                    tanKey[inStage][lane] = Bits(argument)[lane];
                    tanCached[inStage][lane] = -1;
                }
            }
        }
        for (uint32_t lane = count; lane < kLaneCount; ++lane) {
            tau[lane] = tau[count - 1];
        }
        return tau / (tau + 1.0f);
    }

    VOLMANE_LANE_INLINE void UpdateStageCoefficients() noexcept {
        const Lanes G = conductance;

        // First stage: the resistor against the mode's network.
        const Lanes k = G * m1;
        r = k / (k + 1.0f);
        const Lanes f1 = (k + 1.0f) * m2;
        const LaneMask open1 = f1 < cornerLimit;
        if (lanes::Any(open1)) {
            const Lanes g1 = StageGain(f1, open1, 0);
            r = open1 ? r * g1 : r;
            a1s = open1 ? r : Splat(0.0f);
            b1s = open1 ? 2.0f * g1 - 1.0f : Splat(0.0f);
        } else {
            a1s = b1s = Splat(0.0f);
        }

        // Second stage.
        if (!lanes::All(vca)) {
            const Lanes f2 = 1.4468631e9f * G;
            const LaneMask open2 = f2 < cornerLimit;
            const Lanes g2 = StageGain(f2, open2 & ~vca, 1);
            u = open2 ? 0.5f * g2 : Splat(0.5f);
            p = open2 ? u : Splat(0.0f);
            b2 = open2 ? 2.0f * g2 - 1.0f : Splat(0.0f);
            s = sg = Splat(0.0f);
        }
        if (lanes::Any(vca)) {
            const Lanes k2 = 2200000.0f * G;
            const Lanes d2 = 2.0f * k2 + 1.0f;
            Lanes uv = k2 / d2;
            const Lanes f2 = 14.703894f * d2;
            const LaneMask open2 = f2 < cornerLimit;
            const Lanes g2 = StageGain(f2, open2 & vca, 2);
            uv = open2 ? uv * g2 : uv;
            const Lanes sv2 = open2 ? 0.95528454f * (1.0f - g2) : Splat(0.0f);
            u = vca ? uv : u;
            s = vca ? sv2 : s;
            sg = s;
            p = vca ? (open2 ? uv : Splat(0.0f)) : p;
            b2 = vca ? (open2 ? 2.0f * g2 - 1.0f : Splat(0.0f)) : b2;
        }

        v = 1.0f / (1.0f - sg * qc4);
        sv = sg * v;
        y = v * u;
        w = sv * qc5;
        z = sv * qc6;
        vb = 1.0f / (1.0f - r * y);
        rb = r * vb;
        t1 = rb * w;
        t2 = rb * y;
        t3 = rb * z;

        const Lanes D = 1.0f / (t1 - (t1 * y + w) * qc4 - qc5);
        k1 = -2.001f * D;
        k2 = 530.7856f * D * D;
        k3 = (qc4 * y * (t2 + 1.0f) - t2) * D;
        k4 = 23.038784f * D;
        k5 = ((t3 * y + z) * qc4 + qc6 - 2.001f - t3) * D + k2;
    }

    VOLMANE_LANE_INLINE Lanes CircuitStep(Lanes xs) noexcept {
        const Lanes Gs = eta[8] * z3p + eta[4] * z4p - eta[2] * z5p + eta[11] + eta[3] * z4 + eta[7] * z3 -
                         eta[1] * z5 + eta[10];
        const Lanes Is = (z3 - z5) * betaM * mc0 + Gs * mc2;
        const Lanes Ms = (p * z1 - s * z5 - b2 * z2) * v + Gs * sv;
        const Lanes Xs = (a1s * z2 - b1s * z0) * vb + Ms * rb;

        const Lanes q = ((Xs - Gs) - ((y * Xs + Ms) * mc1 + Is) * eta[6]) * 0.49975014f * k1 + k3 * xs + k5;
        Lanes wq = q + 2.0f * k4 * lanes::Sqrt(Max(q, Splat(0.0f))) + k2;

        const Lanes bq = t2 * xs + Xs + t3;
        Lanes kq = t1 * wq + bq;
        Lanes mq = xs + kq;
        Lanes nq = w * wq + y * mq + Ms + z;
        Lanes oq = mc3 * wq + mc1 * nq + Is + mc4;
        Lanes pq = eta[5] * wq + eta[6] * oq + Gs + eta[9];
        const LaneMask off = kq - pq < -2.001f;
        if (lanes::Any(off)) {
            // The square-law element is off.
            const Lanes wqOff = Splat(0.0f);
            const Lanes kqOff = bq;
            const Lanes mqOff = xs + kqOff;
            const Lanes nqOff = w * wqOff + y * mqOff + Ms + z;
            const Lanes oqOff = mc3 * wqOff + mc1 * nqOff + Is + mc4;
            const Lanes pqOff = eta[5] * wqOff + eta[6] * oqOff + Gs + eta[9];
            wq = off ? wqOff : wq;
            kq = off ? kqOff : kq;
            mq = off ? mqOff : mq;
            nq = off ? nqOff : nq;
            oq = off ? oqOff : oq;
            pq = off ? pqOff : pq;
        }

        z0 = FlushTiny(kq);
        z1 = FlushTiny(mq);
        z2 = FlushTiny(nq);
        z3p = z3;
        z3 = FlushTiny(oq);
        z4p = z4;
        z4 = FlushTiny(wq);
        z5p = z5;
        z5 = pq;
        return pq;
    }

    // The control stage: from the CV, its memory and the level coefficients to the next memory,
    // the LED's drive and the resistor's target. Results into the control cache.
    VOLMANE_LANE_INLINE void ControlStage(Lanes vIn) noexcept {
        // The CV through the level pots into the LED driver.
        const Lanes uc = 89.57931f * (vIn * lg + lo);
        const Lanes a = uc + 4.5867687e-6f;
        const Lanes h = c1 * uc + vc;
        const Lanes t = c6 * h + c12;
        const Lanes yc = Min(-0.195f * Max(c7 - 5.1282053f * t, Splat(0.0f)) - t, Splat(3.9f));
        Lanes e = a - 20.599907f * yc;
        Lanes wc = 4.3928795f * (e - yc) - 10.81235f;
        const LaneMask low = wc < 0.0f;
        if (lanes::Any(low)) {
            const Lanes tl = c8 * (c2 * a + h) + c9;
            const Lanes yl = Min(-0.195f * Max(c10 - 5.1282053f * tl, Splat(0.0f)) - tl, Splat(3.9f));
            const Lanes el = a - 20.599907f * yl;
            const Lanes wl = 4.3928795f * (el - yl) - 10.81235f;
            e = low ? el : e;
            wc = low ? wl : wc;
        }
        e = lanes::Clamp(e - 0.22764112f * lanes::WrightOmegaFast(wc), -13.0f, 13.0f);
        const Lanes t3c = c3 * (c2 * e + h) + c4;
        const Lanes y3 = Min(-0.195f * lanes::WrightOmega(c5 - 5.1282053f * t3c) - t3c, Splat(3.9f));
        controlVc = alpha * y3;
        controlBrightness = 37.037037f * Max(0.009714738f * y3 - 0.00637118f, Splat(0.0f));
        const Lanes current =
            Max(0.003030303f * (lanes::Clamp(uc - 20.599907f * y3, -13.0f, 13.0f) - e), Splat(LowPassGateFloor));
        controlTarget = lanes::FastExp2(26.98211f / (0.30103f * lanes::FastLog2(current) + 5.361742f));
        controlInverseTarget = 1.0f / controlTarget;
    }

    VOLMANE_LANE_INLINE Lanes ProcessSample(Lanes x, Lanes vIn, bool inOversampled) noexcept {
        const LaneMask controlRepeats = (controlKey[0] == Bits(vIn)) & (controlKey[1] == Bits(vc)) &
                                        (controlKey[2] == Bits(lg)) & (controlKey[3] == Bits(lo));
        if (!controlCached || !lanes::All(controlRepeats)) {
            controlKey[0] = Bits(vIn);
            controlKey[1] = Bits(vc);
            controlKey[2] = Bits(lg);
            controlKey[3] = Bits(lo);
            ControlStage(vIn);
            controlCached = true;
        }
        vc = controlVc;

        // LED: rises at once with its drive, falls slowly.
        Lanes brightness = controlBrightness;
        brightness = brightness < led ? lambda * brightness + mu * led : brightness;
        led = FlushTiny(lanes::Clamp(brightness, 0.0f, 1.0f));

        // Light-dependent resistor: follows a falling target with the attack time constant, a
        // rising one at the release slope.
        const Lanes target = controlTarget;
        const Lanes inverseTarget = controlInverseTarget;
        const LaneMask attack = target < resistance;
        const Lanes attackConductance = (inverseTarget + targetConductance) * a0 - a1 * conductance;
        const Lanes releaseResistance = Min(resistance + rho, target);
        resistance = attack ? 1.0f / attackConductance : releaseResistance;
        conductance = attack ? attackConductance : 1.0f / releaseResistance;
        targetConductance = inverseTarget;

        const LaneMask stageRepeats = (stageKey[0] == Bits(conductance)) & (stageKey[1] == Bits(qc4)) &
                                      (stageKey[2] == Bits(qc5)) & (stageKey[3] == Bits(qc6));
        if (!stageCached || !lanes::All(stageRepeats)) {
            stageKey[0] = Bits(conductance);
            stageKey[1] = Bits(qc4);
            stageKey[2] = Bits(qc5);
            stageKey[3] = Bits(qc6);
            UpdateStageCoefficients();
            stageCached = true;
        }

        Lanes result;
        if (!inOversampled) {
            result = CircuitStep(x);
        } else {
            down.Process(CircuitStep(up.Process(x)));
            result = down.Process(CircuitStep(up.Process(Splat(0.0f))));
            for (Lanes& state : up.mState) {
                state = FlushTiny(state);
            }
            for (Lanes& state : down.mState) {
                state = FlushTiny(state);
            }
        }

        // Output stage.
        const Lanes out = (hx - result) * hg - ho * hy;
        hx = result;
        hy = FlushTiny(out);
        return hy;
    }
};

void LowPassGate::RunVoices(LowPassGate* const* inVoices, const dsplibv1::ModuleProcessData* const* inData,
                            uint32_t inCount) noexcept
{
    VoiceLanes gate(inVoices, inCount);
    const int32_t n = inData[0]->mSampleCount;
    const bool oversampled = inVoices[0]->mOversampling != 1;

    // Input 0 is the audio, input 1 the control voltage; only output 0 is written.
    dsplibv1::LaneChannels<2, 1> channels;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        channels.Connect(lane, *inData[VoiceOfLane(lane, inCount)], inCount);
    }

    // The smoothed parameters: while any smoother moves, each sample steps them and updates the
    // coefficients they feed.
    const bool smoothed = gate.LoadSmoothers();
    bool anyActive = smoothed;

    // The block runs in chunks: the chunk's inputs are read into lanes before it runs, its
    // outputs written after, so that the per-sample loop touches no voice buffer (input 0 or the
    // control voltage may share the output's buffer: a chunk reads all its frames first).
    auto loop = [&]() VOLMANE_LANE_INLINE {
        constexpr int32_t kChunk = dsplibv1::kLaneChunk;
        Lanes xs[kChunk];
        Lanes cvs[kChunk];
        Lanes ys[kChunk];
        for (int32_t start = 0; start < n; start += kChunk) {
            const int32_t m = std::min(kChunk, n - start);
            channels.mInputs[0].Read(start, m, xs);
            channels.mInputs[1].Read(start, m, cvs);
            for (int32_t i = 0; i < m; ++i) {
                const Lanes x = xs[i] * gate.inputScale;
                if (anyActive) {
                    anyActive = gate.StepSmoothers();
                }
                const Lanes y = gate.ProcessSample(x, cvs[i], oversampled) * 100.0f;
                const LaneInts run = gate.silentRun + 1;
                const LaneInts cappedRun = run < kRestSilentSamples ? run : lanes::SplatInt(kRestSilentSamples);
                gate.silentRun = x != 0.0f ? lanes::SplatInt(0) : cappedRun;
                const LaneMask rest = (gate.silentRun >= kRestSilentSamples) & (lanes::Abs(y) < kRestThreshold);
                ys[i] = rest ? Splat(0.0f) : y;
            }
            channels.mOutputs[0].Write(start, m, ys);
        }
    };
    dsplibv1::RunLaneKernel(loop);

    gate.StoreState();
    if (smoothed) {
        gate.StoreSmoothers();
    }
    for (uint32_t lane = 0; lane < inCount; ++lane) {
        inVoices[lane]->SetParameter(kLedOut, inVoices[lane]->mLed);
    }
}

bool LowPassGate::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                  uint32_t inCount)
{
    // The voices with something to process run together when they share the oversampling
    // factor and the block size (as they do in the instrument), otherwise one by one.
    for (uint32_t first = 0; first < inCount; first += kLaneCount) {
        LowPassGate* voices[kLaneCount];
        const dsplibv1::ModuleProcessData* data[kLaneCount];
        uint32_t count = 0;
        bool together = true;
        for (uint32_t v = first; v < inCount && v < first + kLaneCount; ++v) {
            LowPassGate* gate = static_cast<LowPassGate*>(inModules[v]);
            const dsplibv1::ModuleProcessData& d = ioData[v];
            if (d.mSampleCount <= 0 || d.mOutputs == nullptr || d.mOutputCount < 1 || d.mOutputs[0] == nullptr) {
                gate->SetParameter(kLedOut, gate->mLed);
                continue;
            }
            if (count > 0 && (gate->mOversampling != voices[0]->mOversampling ||
                              d.mSampleCount != data[0]->mSampleCount)) {
                together = false;
            }
            voices[count] = gate;
            data[count] = &d;
            ++count;
        }
        if (together && count > 0) {
            RunVoices(voices, data, count);
        } else {
            for (uint32_t v = 0; v < count; ++v) {
                RunVoices(&voices[v], &data[v], 1);
            }
        }
    }
    return true;
}

bool LowPassGate::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

} // namespace Volmane::HalvernEngine
