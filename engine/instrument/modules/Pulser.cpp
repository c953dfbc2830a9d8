#include "engine/instrument/modules/Pulser.h"

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/WrightOmega.h"
#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"
#include "engine/tables/EngineTables.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Volmane::HalvernEngine {

using dsplibv1::kLaneCount;
using dsplibv1::LaneInts;
using dsplibv1::LaneMask;
using dsplibv1::Lanes;
using dsplibv1::LanesD;
namespace lanes = dsplibv1::lanes;

namespace {

constexpr float kOpenThreshold = 1.0e6f; // a threshold the capacitor never reaches
constexpr float kHigh = 15.0f;           // pulses and events while high
constexpr float kRailLow = -13.0f;
constexpr float kRailHigh = 13.0f;
constexpr float kOutputBias = 12.503232f;
constexpr float kDiodeScale = 13.592368f;
constexpr float kDiodeGain = 0.0735707f;
constexpr float kMaxTempoOffset = 13.65f;
constexpr int32_t kLastRate = static_cast<int32_t>(tables::PulserRates.size()) - 1;

// A sample in which the capacitor crosses more thresholds than this only happens when the
// period is far below a sample; the bound keeps a degenerate state from looping.
constexpr int kMaxCrossingsPerSample = 64;

// Position of a stepped selector (0..inLast).
inline int32_t Selector(float inValue, int32_t inLast) noexcept
{
    if (!(inValue > 0.0f)) {
        return 0;
    }
    return inValue >= static_cast<float>(inLast) ? inLast : static_cast<int32_t>(inValue);
}

// The taper of the period pots, scaled into the converter's gain.
inline float PotGain(float inX, float inLinear, float inQuadratic) noexcept
{
    return (inLinear - inX * inQuadratic) * inX / ((1.0f - inX) * 0.8333333f * inX + 1.0f) * 25650.0f;
}

inline const float* InputChannel(const dsplibv1::ModuleProcessData& inData, uint32_t inIndex) noexcept
{
    return (inData.mInputs != nullptr && inIndex < inData.mInputCount) ? inData.mInputs[inIndex] : nullptr;
}

inline float* OutputChannel(const dsplibv1::ModuleProcessData& inData, uint32_t inIndex) noexcept
{
    return (inData.mOutputs != nullptr && inIndex < inData.mOutputCount) ? inData.mOutputs[inIndex] : nullptr;
}

// std::trunc lane by lane: values of 2^23 and beyond, infinities and NaN are whole already.
VOLMANE_LANE_INLINE inline Lanes Trunc(Lanes inX) noexcept
{
    const LaneInts sign = reinterpret_cast<LaneInts>(inX) & lanes::SplatInt(INT32_MIN);
    const Lanes whole = reinterpret_cast<Lanes>(reinterpret_cast<LaneInts>(lanes::ToFloat(lanes::Truncate(inX))) | sign);
    return lanes::Abs(inX) < 8388608.0f ? whole : inX;
}

// std::round of values that are not negative (or NaN), lane by lane: the fraction x - trunc(x)
// is exact, and halves round up.
VOLMANE_LANE_INLINE inline Lanes RoundNonNegative(Lanes inX) noexcept
{
    const Lanes whole = Trunc(inX);
    return (inX - whole >= 0.5f) ? whole + 1.0f : whole;
}

} // namespace

Pulser::Pulser()
    : UnitModule("Pulser", kInputCount, kOutputCount, ParameterNameList(kPulserParameterNames))
{
}

Pulser::~Pulser() = default;

void Pulser::Release() {}

void Pulser::OnSampleRateChange(float inRate)
{
    const float fs = (std::isfinite(inRate) && inRate > 0.0f) ? inRate : 44100.0f;

    mBeatFactor = (1.0 / 60.0) / static_cast<double>(fs);
    mA1 = -2.3341501e-5f * fs;
    mA2 = -13820.048f / fs;
    mA3 = -1.0f / (2.3341501e-5f * fs + 0.9187352f);
    const float t = 1.0f / (2.3341501e-5f * fs * 0.0004947513f + 0.00045454546f);
    mA4 = t * 0.0014090909f;
    mA5 = std::log(fs * 3.8350087e-12f * t);
    mC1 = -117326.6875f / fs;
    mC2 = 2.0925684f / fs;
    mC3 = -5.5432372f / fs;
    mC4 = 0.24090908f / fs;

    const float g = std::tan(33333.332f / fs);
    const float d = 1.0f / (g + 1.0f);
    mB1 = (g - 1.0f) * d;
    mB2 = d * g;
    mB3 = d * g * -0.00375f;
    mB4 = std::log(d * g * 0.05097138f) + d * g * 0.05097138f - 163.75421f;

    mComparator.SetSampleRate(fs);
    mLedDriver.SetSampleRate(fs);
}

