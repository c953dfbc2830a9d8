// The shared registry: components, actions and sample memories by title, the connection ends
// read through it, the item_list expansion and the list attributes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using Volmane::JuceVolmaneLib::DeclarativeUI::ISmartComponentListener;
using Volmane::JuceVolmaneLib::DeclarativeUI::Signals;
using Volmane::JuceVolmaneLib::DeclarativeUI::Slots;
using Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent;
using testsupport::kNothingThrown;
using testsupport::ThrownMessage;

namespace {

class Knob : public SmartComponent {
public:
    using SmartComponent::SmartComponent;
};

// An action with signals and slots, and one with neither.
class WiredAction : public ISmartComponentListener, public Signals, public Slots {
public:
    using ISmartComponentListener::ISmartComponentListener;
};
class QuietAction : public ISmartComponentListener {
public:
    using ISmartComponentListener::ISmartComponentListener;
};

} // namespace

TEST(SharedRegistry, SignalSourcesAndSlotTargets)
{
    Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    SmartComponent both("Both");
    SmartComponent panel("Panel");
    WiredAction wired("Both");
    WiredAction onlyAction("Wired");
    QuietAction quiet("Quiet");
    Signals memory;
    shared.RegisterComponent("Both", &both);
    shared.RegisterComponent("Panel", &panel);
    shared.RegisterAction("Both", &wired);
    shared.RegisterAction("Wired", &onlyAction);
    shared.RegisterAction("Quiet", &quiet);
    shared.AddSampleMemory({"Memory", 0, &memory});

    EXPECT_EQ(shared.GetSignalSource("Both"), static_cast<Signals*>(&both)); // the component wins
    EXPECT_EQ(shared.GetSlotTarget("Both"), static_cast<Slots*>(&both));
    EXPECT_EQ(shared.GetSignalSource("Wired"), static_cast<Signals*>(&onlyAction));
    EXPECT_EQ(shared.GetSignalSource("Memory"), &memory);
    EXPECT_EQ(ThrownMessage([&] { shared.GetSlotTarget("Memory"); }), "'Memory' not found in components and actions.");
    EXPECT_EQ(ThrownMessage([&] { shared.GetSignalSource("Quiet"); }), "Action 'Quiet' can't send signals.");
    EXPECT_EQ(ThrownMessage([&] { shared.GetSlotTarget("Quiet"); }), "Action 'Quiet' can't receive signals.");
    EXPECT_EQ(ThrownMessage([&] { shared.GetSignalSource("None"); }), "'None' not found in components and actions.");
}

TEST(SharedRegistry, RequiredComponents)
{
    Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    SmartComponent panel("Panel");
    Knob knob("Knob");
    shared.RegisterComponent("Panel", &panel);
    shared.RegisterComponent("Knob", &knob);
    EXPECT_EQ(shared.GetRequiredComponent("Panel"), &panel);
    EXPECT_EQ(shared.GetRequiredComponentAs<Knob>("Knob"), &knob);
    EXPECT_EQ(ThrownMessage([&] { shared.GetRequiredComponent("Gone", "Meter", "Needed for the level."); }),
              "[Meter] Mandatory component Gone not found. Needed for the level.");
    EXPECT_EQ(ThrownMessage([&] { shared.GetRequiredComponent("Gone"); }), "Mandatory component Gone not found.");
    EXPECT_EQ(ThrownMessage([&] { shared.GetRequiredComponentAs<Knob>("Panel", "", "Must be a Knob."); }),
              "Mandatory component Panel has wrong type. Must be a Knob.");
}

