#include "engine/instrument/modules/ComplexOscPartOne.h"

#include "engine/dsplibv1/Residuals.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

using dsplibv1::FastLog2;
using dsplibv1::LaneMask;
using dsplibv1::Lanes;
using dsplibv1::Memo;
using dsplibv1::lanes::Splat;

// e to the power x through the fast base-2 power.
inline Lanes ExpE(Lanes inX) noexcept { return dsplibv1::lanes::FastExp2(1.442695f * inX); }

// Square root of a product that is only negative outside the range of the diode formulas;
// there it gives 0 instead of NaN.
inline float SafeSqrt(float inX) noexcept { return inX > 0.0f ? std::sqrt(inX) : 0.0f; }
inline Lanes SafeSqrt(Lanes inX) noexcept { return inX > 0.0f ? dsplibv1::lanes::Sqrt(inX) : Splat(0.0f); }

// The switching instant as a fraction of the sub-sample: never before the part already consumed,
// never after its end (a later estimate would leave a negative remainder for the next phase).
inline Lanes SwitchInstant(Lanes inH, Lanes inConsumed) noexcept {
    return inH > inConsumed ? (inH < 1.0f ? inH : Splat(1.0f)) : inConsumed;
}

// Capacitor voltage of a charge.
template <class T> inline T CoreVoltage(T inCharge) noexcept {
    return 0.0005221142f * SafeSqrt(inCharge + 3980214.3f) - 0.999995f * inCharge + 3.6829715f;
}

// An input voltage as the circuit can take it: a missing value (NaN) reads as 0 V and anything
// beyond +-1e6 V (far past the +-15 V rails) is limited, so that no infinity reaches the model.
inline Lanes SafeVoltage(Lanes inX) noexcept {
    return inX == inX ? dsplibv1::lanes::Clamp(inX, -1.0e6f, 1.0e6f) : Splat(0.0f);
}

// The omega function, lane by lane identical to dsplibv1::lanes::WrightOmega. Each call site of
// the circuit keeps its lanes in one or two neighbouring ranges of the first estimate, so the
// search stops as soon as every lane has its formula instead of testing all eight ranges.
VOLMANE_LANE_INLINE inline Lanes Omega(Lanes inX) noexcept {
    using dsplibv1::lanes::Any;
    const Lanes x = inX;
    LaneMask open = dsplibv1::lanes::AllLanes();
    Lanes a = Splat(1.0f);
    // Takes a formula for the open lanes in its range; false once no lane is left open.
    auto range = [&](LaneMask inRange, auto&& inFormula) VOLMANE_LANE_INLINE {
        const LaneMask take = inRange & open;
        if (!Any(take)) {
            return true;
        }
        a = take ? inFormula() : a;
        open &= ~take;
        return Any(open);
    };
    // The ranges from the top down; the chain of && stops at the first that leaves no lane open.
    (void)(range(x > 350.0f, [&] { return x - 2044.3862f / x; }) &&
           range(x > 32.0f, [&] { return ((0.00016743991f - 2.0760349e-7f * x) * x + 0.9561891f) * x - 2.1176875f; }) &&
           range(x > 6.0f, [&] { return ((0.009024379f - 0.000108323766f * x) * x + 0.7214779f) * x - 0.13368292f; }) &&
           range(x > -0.25f, [&] { return ((0.07079238f - 0.0036335797f * x) * x + 0.36098954f) * x + 0.56705457f; }) &&
           range(x > -3.0f, [&] { return ((0.0072383923f * x + 0.0861209f) * x + 0.3666153f) * x + 0.56767285f; }) &&
           range(x > -4.75f, [&] { return (0.007850807f * x + 0.055142358f) / ((0.1937962f * x + 0.69293773f) * x + 1.0f); }) &&
           range(x > -6.5f, [&] { return (0.0004937137f * x + 0.0043322616f) / ((0.07029207f * x + 0.49564344f) * x + 1.0f); }) &&
           range(x > -30.0f, [&] { return dsplibv1::lanes::FastExp2(1.4405326f * x - 0.016222028f); }));
    const Lanes r = x - a - 0.6931472f * dsplibv1::lanes::FastLog2(a);
    const Lanes d = a + 1.0f;
    const Lanes e = (0.6666667f * r + d) * d;
    const Lanes result = ((e - 0.5f * r) * r / ((e - r) * d) + 1.0f) * a;
    return open ? Splat(0.0f) : result; // at or below -30, and NaN
}

// The omega function for arguments that usually all sit at or below -30, where it is 0: the
// correction step is skipped when no lane needs it.
VOLMANE_LANE_INLINE inline Lanes OmegaOrZero(Lanes inX) noexcept {
    return dsplibv1::lanes::Any(inX > -30.0f) ? Omega(inX) : Splat(0.0f);
}

// Both band-limiting corrections of a phase. Most phases lie far from every discontinuity of the
// cycle; there both corrections are zero and their terms are not looked at one by one.
VOLMANE_LANE_INLINE inline void Residuals(Lanes inPhi, Lanes inWidth, Lanes inLevel, Lanes inHeight, Lanes& outStep,
                                          Lanes& outRamp) noexcept {
    const Lanes phi2 = inPhi >= 0.5f ? inPhi - 0.5f : inPhi + 0.5f; // the phase half a cycle on
    const Lanes span = 2.0f * inWidth;
    const LaneMask near = (1.0f - inPhi < span) | (inPhi < span) | (phi2 < span) | (1.0f - phi2 < span);
    if (dsplibv1::lanes::Any(near)) {
        outStep = dsplibv1::lanes::StepResidual(inPhi, inWidth, inLevel, inHeight);
        outRamp = dsplibv1::lanes::RampResidual(inPhi, inWidth);
    } else {
        outStep = Splat(0.0f);
        outRamp = 4.0f * inWidth * Splat(0.0f);
    }
}

constexpr float kLowerThreshold = -1.97952f;
constexpr float kThresholdBase = 0.987456f;
constexpr float kSnap = 0.001f;

} // namespace

