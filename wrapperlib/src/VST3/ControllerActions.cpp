// The slots' parameter actions at work: what the preset manager's completion of a load, the
// processing initialisation, termination and the edit path ask of them, and the controller's
// services to the actions (IActionHost).
#include <juce_events/juce_events.h>

#include "basictools/Resources.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/VST3/ControllerServices.h"
#include "wrapperlib/src/actions/EngineCache.h"
#include "wrapperlib/src/actions/PolyLimiter.h"
#include "wrapperlib/src/actions/PresetParametersLock.h"
#include "wrapperlib/src/actions/SamplesManager.h"

namespace Volmane::WrapperLib {

PolyLimiter* ControllerServices::GetSlotPolyLimiter(uint32_t inSlot)
{
    return inSlot < kSlotCount ? dynamic_cast<PolyLimiter*>(mLiveSlots[inSlot].mActions.mPolyLimiter.get()) : nullptr;
}

SamplesManager* ControllerServices::GetSlotSamplesManager(uint32_t inSlot)
{
    return inSlot < kSlotCount ? dynamic_cast<SamplesManager*>(mLiveSlots[inSlot].mActions.mSamplesManager.get())
                               : nullptr;
}

EngineCache* ControllerServices::GetSlotEngineCache(uint32_t inSlot)
{
    return inSlot < kSlotCount ? dynamic_cast<EngineCache*>(mLiveSlots[inSlot].mActions.mEngineCache.get()) : nullptr;
}

void ControllerServices::ReloadSlotSamples(int32_t inSlot)
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        if (inSlot >= 0 && static_cast<uint32_t>(inSlot) != slot)
            continue;
        if (SamplesManager* manager = GetSlotSamplesManager(slot))
            manager->ReloadAllSamples();
    }
}

bool ControllerServices::RestoreSlotLocks(int32_t inSlot)
{
    if (inSlot < 0 || inSlot >= static_cast<int32_t>(kSlotCount))
        return false;
    bool restored = false;
    for (const std::unique_ptr<IParamAction>& action : mLiveSlots[static_cast<size_t>(inSlot)].mActions.mPresetLocks)
        if (auto* lock = dynamic_cast<PresetParametersLock*>(action.get()))
            restored = lock->RestoreLockedValues() || restored;
    return restored;
}

void ControllerServices::ApplyInstrumentsToSlotPolyLimiters()
{
    const bool multi = mLiveSlots[1].mInstrumentId != 0 && mLiveSlots[2].mInstrumentId != 0;
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        if (PolyLimiter* limiter = GetSlotPolyLimiter(slot))
            limiter->SetInstrument(mLiveSlots[slot].mInstrumentId, multi);
}

void ControllerServices::ApplyMainPolyLimiter()
{
    if (PolyLimiter* limiter = GetSlotPolyLimiter(0))
        limiter->SetInstrument(kMainInstrumentKey, false);
}

bool ControllerServices::ApplyEngineCacheTo(PlugInsManager& ioManager)
{
    // Only slot 0's action counts: the slot manager's cache serves every slot.
    const EngineCache* cache = GetSlotEngineCache(0);
    if (cache == nullptr)
        return false;
    cache->ApplyTo(ioManager);
    return true;
}

void ControllerServices::ReleaseSlotPolyLimiter(uint32_t inSlot)
{
    if (PolyLimiter* limiter = GetSlotPolyLimiter(inSlot))
        limiter->SetInstrument(0, false);
}

void ControllerServices::SetSamplesExtraRoot(const std::string& inFolder)
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot)
        if (SamplesManager* manager = GetSlotSamplesManager(slot))
            manager->SetExtraRoot(inFolder);
}

bool ControllerServices::FindSampleSettings(int32_t inInstrumentId, SampleExportInfo& outInfo)
{
    for (uint32_t slot = 0; slot < kSlotCount; ++slot) {
        if (mLiveSlots[slot].mInstrumentId != inInstrumentId)
            continue;
        if (SamplesManager* manager = GetSlotSamplesManager(slot)) {
            manager->GetExportInfo(outInfo);
            return true;
        }
    }
    const std::string name = JuceVolmaneLib::GetInstrumentName(inInstrumentId);
    if (name.empty())
        return false;
    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    std::string folder;
    const std::string file = name + "_actions.xml";
    if (!resources->FindFile(file, folder, false))
        return false;
    const std::optional<SampleExportInfo> info = SampleExportHelper::ReadActionsFile(folder + file, inInstrumentId);
    if (!info)
        return false;
    outInfo = *info;
    return true;
}

std::optional<float> ControllerServices::GetPolyLimiterSubstitute(uint32_t inSlot, uint32_t inParamId)
{
    const PolyLimiter* limiter = GetSlotPolyLimiter(inSlot);
    return limiter != nullptr ? limiter->GetSubstitute(inParamId) : std::nullopt;
}

// --- IActionHost ----------------------------------------------------------------------------------

bool ControllerServices::IsPresetManagerLoading()
{
    return mPresetManager != nullptr && mPresetManager->IsPresetLoading();
}

bool ControllerServices::IsAnySlotPresetLoading()
{
    for (const SlotRecord& slot : mLiveSlots)
        if (slot.mPresetLoading.load())
            return true;
    return false;
}

void ControllerServices::ReportParamEdit(uint32_t inParamId, int32_t inSlot, uint32_t inDescriptorFlags)
{
    if (mPresetManager != nullptr)
        mPresetManager->ReportParamEdit(inParamId, inSlot, inDescriptorFlags);
    else
        LogAbsent("the preset manager");
}

std::optional<std::string> ControllerServices::FindBrowserContentFolder()
{
    if (mBrowser == nullptr)
        return std::nullopt;
    return mBrowser->GetContentFolder();
}

void ControllerServices::RunOnMessageThread(std::function<void()> inTask)
{
    if (!inTask)
        return;
    if (IsMessageThread())
        inTask();
    else
        juce::MessageManager::callAsync(std::move(inTask));
}

} // namespace Volmane::WrapperLib
