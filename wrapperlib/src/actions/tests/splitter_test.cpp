// The parameter splitter: bit patterns, the split of a source item into its targets, the merge
// of a target back into the source, and the reader's refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/actions/ParamSplitter.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;

namespace {

std::vector<std::string> Items(size_t inCount)
{
    std::vector<std::string> items;
    for (size_t i = 0; i < inCount; ++i)
        items.push_back("i" + std::to_string(i));
    return items;
}

class SplitterTest : public testing::Test {
protected:
    SplitterTest()
    {
        BuildTable(mArray, kMainInstrumentKey,
                   {Discrete("Mode", Items(16)), Discrete("Small", Items(8)), Continuous("Depth"), Continuous("Level", 0.25f),
                    Discrete("Switch", {"Off", "On"}), Discrete("Four", Items(4)), Discrete("Wide", Items(5))},
                   {});
        mController.SetSlot(0, kMainInstrumentKey);
    }
    ~SplitterTest() override { InstrumentParamDescArray::DestroyInstance(); }

    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    float Item(size_t inIndex, size_t inCount) const
    {
        return (static_cast<float>(inIndex) + 0.5f) / static_cast<float>(inCount);
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nparameters error\n"};
    testsupport::TempFolder mFolder{"splitter"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    ActionsReader mReader{mController, mFolder};
};

} // namespace

TEST(SplitterPatterns, ParseBitPattern)
{
    const BitPattern pattern = ParamSplitter::ParseBitPattern("1aa?");
    EXPECT_EQ(pattern.mValue, 0b1000u);
    EXPECT_EQ(pattern.mMask, 0b1000u);
    ASSERT_EQ(pattern.mVariables.count('a'), 1u);
    EXPECT_EQ(pattern.mVariables.at('a').mFirstBit, 1u);
    EXPECT_EQ(pattern.mVariables.at('a').mEndBit, 3u);

    const BitPattern mixed = ParamSplitter::ParseBitPattern("01b");
    EXPECT_EQ(mixed.mValue, 0b010u);
    EXPECT_EQ(mixed.mMask, 0b110u);

    for (const auto& [text, message] :
         std::vector<std::pair<std::string, std::string>>{
             {"a1a", "[param_splitter] pattern for variable a is not continguous: a1a"},
             {std::string(33, '0'), "[param_splitter] bit_pattern is too long: " + std::string(33, '0')}}) {
        try {
            ParamSplitter::ParseBitPattern(text);
            ADD_FAILURE() << text;
        } catch (const std::exception& e) {
            EXPECT_EQ(testsupport::WithoutLocation(e.what()), message);
        }
    }
    EXPECT_EQ(ParamSplitter::ParseBitPattern(std::string(32, '1')).mMask, 0xFFFFFFFFu);
}

// (source item, case) -> target value, with the merge cases after the splits.
TEST_F(SplitterTest, SplitAndMergeTable)
{
    ASSERT_EQ(mReader.Load("<param_splitter param=\"Mode\">"
                           "<case bit_pattern=\"1aa?\" param=\"Depth\" value=\"_a_ / 4\"/>"
                           "<case bit_pattern=\"011?\" param=\"Level\" value=\"INV\"/>"
                           "<case bit_pattern=\"0100\" param=\"Depth\" value=\"1.7\"/>"
                           "<case bit_pattern=\"0101\" param=\"Depth\" value=\"0 - 2\"/>"
                           "<case bit_pattern=\"00bb\" param=\"Four\" value=\"_b_\"/>"
                           "</param_splitter>"),
              "");
    ParamSplitter* splitter = mReader.First<ParamSplitter>();
    ASSERT_NE(splitter, nullptr);
    EXPECT_EQ(splitter->GetSourceId(), 13);

    struct Case {
        size_t mSourceItem;
        const char* mTarget;
        float mValue;
    };
    const std::vector<Case> cases = {
        {13, "Depth", 0.5f},  // 1101: fixed bit 3 set, a = 10b = 2 -> 2 / 4
        {15, "Depth", 0.75f}, // 1111: a = 3
        {6, "Level", 0.75f},  // 0110: INV of 0.25
        {4, "Depth", 1.f},    // 1.7 limited to 1
        {5, "Depth", 0.f},    // negative limited to 0
        {2, "Four", 2.f / 3.f}, // 0010: b = 2 of a 4-item target
    };
    for (const Case& c : cases) {
        mController.Change(Id("Mode"), Item(c.mSourceItem, 16));
        EXPECT_FLOAT_EQ(mController.Value(Id(c.mTarget)), c.mValue) << c.mSourceItem;
        EXPECT_EQ(mController.mWrites.back().mOrigin, 13);
    }
    // 0111 matches 011? too: the level is inverted back.
    mController.Change(Id("Mode"), Item(7, 16));
    EXPECT_FLOAT_EQ(mController.Value(Id("Level")), 0.25f);
}

TEST_F(SplitterTest, MergeWritesTheTargetBackIntoTheSource)
{
    ASSERT_EQ(mReader.Load("<param_splitter param=\"Small\">"
                           "<case bit_pattern=\"01b\" param=\"Switch\" value=\"_b_\" merge=\"1\"/>"
                           "<case bit_pattern=\"1cc\" param=\"Four\" value=\"_c_\" merge=\"true\"/>"
                           "</param_splitter>"),
              "");
    // The second item of the switch: 011 = item 3 of 8.
    mController.Change(Id("Switch"), 1.f);
    EXPECT_FLOAT_EQ(mController.Value(Id("Small")), 3.f / 7.f);
    // Bits marked "?" or fixed come from the pattern: 1cc with c = 3 is 111 = item 7.
    mController.Change(Id("Four"), 1.f);
    EXPECT_FLOAT_EQ(mController.Value(Id("Small")), 1.f);
    // The source's own write (the splitter's source) does not merge again, and values of a
    // preset load or a MIDI assignment do not rewrite the source.
    const size_t writes = mController.WritesOf(Id("Small")).size();
    mController.Change(Id("Switch"), 0.f, eOriginPresetLock);
    mController.Change(Id("Switch"), 0.f, eOriginMidiAssignment);
    EXPECT_EQ(mController.WritesOf(Id("Small")).size(), writes);
    // A split writes the target with the splitter's source: no merge follows.
    mController.Change(Id("Small"), Item(2, 8)); // 010 -> Switch item 0
    EXPECT_EQ(mController.WritesOf(Id("Small")).size(), writes + 1);
    EXPECT_FLOAT_EQ(mController.Value(Id("Switch")), 0.f);
}

TEST_F(SplitterTest, AMergedValueBeyondTheSourceIsLimited)
{
    // 1b on a 5-item source: b = 1 gives 11 = 3 (inside); the pattern 1bb? would reach 14.
    ASSERT_EQ(mReader.Load("<param_splitter param=\"Wide\">"
                           "<case bit_pattern=\"1bb?\" param=\"Four\" value=\"_b_\" merge=\"1\"/>"
                           "</param_splitter>"),
              "");
    mController.Change(Id("Four"), 1.f); // word 1110 = 14 of a 5-item source
    EXPECT_FLOAT_EQ(mController.Value(Id("Wide")), 1.f);
}

TEST_F(SplitterTest, AFaultyExpressionIsLoggedAndWritesNothing)
{
    ASSERT_EQ(mReader.Load("<param_splitter param=\"Mode\">"
                           "<case bit_pattern=\"????\" param=\"Depth\" value=\"_a_ +\"/>"
                           "</param_splitter>"),
              "");
    const size_t writes = mController.WritesOf(Id("Depth")).size();
    EXPECT_NO_THROW(mController.Change(Id("Mode"), Item(3, 16)));
    EXPECT_EQ(mController.WritesOf(Id("Depth")).size(), writes);
    EXPECT_EQ(mLog.With("[param_splitter] cannot compute the value of parameter").size(), 1u);
}

TEST_F(SplitterTest, ReaderRefusals)
{
    struct Case {
        std::string mBody;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {"<param_splitter param=\"Nope\"/>", "[param_splitter] source param not found"},
        {"<param_splitter param=\"Depth\"/>", "[param_splitter] source param must be discrete: Depth"},
        {"<param_splitter param=\"Mode\"><other/></param_splitter>", "[param_splitter] unknown node 'other'"},
        {"<param_splitter param=\"Mode\"><case bit_pattern=\"1\" param=\"Depth\"/></param_splitter>",
         "Attribute (value) required not defined"},
        {"<param_splitter param=\"Mode\"><case bit_pattern=\"ab\" param=\"Four\" value=\"0\" merge=\"1\"/>"
         "</param_splitter>",
         "Only 1 variable is allowed when using the `merge` attribute "},
        {"<param_splitter param=\"Mode\"><case bit_pattern=\"aa\" param=\"Depth\" value=\"0\" merge=\"1\"/>"
         "</param_splitter>",
         "Parameter declared with attribute `merge` are required to be discrete: `Depth`"},
        {"<param_splitter param=\"Mode\"><case bit_pattern=\"1a\" param=\"Four\" value=\"0\" merge=\"1\"/>"
         "</param_splitter>",
         "The value does not fit in the bit pattern"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mReader.Load(c.mBody), c.mMessage) << c.mBody;
}
