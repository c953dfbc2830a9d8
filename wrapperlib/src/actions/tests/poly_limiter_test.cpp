// The polyphony limiter read from an actions file and at work on a fake controller's parameters:
// the polyphony in effect, what the engine is sent instead, the display, the instrument's
// values and reserved parameters, and the reader's refusals.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/actions/PolyLimiter.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;

namespace {

constexpr int32_t kPartKey = 26;   // "Dunmere"
constexpr int32_t kOtherKey = 28;  // "Veskel", no entry in the limiter

class PolyLimiterTest : public testing::Test {
protected:
    PolyLimiterTest()
    {
        const std::vector<Spec> reserved = {Discrete("PolyLimiter", NumberItems(1, 512, "None")),
                                            Discrete("PolyBudget", NumberItems(1, 1000, "None")),
                                            Continuous("PolyMaxAllowedCPU")};
        BuildTable(mArray, kMainInstrumentKey, {Discrete("PolyShown", {"1", "2", "4", "8", "16"}), Continuous("Level")},
                   {Discrete("MainPoly", {"1", "2", "4"})});
        std::vector<Spec> partInternal = reserved;
        partInternal.push_back(Continuous("Hidden"));
        BuildTable(mArray, kPartKey,
                   {Discrete("Poly", {"1 Voice", "2 Voices", "4 Voices", "8 Voices", "16 Voices"}),
                    Discrete("Unison", {"1", "2", "4", "8"}), Continuous("UnisonOn", 1.f), Continuous("PolyOn", 1.f),
                    Discrete("Voices", {"a", "b", "c", "d", "e"}), Continuous("Cutoff", 0.f, 20.f, 20000.f),
                    Discrete("PolyOut", {"Mono", "4 Voices", "Legato 8"}), Discrete("Stack", {"2", "4", "8"})},
                   partInternal);
        BuildTable(mArray, kOtherKey, {Continuous("Any")}, reserved);
        mController.SetSlot(0, kMainInstrumentKey);
        mController.SetSlot(1, kPartKey);
    }
    ~PolyLimiterTest() override { InstrumentParamDescArray::DestroyInstance(); }

    uint32_t Part(const std::string& inName) const { return mController.Id(1, inName); }
    uint32_t Main(const std::string& inName) const { return mController.Id(0, inName); }
    PolyLimiter* Limiter(uint32_t inSlot = 1)
    {
        return dynamic_cast<PolyLimiter*>(mReader.Slot(inSlot).mPolyLimiter.get());
    }
    std::string Load(const std::string& inInstrumentAttributes, const std::string& inChildren = {},
                     const std::string& inLimiterAttributes = " slot_id=\"1\" poly_display_param=\"PolyShown\"")
    {
        return mReader.Load("<poly_limiter" + inLimiterAttributes + "><instrument name=\"Dunmere\" " +
                            inInstrumentAttributes + ">" + inChildren + "</instrument></poly_limiter>");
    }
    size_t WritesBy(int32_t inOrigin) const
    {
        size_t count = 0;
        for (const auto& write : mController.mWrites)
            count += write.mOrigin == inOrigin ? 1 : 0;
        return count;
    }

