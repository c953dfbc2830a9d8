#pragma once
#include <vector>

#include "basictools/mapping/IPotardMapping.h"

namespace Volmane::MappingTools {

// Linear interpolation through a strictly increasing table spread evenly over 0..1.
// Absolute: the table holds the final values.
class TablePotardMapping : public IPotardMappingCustom {
public:
    // Throws std::invalid_argument when the table is empty or not strictly increasing.
    explicit TablePotardMapping(std::vector<float> table);

    float Map(float x) const noexcept override;
    float Unmap(float v) const noexcept override;
    float GetOrder() const noexcept override { return 0.f; }
    float GetCenter() const noexcept override { return 0.f; }
    void MapBlock(float* values, int count) const noexcept override;
    bool IsAbsolute() const noexcept override { return true; }
    float GetMinValue() const noexcept override { return mTable.front(); }
    float GetMaxValue() const noexcept override { return mTable.back(); }

private:
    // The given entries followed by one copy of the last one, so that interpolation at
    // position 1 never reads past the end.
    std::vector<float> mTable;
};

} // namespace Volmane::MappingTools
