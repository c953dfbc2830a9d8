// The host's audio thread in the plug-in: ten seconds of blocks with notes, automation of
// synthesis parameters and of the MIDI controllers' parameters, with every allocation and every
// lock or wait taken inside process() counted. Both must stay at zero.
//
// Allocations are counted through the global operator new (testsupport/AllocationCounter.h)
// and, outside sanitizer builds, through malloc and its family too; locks through the POSIX
// lock and wait functions (testsupport/LockCounter.h). The module and the engine library it
// loads bind to these definitions of the test program. Counting is on only inside process(),
// on the thread that calls it.
#include "PluginTestSupport.h"

#include <gtest/gtest.h>

#include "testsupport/AllocationCounter.h"
#include "testsupport/LockCounter.h"
#include "testsupport/MallocCounter.h"

using namespace plugin_test;

namespace {

TEST(AudioThread, TenSecondsOfNotesAndAutomationTakeNoAllocationNoLockAndNoWait)
{
    Plugin plugin;
    ASSERT_TRUE(plugin.Start(48000.0, 128));
    std::vector<ParamID> automated;
    for (const char* name : {"Output Master Volume", "Wave Shaper Timbre Amount", "Output Reverberation", "Mod Wheel",
                             "Pitch Bend"}) {
        automated.push_back(plugin.FindParameter(name));
        ASSERT_NE(automated.back(), kNoParamId) << name;
    }
    Renderer renderer(plugin);
    // The first second settles the engine (its module order, the reverb's impulse).
    renderer.Run(48000, 128, {{0, 24000, 60, 0.8f}});
    vst3test::HostBlock& host = renderer.mHost;

    testsupport::tMallocCount = 0;
    testsupport::tLockCount = 0;
    testsupport::ScopedAllocationCounter counter;
    counter.Pause();
    constexpr int32 kBlocks = 3750; // ten seconds of 128 samples at 48 kHz
    int32 notes = 0;
    float peak = 0.0f;
    bool clean = true;
    for (int32 block = 0; block < kBlocks; ++block) {
        if (block % 96 == 0) {
            for (int16 voice = 0; voice < 4; ++voice)
                host.mEvents.NoteOn(block % 128, static_cast<int16>(48 + voice * 5 + block / 96 % 12), 0.8f);
            ++notes;
        }
        if (block % 96 == 60)
            for (int16 voice = 0; voice < 4; ++voice)
                host.mEvents.NoteOff(block % 128, static_cast<int16>(48 + voice * 5 + block / 96 % 12));
        for (size_t p = 0; p < automated.size(); ++p)
            for (int32 point = 0; point < 2; ++point)
                host.mChanges.Add(automated[p], point * 64, 0.5 + 0.3 * std::sin(0.01 * block + static_cast<double>(p) + point));
        ProcessData& data = host.Block(128);
        counter.Resume();
        const tresult result = plugin.mProcessor->process(data);
        counter.Pause();
        ASSERT_EQ(result, kResultOk);
        for (int32 i = 0; i < 128; ++i) {
            const float sample = host.Output(0)[i];
            clean = clean && std::isfinite(sample) && std::fabs(sample) <= kClipCeiling;
            peak = std::max(peak, std::fabs(sample));
        }
        host.Advance();
    }
    {
        // The counters see the module's own work: a call the module answers on its message
        // thread allocates the message and waits for the answer.
        testsupport::ScopedAllocationCounter probe;
        const long locks = testsupport::tLockCount;
        const long mallocs = testsupport::tMallocCount;
        plugin.mController->getParamNormalized(automated[0]);
        EXPECT_GT(probe.Count(), 0);
        EXPECT_GT(testsupport::tLockCount, locks);
        testsupport::tLockCount = locks;
        testsupport::tMallocCount = mallocs;
    }
    EXPECT_EQ(counter.Count(), 0) << "allocations through operator new on the audio thread";
    EXPECT_EQ(testsupport::tMallocCount, 0) << "allocations through malloc on the audio thread";
    EXPECT_EQ(testsupport::tLockCount, 0) << "locks and waits on the audio thread";
    EXPECT_TRUE(clean);
    EXPECT_GT(peak, 0.01f) << "the notes were heard";
    EXPECT_GT(notes, 30);
}

} // namespace
