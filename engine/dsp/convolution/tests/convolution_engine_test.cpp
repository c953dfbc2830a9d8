#include "engine/dsp/convolution/ConvolutionEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "ReferenceConvolution.h"
#include "testsupport/AllocationCounter.h"

using namespace Volmane::dsp;

namespace {

// The convolution reverb's layout: a head of max(2048, 2B), then groups of 1024 x 4 and
// 4096 x 8 on worker 0, 32768 x 8 and 65536 x 8 (growing as needed) on worker 1.
struct Layout {
    uint64_t head = 0;
    std::vector<PartitionSpec> specs;
};

Layout ReverbLayout(uint64_t n, uint64_t block)
{
    Layout layout;
    if (n <= 2048) {
        layout.head = n;
        return layout;
    }
    layout.head = std::max<uint64_t>(2048, 2 * block);
    if (n <= layout.head)
        return layout;
    const PartitionSpec table[] = {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 8, 1}};
    uint64_t covered = layout.head;
    for (const PartitionSpec& row : table) {
        for (uint64_t j = 0; j < row.mPartitionCount && covered < n; ++j) {
            if (j == 0)
                layout.specs.push_back({row.mPartitionSize, 1, row.mThreadIndex});
            else
                ++layout.specs.back().mPartitionCount;
            covered += row.mPartitionSize;
        }
    }
    while (covered < n) {
        ++layout.specs.back().mPartitionCount;
        covered += layout.specs.back().mPartitionSize;
    }
    return layout;
}

std::vector<PartitionSpec> OnCallingThread(std::vector<PartitionSpec> specs)
{
    for (PartitionSpec& spec : specs)
        spec.mThreadIndex = PartitionSpec::kCallingThread;
    return specs;
}

// Lets the workers finish what has been handed to them (tests run faster than real time).
void WaitForWorkers(const ConvolutionEngine& engine)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (engine.GetJobsInFlight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
}

// Runs x (mono in) through the engine into two outputs, with the given block sizes (cycled).
void Stream(ConvolutionEngine& engine, const std::vector<float>& x, const std::vector<uint32_t>& blocks,
            std::vector<float>& left, std::vector<float>& right, bool pace, bool stereo = true)
{
    left.assign(x.size(), 0.0f);
    right.assign(x.size(), 0.0f);
    size_t pos = 0, k = 0;
    while (pos < x.size()) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(blocks[k++ % blocks.size()], x.size() - pos));
        float* in[2] = {const_cast<float*>(x.data()) + pos, nullptr};
        float* out[2] = {left.data() + pos, stereo ? right.data() + pos : nullptr};
        ProcessData data;
        data.mInputs = in;
        data.mInputCount = 2;
        data.mOutputs = out;
        data.mOutputCount = 2;
        data.mSampleCount = static_cast<int32_t>(n);
        engine.OnProcess(data);
        if (pace)
            WaitForWorkers(engine);
        pos += n;
    }
}

// Impulses, input and offline references, made once for all the accuracy cases.
struct Reference {
    std::vector<float> left, right, x;
    std::vector<double> refLeft, refRight;
};

const Reference& GetReference(uint64_t impulseLength, size_t noiseLength, size_t totalLength, bool stereo)
{
    static std::map<std::tuple<uint64_t, size_t, size_t, bool>, Reference> cache;
    Reference& r = cache[{impulseLength, noiseLength, totalLength, stereo}];
    if (r.x.empty()) {
        r.left = convtest::DecayingImpulse(impulseLength, 21);
        if (stereo)
            r.right = convtest::DecayingImpulse(impulseLength, 22);
        r.x = convtest::Noise(noiseLength, 23);
        r.x.resize(totalLength, 0.0f);
        r.refLeft = convtest::LinearConvolution(r.x, r.left, totalLength);
        if (stereo)
            r.refRight = convtest::LinearConvolution(r.x, r.right, totalLength);
    }
    return r;
}

struct AccuracyCase {
    const char* name;
    uint64_t impulseLength;
    size_t noiseLength; // followed by silence
    size_t totalLength;
    std::vector<uint32_t> blocks;
    bool workers;
    bool stereo;
};

void PrintTo(const AccuracyCase& c, std::ostream* os) { *os << c.name; }

class ConvolutionAccuracy : public ::testing::TestWithParam<AccuracyCase> {};

