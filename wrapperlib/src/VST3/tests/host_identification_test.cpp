// Which application hosts the plug-in: the executable rules in their order, the display names,
// the families, the wrapper names; and the output's soft clipper.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "wrapperlib/src/VST3/BaseController.h"
#include "wrapperlib/src/VST3/HostIdentification.h"

using namespace Volmane::WrapperLib;

TEST(HostIdentification, RulesApplyInTheirOrderToTheFileNameOrThePath)
{
    struct Case {
        const char* mName;
        const char* mPath;
        int32_t mCode;
    };
    const Case cases[] = {
        {"Ableton Live 8.exe", "/opt/x", eHostLive8},
        {"Ableton Live 8 Suite", "/opt/x", eHostLive}, // "Live " then "8 ", not "Live 8."
        {"Ableton Live 11 Suite", "/opt/x", eHostLive},
        {"reaper", "/usr/bin/reaper", eHostReaper},
        {"REAPER64", "/usr/bin/REAPER64", eHostReaper},
        {"firefly", "/usr/bin/firefly", eHostFruityLoops}, // "FL" inside a longer word
        {"Samson", "/usr/bin/Samson", eHostSamplitude},
        {"Cubase12", "/opt/Steinberg/Cubase12", eHostCubase},
        {"Cubase VSTBridgeApp", "/opt/x", eHostCubase}, // the Cubase rules come first
        {"VSTBridgeApp", "/opt/x", eHostCubase5Bridged},
        {"Cubase5", "/opt/x", eHostCubase5},
        {"sonar.exe", "/opt/Cakewalk/SONAR 8/sonar.exe", eHostSonar8},
        {"sonar.exe", "/opt/Cakewalk/sonar.exe", eHostSonar},
        {"Cakewalk", "/opt/x/Cakewalk", eHostSonar},
        {"Tracktion", "/opt/Tracktion 3/Tracktion", eHostTracktion3},
        {"Tracktion", "/opt/Tracktion/Tracktion", eHostTracktion},
        {"Wavelab", "/opt/Wavelab 7/Wavelab", eHostWavelab7},
        {"Wavelab", "/opt/Wavelab/Wavelab", eHostWavelab},
        {"host", "/opt/Nuendo/host", eHostNuendo},
        {"bitwig-studio", "/opt/bitwig-studio/bitwig-studio", eHostBitwig},
        {"Quillon Halvern V", "/opt/Volmane/Quillon Halvern V", eHostStandalone},
        {"Studio One", "/opt/x/Studio One", eHostStudioOne},
        {"validator", "/usr/bin/validator", eHostUnknown},
        {"", "", eHostUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectHostApplication(c.mName, c.mPath), c.mCode) << c.mName << " in " << c.mPath;
    // This test program matches no rule.
    EXPECT_EQ(DetectHostApplication(), eHostUnknown);
}

TEST(HostIdentification, DisplayNamesFamiliesAndLiveCodes)
{
    EXPECT_EQ(GetHostApplicationName(eHostLive8, "ignored"), "Ableton Live 8");
    EXPECT_EQ(GetHostApplicationName(eHostWaveform, "ignored"), "Waveform");
    EXPECT_EQ(GetHostApplicationName(eHostStandalone, "ignored"), "Standalone Volmane");
    // Code 0 shows the executable's name.
    EXPECT_EQ(GetHostApplicationName(eHostUnknown, "validator"), "validator");
    EXPECT_EQ(GetHostApplicationName(eHostUnknown, ""), "");
    EXPECT_EQ(HostFileNameOf("/usr/local/bin/reaper"), "reaper");
    EXPECT_EQ(HostFileNameOf("reaper"), "reaper");

    const std::pair<int32_t, int32_t> families[] = {
        {eHostLive6, 1}, {eHostLive, 1}, {eHostLogic, 2}, {eHostFruityLoops, 3}, {eHostCubase4, 4}, {eHostCubase, 4},
        {eHostSonar8, 5}, {eHostStudioOne, 6}, {eHostProTools, 7}, {18, 8}, {16, 9}, {eHostReaper, 10},
        {eHostDigitalPerformer, 11}, {eHostBitwig, 0}, {eHostUnknown, 0}, {-3, 0}, {kHostCodeCount, 0},
    };
    for (const auto& [code, family] : families)
        EXPECT_EQ(GetHostFamily(code), family) << code;
    for (int32_t code = 0; code < 6; ++code)
        EXPECT_EQ(IsKnownLiveHost(code), code >= 1 && code <= 4) << code;
}

TEST(HostIdentification, WrappersAreKnownByTheirWholeName)
{
    EXPECT_TRUE(IsVst2WrapperName("VST2 Wrapper"));
    EXPECT_FALSE(IsVst2WrapperName("VST2 Wrapper "));
    EXPECT_FALSE(IsVst2WrapperName("vst2 wrapper"));
    EXPECT_TRUE(IsAuWrapperName("VST3-AU Wrapper"));
    EXPECT_TRUE(IsStandaloneHostName("Standalone Volmane"));
    EXPECT_TRUE(IsAaxModuleHostName("Volmane AAX Wrapper"));
    EXPECT_TRUE(IsDirectHostName(""));
    EXPECT_TRUE(IsDirectHostName("Bitwig Studio"));
    EXPECT_FALSE(IsDirectHostName("VST2 Wrapper"));
}

TEST(SoftClip, PassesUpToPlus8DecibelsBendsToPlus12AndSilencesNaN)
{
    constexpr float kLower = 2.5118864f, kUpper = 5.4502573f, kCeiling = 3.9810717f;
    EXPECT_EQ(BaseController::SoftClip(0.0f), 0.0f);
    EXPECT_EQ(BaseController::SoftClip(0.5f), 0.5f);
    EXPECT_EQ(BaseController::SoftClip(-1.7f), -1.7f);
    EXPECT_EQ(BaseController::SoftClip(kLower), kLower); // the lower join passes unchanged
    EXPECT_EQ(BaseController::SoftClip(kUpper), kCeiling);
    EXPECT_EQ(BaseController::SoftClip(-kUpper), -kCeiling);
    EXPECT_EQ(BaseController::SoftClip(1000.0f), kCeiling);
    EXPECT_EQ(BaseController::SoftClip(std::numeric_limits<float>::infinity()), kCeiling);
    EXPECT_EQ(BaseController::SoftClip(-std::numeric_limits<float>::infinity()), -kCeiling);
    EXPECT_EQ(BaseController::SoftClip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(BaseController::SoftClip(-std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // The curve between the joins: continuous, rising, odd, and inside the ceiling.
    float previous = BaseController::SoftClip(kLower);
    for (float x = kLower; x <= kUpper; x += 0.01f) {
        const float y = BaseController::SoftClip(x);
        EXPECT_GE(y, previous - 1e-6f) << x;
        EXPECT_LE(y, kCeiling) << x;
        EXPECT_NEAR(y, -BaseController::SoftClip(-x), 1e-6f) << x;
        previous = y;
    }
    EXPECT_NEAR(BaseController::SoftClip(std::nextafter(kLower, 10.0f)), kLower, 1e-5f);
    EXPECT_NEAR(BaseController::SoftClip(std::nextafter(kUpper, 0.0f)), kCeiling, 1e-5f);
}

TEST(MidiControllerName, NumberedRunsGoAndTheNameIsUpperCased)
{
    EXPECT_EQ(BaseController::CleanControllerName("Tessel 61 Keys"), "TESSEL KEYS");
    EXPECT_EQ(BaseController::CleanControllerName("A 12 34 B"), "A 34 B"); // a match takes its closing blank
    EXPECT_EQ(BaseController::CleanControllerName("A 10 B"), "A 10 B");    // 0 is not among the digits
    EXPECT_EQ(BaseController::CleanControllerName("Pad 99"), "PAD 99");    // no closing blank
    EXPECT_EQ(BaseController::CleanControllerName(""), "");
}
