#include "engine/tables/ResamplingFilterSpec.h"

#include <stdexcept>
#include <string>

namespace Volmane::tables {

const ResamplingFilterMap ResamplingFilterTable = [] {
    ResamplingFilterMap table;
    for (const auto& [factor, record] : kResamplingFilterRecords) {
        table.emplace(factor, std::cref(*record));
    }
    return table;
}();

const ResamplingFilterSpec& GetResamplingFilterSpec(int32_t inFactor) {
    const auto found = ResamplingFilterTable.find(inFactor);
    if (found == ResamplingFilterTable.end()) {
        throw std::out_of_range("no resampling filter for factor " + std::to_string(inFactor));
    }
    return found->second.get();
}

} // namespace Volmane::tables