    testsupport::LogCapture mLog{"LogInRelease 1\nparameters error\n"};
    testsupport::TempFolder mFolder{"polylimiter"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    ActionsReader mReader{mController, mFolder};
};

} // namespace

TEST(PolyLimiterItems, VoiceCountOfItemTexts)
{
    struct Case {
        const char* mText;
        int32_t mEngineValue;
        int32_t mVoices;
    };
    for (const Case& c : {Case{"Mono", 7, 1}, Case{"LEGATO", 7, 1}, Case{"8 Voices", 0, 8}, Case{"Poly 16", 0, 16},
                          Case{"x32y4", 0, 32}, Case{"Many", 5, 6}, Case{"", 0, 1}})
        EXPECT_EQ(PolyLimiter::VoiceCountOfItem(c.mText, c.mEngineValue), c.mVoices) << c.mText;
}

TEST_F(PolyLimiterTest, EightVoicesWithUnisonTwoLimitSixteenToFour)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" unison_param=\"Unison\" max_voices=\"8\" budget=\"64\" max_allowed_cpu=\"150\"",
                   "<param name=\"Voices\" scaled_value=\"3\"/><param name=\"Cutoff\" scaled_value=\"1000\"/>"),
              "");
    PolyLimiter* limiter = Limiter();
    ASSERT_NE(limiter, nullptr);
    // The fake controller hands out change sources from 13: the limiter is the first action.
    EXPECT_EQ(limiter->GetSourceId(), 13);
    mController.Change(Part("Poly"), 1.f);          // 16 voices requested
    mController.Change(Part("Unison"), 1.f / 3.f);  // 2 voices of unison
    limiter->SetInstrument(kPartKey, false);

    EXPECT_EQ(limiter->GetEffectivePolyphony(), 4);
    // The user's choice stays; the engine gets the item of 4 voices instead, the display shows 4.
    EXPECT_FLOAT_EQ(mController.Value(Part("Poly")), 1.f);
    EXPECT_THAT(limiter->GetSubstitute(Part("Poly")), testing::Optional(0.5f));
    EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 0.5f);
    // The instrument's own values and the reserved parameters.
    EXPECT_FLOAT_EQ(mController.Value(Part("Voices")), 0.75f);
    EXPECT_NEAR(mController.Value(Part("Cutoff")), (1000.f - 20.f) / 19980.f, 1e-6f);
    EXPECT_FLOAT_EQ(mController.Value(Part("PolyBudget")), 0.064f);
    EXPECT_FLOAT_EQ(mController.Value(Part("PolyMaxAllowedCPU")), 1.f);
    // The polyphony parameter was sent again under the limiter's source, so that the edit path
    // hands the engine the substitute.
    ASSERT_FALSE(mController.WritesOf(Part("Poly")).empty());
    EXPECT_EQ(mController.WritesOf(Part("Poly")).back().mOrigin, 13);

    // One voice of unison: up to 8.
    mController.Change(Part("Unison"), 0.f);
    EXPECT_EQ(limiter->GetEffectivePolyphony(), 8);
    EXPECT_THAT(limiter->GetSubstitute(Part("Poly")), testing::Optional(0.75f));
    EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 0.75f);
    // Within the limit the user's own value goes through.
    mController.Change(Part("Poly"), 0.25f); // 2 voices
    EXPECT_EQ(limiter->GetEffectivePolyphony(), 2);
    EXPECT_THAT(limiter->GetSubstitute(Part("Poly")), testing::Optional(0.25f));
}

TEST_F(PolyLimiterTest, ItsOwnWritesDoNotTriggerItAgain)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" unison_param=\"Unison\" max_voices=\"8\""), "");
    mController.Change(Part("Poly"), 1.f);
    Limiter()->SetInstrument(kPartKey, false);
    const size_t own = WritesBy(13);
    EXPECT_GT(own, 0u);
    // An unrelated change of a watched parameter recomputes once; nothing loops.
    mController.Change(Part("Unison"), 0.f);
    EXPECT_LE(WritesBy(13) - own, 3u);
}

TEST_F(PolyLimiterTest, UnisonLimits)
{
    // Every unison count above the maximum: with a switch, unison counts as one voice and the
    // switch's effective state is off.
    ASSERT_EQ(Load("poly_param=\"Poly\" unison_param=\"Stack\" unison_on_param=\"UnisonOn\" max_voices=\"1\""), "");
    mController.Change(Part("Stack"), 1.f); // 8
    mController.Change(Part("Poly"), 1.f);
    Limiter()->SetInstrument(kPartKey, false);
    EXPECT_THAT(Limiter()->GetSubstitute(Part("UnisonOn")), testing::Optional(0.f));
    EXPECT_EQ(Limiter()->GetEffectivePolyphony(), 1);
}

