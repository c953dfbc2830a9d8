// The mouse-enter group and the three container components: the component painted over its
// children, the mouse group and the drag-and-drop group.
#include "jucevolmanelib/src/DeclarativeUI/SmartComponentGroups.h"
#include "jucevolmanelib/src/DeclarativeUI/tests/ComponentTestKit.h"

namespace component_test {
namespace {

using Events = std::vector<std::string>;

// A group that records its notifications with the event position.
class RecordingGroup : public SmartComponent, public MouseEnterGroup {
public:
    explicit RecordingGroup(const std::string& inTitle) : SmartComponent(inTitle), MouseEnterGroup(this) {}
    void MouseEnteredGroup(const juce::MouseEvent& e) override { Add("entered", e); }
    void MouseExitedGroup(const juce::MouseEvent& e) override { Add("exited", e); }
    void Add(const std::string& inWhat, const juce::MouseEvent& e)
    {
        events.push_back(inWhat + " " + std::to_string(e.x) + "," + std::to_string(e.y));
    }
    Events events;
};

class GroupsTest : public ComponentTest {
protected:
    // The pointer moved to a position of the root's window, through the framework's own
    // enter and exit logic.
    void MoveTo(FakePeer& inPeer, int inX, int inY)
    {
        inPeer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, {static_cast<float>(inX), static_cast<float>(inY)},
                                juce::ModifierKeys(), juce::MouseInputSource::defaultPressure,
                                juce::MouseInputSource::defaultOrientation, ++mTime);
    }