TEST_P(ConvolutionAccuracy, MatchesTheOfflineLinearConvolution)
{
    const AccuracyCase& c = GetParam();
    const Reference& ref = GetReference(c.impulseLength, c.noiseLength, c.totalLength, c.stereo);
    uint32_t maxBlock = 0;
    for (uint32_t b : c.blocks)
        maxBlock = std::max(maxBlock, b);
    const Layout layout = ReverbLayout(c.impulseLength, maxBlock);
    ConvolutionEngine engine(ref.left, ref.right, c.workers ? layout.specs : OnCallingThread(layout.specs), layout.head);
    engine.Initialise(48000.0f, maxBlock);
    EXPECT_EQ(engine.GetWorkerCount(), c.workers ? std::min<uint64_t>(2, layout.specs.size()) : 0u);
    std::vector<float> left, right;
    Stream(engine, ref.x, c.blocks, left, right, c.workers, c.stereo);
    EXPECT_EQ(engine.GetLostBlockCount(), 0u);
    EXPECT_LT(convtest::ErrorDb(left, ref.refLeft), -100.0);
    if (c.stereo) {
        EXPECT_LT(convtest::ErrorDb(right, ref.refRight), -100.0);
    }
}

std::vector<uint32_t> SweepSizes()
{
    // Every size from 1 to 64, then growing by a quarter up to 4096, in a scrambled order.
    std::vector<uint32_t> sizes;
    for (uint32_t s = 1; s <= 4096; s = s < 64 ? s + 1 : s * 5 / 4 + 1)
        sizes.push_back(s);
    sizes.push_back(4096);
    for (size_t i = 0; i < sizes.size(); ++i)
        std::swap(sizes[i], sizes[(i * 7919) % sizes.size()]);
    return sizes;
}

std::vector<AccuracyCase> AccuracyCases()
{
    std::vector<AccuracyCase> cases;
    const char* names[2][4] = {{"block44_calling", "block48_calling", "block96_calling", "block192_calling"},
                               {"block44_workers", "block48_workers", "block96_workers", "block192_workers"}};
    const uint32_t blocks[4] = {44, 48, 96, 192};
    for (int w = 0; w < 2; ++w) {
        for (int b = 0; b < 4; ++b)
            cases.push_back({names[w][b], 176400, 20000, 176400 + 20000, {blocks[b]}, w == 1, true});
        cases.push_back({w ? "sweep_workers" : "sweep_calling", 176400, 20000, 176400 + 20000, SweepSizes(), w == 1, true});
        // A short burst through a million-sample impulse: the large partitions are all reached.
        cases.push_back({w ? "million_workers" : "million_calling", 1000000, 2000, 1002000, {192}, w == 1, false});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConvolutionAccuracy, ::testing::ValuesIn(AccuracyCases()),
                         [](const ::testing::TestParamInfo<AccuracyCase>& info) { return std::string(info.param.name); });

} // namespace

TEST(ConvolutionEngine, HasNoLatencyAndNoAllocationInProcess)
{
    const std::vector<float> h = convtest::DecayingImpulse(176400, 31);
    const Layout layout = ReverbLayout(h.size(), 48);
    ConvolutionEngine engine(h, {}, layout.specs, layout.head);
    engine.Initialise(48000.0f, 48);
    EXPECT_EQ(engine.GetWorkerCount(), 2u);

    std::vector<float> x(48, 0.0f), y0(48), y1(48);
    x[0] = 0.5f;
    float* in[2] = {x.data(), nullptr};
    float* out[2] = {y0.data(), y1.data()};
    ProcessData data;
    data.mInputs = in;
    data.mInputCount = 2;
    data.mOutputs = out;
    data.mOutputCount = 2;
    data.mSampleCount = 48;

    testsupport::ScopedAllocationCounter allocations;
    engine.OnProcess(data);
    allocations.Pause();
    EXPECT_FLOAT_EQ(y0[0], h[0] * 0.5f);
    EXPECT_FLOAT_EQ(y1[0], h[0] * 0.5f); // mono impulse: both channels
    EXPECT_FLOAT_EQ(y0[5], h[5] * 0.5f);

    x[0] = 0.0f;
    allocations.Resume();
    for (int i = 0; i < 4000; ++i) // through every group, jobs submitted and mixed
        engine.OnProcess(data);
    engine.OnReset(false);
    engine.OnProcess(data);
    allocations.Pause();
    EXPECT_EQ(allocations.Count(), 0);
}

