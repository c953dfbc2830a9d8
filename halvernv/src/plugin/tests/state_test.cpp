// The host's state chunk: what getState writes, that a fresh instance restores it exactly and
// plays the same, and that broken or foreign chunks are read or refused without harm.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

using namespace plugin_test;

namespace {

constexpr int16 kA4 = 69;
// What the edited state changes (the reverb goes off: see EditedState).
constexpr const char* kEditedParameters[] = {"Output Master Volume", "Wave Shaper Timbre Amount", "Output Reverberation",
                                             "Output Reverberation Active"};

std::string Text(const std::vector<uint8_t>& inBytes)
{
    return std::string(inBytes.begin(), inBytes.end());
}

std::vector<uint8_t> Bytes(const std::string& inText)
{
    return std::vector<uint8_t>(inText.begin(), inText.end());
}

// The values the host reads of every eighth parameter and of those the tests edit (each read is
// a call the plug-in answers on its message thread). The state chunk itself also carries data
// the engine writes back while it plays, so two chunks of a playing instance may differ.
std::vector<ParamValue> HostValues(Plugin& ioPlugin)
{
    std::vector<ParamValue> values;
    for (int32 i = 0; i < ioPlugin.mController->getParameterCount(); i += 8) {
        ParameterInfo info{};
        ioPlugin.mController->getParameterInfo(i, info);
        values.push_back(ioPlugin.mController->getParamNormalized(info.id));
    }
    for (const char* name : kEditedParameters)
        values.push_back(ioPlugin.mController->getParamNormalized(ioPlugin.FindParameter(name)));
    return values;
}

// An instance with a few values the host changed, as a host changes them: on the controller
// and, in the next block, on the processor. The convolution reverb is switched off: its worker
// drops late partitions when rendering runs faster than real time, which no two renders share.
std::vector<uint8_t> EditedState(Plugin& ioPlugin)
{
    EXPECT_TRUE(ioPlugin.Start(48000.0, 480));
    const double values[] = {0.45, 0.3, 0.1, 0.0};
    std::vector<Renderer::Point> points;
    for (size_t i = 0; i < std::size(kEditedParameters); ++i) {
        const ParamID id = ioPlugin.FindParameter(kEditedParameters[i]);
        EXPECT_NE(id, kNoParamId) << kEditedParameters[i];
        EXPECT_EQ(ioPlugin.mController->setParamNormalized(id, values[i]), kResultOk);
        points.push_back({0, id, values[i]});
    }
    Renderer(ioPlugin).Run(480, 480, {}, points);
    return ioPlugin.GetState();
}

// Plays A4 for a second after a short silence; the audio of the second half.
std::vector<float> PlayA4(Plugin& ioPlugin)
{
    Renderer renderer(ioPlugin);
    renderer.Run(4800, 480);
    renderer.Run(48000, 480, {{4800, -1, kA4, 0.8f}});
    return std::vector<float>(renderer.mLeft.begin() + 4800 + 24000, renderer.mLeft.end());
}

// The state a VST2 host stores around a plug-in's chunk: the "VstW" header, then a bank
// record holding the chunk (big-endian fields).
std::vector<uint8_t> WrapAsVst2Bank(const std::vector<uint8_t>& inChunk)
{
    std::vector<uint8_t> bytes;
    auto tag = [&](const char* inTag) { bytes.insert(bytes.end(), inTag, inTag + 4); };
    auto word = [&](uint32_t inValue) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<uint8_t>(inValue >> shift));
    };
    tag("VstW");
    word(8);
    word(1);
    word(0);
    tag("CcnK");
    word(static_cast<uint32_t>(inChunk.size() + 152));
    tag("FBCh");
    word(2);
    word(0x51754861); // "QuHa"
    word(1);
    word(1);
    bytes.insert(bytes.end(), 128, 0);
    word(static_cast<uint32_t>(inChunk.size()));
    bytes.insert(bytes.end(), inChunk.begin(), inChunk.end());
    return bytes;
}

} // namespace

TEST(State, StartsWithTheArchiveHeaderOfTheStoredFormat)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start());
    const std::string state = Text(plugin.GetState());
    EXPECT_EQ(state.rfind("22 serialization::archive 10 0 7", 0), 0u) << state.substr(0, 60);
    EXPECT_NE(state.find("__STATE__RESERVED__MODIFIED"), std::string::npos);
}

TEST(State, AFreshInstanceRestoresTheSameBytesAndPlaysTheSame)
{
    Plugin edited;
    const std::vector<uint8_t> state = EditedState(edited);
    ASSERT_FALSE(state.empty());

    Plugin first, second;
    ASSERT_TRUE(first.Start(48000.0, 480));
    ASSERT_TRUE(second.Start(48000.0, 480));
    ASSERT_NE(first.GetState(), state) << "the edits must make a difference";
    ASSERT_EQ(first.SetState(state), kResultOk);
    ASSERT_EQ(second.SetState(state), kResultOk);
    EXPECT_EQ(Text(first.GetState()), Text(state));
    EXPECT_EQ(second.GetState(), state);
    EXPECT_NEAR(first.mController->getParamNormalized(first.FindParameter("Output Master Volume")), 0.45, 1e-6);

    // Two instances given the state play the same; the edited instance itself sounds alike.
    const std::vector<float> a = PlayA4(first);
    const std::vector<float> b = PlayA4(second);
    const std::vector<float> original = PlayA4(edited);
    ASSERT_GT(Rms(a, 0, a.size()), 1e-3);
    EXPECT_EQ(a, b);
    EXPECT_NEAR(Rms(original, 0, original.size()), Rms(a, 0, a.size()), 0.05 * Rms(a, 0, a.size()));
}

