#include "wrapperlib/src/actions/PolyLimiter.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/actions/ActionSupport.h"
#include "wrapperlib/src/actions/ActionsFile.h"
#include "wrapperlib/src/actions/IActionHost.h"

namespace Volmane::WrapperLib {

namespace {

using JuceVolmaneLib::DeclarativeUI::UIBuilder;

constexpr float kMaxFloat = std::numeric_limits<float>::max();
constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();

// A numeric attribute that may instead be given as the pair X_single / X_multi: both present
// fill their modes, neither present lets X fill both (read by inReadPlain), one alone fails.
template <class T, class ReadOne, class ReadPlain>
std::array<T, 2> ReadModePair(const XMLUtils::Node* inNode, const std::string& inName, const std::string& inInstrument,
                              ReadOne inReadOne, ReadPlain inReadPlain)
{
    const std::string single = inName + "_single";
    const std::string multi = inName + "_multi";
    const bool hasSingle = XMLUtils::FindAttribute(single, inNode) != nullptr;
    const bool hasMulti = XMLUtils::FindAttribute(multi, inNode) != nullptr;
    if (hasSingle && hasMulti)
        return {inReadOne(single), inReadOne(multi)};
    if (hasSingle || hasMulti) {
        const std::string& present = hasSingle ? single : multi;
        const std::string& missing = hasSingle ? multi : single;
        VOLMANE_THROW("PolyLimiter: " + inInstrument + ": " + missing + " required if you have " + present);
    }
    const T value = inReadPlain(inName);
    return {value, value};
}

// Position of the last count, searching from the end, that is not above inLimit; 0 when none.
size_t LastWithin(const std::vector<int32_t>& inCounts, int32_t inLimit)
{
    for (size_t k = inCounts.size(); k-- > 0;)
        if (inCounts[k] <= inLimit)
            return k;
    return 0;
}

int32_t CountAt(const std::vector<int32_t>& inCounts, float inValue)
{
    return inCounts.empty() ? 0 : inCounts[ItemIndexOf(inValue, inCounts.size())];
}

} // namespace

std::unique_ptr<PolyLimiter> PolyLimiter::Create(const ActionCreateArgs& inArgs)
{
    const XMLUtils::Node* node = &inArgs.mNode;
    ActionsShared& shared = inArgs.mShared;
    const XMLUtils::NumericConstants* constants = &shared.GetDoubleConstants();
    // The controller keeps three per-slot records: a limiter for any other slot could never be
    // applied or destroyed with its slot.
    const uint32_t slot = XMLUtils::GetUnsignedAttribute("slot_id", node, nullptr, inArgs.mSlotIndex, constants,
                                                         kSlotCount - 1);
    const std::string display = XMLUtils::GetStringAttribute(shared, "poly_display_param", node, nullptr, "");

    Configs configs;
    UIBuilder::ExpandControlNodes(node, shared, "instrument", [&](XMLUtils::Node* inChild) {
        const std::string name = XMLUtils::GetRequiredAttribute(shared, "name", inChild);
        const int32_t id = JuceVolmaneLib::GetInstrumentIdFromDisplayName(name);
        if (id < 1 || id >= JuceVolmaneLib::kInstrumentCount)
            VOLMANE_THROW("poly_limiter: Unknown instrument \"" + name + "\".");
        const auto text = [&](const char* inName) {
            return XMLUtils::GetStringAttribute(shared, inName, inChild, nullptr, "");
        };
        const auto readInt = [&](const std::string& inName) {
            return XMLUtils::GetIntAttribute(inName, inChild, nullptr, 0, constants, kMaxInt);
        };
        const auto readFloat = [&](const std::string& inName) {
            return XMLUtils::GetFloatAttribute(inName, inChild, nullptr, 0.f, constants, kMaxFloat);
        };
        const std::array<int32_t, 2> maxVoices = ReadModePair<int32_t>(inChild, "max_voices", name, readInt, readInt);
        const std::array<int32_t, 2> budget = ReadModePair<int32_t>(inChild, "budget", name, readInt, readInt);
        const std::array<float, 2> cpu = ReadModePair<float>(inChild, "max_allowed_cpu", name, readFloat, readFloat);

        std::string polyOn = text("poly_on_param");
        bool inverted = false;
        if (polyOn.empty()) {
            polyOn = text("poly_off_param");
            inverted = !polyOn.empty();
        }
        // A second node of the same instrument replaces texts and numbers and adds its values.
        std::array<VoiceLimitConfig, 2>& entry = configs[id];
        for (size_t mode = 0; mode < 2; ++mode) {
            VoiceLimitConfig& config = entry[mode];
            config.mPolyParamName = text("poly_param");
            config.mPolyOnParamName = polyOn;
            config.mUnisonParamName = text("unison_param");
            config.mUnisonOnParamName = text("unison_on_param");
            config.mOutputPolyParamName = text("output_poly_param");
            config.mPolyOnInverted = inverted;
            config.mMaxVoices = maxVoices[mode];
            config.mBudget = budget[mode];
            config.mMaxAllowedCpu = cpu[mode];
        }
        UIBuilder::ExpandControlNodes(inChild, shared, "param", [&](XMLUtils::Node* inParam) {
            const std::string paramName = XMLUtils::GetRequiredAttribute(shared, "name", inParam);
            const auto readRequired = [&](const std::string& inName) {
                return XMLUtils::GetRequiredFloatAttribute(inName, inParam, nullptr, constants, {}, kMaxFloat);
            };
            const std::array<float, 2> values =
                ReadModePair<float>(inParam, "scaled_value", name, readRequired, readRequired);
            for (size_t mode = 0; mode < 2; ++mode)
                entry[mode].mPresetValues.push_back({paramName, values[mode]});
        });
    });
    const InstrumentParamDescArray& tables =
        inArgs.mHost != nullptr ? inArgs.mHost->GetDescriptorTables() : *InstrumentParamDescArray::GetInstance();
    return std::make_unique<PolyLimiter>(static_cast<int32_t>(slot), display, std::move(configs), &inArgs.mController,
                                         inArgs.mHost, tables);
}

PolyLimiter::PolyLimiter(int32_t inSlot, std::string inDisplayParamName, Configs inConfigs, IParamManager* inController,
                         IActionHost* inHost, const InstrumentParamDescArray& inDescriptors)
    : mSlot(inSlot),
      mSourceId(inController != nullptr ? inController->NextChangeSource() : kSourceWithoutController),
      mController(inController),
      mHost(inHost),
      mDescriptors(inDescriptors),
      mConfigs(std::move(inConfigs))
{
    ResolveVoiceParam(0, inDisplayParamName, false, false, mDisplay);
}

PolyLimiter::~PolyLimiter()
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    ReleaseInstrumentParams();
}

