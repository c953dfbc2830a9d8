#pragma once
// "proxy_param": ties a set of parameters together: when one of them changes, every other
// member that holds another value takes the new one. At most one member is host-visible
// (usually the one the engine uses); the others are internal. The proxy writes with an edit
// origin of its own and ignores notifications carrying it.
#include <cstdint>
#include <memory>
#include <vector>

#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

class IParamManager;
struct ActionCreateArgs;

class ProxyParam : public IParamAction {
public:
    // Throws CException "ParamForcer: unknown param " and "ParamForcer: Only one param should be
    // vst(usualy the param used by engine) , others should be internal ".
    static std::unique_ptr<ProxyParam> Create(const ActionCreateArgs& inArgs);

    ProxyParam(IParamManager& inController, int32_t inOrigin);
    ~ProxyParam() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;

    const std::vector<uint32_t>& GetParamIds() const { return mParamIds; }
    int32_t GetOrigin() const { return mOrigin; }

private:
    IParamManager& mController;
    std::vector<uint32_t> mParamIds;
    int32_t mOrigin;
};

} // namespace Volmane::WrapperLib