ComplexOscPartOne::ComplexOscPartOne()
    : UnitModule("ComplexOscPartOne", kInputCount, kOutputCount, ParameterNameList(kComplexOscPartOneParameterNames))
{
    SetParameterRange(kPitchAmount, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kPitchAmountModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterStepCount(kPitchOffsetIsQuantized, 2);
    SetParameterRange(kPitchOffset, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterStepCount(kPitchOffsetQuantized, ComplexOscPartOneQuantisedOffsets.size());
    SetParameterRange(kPitchOffsetModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
    SetParameterStepCount(kPolarity, 2);
    SetParameterStepCount(kKeyboard, 2);
    SetParameterRange(kFine, dsplibv1::eLinearMappedParameter, 0.0f, 1.0f, 0.0f);
    SetParameterRange(kFineModulation, dsplibv1::eLinearMappedParameter, -1.0f, 1.0f, 0.0f);
}

void ComplexOscPartOne::Release() {}

void ComplexOscPartOne::OnSampleRateChange(float inRate)
{
    const float fs = inRate > 0.0f ? inRate : 48000.0f;
    mRate = fs;
    mOversampling = fs < 88200.0f ? 2u : 1u;
    const float F = static_cast<float>(mOversampling) * fs;
    mTs = 1.0f / fs;
    mTF = 1.0f / F;
    const float Ts = mTs;
    const float TF = mTF;

    // Summing stage.
    const float t1 = std::tan(45454.547f * Ts);
    mKB = (t1 - 1.0f) / (t1 + 1.0f);
    mKA = -100000.0f * t1 / (t1 + 1.0f);
    mKS = -1e-7f * fs;
    mT48 = std::tan(48465.273f * Ts);

    // Exponential converter.
    const float X = 4.5454545e10f * Ts;
    mXa = 5.78186e-15f * X;
    mXb = -1506418.2f * Ts;
    mKFM = -668449.2f * Ts;
    mKW = std::log(X) - 29.134392f;
    const float lnDivider = std::log(6800.0f / (X + 6800.0f));
    mKE1 = -0.675f * lnDivider;
    mKE2 = 0.026f * lnDivider;
    mKE3 = mXb - mXa;
    mKE4 = 1.496e-7f * fs + 1.0f;
    {
        const float g1 = 1.0f / (9099272.0f / X + 1338.1282f);
        mSets[0] = {0.0014946251f * (21.486248f - mXa + mXb), g1, g1 * (mXb - (mXa + 7.8633294e-11f))};
    }
    {
        const float g1 = 1.0f / (9098559.0f / X + 1338.0233f);
        mSets[1] = {0.0014947422f * (21.624304f - mXa + mXb), g1, g1 * (mXb - (mXa + 7.8633294e-11f))};
    }

    // Core.
    mE1 = std::exp(-35637.57f * TF);
    mLog2E1 = FastLog2(mE1);
    mKL = 1.038f * (1.0f - mE1);
    mKC1 = -35637.57f * TF;
    mKC2 = -8271.869f * TF;
    mKC3 = 2.8060273e-5f * F;
    mKC4 = 30790.861f * TF;

    // Coupling filters.
    const float T0 = 6000000.0f * std::tan(7695.2993f * Ts);
    const float D0 = -T0 - 9797959.0f;
    mB00 = (3674234.5f - T0) / D0;
    mB01 = (-3674234.5f - T0) / D0;
    mA01 = (9797959.0f - T0) / D0;
    const float T1 = 4950000.0f * std::tan(6989.603f * Ts);
    const float D1 = -T1 - 7342036.5f;
    mB10 = (3337289.5f - T1) / D1;
    mB11 = (-3337289.5f - T1) / D1;
    mA11 = (7342036.5f - T1) / D1;

    mSigma = std::exp(-100.0f / fs);
}

void ComplexOscPartOne::OnReset()
{
    mM0 = -5.7110863f * mKS;
    mM1 = 0.0f;
    mM2 = 15.0f * (-0.3807391f * mT48 / (mT48 + 1.0f)) + 5.7110863f;
    mY = 0.0f;
    mRising = 1;
    mL = 0.0f;
    mQPrev = kCoreRest;
    mDPrev = 0.0f;
    // The capacitor holds the charge of the rest voltage, so that the first sub-sample continues
    // from the rest value the filters below are settled on (a charge of 0 would put the core at
    // 4.72 V, above its upper threshold, and start every voice with a transient).
    float charge = 4.77f;
    for (int i = 0; i < 4; ++i) {
        const float slope = 0.0002610571f / std::sqrt(charge + 3980214.3f) - 0.999995f;
        charge -= (CoreVoltage(charge) - kCoreRest) / slope;
    }
    mG = charge;
    mH0State = kCoreRest * (mB01 - mA01);
    mH1State = kPulseRest * (mB11 - mA11);
    mPulseDown.SetSteadyState(kPulseRest);
    mCoreDown.SetSteadyState(kCoreRest);
    mSP = 0.0f;
    mSO = 0.0f;
    mDirty = 0;
}

bool ComplexOscPartOne::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kPolarity)) {
        if (mParameters[kPolarity].mValue < 0.5f) {
            mG0 = mSets[0].g0;
            mG1 = mSets[0].g1;
            mG2 = mSets[0].g2;
            mH0 = 0.009911905f;
            mH1 = 0.0014946251f;
            mH2 = 0.009926742f;
            mH3 = 0.032174304f;
            mH4 = -0.00010996061f;
            mH5 = -2.0744007f;
            mVR = -2.6983678f;
        } else {
            mG0 = mSets[1].g0;
            mG1 = mSets[1].g1;
            mG2 = mSets[1].g2;
            mH0 = 0.009820476f;
            mH1 = 0.0014947423f;
            mH2 = 0.009835177f;
            mH3 = 0.0323835f;
            mH4 = -0.00010996924f;
            mH5 = -2.0744007f;
            mVR = -2.7046032f;
        }
        mVp = mVR + 6.0f;
        mDirty = 1;
    }
    if (IsParameterChanged(kFine) || IsParameterChanged(kFineModulation)) {
        mFz = Clamp(mParameters[kFine].mValue + mParameters[kFineModulation].mValue, 0.0f, 1.0f);
        mFm = 0.18872549f * mFz + 1.0f;
        mDirty = 1;
    }
    if (IsParameterChanged(kKeyboard) || IsParameterChanged(kPitchOffsetIsQuantized) ||
        IsParameterChanged(kPitchAmountModulation) || IsParameterChanged(kPitchOffsetModulation)) {
        mDirty = 1;
    }
    return true;
}

