// The component's lifecycle: listeners, registries, children and bindings destroyed in either
// order, notifications that change the listener set while they run, visibility and alpha,
// the mouse and key handling, URLs, and keyboard focus through accessibility layers.
#include "jucevolmanelib/src/DeclarativeUI/IAccessibilityLayer.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewControlled.h"
#include "jucevolmanelib/src/DeclarativeUI/tests/ComponentTestKit.h"

namespace component_test {
namespace {

using Events = std::vector<std::string>;

class LifecycleTest : public ComponentTest {};

// --- Destruction in both orders -----------------------------------------------------------------

TEST_F(LifecycleTest, ComponentDestroyedFirstTellsEachListenerOnceAndIsForgotten)
{
    RecordingListener first("First_Listener");
    RecordingListener second("Second_Listener");
    auto knob = std::make_unique<SmartComponent>("Knob");
    SmartComponent::AddListeners(knob.get(), &first);
    SmartComponent::AddListeners(knob.get(), &second);
    SmartComponent::AddListeners(knob.get(), &first); // once only
    knob.reset();
    EXPECT_EQ(first.events, Events{"deleted Knob"});
    EXPECT_EQ(second.events, Events{"deleted Knob"});
    EXPECT_TRUE(first.GetWatchedComponents().empty());
    EXPECT_TRUE(second.GetWatchedComponents().empty());
}

TEST_F(LifecycleTest, ListenerDestroyedFirstLeavesTheComponent)
{
    SmartComponent knob("Knob");
    {
        RecordingListener listener;
        SmartComponent::AddListeners(&knob, &listener);
        EXPECT_EQ(knob.GetListeners().size(), 1u);
    }
    EXPECT_TRUE(knob.GetListeners().empty());
    knob.mouseDown(EventOn(knob)); // nobody left to tell
}

TEST_F(LifecycleTest, ListenersRemovedOrDestroyedDuringANotificationAreSkipped)
{
    SmartComponent knob("Knob");
    auto a = std::make_unique<RecordingListener>("A_Listener");
    auto b = std::make_unique<RecordingListener>("B_Listener");
    auto c = std::make_unique<RecordingListener>("C_Listener");
    // Whichever listener is told first removes itself and destroys the other two, whatever
    // their order by address.
    bool acted = false;
    auto act = [&](const std::string& inWhat, SmartComponent* inComponent) {
        if (acted || inWhat != "down")
            return;
        acted = true;
        for (RecordingListener* listener : {a.get(), b.get(), c.get()})
            if (listener->events.size() == 1)
                SmartComponent::RemoveListeners(inComponent, listener);
        for (std::unique_ptr<RecordingListener>* other : {&a, &b, &c})
            if ((*other)->events.empty())
                other->reset();
    };
    a->onEvent = act;
    b->onEvent = act;
    c->onEvent = act;
    SmartComponent::AddListeners(&knob, a.get());
    SmartComponent::AddListeners(&knob, b.get());
    SmartComponent::AddListeners(&knob, c.get());
    knob.mouseDown(EventOn(knob));
    EXPECT_TRUE(acted);
    EXPECT_TRUE(knob.GetListeners().empty());
    knob.mouseDown(EventOn(knob));
}

TEST_F(LifecycleTest, AListenerThatDestroysTheComponentEndsTheNotification)
{
    auto knob = std::make_unique<SmartComponent>("Knob");
    RecordingListener first("First_Listener");
    RecordingListener second("Second_Listener");
    for (RecordingListener* listener : {&first, &second})
        listener->onEvent = [&](const std::string& inWhat, SmartComponent*) {
            if (inWhat == "down")
                knob.reset();
        };
    SmartComponent::AddListeners(knob.get(), &first);
    SmartComponent::AddListeners(knob.get(), &second);
    SmartComponent* raw = knob.get();
    raw->mouseDown(EventOn(*raw));
    EXPECT_EQ(knob, nullptr);
    // One listener heard the press and destroyed the component; both heard the deletion.
    EXPECT_EQ(first.events.size() + second.events.size(), 3u);
}

TEST_F(LifecycleTest, ChildrenAndParentsGoInEitherOrder)
{
    auto parent = std::make_unique<SmartComponent>("Parent");
    parent->setSize(100, 100);
    auto owned = std::make_unique<SmartComponent>("Child");
    SmartComponent* child = owned.get();
    parent->addAndMakeVisible(child);
    parent->AddChild(std::move(owned));
    // The child goes first (a widget deletes it): the parent's record goes with it.
    delete child;
    EXPECT_EQ(parent->GetChildCount(), 0u);
    EXPECT_EQ(parent->getNumChildComponents(), 0);

    auto second = std::make_unique<SmartComponent>("Second");
    RecordingListener listener;
    SmartComponent::AddListeners(second.get(), &listener);
    parent->addAndMakeVisible(second.get());
    parent->AddChild(std::move(second));
    listener.events.clear();
    // The parent goes first: its children go with it and their listeners are told.
    parent.reset();
    EXPECT_EQ(listener.events, Events{"deleted Second"});
}

TEST_F(LifecycleTest, RegistriesAndComponentsGoInEitherOrder)
{
    auto registry = std::make_unique<SShared>();
    auto knob = std::make_unique<SmartComponent>("Knob");
    registry->RegisterComponent("Knob", knob.get());
    registry->RegisterComponent("Alias", knob.get());
    knob.reset();
    EXPECT_EQ(registry->FindComponent("Knob"), nullptr);
    EXPECT_EQ(registry->FindComponent("Alias"), nullptr);

    knob = std::make_unique<SmartComponent>("Knob");
    registry->RegisterComponent("Knob", knob.get());
    auto replaced = std::make_unique<SmartComponent>("Old");
    registry->RegisterComponent("Old", replaced.get());
    registry->RegisterComponent("Old", knob.get()); // the old component is no longer registered
    registry.reset();
    knob.reset();
    replaced.reset();
}

class TestView : public IViewControlled {
public:
    explicit TestView(SmartComponent* inComponent) : IViewControlled(inComponent) {}
    void UpdateViewFromModel(int32_t inParamId) override { updates.push_back(inParamId); }
    std::vector<int32_t> updates;
};

TEST_F(LifecycleTest, ABindingAndItsComponentGoInEitherOrder)
{
    auto knob = std::make_unique<SmartComponent>("Knob");
    {
        TestView view(knob.get());
        EXPECT_EQ(knob->GetParameterBinding(), &view);
    }
    EXPECT_EQ(knob->GetParameterBinding(), nullptr);
    TestView view(knob.get());
    knob.reset();
    EXPECT_EQ(view.GetViewComponent(), nullptr);
}

// --- Exceptions never leave the framework's callbacks ---------------------------------------------

class ThrowingListener : public RecordingListener {
public:
    using RecordingListener::RecordingListener;
    void onSmartComponentMouseDown(SmartComponent*, const juce::MouseEvent&) override { throw std::runtime_error("boom"); }
};

TEST_F(LifecycleTest, AThrowingListenerIsLoggedAndTheOthersAreStillTold)
{
    SmartComponent knob("Knob");
    ThrowingListener thrower("Thrower_Listener");
    RecordingListener quiet("Quiet_Listener");
    SmartComponent::AddListeners(&knob, &thrower);
    SmartComponent::AddListeners(&knob, &quiet);
    EXPECT_NO_THROW(knob.mouseDown(EventOn(knob)));
    EXPECT_EQ(quiet.events, Events{"down Knob"});
    EXPECT_FALSE(Log().With("Component Knob: onSmartComponentMouseDown failed: boom").empty());
}

TEST_F(LifecycleTest, AThrowingSlotIsLoggedAndTheEventGoesOn)
{
    SmartComponent knob("Knob");
    struct Thrower : Slots {
        Thrower() { RegisterSlot<void(std::string)>("Boom", [](const std::string&) { throw std::runtime_error("slot"); }); }
    } thrower;
    ASSERT_TRUE(SignalConnector(&knob, &thrower).SplitSlotExpression("MouseDown", "Boom"));
    RecordingListener listener;
    SmartComponent::AddListeners(&knob, &listener);
    EXPECT_NO_THROW(knob.mouseDown(EventOn(knob)));
    EXPECT_EQ(listener.events, Events{"down Knob"});
    EXPECT_FALSE(Log().With("Component Knob: MouseDown failed: slot").empty());
}

// --- Visibility and state ---------------------------------------------------------------------------

TEST_F(LifecycleTest, ARefusedVisibilityChangeStillFiresTheRequestedSignals)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='10' h='10'/>");
    SignalLog log;
    for (const char* name : {"VisibilityChanged", "IsVisible", "IsNotVisible", "SwitchToVisible", "SwitchToNotVisible"})
        ASSERT_TRUE(log.Listen(*panel, name));
    RecordingListener listener;
    SmartComponent::AddListeners(panel, &listener);

