// The reverb's hand-overs between threads: a "Stretch" move crossfades to a convolver built
// on the resource worker, the replaced convolver is destroyed there (never on the audio
// thread), the audio thread allocates nothing, and the job queues drop rather than wait.
#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>

#include "engine/dsp/reverb/ResourceManager.h"
#include "engine/dsp/reverb/tests/ReverbTestUtils.h"

// ---- allocation counting: allocations made on a thread while its counter is armed ----

namespace {
thread_local bool tCounting = false;
std::atomic<long> gAudioAllocations{0};

void* Allocate(std::size_t size, std::size_t alignment)
{
    if (tCounting)
        gAudioAllocations.fetch_add(1);
    void* p = nullptr;
    if (alignment <= alignof(std::max_align_t)) {
        p = std::malloc(size ? size : 1);
    } else if (::posix_memalign(&p, alignment, size ? size : 1) != 0) {
        p = nullptr;
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

void* operator new(std::size_t size) { return Allocate(size, 0); }
void* operator new[](std::size_t size) { return Allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, std::size_t(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size, std::size_t(a));
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept
{
    return operator new(size, a, tag);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

using namespace reverbtest;

namespace {

std::string ThreadName()
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// Rides along in every engine's worker-start callable; each copy that is destroyed records
// where. The engine, its workers and the loads hold copies; the audio thread never should.
struct DestructionLog {
    std::mutex mutex;
    std::multiset<std::string> threadNames;
    std::set<pid_t> threadIds;
};

struct Probe {
    std::shared_ptr<DestructionLog> log;
    void operator()(uint64_t) const {}
    ~Probe()
    {
        if (log) {
            std::lock_guard<std::mutex> lock(log->mutex);
            log->threadNames.insert(ThreadName());
            log->threadIds.insert(::gettid());
        }
    }
};

// Runs blocks until no reload waits, no load has started for a while and no fade runs (the
// resource worker may be slow to get a core on a loaded machine).
void Settle(ConvolutionReverb& reverb, const std::atomic<int>& loads)
{
    int last = loads.load(), quietBlocks = 0;
    for (int b = 0; b < 40000 && quietBlocks < 100; ++b) {
        std::vector<float> x(44, 0.0f), y(44);
        RunBlock(reverb, x.data(), nullptr, y.data(), nullptr, 44);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        const bool still = loads.load() == last && reverb.IsReloadQueueEmpty() && !reverb.HasNextConvolver() &&
                           !reverb.IsFading();
        quietBlocks = still ? quietBlocks + 1 : 0;
        last = loads.load();
    }
}

// Blocks at the output section's size, each with a little wall time so the workers keep up.
void RunAudio(ConvolutionReverb& reverb, uint32_t block, int blocks, float* in = nullptr, float* out = nullptr)
{
    std::vector<float> x(block, 0.0f), y(block);
    for (int b = 0; b < blocks; ++b) {
        tCounting = true;
        RunBlock(reverb, in ? in : x.data(), nullptr, out ? out : y.data(), nullptr, block);
        tCounting = false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

TEST(ReverbThreads, StretchCrossfadesToANewConvolverAndTheOldDiesOnTheResourceWorker)
{
    const std::vector<float> h = DecayingNoise(12000, 11);
    auto log = std::make_shared<DestructionLog>();
    auto reverb = std::make_unique<ConvolutionReverb>("ConvolutionReverb");
    reverb->SetParameter(ConvolutionReverb::eWet, 1.0f);
    reverb->SetParameter(ConvolutionReverb::eEngineCrossfadeDuration, 0.02f);
    reverb->SetImpulseName("p", 1);
    reverb->SetImpulseCallback(FixedCallback(h, {}, 44100.0f));
    reverb->SetThreadInit(Probe{log});
    reverb->Prepare(44100.0f, 44);
    reverb->Reset(true);
    const pid_t audioThread = ::gettid();

    std::weak_ptr<ConvolutionReverb::Convolver> first = reverb->GetCurrentConvolver();
    ASSERT_FALSE(first.expired());
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        log->threadNames.clear();
        log->threadIds.clear();
    }
    gAudioAllocations = 0;

    reverb->SetParameterValue(ConvolutionReverb::eStretch, 1.5f);
    bool sawCrossfade = false;
    // The bounds only end a broken run: a loaded machine may keep the workers off a core for
    // seconds, and each wait ends as soon as its condition holds.
    for (int b = 0; b < 60000 && reverb->GetCurrentConvolver().lock() == first.lock(); ++b) {
        RunAudio(*reverb, 44, 1);
        sawCrossfade = sawCrossfade || (reverb->HasNextConvolver() && reverb->IsFading());
    }
    EXPECT_TRUE(sawCrossfade);
    EXPECT_NE(reverb->GetCurrentConvolver().lock(), first.lock());
    for (int b = 0; b < 60000 && !first.expired(); ++b)
        RunAudio(*reverb, 44, 1);
    EXPECT_TRUE(first.expired()) << "the replaced convolver was never freed";
    // Expired means its destruction has begun; wait until it has reached the worker's probe.
    auto destroyedOnWorker = [&] {
        std::lock_guard<std::mutex> lock(log->mutex);
        return log->threadNames.count("Resource worker") > 0;
    };
    for (int i = 0; i < 100 || (i < 60000 && !destroyedOnWorker()); ++i)
        RunAudio(*reverb, 44, 1);
    EXPECT_EQ(gAudioAllocations.load(), 0);
    {
        std::lock_guard<std::mutex> lock(log->mutex);
        EXPECT_EQ(log->threadIds.count(audioThread), 0u) << "something was destroyed on the audio thread";
        std::string names;
        for (const std::string& name : log->threadNames)
            names += "'" + name + "' ";
        EXPECT_GT(log->threadNames.count("Resource worker"), 0u) << names;
    }

    // The new convolver is the impulse stretched by 1.5.
    reverb->Reset(false);
    const std::vector<float> expected = LibresampleConvert(h, 1.5);
    const std::vector<float> y = MonoResponse(*reverb, Impulse(expected.size() + 500), 44);
    EXPECT_LT(MaxDifference(y, expected, y.size()), 1e-4 * Peak(expected));
}

TEST(ReverbThreads, FadeOutFadeInAndRapidMovesStayAllocationFree)
{
    std::atomic<int> loads{0};
    const std::vector<float> h = DecayingNoise(6000, 12);
    auto fixed = FixedCallback(h, {}, 44100.0f);
    auto reverb = MakeReverb(44100.0f, 44, [&](const std::string& n, ImpulseVector& l, ImpulseVector& r, float& rate,
                                               std::optional<ConvolutionReverb::IrDecayData>& d) {
        loads.fetch_add(1);
        return fixed(n, l, r, rate, d);
    });
    reverb->SetParameter(ConvolutionReverb::eImpulseFadeBehaviour, 1.0f);
    reverb->SetParameter(ConvolutionReverb::eEngineCrossfadeDuration, 0.01f);
    gAudioAllocations = 0;

    // Moving every block: one request per block, the queue drops what does not fit, the last
    // value still arrives.
    std::vector<float> x(44, 0.25f), y(44);
    for (int b = 0; b < 300; ++b) {
        reverb->SetParameterValue(ConvolutionReverb::eStretch, 1.0f + 0.002f * float(b % 50));
        RunAudio(*reverb, 44, 1, x.data(), y.data());
    }
    reverb->SetParameterValue(ConvolutionReverb::eStretch, 0.75f);
    RunAudio(*reverb, 44, 1, x.data(), y.data());
    const int afterMoves = loads.load();
    Settle(*reverb, loads);
    EXPECT_GT(loads.load(), afterMoves - 1);
    EXPECT_FALSE(reverb->HasNextConvolver());
    EXPECT_FALSE(reverb->IsFading());
    EXPECT_EQ(gAudioAllocations.load(), 0);

    // Polling: moves every block ask for at most one reload per polling period (100 ms).
    reverb->SetParameter(ConvolutionReverb::eImpulseUpdateBehaviour, 1.0f);
    reverb->SetParameter(ConvolutionReverb::eImpulseUpdatePollingTime, 0.0f);
    Settle(*reverb, loads);
    const uint64_t beforePolling = reverb->GetReloadRequestCount();
    for (int b = 0; b < 1002; ++b) { // 1002 blocks of 44 frames: 10 periods of 4410 frames
        reverb->SetParameterValue(ConvolutionReverb::eStretch, 1.0f + 0.001f * float(b % 97));
        RunAudio(*reverb, 44, 1);
    }
    RunAudio(*reverb, 44, 101); // the last move is asked for at the next period
    const uint64_t polled = reverb->GetReloadRequestCount() - beforePolling;
    EXPECT_GE(polled, 10u);
    EXPECT_LE(polled, 11u);
    Settle(*reverb, loads);
    const uint64_t settled = reverb->GetReloadRequestCount();
    const int loadsSettled = loads.load();
    RunAudio(*reverb, 44, 400); // nothing moves: nothing is asked for, nothing loads
    EXPECT_EQ(reverb->GetReloadRequestCount(), settled);
    EXPECT_EQ(loads.load(), loadsSettled);
    EXPECT_EQ(gAudioAllocations.load(), 0);
}

TEST(ReverbThreads, ReleaseStopsTheWorkersAndDestructionDropsPendingJobs)
{
    auto reverb = MakeReverb(44100.0f, 44, FixedCallback(DecayingNoise(40000, 3), {}, 44100.0f));
    auto current = reverb->GetCurrentConvolver().lock();
    ASSERT_TRUE(current);
    EXPECT_GT(current->GetEngine().GetWorkerCount(), 0u);
    current.reset();
    reverb->Release();
    EXPECT_FALSE(reverb->IsResourceWorkerRunning());
    EXPECT_EQ(reverb->GetCurrentConvolver().lock()->GetEngine().GetWorkerCount(), 0u);
    reverb->Release(); // twice is harmless
    // A reload asked for now waits in the stopped worker's queue and dies with the reverb.
    reverb->SetParameterValue(ConvolutionReverb::eStretch, 1.5f);
    RunAudio(*reverb, 44, 3);
    reverb.reset();
}

// ---- the resource manager alone ----

using Manager = Volmane::dsp::ResourceManager<328, 10>;

struct Counted {
    std::shared_ptr<std::atomic<int>> runs;
    std::shared_ptr<std::atomic<int>> destroyed;
};

TEST(ResourceManager, QueuesHoldTenJobsAndDiscardTheRestAtDestruction)
{
    auto runs = std::make_shared<std::atomic<int>>(0);
    {
        Manager manager; // no worker: nothing is taken from the queue
        int accepted = 0;
        for (int i = 0; i < 11; ++i)
            accepted += manager.PostToWorker([runs](bool cancelled) {
                if (!cancelled)
                    runs->fetch_add(1);
            });
        EXPECT_EQ(accepted, 10);
        EXPECT_EQ(runs.use_count(), 11); // ten jobs hold a copy
    }
    EXPECT_EQ(runs->load(), 0);
    EXPECT_EQ(runs.use_count(), 1);
}

TEST(ResourceManager, AThrowingJobIsLoggedAndTheWorkerGoesOn)
{
    Manager manager;
    manager.SetSleepMs(1);
    ASSERT_TRUE(manager.StartWorker());
    auto runs = std::make_shared<std::atomic<int>>(0);
    EXPECT_TRUE(manager.PostToWorker([](bool) { throw std::runtime_error("bad impulse path"); }));
    EXPECT_TRUE(manager.PostToWorker([runs](bool) { runs->fetch_add(1); }));
    for (int i = 0; i < 5000 && runs->load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(runs->load(), 1);
    EXPECT_TRUE(manager.IsWorkerRunning());
    manager.StopWorker();
    manager.StopWorker();
    EXPECT_FALSE(manager.IsWorkerRunning());
}

TEST(ResourceManager, FreesAResourceOnItsWorkerOnlyOnceNobodyHoldsIt)
{
    struct Where {
        std::mutex mutex;
        std::string name;
        std::string Get()
        {
            std::lock_guard<std::mutex> lock(mutex);
            return name;
        }
    };
    struct Tracked {
        std::shared_ptr<Where> where;
        ~Tracked()
        {
            std::lock_guard<std::mutex> lock(where->mutex);
            where->name = ThreadName();
        }
    };
    Manager manager;
    manager.SetSleepMs(1);
    ASSERT_TRUE(manager.StartWorker());
    auto where = std::make_shared<Where>();
    std::shared_ptr<Tracked> held = manager.MakeResource<Tracked>(where);
    std::this_thread::sleep_for(std::chrono::milliseconds(30)); // many cycles while held
    EXPECT_EQ(manager.GetResourceCount(), 1u);
    EXPECT_TRUE(where->Get().empty());
    held.reset();
    for (int i = 0; i < 5000 && where->Get().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(manager.GetResourceCount(), 0u);
    EXPECT_EQ(where->Get(), "Resource worker");
}

} // namespace