void ComplexOscPartOne::UpdatePotNetwork() noexcept
{
    const float keyboard = mParameters[kKeyboard].mValue;
    const float a = Clamp(mParameters[kPitchAmountModulation].mValue + mSP, 0.0f, 1.0f);
    const float ka = (1.0f - a) * a;
    const float na = 1.0f / (0.8333333f * ka + 1.0f);
    const float o = Clamp(mParameters[kPitchOffsetModulation].mValue + mSO, 0.0f, 1.0f);
    if (mParameters[kPolarity].mValue >= 0.5f) {
        const float op = 0.9900185f * o + 0.009981542f;
        const float ko = (1.0f - op) * op;
        const float no = 1.0f / (0.8333333f * ko + 1.0f);
        mC4 = (4.6875e-5f * ko + 0.0001125f * op) * no;
        mC2 = (-3.4722223e-6f * ko - 8.333333e-6f) * no;
        mC1 = (8.333333e-6f * a + 3.4722223e-6f * ka) * na;
        mC0 = (-3.4722223e-6f * ka - 8.333333e-6f) * na;
        mC3 = 0.0f;
    } else {
        const float op = 0.9906969f * o + 0.009303091f;
        const float ko = (1.0f - op) * op;
        const float no = 1.0f / (0.8333333f * ko + 1.0f);
        mC4 = (0.000159375f - 4.6875e-5f * op) * op * no;
        mC2 = (-1.6666667e-5f - 1.0416667e-5f * (ko + ka) - 5.787037e-6f * ka * ko) * no * na;
        mC3 = (1.1805556e-5f - 3.4722223e-6f * a) * a * na;
        mC0 = 0.0f;
        mC1 = 0.0f;
    }

    mKX = mC0 * mKA;
    mKY = mC1 * mKA;
    mKP = mKX * mKS;
    float* r = mR;
    r[1] = 15.0f - 15.0f * mKP;
    r[2] = 15.0f + 15.0f * mKP;

    const float Vp = mVp;
    const float denominator = ((mC0 - mC2) * Vp / 300.0f + 1.6666667e-7f * keyboard) * mFm +
                              (6.4370914e-7f * mFz + 3.4138889e-6f) * Vp;
    const float tau = std::tan(mTs * (mFm * Vp / 6.0f) / denominator);
    mKT = 1.0f / (tau + 1.0f) - 1.0f;
    mKU = tau / (tau + 1.0f) - 1.0f / (tau + 1.0f);

    mKN = 100000.0f * mKT * (mC3 - mC1);
    mKM = 5.0f * keyboard * mKT / Vp;
    mKO = 100000.0f * mKT * mC4 - (6.25f / mFm) * mKT;
    mOp = mKO + 15.0f * mKT;
    mOm = mKO - 15.0f * mKT;

    r[3] = 15.0f - mOp;
    r[4] = -15.0f - mOp;
    r[5] = 15.0f - mOm;
    r[6] = -15.0f - mOm;
    mKV = 1.0f / (1.0f - mKP * mKT);
    mKJ = mKO * mKP * mKV;
    r[7] = r[3] * mKP + r[1];
    r[8] = r[6] * mKP - r[1];
    r[9] = r[1] * mKT + r[3];
    r[10] = r[6] - r[1] * mKT;
    mDirty = 0;
}

bool ComplexOscPartOne::StateIsFinite() const noexcept
{
    const float sum = mM0 + mM1 + mM2 + mY + mL + mQPrev + mG + mH0State + mH1State + mIS + mIB +
                      mPulseDown.mState[0] + mPulseDown.mState[1] + mPulseDown.mState[2] + mPulseDown.mState[3] +
                      mCoreDown.mState[0] + mCoreDown.mState[1] + mCoreDown.mState[2] + mCoreDown.mState[3];
    return std::isfinite(sum);
}

ComplexOscPartOne::PotGlide ComplexOscPartOne::StartPotGlide() const noexcept
{
    PotGlide glide;
    const bool quantised = mParameters[kPitchOffsetIsQuantized].mValue > 0.5f;
    glide.offsetJumps = quantised || IsParameterChanged(kPitchOffsetIsQuantized);
    glide.offsetTarget = mParameters[kPitchOffset].mValue;
    if (quantised) {
        const float position = mParameters[kPitchOffsetQuantized].mValue;
        const auto index = static_cast<size_t>(
            std::clamp(position, 0.0f, static_cast<float>(ComplexOscPartOneQuantisedOffsets.size() - 1)));
        glide.offsetTarget = ComplexOscPartOneQuantisedOffsets[index];
    }
    glide.amountTarget = mParameters[kPitchAmount].mValue;
    glide.amountActive = glide.amountTarget != mSP;
    glide.offsetActive = glide.offsetTarget != mSO;
    return glide;
}

void ComplexOscPartOne::GlidePots(PotGlide& ioGlide) noexcept
{
    const float sigma = mSigma;
    if (ioGlide.amountActive) {
        mSP = sigma * mSP + (1.0f - sigma) * ioGlide.amountTarget;
        if (std::fabs(mSP - ioGlide.amountTarget) <= kSnap) {
            mSP = ioGlide.amountTarget;
            ioGlide.amountActive = false;
        }
    }
    if (ioGlide.offsetActive) {
        if (ioGlide.offsetJumps) {
            mSO = ioGlide.offsetTarget;
            ioGlide.offsetActive = false;
        } else {
            mSO = sigma * mSO + (1.0f - sigma) * ioGlide.offsetTarget;
            if (std::fabs(mSO - ioGlide.offsetTarget) <= kSnap) {
                mSO = ioGlide.offsetTarget;
                ioGlide.offsetActive = false;
            }
        }
    }
    UpdatePotNetwork();
}

// Lane l carries the voice mVoice[l]. The formulas keep the operations of a single voice in their
// order; a branch of the circuit becomes a selection, its costly side computed only when a lane
// takes it.
struct ComplexOscPartOne::VoiceLanes {
    ComplexOscPartOne* mVoice[dsplibv1::kLaneCount] = {};