// What a reset guarantees: nothing computed from input before it is heard after it, and work
// queued after it runs (a cancel of the queued work takes no ring slot, so a full ring cannot
// turn it into cancelled new work). What it does not do is wait: a group whose jobs are all
// still held by work queued before the reset (its worker was behind) loses its first partition
// block after the reset, counted like any other lost block. So the new input starts after a
// silence as long as the largest partition: whatever is lost there is silence, and the output
// must be the exact convolution of the new input, whatever the load.
TEST(ConvolutionEngine, ResetMidStreamForgetsEverythingBefore)
{
    for (bool workers : {true, false}) {
        SCOPED_TRACE(workers ? "workers" : "calling thread");
        const std::vector<float> h = convtest::DecayingImpulse(60000, 41);
        const Layout layout = ReverbLayout(h.size(), 64);
        ConvolutionEngine engine(h, {}, workers ? layout.specs : OnCallingThread(layout.specs), layout.head);
        engine.Initialise(48000.0f, 64);
        uint64_t largest = 0;
        for (const PartitionSpec& spec : layout.specs)
            largest = std::max(largest, spec.mPartitionSize);
        std::vector<float> l, r;
        // Loud noise, then a reset with work queued on the workers, then new noise.
        Stream(engine, convtest::Noise(30016, 42, 100.0f), {64}, l, r, false);
        engine.OnReset(false);
        std::vector<float> x(largest, 0.0f);
        const std::vector<float> noise = convtest::Noise(20000, 43);
        x.insert(x.end(), noise.begin(), noise.end());
        x.resize(x.size() + 70000, 0.0f);
        const uint64_t lostAtReset = engine.GetLostBlockCount();
        Stream(engine, x, {64}, l, r, workers);
        EXPECT_LT(convtest::ErrorDb(l, convtest::LinearConvolution(x, h, x.size())), -100.0);
        // At most the first partition block of each group, while the workers give back the
        // jobs of the cancelled work.
        EXPECT_LE(engine.GetLostBlockCount() - lostAtReset, layout.specs.size());
        if (!workers) {
            EXPECT_EQ(engine.GetLostBlockCount(), 0u);
        }
    }
}

TEST(ConvolutionEngine, FullWorkerRingReturnsTheJobAndKeepsTiming)
{
    // Small partitions on a worker held at its start: its ring fills up (10 slots), then the
    // groups run out of jobs.
    std::atomic<bool> open{false};
    const std::vector<float> h = convtest::DecayingImpulse(128 + 64 * 4 + 256 * 4, 51);
    ConvolutionEngine engine(h, {}, {{64, 4, 0}, {256, 4, 0}}, 128, [&open](uint64_t) {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    });
    engine.Initialise(48000.0f, 64);
    std::vector<float> l, r;
    Stream(engine, std::vector<float>(4096, 0.0f), {64}, l, r, false);
    EXPECT_GT(engine.GetLostBlockCount(), 0u);
    open = true;
    WaitForWorkers(engine);
    EXPECT_EQ(engine.GetJobsInFlight(), 0u);
    // With the groups back in step, new input is convolved exactly, every partition in place.
    const uint64_t lostBefore = engine.GetLostBlockCount();
    std::vector<float> x = convtest::Noise(3000, 52);
    x.resize(6000, 0.0f);
    Stream(engine, x, {64}, l, r, true);
    EXPECT_EQ(engine.GetLostBlockCount(), lostBefore);
    EXPECT_LT(convtest::ErrorDb(l, convtest::LinearConvolution(x, h, x.size())), -100.0);
}

TEST(ConvolutionEngine, ProcessAfterReleaseComputesOnTheCallingThread)
{
    const std::vector<float> h = convtest::DecayingImpulse(20000, 61);
    const Layout layout = ReverbLayout(h.size(), 64);
    ConvolutionEngine engine(h, {}, layout.specs, layout.head);
    engine.Initialise(48000.0f, 64);
    engine.Release();
    EXPECT_EQ(engine.GetWorkerCount(), 0u);
    engine.OnReset(false);
    std::vector<float> x = convtest::Noise(4000, 62);
    x.resize(26000, 0.0f);
    std::vector<float> l, r;
    Stream(engine, x, {64}, l, r, false);
    EXPECT_LT(convtest::ErrorDb(l, convtest::LinearConvolution(x, h, x.size())), -100.0);
}

TEST(ConvolutionEngine, EdgeLayouts)
{
    // An impulse no longer than the head: no groups, no workers.
    {
        const std::vector<float> h = convtest::Noise(1500, 71);
        ConvolutionEngine engine(h, {}, {}, 1500);
        engine.Initialise(44100.0f, 100);
        EXPECT_EQ(engine.GetGroupCount(), 0u);
        EXPECT_EQ(engine.GetWorkerCount(), 0u);
        std::vector<float> x = convtest::Noise(3000, 72), l, r;
        Stream(engine, x, {100}, l, r, false);
        EXPECT_LT(convtest::ErrorDb(l, convtest::LinearConvolution(x, h, x.size())), -110.0);
    }
    // One sample, one tap: a gain.
    {
        const std::vector<float> h = {0.25f};
        ConvolutionEngine engine(h, {}, {}, 1);
        engine.Initialise(44100.0f, 16);
        std::vector<float> x = convtest::Noise(64, 73), l, r;
        Stream(engine, x, {16}, l, r, false);
        for (size_t i = 0; i < x.size(); ++i) {
            EXPECT_FLOAT_EQ(l[i], 0.25f * x[i]);
            EXPECT_FLOAT_EQ(r[i], 0.25f * x[i]);
        }
    }
}