    listener.allowVisibility = false;
    panel->setVisible(false);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(log.lines, (Events{"VisibilityChanged 0", "IsNotVisible", "SwitchToNotVisible"}));
    log.lines.clear();

    listener.allowVisibility = true;
    panel->setVisible(true); // already visible: no switch
    EXPECT_EQ(log.lines, (Events{"VisibilityChanged 1", "IsVisible"}));
    log.lines.clear();
    listener.events.clear();
    panel->Close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(log.lines, (Events{"VisibilityChanged 0", "IsNotVisible", "SwitchToNotVisible"}));
    EXPECT_EQ(listener.events, (Events{"request-hide Panel", "hidden Panel"}));
    log.lines.clear();
    panel->OpenOrClose(1);
    EXPECT_EQ(log.lines, (Events{"VisibilityChanged 1", "IsVisible", "SwitchToVisible"}));
    panel->OpenOrClose(0);
    EXPECT_FALSE(panel->isVisible());
    panel->CloseOrOpen(0);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(LifecycleTest, RecursiveAlphaReachesTheChildrenEvenWhenUnchanged)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='100' h='100'/>");
    SmartComponent* child = Add<SmartComponent>(*panel, "<c title='Child' x='0' y='0' w='10' h='10'/>");
    panel->SetAlpha(0.5f, false);
    EXPECT_FLOAT_EQ(child->getAlpha(), 1.0f);
    panel->SetAlpha(0.5f, true);
    EXPECT_NEAR(panel->getAlpha(), 0.5f, 1.0f / 255.0f);
    EXPECT_NEAR(child->getAlpha(), 0.5f, 1.0f / 255.0f);
}

TEST_F(LifecycleTest, ASimulatedHoverCountsAsHovered)
{
    SmartComponent knob("Knob");
    EXPECT_FALSE(knob.IsHovered());
    SignalSlotRecord slot;
    ASSERT_TRUE(knob.GetSlot("SimulateMouseHover", slot));
    boost::any_cast<SlotFunctionOf<e_void_int>>(slot.value)(1);
    EXPECT_TRUE(knob.IsHovered());
    EXPECT_EQ(&knob.GetCurrentDrawable(), &knob.GetHoverDrawable());
    knob.setEnabled(false);
    EXPECT_EQ(&knob.GetCurrentDrawable(), &knob.GetDisabledDrawable());
}

TEST_F(LifecycleTest, TheOwnEnabledFlagIsKnownUnderADisabledParent)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='0' w='100' h='100'/>");
    SmartComponent* child = Add<SmartComponent>(*panel, "<c title='Child' x='0' y='0' w='10' h='10'/>");
    panel->setEnabled(false);
    EXPECT_FALSE(child->isEnabled());
    EXPECT_FALSE(child->IsDisabledItself());
    child->setEnabled(false);
    EXPECT_TRUE(child->IsDisabledItself());
    panel->setEnabled(true);
    EXPECT_TRUE(child->IsDisabledItself());
    child->setEnabled(true);
    panel->setEnabled(false);
    EXPECT_FALSE(child->IsDisabledItself());
}