    // ---- constants of the rate and the polarity
    Lanes rate, kFM, kE1, kE2, kE3, kE4, kW;
    Lanes e1, kL, log2E1, tF, kC1, kC2, kC3, kC4;
    Lanes b00, b01, a01, b10, b11, a11;
    Lanes kS, kB;
    Lanes g0, g1, g2, h0, h1, h2, h3, h4, h5;

    // ---- pot network
    Lanes kX, kY, kP, kT, kU, kN, kM, kO, kV, kJ, oP, oM;
    Lanes r[11];

    // ---- state
    Lanes m0, m1, m2, y, l, qPrev, dPrev, g, h0State, h1State, iS, iB;
    LaneMask rising; // all bits set where the core discharges
    dsplibv1::LaneOversamplingFilter pulseDown, coreDown;

    template <class Get> Lanes Load(Get&& inGet) const noexcept {
        return Lanes{inGet(*mVoice[0]), inGet(*mVoice[1]), inGet(*mVoice[2]), inGet(*mVoice[3])};
    }

    void LoadConstants() noexcept {
        rate = Load([](const ComplexOscPartOne& v) { return v.mRate; });
        kFM = Load([](const ComplexOscPartOne& v) { return v.mKFM; });
        kE1 = Load([](const ComplexOscPartOne& v) { return v.mKE1; });
        kE2 = Load([](const ComplexOscPartOne& v) { return v.mKE2; });
        kE3 = Load([](const ComplexOscPartOne& v) { return v.mKE3; });
        kE4 = Load([](const ComplexOscPartOne& v) { return v.mKE4; });
        kW = Load([](const ComplexOscPartOne& v) { return v.mKW; });
        e1 = Load([](const ComplexOscPartOne& v) { return v.mE1; });
        kL = Load([](const ComplexOscPartOne& v) { return v.mKL; });
        log2E1 = Load([](const ComplexOscPartOne& v) { return v.mLog2E1; });
        tF = Load([](const ComplexOscPartOne& v) { return v.mTF; });
        kC1 = Load([](const ComplexOscPartOne& v) { return v.mKC1; });
        kC2 = Load([](const ComplexOscPartOne& v) { return v.mKC2; });
        kC3 = Load([](const ComplexOscPartOne& v) { return v.mKC3; });
        kC4 = Load([](const ComplexOscPartOne& v) { return v.mKC4; });
        b00 = Load([](const ComplexOscPartOne& v) { return v.mB00; });
        b01 = Load([](const ComplexOscPartOne& v) { return v.mB01; });
        a01 = Load([](const ComplexOscPartOne& v) { return v.mA01; });
        b10 = Load([](const ComplexOscPartOne& v) { return v.mB10; });
        b11 = Load([](const ComplexOscPartOne& v) { return v.mB11; });
        a11 = Load([](const ComplexOscPartOne& v) { return v.mA11; });
        kS = Load([](const ComplexOscPartOne& v) { return v.mKS; });
        kB = Load([](const ComplexOscPartOne& v) { return v.mKB; });
        g0 = Load([](const ComplexOscPartOne& v) { return v.mG0; });
        g1 = Load([](const ComplexOscPartOne& v) { return v.mG1; });
        g2 = Load([](const ComplexOscPartOne& v) { return v.mG2; });
        h0 = Load([](const ComplexOscPartOne& v) { return v.mH0; });
        h1 = Load([](const ComplexOscPartOne& v) { return v.mH1; });
        h2 = Load([](const ComplexOscPartOne& v) { return v.mH2; });
        h3 = Load([](const ComplexOscPartOne& v) { return v.mH3; });
        h4 = Load([](const ComplexOscPartOne& v) { return v.mH4; });
        h5 = Load([](const ComplexOscPartOne& v) { return v.mH5; });
    }

    void LoadPotNetwork() noexcept {
        kX = Load([](const ComplexOscPartOne& v) { return v.mKX; });
        kY = Load([](const ComplexOscPartOne& v) { return v.mKY; });
        kP = Load([](const ComplexOscPartOne& v) { return v.mKP; });
        kT = Load([](const ComplexOscPartOne& v) { return v.mKT; });
        kU = Load([](const ComplexOscPartOne& v) { return v.mKU; });
        kN = Load([](const ComplexOscPartOne& v) { return v.mKN; });
        kM = Load([](const ComplexOscPartOne& v) { return v.mKM; });
        kO = Load([](const ComplexOscPartOne& v) { return v.mKO; });
        kV = Load([](const ComplexOscPartOne& v) { return v.mKV; });
        kJ = Load([](const ComplexOscPartOne& v) { return v.mKJ; });
        oP = Load([](const ComplexOscPartOne& v) { return v.mOp; });
        oM = Load([](const ComplexOscPartOne& v) { return v.mOm; });
        for (int k = 1; k <= 10; ++k) {
            r[k] = Load([k](const ComplexOscPartOne& v) { return v.mR[k]; });
        }
    }

    void LoadState() noexcept {
        m0 = Load([](const ComplexOscPartOne& v) { return v.mM0; });
        m1 = Load([](const ComplexOscPartOne& v) { return v.mM1; });
        m2 = Load([](const ComplexOscPartOne& v) { return v.mM2; });
        y = Load([](const ComplexOscPartOne& v) { return v.mY; });
        l = Load([](const ComplexOscPartOne& v) { return v.mL; });
        qPrev = Load([](const ComplexOscPartOne& v) { return v.mQPrev; });
        dPrev = Load([](const ComplexOscPartOne& v) { return v.mDPrev; });
        g = Load([](const ComplexOscPartOne& v) { return v.mG; });
        h0State = Load([](const ComplexOscPartOne& v) { return v.mH0State; });
        h1State = Load([](const ComplexOscPartOne& v) { return v.mH1State; });
        iS = Load([](const ComplexOscPartOne& v) { return v.mIS; });
        iB = Load([](const ComplexOscPartOne& v) { return v.mIB; });
        for (uint32_t lane = 0; lane < dsplibv1::kLaneCount; ++lane) {
            rising[lane] = mVoice[lane]->mRising != 0 ? -1 : 0;
        }
        pulseDown.Load([this](uint32_t lane) -> const dsplibv1::OversamplingFilter& { return mVoice[lane]->mPulseDown; });
        coreDown.Load([this](uint32_t lane) -> const dsplibv1::OversamplingFilter& { return mVoice[lane]->mCoreDown; });
    }

