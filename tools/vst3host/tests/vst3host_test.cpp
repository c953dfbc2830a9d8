// The plug-in in the project's JUCE-based VST3 host, installed the way a user installs it: the
// install command copies the bundle into ~/.vst3, the host finds and loads it from there, plays
// it in tune, follows automation and saves and restores its state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testsupport/ScopedEnv.h"
#include "testsupport/SignalMeasures.h"
#include "tools/vst3host/Vst3Host.h"

using Volmane::TestHost::NoteEvent;
using Volmane::Vst3Host::Automation;
using Volmane::Vst3Host::Host;

namespace {

constexpr const char* kBundleName = "halvernv_vst3.vst3";

// One private home per process with the bundle installed into it by the install command.
class InstalledBundle {
public:
    static InstalledBundle& Get()
    {
        static InstalledBundle bundle;
        return bundle;
    }
    bool IsInstalled() const { return mInstalled; }
    std::string Path() const { return Volmane::Vst3Host::UserVst3Path(kBundleName); }

private:
    InstalledBundle()
    {
        const std::string command = std::string("\"") + VST3HOST_CMAKE_COMMAND + "\" -DBUNDLE=\"" + HALVERNV_BUNDLE_PATH +
                                    "\" -P \"" + VST3HOST_INSTALL_SCRIPT + "\" > /dev/null";
        mInstalled = std::system(command.c_str()) == 0;
    }
    testsupport::TempHome mHome{"vst3host-home"};
    bool mInstalled = false;
};

// Loads the installed bundle; the instance lives as long as the host.
std::unique_ptr<Host> LoadInstalled(double inRate = 48000.0, int32_t inBlock = 512)
{
    auto host = std::make_unique<Host>();
    std::string error;
    if (!InstalledBundle::Get().IsInstalled() || !host->Load(InstalledBundle::Get().Path(), inRate, inBlock, error)) {
        ADD_FAILURE() << "the installed bundle was not loaded: " << error;
        return nullptr;
    }
    return host;
}

NoteEvent Note(int inNote, double inStartMs, double inLengthMs)
{
    NoteEvent note;
    note.mNote = inNote;
    note.mStartMs = inStartMs;
    note.mLengthMs = inLengthMs;
    note.mVelocity = 100;
    return note;
}

} // namespace

TEST(Vst3Host, TheInstallCommandPutsTheBundleWhereTheHostFindsTheInstrument)
{
    ASSERT_TRUE(InstalledBundle::Get().IsInstalled());
    const std::filesystem::path installed = InstalledBundle::Get().Path();
    EXPECT_TRUE(std::filesystem::is_regular_file(installed / "Contents/x86_64-linux/halvernv_vst3.so"));
    EXPECT_TRUE(std::filesystem::is_regular_file(installed / "Contents/Resources/moduleinfo.json"));
    EXPECT_TRUE(std::filesystem::is_regular_file(installed / "Contents/Resources/halvernv_vst3/libhalvernvProcessor.so"));

    const auto host = LoadInstalled();
    ASSERT_TRUE(host);
    // The host lists the instrument (hosts show only audio module classes).
    ASSERT_FALSE(host->GetClassNames().empty());
    EXPECT_EQ(host->GetClassNames()[0], "Quillon Halvern V (Instrument|Synth)");
    EXPECT_EQ(host->GetBusDescriptions(), (std::vector<std::string>{"in Sidechain 2", "out Stereo Out 2"}));
    const auto parameters = host->ListParameters();
    EXPECT_GT(parameters.size(), 2000u);
    EXPECT_GE(host->FindParameter("Output Master Volume"), 0);
}

TEST(Vst3Host, PlaysA4InTuneAndFollowsAutomation)
{
    const auto host = LoadInstalled();
    ASSERT_TRUE(host);
    std::vector<float> left, right;
    std::string error;
    ASSERT_TRUE(host->Render({Note(69, 100.0, 1800.0)}, {}, 2.0, left, right, error)) << error;
    ASSERT_TRUE(testsupport::IsClean(left) && testsupport::IsClean(right));
    const double frequency = testsupport::FundamentalFrequency(left, 48000, 48000 + 24000, 48000.0);
    EXPECT_NEAR(frequency, 440.0, 4.4);

    // The master volume falls from full to nothing over the second second.
    const std::vector<Automation> fade = {{"Output Master Volume", 1000.0, 2000.0, 0.8f, 0.0f}};
    ASSERT_TRUE(host->Render({Note(69, 0.0, 3000.0)}, fade, 3.0, left, right, error)) << error;
    const double held = testsupport::Rms(left, 24000, 48000);
    const double faded = testsupport::Rms(left, 2 * 48000 + 12000, 3 * 48000);
    EXPECT_GT(held, 1e-3);
    EXPECT_LT(faded, 0.1 * held);
    // The last block of the ramp starts just before its end.
    EXPECT_NEAR(host->GetParameter("Output Master Volume"), 0.0f, 0.01f);
}

TEST(Vst3Host, SavesAndRestoresTheStateIntoAFreshInstanceThatPlaysTheSame)
{
    std::vector<uint8_t> saved;
    std::vector<float> original, left, right;
    std::string error;
    {
        const auto host = LoadInstalled();
        ASSERT_TRUE(host);
        ASSERT_TRUE(host->SetParameter("Output Master Volume", 0.45f));
        ASSERT_TRUE(host->SetParameter("Wave Shaper Timbre Amount", 0.3f));
        // The convolution reverb's worker makes renders faster than real time differ.
        ASSERT_TRUE(host->SetParameter("Output Reverberation Active", 0.0f));
        ASSERT_TRUE(host->Render({Note(57, 0.0, 100.0)}, {}, 0.2, left, right, error)) << error;
        saved = host->GetState();
        ASSERT_TRUE(host->Render({Note(69, 0.0, 800.0)}, {}, 1.0, original, right, error)) << error;
    }
    const std::vector<uint8_t> chunk = Host::ExtractComponentState(saved);
    const std::string text(chunk.begin(), chunk.end());
    EXPECT_EQ(text.rfind("22 serialization::archive 10 0 7", 0), 0u) << text.substr(0, 40);

    // Two fresh instances given the state play alike, and like the instance that was saved
    // (which had played before, so its free-running modulators stand elsewhere).
    std::vector<float> restored[2];
    for (std::vector<float>& played : restored) {
        const auto fresh = LoadInstalled();
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(fresh->SetState(saved));
        EXPECT_EQ(Host::ExtractComponentState(fresh->GetState()), chunk);
        EXPECT_NEAR(fresh->GetParameter("Output Master Volume"), 0.45f, 1e-6f);
        ASSERT_TRUE(fresh->Render({Note(69, 0.0, 800.0)}, {}, 1.0, played, right, error)) << error;
    }
    const double level = testsupport::Rms(original, 0, original.size());
    ASSERT_GT(level, 1e-3);
    EXPECT_EQ(restored[0], restored[1]);
    EXPECT_NEAR(testsupport::Rms(restored[0], 0, restored[0].size()), level, 0.05 * level);
}