int32_t PolyLimiter::VoiceCountOfItem(const std::string& inText, int32_t inEngineValue)
{
    const std::string lower = ToLowerAscii(inText);
    if (lower.find("mono") != std::string::npos || lower.find("legato") != std::string::npos)
        return 1;
    const size_t digit = inText.find_first_of("0123456789");
    if (digit == std::string::npos)
        return inEngineValue + 1;
    int64_t value = 0;
    for (size_t i = digit; i < inText.size() && inText[i] >= '0' && inText[i] <= '9'; ++i)
        value = std::min<int64_t>(value * 10 + (inText[i] - '0'), kMaxInt);
    return static_cast<int32_t>(value);
}

std::optional<uint32_t> PolyLimiter::ResolveName(int32_t inSlot, const std::string& inName) const
{
    // Slot 0 always holds the product's own instrument; another slot holds the one applied.
    const int32_t key = inSlot == 0 && (mSlot != 0 || mInstrumentId == 0) ? kMainInstrumentKey : mInstrumentId;
    if (inName.empty() || key == 0)
        return std::nullopt;
    return mDescriptors.FindParamIdByName(key, static_cast<uint32_t>(inSlot), inName);
}

void PolyLimiter::ResolveVoiceParam(int32_t inSlot, const std::string& inName, bool inInternalCheck, bool inRegister,
                                    Resolved& outResolved)
{
    outResolved = Resolved{};
    if (mController == nullptr)
        return;
    const std::optional<uint32_t> id = ResolveName(inSlot, inName);
    if (!id)
        return;
    if (inInternalCheck && inSlot == 0 && !InternalParamIds::IsInternal(*id))
        VOLMANE_THROW("PolyLimiter must be used with internal parameters only param:" + inName);
    if (inRegister)
        mController->AddParamAction(*id, this);
    const ParamDescriptor& descriptor = mController->GetParamDescriptor(*id);
    if (!descriptor.mHasItemList) {
        VLOG("parameters", LOG_ERROR,
             "PolyLimiter : parameter " << inName << " in slot " << inSlot << " should be discrete");
        return;
    }
    outResolved.mId = *id;
    const ItemList& items = descriptor.GetItemList();
    for (size_t i = 0; i < items.GetItemCount(); ++i)
        outResolved.mVoiceCounts.push_back(VoiceCountOfItem(items.mItems[i], items.GetEngineValue(i)));
}

