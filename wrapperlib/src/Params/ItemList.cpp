#include "wrapperlib/src/Params/ItemList.h"

#include "basictools/CException.h"

namespace Volmane::WrapperLib {

void ItemList::Append(const ItemList& inOther)
{
    if (!mAutoValues || !inOther.mAutoValues)
        VOLMANE_THROW("Can't use item_list with processor_value attributes when it's not the only node.");
    // Copies first: inOther may be this list.
    const std::vector<std::string> items = inOther.mItems;
    const std::vector<int32_t> values = inOther.mValues;
    const int32_t offset = static_cast<int32_t>(mValues.size());
    mItems.insert(mItems.end(), items.begin(), items.end());
    for (int32_t value : values)
        mValues.push_back(offset + value);
}

const ItemList& ItemList::Empty()
{
    static const ItemList empty;
    return empty;
}

} // namespace Volmane::WrapperLib
