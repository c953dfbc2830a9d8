#include "basictools/mapping/TablePotardMapping.h"

#include <algorithm>
#include <stdexcept>

namespace Volmane::MappingTools {

TablePotardMapping::TablePotardMapping(std::vector<float> table) : mTable(std::move(table))
{
    if (mTable.empty())
        throw std::invalid_argument("TablePotardMapping: empty table.");
    for (size_t i = 1; i < mTable.size(); ++i)
        if (!(mTable[i - 1] < mTable[i]))
            throw std::invalid_argument("TablePotardMapping: table is not striclty increasing.");
    mTable.push_back(mTable.back());
}

float TablePotardMapping::Map(float x) const noexcept
{
    const size_t n = mTable.size() - 1; // entries before the appended copy
    // Callers pass positions in 0..1; anything else (or NaN) is held at the ends rather than
    // reading outside the table.
    if (!(x > 0.f))
        x = 0.f;
    else if (x > 1.f)
        x = 1.f;
    const float y = static_cast<float>(n - 1) * x;
    size_t i = static_cast<size_t>(y);
    if (i > n - 1)
        i = n - 1;
    return mTable[i] + (y - static_cast<float>(i)) * (mTable[i + 1] - mTable[i]);
}

float TablePotardMapping::Unmap(float v) const noexcept
{
    const size_t n = mTable.size() - 1;
    const size_t k = static_cast<size_t>(std::lower_bound(mTable.begin(), mTable.begin() + n, v) - mTable.begin());
    if (k == 0)
        return 0.f;
    // Above the last entry k is the appended copy: d is 0 and the result +infinity, which
    // the holder clamps to 1.
    const float d = mTable[k] - mTable[k - 1];
    return (static_cast<float>(k - 1) * d + v - mTable[k - 1]) / (static_cast<float>(n - 1) * d);
}

void TablePotardMapping::MapBlock(float* values, int count) const noexcept
{
    for (int i = 0; i < count; ++i)
        values[i] = TablePotardMapping::Map(values[i]);
}

} // namespace Volmane::MappingTools
