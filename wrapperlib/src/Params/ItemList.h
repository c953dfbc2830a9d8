#pragma once
// The items of a discrete parameter: the texts the user chooses from and, for each, the value
// sent to the engine. Lists are owned by a slot's descriptor table and shared by reference
// between the parameters that use them.
#include <cstdint>
#include <string>
#include <vector>

namespace Volmane::WrapperLib {

struct ItemList {
    // The longest item text accepted.
    static constexpr size_t kMaxItemLength = 256;

    // The item texts, in order.
    std::vector<std::string> mItems;
    // The engine value of each item. A list may hold texts only: an item without a value then
    // stands for its position.
    std::vector<int32_t> mValues;
    // True while every engine value is the item's position (no item gave an explicit value).
    bool mAutoValues = true;

    size_t GetItemCount() const { return mItems.size(); }
    // The engine value of item inIndex: its value, else its position.
    int32_t GetEngineValue(size_t inIndex) const
    {
        return inIndex < mValues.size() ? mValues[inIndex] : static_cast<int32_t>(inIndex);
    }

    // Appends inOther's texts, and its values offset by the number of values held before.
    // Either list carrying explicit engine values throws "Can't use item_list with
    // processor_value attributes when it's not the only node.".
    void Append(const ItemList& inOther);

    // The shared empty list, the list of every parameter that has none.
    static const ItemList& Empty();
};

// The item a normalised value selects in a list of inCount items: trunc(count × value) computed
// in float, limited to 0..count - 1 (0 for an empty list and for NaN).
inline uint32_t ItemIndexOf(float inNormalised, size_t inCount)
{
    if (inCount == 0)
        return 0;
    const float scaled = static_cast<float>(inCount) * inNormalised;
    if (!(scaled > 0.f))
        return 0;
    if (scaled >= static_cast<float>(inCount))
        return static_cast<uint32_t>(inCount - 1);
    return static_cast<uint32_t>(scaled);
}

// The normalised value of item inIndex of a list of inCount items: index / (count - 1), 0 when
// the list has fewer than two items.
inline float ItemIndexToValue(size_t inIndex, size_t inCount)
{
    return inCount > 1 ? static_cast<float>(inIndex) / static_cast<float>(inCount - 1) : 0.f;
}

} // namespace Volmane::WrapperLib
