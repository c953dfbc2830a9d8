#pragma once
// The engine's name for the scoped flush-denormals guard (basictools/Denormals.h). Engine entry
// points that may run on a thread not already set up by the caller put one around their block.
#include "basictools/Denormals.h"

namespace Volmane::dsplibv1 {

using Volmane::ScopedFlushDenormals;

} // namespace Volmane::dsplibv1