// --- Mouse and keys --------------------------------------------------------------------------------------

TEST_F(LifecycleTest, ADisabledComponentSignalsThePressButTellsNoListener)
{
    SmartComponent knob("Knob");
    SignalLog log;
    for (const char* name : {"MouseDown", "MouseDownVoid", "MouseClick", "MouseHover"})
        ASSERT_TRUE(log.Listen(knob, name));
    RecordingListener listener;
    SmartComponent::AddListeners(&knob, &listener);
    knob.setEnabled(false);
    knob.mouseDown(EventOn(knob));
    knob.mouseUp(EventOn(knob));
    knob.mouseEnter(EventOn(knob));
    EXPECT_EQ(log.lines, (Events{"MouseDown Knob", "MouseDownVoid", "MouseClick 1", "MouseClick 0", "MouseHover 1"}));
    EXPECT_EQ(listener.events, Events{"enter Knob"});
    knob.SetReactToMouseWhenDisabled(true);
    knob.mouseDown(EventOn(knob));
    EXPECT_EQ(listener.events.back(), "down Knob");
}

TEST_F(LifecycleTest, ReturnEmitsEachSignalOnceAndClicksOnce)
{
    SmartComponent knob("Knob");
    SignalLog log;
    for (const char* name : {"MouseDown", "MouseDownVoid", "MouseUpVoid", "MouseClick"})
        ASSERT_TRUE(log.Listen(knob, name));
    RecordingListener listener;
    SmartComponent::AddListeners(&knob, &listener);
    EXPECT_TRUE(knob.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(log.lines, (Events{"MouseDown Knob", "MouseDownVoid", "MouseClick 1", "MouseUpVoid", "MouseClick 0"}));
    EXPECT_EQ(listener.events, (Events{"down Knob", "clicked Knob", "up Knob"}));
    EXPECT_FALSE(knob.IsHovered());

    // The accessibility press is the same Return.
    log.lines.clear();
    SmartComponent::SmartComponentAH handler(knob);
    ASSERT_TRUE(handler.getActions().invoke(juce::AccessibilityActionType::press));
    EXPECT_EQ(log.lines.size(), 5u);

    knob.SetReturnKeyClicks(false);
    listener.events.clear();
    EXPECT_FALSE(knob.keyPressed(juce::KeyPress(juce::KeyPress::returnKey)));
    EXPECT_EQ(listener.events, Events{"return Knob"});
}

TEST_F(LifecycleTest, EscapeAndArrowsAskTheListeners)
{
    SmartComponent knob("Knob");
    EXPECT_FALSE(knob.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    RecordingListener refuses("A_Listener");
    RecordingListener handles("B_Listener");
    handles.handlesEscape = true;
    SmartComponent::AddListeners(&knob, &refuses);
    SmartComponent::AddListeners(&knob, &handles);
    EXPECT_TRUE(knob.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_EQ(refuses.events, Events{"escape Knob"}); // every listener is asked
    EXPECT_FALSE(knob.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_FALSE(knob.keyPressed(juce::KeyPress('a')));
}

TEST_F(LifecycleTest, OnlyWebAddressesAreOpened)
{
    std::vector<std::string> opened;
    SmartComponent::SetUrlOpener([&](const juce::URL& inUrl) {
        opened.push_back(inUrl.toString(true).toStdString());
        return true;
    });
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"https://example.com/help", true},
        {"http://example.com", true},
        {"HTTPS://example.com", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"/usr/bin/xterm", false},
        {"ftp://example.com", false},
        {"https://", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SmartComponent::OpenUrl(c.url), c.opens) << c.url;
    EXPECT_EQ(opened.size(), 3u);

    opened.clear();
    SmartComponent* link = Add("<c title='Link' x='0' y='0' w='10' h='10' url='https://example.com/manual'/>");
    EXPECT_EQ(link->GetUrl(), "https://example.com/manual");
    link->mouseDown(EventOn(*link));
    EXPECT_EQ(opened, Events{"https://example.com/manual"});
    link->setEnabled(false);
    link->mouseDown(EventOn(*link));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(LifecycleTest, DescribeBoundsNamesTheParentWhenThereIsOne)
{
    SmartComponent* knob = Add("<c title='Knob' x='5' y='6' w='30' h='20'/>");
    EXPECT_EQ(knob->DescribeBounds(3, 4), "Component Knob (x:3,y:4)(w:30,h:20) Parent Root (w:400,h:200)");
    EXPECT_EQ(root->DescribeBounds(1, 2), "Component Root (x:1,y:2)(w:400,h:200)");
}

// --- Keyboard focus through accessibility layers ------------------------------------------------------

// A layer that offers its components in order, round and round.
class RingLayer : public IAccessibilityLayer {
public:
    SmartComponent* GetNextComponent(bool inForward) override
    {
        if (members.empty())
            return nullptr;
        const int n = static_cast<int>(members.size());
        position = ((position + (inForward ? 1 : -1)) % n + n) % n;
        return members[static_cast<size_t>(position)];
    }
    void SetCurrentComponent(SmartComponent* inComponent) override
    {
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i] == inComponent)
                position = static_cast<int>(i);
    }
    SmartComponent* GetFirstComponentOfActiveLayer() override { return members.empty() ? nullptr : members.front(); }
    SmartComponent* FindShortcutComponent(const juce::KeyPress& inKey) override
    {
        return inKey == juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 0) ? shortcut : nullptr;
    }

    std::vector<SmartComponent*> members;
    int position = 0;
    SmartComponent* shortcut = nullptr;
};

class FocusTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        ShowRoot();
        for (int i = 0; i < 5; ++i) {
            items.push_back(Add("<c title='Item" + std::to_string(i) + "' x='" + std::to_string(i * 20) +
                                "' y='0' w='10' h='10'/>"));
            items.back()->setWantsKeyboardFocus(true);
            items.back()->SetAccessibilityLayer(&layer);
        }
        layer.members = items;
    }

    RingLayer layer;
    std::vector<SmartComponent*> items;
};