TEST_F(PolyLimiterTest, ARequestedUnisonAboveTheMaximumLimitsPolyphonyToOne)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" unison_param=\"Unison\" max_voices=\"3\""), "");
    mController.Change(Part("Unison"), 1.f); // 8 requested, 1 and 2 are within 3
    mController.Change(Part("Poly"), 1.f);
    Limiter()->SetInstrument(kPartKey, false);
    EXPECT_EQ(Limiter()->GetEffectivePolyphony(), 1);
    // The unison the engine gets is the largest within the maximum (2, item 1 of 4).
    EXPECT_THAT(Limiter()->GetSubstitute(Part("Unison")), testing::Optional(1.f / 3.f));
}

TEST_F(PolyLimiterTest, NoMaximumNoLimit)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" unison_param=\"Unison\""), "");
    mController.Change(Part("Unison"), 1.f);
    mController.Change(Part("Poly"), 1.f);
    Limiter()->SetInstrument(kPartKey, false);
    EXPECT_EQ(Limiter()->GetEffectivePolyphony(), 16);
    EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 1.f);
}

TEST_F(PolyLimiterTest, APolySwitchOffShowsOneVoice)
{
    for (const bool inverted : {false, true}) {
        mReader.Slot(1).mPolyLimiter.reset();
        const std::string switchAttribute = inverted ? "poly_off_param=\"PolyOn\"" : "poly_on_param=\"PolyOn\"";
        ASSERT_EQ(Load("poly_param=\"Poly\" max_voices=\"16\" " + switchAttribute), "");
        mController.Change(Part("Poly"), 0.5f);
        mController.Change(Part("PolyOn"), inverted ? 1.f : 0.f);
        Limiter()->SetInstrument(kPartKey, false);
        EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 0.f) << inverted;
        mController.Change(Part("PolyOn"), inverted ? 0.f : 1.f);
        EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 0.5f) << inverted;
    }
}

TEST_F(PolyLimiterTest, AnOutputParameterDrivesTheDisplay)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" output_poly_param=\"PolyOut\" max_voices=\"16\""), "");
    Limiter()->SetInstrument(kPartKey, false);
    mController.Change(Part("PolyOut"), 0.5f, eOriginEngine); // "4 Voices"
    EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 0.5f);
    mController.Change(Part("PolyOut"), 1.f, eOriginEngine); // "Legato 8": one voice
    EXPECT_FLOAT_EQ(mController.Value(Main("PolyShown")), 0.f);
}

TEST_F(PolyLimiterTest, SingleAndMultiModes)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" max_voices_single=\"16\" max_voices_multi=\"4\"",
                   "<param name=\"Voices\" scaled_value_single=\"1\" scaled_value_multi=\"4\"/>"),
              "");
    mController.Change(Part("Poly"), 1.f);
    Limiter()->SetInstrument(kPartKey, false);
    EXPECT_EQ(Limiter()->GetEffectivePolyphony(), 16);
    EXPECT_FLOAT_EQ(mController.Value(Part("Voices")), 0.25f);
    Limiter()->SetInstrument(kPartKey, true);
    EXPECT_EQ(Limiter()->GetEffectivePolyphony(), 4);
    EXPECT_FLOAT_EQ(mController.Value(Part("Voices")), 1.f);
}

TEST_F(PolyLimiterTest, AnInstrumentWithoutEntryLetsTheEngineLimitItself)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" max_voices=\"8\""), "");
    mController.SetSlot(1, kOtherKey);
    Limiter()->SetInstrument(kOtherKey, false);
    // The last maximum held (none applied yet: 0) goes to the reserved "PolyLimiter".
    EXPECT_FLOAT_EQ(mController.Value(Part("PolyLimiter")), 0.f);
    EXPECT_EQ(Limiter()->GetSubstitute(Part("Poly")), std::nullopt);
    // Emptying the slot lets go of every parameter.
    Limiter()->SetInstrument(0, false);
    EXPECT_EQ(mController.mNotifier.GetListenerCount(Part("Poly")), 0u);
}