    juce::int64 mTime = 1000;
};

TEST_F(GroupsTest, MovingInsideTheGroupReportsNothingAndLeavingReportsOnce)
{
    FakePeer& peer = ShowRoot();
    RecordingGroup* group = Add<RecordingGroup>(*root, "<c title='Group' x='100' y='50' w='100' h='100'/>");
    Add<SmartComponent>(*group, "<c title='Child' x='50' y='50' w='40' h='40'/>");
    MoveTo(peer, 10, 10);
    TestTools::PumpPendingMessages();
    EXPECT_TRUE(group->events.empty());
    MoveTo(peer, 120, 60); // into the group
    TestTools::PumpPendingMessages();
    EXPECT_EQ(group->events, Events{"entered 20,10"});
    MoveTo(peer, 160, 110); // onto the child: an exit and an enter, folded away
    MoveTo(peer, 120, 60);  // and back
    TestTools::PumpPendingMessages();
    MoveTo(peer, 160, 110);
    TestTools::PumpPendingMessages();
    EXPECT_EQ(group->events.size(), 1u);
    MoveTo(peer, 300, 180); // out through the child
    TestTools::PumpPendingMessages();
    ASSERT_EQ(group->events.size(), 2u);
    EXPECT_EQ(group->events[1].substr(0, 6), "exited");
}

TEST_F(GroupsTest, QuickVisitsAndPendingUpdatesOfADeadGroupReportNothing)
{
    auto group = std::make_unique<RecordingGroup>("Group");
    group->setBounds(0, 0, 50, 50);
    const juce::MouseEvent event = EventOn(*group, 5.0f, 6.0f);
    group->GetHelper().mouseEnter(event);
    group->GetHelper().mouseExit(event);
    TestTools::PumpPendingMessages();
    EXPECT_TRUE(group->events.empty());
    group->GetHelper().mouseEnter(event);
    TestTools::PumpPendingMessages();
    EXPECT_EQ(group->events, Events{"entered 5,6"});
    EXPECT_TRUE(group->IsInsideGroup());
    group->GetHelper().mouseExit(event);
    group.reset(); // with its update pending
    TestTools::PumpPendingMessages();
}

TEST_F(GroupsTest, AComponentOverPaintsAboveItsChildren)
{
    root->SetBackgroundColour(juce::Colours::white);
    SmartComponentOver* over = Add<SmartComponentOver>(*root, "<c title='Over' x='10' y='10' w='60' h='40' bg-color='80FF0000'/>");
    Add<SmartComponent>(*over, "<c title='Child' x='0' y='0' w='60' h='40' bg-color='FF0000FF'/>");
    const juce::Image image = TestTools::RenderComponent(*root);
    const juce::Colour mixed = image.getPixelAt(30, 30);
    // Half-transparent red over the opaque blue child (below it, the blue would hide the red).
    EXPECT_GT(mixed.getRed(), 100);
    EXPECT_GT(mixed.getBlue(), 100);
}

TEST_F(GroupsTest, TheMouseGroupSignalsEnteringAndLeavingUnlessSilenced)
{
    SmartComponentMouseGroup* group =
        Add<SmartComponentMouseGroup>(*root, "<c title='Group' x='0' y='0' w='50' h='50'/>");
    // Unconnected: nothing is emitted, not even at the end of the build.
    group->InitAfterAllGUILoaded(Shared());
    SignalLog log;
    for (const char* name : {"MouseEnterVoid", "MouseExitVoid", "MouseIsOverGroup"})
        ASSERT_TRUE(log.Listen(*group, name));
    group->InitAfterAllGUILoaded(Shared());
    EXPECT_EQ(log.lines, Events{"MouseIsOverGroup 0"});
    log.lines.clear();
    const juce::MouseEvent event = EventOn(*group);
    group->GetHelper().mouseEnter(event);
    TestTools::PumpPendingMessages();
    group->GetHelper().mouseExit(event);
    TestTools::PumpPendingMessages();
    EXPECT_EQ(log.lines, (Events{"MouseEnterVoid", "MouseIsOverGroup 1", "MouseExitVoid", "MouseIsOverGroup 0"}));

    SignalSlotRecord slot;
    ASSERT_TRUE(group->GetSlot("DisableMouseEvents", slot));
    boost::any_cast<SlotFunctionOf<e_void_int>>(slot.value)(1);
    log.lines.clear();
    group->GetHelper().mouseEnter(event);
    TestTools::PumpPendingMessages();
    EXPECT_TRUE(log.lines.empty());
    boost::any_cast<SlotFunctionOf<e_void_int>>(slot.value)(0);
    group->GetHelper().mouseExit(event);
    TestTools::PumpPendingMessages();
    EXPECT_EQ(log.lines, (Events{"MouseExitVoid", "MouseIsOverGroup 0"}));
    // The component's own names still work.
    EXPECT_TRUE(log.Listen(*group, "MouseDown"));
}

TEST_F(GroupsTest, TheDropGroupFollowsTheDragUntilAnExitAtTheOriginOrADrop)
{
    DropComponentMouseGroup* group = Add<DropComponentMouseGroup>(*root, "<c title='Drop' x='0' y='0' w='50' h='50'/>");
    SignalLog log;
    for (const char* name : {"ItemDragEnterVoid", "ItemDragExitVoid", "ItemDragIsOverGroup"})
        ASSERT_TRUE(log.Listen(*group, name));
    using Details = juce::DragAndDropTarget::SourceDetails;
    const Details inside(juce::var("item"), nullptr, {5, 5});
    const Details origin(juce::var("item"), nullptr, {0, 0});
    EXPECT_TRUE(group->isInterestedInDragSource(inside));
    group->itemDragEnter(inside);
    group->itemDragEnter(inside);
    group->itemDragExit(inside); // not at (0, 0): still over
    EXPECT_TRUE(group->IsDragOver());
    group->itemDragExit(origin);
    EXPECT_FALSE(group->IsDragOver());
    group->itemDragEnter(inside);
    group->itemDropped(inside);
    EXPECT_FALSE(group->IsDragOver());
    EXPECT_EQ(log.lines, (Events{"ItemDragEnterVoid", "ItemDragIsOverGroup 1", "ItemDragExitVoid", "ItemDragIsOverGroup 0",
                                 "ItemDragEnterVoid", "ItemDragIsOverGroup 1", "ItemDragExitVoid", "ItemDragIsOverGroup 0"}));
}

} // namespace
} // namespace component_test