void PolyLimiter::ReleaseInstrumentParams()
{
    if (mController == nullptr)
        return;
    for (std::optional<uint32_t>* id :
         {&mPoly.mId, &mPolyOnParamId, &mUnison.mId, &mUnisonOnParamId, &mOutput.mId}) {
        if (*id) {
            mController->RemoveParamAction(**id, this);
            id->reset();
        }
    }
}

void PolyLimiter::SetInstrument(int32_t inInstrumentId, bool inMulti)
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    ReleaseInstrumentParams();
    mInstrumentId = inInstrumentId;
    if (inInstrumentId == 0 || mController == nullptr)
        return;
    mLastUnisonNorm = -1.f;
    mLastUnisonOn = -1.f;
    const auto found = mConfigs.find(inInstrumentId);
    if (found != mConfigs.end()) {
        const VoiceLimitConfig& config = found->second[inMulti ? 1 : 0];
        ResolveVoiceParam(mSlot, config.mPolyParamName, true, true, mPoly);
        ResolveVoiceParam(mSlot, config.mUnisonParamName, false, true, mUnison);
        if (!config.mPolyOnParamName.empty()) {
            mPolyOnParamId = ResolveName(mSlot, config.mPolyOnParamName);
            if (mPolyOnParamId)
                mController->AddParamAction(*mPolyOnParamId, this);
            mPolyOnInverted = config.mPolyOnInverted;
        }
        if (!config.mUnisonOnParamName.empty()) {
            mUnisonOnParamId = ResolveName(mSlot, config.mUnisonOnParamName);
            if (mUnisonOnParamId)
                mController->AddParamAction(*mUnisonOnParamId, this);
        }
        if (config.mOutputPolyParamName.empty())
            mOutput = Resolved{};
        else
            ResolveVoiceParam(mSlot, config.mOutputPolyParamName, false, true, mOutput);

        mMaxVoices = config.mMaxVoices;
        for (const ScaledParamValue& preset : config.mPresetValues) {
            const std::optional<uint32_t> id = ResolveName(mSlot, preset.mName);
            if (!id)
                continue;
            const ParamDescriptor& descriptor = mController->GetParamDescriptor(*id);
            float value = 0.f;
            if (descriptor.mHasItemList) {
                const size_t count = descriptor.GetItemCount();
                value = count > 1 ? static_cast<float>(static_cast<int64_t>(preset.mScaledValue)) /
                                        static_cast<float>(count - 1)
                                  : 0.f;
            } else {
                value = descriptor.mMapping.ValueToNormalized(preset.mScaledValue);
            }
            Write(*id, value);
        }
        if (config.mBudget > 0)
            if (const std::optional<uint32_t> budget = Reserved(kReservedPolyBudget))
                Write(*budget, static_cast<float>(config.mBudget) * 0.001f);
        if (config.mMaxAllowedCpu > 0.f)
            if (const std::optional<uint32_t> cpu = Reserved(kReservedPolyMaxAllowedCpu))
                Write(*cpu, std::min(config.mMaxAllowedCpu, 100.f) * 0.01f);
    }
    if (mPoly.mId) {
        mLastPolyNorm = -1.f;
        Apply();
        return;
    }
    // Without a polyphony parameter, the engine limits itself to the maximum voice count.
    if (const std::optional<uint32_t> limiter = Reserved(kReservedPolyLimiter))
        Write(*limiter, static_cast<float>(mMaxVoices) * 0.001953125f);
    mLastPolyNorm = static_cast<float>(mMaxVoices);
    mEffectivePolyphony = mMaxVoices;
    if (!mOutput.mId)
        UpdatePolyDisplay(mMaxVoices);
}

