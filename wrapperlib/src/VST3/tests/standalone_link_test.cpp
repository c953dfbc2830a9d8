// The standalone application link. No such application is installed here: no receiver attaches
// and no message comes, so the link is driven as the application would drive it, with fakes
// for the MIDI output manager and the plug-in object's services, and with faulty messages.
#include <cstring>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "wrapperlib/src/VST3/StandaloneLink.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;

namespace {

class FakePorts : public IStandaloneMidiPorts {
public:
    StandalonePortSettings GetPortSettings() const override { return mSettings; }
    bool SelectControllerByInputPort(const std::string& inPort) override
    {
        const auto found = mControllerOfPort.find(inPort);
        if (found == mControllerOfPort.end())
            return false;
        mCurrent = found->second;
        return true;
    }
    std::string GetCurrentControllerName() const override { return mCurrent; }
    void RunPortActions(const std::string& inPort) override { mRun.push_back(inPort); }

    StandalonePortSettings mSettings;
    std::map<std::string, std::string> mControllerOfPort;
    std::string mCurrent;
    std::vector<std::string> mRun;
};

class RecordingNotifier : public IStandaloneNotifications {
public:
    void NotifyCode1(const std::string& inPort) override { mSent.push_back("1:" + inPort); }
    void NotifyCode2(const std::string& inPort) override { mSent.push_back("2:" + inPort); }
    void NotifyCode4(bool inEnabled) override { mSent.push_back(std::string("4:") + (inEnabled ? "1" : "0")); }
    void NotifyCode5(const std::string& inPort) override { mSent.push_back("5:" + inPort); }
    void NotifyCode6(const std::string& inPort) override { mSent.push_back("6:" + inPort); }
    void NotifyCode8(uint8_t inInputs, uint8_t inOutputs) override
    {
        mSent.push_back("8:" + std::to_string(inInputs) + std::to_string(inOutputs));
    }
    std::vector<std::string> mSent;
};

class FakeServices : public IStandaloneServices {
public:
    void CreateRemoteConsole() override { ++mConsoles; }
    void FocusFirstStartPopup() override { ++mFocus; }
    int mConsoles = 0;
    int mFocus = 0;
};

class Counter : public IParamListener {
public:
    void ParamChangedNotification(uint32_t, const ParamValue&, int32_t inOrigin) override { mOrigins.push_back(inOrigin); }
    std::vector<int32_t> mOrigins;
};

std::vector<uint8_t> TempoRecord(float inTempo, uint8_t inSync)
{
    std::vector<uint8_t> record(StandaloneLink::kTempoRecordSize);
    std::memcpy(record.data(), &inTempo, sizeof(inTempo));
    record[4] = inSync;
    return record;
}

class StandaloneLinkTest : public testing::Test {
protected:
    StandaloneLinkTest()
    {
        Param controller("MIDI Controller");
        controller.mItems = {"None", "Generic MIDI Controller", "Tessel mk3"};
        InstrumentParamDesc& table =
            MakeTable(mArray, kMainInstrumentKey, {{"StandaloneTempo"}, {"StandaloneTempoExternalSync"}}, {controller});
        table.GetDescriptorForVolmaneMandatoryParameter(0).mMapping =
            Volmane::MappingTools::PotardMappingHolder(20.f, 320.f, 1, 0.f);
        mController.Register(0, kMainInstrumentKey);
        mController.SetInitialised(true);
        mController.AddParamAction(Id("StandaloneTempo"), &mTempoChanges);
    }
    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    void Send(int32_t inType, const void* inData, size_t inSize) { mLink.OnStandaloneHostMessage(inType, inData, inSize); }
    void SendText(int32_t inType, const std::string& inText) { Send(inType, inText.c_str(), inText.size() + 1); }

    testsupport::LogCapture mLog{"LogInRelease 1\ninternal warning\n"};
    InstrumentParamDescArray mArray;
    TestController mController{mArray};
    Counter mTempoChanges;
    StandaloneLink mLink{mController};
    FakePorts mPorts;
    FakeServices mServices;
};

} // namespace

TEST_F(StandaloneLinkTest, WithoutTheApplicationNothingHappens)
{
    // No application, hence no MIDI output manager or console here: every message leaves the
    // parameters as they are, and faulty ones are ignored.
    const float before = mController.Value(Id("MIDI Controller"));
    SendText(StandaloneLink::eInputPortOpened, "Tessel mk3 In");
    SendText(StandaloneLink::eRunPortActions, "Tessel mk3 In");
    Send(StandaloneLink::eRemoteConsole, nullptr, 0);
    Send(StandaloneLink::eFocusFirstStartPopup, nullptr, 0);
    Send(StandaloneLink::eTransportTempo, nullptr, 5);
    const std::vector<uint8_t> shortRecord = {0, 0, 0xF0};
    Send(StandaloneLink::eTransportTempo, shortRecord.data(), shortRecord.size());
    Send(99, "x", 2);
    Send(-1, nullptr, 0);
    EXPECT_FLOAT_EQ(mController.Value(Id("MIDI Controller")), before);
    EXPECT_TRUE(mTempoChanges.mOrigins.empty());
    // The port settings wait for the MIDI output manager.
    RecordingNotifier notifier;
    mLink.SendPortSettings(notifier);
    EXPECT_TRUE(notifier.mSent.empty());
}

