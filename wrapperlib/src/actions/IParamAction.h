#pragma once
// A parameter action: a small object declared in an actions file that reacts to the changes of
// the parameters it registered with (resetting, forcing, linking, locking, loading data,
// managing samples, limiting polyphony, caching engines). Actions are owned by their slot's
// action storage (SlotActions) and unregister from every parameter when destroyed.
#include "wrapperlib/src/Params/IParamListener.h"

namespace Volmane::WrapperLib {

class IParamAction : public IParamListener {
public:
    ~IParamAction() override = default;
};

} // namespace Volmane::WrapperLib
