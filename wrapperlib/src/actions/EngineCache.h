#pragma once
// "engine_cache": how many engine instances the slot manager keeps ready per engine (processor
// descriptor) and in all, and how an incoming engine takes over from the outgoing one when a
// preset changes a slot's engine. It reacts to no parameter; processing initialisation hands
// slot 0's action to the slot manager (ApplyTo), which pre-creates the engines.
//
//   <engine_cache max_count="3" smooth_transition="1" transition_kind="play_both">
//     <instrument name="HalvernV" min_count="3" max_count="3"/>
//   </engine_cache>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

struct ActionCreateArgs;

class EngineCache : public IParamAction {
public:
    enum TransitionKind : uint8_t {
        eNoTransition = 0,
        eSwitchAtFirstNote = 1,
        ePlayBoth = 2,
        eAuto = 3,
    };
    // An "instrument" with only a name gets these counts.
    static constexpr EngineCountLimits kDefaultLimits{0, 4};

    // Throws CException: "engine_cache: Attribute (max_count) required not defined", "Attribute
    // (name) required not defined", "Instrument name '" + name + "' not linked to an audio
    // processor.", "EngineCache: unknown preset transition kind: \"" + kind + "\"", and the
    // attribute readers' errors.
    static std::unique_ptr<EngineCache> Create(const ActionCreateArgs& inArgs);

    EngineCache(std::unordered_map<int32_t, EngineCountLimits> inLimits, int32_t inMaxEngineCount,
                TransitionKind inTransitionKind, bool inWaitForAsyncLoad);

    void ParamChangedNotification(uint32_t, const ParamValue&, int32_t) override {}

    // Copies the limits (with their load factor), the total, the transition kind and the wait
    // flag into the slot manager, which fills its cache again when its libraries are loaded.
    void ApplyTo(PlugInsManager& ioManager) const;

    const std::unordered_map<int32_t, EngineCountLimits>& GetEngineCountLimits() const { return mEngineCountLimits; }
    int32_t GetMaxEngineCount() const { return mMaxEngineCount; }
    TransitionKind GetTransitionKind() const { return mTransitionKind; }
    bool GetWaitForAsyncLoad() const { return mWaitForAsyncLoad; }

private:
    std::unordered_map<int32_t, EngineCountLimits> mEngineCountLimits;
    int32_t mMaxEngineCount;
    TransitionKind mTransitionKind;
    bool mWaitForAsyncLoad;
};

} // namespace Volmane::WrapperLib
