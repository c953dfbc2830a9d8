// The built-in signals and slots of components, created on first request by name: the names
// of attribute slots, the kinds of slot they become, the effect slots and the refusals.
#include <map>
#include <thread>

#include "jucevolmanelib/src/DeclarativeUI/IViewControlled.h"
#include "jucevolmanelib/src/DeclarativeUI/tests/ComponentTestKit.h"

namespace component_test {
namespace {

using Events = std::vector<std::string>;

// The signal a record holds.
const void* SignalPointer(const SignalSlotRecord& inRecord)
{
    switch (inRecord.signature) {
    case e_void_void: return boost::any_cast<SignalOf<e_void_void>*>(inRecord.value);
    case e_void_int: return boost::any_cast<SignalOf<e_void_int>*>(inRecord.value);
    default: return boost::any_cast<SignalOf<e_void_string>*>(inRecord.value);
    }
}

class SlotsTest : public ComponentTest {
protected:
    // The slot of that name (made on demand) called with the arguments.
    template <SignalSignature S, class... A>
    void Call(SmartComponent& inComponent, const std::string& inSlot, A... inArgs)
    {
        SignalSlotRecord record;
        ASSERT_TRUE(inComponent.GetSlot(inSlot, record)) << inSlot;
        ASSERT_EQ(record.signature, S) << inSlot;
        boost::any_cast<SlotFunctionOf<S>>(record.value)(inArgs...);
    }
    SignalSignature SignatureOf(SmartComponent& inComponent, const std::string& inSlot)
    {
        SignalSlotRecord record;
        EXPECT_TRUE(inComponent.GetSlot(inSlot, record)) << inSlot;
        return record.signature;
    }
};

TEST_F(SlotsTest, SlotNamesBecomeAttributeNames)
{
    const struct {
        const char* slot;
        const char* attribute;
    } cases[] = {
        {"BgColor", "bg-color"},
        {"TextColor", "text-color"},
        {"XPos", "x-pos"},
        {"URLText", "url-text"},
        {"URL", "url"},
        {"Alpha", "alpha"},
        {"X", "x"},
        {"alpha", "alpha"},
        {"BgImageHover", "bg-image-hover"},
        {"HoverBgColor", "hover-bg-color"},
        {"IsOpaque", "is-opaque"},
        {"ABCd", "ab-cd"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartComponent::AttributeNameFromSlotName(c.slot), c.attribute) << c.slot;
}

TEST_F(SlotsTest, EveryBuiltInSignalIsMadeOnceWithItsSignature)
{
    SmartComponent knob("Knob");
    const std::map<std::string, SignalSignature> expected = {
        {"ComponentChanged", e_void_string}, {"MouseDown", e_void_string},       {"MouseDownVoid", e_void_void},
        {"MouseUpVoid", e_void_void},        {"MouseClick", e_void_int},          {"MouseDoubleClickVoid", e_void_void},
        {"MouseHover", e_void_int},          {"IsVisible", e_void_void},          {"IsNotVisible", e_void_void},
        {"SwitchToVisible", e_void_void},    {"SwitchToNotVisible", e_void_void}, {"HeightChanged", e_void_int},
        {"WidthChanged", e_void_int},        {"ComponentDraggedY", e_void_int},   {"TextChanged", e_void_string},
        {"TextChangedVoid", e_void_void},    {"VisibilityChanged", e_void_int},   {"IsShown", e_void_int},
        {"EnablementChanged", e_void_int},   {"NewTooltipMessage", e_void_string},
    };
    ASSERT_EQ(expected.size(), static_cast<size_t>(SmartComponent::kBuiltInSignalCount));
    for (const auto& [name, signature] : expected) {
        SignalSlotRecord first;
        SignalSlotRecord second;
        ASSERT_TRUE(knob.GetSignal(name, first)) << name;
        ASSERT_TRUE(knob.GetSignal(name, second)) << name;
        EXPECT_EQ(first.signature, signature) << name;
        EXPECT_EQ(SignalPointer(first), SignalPointer(second)) << name;
    }
    SignalSlotRecord unknown;
    EXPECT_FALSE(knob.GetSignal("NoSuchSignal", unknown));
    EXPECT_FALSE(Log().With("this signal has not been created: NoSuchSignal").empty());
}

TEST_F(SlotsTest, SignalsFollowTheComponent)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50'/>");
    SignalLog log;
    for (const char* name : {"HeightChanged", "WidthChanged", "TextChanged", "TextChangedVoid", "EnablementChanged",
                             "ComponentDraggedY", "MouseDoubleClickVoid"})
        ASSERT_TRUE(log.Listen(*knob, name));
    knob->setSize(120, 60);
    knob->SetText("Hi");
    knob->SetText("Hi"); // the same text again: nothing
    knob->setEnabled(false);
    knob->mouseDrag(EventOn(*knob, 3.0f, 7.0f));
    knob->mouseDoubleClick(EventOn(*knob));
    EXPECT_EQ(log.lines, (Events{"HeightChanged 60", "WidthChanged 120", "TextChanged Hi", "TextChangedVoid",
                                 "EnablementChanged 0", "ComponentDraggedY 7", "MouseDoubleClickVoid"}));
}

TEST_F(SlotsTest, StateSlotsActOnTheComponent)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50'/>");
    Call<e_void_int>(*knob, "SetDisabled", 0);
    EXPECT_TRUE(knob->isEnabled());
    Call<e_void_int>(*knob, "SetDisabled", 7);
    EXPECT_FALSE(knob->isEnabled());
    Call<e_void_int>(*knob, "SetEnabled", 1);
    EXPECT_TRUE(knob->isEnabled());
    Call<e_void_void>(*knob, "SetDisabledVoid");
    EXPECT_FALSE(knob->isEnabled());
    Call<e_void_void>(*knob, "SetEnabledVoid");

