// The "connect" and "multi_connect" elements of a GUI description.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidxml.hpp>

#include "basictools/CException.h"
#include "jucevolmanelib/src/Utils/ConnectElements.h"
#include "jucevolmanelib/src/Utils/Signals.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ThrownMessage.h"

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::SizeIs;
using testsupport::ThrownMessage;

namespace {

// A component or action: publishes "changed" (int) and, unless told otherwise, offers the
// slots "SetValue" (int) and "Refresh" (no argument), recording what reaches it.
class Widget : public Signals, public Slots {
public:
    explicit Widget(std::string title, bool withSlots = true) : mTitle(std::move(title))
    {
        RegisterSignal<void(int)>("changed", &changed);
        if (withSlots) {
            RegisterSlot<void(int)>("SetValue", [this](int v) { received.push_back(v); });
            RegisterSlot<void()>("Refresh", [this] { received.push_back(-1); });
        }
    }

    SignalOf<e_void_int> changed;
    std::vector<int> received;

private:
    std::string mTitle;
};

// The registry, with components and actions in table order.
class Registry : public Volmane::JuceVolmaneLib::BasicShared {
public:
    explicit Registry(std::function<Widget*(const std::string&)> find) : mFind(std::move(find)) {}

    Signals* GetSignalSource(const std::string& title) override
    {
        if (Widget* widget = mFind(title))
            return widget;
        if (noneForUnknown)
            return nullptr;
        VOLMANE_THROW("'" + title + "' not found in components and actions.");
    }
    Slots* GetSlotTarget(const std::string& title) override
    {
        targetsAsked.push_back(title);
        if (Widget* widget = mFind(title))
            return widget;
        if (noneForUnknown)
            return nullptr;
        VOLMANE_THROW("'" + title + "' not found in components and actions.");
    }

    bool noneForUnknown = false; // a registry that answers none instead of throwing
    std::vector<std::string> targetsAsked;

private:
    std::function<Widget*(const std::string&)> mFind;
};

// The builder and its registry.
class Context : public IConnectElementContext {
public:
    Widget& AddComponent(const std::string& title, bool withSlots = true)
    {
        mComponents.emplace_back(title, std::make_unique<Widget>(title, withSlots));
        return *mComponents.back().second;
    }
    Widget& AddAction(const std::string& title, bool withSlots = true)
    {
        mActions.emplace_back(title, std::make_unique<Widget>(title, withSlots));
        return *mActions.back().second;
    }

    int32_t GetSlotNumber() const override { return slotNumber; }
    Volmane::JuceVolmaneLib::BasicShared& GetShared() override { return constants; }
    Signals* FindComponentOrActionSignals(const std::string& title) override { return Find(title); }
    void ForEachComponent(const std::function<void(const std::string&, Slots&)>& visit) override
    {
        for (auto& [title, widget] : mComponents)
            visit(title, *widget);
    }
    void ForEachActionWithSlots(const std::function<void(const std::string&, Slots&)>& visit) override
    {
        for (auto& [title, widget] : mActions)
            visit(title, *widget);
    }

    Widget* Find(const std::string& title)
    {
        for (auto* table : {&mComponents, &mActions})
            for (auto& [name, widget] : *table)
                if (name == title)
                    return widget.get();
        return nullptr;
    }

    int32_t slotNumber = 0;
    Registry constants{[this](const std::string& title) { return Find(title); }};

private:
    std::vector<std::pair<std::string, std::unique_ptr<Widget>>> mComponents;
    std::vector<std::pair<std::string, std::unique_ptr<Widget>>> mActions;
};

// One parsed element.
class Element {
public:
    explicit Element(const std::string& xml) : mText(xml.begin(), xml.end())
    {
        mText.push_back('\0');
        mDocument.parse<0>(mText.data());
    }
    const XMLUtils::Node* Node() const { return mDocument.first_node(); }

private:
    std::vector<char> mText;
    rapidxml::xml_document<char> mDocument;
};

std::string Connect(Context& context, const std::string& xml)
{
    const Element element(xml);
    return ThrownMessage([&] { EXPECT_TRUE(ConnectSignalToSlot(context, element.Node())); });
}

std::string MultiConnect(Context& context, const std::string& xml)
{
    const Element element(xml);
    return ThrownMessage([&] { EXPECT_TRUE(BuildMultiConnectNode(context, element.Node())); });
}

} // namespace

