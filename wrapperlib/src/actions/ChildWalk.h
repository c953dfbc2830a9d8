#pragma once
// Walking the children of a description node after control-node expansion (loops, conditions,
// templates, arrays of the GUI description language). The expansion belongs to the GUI
// builder; until a build provides it (SetControlNodeExpander), the walk hands plain children
// on and refuses control nodes with a clear error, so a file that needs the expansion is never
// read as if it had none.
#include <cstdint>
#include <functional>
#include <string_view>

#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::WrapperLib {

// Expansion flags: bit 1 mirror numeric loop variables, bit 2 time loops, bit 4 arrays
// forbidden.
enum ExpansionFlag : int32_t {
    eExpandMirrorNumeric = 1,
    eExpandTimed = 2,
    eExpandNoArrays = 4,
};

using ChildCallback = std::function<void(XMLUtils::Node*)>;
// (node, constants, tag filter, callback, flags): calls the callback for every content node
// the children of node expand to, in document order, filtered by tag when the filter is not
// empty.
using ControlNodeExpander = std::function<void(const XMLUtils::Node*, XMLUtils::ConstantTable&, std::string_view,
                                               const ChildCallback&, int32_t)>;

// Installs the GUI builder's expansion (an empty function restores the fallback).
void SetControlNodeExpander(ControlNodeExpander inExpander);

void ExpandControlNodes(const XMLUtils::Node* inNode, XMLUtils::ConstantTable& ioConstants, std::string_view inTag,
                        const ChildCallback& inCallback, int32_t inFlags);
inline void ForEachExpandedChild(const XMLUtils::Node* inNode, XMLUtils::ConstantTable& ioConstants,
                                 const ChildCallback& inCallback, int32_t inFlags)
{
    ExpandControlNodes(inNode, ioConstants, {}, inCallback, inFlags);
}

} // namespace Volmane::WrapperLib