    void StoreState(uint32_t inLane) const noexcept {
        ComplexOscPartOne& v = *mVoice[inLane];
        v.mM0 = m0[inLane];
        v.mM1 = m1[inLane];
        v.mM2 = m2[inLane];
        v.mY = y[inLane];
        v.mL = l[inLane];
        v.mQPrev = qPrev[inLane];
        v.mDPrev = dPrev[inLane];
        v.mG = g[inLane];
        v.mH0State = h0State[inLane];
        v.mH1State = h1State[inLane];
        v.mIS = iS[inLane];
        v.mIB = iB[inLane];
        v.mRising = rising[inLane] != 0 ? 1 : 0;
        for (int k = 0; k < 4; ++k) {
            v.mPulseDown.mState[k] = pulseDown.mState[k][inLane];
            v.mCoreDown.mState[k] = coreDown.mState[k][inLane];
        }
    }

    // The summing stage: which rail (if any) limits the op-amp and its node, in the order of
    // precedence of the circuit's saturation cases.
    VOLMANE_LANE_INLINE Lanes SummingStage(Lanes inKey, Lanes inPitch) noexcept {
        const Lanes A = kM * inKey + kN * inPitch;
        const Lanes B = kY * inPitch + kX * m0;
        const Lanes x = B + m1;
        const Lanes v = A + m2;
        const Lanes z = kT * x + v;
        const Lanes w = kP * v + x;
        const LaneMask high = ((x >= r[1]) & (v >= r[3])) | ((x >= r[2]) & (v <= r[4])) |
                              ((w >= r[7]) & (r[4] < v) & (v < r[3]));
        const LaneMask low = ~high & (((x <= -r[2]) & (v >= r[5])) | ((x <= -r[1]) & (v <= r[6])) |
                                      ((w <= r[8]) & (r[6] < v) & (v < r[5])));
        LaneMask open = ~(high | low);
        const LaneMask nodeHigh = open & (z >= r[9]) & (-r[2] < x) & (x < r[1]);
        open &= ~nodeHigh;
        const LaneMask nodeLow = open & (z <= r[10]) & (-r[1] < x) & (x < r[2]);

        Lanes node = kV * w + kJ;
        Lanes out = kT * node + v + kO;
        node = nodeLow ? x - 15.0f * kP : node;
        out = nodeLow ? Splat(-15.0f) : out;
        node = nodeHigh ? x + 15.0f * kP : node;
        out = nodeHigh ? Splat(15.0f) : out;
        node = low ? Splat(-15.0f) : node;
        out = low ? dsplibv1::lanes::Clamp(v + oM, -15.0f, 15.0f) : out;
        node = high ? Splat(15.0f) : node;
        out = high ? dsplibv1::lanes::Clamp(v + oP, -15.0f, 15.0f) : out;

        m0 = kS * out;
        m1 = kP * out + B - kB * node;
        m2 = kT * node + A + kO - kU * out;
        return out;
    }

    // The base voltage of the converter: the linear modulation on top of the converter's own last
    // output, the only way either of them reaches the converter.
    VOLMANE_LANE_INLINE Lanes ConverterInput(Lanes inLinear) const noexcept { return kFM * inLinear + y; }

    // A steady key and pitch modulation settle the summing stage's memory on a fixed point or a
    // two-sample cycle; besides them the stage depends only on the pot network and the rate, so a
    // sample whose inputs repeat those of one of the last two evaluated samples bit for bit takes
    // their results.
    // The memo lives for one block and is cleared whenever the pot network changes.
    struct StageFrame {
        Lanes out, m0, m1, m2;
    };
    Memo<StageFrame, 5> stageMemo;

    // The converter's fixed-point iterations; inBetween(0) and inBetween(1) run after the first and
    // the second of them (independent work that the processor can overlap with the iterations).
    // inYl is the base voltage from ConverterInput, inOut the summing stage's output.
    template <class Between> VOLMANE_LANE_INLINE void Converter(Lanes inYl, Lanes inOut, Between&& inBetween) noexcept {
        using dsplibv1::lanes::Clamp;
        using dsplibv1::lanes::FastLog2;
        constexpr float kInvE = 0.36787945f;
        const Lanes yl = inYl;
        const Lanes p = g1 * yl + g2;
        const Lanes q = h1 * yl + h0 * inOut + g0;
        const Lanes alpha = 25.961538f * p;
        const Lanes beta = 25.961538f * q + kE1;
        const Lanes E = ExpE(beta) * alpha;
        const LaneMask upper = E >= -kInvE;
        Lanes rr = Splat(0.0f);
        LaneMask lower = ~upper;
        if (dsplibv1::lanes::Any(upper)) {
            rr = q - (0.053822547f * SafeSqrt((E + kInvE) * (1.3922112f - E)) - 0.03851852f);
            lower |= upper & (rr > kE2);
        }
        if (dsplibv1::lanes::Any(lower)) {
            const Lanes Ep = ExpE(2.0f * alpha - beta) * alpha;
            const Lanes rLower = 0.053822547f * SafeSqrt((1.3922112f - Ep) * (Ep + kInvE)) - 0.03851852f - 2.0f * p + q;
            rr = lower ? rLower : rr;
        }

        const Lanes L = yl + kE3;
        const Lanes Vb = h2 * inOut + h3;
        Lanes U = 38.461536f * rr;
        const Lanes fs = rate;
        auto iterate = [&]() VOLMANE_LANE_INLINE {
            const Lanes Dd = fs * ExpE(-15.715301f - U) + kE4;
            const Lanes Y = Clamp(
                Omega(0.6931472f * FastLog2(Dd) + U - 38.461536f * L + kW) * 0.026f / Dd + L, -15.0f, 15.0f);
            U = 38.461536f * (h4 * Omega(13.592368f * (Vb - Y) + h5) + Vb);
        };
        iterate();
        inBetween(0);
        iterate();
        inBetween(1);
        iterate();
        const Lanes Dd = fs * ExpE(-15.715301f - U) + kE4;
        y = Clamp(Omega(0.6931472f * FastLog2(Dd) + U - 38.461536f * L + kW) * 0.026f / Dd + L, -15.0f, 15.0f);

        const Lanes Ie = ExpE(U) + 1.0f;
        iB = 646849860.0f * dsplibv1::lanes::WrightOmegaFast(0.6931472f * FastLog2(Ie) - 38.461536f * y - 20.309715f) / Ie -
             0.9781526f;
        iS = 0.018021828f * FastLog2(iB + 1.0f);
    }

