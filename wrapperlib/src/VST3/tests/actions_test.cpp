// Actions files: the reader, the factory by tag, includes, and the parameter forcer and proxy
// at work on the controller's parameters.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basictools/Resources.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "testsupport/ThrownMessage.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"
#include "wrapperlib/src/actions/ParamForcer.h"
#include "wrapperlib/src/actions/ProxyParam.h"

using namespace controller_test;

namespace {

constexpr int32_t kMainKey = 27;

// An action type of the table that this layer does not build, made for the tests.
class Marker : public IParamAction {
public:
    explicit Marker(std::string inName) : mName(std::move(inName)) {}
    void ParamChangedNotification(uint32_t, const ParamValue&, int32_t) override {}
    std::string mName;
};

std::string NameOf(const std::unique_ptr<IParamAction>& inAction)
{
    const auto* marker = dynamic_cast<const Marker*>(inAction.get());
    return marker ? marker->mName : std::string();
}

class ActionsFiles : public testing::Test {
protected:
    ActionsFiles()
    {
        MakeTable(mArray, kMainKey, {{"H"}, {"H2"}}, {{"A"}, {"B"}, {"C"}});
        mController.Register(0, kMainKey);
        mController.SetInitialised(true);
        // Test creators: the node's "id" names the action; a limiter names its slot.
        RegisterActionCreator("samplesmanager", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{std::make_unique<Marker>(XMLUtils::GetRequiredAttributeValue("id", &inArgs.mNode)), -1};
        });
        RegisterActionCreator("poly_limiter", [](const ActionCreateArgs& inArgs) {
            return CreatedAction{std::make_unique<Marker>(XMLUtils::GetRequiredAttributeValue("id", &inArgs.mNode)),
                                 XMLUtils::GetIntAttribute("slot", &inArgs.mNode, nullptr, -1, nullptr)};
        });
    }
    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    // Reads an actions file for slot 0 ("" when it was read, else the failure's text).
    std::string Load(const std::string& inBody, const std::string& inRootAttributes = "")
    {
        const std::string path =
            mFolder.Write("slot_actions.xml", "<rootnode" + inRootAttributes + ">" + inBody + "</rootnode>").string();
        mController.SetActionsFilePath(path);
        try {
            mController.LoadActionsFile(mController.GetLiveSlotView(0), "");
        } catch (const std::exception& e) {
            std::string text = e.what();
            return text.substr(0, text.rfind('('));
        }
        return {};
    }
    SlotActions& Actions(uint32_t inSlot = 0) { return mController.LiveSlot(inSlot).mActions; }

    testsupport::LogCapture mLog{"LogInRelease 1\ndescription error\n"};
    testsupport::TempFolder mFolder{"actions"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
};

} // namespace

TEST_F(ActionsFiles, ConstantsAloneMakeNoAction)
{
    EXPECT_EQ(Load("<constants><double name=\"N\" value=\"2\"/><string name=\"S\" value=\"A\"/></constants>",
                   " syntax_version=\"2\""),
              "");
    EXPECT_TRUE(Actions().mParamActions.empty());
}

TEST_F(ActionsFiles, TheForcerPinsItsParameters)
{
    ASSERT_EQ(Load("<constants><string name=\"FIRST\" value=\"A\"/></constants>"
                   "<param_forcer val=\"0.25\"><multiple_params param=\"${FIRST}\"/><multiple_params param=\"B\"/>"
                   "<multiple_params param=\"A\"/></param_forcer>",
                   " syntax_version=\"2\""),
              "");
    ASSERT_EQ(Actions().mParamActions.size(), 1u);
    const auto* forcer = dynamic_cast<const ParamForcer*>(Actions().mParamActions[0].get());
    ASSERT_NE(forcer, nullptr);
    EXPECT_THAT(forcer->GetParamIds(), testing::ElementsAre(Id("A"), Id("B"), Id("A")));
    EXPECT_GE(forcer->GetOrigin(), 13);
    // A change from elsewhere is set back once, and the forcer's own write does not loop.
    mController.SetParamValue(2, Id("B"), ParamValue(0.9f));
    EXPECT_FLOAT_EQ(mController.Value(Id("B")), 0.25f);
    EXPECT_EQ(mController.mEngine.FloatsOf(Id("B")).size(), 2u);
}

TEST_F(ActionsFiles, ForcerValueRules)
{
    EXPECT_EQ(Load("<param_forcer val=\"0\"><multiple_params param=\"A\"/></param_forcer>"
                   "<param_forcer val=\"1\"><multiple_params param=\"B\"/></param_forcer>"),
              "");
    EXPECT_EQ(Load("<param_forcer val=\"1.5\"><multiple_params param=\"A\"/></param_forcer>"),
              "ParamForcer: val attribute's value must be 0 <= x <= 1, but is 1.500000");
    EXPECT_EQ(Load("<param_forcer val=\"-0.1\"><multiple_params param=\"A\"/></param_forcer>"),
              "ParamForcer: val attribute's value must be 0 <= x <= 1, but is -0.100000");
    EXPECT_EQ(Load("<param_forcer><multiple_params param=\"A\"/></param_forcer>"), "ParamForcer: you must specify a val ");
    EXPECT_EQ(Load("<param_forcer val=\"1\"><multiple_params param=\"Nope\"/></param_forcer>"),
              "ParamForcer: unknown param ");
    EXPECT_EQ(Load("<param_forcer val=\"1\"><multiple_params/></param_forcer>"), "Attribute (param) required not defined");
    EXPECT_EQ(mLog.With("[XML] Error on parse file \"").size(), 5u);
}