void Pulser::OnReset()
{
    mS = -3.3205f;
    mV = 13.0f;
    mLo = kOpenThreshold;
    mHi = kOpenThreshold;
    mOs = static_cast<float>(-12.419001579284668 - static_cast<double>(mB1) * -12.419001084980088);
    mComparator.Reset();
    mLedDriver.Reset();
    mCharging = true;
    mBeatPosition = 0.0;
}

bool Pulser::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    if (IsParameterChanged(kPeriodAmount) || IsParameterChanged(kPeriodAmountModulation)) {
        mAmount = Clamp(mParameters[kPeriodAmount].mValue + mParameters[kPeriodAmountModulation].mValue, 0.0f, 1.0f);
        mP1 = PotGain(mAmount, 1.1805556e-5f, 3.4722223e-6f);
    }
    if (IsParameterChanged(kPeriodOffset) || IsParameterChanged(kPeriodOffsetModulation)) {
        const float off =
            Clamp(mParameters[kPeriodOffset].mValue + mParameters[kPeriodOffsetModulation].mValue, 0.0f, 1.0f);
        mOffset13 = off * kMaxTempoOffset;
        mP2 = PotGain(off, 1.59375e-4f, 4.6875e-5f);
    }
    if (IsParameterChanged(kSustainMode)) {
        if (mParameters[kSustainMode].mValue <= 0.5f) {
            mT1 = 2.6993241f;
            mT2 = 3.1266859f;
            mO1 = -2.6993232f;
            mO2 = -3.1266849f;
        } else {
            mT1 = 8.3912096f;
            mT2 = 9.7721882f;
            mO1 = -8.3912096f;
            mO2 = -9.7721882f;
        }
    }
    return true;
}

bool Pulser::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    dsplibv1::UnitModule* self = this;
    return OnProcessVoices(&self, &ioData, 1);
}

