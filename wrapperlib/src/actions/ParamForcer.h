#pragma once
// "param_forcer": pins a set of parameters to one value. Whenever one of them changes from
// anywhere else, it is set back to the forced value; the forcer writes with an edit origin of
// its own and ignores notifications carrying it, so forcing never loops.
//
//   <param_forcer val="0.5"><multiple_params param="A"/><multiple_params param="B"/></param_forcer>
#include <cstdint>
#include <memory>
#include <vector>

#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

class IParamManager;
struct ActionCreateArgs;

class ParamForcer : public IParamAction {
public:
    // Throws CException: "ParamForcer: you must specify a val ", "ParamForcer: val attribute's
    // value must be 0 <= x <= 1, but is " + value, "ParamForcer: unknown param ".
    static std::unique_ptr<ParamForcer> Create(const ActionCreateArgs& inArgs);

    ParamForcer(float inValue, std::vector<uint32_t> inParamIds, IParamManager& inController, int32_t inOrigin);
    ~ParamForcer() override;

    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;

    float GetForcedValue() const { return mValue; }
    const std::vector<uint32_t>& GetParamIds() const { return mParamIds; }
    int32_t GetOrigin() const { return mOrigin; }

private:
    float mValue;
    std::vector<uint32_t> mParamIds;
    IParamManager& mController;
    int32_t mOrigin;
};

} // namespace Volmane::WrapperLib