TEST(ConnectElement, ConnectsOneSourceToOneDestination)
{
    Context context;
    Widget& knob = context.AddComponent("Knob");
    Widget& label = context.AddComponent("Label");
    context.constants.AddStringConstant("SLOT", "SetValue", false);
    EXPECT_EQ(Connect(context, R"x(<connect src="Knob" signal="changed" dest="Label" slot="SLOT($1)"/>)x"),
              testsupport::kNothingThrown);
    knob.changed(5);
    EXPECT_THAT(label.received, ElementsAre(5));
}

TEST(ConnectElement, FailuresThrowTheirTexts)
{
    struct Case {
        std::string xml;
        std::string message;
    };
    const std::vector<Case> cases = {
        {R"x(<connect signal="changed" dest="Label" slot="SetValue"/>)x",
         "connect: can't have attribute signal without attribute src."},
        {R"x(<connect src="Knob" dest="Label" slot="SetValue"/>)x",
         "connect: can't have attribute src without attribute signal."},
        {R"x(<connect src="Nobody" signal="changed" dest="Label" slot="SetValue"/>)x",
         "'Nobody' not found in components and actions."},
        {R"x(<connect src="Knob" signal="changed" dest="Label"/>)x", "Attribute (slot) required not defined"},
        {R"x(<connect src="Knob" signal="changed" slot="SetValue"/>)x", "Attribute (dest) required not defined"},
        {R"x(<connect src="Knob" signal="changed" dest="Label" slot="SetText"/>)x",
         "Cannot connect signal changed from component  (Knob) to slot SetText for component (Label)"},
        {R"x(<connect src="Knob" signal="changed" dest="Label" slot="SetValue" subname="yes"/>)x",
         "Invalid argument for attribute subname in node subname: required one of 0, false, 1, true instead of : "
         "yes"},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        Context context;
        context.AddComponent("Knob");
        context.AddComponent("Label");
        EXPECT_EQ(Connect(context, c.xml), c.message) << c.xml;
    }
}

TEST(ConnectElement, EndsTheRegistryDoesNotFindAreNamed)
{
    Context context;
    context.constants.noneForUnknown = true;
    context.AddComponent("Knob");
    EXPECT_EQ(Connect(context, R"x(<connect src="Nobody" signal="changed" dest="Knob" slot="SetValue"/>)x"),
              "connect: Connector src (Nobody) not found on component or listener");
    EXPECT_EQ(Connect(context, R"x(<connect src="Knob" signal="changed" dest="Nobody" slot="SetValue"/>)x"),
              "connect: Connector dest (Nobody) not found on component or listener");
}

TEST(ConnectElement, WithoutSignalAndSourceIsLoggedAndSkipped)
{
    testsupport::LogCapture log;
    Context context;
    Widget& label = context.AddComponent("Label");
    EXPECT_EQ(Connect(context, R"x(<connect dest="Label" slot="SetValue"/>)x"), testsupport::kNothingThrown);
    EXPECT_THAT(log.With("[connect] neither signal nor src: nothing is connected to slot SetValue of Label"),
                SizeIs(1));
    EXPECT_THAT(context.constants.targetsAsked, IsEmpty());
    EXPECT_THAT(label.received, IsEmpty());
}

