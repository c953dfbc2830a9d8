#include "wrapperlib/src/actions/ChildWalk.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

namespace {

std::mutex& ExpanderMutex()
{
    static std::mutex mutex;
    return mutex;
}

ControlNodeExpander& Expander()
{
    static ControlNodeExpander expander;
    return expander;
}

bool IsControlNode(std::string_view inTag)
{
    return inTag == "for" || inTag == "if" || inTag == "with" || inTag == "array" || inTag == "message" ||
           (inTag.size() > 9 && inTag.substr(0, 9) == "template:");
}

// Plain children only: what a file without control nodes needs.
void WalkWithoutExpansion(const XMLUtils::Node* inNode, std::string_view inTag, const ChildCallback& inCallback,
                          int32_t inFlags)
{
    for (XMLUtils::Node* child = inNode->first_node(); child != nullptr; child = child->next_sibling()) {
        const std::string_view tag = XMLUtils::NameOf(child);
        if ((tag == "replace" || tag == "group") && (inFlags & eExpandNoArrays) != 0)
            VOLMANE_THROW("<array> and <replace> nodes are not supported in this context. Use <for> instead.");
    }
    for (XMLUtils::Node* child = inNode->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view tag = XMLUtils::NameOf(child);
        if (tag == "attribute")
            continue;
        if (IsControlNode(tag) || tag == "replace" || tag == "group") {
            static std::atomic<bool> logged{false};
            if (!logged.exchange(true))
                CLog::LogText("description", LOG_ERROR,
                              "Control nodes of the GUI description language are not available in this build");
            VOLMANE_THROW("<" + std::string(tag) + "> needs the GUI description's control-node expansion, which is "
                          "not available here");
        }
        if (!inTag.empty() && tag != inTag)
            continue;
        inCallback(child);
    }
}

} // namespace

void SetControlNodeExpander(ControlNodeExpander inExpander)
{
    const std::lock_guard<std::mutex> lock(ExpanderMutex());
    Expander() = std::move(inExpander);
}

void ExpandControlNodes(const XMLUtils::Node* inNode, XMLUtils::ConstantTable& ioConstants, std::string_view inTag,
                        const ChildCallback& inCallback, int32_t inFlags)
{
    if (inNode == nullptr)
        return;
    ControlNodeExpander expander;
    {
        const std::lock_guard<std::mutex> lock(ExpanderMutex());
        expander = Expander();
    }
    if (expander)
        expander(inNode, ioConstants, inTag, inCallback, inFlags);
    else
        WalkWithoutExpansion(inNode, inTag, inCallback, inFlags);
}

} // namespace Volmane::WrapperLib