TEST_F(StandaloneLinkTest, TheTransportTempo)
{
    const std::vector<uint8_t> record = TempoRecord(170.f, 1);
    Send(StandaloneLink::eTransportTempo, record.data(), record.size());
    EXPECT_FLOAT_EQ(mController.Value(Id("StandaloneTempo")), 0.5f);
    EXPECT_FLOAT_EQ(mController.Value(Id("StandaloneTempoExternalSync")), 1.f);
    ASSERT_EQ(mTempoChanges.mOrigins.size(), 1u);
    EXPECT_EQ(mTempoChanges.mOrigins[0], eOriginHost);
    // The same tempo again changes nothing.
    Send(StandaloneLink::eTransportTempo, record.data(), record.size());
    EXPECT_EQ(mTempoChanges.mOrigins.size(), 1u);
    const std::vector<uint8_t> free = TempoRecord(95.f, 0);
    Send(StandaloneLink::eTransportTempo, free.data(), free.size());
    EXPECT_FLOAT_EQ(mController.Value(Id("StandaloneTempo")), 0.25f);
    EXPECT_FLOAT_EQ(mController.Value(Id("StandaloneTempoExternalSync")), 0.f);
}

TEST_F(StandaloneLinkTest, AnOpenedInputPortSelectsItsController)
{
    mLink.SetMidiPorts(&mPorts);
    mPorts.mControllerOfPort = {{"T3 In", "Tessel mk3"}, {"Anon In", ""}, {"Odd In", "Unknown Model"}};
    SendText(StandaloneLink::eInputPortOpened, "T3 In");
    EXPECT_FLOAT_EQ(mController.Value(Id("MIDI Controller")), 1.f);
    // A port of no definition, or a controller without item, changes nothing.
    SendText(StandaloneLink::eInputPortOpened, "Nobody In");
    SendText(StandaloneLink::eInputPortOpened, "Odd In");
    EXPECT_FLOAT_EQ(mController.Value(Id("MIDI Controller")), 1.f);
    // A definition without controller name: back to the first item.
    SendText(StandaloneLink::eInputPortOpened, "Anon In");
    EXPECT_FLOAT_EQ(mController.Value(Id("MIDI Controller")), 0.f);
    // The text ends within the size given, terminated or not.
    const char unterminated[] = {'T', '3', ' ', 'I', 'n', 'X', 'Y'};
    Send(StandaloneLink::eInputPortOpened, unterminated, 5);
    EXPECT_FLOAT_EQ(mController.Value(Id("MIDI Controller")), 1.f);
    SendText(StandaloneLink::eRunPortActions, "T3 In");
    SendText(StandaloneLink::eRunPortActions, "");
    EXPECT_THAT(mPorts.mRun, testing::ElementsAre("T3 In"));
}

TEST_F(StandaloneLinkTest, ConsoleAndFocus)
{
    mLink.SetServices(&mServices);
    Send(StandaloneLink::eRemoteConsole, "ignored", 8);
    Send(StandaloneLink::eRemoteConsole, nullptr, 0);
    Send(StandaloneLink::eFocusFirstStartPopup, nullptr, 0);
    EXPECT_EQ(mServices.mConsoles, 2);
    EXPECT_EQ(mServices.mFocus, 1);
}

TEST_F(StandaloneLinkTest, PortSettingsForAnAttachingApplication)
{
    mLink.SetMidiPorts(&mPorts);
    struct Case {
        std::string mName;
        StandalonePortSettings mSettings;
        std::vector<std::string> mSent;
    };
    StandalonePortSettings all;
    all.mOpenAllInputs = all.mOpenAllOutputs = true;
    all.mInputs = {"In A"};
    all.mOutputs = {"Out A"};
    StandalonePortSettings same;
    same.mChosenInput = same.mChosenOutput = "T3";
    StandalonePortSettings defaults;
    defaults.mDefaultInput = "T3 In";
    defaults.mDefaultOutput = "T3 Out";
    defaults.mEnableMidiOutput = true;
    defaults.mExcludedInputs = {"X In"};
    defaults.mExcludedOutputs = {"X Out"};
    StandalonePortSettings lists;
    lists.mInputs = {"In A", "In B"};
    lists.mOutputs = {"Out A"};
    lists.mOpenAllOutputs = true;
    const std::vector<Case> cases = {
        {"open all", all, {"8:11"}},
        {"same chosen ports", same, {"1:T3"}},
        {"defaults", defaults, {"5:X In", "6:X Out", "4:1", "1:T3 In", "1:T3 Out"}},
        {"lists", lists, {"8:01", "1:In A", "1:In B"}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        mPorts.mSettings = c.mSettings;
        RecordingNotifier notifier;
        mLink.SendPortSettings(notifier);
        EXPECT_EQ(notifier.mSent, c.mSent) << c.mName;
    }
}

TEST(ProductNames, TableBuiltOnce)
{
    EXPECT_EQ(GetProductName(27), "Quillon Halvern V");
    EXPECT_EQ(GetProductName(60), "Sonderhall 4");
    for (const int32_t id : {0, -1, 105, 1000})
        EXPECT_EQ(GetProductName(id), "") << id;
    EXPECT_EQ(&GetProductNameTable(), &GetProductNameTable());
    EXPECT_EQ(GetProductNameTable().size(), 104u);
}
