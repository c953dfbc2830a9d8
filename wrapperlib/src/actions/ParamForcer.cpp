#include "wrapperlib/src/actions/ParamForcer.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "basictools/CException.h"
#include "wrapperlib/src/Params/IParamManager.h"
#include "wrapperlib/src/actions/ActionsFile.h"

namespace Volmane::WrapperLib {

std::unique_ptr<ParamForcer> ParamForcer::Create(const ActionCreateArgs& inArgs)
{
    std::vector<uint32_t> ids;
    ReadMultipleParams(&inArgs.mNode, inArgs.mShared, inArgs.mResolver, ids);
    const XMLUtils::Attribute* val = XMLUtils::FindAttribute("val", &inArgs.mNode);
    if (val == nullptr)
        throw CException("ParamForcer: you must specify a val ", "ParamForcer.h", __LINE__);
    // The standard text-to-number reading: text that is no number reads as 0.
    const float value = std::strtof(std::string(XMLUtils::ValueOf(val)).c_str(), nullptr);
    if (!(value >= 0.f && value <= 1.f)) {
        char text[64];
        std::snprintf(text, sizeof(text), "%f", static_cast<double>(value));
        throw CException(std::string("ParamForcer: val attribute's value must be 0 <= x <= 1, but is ") + text,
                         "ParamForcer.h", __LINE__);
    }
    // The origin is drawn before the registrations, so no change can reach the forcer before
    // it knows its own writes.
    auto forcer = std::make_unique<ParamForcer>(value, ids, inArgs.mController, inArgs.mController.NextChangeSource());
    for (const uint32_t id : forcer->mParamIds)
        inArgs.mController.AddParamAction(id, forcer.get());
    return forcer;
}

ParamForcer::ParamForcer(float inValue, std::vector<uint32_t> inParamIds, IParamManager& inController, int32_t inOrigin)
    : mValue(inValue), mParamIds(std::move(inParamIds)), mController(inController), mOrigin(inOrigin)
{
}

ParamForcer::~ParamForcer() = default;

void ParamForcer::ParamChangedNotification(uint32_t inParamId, const ParamValue& /*inValue*/, int32_t inOrigin)
{
    if (inOrigin == mOrigin)
        return;
    mController.SetParamValue(mOrigin, inParamId, ParamValue(mValue));
}

} // namespace Volmane::WrapperLib
