#include "wrapperlib/src/actions/PresetParametersLock.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "basictools/CException.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/actions/ActionSupport.h"
#include "wrapperlib/src/actions/ActionsFile.h"
#include "wrapperlib/src/actions/IActionHost.h"

namespace Volmane::WrapperLib {

namespace {

constexpr int32_t kSourcePresetApplication = 4;
constexpr int32_t kSourceQuiet = 1;

// Copies as many of the current bytes over the remembered ones as both hold.
void CopyOver(std::vector<uint8_t>& ioStored, const uint8_t* inBytes, uint64_t inSize)
{
    const size_t count = static_cast<size_t>(std::min<uint64_t>(ioStored.size(), inSize));
    if (count != 0)
        std::memcpy(ioStored.data(), inBytes, count);
}

} // namespace

std::unique_ptr<PresetParametersLock> PresetParametersLock::Create(const ActionCreateArgs& inArgs)
{
    const XMLUtils::Node* node = &inArgs.mNode;
    const std::string lockName = XMLUtils::GetRequiredAttribute(inArgs.mShared, "lock", node);
    const uint32_t lockId = inArgs.mResolver ? inArgs.mResolver(lockName) : kParamNotFound;
    if (lockId == kParamNotFound)
        throw CException("[PresetParametersLock] Lock parameter not found",
                         "Volmane::WrapperLib::PresetParametersLock::Create", __LINE__);
    LockedFloats floats;
    LockedData data;
    JuceVolmaneLib::DeclarativeUI::UIBuilder::ExpandControlNodes(node, inArgs.mShared, "param", [&](XMLUtils::Node* inChild) {
        const std::string name = XMLUtils::GetRequiredAttributeValue("name", inChild);
        const uint32_t id = inArgs.mResolver ? inArgs.mResolver(name) : kParamNotFound;
        if (id == kParamNotFound)
            throw CException("[PresetParametersLock] Lockable parameter not found: " + name,
                             "Volmane::WrapperLib::PresetParametersLock::Create::ReadLockableParam", __LINE__);
        // A parameter listed twice keeps its first entry.
        if (floats.count(id) != 0 || data.count(id) != 0)
            return;
        const ParamValue& defaultValue = inArgs.mController.GetParamDescriptor(id).mDefaultValue;
        if (defaultValue.IsFloat())
            floats.emplace(id, CurrentFloatValue(inArgs.mController, inArgs.mHost, id));
        else
            data.emplace(id, std::vector<uint8_t>(static_cast<size_t>(defaultValue.GetSize()), 0));
    });
    return std::make_unique<PresetParametersLock>(lockId, std::move(floats), std::move(data), &inArgs.mController,
                                                  inArgs.mHost);
}

PresetParametersLock::PresetParametersLock(uint32_t inLockParamId, LockedFloats inFloats, LockedData inData,
                                           IParamManager* inController, IActionHost* inHost)
    : mLockParamId(inLockParamId),
      mLockedFloats(std::move(inFloats)),
      mLockedData(std::move(inData)),
      mController(inController),
      mHost(inHost)
{
    if (mController == nullptr)
        return;
    for (const auto& entry : mLockedFloats)
        mController->AddParamAction(entry.first, this);
    for (const auto& entry : mLockedData)
        mController->AddParamAction(entry.first, this);
    mController->AddParamAction(mLockParamId, this);
}

PresetParametersLock::~PresetParametersLock() = default;

void PresetParametersLock::ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin)
{
    // Values a preset load applies are not the user's; neither are the lock's own writes
    // (source 4 too).
    if (mController == nullptr || inOrigin == kSourcePresetApplication || inOrigin == kSourceQuiet)
        return;
    if (mHost != nullptr && (mHost->IsPresetManagerLoading() || mHost->IsAnySlotPresetLoading()))
        return;
    const std::lock_guard<std::mutex> lock(mMutex);
    if (inParamId == mLockParamId) {
        // Any change of the lock takes a snapshot, whatever its value.
        for (auto it = mLockedFloats.begin(); it != mLockedFloats.end(); ++it)
            it.value() = CurrentFloatValue(*mController, mHost, it->first);
        for (auto it = mLockedData.begin(); it != mLockedData.end(); ++it) {
            if (mHost == nullptr)
                continue;
            if (const auto bytes = mHost->FindParamData(it->first))
                CopyOver(it.value(), bytes->first, bytes->second);
        }
        return;
    }
    if (auto found = mLockedFloats.find(inParamId); found != mLockedFloats.end()) {
        if (inValue.IsFloat())
            found.value() = inValue.GetFloat();
        return;
    }
    if (auto found = mLockedData.find(inParamId); found != mLockedData.end() && inValue.IsData())
        CopyOver(found.value(), inValue.GetData(), inValue.GetSize());
}

bool PresetParametersLock::RestoreLockedValues()
{
    if (mController == nullptr || CurrentFloatValue(*mController, mHost, mLockParamId) <= 0.5f)
        return false;
    // The writes are made outside the lock: on the message thread they notify this action
    // again (with source 4, ignored) before SetParamValue returns.
    std::vector<std::pair<uint32_t, ParamValue>> writes;
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        for (const auto& [id, stored] : mLockedFloats)
            if (CurrentFloatValue(*mController, mHost, id) != stored)
                writes.emplace_back(id, ParamValue(stored));
        for (const auto& [id, stored] : mLockedData) {
            const auto current = mHost != nullptr ? mHost->FindParamData(id) : std::nullopt;
            const bool same = current && current->second >= stored.size() &&
                              (stored.empty() || std::memcmp(current->first, stored.data(), stored.size()) == 0);
            if (!same)
                writes.emplace_back(id, ParamValue(stored.data(), stored.size()));
        }
    }
    for (const auto& [id, value] : writes) {
        mController->SetParamValue(kSourcePresetApplication, id, value);
        const uint32_t slot = GetSlotOfParamId(id);
        if (mHost != nullptr)
            mHost->ReportParamEdit(id, slot < kSlotCount ? static_cast<int32_t>(slot) : 0,
                                   mController->GetParamDescriptor(id).mFlags);
    }
    return !writes.empty();
}

PresetParametersLock::LockedFloats PresetParametersLock::GetLockedFloats() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mLockedFloats;
}

PresetParametersLock::LockedData PresetParametersLock::GetLockedData() const
{
    const std::lock_guard<std::mutex> lock(mMutex);
    return mLockedData;
}

} // namespace Volmane::WrapperLib
