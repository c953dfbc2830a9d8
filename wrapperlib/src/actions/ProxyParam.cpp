#include "wrapperlib/src/actions/ProxyParam.h"

#include <stdexcept>

#include "basictools/CException.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/Params/ParamIds.h"
#include "wrapperlib/src/actions/ActionsFile.h"

namespace Volmane::WrapperLib {

std::unique_ptr<ProxyParam> ProxyParam::Create(const ActionCreateArgs& inArgs)
{
    std::vector<uint32_t> ids;
    ReadMultipleParams(&inArgs.mNode, inArgs.mShared, inArgs.mResolver, ids);
    auto proxy = std::make_unique<ProxyParam>(inArgs.mController, inArgs.mController.NextChangeSource());
    bool hostParamSeen = false;
    for (const uint32_t id : ids) {
        if (!InternalParamIds::IsInternal(id)) {
            if (hostParamSeen)
                throw CException("ParamForcer: Only one param should be vst(usualy the param used by engine) , "
                                 "others should be internal ",
                                 "ProxyParam.h", __LINE__);
            hostParamSeen = true;
        }
        proxy->mParamIds.push_back(id);
        inArgs.mController.AddParamAction(id, proxy.get());
    }
    return proxy;
}

ProxyParam::ProxyParam(IParamManager& inController, int32_t inOrigin) : mController(inController), mOrigin(inOrigin) {}

ProxyParam::~ProxyParam() = default;

void ProxyParam::ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin)
{
    if (inOrigin == mOrigin)
        return;
    const float value = inValue.IsFloat() ? inValue.GetFloat() : 0.f;
    for (const uint32_t id : mParamIds) {
        if (id == inParamId)
            continue;
        // A member without a float value reads as -1, so it is always written.
        float current = -1.f;
        try {
            const ParamValue& held = mController.GetParamInterface(id).GetValue();
            if (held.IsFloat())
                current = held.GetFloat();
        } catch (const std::out_of_range&) {
            continue; // the member's slot lost its instrument
        }
        if (current != value)
            mController.SetParamValue(mOrigin, id, inValue);
    }
}

} // namespace Volmane::WrapperLib
