// The plug-in's costs as a host meets them, with the bundle's module loaded the way a host
// loads it:
// - the whole plug-in's audio call against the bare engine's own work, at 48 kHz with 128-sample
//   host blocks, four held voices and the reverb (the factory preset "Basic Voice" in the
//   plug-in, its patch in the bare engine, identical notes, interleaved block by block);
// - the time from making an instance to its first audible block, for the first instance of
//   the process and for instances made while another one lives;
// - the engine's heaviest case: four voices whose pitch and gate are modulated at audio rate,
//   in percent of one core at 48 kHz.
#include "PluginTestSupport.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <numeric>

#include "tools/testhost/EngineHost.h"

using namespace plugin_test;
using Volmane::TestHost::EngineHost;
using Volmane::TestHost::PatchValue;

namespace {

constexpr int32 kBlock = 128;
constexpr double kRate = 48000.0;
constexpr double kBlockBudgetNs = kBlock * 1e9 / kRate; // 2667 us of real time per block
constexpr int16 kChord[] = {57, 60, 64, 67};

struct Figures {
    double mMean = 0.0;
    double mMedian = 0.0;
    double mP99 = 0.0;
};

Figures Summarise(std::vector<double> inNanoseconds)
{
    Figures figures;
    if (inNanoseconds.empty())
        return figures;
    std::sort(inNanoseconds.begin(), inNanoseconds.end());
    figures.mMean = std::accumulate(inNanoseconds.begin(), inNanoseconds.end(), 0.0) / static_cast<double>(inNanoseconds.size());
    figures.mMedian = inNanoseconds[inNanoseconds.size() / 2];
    figures.mP99 = inNanoseconds[static_cast<size_t>(0.99 * static_cast<double>(inNanoseconds.size() - 1))];
    return figures;
}

std::vector<uint8_t> ReadBytes(const std::string& inPath)
{
    std::ifstream file(inPath, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string FactoryPreset(const char* inBank, const char* inName)
{
    return std::string(HALVERNV_BUNDLE_PATH) + "/Contents/Resources/Presets/Quillon Halvern V/Factory/" + inBank + "/" + inName;
}

// The bare engine with the patch files applied in order, settled, at 48 kHz.
bool StartEngine(EngineHost& ioEngine, const std::vector<std::string>& inPatchFiles, std::string& outError)
{
    if (!ioEngine.Load(HALVERNV_PROCESSOR_PATH, outError) || !ioEngine.CreateProcessor(outError) ||
        !ioEngine.SetSampleRate(static_cast<float>(kRate), outError))
        return false;
    for (const std::string& file : inPatchFiles) {
        std::string text;
        std::vector<PatchValue> values;
        if (!Volmane::TestHost::ReadTextFile(file, text, outError) ||
            !Volmane::TestHost::ParsePatchText(text, values, outError) || !ioEngine.ApplyPatch(values, outError))
            return false;
    }
    return ioEngine.SettleModuleOrder(5.0, outError);
}

// The bare engine fed host blocks the way the plug-in feeds it: complete engine blocks of its
// block size, as many as the samples received so far fill (two or three for 128 host samples
// and 48-sample engine blocks; host blocks are never shorter than an engine block here), the
// notes in the first of them.
class BareEngineStream {
public:
    explicit BareEngineStream(EngineHost& inEngine)
        : mEngine(inEngine), mBlock(std::max<uint32_t>(1, inEngine.GetBlockSize())), mLeft(mBlock), mRight(mBlock)
    {
    }
    // One host block; the energy of the left channel it produced is added.
    void HostBlock(const std::vector<std::array<uint8_t, 3>>& inMidi, double& ioEnergy)
    {
        static const std::vector<std::array<uint8_t, 3>> none;
        mPending += static_cast<uint32_t>(kBlock);
        bool first = true;
        while (mPending >= mBlock) {
            mEngine.ProcessBlock(first ? inMidi : none, mLeft.data(), mRight.data(), mBlock);
            for (const float sample : mLeft)
                ioEnergy += static_cast<double>(sample) * sample;
            mPending -= mBlock;
            first = false;
        }
    }

private:
    EngineHost& mEngine;
    uint32_t mBlock;
    uint32_t mPending = 0;
    std::vector<float> mLeft, mRight;
};

void BM_WholePluginAgainstTheBareEngine(benchmark::State& state)
{
    Plugin plugin;
    EngineHost engine;
    std::string error;
    const std::vector<uint8_t> preset = ReadBytes(FactoryPreset("Factory", "Basic Voice"));
    if (preset.empty() || !plugin.Start(kRate, kBlock) || plugin.SetState(preset) != kResultOk ||
        !StartEngine(engine, {std::string(VOLMANE_SOURCE_DIR) + "/tools/testhost/patches/basic.patch"}, error)) {
        state.SkipWithError(("the plug-in or the engine did not start: " + error).c_str());
        return;
    }
    Renderer renderer(plugin);
    vst3test::HostBlock& host = renderer.mHost;
    BareEngineStream stream(engine);
    std::vector<std::array<uint8_t, 3>> midi;
    std::vector<double> pluginTimes, engineTimes;
    pluginTimes.reserve(1 << 16);
    engineTimes.reserve(1 << 16);
    double pluginEnergy = 0.0, engineEnergy = 0.0;
    int64_t block = 0;
    for (auto _ : state) {
        midi.clear();
        if (block == 0) {
            for (const int16 note : kChord) {
                host.mEvents.NoteOn(0, note, 0.8f);
                midi.push_back({0x90, static_cast<uint8_t>(note), 101});
            }
        }
        ProcessData& data = host.Block(kBlock);
        // Which side runs first alternates, so that neither always finds the caches the other
        // one left.
        auto timed = [](auto&& inWork) {
            const auto t0 = std::chrono::steady_clock::now();
            inWork();
            return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
        };
        auto runPlugin = [&] { plugin.mProcessor->process(data); };
        auto runEngine = [&] { stream.HostBlock(midi, engineEnergy); };
        if (block % 2 == 0) {
            pluginTimes.push_back(timed(runPlugin));
            engineTimes.push_back(timed(runEngine));
        } else {
            engineTimes.push_back(timed(runEngine));
            pluginTimes.push_back(timed(runPlugin));
        }
        for (int32 i = 0; i < kBlock; ++i)
            pluginEnergy += static_cast<double>(host.Output(0)[i]) * host.Output(0)[i];
        host.Advance();
        ++block;
    }
    const Figures whole = Summarise(pluginTimes);
    const Figures bare = Summarise(engineTimes);
    std::vector<double> differences(pluginTimes.size());
    for (size_t i = 0; i < differences.size(); ++i)
        differences[i] = pluginTimes[i] - engineTimes[i];
    const Figures difference = Summarise(differences);
    state.counters["plugin_mean_us"] = whole.mMean / 1000.0;
    state.counters["plugin_p99_us"] = whole.mP99 / 1000.0;
    state.counters["engine_mean_us"] = bare.mMean / 1000.0;
    state.counters["engine_p99_us"] = bare.mP99 / 1000.0;
    state.counters["overhead_percent"] = bare.mMean > 0.0 ? 100.0 * (whole.mMean - bare.mMean) / bare.mMean : 0.0;
    // Block by block, the typical difference: a rare slow block of either side (the machine's
    // other work) moves the means but not this.
    state.counters["overhead_median_percent"] = bare.mMedian > 0.0 ? 100.0 * difference.mMedian / bare.mMedian : 0.0;
    state.counters["plugin_load_percent"] = 100.0 * whole.mMean / kBlockBudgetNs;
    // Both play the same patch: their levels agree.
    state.counters["plugin_rms"] = std::sqrt(pluginEnergy / static_cast<double>(std::max<int64_t>(1, block * kBlock)));
    state.counters["engine_rms"] = std::sqrt(engineEnergy / static_cast<double>(std::max<int64_t>(1, block * kBlock)));
    state.counters["engine_control_block"] = engine.GetBlockSize();
}

// From the factory's createInstance to the end of the first block that carries sound: the
// instance is initialised, set up, activated and given a note in its first block.
double InstantiateToFirstAudio()
{
    const auto start = std::chrono::steady_clock::now();
    Plugin plugin;
    if (!plugin.Start(kRate, kBlock))
        return -1.0;
    Renderer renderer(plugin);
    renderer.mHost.mEvents.NoteOn(0, 69, 0.8f);
    for (int32 block = 0; block < 2000; ++block) {
        ProcessData& data = renderer.mHost.Block(kBlock);
        plugin.mProcessor->process(data);
        bool sound = false;
        for (int32 i = 0; i < kBlock && !sound; ++i)
            sound = std::fabs(renderer.mHost.Output(0)[i]) > 1e-4f;
        renderer.mHost.Advance();
        if (sound)
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    return -1.0;
}

void BM_FirstInstanceToFirstAudio(benchmark::State& state)
{
    double milliseconds = 0.0;
    for (auto _ : state)
        milliseconds = InstantiateToFirstAudio();
    if (milliseconds < 0.0)
        state.SkipWithError("no sound came");
    state.counters["ms"] = milliseconds;
}
// Registered first: it runs while no instance has lived in the process (the engine library
// and FFTW have measured nothing yet).
BENCHMARK(BM_FirstInstanceToFirstAudio)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholePluginAgainstTheBareEngine)->Iterations(7500)->Unit(benchmark::kMicrosecond);

void BM_InstanceToFirstAudioWhileAnotherLives(benchmark::State& state)
{
    Plugin resident;
    if (!resident.Start(kRate, kBlock)) {
        state.SkipWithError("the resident instance did not start");
        return;
    }
    std::vector<double> times;
    for (auto _ : state)
        times.push_back(InstantiateToFirstAudio());
    if (std::find_if(times.begin(), times.end(), [](double t) { return t < 0.0; }) != times.end())
        state.SkipWithError("no sound came");
    const Figures figures = Summarise(std::vector<double>(times.begin(), times.end()));
    state.counters["mean_ms"] = figures.mMean;
    state.counters["median_ms"] = figures.mMedian;
}
BENCHMARK(BM_InstanceToFirstAudioWhileAnotherLives)->Iterations(10)->Unit(benchmark::kMillisecond);

// The bare engine with the patch files, four held voices, per host block of 128 samples.
void RunEngineLoad(benchmark::State& state, const std::vector<std::string>& inPatchFiles)
{
    EngineHost engine;
    std::string error;
    if (!StartEngine(engine, inPatchFiles, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    BareEngineStream bare(engine);
    std::vector<std::array<uint8_t, 3>> midi;
    for (const int16 note : kChord)
        midi.push_back({0x90, static_cast<uint8_t>(note), 101});
    static const std::vector<std::array<uint8_t, 3>> none;
    std::vector<double> times;
    times.reserve(1 << 16);
    double energy = 0.0;
    int64_t block = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        bare.HostBlock(block == 0 ? midi : none, energy);
        times.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
        ++block;
    }
    const Figures figures = Summarise(times);
    state.counters["block_mean_us"] = figures.mMean / 1000.0;
    state.counters["block_p99_us"] = figures.mP99 / 1000.0;
    state.counters["core_percent"] = 100.0 * figures.mMean / kBlockBudgetNs;
    state.counters["core_percent_p99"] = 100.0 * figures.mP99 / kBlockBudgetNs;
    state.counters["rms"] = std::sqrt(energy / static_cast<double>(std::max<int64_t>(1, block * kBlock)));
}

void BM_EngineFourVoicesAudioRatePitchAndGate(benchmark::State& state)
{
    const std::string source = VOLMANE_SOURCE_DIR;
    RunEngineLoad(state, {source + "/tools/testhost/patches/basic.patch", source + "/tools/testhost/patches/modulation.patch",
                          source + "/halvernv/src/plugin/benchmarks/audio-rate.patch"});
}
BENCHMARK(BM_EngineFourVoicesAudioRatePitchAndGate)->Iterations(7500)->Unit(benchmark::kMicrosecond);

void BM_EngineFourVoicesBasicPatch(benchmark::State& state)
{
    RunEngineLoad(state, {std::string(VOLMANE_SOURCE_DIR) + "/tools/testhost/patches/basic.patch"});
}
BENCHMARK(BM_EngineFourVoicesBasicPatch)->Iterations(7500)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