    bool self = false;
    bool children = false;
    Call<e_void_int>(*knob, "SetNotInterceptMouseClickAllowClickOnChildren", -1);
    knob->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);
    Call<e_void_int>(*knob, "SetNotInterceptMouseClickAllowClickOnChildren", 0);
    knob->getInterceptsMouseClicks(self, children);
    EXPECT_TRUE(self);
    Call<e_void_int>(*knob, "SetInterceptMouseClick", 0);
    knob->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self || children);
    Call<e_void_int>(*knob, "SetInterceptMouseClickAllowClickOnChildren", 0);
    knob->getInterceptsMouseClicks(self, children);
    EXPECT_FALSE(self);
    EXPECT_TRUE(children);

    Call<e_void_string>(*knob, "SetTextUpperCase", std::string("abc 12 x\xC3\xA9z"));
    EXPECT_EQ(knob->GetText(), "ABC 12 X\xC3\xA9Z");
    Call<e_void_int>(*knob, "SetAlpha", 51);
    EXPECT_NEAR(knob->getAlpha(), 0.2f, 0.002f);
    Call<e_void_int>(*knob, "SetHeight", 30);
    Call<e_void_int>(*knob, "SetWidth", 40);
    EXPECT_EQ(knob->getBounds(), juce::Rectangle<int>(0, 0, 40, 30));
    Call<e_void_void>(*knob, "OpenOrCloseVoid");
    EXPECT_FALSE(knob->isVisible());
    Call<e_void_void>(*knob, "OpenOrCloseVoid");
    EXPECT_TRUE(knob->isVisible());
    Call<e_void_string>(*knob, "CloseComponent", std::string("ignored"));
    EXPECT_FALSE(knob->isVisible());
    Call<e_void_int>(*knob, "TooltipDisplayOnlyParamName", 1);
    EXPECT_TRUE(knob->IsTooltipOnlyParamName());
}

TEST_F(SlotsTest, ColourSlotsReadHexadecimalArgb)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50'/>");
    Call<e_void_string>(*knob, "SetBackgroundColor", std::string("FF102030"));
    Call<e_void_string>(*knob, "SetTextColor", std::string("0x80FF0000"));
    Call<e_void_string>(*knob, "SetBorderColor", std::string("not a colour"));
    Call<e_void_string>(*knob, "SetForegroundColor", std::string("40000000"));
    Call<e_void_string>(*knob, "SetTextDisableColor", std::string("FF00FF00"));
    Call<e_void_int>(*knob, "DisplayBorder", 1);
    Call<e_void_int>(*knob, "SetUnderlined", 1);
    EXPECT_EQ(knob->GetBackground().GetColour(), juce::Colour(0xFF102030u));
    EXPECT_EQ(knob->GetTextPart().GetColour(), juce::Colour(0x80FF0000u));
    EXPECT_EQ(knob->GetBorder().GetColour(), juce::Colour(0x00FFFFFFu)); // the parser's default
    EXPECT_EQ(knob->GetForeground().GetColour(), juce::Colour(0x40000000u));
    EXPECT_EQ(knob->GetDisabledDrawable().GetTextPart().GetColour(), juce::Colour(0xFF00FF00u));
    EXPECT_TRUE(knob->HasBorder());
    EXPECT_TRUE(knob->GetTextPart().IsUnderlined());
}

