#include "engine/instrument/modules/KeyboardPreset.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cmath>

namespace Volmane::HalvernEngine {

namespace {

constexpr float kSlewPerSecond = 252.5f;
constexpr float kMaxVoltage = 10.297f;

inline float FiniteOr(float inValue, float inFallback) noexcept
{
    return std::isfinite(inValue) ? inValue : inFallback;
}

// Clamps, turning a value that is not a number into the lower bound.
inline float ClampFinite(float inValue, float inLow, float inHigh) noexcept
{
    if (!(inValue >= inLow)) {
        return inLow;
    }
    return inValue > inHigh ? inHigh : inValue;
}

} // namespace

KeyboardPreset::KeyboardPreset()
    : UnitModule("KeyboardPreset", kInputCount, kOutputCount, ParameterNameList(kKeyboardPresetParameterNames))
{
}

void KeyboardPreset::Release() {}

void KeyboardPreset::OnSampleRateChange(float inRate)
{
    if (inRate > 0.0f && std::isfinite(inRate)) {
        mSlewPerSample = kSlewPerSecond / inRate;
    }
}

void KeyboardPreset::OnReset()
{
    mLastPad = -1.0f;
    mVoltage = 0.0f;
}

bool KeyboardPreset::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    auto value = [this](uint32_t inIndex) { return FiniteOr(mParameters[inIndex].mValue, 0.0f); };

    // 1. The pad selection picks a knob and a pad voltage.
    const float selection = 3.0f * value(kPadModulation) + value(kPad);
    uint32_t knob = kKnob4;
    float padVoltage = 2.4f;
    if (selection < 0.5f) {
        knob = kKnob1;
        padVoltage = -1.2f;
    } else if (selection < 1.5f) {
        knob = kKnob2;
        padVoltage = 0.0f;
    } else if (selection < 2.5f) {
        knob = kKnob3;
        padVoltage = 1.2f;
    }

    // 2-3. Lamp and target voltage.
    const float amount = ClampFinite(value(knob) + value(knob + 1), 0.0f, 1.0f);
    SetParameterValue(kLedOut, ClampFinite(1.6666666f * amount - 0.5f, 0.0f, 1.0f));
    const float target = ClampFinite(12.932834f * amount - 1.3543888f, 0.0f, kMaxVoltage);

    // 4. A new pad jumps; otherwise the output slews.
    float* out = (ioData.mOutputs != nullptr && ioData.mOutputCount > 0) ? ioData.mOutputs[0] : nullptr;
    const int32_t frames = std::max(ioData.mSampleCount, 0);
    if (selection != mLastPad) {
        mVoltage = target;
        mLastPad = selection;
        if (out != nullptr) {
            std::fill_n(out, frames, target);
        }
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            mVoltage += std::clamp(target - mVoltage, -mSlewPerSample, mSlewPerSample);
            if (out != nullptr) {
                out[i] = mVoltage;
            }
        }
    }

    // 5. The voltage offered to the keyboard.
    const float addToMain = value(kAddToMain);
    float toKeyboard = 0.0f;
    if (addToMain == 2.0f) {
        toKeyboard = padVoltage;
    } else if (addToMain == 1.0f) {
        toKeyboard = mVoltage * 0.32673267f;
    }
    SetParameterValue(kAddToMainVoltageToKeyboard, toKeyboard);
    return true;
}

} // namespace Volmane::HalvernEngine