TEST(State, RefusesBrokenChunksAndKeepsItsStateAndSound)
{
    Plugin source;
    const std::vector<uint8_t> state = EditedState(source);
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 480));
    ASSERT_TRUE(plugin.SetHostValue("Output Reverberation Active", 0.0));
    const std::vector<ParamValue> before = HostValues(plugin);
    const std::vector<float> sound = PlayA4(plugin);

    std::mt19937 random(11);
    std::vector<uint8_t> noise(4000);
    for (uint8_t& byte : noise)
        byte = static_cast<uint8_t>(random());
    const std::string text = Text(state);
    const std::vector<std::vector<uint8_t>> broken = {
        std::vector<uint8_t>(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(state.size() / 2)),
        std::vector<uint8_t>(state.begin(), state.end() - 3),
        Bytes("22 serialization::archive 10"),
        Bytes("22 serialization::archive 10 0 7 garbage"),
        Bytes("22 serialization::archive 99 0 7 " + text.substr(33)),
        noise,
        std::vector<uint8_t>(500, 0),
        WrapAsVst2Bank({}),
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        EXPECT_EQ(plugin.SetState(broken[i]), kResultFalse) << i;
        EXPECT_EQ(HostValues(plugin), before) << i;
    }
    // An empty stream is no state at all: accepted, nothing changes.
    EXPECT_EQ(plugin.SetState({}), kResultOk);
    EXPECT_EQ(HostValues(plugin), before);
    // Still the same sound (the renders are a second apart in the engine's own time).
    const std::vector<float> after = PlayA4(plugin);
    EXPECT_NEAR(Rms(after, 0, after.size()), Rms(sound, 0, sound.size()), 0.05 * Rms(sound, 0, sound.size()));
}

TEST(State, SurvivesFuzzedChunks)
{
    Plugin source;
    const std::vector<uint8_t> state = EditedState(source);
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 480));
    std::mt19937 random(5);
    int refused = 0;
    for (int round = 0; round < 100; ++round) {
        std::vector<uint8_t> fuzzed = state;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % fuzzed.size();
            switch (random() % 3) {
            case 0: fuzzed[at] = static_cast<uint8_t>(random()); break;
            case 1: fuzzed.erase(fuzzed.begin() + static_cast<std::ptrdiff_t>(at)); break;
            default: fuzzed.insert(fuzzed.begin() + static_cast<std::ptrdiff_t>(at), static_cast<uint8_t>(random())); break;
            }
        }
        const std::vector<ParamValue> before = HostValues(plugin);
        const tresult result = plugin.SetState(fuzzed);
        ASSERT_TRUE(result == kResultOk || result == kResultFalse) << round;
        if (result == kResultFalse) {
            ++refused;
            EXPECT_EQ(HostValues(plugin), before) << round;
        }
        Renderer renderer(plugin);
        renderer.Run(960, 480, {{0, 480, kA4, 0.8f}});
        ASSERT_TRUE(IsClean(renderer.mLeft)) << round;
    }
    EXPECT_GT(refused, 30);
    // The good state still plays.
    ASSERT_EQ(plugin.SetState(state), kResultOk);
    const std::vector<float> sound = PlayA4(plugin);
    EXPECT_GT(Rms(sound, 0, sound.size()), 1e-3);
}

TEST(State, ReadsTheChunkAfterOtherBytesBeforeOtherBytesAndInsideAVst2Bank)
{
    Plugin source;
    const std::vector<uint8_t> state = EditedState(source);
    Plugin plugin;
    ASSERT_TRUE(plugin.Start());
    const std::vector<uint8_t> initial = plugin.GetState();

    std::vector<uint8_t> prefixed = Bytes("host header 12345 ");
    prefixed.insert(prefixed.end(), state.begin(), state.end());
    ASSERT_EQ(plugin.SetState(prefixed), kResultOk);
    EXPECT_EQ(plugin.GetState(), state);

    // A stream that starts with an archive is read from there, whatever follows.
    std::vector<uint8_t> two = state;
    two.insert(two.end(), initial.begin(), initial.end());
    ASSERT_EQ(plugin.SetState(initial), kResultOk);
    ASSERT_EQ(plugin.SetState(two), kResultOk);
    EXPECT_EQ(plugin.GetState(), state);

    ASSERT_EQ(plugin.SetState(initial), kResultOk);
    ASSERT_EQ(plugin.SetState(WrapAsVst2Bank(state)), kResultOk);
    EXPECT_EQ(plugin.GetState(), state);
}

TEST(State, AFactoryPresetFileIsAState)
{
    const std::string path = std::string(HALVERNV_BUNDLE_PATH) +
                             "/Contents/Resources/Presets/Quillon Halvern V/Factory/Essentials/Deep Bass";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "this build has no factory presets";
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> preset((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Plugin plugin;
    ASSERT_TRUE(plugin.Start());
    ASSERT_EQ(plugin.SetState(preset), kResultOk);
    const std::string state = Text(plugin.GetState());
    EXPECT_NE(state.find("9 Deep Bass 10 Essentials"), std::string::npos) << state.substr(0, 120);
    const std::vector<float> sound = PlayA4(plugin);
    EXPECT_GT(Rms(sound, 0, sound.size()), 1e-3);
}

TEST(State, AStateSetFromAnotherThreadIsInPlaceForTheNextCall)
{
    Plugin source;
    const std::vector<uint8_t> state = EditedState(source);
    Plugin plugin;
    ASSERT_TRUE(plugin.Start());
    tresult result = kResultFalse;
    std::thread([&] { result = plugin.SetState(state); }).join();
    EXPECT_EQ(result, kResultOk);
    EXPECT_EQ(plugin.GetState(), state);
}
