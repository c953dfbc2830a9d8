#include "wrapperlib/src/VST3/EncoderSteps.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include <tsl/robin_map.h>

#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/actions/IActionHost.h"

namespace Volmane::WrapperLib {

namespace {

struct SharedMaps {
    std::mutex mMutex;
    // Generic controllers: the last absolute value received per parameter.
    tsl::robin_map<uint32_t, float> mLastAbsolute;
    // Toggle emulation: the state per parameter.
    tsl::robin_map<uint32_t, float> mToggles;
};

SharedMaps& Shared()
{
    static SharedMaps maps;
    return maps;
}

} // namespace

EncoderSteps::EncoderSteps(IParamManager& inController, IActionHost& inValues) : mController(inController), mValues(inValues)
{
}

void EncoderSteps::ResetSharedState()
{
    SharedMaps& maps = Shared();
    const std::lock_guard<std::mutex> lock(maps.mMutex);
    maps.mLastAbsolute.clear();
    maps.mToggles.clear();
}

std::string EncoderSteps::ControllerName() const
{
    return mIdentity != nullptr ? mIdentity->GetCurrentMidiControllerName() : std::string();
}

EncoderStep EncoderSteps::GetRelativeEncoderStep(uint32_t inParamId, float inValue)
{
    const std::string name = ControllerName();
    if (std::find(std::begin(kGenericControllers), std::end(kGenericControllers), name) != std::end(kGenericControllers)) {
        SharedMaps& maps = Shared();
        const std::lock_guard<std::mutex> lock(maps.mMutex);
        auto found = maps.mLastAbsolute.find(inParamId);
        if (found == maps.mLastAbsolute.end()) {
            maps.mLastAbsolute[inParamId] = inValue;
            return {};
        }
        const float last = found->second;
        found.value() = inValue;
        // A knob held at an end keeps stepping towards that end.
        if (inValue > last)
            return {1, 0.f};
        if (inValue < last)
            return {-1, 0.f};
        return {inValue > 0.5f ? 1 : -1, 0.f};
    }
    // Relative encoders rest at 64; a value there (or 0) is no movement.
    const int32_t position = static_cast<int32_t>(std::round(inValue * 127.f));
    if (position == 64 || inValue == 0.f)
        return {};
    mController.SetParamValue(eOriginController, inParamId, ParamValue(kRelativeCentre));
    return ScaleEncoderStep(position - 64);
}

EncoderStep EncoderSteps::ScaleEncoderStep(int32_t inSteps)
{
    const int32_t steps = std::clamp(inSteps, -1, 1);
    if (ControllerName() != kSlowEncoderController)
        return {steps, 0.f};
    if ((mAccumulator > 0.f && steps < 0) || (mAccumulator < 0.f && steps > 0))
        mAccumulator = 0.f;
    mAccumulator += static_cast<float>(steps) * kSlowEncoderStep;
    // Five messages of the same direction make one step (a little under 1.0 in float sums).
    if (mAccumulator >= 1.f - 1e-4f || mAccumulator <= -1.f + 1e-4f) {
        const int32_t step = static_cast<int32_t>(std::lround(mAccumulator));
        mAccumulator = 0.f;
        return {step, 0.f};
    }
    return {};
}

void EncoderSteps::ApplyEncoderStep(uint32_t inParamId, const EncoderStep& inStep)
{
    // A step of nothing moves nothing (a discrete parameter would otherwise go down an item).
    if (inParamId == kParamNotFound || (inStep.mSteps == 0 && inStep.mFraction == 0.f))
        return;
    float delta = (static_cast<float>(inStep.mSteps) + inStep.mFraction) * (1.f / 127.f);
    const ParamDescriptor& descriptor = mController.GetParamDescriptor(inParamId);
    const size_t items = descriptor.mHasItemList ? descriptor.GetItemCount() : 0;
    const float current = mValues.GetParamFloatValue(inParamId);
    if (items == 0) {
        mController.SetParamValue(eOriginController, inParamId, ParamValue(std::clamp(current + delta, 0.f, 1.f)));
        return;
    }
    const float unit = 1.f / static_cast<float>(items);
    delta = inStep.mSteps > 0 ? std::max(delta, unit) : std::min(delta, -unit);
    // The value lands on an item, at least one item away in the step's direction: adding one
    // item's width to a value need not leave its item (down from the last item it would not).
    const int64_t from = ItemIndexOf(current, items);
    int64_t to = ItemIndexOf(std::clamp(current + delta, 0.f, 1.f), items);
    if (delta > 0.f)
        to = std::max(to, from + 1);
    else
        to = std::min(to, from - 1);
    to = std::clamp<int64_t>(to, 0, static_cast<int64_t>(items) - 1);
    mController.SetParamValue(eOriginController, inParamId,
                              ParamValue(ItemIndexToValue(static_cast<size_t>(to), items)));
}

float EncoderSteps::TranslateToggleButton(uint32_t inParamId, float inValue)
{
    if (ControllerName() != kToggleController || mIdentity == nullptr ||
        mIdentity->GetHostApplicationCode() != kToggleHostCode)
        return inValue;
    SharedMaps& maps = Shared();
    const std::lock_guard<std::mutex> lock(maps.mMutex);
    float& state = maps.mToggles[inParamId];
    state = state == 0.f ? 1.f : 0.f;
    return state;
}

} // namespace Volmane::WrapperLib
