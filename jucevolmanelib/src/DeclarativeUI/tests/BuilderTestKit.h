#pragma once
// What the builder's tests share: a builder whose parameters are fake controllers, parsed
// description fragments, and a recording callback for the control-node expansion.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "jucevolmanelib/src/testtools/FakeParameterController.h"

namespace builder_test {

using Volmane::JuceVolmaneLib::DeclarativeUI::SShared;
using Volmane::JuceVolmaneLib::DeclarativeUI::UIBuilder;
using XMLUtils::Node;

// A fake parameter: its items and its current item.
struct FakeParameter {
    std::vector<std::string> items;
    int32_t currentItem = 0;
};

// A builder of the editor of slot 0 (or another slot) whose parameters are fakes, by id.
class TestBuilder : public UIBuilder {
public:
    explicit TestBuilder(int32_t inSlot = 0) : UIBuilder(nullptr, nullptr, inSlot) {}

    Volmane::JuceVolmaneLib::IParameterController*
    CreateParameterController(int32_t inParamId, Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent*,
                              Volmane::JuceVolmaneLib::DeclarativeUI::IViewControlled*) override
    {
        auto* controller = new Volmane::JuceVolmaneLib::TestTools::FakeParameterController(inParamId);
        if (const auto found = parameters.find(inParamId); found != parameters.end()) {
            controller->items = found->second.items;
            controller->value = controller->ValueOfItem(found->second.currentItem);
        }
        ++controllersMade;
        return controller;
    }
    void ChangeParameterIndex(Volmane::JuceVolmaneLib::IParameterController* inController, int32_t inParamId) override
    {
        inController->mParamId = inParamId;
    }

    std::map<int32_t, FakeParameter> parameters;
    int controllersMade = 0;
};

// A parsed fragment; its first element is the node the test works on.
class Fragment {
public:
    explicit Fragment(std::string inText) : mDocument(xml_tools::ParseString(std::move(inText), false)) {}
    Node* Root() const { return mDocument->GetFirstNode(); }

private:
    std::unique_ptr<Volmane::XmlTextDocument> mDocument;
};

// One line per content node the expansion hands over: its tag, then its title with the
// constants applied when it has one.
inline std::string Describe(const Node* inNode, const SShared& inShared)
{
    std::string line(XMLUtils::NameOf(inNode));
    if (const XMLUtils::Attribute* title = XMLUtils::FindAttribute("title", inNode)) {
        line += ' ';
        line += inShared.SubstituteConstants(std::string(XMLUtils::ValueOf(title)));
    }
    return line;
}

// The lines of every content node the expansion of inNode's children hands over.
inline std::vector<std::string> Expand(SShared& inShared, const Node* inNode, std::string_view inFilter = {},
                                       uint32_t inFlags = 0)
{
    std::vector<std::string> lines;
    UIBuilder::ExpandControlNodes(inNode, inShared, inFilter,
                                  [&](Node* inChild) { lines.push_back(Describe(inChild, inShared)); }, inFlags);
    return lines;
}

} // namespace builder_test

namespace builder_test {

// A builder whose component factory records each component node (its line, see Describe) and
// builds its children the same way, as the real factory walks a description.
class RecordingBuilder : public TestBuilder {
public:
    using TestBuilder::TestBuilder;

    bool BuildComponentNode(Node* inNode, Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent* inParent,
                            int32_t inDepth) override
    {
        std::string line = std::string(static_cast<size_t>(inDepth - 1) * 2, ' ') + Describe(inNode, GetShared());
        if (describeExtra)
            line += describeExtra(inNode);
        components.push_back(std::move(line));
        return BuildChildren(inNode, inParent, inDepth);
    }

    std::vector<std::string> components;
    std::function<std::string(const Node*)> describeExtra;
};

} // namespace builder_test