TEST(ConnectElement, StarReachesEveryComponentAndTheActionsThatHaveTheSlot)
{
    Context context;
    Widget& button = context.AddComponent("Button");
    Widget& knob = context.AddComponent("Knob");
    Widget& withSlot = context.AddAction("Converter");
    Widget& withoutSlot = context.AddAction("Counter", false);
    EXPECT_EQ(Connect(context, R"x(<connect src="Button" signal="changed" dest="*" slot="SetValue"/>)x"),
              testsupport::kNothingThrown);
    button.changed(3);
    EXPECT_THAT(button.received, ElementsAre(3)); // the source is a component too
    EXPECT_THAT(knob.received, ElementsAre(3));
    EXPECT_THAT(withSlot.received, ElementsAre(3));
    EXPECT_THAT(withoutSlot.received, IsEmpty());

    // Actions match only a bare slot name; components take any expression.
    Context expressions;
    Widget& source = expressions.AddComponent("Source");
    Widget& action = expressions.AddAction("Action");
    EXPECT_EQ(Connect(expressions, R"x(<connect src="Source" signal="changed" dest="*" slot="SetValue(7)"/>)x"),
              testsupport::kNothingThrown);
    source.changed(1);
    EXPECT_THAT(source.received, ElementsAre(7));
    EXPECT_THAT(action.received, IsEmpty());
}

TEST(ConnectElement, StarFailsOnAComponentWithoutTheSlot)
{
    Context context;
    context.AddComponent("Button");
    context.AddComponent("Frame", false);
    EXPECT_EQ(Connect(context, R"x(<connect src="Button" signal="changed" dest="*" slot="SetValue"/>)x"),
              "Cannot connect signal changed from component  (Button) to slot SetValue for component (Frame)");
}

TEST(ConnectElement, SubnameReachesTheTitlesThatContainTheText)
{
    Context context;
    context.constants.SetSyntaxVersion(2);
    context.constants.AddStringConstant("on", "true", false);
    Widget& source = context.AddComponent("Source");
    Widget& osc1 = context.AddComponent("Osc1");
    Widget& lfoOsc = context.AddComponent("LFO Osc");
    Widget& filter = context.AddComponent("Filter");
    Widget& action = context.AddAction("OscAction");
    Widget& other = context.AddAction("Other");
    EXPECT_EQ(Connect(context, R"x(<connect src="Source" signal="changed" dest="Osc" subname="${on}" slot="SetValue"/>)x"),
              testsupport::kNothingThrown);
    source.changed(1);
    EXPECT_THAT(osc1.received, ElementsAre(1));
    EXPECT_THAT(lfoOsc.received, ElementsAre(1));
    EXPECT_THAT(action.received, ElementsAre(1));
    EXPECT_THAT(filter.received, IsEmpty());
    EXPECT_THAT(other.received, IsEmpty());
    EXPECT_THAT(source.received, IsEmpty());
}

TEST(ConnectElement, OptionalSourcesAreSkippedInAPartSlot)
{
    Context context;
    Widget& tutorial = context.AddComponent("Tutorial");
    Widget& label = context.AddComponent("Label");
    const std::string xml = R"x(<connect src="Tutorial" signal="changed" dest="Label" slot="SetValue"/>)x";
    context.slotNumber = 2;
    EXPECT_EQ(Connect(context, xml), testsupport::kNothingThrown);
    tutorial.changed(1);
    EXPECT_THAT(label.received, IsEmpty());
    context.slotNumber = 0;
    EXPECT_EQ(Connect(context, xml), testsupport::kNothingThrown);
    tutorial.changed(2);
    EXPECT_THAT(label.received, ElementsAre(2));

    EXPECT_TRUE(IsOptionalConnectionComponent("Smart_preset_browser"));
    EXPECT_TRUE(IsOptionalConnectionComponent("ProjectSavePopup"));
    EXPECT_FALSE(IsOptionalConnectionComponent("tutorial"));
    EXPECT_FALSE(IsOptionalConnectionComponent("Tutorial "));
}

TEST(MultiConnectElement, EverySourceToEveryDestinationInOrder)
{
    Context context;
    Widget& knob1 = context.AddComponent("Knob1");
    Widget& knob2 = context.AddComponent("Knob2");
    Widget& knob3 = context.AddComponent("Knob3");
    EXPECT_EQ(MultiConnect(context, R"x(<multi_connect signal="changed" slot="SetValue" self_connection="false">
                                         <src name="Knob1"/><src name="Knob2"/>
                                         <dest name="Knob1"/><dest name="Knob3"/>
                                       </multi_connect>)x"),
              testsupport::kNothingThrown);
    EXPECT_THAT(context.constants.targetsAsked, ElementsAre("Knob3", "Knob1", "Knob3"));
    knob1.changed(1);
    knob2.changed(2);
    EXPECT_THAT(knob1.received, ElementsAre(2));
    EXPECT_THAT(knob2.received, IsEmpty());
    EXPECT_THAT(knob3.received, ElementsAre(1, 2));
}