void PolyLimiter::Apply()
{
    if (!mPoly.mId)
        return;
    const float vp = Current(*mPoly.mId);
    const size_t n = mPoly.mVoiceCounts.size();
    const int32_t requested = CountAt(mPoly.mVoiceCounts, vp);

    const bool unisonOn = !mUnisonOnParamId || Current(*mUnisonOnParamId) >= 0.5f;
    int32_t unisonVoices = 1;
    if (mUnison.mId) {
        const float previousOn = mLastUnisonOn;
        const float previousNorm = mLastUnisonNorm;
        mLastUnisonOn = unisonOn ? 1.f : 0.f;
        const float vu = Current(*mUnison.mId);
        mLastUnisonNorm = vu;
        if (unisonOn) {
            const size_t m = mUnison.mVoiceCounts.size();
            unisonVoices = CountAt(mUnison.mVoiceCounts, vu);
            if (mMaxVoices > 0 && mMaxVoices < unisonVoices) {
                if (!mUnison.mVoiceCounts.empty() && mUnison.mVoiceCounts.front() > mMaxVoices && mUnisonOnParamId) {
                    mLastUnisonOn = 0.f;
                    unisonVoices = 1;
                } else {
                    mLastUnisonNorm = ItemIndexToValue(LastWithin(mUnison.mVoiceCounts, mMaxVoices), m);
                }
            }
        }
        if (mLastUnisonNorm != previousNorm)
            ResendParam(*mUnison.mId);
        if (mUnisonOnParamId && mLastUnisonOn != previousOn)
            ResendParam(*mUnisonOnParamId);
    }

    const int32_t limit = mMaxVoices > 0 ? (unisonVoices < mMaxVoices ? mMaxVoices / unisonVoices : 1) : 0;
    int32_t effective = requested;
    float value = vp;
    if (limit > 0 && requested > limit) {
        const size_t k = limit == 1 ? 0 : LastWithin(mPoly.mVoiceCounts, limit);
        effective = mPoly.mVoiceCounts.empty() ? 0 : mPoly.mVoiceCounts[k];
        value = ItemIndexToValue(k, n);
    }
    mEffectivePolyphony = effective;
    if (value != mLastPolyNorm) {
        mLastPolyNorm = value;
        ResendParam(*mPoly.mId);
    }
    if (!mOutput.mId)
        UpdatePolyDisplay(effective);
}

void PolyLimiter::ResendParam(uint32_t inParamId)
{
    Write(inParamId, Current(inParamId));
}

void PolyLimiter::UpdatePolyDisplay(int32_t inVoices)
{
    if (!mDisplay.mId)
        return;
    if (mPolyOnParamId) {
        bool on = Current(*mPolyOnParamId) >= 0.5f;
        if (mPolyOnInverted)
            on = !on;
        if (!on)
            inVoices = 1;
    }
    const size_t count = mDisplay.mVoiceCounts.size();
    const float value = ItemIndexToValue(LastWithin(mDisplay.mVoiceCounts, inVoices), count);
    if (Current(*mDisplay.mId) != value)
        Write(*mDisplay.mId, value);
}

void PolyLimiter::ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin)
{
    if (inOrigin == mSourceId)
        return;
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mOutput.mId && inParamId == *mOutput.mId) {
        UpdatePolyDisplay(CountAt(mOutput.mVoiceCounts, inValue.IsFloat() ? inValue.GetFloat() : 0.f));
        return;
    }
    Apply();
}

std::optional<float> PolyLimiter::GetSubstitute(uint32_t inParamId) const
{
    const std::lock_guard<std::recursive_mutex> lock(mMutex);
    if (mPoly.mId && *mPoly.mId == inParamId && mLastPolyNorm >= 0.f)
        return mLastPolyNorm;
    if (mUnison.mId && *mUnison.mId == inParamId && mLastUnisonNorm >= 0.f)
        return mLastUnisonNorm;
    if (mUnisonOnParamId && *mUnisonOnParamId == inParamId && mLastUnisonOn >= 0.f)
        return mLastUnisonOn;
    return std::nullopt;
}

void PolyLimiter::Write(uint32_t inParamId, float inValue)
{
    if (mController != nullptr)
        mController->SetParamValue(mSourceId, inParamId, ParamValue(inValue));
}

float PolyLimiter::Current(uint32_t inParamId) const
{
    return mController != nullptr ? CurrentFloatValue(*mController, mHost, inParamId) : -1.f;
}

std::optional<uint32_t> PolyLimiter::Reserved(uint32_t inIndex) const
{
    if (mController == nullptr)
        return std::nullopt;
    const std::optional<int32_t> id = mController->GetReservedInternalParamId(inIndex, static_cast<uint32_t>(mSlot));
    return id ? std::optional<uint32_t>(static_cast<uint32_t>(*id)) : std::nullopt;
}

} // namespace Volmane::WrapperLib
