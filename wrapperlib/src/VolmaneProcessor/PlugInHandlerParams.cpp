// TEMPORARY until the parameter model lands: the descriptor operations of the handlers.
#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"

namespace Volmane::WrapperLib {

bool PlugInHandler::SetParameter(const ParamDescriptor&, float) { return false; }
bool PrePlugInHandler::SetParameter(const ParamDescriptor&, float) { return false; }
bool MultiPlugInHandler::SetParameter(const ParamDescriptor&, float) { return false; }
bool PlugInHandler::CreateParameterPacket(const ParamDescriptor&, float, ParameterPacket&) { return false; }
bool PlugInHandler::ScaleParamValueToIProcessor(const ParamDescriptor&, float, int32_t, float&) { return false; }
float PlugInHandler::ScaleIProcessorValueToParam(const ParamDescriptor&, float, int32_t) { return 0.0f; }

} // namespace Volmane::WrapperLib
