// The audio thread's promise: once the first module order is in place, an engine block neither
// allocates nor takes a lock. This executable replaces the global allocation functions and the
// lock functions (testsupport); the engine library, which uses the shared C++ runtime, binds to
// these definitions like every other library of the process. Only the calling thread is counted
// (the scheduler's worker may allocate while it computes an order).

#include "tools/testhost/EngineHost.h"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

// Not in the ThreadSanitizer set: it must see every allocation and lock itself, and replacing them
// here would blind it.

#include "testsupport/AllocationCounter.h"
#include "testsupport/LockCounter.h"

namespace {

using namespace Volmane::Processor;
using Volmane::TestHost::EngineHost;

struct Counted {
    uint64_t allocations = 0;
    uint64_t locks = 0;
};

// With a failure number, the allocation of that number (0 = the first) fails.
template <class F>
Counted Count(F&& inWork, long inFailAt = -1)
{
    testsupport::tLockCount = 0;
    Counted counted;
    {
        testsupport::ScopedAllocationCounter allocations(inFailAt);
        inWork();
        counted.allocations = static_cast<uint64_t>(allocations.Count());
    }
    counted.locks = static_cast<uint64_t>(testsupport::tLockCount);
    return counted;
}

class RealTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(mHost.Load(HALVERNV_PROCESSOR_PATH, error)) << error;
    }
    EngineHost mHost;
};

// Without this the other test proves nothing: the counters must see what the library does.
TEST_F(RealTime, CountersSeeTheLibrarysAllocationsAndLocks)
{
    IProcessor* processor = nullptr;
    const Counted created = Count([&] { processor = mHost.GetFactory()->CreateProcessor(); });
    ASSERT_NE(processor, nullptr);
    EXPECT_GT(created.allocations, 10u);
    // The first processor of a freshly loaded library creates the library's log under a lock.
    EXPECT_GT(created.locks, 0u);
    delete processor;

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    const Counted locked = Count([&] {
        pthread_mutex_lock(&mutex);
        pthread_mutex_unlock(&mutex);
    });
    EXPECT_EQ(locked.locks, 1u);
}

// Memory running out while a processor is built reaches the plug-in as a null processor: no
// exception crosses the library boundary and nothing already built is left behind (the leak
// checker of the sanitizer build sees to the latter).
// An allocation that fails anywhere while a processor is made never throws out of the
// library: the factory answers null, or (where a part can do without what it asked for, like
// a worker thread started again later) a processor that works.
TEST_F(RealTime, AllocationFailureWhileCreatingGivesANullProcessor)
{
    // The first creation in a freshly loaded library also builds one-time tables; count a
    // later one so every injected failure lands inside the creation itself.
    delete mHost.GetFactory()->CreateProcessor();
    IProcessor* probe = nullptr;
    const uint64_t total = Count([&] { probe = mHost.GetFactory()->CreateProcessor(); }).allocations;
    ASSERT_NE(probe, nullptr);
    delete probe;
    std::vector<long> failures{0, 1, 2, 3, 5, 8, 13};
    for (uint64_t n = 20; n < total; n = n * 3 / 2) {
        failures.push_back(static_cast<long>(n));
    }
    failures.push_back(static_cast<long>(total) - 1);
    int nullAnswers = 0;
    for (long failAt : failures) {
        IProcessor* processor = reinterpret_cast<IProcessor*>(1);
        bool threw = false;
        Count(
            [&] {
                try {
                    processor = mHost.GetFactory()->CreateProcessor();
                } catch (...) {
                    threw = true;
                }
            },
            failAt);
        EXPECT_FALSE(threw) << "allocation " << failAt;
        if (processor == nullptr) {
            ++nullAnswers;
            continue;
        }
        auto* v9 = static_cast<IProcessor_V9*>(processor);
        EXPECT_TRUE(v9->Init(nullptr, nullptr, 0)) << "allocation " << failAt << " of " << total;
        EXPECT_EQ(v9->GetParameterCount(), 891) << "allocation " << failAt;
        delete processor;
    }
    // Nearly every allocation of a creation is essential: most failures must give null.
    EXPECT_GE(nullAnswers, static_cast<int>(failures.size()) - 2);
}

TEST_F(RealTime, BlocksAllocateNothingAndTakeNoLockOnceTheOrderIsAdopted)
{
    std::string error;
    ASSERT_TRUE(mHost.CreateProcessor(error)) << error;
    ASSERT_TRUE(mHost.SetSampleRate(48000.0f, error)) << error;
    // The playable patch, so that the blocks below are heard to run the instrument's modules.
    std::vector<Volmane::TestHost::PatchValue> patch;
    ASSERT_TRUE(Volmane::TestHost::ReadPatchFile(std::string(HALVERNV_SOURCE_DIR) + "/tools/testhost/patches/basic.patch",
                                                 patch, error))
        << error;
    ASSERT_TRUE(mHost.ApplyPatch(patch, error)) << error;
    IProcessor_V9* processor = mHost.GetProcessor();
    const uint32_t frames = mHost.GetBlockSize();
    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    VolmaneProcessData block;
    block.mOutputs = outputs;
    block.mNbOutputs = 2;
    block.mNbSamples = static_cast<int32_t>(frames);
    block.mBlockInfoV3.mTempo = 120.0f;

    // The first block asks for the first module order, which the scheduler's worker computes;
    // FinishAsyncLoad takes it over once it is ready (no block runs meanwhile that could take
    // it, unless the first block itself already did). The notes below must sound: the proof
    // that the order really is in place.
    processor->BeginEvents();
    processor->EndParameters();
    ASSERT_TRUE(processor->Process(&block));
    bool adopted = !processor->IsAsyncLoadPending();
    for (int i = 0; i < 20000 && !adopted; ++i) { // a hang guard of 20 s
        adopted = processor->FinishAsyncLoad();
        if (!adopted) {
            usleep(1000);
        }
    }
    ASSERT_TRUE(adopted);
    EXPECT_FALSE(processor->IsAsyncLoadPending());

    // The plug-in's whole per-block sequence, with notes and value changes that leave the
    // patch alone.
    float peak = 0.0f;
    const Counted counted = Count([&] {
        for (int i = 0; i < 3000; ++i) {
            processor->BeginEvents();
            processor->SetParameter(5, static_cast<float>(i % 100) / 100.0f);
            processor->SetParameter(47, static_cast<float>(i % 50) / 50.0f);
            processor->EndParameters();
            if (i % 200 == 0) {
                const uint8_t noteOn[3] = {0x90, static_cast<uint8_t>(48 + i % 24), 100};
                processor->PushMidiEvent(noteOn);
            } else if (i % 200 == 100) {
                const uint8_t noteOff[3] = {0x80, static_cast<uint8_t>(48 + (i - 100) % 24), 0};
                processor->PushMidiEvent(noteOff);
            }
            processor->Process(&block);
            for (uint32_t f = 0; f < frames; ++f) {
                peak = std::max(peak, std::fabs(left[f]));
            }
            OutputParameter* packets = nullptr;
            int32_t packetCount = 0;
            processor->GetOutputParameters(&packets, &packetCount);
            float value = 0.0f;
            processor->GetParameter(532, &value);
        }
        OutputMessage* messages = nullptr;
        int32_t messageCount = 0;
        processor->GetOutputMessages(&messages, &messageCount);
    });
    EXPECT_EQ(counted.allocations, 0u);
    EXPECT_EQ(counted.locks, 0u);
    EXPECT_GT(peak, 0.01f) << "the notes were not heard: no module order in place";
}

} // namespace
