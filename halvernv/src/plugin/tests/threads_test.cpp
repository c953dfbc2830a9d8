// The plug-in under a host's threads: many instances made, played and freed on parallel
// threads, and one instance called from the audio thread, an editor's thread and a saving
// thread at once.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

using namespace plugin_test;

namespace {

constexpr int16 kA4 = 69;

bool PlaysCleanly(Plugin& ioPlugin, int32 inBlocks)
{
    Renderer renderer(ioPlugin);
    renderer.Run(static_cast<int64_t>(inBlocks) * 256, 256, {{0, -1, kA4, 0.8f}});
    return IsClean(renderer.mLeft) && IsClean(renderer.mRight) && renderer.mResult == kResultOk &&
           Peak(renderer.mLeft) > 1e-3f;
}

} // namespace

TEST(Threads, ManyInstancesAreMadePlayedAndFreedOnParallelThreads)
{
    // One instance stays for the whole test, as in a host's project; the others come and go.
    Plugin resident;
    ASSERT_TRUE(resident.Start(48000.0, 256));
    constexpr int kThreads = 4;
    constexpr int kRounds = 2;
    std::atomic<int> played{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                Plugin plugin;
                if (!plugin.Start(t % 2 == 0 ? 48000.0 : 44100.0, 256))
                    continue;
                if (PlaysCleanly(plugin, 20))
                    ++played;
                // Some are freed still active, as a host that closes a project may do.
                if (round % 2 == 1)
                    plugin.Deactivate();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(played.load(), kThreads * kRounds);
    EXPECT_TRUE(PlaysCleanly(resident, 20));
}

TEST(Threads, OneInstanceTakesCallsFromTheAudioEditorAndSavingThreadsAtOnce)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 256));
    const ParamID volume = plugin.FindParameter("Output Master Volume");
    const ParamID timbre = plugin.FindParameter("Wave Shaper Timbre Amount");
    ASSERT_NE(volume, kNoParamId);
    ASSERT_NE(timbre, kNoParamId);
    const std::vector<uint8_t> initial = plugin.GetState();

    std::atomic<bool> stop{false};
    std::atomic<int> edits{0};
    std::atomic<int> saves{0};
    std::thread editor([&] {
        for (int i = 0; !stop.load(); ++i) {
            const double value = (i % 100) / 100.0;
            plugin.mController->setParamNormalized(timbre, value);
            String128 text{};
            plugin.mController->getParamStringByValue(timbre, value, text);
            const ParamValue back = plugin.mController->getParamNormalized(timbre);
            if (back < 0.0 || back > 1.0)
                ADD_FAILURE() << back;
            ++edits;
        }
    });
    std::thread saver([&] {
        for (int i = 0; !stop.load(); ++i) {
            const std::vector<uint8_t> state = plugin.GetState();
            if (state.empty())
                ADD_FAILURE() << "no state";
            if (i % 4 == 0 && plugin.SetState(initial) != kResultOk)
                ADD_FAILURE() << "state refused";
            ++saves;
        }
    });
    Renderer renderer(plugin);
    int32 blocks = 0;
    while (blocks < 400 || edits.load() < 20 || saves.load() < 5) {
        renderer.Run(256, 256, {{renderer.mPosition, renderer.mPosition + 128, static_cast<int16>(60 + blocks % 12), 0.8f}},
                     {{renderer.mPosition, volume, 0.4 + 0.2 * (blocks % 2)}});
        ASSERT_EQ(renderer.mResult, kResultOk);
        ++blocks;
    }
    stop.store(true);
    editor.join();
    saver.join();
    EXPECT_TRUE(IsClean(renderer.mLeft));
    EXPECT_TRUE(IsClean(renderer.mRight));
    // Still a working instance whose state reads back.
    ASSERT_EQ(plugin.SetState(initial), kResultOk);
    EXPECT_EQ(plugin.GetState(), initial);
    EXPECT_TRUE(PlaysCleanly(plugin, 20));
}