TEST_F(SlotsTest, SimulatedClicksAndHoversGoThroughTheMouseHandlers)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50'/>");
    RecordingListener listener;
    SmartComponent::AddListeners(knob, &listener);
    Call<e_void_void>(*knob, "SimulateMouseClick");
    Call<e_void_int>(*knob, "SimulateMouseHover", 1);
    EXPECT_TRUE(knob->IsHovered());
    Call<e_void_int>(*knob, "SimulateMouseHover", 0);
    EXPECT_FALSE(knob->IsHovered());
    Call<e_void_void>(*knob, "SimulateMouseDown");
    EXPECT_EQ(listener.events, (Events{"down Knob", "clicked Knob", "up Knob", "enter Knob", "exit Knob", "down Knob"}));
}

TEST_F(SlotsTest, EffectSlotsNameExistingEffectsFromOne)
{
    SmartComponent* knob = Add("<c title='Knob' x='10' y='10' w='100' h='50' bg-color='white' "
                               "fx1='drop-shadow' fx2='inner-shadow'/>");
    ASSERT_NE(knob->GetEffects(), nullptr);
    ASSERT_EQ(knob->GetEffects()->GetEffects().size(), 2u);
    SignalSlotRecord record;
    EXPECT_FALSE(knob->GetSlot("ActivateComponentFX_0", record));
    EXPECT_FALSE(knob->GetSlot("ActivateComponentFX_3", record));
    Call<e_void_int>(*knob, "ActivateComponentFX_2", 0);
    EXPECT_TRUE(knob->GetEffects()->GetEffects()[0]->IsOn());
    EXPECT_FALSE(knob->GetEffects()->GetEffects()[1]->IsOn());
    Call<e_void_int>(*knob, "ActivateComponentFX_2", 3);
    EXPECT_TRUE(knob->GetEffects()->GetEffects()[1]->IsOn());
}

TEST_F(SlotsTest, AttributeSlotsTakeTheKindOfTheirAttribute)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50'/>");
    EXPECT_EQ(SignatureOf(*knob, "SetBgColor"), e_void_string);
    EXPECT_EQ(SignatureOf(*knob, "SetBgImageMarginX"), e_void_double);
    EXPECT_EQ(SignatureOf(*knob, "SetTooltip"), e_void_string);
    EXPECT_EQ(SignatureOf(*knob, "SetIsOpaque"), e_void_int);
    EXPECT_EQ(SignatureOf(*knob, "SetX"), e_void_int);
    EXPECT_EQ(SignatureOf(*knob, "SetURL"), e_void_string);

    Call<e_void_string>(*knob, "SetBgColor", std::string("FF336699"));
    EXPECT_EQ(knob->GetBackground().GetColour(), juce::Colour(0xFF336699u));
    Call<e_void_int>(*knob, "SetX", 12);
    EXPECT_EQ(knob->getX(), 12);
    Call<e_void_double>(*knob, "SetBgImageMarginX", 2.5);
    EXPECT_FLOAT_EQ(knob->GetImageMarginX(), 2.5f);
    Call<e_void_string_int>(*knob, "SetAttributeInt", std::string("y"), 7);
    EXPECT_EQ(knob->getY(), 7);
    Call<e_void_string_double>(*knob, "SetAttributeDouble", std::string("alpha-hit-test-threshold"), 0.75);
    EXPECT_FLOAT_EQ(knob->GetAlphaHitTestThreshold(), 0.75f);
    Call<e_void_string_string>(*knob, "SetAttributeStr", std::string("tooltip"), std::string("Cutoff"));
    EXPECT_EQ(knob->GetTooltipText(), "Cutoff");
    Call<e_void_string_string>(*knob, "SetAttributeColor", std::string("hover-color"), std::string("FF00FF00"));
    EXPECT_EQ(knob->GetHoverColour(), juce::Colour(0xFF00FF00u));

    // A missing attribute at call time is logged; a value of the wrong kind is logged, never thrown.
    Call<e_void_string_int>(*knob, "SetAttributeInt", std::string("nothing"), 1);
    EXPECT_FALSE(Log().With("Slot SetAttributeInt: attribute 'nothing' not found in component Knob").empty());
    Call<e_void_string_string>(*knob, "SetAttributeStr", std::string("x"), std::string("twelve"));
    EXPECT_FALSE(Log().With("Component Knob: SetAttributeStr failed").empty());
    EXPECT_EQ(knob->getX(), 12);
}

