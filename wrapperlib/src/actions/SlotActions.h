#pragma once
// The actions a processor slot owns, kept where the actions file's factory puts them.
#include <memory>
#include <vector>

#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

struct SlotActions {
    std::vector<std::unique_ptr<IParamAction>> mParamActions;
    std::vector<std::unique_ptr<IParamAction>> mPresetLocks;
    std::vector<std::unique_ptr<IParamAction>> mLinkedParams;
    std::unique_ptr<IParamAction> mSamplesManager;
    std::unique_ptr<IParamAction> mPolyLimiter;
    std::unique_ptr<IParamAction> mEngineCache;

    // What a new actions file of the slot replaces: the actions, locks, linked parameters and
    // the samples manager (the polyphony limiter and the engine cache stay).
    void ClearForReload()
    {
        mParamActions.clear();
        mPresetLocks.clear();
        mLinkedParams.clear();
        mSamplesManager.reset();
    }
};

} // namespace Volmane::WrapperLib
