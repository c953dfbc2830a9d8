// The mixer's own cost per host block around the product's engine, at 48 kHz with 128-sample
// host blocks and a held four-note chord with automation of three parameters per block: two
// rigs with identical engines get identical blocks, one through the mixer and the data manager
// (as the plug-in runs it), the other straight through the engine's handler. Reported per block:
// mean, 99th percentile and maximum of both, and the mixer's overhead in percent of the engine's
// own cost, from the means and from the median of the block-by-block differences.
#include "ProductMixerRig.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>
#include <vector>

using namespace Volmane::WrapperLib;

namespace {

constexpr int32_t kBlock = 128;
constexpr int32_t kChord[] = {57, 60, 64, 67};

struct Figures {
    double mMean = 0.0;
    double mP99 = 0.0;
    double mMax = 0.0;
};

Figures Summarise(std::vector<double> ioNanoseconds)
{
    Figures figures;
    if (ioNanoseconds.empty())
        return figures;
    std::sort(ioNanoseconds.begin(), ioNanoseconds.end());
    figures.mMean = std::accumulate(ioNanoseconds.begin(), ioNanoseconds.end(), 0.0) / static_cast<double>(ioNanoseconds.size());
    figures.mP99 = ioNanoseconds[static_cast<size_t>(0.99 * static_cast<double>(ioNanoseconds.size() - 1))];
    figures.mMax = ioNanoseconds.back();
    return figures;
}

void BM_MixerAroundTheProductEngine(benchmark::State& state)
{
    ProductMixerRig mixed;
    ProductMixerRig direct;
    if (!mixed.IsReady() || !direct.IsReady() || !mixed.Settle() || !direct.Settle()) {
        state.SkipWithError("the product's engine did not load");
        return;
    }
    // The direct rig's record, as the mixer would fill it for the engine: stereo output, the
    // same automation, the chord.
    ProcessDataWithBuffers record;
    std::vector<float> left(4096), right(4096);
    float* outputs[2] = {left.data(), right.data()};
    record.mOutputs = outputs;
    record.mNbOutputs = 2;
    record.mNbSamples = kBlock;
    record.mBlockInfo.mSampleRate = record.mBlockInfoV3.mSampleRate = 48000.0f;
    // Three continuous host parameters that reach the engine, from different modules.
    std::vector<uint32_t> continuous;
    const auto& hostList = InstrumentParamDescArray::GetInstance()->GetSlot(kMainInstrumentKey).GetVstParamDescriptors();
    for (uint32_t i = 0; i < hostList.size(); ++i) {
        const ParamDescriptor& descriptor = hostList[i];
        if (descriptor.mTransmission == eSentToProcessor && !descriptor.mHasItemList && !descriptor.IsDataParameter() &&
            descriptor.mProcessorParamId != static_cast<uint32_t>(-1) && descriptor.mProcessorParamName != "Panic")
            continuous.push_back(i);
    }
    if (continuous.size() < 300) {
        state.SkipWithError("too few continuous parameters");
        return;
    }
    const uint32_t parameters[3] = {continuous[50], continuous[150], continuous[250]};
    uint32_t engineIds[3];
    for (int p = 0; p < 3; ++p)
        engineIds[p] = hostList[parameters[p]].mProcessorParamId;

    std::vector<double> mixerTimes, engineTimes;
    mixerTimes.reserve(1 << 16);
    engineTimes.reserve(1 << 16);
    int64_t block = 0;
    for (auto _ : state) {
        const bool first = block == 0;
        // Identical input for both rigs.
        record.mParameterChanges.mCount = 0;
        record.mMidiInput.mCount = 0;
        for (int p = 0; p < 3; ++p) {
            const double value = 0.5 + 0.25 * std::sin(0.01 * static_cast<double>(block) + p);
            mixed.mHost.mChanges.Add(parameters[p], 0, value);
            record.mParameterChanges.mChanges[record.mParameterChanges.mCount++] = {engineIds[p], 0, static_cast<float>(value)};
        }
        if (first) {
            for (const int32_t note : kChord) {
                mixed.mHost.mEvents.NoteOn(0, static_cast<int16_t>(note), 0.8f);
                record.mMidiInput.mEvents[record.mMidiInput.mCount++] = {{0x90, static_cast<uint8_t>(note), 101, 0}, 0, 3};
            }
        }
        Steinberg::Vst::ProcessData& data = mixed.mHost.Block(kBlock);
        const auto t0 = std::chrono::steady_clock::now();
        mixed.mMixer->Process(data, mixed.mSwap);
        const auto t1 = std::chrono::steady_clock::now();
        direct.Handler().Process(record);
        const auto t2 = std::chrono::steady_clock::now();
        mixed.mHost.Advance();
        mixerTimes.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        engineTimes.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
        // The pump's work belongs to the message thread: it runs outside the figures.
        if (++block % 8 == 0) {
            state.PauseTiming();
            mixed.mData->timerCallback();
            state.ResumeTiming();
        }
    }
    const Figures mixer = Summarise(mixerTimes);
    const Figures engine = Summarise(engineTimes);
    state.counters["mixer_mean_us"] = mixer.mMean / 1000.0;
    state.counters["mixer_p99_us"] = mixer.mP99 / 1000.0;
    state.counters["mixer_max_us"] = mixer.mMax / 1000.0;
    state.counters["engine_mean_us"] = engine.mMean / 1000.0;
    state.counters["engine_p99_us"] = engine.mP99 / 1000.0;
    state.counters["engine_max_us"] = engine.mMax / 1000.0;
    state.counters["overhead_mean_us"] = (mixer.mMean - engine.mMean) / 1000.0;
    // Block by block, the typical difference: a rare slow block of either rig (the machine's
    // other work) moves the means but not this.
    std::vector<double> differences(mixerTimes.size());
    for (size_t i = 0; i < differences.size(); ++i)
        differences[i] = mixerTimes[i] - engineTimes[i];
    std::nth_element(differences.begin(), differences.begin() + differences.size() / 2, differences.end());
    std::vector<double> sortedEngine = engineTimes;
    std::nth_element(sortedEngine.begin(), sortedEngine.begin() + sortedEngine.size() / 2, sortedEngine.end());
    state.counters["overhead_median_us"] = differences[differences.size() / 2] / 1000.0;
    state.counters["overhead_median_percent"] = 100.0 * differences[differences.size() / 2] / sortedEngine[sortedEngine.size() / 2];
    state.counters["overhead_percent"] = engine.mMean > 0.0 ? 100.0 * (mixer.mMean - engine.mMean) / engine.mMean : 0.0;
    // The real-time budget of a 128-sample block at 48 kHz is 2667 us.
    state.counters["mixer_load_percent"] = 100.0 * mixer.mMean / (kBlock * 1e9 / 48000.0);
}
BENCHMARK(BM_MixerAroundTheProductEngine)->Iterations(7500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