TEST_F(SlotsTest, UnknownShortAndReadOnlyAttributeSlotsAreRefused)
{
    struct Typed : SmartComponent {
        using SmartComponent::SmartComponent;
        const AttributeRegistry& GetAttributes() const override
        {
            static const AttributeRegistry registry = [] {
                AttributeRegistry r("typed", SmartComponent::GetSmartComponentAttributes());
                r.AddConstantAttribute("type", AttributeValue(std::string("typed")));
                return r;
            }();
            return registry;
        }
    } knob("Knob");
    SignalSlotRecord record;
    EXPECT_FALSE(knob.GetSlot("SetNothing", record));
    EXPECT_FALSE(Log().With("Slot SetNothing: attribute 'nothing' not found in component 'Knob'").empty());
    EXPECT_FALSE(knob.GetSlot("SetType", record));
    EXPECT_FALSE(Log().With("Slot SetType: attribute 'type' is read only in component 'Knob'").empty());
    EXPECT_FALSE(knob.GetSlot("Set", record));
    EXPECT_FALSE(knob.GetSlot("Se", record));
    EXPECT_FALSE(knob.GetSlot("Xyz", record));
    EXPECT_FALSE(Log().With("this slot has not been created: Set").empty());
}

// A binding that offers one signal and one slot of its own.
class OwnNamesView : public IViewControlled {
public:
    explicit OwnNamesView(SmartComponent* inComponent) : IViewControlled(inComponent) {}
    void UpdateViewFromModel(int32_t) override {}
    bool RegisterMissingSignal(SmartComponent& inOwner, const std::string& inName) override
    {
        if (inName != "ParameterValueChanged")
            return false;
        inOwner.RegisterSignal<void(double)>(inName, &signal);
        return true;
    }
    bool RegisterMissingSlot(SmartComponent& inOwner, const std::string& inName) override
    {
        if (inName != "SetParamValue")
            return false;
        inOwner.RegisterSlot<void(double)>(inName, [this](double v) { received = v; });
        return true;
    }
    SignalOf<e_void_double> signal;
    double received = 0.0;
};

TEST_F(SlotsTest, NamesTheComponentDoesNotKnowGoToItsBinding)
{
    SmartComponent knob("Knob");
    OwnNamesView view(&knob);
    SignalSlotRecord record;
    ASSERT_TRUE(knob.GetSignal("ParameterValueChanged", record));
    EXPECT_EQ(record.signature, e_void_double);
    Call<e_void_double>(knob, "SetParamValue", 0.25);
    EXPECT_DOUBLE_EQ(view.received, 0.25);
}

TEST_F(SlotsTest, SlotsCalledFromAnotherThreadRunOnTheMessageThread)
{
    SmartComponent* knob = Add("<c title='Knob' x='0' y='0' w='100' h='50'/>");
    struct Source : Signals {
        Source() { RegisterSignal<void(std::string)>("Text", &text); }
        SignalOf<e_void_string> text;
    } source;
    ASSERT_TRUE(SignalConnector(&source, knob).SplitSlotExpression("Text", "SetText"));
    std::thread host([&] { source.text("from the host"); });
    host.join();
    EXPECT_EQ(knob->GetText(), ""); // not yet: posted
    ASSERT_TRUE(TestTools::PumpMessagesUntil([&] { return knob->GetText() == "from the host"; }));
}

} // namespace
} // namespace component_test