bool Pulser::OnProcessVoices(dsplibv1::UnitModule* const* inModules, dsplibv1::ModuleProcessData* ioData,
                             uint32_t inCount)
{
    const int32_t frames = std::max(ioData[0].mSampleCount, 0);

    // Per voice, before the block: the host tempo, the mode and what triggers, and the
    // self-triggering loop's start.
    int32_t modes[kLaneCount] = {};
    int32_t triggers[kLaneCount] = {};
    double positions[kLaneCount] = {};
    double beatSteps[kLaneCount] = {};
    float tempoHz[kLaneCount] = {};
    for (uint32_t v = 0; v < inCount; ++v) {
        Pulser& voice = *static_cast<Pulser*>(inModules[v]);
        const dsplibv1::ModuleProcessData& data = ioData[v];
        // The synced period divides by the tempo: a tempo that is not a positive number keeps
        // the last usable one.
        if (std::isfinite(data.mTempo) && data.mTempo > 0.0f) {
            voice.mTempo = data.mTempo;
        }
        tempoHz[v] = voice.mTempo * 0.016666668f;
        beatSteps[v] = static_cast<double>(voice.mTempo) * voice.mBeatFactor;
        positions[v] = (data.mPlaying != 0 && std::isfinite(data.mSongPosition))
                           ? static_cast<double>(data.mSongPosition)
                           : voice.mBeatPosition + beatSteps[v];
        modes[v] = Selector(voice.mParameters[kMode].mValue, 2);
        triggers[v] = Selector(voice.mParameters[kTrigger].mValue, 2);
        if (modes[v] == 1 && triggers[v] == 1 && voice.IsParameterChanged(kTrigger)) {
            voice.mLedDriver.mLed = kHigh; // starts the self-triggering loop
        }
    }

    // The voice of each lane, and what the lanes read and write.
    Pulser* voices[kLaneCount];
    LaneMask mode2, ledTrigger, gridTrigger, eventOutput;
    LanesD blockPosition, beatStep;
    Lanes tempoLanes;
    dsplibv1::LaneInput periodInput, triggerInput, eventInput;
    dsplibv1::LaneOutput pulseOutput, eventsOutput;
    pulseOutput.mCount = eventsOutput.mCount = inCount;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        const uint32_t v = dsplibv1::VoiceOfLane(lane, inCount);
        voices[lane] = static_cast<Pulser*>(inModules[v]);
        const dsplibv1::ModuleProcessData& data = ioData[v];
        const int32_t mode = modes[v];
        const int32_t trig = triggers[v];
        mode2[lane] = mode == 2 ? -1 : 0;
        ledTrigger[lane] = mode == 1 && trig == 1 ? -1 : 0;
        gridTrigger[lane] = mode == 2 && trig == 1 ? -1 : 0;
        eventOutput[lane] = mode == 0 || (mode == 2 && trig == 1) ? -1 : 0;
        blockPosition[lane] = positions[v];
        beatStep[lane] = beatSteps[v];
        tempoLanes[lane] = tempoHz[v];
        periodInput.mChannel[lane] = InputChannel(data, 3);
        // The trigger voltage: input 0 or 1 (the LED, or none, with "Trigger" at 1); the event
        // input 2 in mode 0.
        if (mode != 0 && trig != 1) {
            triggerInput.mChannel[lane] = InputChannel(data, trig == 2 ? 0 : 1);
        }
        if (mode == 0) {
            eventInput.mChannel[lane] = InputChannel(data, 2);
        }
        pulseOutput.mChannel[lane] = OutputChannel(data, 0);
        eventsOutput.mChannel[lane] = OutputChannel(data, 1);
    }
    const bool anyMode2 = lanes::Any(mode2);
    const bool anyGrid = lanes::Any(gridTrigger);

    // Constants and state into the lanes.
    const Lanes a1 = LoadLanes(voices, &Pulser::mA1), a2 = LoadLanes(voices, &Pulser::mA2);
    const Lanes a3 = LoadLanes(voices, &Pulser::mA3), a4 = LoadLanes(voices, &Pulser::mA4);
    const Lanes a5 = LoadLanes(voices, &Pulser::mA5);
    const Lanes c1 = LoadLanes(voices, &Pulser::mC1), c2 = LoadLanes(voices, &Pulser::mC2);
    const Lanes c3 = LoadLanes(voices, &Pulser::mC3), c4 = LoadLanes(voices, &Pulser::mC4);
    const Lanes b1 = LoadLanes(voices, &Pulser::mB1), b2 = LoadLanes(voices, &Pulser::mB2);
    const Lanes b3 = LoadLanes(voices, &Pulser::mB3), b4 = LoadLanes(voices, &Pulser::mB4);
    const Lanes amount = LoadLanes(voices, &Pulser::mAmount), p1 = LoadLanes(voices, &Pulser::mP1);
    const Lanes offset13 = LoadLanes(voices, &Pulser::mOffset13), p2 = LoadLanes(voices, &Pulser::mP2);
    const Lanes t1 = LoadLanes(voices, &Pulser::mT1), t2 = LoadLanes(voices, &Pulser::mT2);
    const Lanes o1 = LoadLanes(voices, &Pulser::mO1), o2 = LoadLanes(voices, &Pulser::mO2);
    Lanes blockS = LoadLanes(voices, &Pulser::mS);
    Lanes blockV = LoadLanes(voices, &Pulser::mV);
    Lanes blockLo = LoadLanes(voices, &Pulser::mLo);
    Lanes blockHi = LoadLanes(voices, &Pulser::mHi);
    Lanes blockOs = LoadLanes(voices, &Pulser::mOs);
    LaneMask blockCharging = LoadLaneMask(voices, &Pulser::mCharging);
    LanesD blockBeatPosition;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        blockBeatPosition[lane] = voices[lane]->mBeatPosition;
    }
    LaneCycleComparator blockComparator;
    blockComparator.Load([&](uint32_t lane) -> CycleComparator& { return voices[lane]->mComparator; });
    LaneLedDriver blockLed;
    blockLed.Load([&](uint32_t lane) -> LedDriver& { return voices[lane]->mLedDriver; });

    const float* const rates = tables::PulserRates.data();
    LaneMask started = lanes::NoLane();
    Lanes m = lanes::Splat(0.0f);
    auto loop = [&]() VOLMANE_LANE_INLINE {
        // The whole state in locals for the block (copied back at its end), so that it stays in
        // registers across the stores into the output channels.
        Lanes S = blockS, V = blockV, previousLo = blockLo, previousHi = blockHi, Os = blockOs, out = m;
        LaneMask charging = blockCharging, anyStart = started;
        LanesD beatPosition = blockBeatPosition, position = blockPosition;
        LaneCycleComparator comparator = blockComparator;
        LaneLedDriver led = blockLed;
        const Lanes zero = lanes::Splat(0.0f);
        const Lanes high = lanes::Splat(kHigh);
        const Lanes open = lanes::Splat(kOpenThreshold);
        // A steady period voltage lets the converter settle; a low pulse holds the output diode off.
        LaneOmegaMemo converterOmega, outputOmega;

        Lanes periodRun[dsplibv1::kLaneChunk], triggerRun[dsplibv1::kLaneChunk], eventRun[dsplibv1::kLaneChunk];
        Lanes pulseRun[dsplibv1::kLaneChunk], eventsRun[dsplibv1::kLaneChunk];
        for (int32_t runStart = 0; runStart < frames; runStart += dsplibv1::kLaneChunk) {
            const int32_t runFrames = std::min(dsplibv1::kLaneChunk, frames - runStart);
            periodInput.Read(runStart, runFrames, periodRun);
            triggerInput.Read(runStart, runFrames, triggerRun);
            eventInput.Read(runStart, runFrames, eventRun);
            for (int32_t i = 0; i < runFrames; ++i) {
                // 1. Exponential converter input node.
                Lanes u = periodRun[i];
                u = lanes::Abs(u) <= std::numeric_limits<float>::max() ? u : zero; // not finite: 0
                const Lanes w = a1 * S + u * p1 + p2;
                S = converterOmega(w * a4 + a5) * a2 + w * a3;
                Lanes B = a1 * S - w + 0.1f;

                // 2. Trigger voltage and event.
                LaneMask ev = eventRun[i] != 0.0f;
                Lanes T = ledTrigger ? led.mLed : triggerRun[i];
                T = ev ? high : T;
                if (anyMode2) {
                    // The tempo period: a note value of the host tempo, kept within the pulser's range.
                    const Lanes x = lanes::Clamp(u * amount + offset13, 0.0f, kMaxTempoOffset);
                    LaneInts j = lanes::Truncate(RoundNonNegative(x * tables::kPulserRateScale));
                    j = j < 0 ? lanes::SplatInt(0) : j;
                    j = j > kLastRate ? lanes::SplatInt(kLastRate) : j;
                    Lanes F = tempoLanes * lanes::Gather(rates, j);
                    for (LaneMask faster = mode2 & (F > tables::kMaximumRatePerSecond) & (j > 0); lanes::Any(faster);
                         faster = mode2 & (F > tables::kMaximumRatePerSecond) & (j > 0)) {
                        j += faster; // a true lane is -1
                        F = faster ? tempoLanes * lanes::Gather(rates, j) : F;
                    }
                    for (LaneMask slower = mode2 & (F < tables::kMinimumRatePerSecond) & (j < kLastRate);
                         lanes::Any(slower); slower = mode2 & (F < tables::kMinimumRatePerSecond) & (j < kLastRate)) {
                        j -= slower;
                        F = slower ? tempoLanes * lanes::Gather(rates, j) : F;
                    }
                    const Lanes G = 0.9f / F;
                    B = mode2 ? ((G * 40.136208f - 216.1411f) * G - 4.1398773f) /
                                    ((G * 75.09912f + 111.139854f) * G + 1.0f)
                              : B;
                    if (anyGrid) {
                        // A cycle starts where the grid count changes. Both counts are rounded to
                        // single precision alike: a position just below a grid line that rounds
                        // onto it must not count the line again on the next sample.
                        const LanesD rate = lanes::ToDouble(lanes::Gather(rates, j));
                        const Lanes before = Trunc(lanes::ToFloat(rate * beatPosition));
                        const Lanes now = Trunc(lanes::ToFloat(rate * position));
                        const LaneMask line = gridTrigger & (before != now);
                        T = line ? high : T;
                        ev |= line;
                    }
                }
                anyStart |= ev;

                // 3. Beat position.
                beatPosition = position;
                position += beatStep;

                // 4. Charging slope.
                const Lanes E = lanes::FastExp2(B * -4.4723544f);
                const Lanes G1 = E * c4 + B * c3;
                const Lanes H = G1 + c2;

                // 5. Relaxation between the thresholds of the trigger voltage. The crossings are
                // placed within the sample, with the thresholds moving linearly from their previous
                // values.
                const LaneMask triggered = T >= t1;
                Lanes lo = open;
                Lanes hi = open;
                Lanes end = lanes::Clamp(H + V, kRailLow, kRailHigh);
                if (lanes::Any(triggered)) {
                    lo = triggered ? -0.2782573f - lanes::FastLog2(T + o1) * 0.050995324f : open;
                    hi = (triggered & (T >= t2)) ? -0.2782573f - lanes::FastLog2(T + o2) * 0.050995324f : open;
                    const Lanes fall = G1 + c1;
                    Lanes f = lanes::Splat(1.0f);
                    Lanes x = V;
                    Lanes reached = x;
                    LaneMask running = triggered;
                    for (int pass = 0; lanes::Any(running); ++pass) {
                        const LaneMask last = lanes::SplatInt(pass >= kMaxCrossingsPerSample ? -1 : 0);
                        // Falling, the capacitor turns at the lower threshold; charging, at the upper.
                        const Lanes yFall = lanes::Clamp(f * fall + x, kRailLow, kRailHigh);
                        const Lanes yCharge = lanes::Clamp(f * H + x, kRailLow, kRailHigh);
                        const LaneMask turns = charging ? ((hi < yCharge) & ~last) : ~((lo <= yFall) | last);
                        const Lanes y = charging ? yCharge : yFall;
                        const Lanes edge = charging ? hi : lo;
                        const Lanes previous = charging ? previousHi : previousLo;
                        const Lanes rest = f * (edge - y) / ((x - previous) + edge - y);
                        const LaneMask crossing = running & turns;
                        reached = running ? (turns ? edge : y) : reached;
                        f = running ? (turns ? rest : zero) : f;
                        x = crossing ? edge : x;
                        charging ^= crossing;
                        previousLo = running ? lo : previousLo;
                        previousHi = running ? hi : previousHi;
                        running &= f > 0.0f;
                    }
                    end = triggered ? reached : end;
                }
                charging |= ~triggered;
                V = end;
                previousLo = lo;
                previousHi = hi;

                // 6. Output stage.
                const Lanes xo = V * b2;
                const Lanes yo = outputOmega((xo - Os) * kDiodeScale + b4) * kDiodeGain - xo + b3;
                out = lanes::Clamp(Os + yo + kOutputBias, kRailLow, kRailHigh);
                Os = yo - (out - kOutputBias) * b1;

                // 7. End-of-cycle comparator.
                LaneMask fires;
                const Lanes R = comparator.Step(out, fires);
                anyStart |= fires & ~eventOutput;

                // 8. LED and brightness.
                led.Step(R, out);

                // 9. Outputs.
                pulseRun[i] = out;
                eventsRun[i] = eventOutput ? (ev ? high : zero) : R;
            }
            pulseOutput.Write(runStart, runFrames, pulseRun);
            eventsOutput.Write(runStart, runFrames, eventsRun);
        }

        blockS = S;
        blockV = V;
        blockLo = previousLo;
        blockHi = previousHi;
        blockOs = Os;
        m = out;
        blockCharging = charging;
        started = anyStart;
        blockBeatPosition = beatPosition;
        blockComparator = comparator;
        blockLed = led;
    };
    dsplibv1::RunLaneKernel(loop);

    // State back into the voices.
    StoreLanes(voices, inCount, &Pulser::mS, blockS);
    StoreLanes(voices, inCount, &Pulser::mV, blockV);
    StoreLanes(voices, inCount, &Pulser::mLo, blockLo);
    StoreLanes(voices, inCount, &Pulser::mHi, blockHi);
    StoreLanes(voices, inCount, &Pulser::mOs, blockOs);
    StoreLaneMask(voices, inCount, &Pulser::mCharging, blockCharging);
    blockComparator.Store([&](uint32_t lane) -> CycleComparator& { return voices[lane]->mComparator; }, inCount);
    blockLed.Store([&](uint32_t lane) -> LedDriver& { return voices[lane]->mLedDriver; }, inCount);
    for (uint32_t v = 0; v < inCount; ++v) {
        Pulser& voice = *voices[v];
        voice.mBeatPosition = blockBeatPosition[v];
        // Without a sample this block the pulse keeps the level of the previous one.
        const float last = frames > 0 ? m[v] : (voice.GetParameterValue(kOutTrigger) > 0.5f ? 1.0f : 0.0f);
        voice.SetParameterValue(kLedOut, voice.mLedDriver.mBrightness);
        voice.SetParameterValue(kOutTrigger, last < 0.5f ? 0.0f : (started[v] != 0 ? 2.0f : 1.0f));
    }
    return true;
}

} // namespace Volmane::HalvernEngine