TEST_F(ActionsFiles, TheProxyMirrorsItsMembers)
{
    ASSERT_EQ(Load("<proxy_param><multiple_params param=\"H\"/><multiple_params param=\"A\"/>"
                   "<multiple_params param=\"B\"/></proxy_param>"),
              "");
    mController.mHandler.mCalls.clear();
    mController.SetParamValue(2, Id("A"), ParamValue(0.6f));
    EXPECT_FLOAT_EQ(mController.Value(Id("H")), 0.6f);
    EXPECT_FLOAT_EQ(mController.Value(Id("B")), 0.6f);
    EXPECT_EQ(mController.mHandler.mCalls.size(), 1u); // H once
    EXPECT_EQ(mController.mEngine.FloatsOf(Id("B")).size(), 1u);
    // A member that already holds the value is not written.
    mController.mEngine.mPushed.clear();
    mController.SetParamValue(2, Id("B"), ParamValue(0.6f));
    EXPECT_TRUE(mController.mEngine.FloatsOf(Id("A")).empty());

    EXPECT_EQ(Load("<proxy_param><multiple_params param=\"H\"/><multiple_params param=\"H2\"/></proxy_param>"),
              "ParamForcer: Only one param should be vst(usualy the param used by engine) , others should be internal ");
    EXPECT_EQ(Load("<proxy_param><multiple_params param=\"A\"/><multiple_params param=\"Q\"/></proxy_param>"),
              "ParamForcer: unknown param ");
}

TEST_F(ActionsFiles, IncludesUnknownTagsAndControlNodes)
{
    mFolder.Write("more_actions.xml",
                  "<rootnode><samplesmanager id=\"included\"/></rootnode>");
    EXPECT_EQ(Load("<xmlfile_actions filename=\"missing.xml\"/><samplesmanager id=\"first\"/>"
                   "<xmlfile_actions filename=\"more_actions.xml\"/><samplesmanager id=\"last\"/>"),
              "");
    EXPECT_EQ(mLog.With("[XML] Could not get file: missing.xml").size(), 1u);
    // The last of several samples managers stays.
    EXPECT_EQ(NameOf(Actions().mSamplesManager), "last");
    EXPECT_EQ(Load("<xmlfile_actions/>"), "Attribute (filename) required not defined");
    EXPECT_EQ(Load("<Param_Forcer val=\"1\"/>"), "Unknown action: Param_Forcer");
    // Arrays are refused among the actions; loops expand.
    EXPECT_EQ(Load("<replace/>"), "<array> and <replace> nodes are not supported in this context. Use <for> instead.");
    const size_t before = Actions().mParamActions.size();
    EXPECT_EQ(Load("<for src=\"I\" from=\"1\" to=\"2\"><param_forcer val=\"0.5\"><multiple_params param=\"A\"/>"
                   "</param_forcer></for>"),
              "");
    EXPECT_EQ(Actions().mParamActions.size(), before + 2);
    // A type of the table this build makes nothing of is skipped with one line.
    EXPECT_EQ(Load("<param_reseter/><param_reseter/><samplesmanager id=\"after\"/>"), "");
    EXPECT_EQ(mLog.With("This build has no action of type param_reseter").size(), 1u);
    EXPECT_EQ(NameOf(Actions().mSamplesManager), "after");
    // No rootnode.
    const std::string path = mFolder.Write("bad.xml", "<other/>").string();
    mController.SetActionsFilePath(path);
    EXPECT_EQ(testsupport::ThrownMessage([&] { mController.LoadActionsFile(mController.GetLiveSlotView(0), ""); }),
              "Node (rootnode) required not defined ");
}

TEST_F(ActionsFiles, ALimiterGoesToTheSlotItNamesAndTheFirstStays)
{
    EXPECT_EQ(Load("<poly_limiter id=\"a\" slot=\"1\"/><poly_limiter id=\"b\" slot=\"1\"/><poly_limiter id=\"c\"/>"), "");
    EXPECT_EQ(NameOf(Actions(1).mPolyLimiter), "a");
    EXPECT_EQ(NameOf(Actions(0).mPolyLimiter), "c");
}

TEST_F(ActionsFiles, APartSlotsFileReplacesItsActions)
{
    MakeTable(mArray, 40, {{"X"}}, {{"Y"}, {"Z"}});
    mController.Register(1, 40);
    mFolder.Write("res/engine_actions.xml",
                  "<rootnode><samplesmanager id=\"part\"/><param_forcer val=\"0\"><multiple_params param=\"Y\"/>"
                  "</param_forcer></rootnode>");
    Volmane::Resources::GetInstance()->AddNewResourcesPath((mFolder / "res").string() + "/");
    mController.LoadActionsFile(mController.GetLiveSlotView(1), "engine");
    ASSERT_EQ(Actions(1).mParamActions.size(), 1u);
    EXPECT_EQ(NameOf(Actions(1).mSamplesManager), "part");
    EXPECT_EQ(dynamic_cast<const ParamForcer*>(Actions(1).mParamActions[0].get())->GetParamIds()[0],
              0x80000000u + 1000000u);
    // An engine without a file ends with no actions.
    mController.LoadActionsFile(mController.GetLiveSlotView(1), "none");
    EXPECT_TRUE(Actions(1).mParamActions.empty());
    EXPECT_FALSE(Actions(1).mSamplesManager);
}