TEST_F(PolyLimiterTest, TheMainSlotsPolyphonyMustBeInternal)
{
    ASSERT_EQ(mReader.Load("<poly_limiter><instrument name=\"Quillon Halvern V\" poly_param=\"PolyShown\"/>"
                           "</poly_limiter>"),
              "");
    PolyLimiter* limiter = Limiter(0);
    ASSERT_NE(limiter, nullptr);
    try {
        limiter->SetInstrument(kMainInstrumentKey, false);
        FAIL() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_EQ(testsupport::WithoutLocation(e.what()), "PolyLimiter must be used with internal parameters only param:PolyShown");
    }
    mReader.Slot(0).mPolyLimiter.reset();
    ASSERT_EQ(mReader.Load("<poly_limiter><instrument name=\"Quillon Halvern V\" poly_param=\"MainPoly\" "
                           "max_voices=\"2\"/></poly_limiter>"),
              "");
    mController.Change(Main("MainPoly"), 1.f);
    Limiter(0)->SetInstrument(kMainInstrumentKey, false);
    EXPECT_EQ(Limiter(0)->GetEffectivePolyphony(), 2);
}

TEST_F(PolyLimiterTest, ASecondLimiterForTheSameSlotHasNoEffect)
{
    ASSERT_EQ(Load("poly_param=\"Poly\" max_voices=\"8\""), "");
    const PolyLimiter* first = Limiter();
    ASSERT_EQ(Load("poly_param=\"Poly\" max_voices=\"2\""), "");
    EXPECT_EQ(Limiter(), first);
    EXPECT_EQ(Limiter()->GetConfigs().at(kPartKey)[0].mMaxVoices, 8);
}

TEST_F(PolyLimiterTest, ReaderRefusals)
{
    struct Case {
        std::string mBody;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {"<poly_limiter><instrument name=\"Nobody\"/></poly_limiter>", "poly_limiter: Unknown instrument \"Nobody\"."},
        {"<poly_limiter><instrument name=\"\"/></poly_limiter>", "poly_limiter: Unknown instrument \"\"."},
        {"<poly_limiter><instrument name=\"Dunmere\" max_voices_single=\"4\"/></poly_limiter>",
         "PolyLimiter: Dunmere: max_voices_multi required if you have max_voices_single"},
        {"<poly_limiter><instrument name=\"Dunmere\"><param name=\"Voices\" scaled_value_multi=\"1\"/></instrument>"
         "</poly_limiter>",
         "PolyLimiter: Dunmere: scaled_value_single required if you have scaled_value_multi"},
        {"<poly_limiter><instrument name=\"Dunmere\"><param name=\"Voices\"/></instrument></poly_limiter>",
         "Attribute (scaled_value) required not defined"},
        {"<poly_limiter><instrument name=\"Dunmere\"><param scaled_value=\"1\"/></instrument></poly_limiter>",
         "Attribute (name) required not defined"},
        {"<poly_limiter><instrument name=\"Dunmere\" max_voices=\"2147483648\"/></poly_limiter>",
         "attribute max_voices out of range"},
        // The controller keeps three slot records: a fourth slot is refused.
        {"<poly_limiter slot_id=\"3\"/>", "attribute slot_id too big: 3 (max 2)"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(mReader.Load(c.mBody), testing::HasSubstr(c.mMessage)) << c.mBody;
    EXPECT_EQ(mReader.Load("<poly_limiter slot_id=\"2\"/>"), "");
    EXPECT_NE(mReader.Slot(2).mPolyLimiter, nullptr);
}

TEST_F(PolyLimiterTest, ASecondInstrumentNodeUpdatesItsEntry)
{
    ASSERT_EQ(mReader.Load("<poly_limiter slot_id=\"1\"><instrument name=\"Dunmere\" poly_param=\"Poly\" "
                           "max_voices=\"4\"><param name=\"Voices\" scaled_value=\"1\"/></instrument>"
                           "<instrument name=\"Dunmere\" max_voices=\"8\"><param name=\"Cutoff\" scaled_value=\"20\"/>"
                           "</instrument><other/></poly_limiter>"),
              "");
    const VoiceLimitConfig& config = Limiter()->GetConfigs().at(kPartKey)[0];
    EXPECT_EQ(config.mMaxVoices, 8);
    EXPECT_EQ(config.mPolyParamName, "");
    ASSERT_EQ(config.mPresetValues.size(), 2u);
    EXPECT_EQ(config.mPresetValues[1].mName, "Cutoff");
}
