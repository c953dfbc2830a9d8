// The handlers' operations on parameter descriptors: engine values of item lists, parameter
// packets, and setting a descriptor's engine parameter(s).
#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"

#include "wrapperlib/src/Params/LocatedLog.h"

#include "basictools/CLog.h"

#include <cmath>

namespace Volmane::WrapperLib {

namespace {

// trunc(count × value) in single precision, limited to 0 .. count - 1 (0 without values).
int64_t SelectIndex(int64_t inCount, float inValue)
{
    if (inCount <= 0 || !(inValue > 0.0f))
        return 0;
    const float product = static_cast<float>(inCount) * inValue;
    if (!(product < static_cast<float>(inCount)))
        return inCount - 1;
    return static_cast<int64_t>(product);
}

} // namespace

bool PlugInHandler::ScaleParamValueToIProcessor(const ParamDescriptor& inDescriptor, float inHostValue,
                                                int32_t inEngineValueCount, float& outEngineValue, bool inLog)
{
    outEngineValue = inHostValue;
    if (!inDescriptor.mHasItemList)
        return true;
    const ItemList& list = inDescriptor.GetItemList();
    const auto items = static_cast<int64_t>(list.GetItemCount());
    int64_t selected = SelectIndex(items, inHostValue);
    if (!list.mAutoValues) {
        if (selected >= static_cast<int64_t>(list.mValues.size())) {
            if (inLog) {
                VLOG("parameters", LOG_ERROR,
                     "wrong value to map" << LogValueLine("desc_value_mapped", selected)
                                          << LogValueLine("processor_values_size", list.mValues.size()));
            }
            return false;
        }
        selected = list.mValues[static_cast<size_t>(selected)];
    }
    const int64_t count = inEngineValueCount != 0 ? inEngineValueCount : items;
    if (static_cast<uint64_t>(selected) < static_cast<uint64_t>(count)) {
        outEngineValue = count - 1 == 0 ? 0.0f : static_cast<float>(selected) / static_cast<float>(count - 1);
        return true;
    }
    if (inLog) {
        VLOG("parameters", LOG_ERROR,
             VOLMANE_LOCATED_PREFIX() << "wrong value to map" << LogValueLine("desc.mName", inDescriptor.mName)
                                      << LogValueLine("desc_value_mapped", selected)
                                      << LogValueLine("inProcessorValueNb", count));
    }
    return false;
}

float PlugInHandler::ScaleIProcessorValueToParam(const ParamDescriptor& inDescriptor, float inEngineValue,
                                                 int32_t inEngineValueCount, bool inLog)
{
    if (!inDescriptor.mHasItemList)
        return inEngineValue;
    const ItemList& list = inDescriptor.GetItemList();
    const auto items = static_cast<int64_t>(list.GetItemCount());
    const int64_t count = inEngineValueCount != 0 ? inEngineValueCount : items;
    const int64_t wanted = SelectIndex(count, inEngineValue);
    // The items' engine values, an item without one standing for its position.
    for (int64_t position = 0; position < items; ++position) {
        if (list.GetEngineValue(static_cast<size_t>(position)) == wanted)
            return items - 1 == 0 ? 0.0f : static_cast<float>(position) / static_cast<float>(items - 1);
    }
    if (!inLog)
        return 0.0f;
    VLOG("parameters", LOG_ERROR,
         VOLMANE_LOCATED_PREFIX() << "wrong value to map" << LogValueLine("inDesc.mName", inDescriptor.mName)
                                  << LogValueLine("processor_values_size", list.mValues.size())
                                  << LogValueLine("processor_int", wanted)
                                  << LogValueLine("inProcessorValueNb", inEngineValueCount));
    return 0.0f;
}

bool PlugInHandler::CreateParameterPacket(const ParamDescriptor& inDescriptor, float inHostValue,
                                          ParameterPacket& outPacket)
{
    outPacket = {inDescriptor.mProcessorParamId, 0, inHostValue};
    if (!mInitialised) {
        mFaults.Raise(kPacketNotInitialised);
        return false;
    }
    const ParamInfoMap& table = GetParameterInfoMap(inDescriptor.mTransmission);
    const auto found = table.find(inDescriptor.mProcessorParamId);
    if (found == table.end()) {
        mFaults.Raise(kPacketUnknownParam, inDescriptor.mProcessorParamId, reinterpret_cast<int64_t>(&inDescriptor));
        return false;
    }
    if (found->second.mName[0] == '\0') {
        mFaults.Raise(kPacketUnnamedParam, inDescriptor.mProcessorParamId);
        return false;
    }
    float value = inHostValue;
    if (!ScaleParamValueToIProcessor(inDescriptor, inHostValue, found->second.mValueCount, value, false)) {
        mFaults.Raise(kPacketUnmapped, inDescriptor.mProcessorParamId);
        value = inHostValue;
    }
    outPacket.mValue = value;
    return true;
}

bool PlugInHandler::SetParameter(const ParamDescriptor& inDescriptor, float inValue)
{
    return mInitialised && mEngine && mEngine->SetParameter(inDescriptor.mProcessorParamId, inValue);
}

bool PrePlugInHandler::SetParameter(const ParamDescriptor& inDescriptor, float inValue)
{
    if (!mEngine)
        return false;
    if (inDescriptor.mProcessorParamId >= mIdOffset)
        return mEngine->SetParameter(inDescriptor.mProcessorParamId - mIdOffset, inValue);
    if (inDescriptor.mHasPreProcessorParamId && inDescriptor.mPreProcessorParamId >= mIdOffset)
        return mEngine->SetParameter(inDescriptor.mPreProcessorParamId - mIdOffset, inValue);
    return false;
}

bool MultiPlugInHandler::SetParameter(const ParamDescriptor& inDescriptor, float inValue)
{
    const Transmission transmission = inDescriptor.mTransmission;
    bool result = true;
    if (transmission != eSentToPreProcessor) {
        result = mInitialised && mEngine && mEngine->SetParameter(inDescriptor.mProcessorParamId, inValue);
        if (transmission != eSharedByPreAndProcessor)
            return result;
    }
    const uint32_t preId =
        inDescriptor.mHasPreProcessorParamId ? inDescriptor.mPreProcessorParamId : inDescriptor.mProcessorParamId;
    if (!mInTransition) {
        if (!mPreProcessor || !inDescriptor.mSendToPreProcessorDuringTransition) {
            mPendingValues[preId] = inValue;
            return result;
        }
        mPendingValues.erase(preId);
    }
    if (!mPreProcessor || !mPreProcessor->GetProcessor())
        return false;
    const uint32_t offset = mPreProcessor->GetIdOffset();
    uint32_t id = inDescriptor.mProcessorParamId;
    if (id < offset) {
        if (!inDescriptor.mHasPreProcessorParamId || inDescriptor.mPreProcessorParamId < offset)
            return false;
        id = inDescriptor.mPreProcessorParamId;
    }
    const bool sent = mPreProcessor->GetProcessor()->SetParameter(id - offset, inValue);
    return sent && result;
}

} // namespace Volmane::WrapperLib