TEST(MultiConnectElement, SelfConnectionIsMadeUnlessRefused)
{
    Context context;
    context.constants.AddStringConstant("KNOB", "Knob1", false);
    Widget& knob = context.AddComponent("Knob1");
    EXPECT_EQ(MultiConnect(context, R"x(<multi_connect signal="changed" slot="SetValue($1)">
                                         <src name="KNOB"/><dest name="Knob1"/></multi_connect>)x"),
              testsupport::kNothingThrown);
    knob.changed(4);
    EXPECT_THAT(knob.received, ElementsAre(4));
}

TEST(MultiConnectElement, FailuresThrowTheirTexts)
{
    struct Case {
        std::string xml;
        std::string message;
        std::vector<std::string> targetsAsked;
    };
    const std::vector<Case> cases = {
        {R"x(<multi_connect signal="changed" slot="SetValue"><src name="A"/><target name="B"/></multi_connect>)x",
         "[multi_connect] Unknown node target, or missing name attribute", {}},
        {R"x(<multi_connect signal="changed" slot="SetValue"><src name="A"/><dest/></multi_connect>)x",
         "[multi_connect] Unknown node dest, or missing name attribute", {}},
        {R"x(<multi_connect signal="changed" slot="SetValue"><src name="A"/></multi_connect>)x",
         "[multi_connect] Missing sources or destinations", {}},
        {R"x(<multi_connect signal="changed" slot="SetValue"><dest name="A"/></multi_connect>)x",
         "[multi_connect] Missing sources or destinations", {}},
        {R"x(<multi_connect signal="changed"><src name="A"/><dest name="B"/></multi_connect>)x",
         "Attribute (slot) required not defined", {}},
        {R"x(<multi_connect signal="changed" slot="SetValue"><src name="Z"/><dest name="B"/></multi_connect>)x",
         "[multi_connect] Connector src (Z) not found on component or listener", {}},
        {R"x(<multi_connect signal="changed" slot="SetValue"><src name="A"/><dest name="B"/><dest name="Y"/></multi_connect>)x",
         "'Y' not found in components and actions.", {"B", "Y"}},
        {R"x(<multi_connect signal="changed" slot="SetValue"><src name="A"/><dest name="B"/><dest name="Bare"/></multi_connect>)x",
         "[multi_connect] Cannot connect signal changed from component  (A) to slot SetValue for component (Bare)",
         {"B", "Bare"}},
    };
    for (const Case& c : cases) {
        testsupport::LogCapture log;
        Context context;
        context.AddComponent("A");
        context.AddComponent("B");
        context.AddComponent("Bare", false);
        EXPECT_EQ(MultiConnect(context, c.xml), c.message) << c.xml;
        EXPECT_EQ(context.constants.targetsAsked, c.targetsAsked) << c.xml;
    }
}

TEST(MultiConnectElement, OptionalSourceEndsTheElementInAPartSlot)
{
    Context context;
    context.slotNumber = 1;
    Widget& a = context.AddComponent("A");
    Widget& tutorial = context.AddComponent("Tutorial");
    Widget& b = context.AddComponent("B");
    EXPECT_EQ(MultiConnect(context, R"x(<multi_connect signal="changed" slot="SetValue">
                                         <src name="Tutorial"/><src name="A"/><dest name="B"/></multi_connect>)x"),
              testsupport::kNothingThrown);
    EXPECT_THAT(context.constants.targetsAsked, IsEmpty());

    EXPECT_EQ(MultiConnect(context, R"x(<multi_connect signal="changed" slot="SetValue">
                                         <src name="A"/><src name="Tutorial"/><dest name="B"/></multi_connect>)x"),
              testsupport::kNothingThrown);
    a.changed(1);
    tutorial.changed(2);
    EXPECT_THAT(b.received, ElementsAre(1));
}
