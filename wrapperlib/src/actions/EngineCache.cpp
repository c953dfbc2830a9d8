#include "wrapperlib/src/actions/EngineCache.h"

#include <string>
#include <utility>

#include "basictools/CException.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorDescriptors.h"
#include "wrapperlib/src/actions/ActionsFile.h"

namespace Volmane::WrapperLib {

std::unique_ptr<EngineCache> EngineCache::Create(const ActionCreateArgs& inArgs)
{
    const XMLUtils::Node* node = &inArgs.mNode;
    const XMLUtils::NumericConstants* constants = &inArgs.mShared.GetDoubleConstants();
    const uint32_t maxCount = XMLUtils::GetRequiredUnsignedAttribute("max_count", node, nullptr, constants, "engine_cache");

    std::unordered_map<int32_t, EngineCountLimits> limits;
    JuceVolmaneLib::DeclarativeUI::UIBuilder::ExpandControlNodes(node, inArgs.mShared, "instrument", [&](XMLUtils::Node* inChild) {
        const std::string name = XMLUtils::GetRequiredAttributeValue("name", inChild);
        // The descriptor list logs its own not-found error.
        const ProcessorDescriptor& descriptor = ProcessorDescriptors::GetInstance()->GetDescriptor(name);
        if (descriptor.mProcessorId < 0)
            VOLMANE_THROW("Instrument name '" + name + "' not linked to an audio processor.");
        // A second node for the same processor updates what it names and keeps the rest.
        EngineCountLimits& entry = limits.try_emplace(descriptor.mProcessorId, kDefaultLimits).first->second;
        entry.mMinCount = XMLUtils::GetUnsignedAttribute("min_count", inChild, nullptr, entry.mMinCount, constants);
        entry.mMaxCount = XMLUtils::GetUnsignedAttribute("max_count", inChild, nullptr, entry.mMaxCount, constants);
    });

    TransitionKind kind = eNoTransition;
    if (XMLUtils::GetBoolConstantAttributeOr("smooth_transition", node, nullptr, false, constants)) {
        const std::string text = XMLUtils::GetAttributeValueOr("transition_kind", node, nullptr, "auto");
        if (text == "auto")
            kind = eAuto;
        else if (text == "switch_at_first_note")
            kind = eSwitchAtFirstNote;
        else if (text == "play_both")
            kind = ePlayBoth;
        else
            VOLMANE_THROW("EngineCache: unknown preset transition kind: \"" + text + "\"");
    }
    const bool wait = XMLUtils::GetBoolConstantAttributeOr("wait_for_async_load", node, nullptr, false, constants);
    return std::make_unique<EngineCache>(std::move(limits), static_cast<int32_t>(maxCount), kind, wait);
}

EngineCache::EngineCache(std::unordered_map<int32_t, EngineCountLimits> inLimits, int32_t inMaxEngineCount,
                         TransitionKind inTransitionKind, bool inWaitForAsyncLoad)
    : mEngineCountLimits(std::move(inLimits)),
      mMaxEngineCount(inMaxEngineCount),
      mTransitionKind(inTransitionKind),
      mWaitForAsyncLoad(inWaitForAsyncLoad)
{
}

void EngineCache::ApplyTo(PlugInsManager& ioManager) const
{
    ioManager.SetEngineCacheSettings(mEngineCountLimits, static_cast<uint32_t>(mMaxEngineCount), mTransitionKind,
                                     mWaitForAsyncLoad);
}

} // namespace Volmane::WrapperLib