TEST_F(FocusTest, TabSkipsWhatCannotTakeTheFocus)
{
    items[1]->setVisible(false);
    items[2]->setEnabled(false);
    items[3]->setWantsKeyboardFocus(false);
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(items[0], true), items[4]);
    layer.position = 0;
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(items[0], false), items[4]);
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(nullptr, true), nullptr);
    items[0]->SetAccessibilityLayer(nullptr);
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(items[0], true), nullptr);
}

TEST_F(FocusTest, ReactingToTheMouseHelpsUnderADisabledParentOnly)
{
    SmartComponent* panel = Add("<c title='Panel' x='0' y='50' w='100' h='50'/>");
    SmartComponent* reacting = Add<SmartComponent>(*panel, "<c title='Reacting' x='0' y='0' w='10' h='10' react-to-mouse-when-disabled='1'/>");
    SmartComponent* plain = Add<SmartComponent>(*panel, "<c title='Plain' x='20' y='0' w='10' h='10'/>");
    for (SmartComponent* c : {reacting, plain}) {
        c->setWantsKeyboardFocus(true);
        c->SetAccessibilityLayer(&layer);
    }
    panel->setEnabled(false);
    layer.members = {items[0], plain, reacting};
    layer.position = 0;
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(items[0], true), reacting);
    reacting->setEnabled(false); // disabled itself: the flag does not help
    layer.position = 0;
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(items[0], true), items[0]);
}

TEST_F(FocusTest, ALayerThatOffersNothingFocusableEndsTheSearch)
{
    for (SmartComponent* item : items)
        item->setWantsKeyboardFocus(false);
    EXPECT_EQ(SmartComponent::FindNextFocusableComponent(items[0], true), nullptr);
    // Tab then falls back to the first component of the active layer.
    EXPECT_TRUE(items[2]->keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
}

TEST_F(FocusTest, TabAndShortcutsMoveTheFocus)
{
    EXPECT_TRUE(items[0]->keyPressed(juce::KeyPress(juce::KeyPress::tabKey)));
    EXPECT_TRUE(items[1]->hasKeyboardFocus(false));
    EXPECT_TRUE(items[1]->keyPressed(juce::KeyPress(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(items[0]->hasKeyboardFocus(false));
    layer.shortcut = items[3];
    EXPECT_TRUE(items[0]->keyPressed(juce::KeyPress('s', juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE(items[3]->hasKeyboardFocus(false));
}

} // namespace
} // namespace component_test