    // What the discharging capacitor sees of the converter: its current depends on nothing else,
    // so one evaluation serves both sub-samples of a sample and every phase within them.
    struct Drive {
        Lanes iS;
        Lanes ga; // omega term of the discharge current
        Lanes gb; // exponential term of the discharge current
    };

    VOLMANE_LANE_INLINE static Drive MakeDrive(Lanes inIS, Lanes inIB) noexcept {
        const Lanes m = 38.461536f * (1.3636364f - (1.5395034e-13f * inIB + inIS));
        return {inIS, Omega(26.595064f - m), ExpE(-30.783373f - m)};
    }

    // With held keys the converter's inputs (its base voltage and the summing stage's output)
    // settle on a fixed point or a two-sample cycle, even under a slow linear modulation: the
    // converter's own output follows it. The converter depends on nothing else but the block's
    // constants of the rate and the polarity (the pot network does not reach it), so a sample whose
    // inputs repeat those of one of the last two evaluated samples bit for bit takes their results.
    // The memo lives for one block.
    struct ConverterFrame {
        Lanes y, iB, iS;
        Drive drive;
    };
    Memo<ConverterFrame, 2> converterMemo;

    // One phase of a sub-sample for the lanes that still have some of it to run: the capacitor
    // charges in the lanes of inCharging and discharges in those of inDischarging. Either the
    // sub-sample ends before the next threshold (the lane is done, ioOpen loses it) or the core
    // switches and the lane's next phase runs the other way. Both directions share one evaluation
    // of the capacitor's charge and of the switching-instant estimate, each lane with its own
    // operands, so a group whose voices charge and discharge at once pays for one phase, not two.
    VOLMANE_LANE_INLINE void Phase(LaneMask inCharging, LaneMask inDischarging, const Drive& inDrive, Lanes& ioA, Lanes& ioB,
                                   Lanes& ioP, Lanes& ioQ, LaneMask& ioOpen) noexcept {
        using dsplibv1::lanes::Any;
        using dsplibv1::lanes::FastExp2;
        const LaneMask C = inCharging;
        const Lanes a = ioA;
        const Lanes b = ioB;

        // Charging: the pulse level follows its own relaxation from the last switch.
        const LaneMask fresh = a == 0.0f;
        Lanes lN = e1 * l + kL;
        if (Any(C & ~fresh)) {
            lN = fresh ? lN : (l - 1.038f) * FastExp2(b * log2E1) + 1.038f;
        }
        const Lanes Pc = lN + 3.504f;
        const Lanes m = 3.3379352f - 0.7349043f * lN;
        const Lanes o = 38.461536f * (m - inDrive.iS);
        const Lanes ga = C ? OmegaOrZero(26.595064f - o) : inDrive.ga;
        const Lanes gb = C ? FastExp2(1.442695f * (38.461536f * m - o) - 47.265522f) : inDrive.gb;
        const Lanes gN = 212765950.0f * (0.000998283f * ga - 5.911e-15f - (gb - 5.911e-15f)) * b * tF + g;
        const Lanes Q = CoreVoltage(gN);
        const Lanes qOld = qPrev;
        const Lanes d = 0.864f * lN + kThresholdBase;

        const LaneMask flat = Q <= qOld;
        const LaneMask below = Q <= d;
        const LaneMask doneC = C & below;
        const LaneMask turnC = C & ~below;
        const LaneMask doneD = inDischarging & (Q >= kLowerThreshold);
        const LaneMask turnD = inDischarging & ~(Q >= kLowerThreshold);
        const LaneMask slope = doneD & (qOld > Q) & (b > 0.0f);

        // The charge's switching instant (h) and the discharge's cycle estimate (F) share their
        // shape: a division, an exponential and a square root.
        Lanes h = a;
        Lanes F = a;
        Lanes bb = b;
        if (Any((C & ~flat) | slope)) {
            const Lanes ratio = (C ? Splat(1.0f) : b) / (C ? Q - qOld : qOld - Q);
            const Lanes w = ratio;
            bb = ratio;
            const Lanes t0 = ((Q - 1.884288f) * a - qOld + 1.884288f) * w;
            const Lanes cc = 3.863808f * bb;
            const Lanes ee = (C ? w * kC4 * b * (l - 1.038f) : cc * kC2) * ExpE(C ? (t0 - a) * kC1 : cc * kC1);
            const Lanes H = (1.3973161f * SafeSqrt((1.3922112f - ee) * (ee + 0.36787945f)) - 1.0f) * kC3 + (C ? t0 : cc);
            h = flat ? a : H;
            F = H;
        }

        // Lanes that stay in their phase to the end of the sub-sample.
        const Lanes f = b > 0.0f ? (Q - qOld) / b : Splat(0.0f);
        const Lanes e = (h - a) * f + qOld + 1.97952f;
        const LaneMask edge = e != 0.0f;
        const Lanes wq = (C ? 0.5f * f : Splat(0.5f)) / (C ? e : F);
        const Lanes wS = C ? (edge ? wq : Splat(0.0f)) : wq;
        const LaneMask holdC = edge ? ~(wS <= 0.5f) : (f > 0.0f); // no edge: an unbounded width
        const LaneMask holdD = slope & (wS > 0.5f);
        const LaneMask hold = C ? holdC : holdD;
        const Lanes Pm = C ? Pc : Splat(0.07f); // the pulse is low while the capacitor discharges
        Lanes pOut = hold ? Splat(kPulseRest) : Pm;
        Lanes qOut = hold ? Splat(kCoreRest) : Q;
        const LaneMask corrected = (doneC & ~holdC & (wS > 0.0f)) | (slope & ~holdD);
        if (Any(corrected)) {
            const Lanes Fp = F / bb;
            const Lanes E = C ? e : Fp;
            const Lanes ph = dsplibv1::lanes::Clamp((C ? 0.5f * (Q + 1.97952f) : 0.5f * (Fp - 1.97952f - Q)) / E, 0.0f,
                                                    0.49999997f);
            const Lanes phi = C ? ph : ph + 0.5f;
            Lanes step;
            Lanes ramp;
            Residuals(phi, wS, C ? lN : Splat(0.0f), 1.1574074f * E, step, ramp);
            pOut = corrected ? Pm - 0.5f * step : pOut;
            qOut = corrected ? Q - 0.5f * E * ramp : qOut;
        }
        const LaneMask done = doneC | doneD;
        const LaneMask bottom = doneD & (qOut == kLowerThreshold);
        rising |= doneC & (qOut == d);
        rising = bottom ? dsplibv1::lanes::NoLane() : rising;
        l = doneC ? lN : (bottom ? Splat(0.0f) : l);
        dPrev = doneC ? d : (bottom ? Splat(kThresholdBase) : dPrev);
        qPrev = done ? Q : qPrev;
        g = done ? gN : g;
        ioP = done ? pOut : ioP;
        ioQ = done ? qOut : ioQ;
        ioOpen &= ~done;

        if (Any(turnC)) {
            // Switch at the upper threshold: state at the switching instant, then discharge.
            const Lanes hs = SwitchInstant(h, a);
            const LaneMask span = b > 0.0f;
            const Lanes j = 1.0f / b;
            const Lanes qAt = span ? (hs - a) * j * Q + (1.0f - hs) * j * qPrev : Q;
            const Lanes gAt = span ? (hs - a) * j * gN + (1.0f - hs) * j * g : gN;
            rising |= turnC;
            qPrev = turnC ? qAt : qPrev;
            g = turnC ? gAt : g;
            ioA = turnC ? hs : ioA;
            ioB = turnC ? 1.0f - hs : ioB;
            ioP = turnC ? Pc : ioP;
            ioQ = turnC ? Q : ioQ;
        }
        if (Any(turnD)) {
            // Switch at the lower threshold: state at the switching instant, then charge.
            const Lanes hd = Q >= qPrev ? a : (qPrev + 1.97952f * b - Q * a) / (qPrev - Q);
            const Lanes hs = SwitchInstant(hd, a);
            const Lanes gAt = b > 0.0f ? ((hs - a) * gN + (1.0f - hs) * g) / b : gN;
            rising = turnD ? dsplibv1::lanes::NoLane() : rising;
            l = turnD ? Splat(0.0f) : l;
            qPrev = turnD ? Splat(kLowerThreshold) : qPrev;
            dPrev = turnD ? Splat(kThresholdBase) : dPrev;
            g = turnD ? gAt : g;
            ioA = turnD ? hs : ioA;
            ioB = turnD ? 1.0f - hs : ioB;
            ioP = turnD ? Splat(0.07f) : ioP;
            ioQ = turnD ? Q : ioQ;
        }
    }

