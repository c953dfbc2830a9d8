#pragma once
// Low-pass filter records of the reduced-rate convolution, one per resampling factor (2, 4, 6
// and 8): Chebyshev type I, 1 dB ripple, passband edge 0.9070295 * pi / factor, all zeros at
// z = -1, sections ordered by decreasing pole radius, unity gain at DC.
//
// Section arithmetic (transposed direct form II, b0 = b2 = 1, state s1 s2 starting at 0):
//   y = x + s1;  s1 = b1 x - a1 y + s2;  s2 = x - a2 y;  y feeds the next section.
// Decimating by F: every input is scaled by gain and filtered; output i is filtered input i F.
// Interpolating by F: output i F is input i times (F * gain) in float, the others 0, all filtered.

#include "engine/tables/GeneratedTables.h"
#include "engine/tables/TableTypes.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace Volmane::tables {

// The records ResamplingFilterSpec2, ResamplingFilterSpec4, ResamplingFilterSpec6 and
// ResamplingFilterSpec8 are constants of GeneratedTables.h.

// Factor -> record, exactly the four factors 2, 4, 6 and 8; built when the library loads.
using ResamplingFilterMap = std::unordered_map<int32_t, std::reference_wrapper<const ResamplingFilterSpec>>;
extern const ResamplingFilterMap ResamplingFilterTable;

// The record of a factor; any factor without one throws std::out_of_range (0 means "no
// resampling" and is never looked up).
const ResamplingFilterSpec& GetResamplingFilterSpec(int32_t inFactor);

} // namespace Volmane::tables
