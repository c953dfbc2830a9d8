// The binding of the MIDI-output helper library, against the project's own "Sendrel" library
// loaded at run time, with its recording port.
#include "wrapperlib/src/VolmaneProcessor/SendrelOutputPort.h"

#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

using namespace Volmane::WrapperLib;

namespace {

constexpr int kRecordingPort = 255;

std::string ReadFile(const std::filesystem::path& inPath)
{
    std::ifstream in(inPath);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class Sendrel : public testing::Test {
protected:
    Sendrel()
    {
        // The library reads where to record at its first use in the process: the same file for
        // every test of this program.
        static testsupport::TempFolder sFolder("sendrel");
        mRecording = sFolder / "recording.txt";
        mEnv.Set("VOLMANE_SENDREL_RECORD", mRecording.string());
        std::ofstream(mRecording, std::ios::trunc);
    }

    testsupport::ScopedEnv mEnv;
    std::filesystem::path mRecording;
    std::vector<int> mHeard;
    SendrelOutputPortFactory mFactory{WL_SENDREL_PATH, [this](int inFlag) { mHeard.push_back(inFlag); }};
};

TEST_F(Sendrel, MessagesSentToTheRecordingPortAreRecorded)
{
    std::unique_ptr<SendrelOutputPort> port = mFactory.OpenPort(kRecordingPort);
    ASSERT_TRUE(port);
    EXPECT_TRUE(mFactory.mIsPortOpened(kRecordingPort));
    const uint8_t noteOn[3] = {0x90, 0x3c, 0x64};
    const uint8_t sysex[6] = {0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7};
    EXPECT_TRUE(port->SendNow(noteOn, 3));
    EXPECT_TRUE(port->SendNow(sysex, 6));
    EXPECT_EQ(ReadFile(mRecording), "90 3c 64\nf0 7e 7f 06 01 f7\n");
    port.reset();
    EXPECT_FALSE(mFactory.mIsPortOpened(kRecordingPort));
}

TEST_F(Sendrel, ALockLetsOneClientSpeakAndTheOthersAreTold)
{
    std::unique_ptr<SendrelOutputPort> first = mFactory.OpenPort(kRecordingPort);
    std::unique_ptr<SendrelOutputPort> second = mFactory.OpenPort(kRecordingPort);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->GetHandle(), second->GetHandle());
    EXPECT_EQ(first->GetLockState(), 0);
    ASSERT_TRUE(first->Lock());
    EXPECT_EQ(mHeard, std::vector<int>{0}); // the second client may no longer speak
    EXPECT_EQ(first->GetLockState(), 1);
    EXPECT_EQ(second->GetLockState(), 2);
    EXPECT_TRUE(first->CanSpeak());
    EXPECT_FALSE(second->CanSpeak());
    EXPECT_FALSE(second->Lock());
    const uint8_t note[3] = {0x80, 0x3c, 0x00};
    EXPECT_FALSE(second->SendNow(note, 3));
    EXPECT_TRUE(first->SendNow(note, 3));
    EXPECT_TRUE(first->Unlock());
    EXPECT_EQ(mHeard, (std::vector<int>{0, 1}));
    EXPECT_TRUE(second->CanSpeak());
    ASSERT_TRUE(second->Lock());
    EXPECT_TRUE(second->SendSoftDisconnect()); // gives the lock up
    EXPECT_EQ(first->GetLockState(), 0);
    EXPECT_EQ(ReadFile(mRecording), "80 3c 00\n");
}

TEST_F(Sendrel, APortTheLibraryRefusesIsNoPort)
{
    testsupport::LogCapture log;
    // (A port index that is no port: listing the system's outputs would make ALSA cache its
    // configuration for the process, which the leak check of the sanitizer build reports once
    // the library is unloaded.)
    EXPECT_FALSE(mFactory.OpenPort(-5));
    EXPECT_EQ(log.With("Can't open output midi port -5").size(), 1u);
}

TEST_F(Sendrel, AMissingEntryPointIsAnErrorNamingIt)
{
    try {
        mFactory.GetLibraryFunction("SendrelOutput_Missing");
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not locate the function SendrelOutput_Missing\n");
    }
    EXPECT_TRUE(mFactory.GetLibraryFunction("SendrelOutput_LockPort"));
}

TEST(SendrelBinding, ALibraryThatIsNotLoadedBindsNothing)
{
    try {
        SendrelOutputPortFactory factory("/nonexistent/libSendrel.so", {});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Could not locate the function SendrelOutput_OpenPort\n");
    }
}

TEST(SendrelBinding, ALibraryWithoutTheEntryPointsIsRefused)
{
    EXPECT_THROW(SendrelOutputPortFactory(WL_FAKE_ENGINE_PLAIN, {}), std::runtime_error);
}

TEST_F(Sendrel, TheCallbackRelaysTheFlagAndIgnoresWhatItCannotUse)
{
    std::unique_ptr<SendrelOutputPort> port = mFactory.OpenPort(kRecordingPort);
    ASSERT_TRUE(port);
    SendrelOutputPort::NotificationCallback(nullptr, true);
    EXPECT_TRUE(mHeard.empty());
    SendrelOutputPort::NotificationCallback(port.get(), true);
    SendrelOutputPort::NotificationCallback(port.get(), false);
    EXPECT_EQ(mHeard, (std::vector<int>{1, 0}));

    SendrelOutputPortFactory deaf(WL_SENDREL_PATH, {});
    std::unique_ptr<SendrelOutputPort> quiet = deaf.OpenPort(kRecordingPort);
    ASSERT_TRUE(quiet);
    SendrelOutputPort::NotificationCallback(quiet.get(), true); // an empty listener: nothing happens
}

TEST(SendrelAbsence, WithoutTheLibraryThereIsNoFactoryAndOneMessage)
{
    testsupport::TempHome home;
    testsupport::LogCapture log;
    EXPECT_FALSE(CreateSendrelOutputPortFactory({}));
    EXPECT_FALSE(CreateSendrelOutputPortFactory({}));
    EXPECT_EQ(log.With("is not available").size(), 1u);
}

} // namespace