    // One sub-sample of the relaxation core: the pulse and the core voltage. Each lane runs its
    // own phases; the loop goes on while any lane has a part of the sub-sample left.
    VOLMANE_LANE_INLINE void CoreStep(const Drive& inDrive, Lanes& outPulse, Lanes& outCore) noexcept {
        Lanes a = Splat(0.0f); // part of the sub-sample already consumed
        Lanes b = Splat(1.0f); // part still to run
        Lanes P = Splat(kPulseRest);
        Lanes Q = Splat(kCoreRest);
        LaneMask open = dsplibv1::lanes::AllLanes();
        for (int switches = 0;; ++switches) {
            if (switches > kMaxSwitchesPerStep) {
                // The core would switch faster than it can be followed: hold the rest values for
                // this sub-sample, as for any cycle shorter than two sub-samples.
                P = open ? Splat(kPulseRest) : P;
                Q = open ? Splat(kCoreRest) : Q;
                break;
            }
            Phase(open & ~rising, open & rising, inDrive, a, b, P, Q, open);
            if (!dsplibv1::lanes::Any(open)) {
                break;
            }
        }
        outPulse = P;
        outCore = Q;
    }
};

bool ComplexOscPartOne::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

bool ComplexOscPartOne::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                                        uint32_t inCount)
{
    using dsplibv1::kLaneCount;
    if (inCount == 0) {
        return true;
    }
    const uint32_t count = std::min(inCount, kLaneCount);
    VoiceLanes lanes;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        lanes.mVoice[lane] = static_cast<ComplexOscPartOne*>(inModules[dsplibv1::VoiceOfLane(lane, count)]);
    }
    const int32_t frames = ioData[0].mSampleCount;
    bool together = true;
    for (uint32_t v = 0; v < count; ++v) {
        lanes.mVoice[v]->SetBlockSize(static_cast<uint32_t>(std::max(ioData[v].mSampleCount, 0)));
        together = together && ioData[v].mSampleCount == frames &&
                   lanes.mVoice[v]->mOversampling == lanes.mVoice[0]->mOversampling;
    }
    if (!together) {
        // Voices at different rates or block lengths (never the case in the instrument): one
        // at a time.
        for (uint32_t v = 0; v < count; ++v) {
            UnitModule* one = inModules[v];
            lanes.mVoice[v]->OnProcessVoices(&one, &ioData[v], 1);
        }
        return true;
    }
    if (frames <= 0) {
        return true;
    }

    // A voice without outputs skips the block: its lane runs along, nothing of it is kept.
    bool live[kLaneCount] = {};
    PotGlide glide[kLaneCount];
    dsplibv1::LaneInput inputs[kInputCount];
    dsplibv1::LaneOutput outputs[kOutputCount];
    bool potsMoving = false;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        const uint32_t v = dsplibv1::VoiceOfLane(lane, count);
        const dsplibv1::ModuleProcessData& data = ioData[v];
        for (uint32_t c = 0; c < kInputCount; ++c) {
            inputs[c].mChannel[lane] = (data.mInputs != nullptr && c < data.mInputCount) ? data.mInputs[c] : nullptr;
        }
        if (lane >= count || data.mOutputs == nullptr) {
            continue;
        }
        live[lane] = true;
        for (uint32_t c = 0; c < kOutputCount; ++c) {
            outputs[c].mChannel[lane] = c < data.mOutputCount ? data.mOutputs[c] : nullptr;
        }
        glide[lane] = lanes.mVoice[lane]->StartPotGlide();
        potsMoving = potsMoving || lanes.mVoice[lane]->PotsMoving(glide[lane]);
    }
    for (dsplibv1::LaneOutput& output : outputs) {
        output.mCount = count;
    }

    lanes.LoadConstants();
    lanes.LoadPotNetwork();
    lanes.LoadState();
    const bool oversampled = lanes.mVoice[0]->mOversampling == 2;

    auto loop = [&]() VOLMANE_LANE_INLINE {
        // The block runs in chunks whose inputs are first gathered into lanes and whose outputs are
        // written to the voices' channels at the end, so that the per-sample work neither tests
        // for missing channels nor stores through pointers that might alias the lanes' state.
        constexpr int32_t kChunk = 64;
        Lanes in[kInputCount][kChunk];
        Lanes out[kOutputCount][kChunk];
        for (int32_t start = 0; start < frames; start += kChunk) {
            const int32_t n = std::min(kChunk, frames - start);
            for (uint32_t c = 0; c < kInputCount; ++c) {
                for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
                    const float* channel = inputs[c].mChannel[lane];
                    for (int32_t i = 0; i < n; ++i) {
                        in[c][i][lane] = channel != nullptr ? channel[start + i] : inputs[c].mDefault;
                    }
                }
            }

            // The core of sample i - 1 runs inside the converter of sample i: the two do not depend
            // on each other, and the processor overlaps the converter's long chain of dependent
            // operations with the core's only when their instructions lie close together.
            VoiceLanes::Drive drive{};
            auto core = [&](int inHalf, int32_t inFrame) VOLMANE_LANE_INLINE {
                Lanes P;
                Lanes Q;
                if (oversampled) {
                    lanes.CoreStep(drive, P, Q);
                    if (inHalf == 0) {
                        lanes.pulseDown.Process(P);
                        lanes.coreDown.Process(Q);
                        return;
                    }
                    P = lanes.pulseDown.Process(P);
                    Q = lanes.coreDown.Process(Q);
                } else {
                    if (inHalf != 0) {
                        return;
                    }
                    lanes.CoreStep(drive, P, Q);
                }
                const Lanes y0 = lanes.b00 * Q + lanes.h0State;
                lanes.h0State = lanes.b01 * Q - lanes.a01 * y0;
                const Lanes y1 = lanes.b10 * P + lanes.h1State;
                lanes.h1State = lanes.b11 * P - lanes.a11 * y1;
                out[0][inFrame] = y0;
                out[1][inFrame] = y1;
            };
            for (int32_t i = 0; i < n; ++i) {
                const Lanes k0 = SafeVoltage(in[0][i]);
                const Lanes k1 = SafeVoltage(in[1][i]);
                const Lanes k2 = SafeVoltage(in[2][i]);

                if (potsMoving) {
                    // Rare: the pots glide or a parameter moved. The voices that need it recompute
                    // their network (std::tan), then the lanes take the new coefficients.
                    potsMoving = false;
                    for (uint32_t lane = 0; lane < count; ++lane) {
                        ComplexOscPartOne& voice = *lanes.mVoice[lane];
                        if (live[lane] && voice.PotsMoving(glide[lane])) {
                            voice.GlidePots(glide[lane]);
                            potsMoving = potsMoving || voice.PotsMoving(glide[lane]);
                        }
                    }
                    lanes.LoadPotNetwork();
                    lanes.stageMemo.Clear();
                }

                Lanes stage;
                VoiceLanes::StageFrame* held = lanes.stageMemo.Find(k0, k1, lanes.m0, lanes.m1, lanes.m2);
                if (held == nullptr) {
                    held = &lanes.stageMemo.Next(k0, k1, lanes.m0, lanes.m1, lanes.m2);
                    stage = lanes.SummingStage(k0, k1);
                    held->out = stage;
                    held->m0 = lanes.m0;
                    held->m1 = lanes.m1;
                    held->m2 = lanes.m2;
                } else {
                    stage = held->out;
                    lanes.m0 = held->m0;
                    lanes.m1 = held->m1;
                    lanes.m2 = held->m2;
                }
                const Lanes yl = lanes.ConverterInput(k2);
                VoiceLanes::ConverterFrame* known = lanes.converterMemo.Find(yl, stage);
                if (known == nullptr) {
                    known = &lanes.converterMemo.Next(yl, stage);
                    lanes.Converter(yl, stage, [&](int inHalf) VOLMANE_LANE_INLINE {
                        if (i > 0) {
                            core(inHalf, i - 1);
                        }
                    });
                    known->y = lanes.y;
                    known->iB = lanes.iB;
                    known->iS = lanes.iS;
                    known->drive = VoiceLanes::MakeDrive(lanes.iS, lanes.iB);
                } else {
                    if (i > 0) {
                        core(0, i - 1);
                        core(1, i - 1);
                    }
                    lanes.y = known->y;
                    lanes.iB = known->iB;
                    lanes.iS = known->iS;
                }
                drive = known->drive;
            }
            core(0, n - 1);
            core(1, n - 1);

            for (uint32_t c = 0; c < kOutputCount; ++c) {
                for (uint32_t lane = 0; lane < count; ++lane) {
                    float* channel = outputs[c].mChannel[lane];
                    if (channel != nullptr) {
                        for (int32_t i = 0; i < n; ++i) {
                            channel[start + i] = out[c][i][lane];
                        }
                    }
                }
            }
        }
    };
    dsplibv1::RunLaneKernel(loop);

    for (uint32_t lane = 0; lane < count; ++lane) {
        if (!live[lane]) {
            continue;
        }
        lanes.StoreState(lane);
        ComplexOscPartOne& voice = *lanes.mVoice[lane];
        if (!voice.StateIsFinite()) {
            // Nothing above should lead here; if it ever does, restart from rest rather than
            // carry a poisoned state into every later block.
            voice.OnReset();
            voice.mDirty = 1;
        }
    }
    return true;
}

} // namespace Volmane::HalvernEngine
