// What the bridge costs per host block around an engine that does nothing (host blocks of 32 to
// 4096 samples, engine blocks of 44, 48 and 96, 0 to 2000 automation points per host block),
// and the product's engine's own cost beside it, directly and through the bridge, at 48 kHz with
// 128-sample host blocks and a held four-note chord.
#include "HandlerTestSupport.h"

#include "tools/testhost/EngineHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

using namespace Volmane::WrapperLib;
using namespace Volmane::Processor;

namespace {

// Points of one host block, spread over up to 32 parameters, each parameter's points together
// and in time order (as hosts send them).
void FillAutomation(ProcessDataWithBuffers& ioRecord, int32_t inHostBlock, int32_t inPoints)
{
    ParameterChangeList& changes = ioRecord.mParameterChanges;
    changes.mCount = 0;
    if (inPoints == 0)
        return;
    const int32_t parameters = std::min(inPoints, 32);
    for (int32_t p = 0; p < parameters; ++p) {
        const int32_t points = inPoints / parameters + (p < inPoints % parameters ? 1 : 0);
        for (int32_t i = 0; i < points; ++i) {
            const int32_t offset = points > 1 ? static_cast<int32_t>(int64_t(i) * (inHostBlock - 1) / (points - 1)) : 0;
            changes.mChanges[changes.mCount++] = {static_cast<uint32_t>(p), offset,
                                                  static_cast<float>(i) / static_cast<float>(points)};
        }
    }
}

void BM_BridgeAroundANoOpEngine(benchmark::State& state)
{
    const auto hostBlock = static_cast<int32_t>(state.range(0));
    const auto engineBlock = static_cast<int32_t>(state.range(1));
    const auto points = static_cast<int32_t>(state.range(2));
    FakeEngine::Config config;
    config.mBehaviour = FakeEngine::kNoOp;
    config.mParameterCount = 64;
    config.mFixedControlBlockSize = engineBlock;
    LoadedEngine engine(WL_FAKE_ENGINE_PLAIN, config);
    PlugInHandler handler("noop", 27, engine.mFactories.mProcessorFactory.get(), nullptr);
    if (!handler.Initialize(false) || !handler.SetUpProcessing(48000.0f)) {
        state.SkipWithError("no engine");
        return;
    }
    HostRecord host(hostBlock);
    FillAutomation(host.mRecord, hostBlock, points);
    FakeEngine::FakeProcessor& fake = FakeOf(handler);
    for (auto _ : state) {
        handler.Process(host.mRecord);
        // The fake keeps what it was sent; forget it so the figures stay those of the bridge.
        fake.mSetCallCount = 0;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * hostBlock);
    state.counters["ns_per_sample"] =
        benchmark::Counter(static_cast<double>(state.iterations() * hostBlock), benchmark::Counter::kIsRate |
                                                                                    benchmark::Counter::kInvert);
}
BENCHMARK(BM_BridgeAroundANoOpEngine)
    ->ArgNames({"host", "engine", "points"})
    ->ArgsProduct({{32, 128, 512, 4096}, {44, 48, 96}, {0, 64, 2000}});

// The product's engine with the basic patch and four held notes, its module order adopted.
struct PlayingEngine {
    PlayingEngine()
    {
        mFactories = LoadProcessorFactories(*mLibrary, HALVERNV_PROCESSOR_PATH);
        if (!mFactories.mProcessorFactory)
            return;
        mHandler = std::make_unique<PlugInHandler>("Halvern V", 27, mFactories.mProcessorFactory.get(), nullptr);
        if (!mHandler->Initialize(false) || !mHandler->SetUpProcessing(48000.0f))
            return;
        std::string text, error;
        std::vector<Volmane::TestHost::PatchValue> values;
        Volmane::TestHost::ReadTextFile(std::string(VOLMANE_SOURCE_DIR) + "/tools/testhost/patches/basic.patch", text, error);
        Volmane::TestHost::ParsePatchText(text, values, error);
        for (const auto& value : values)
            mHandler->SetParameterPacket({value.mIndex, 0, value.mValue});
        HostRecord host(128);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        auto& engine = *static_cast<IProcessor_V9*>(mHandler->GetProcessor());
        do {
            mHandler->Process(host.mRecord);
            while (engine.IsAsyncLoadPending() && !engine.FinishAsyncLoad() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        } while (engine.IsAsyncLoadPending() && std::chrono::steady_clock::now() < deadline);
        for (const uint8_t note : {60, 64, 67, 71})
            host.mRecord.mMidiInput.mEvents[host.mRecord.mMidiInput.mCount++] = {{0x90, note, 100, 0}, 0, 3};
        mHandler->Process(host.mRecord);
        mReady = true;
    }
    std::unique_ptr<DynamicLibrary> mLibrary = std::make_unique<DynamicLibrary>();
    ProcessorFactoryPair mFactories;
    std::unique_ptr<PlugInHandler> mHandler;
    bool mReady = false;
};

// The engine's operations called directly for one block of 48 samples, as the bridge calls them.
struct DirectBlocks {
    explicit DirectBlocks(IProcessor_V9& inEngine) : mEngine(inEngine)
    {
        mBlock.mOutputs = mOutputs;
        mBlock.mNbOutputs = 2;
        mBlock.mNbSamples = 48;
        mBlock.mBlockInfo.mSampleRate = 48000.0f;
        mBlock.mBlockInfoV3 = mBlock.mBlockInfo;
    }
    void Run()
    {
        mEngine.BeginEvents();
        mEngine.EndParameters();
        mEngine.Process(&mBlock);
        OutputParameter* list = nullptr;
        int32_t count = 0;
        mEngine.GetOutputParameters(&list, &count);
    }
    IProcessor_V9& mEngine;
    std::vector<float> mLeft = std::vector<float>(48), mRight = std::vector<float>(48);
    float* mOutputs[2] = {mLeft.data(), mRight.data()};
    VolmaneProcessData mBlock;
};

// The engine's own cost for 128 samples: its operations called directly, 48 samples at a time.
void BM_EngineAlone(benchmark::State& state)
{
    PlayingEngine playing;
    if (!playing.mReady) {
        state.SkipWithError("no engine");
        return;
    }
    DirectBlocks direct(*static_cast<IProcessor_V9*>(playing.mHandler->GetProcessor()));
    int64_t samples = 0;
    for (auto _ : state) {
        direct.Run();
        samples += 48;
    }
    state.SetItemsProcessed(samples);
    state.counters["ns_per_128"] = benchmark::Counter(static_cast<double>(samples) / 128.0,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineAlone)->Unit(benchmark::kMicrosecond);

// The same engine through the bridge, host blocks of 128 samples.
void BM_EngineThroughTheBridge(benchmark::State& state)
{
    PlayingEngine playing;
    if (!playing.mReady) {
        state.SkipWithError("no engine");
        return;
    }
    HostRecord host(128);
    FillAutomation(host.mRecord, 128, static_cast<int32_t>(state.range(0)));
    for (auto _ : state)
        playing.mHandler->Process(host.mRecord);
    state.SetItemsProcessed(state.iterations() * 128);
    state.counters["ns_per_128"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EngineThroughTheBridge)->ArgName("points")->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

// The same engine instance played alternately through the bridge (128-sample host blocks) and
// directly (48-sample engine blocks, as many samples), so both see the same engine state: the
// difference is what the bridge adds.
void BM_BridgeShareOfTheEngineCost(benchmark::State& state)
{
    PlayingEngine playing;
    if (!playing.mReady) {
        state.SkipWithError("no engine");
        return;
    }
    DirectBlocks blocks(*static_cast<IProcessor_V9*>(playing.mHandler->GetProcessor()));
    HostRecord host(128);
    double bridgeNs = 0.0, directNs = 0.0;
    int32_t owed = 0;
    auto direct = [&] {
        for (owed += 128; owed >= 48; owed -= 48)
            blocks.Run();
    };
    auto timed = [](auto&& inWork) {
        const auto start = std::chrono::steady_clock::now();
        inWork();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    // Whichever runs second finds the caches warmed by the first: the order alternates.
    bool bridgeFirst = true;
    for (auto _ : state) {
        if (bridgeFirst) {
            bridgeNs += timed([&] { playing.mHandler->Process(host.mRecord); });
            directNs += timed(direct);
        } else {
            directNs += timed(direct);
            bridgeNs += timed([&] { playing.mHandler->Process(host.mRecord); });
        }
        bridgeFirst = !bridgeFirst;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["through_bridge_us"] = bridgeNs / iterations / 1000.0;
    state.counters["direct_us"] = directNs / iterations / 1000.0;
    state.counters["added_percent"] = (bridgeNs - directNs) / directNs * 100.0;
}
BENCHMARK(BM_BridgeShareOfTheEngineCost)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