TEST(SharedRegistry, ConnectionEnds)
{
    Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    shared.SetSyntaxVersion(2);
    shared.AddStringConstant("WHO", "Panel", false);
    SmartComponent panel("Panel");
    shared.RegisterComponent("Panel", &panel);

    struct Case {
        const char* xml;
        std::string thrown;
        bool found;
    };
    const Case signalCases[] = {
        {R"(<connect/>)", kNothingThrown, false},
        {R"(<connect signal="" src=""/>)", kNothingThrown, false},
        {R"(<connect signal="clicked"/>)", "connect: can't have attribute signal without attribute src.", false},
        {R"(<connect src="Panel"/>)", "connect: can't have attribute src without attribute signal.", false},
        {R"(<connect signal="clicked" src="${WHO}"/>)", kNothingThrown, true},
        {R"(<connect signal="clicked" src="Gone"/>)", "'Gone' not found in components and actions.", false},
    };
    for (const Case& c : signalCases) {
        Fragment fragment(c.xml);
        std::string signal;
        std::string source;
        Signals* found = nullptr;
        EXPECT_EQ(ThrownMessage([&] { found = shared.ReadSignalAttributes(fragment.Root(), signal, source); }), c.thrown)
            << c.xml;
        EXPECT_EQ(found != nullptr, c.found) << c.xml;
    }
    const Case slotCases[] = {
        {R"(<converter/>)", kNothingThrown, false},
        {R"(<converter dest="Panel"/>)", "converter: can't have attribute dest without attribute slot.", false},
        {R"(<converter slot="Show"/>)", "converter: can't have attribute slot without attribute dest.", false},
        {R"(<converter dest="${WHO}" slot="Show"/>)", kNothingThrown, true},
    };
    for (const Case& c : slotCases) {
        Fragment fragment(c.xml);
        std::string slot;
        std::string target;
        Slots* found = nullptr;
        EXPECT_EQ(ThrownMessage([&] { found = shared.ReadSlotAttributes(fragment.Root(), slot, target); }), c.thrown)
            << c.xml;
        EXPECT_EQ(found != nullptr, c.found) << c.xml;
        if (c.found) {
            EXPECT_EQ(slot, "Show");
            EXPECT_EQ(target, "Panel");
        }
    }

    // A registry that answers none for an unknown title gets the connector's own message.
    XMLUtils::ConstantTable table;
    Fragment fragment(R"(<connect signal="clicked" src="Gone"/>)");
    std::string signal;
    std::string source;
    EXPECT_EQ(ThrownMessage([&] { table.ReadSignalAttributes(fragment.Root(), signal, source); }),
              "connect: Connector src (Gone) not found on component or listener");
}

TEST(SharedRegistry, ItemListsOfDiscreteParameters)
{
    TestBuilder builder;
    builder.parameters[4] = {{"Saw", "Square", "Sine"}, 0};
    builder.parameters[5] = {{}, 0};
    SShared& shared = builder.GetShared();
    EXPECT_EQ(shared.SubstituteText("item_list(4)"), "Saw,Square,Sine");
    EXPECT_EQ(ThrownMessage([&] { shared.SubstituteText("item_list(5)"); }),
              "item_list(param) needs a discrete parameter. 5 is not discrete.");
    // Not ending with ")": substitution only; the constants alone do not expand it.
    EXPECT_EQ(shared.SubstituteText("item_list(4"), "item_list(4");
    EXPECT_EQ(shared.SubstituteConstants("item_list(4)"), "item_list(4)");
    const int made = builder.controllersMade;
    // "item_list()" asks for the empty name: no such parameter, no items.
    EXPECT_EQ(ThrownMessage([&] { shared.SubstituteText("item_list()"); }),
              "item_list(param) needs a discrete parameter.  is not discrete.");
    EXPECT_EQ(builder.controllersMade, made + 1);

    // A loop over a parameter's items.
    Fragment fragment(R"x(<panel><for src="W" in="item_list(4)"><osc title="W"/></for></panel>)x");
    EXPECT_EQ(Expand(shared, fragment.Root()), (std::vector<std::string>{"osc Saw", "osc Square", "osc Sine"}));
}

TEST(SharedRegistry, ListAttributes)
{
    TestBuilder builder;
    SShared& shared = builder.GetShared();
    shared.AddStringConstant("PAIR", "red;FF00FF00", false);
    Fragment node(R"(<meter colours="PAIR" names="a,b;c"/>)");
    EXPECT_EQ(shared.GetListAttribute("names", node.Root(), nullptr, ",;"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(shared.GetListAttribute("absent", node.Root(), nullptr, ",").empty());
    const std::vector<juce::Colour> colours = shared.GetColourListAttribute("colours", node.Root(), nullptr, ";");
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_EQ(colours[0].getARGB(), 0xFFFF0000u);
    EXPECT_EQ(colours[1].getARGB(), 0xFF00FF00u);
}

TEST(SharedRegistry, ListenersAndComponentsForgetEachOther)
{
    Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
    auto knob = std::make_unique<SmartComponent>("Knob");
    struct Recorder : ISmartComponentListener {
        using ISmartComponentListener::ISmartComponentListener;
        void onSmartComponentDeleted(SmartComponent* inComponent) override { deleted.push_back(inComponent); }
        std::vector<SmartComponent*> deleted;
    };
    Recorder recorder("Knob_Listener");
    {
        QuietAction early("Early");
        SmartComponent::AddListeners(knob.get(), &early);
        SmartComponent::AddListeners(knob.get(), &recorder);
        EXPECT_EQ(knob->GetListeners().size(), 2u);
    }
    // The listener destroyed first took itself off the component.
    EXPECT_EQ(knob->GetListeners().size(), 1u);
    SmartComponent* address = knob.get();
    knob.reset();
    EXPECT_EQ(recorder.deleted, (std::vector<SmartComponent*>{address}));
    EXPECT_TRUE(recorder.GetWatchedComponents().empty());
}
