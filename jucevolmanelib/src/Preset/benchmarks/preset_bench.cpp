// Saving and loading a preset of the whole engine: every one of its parameters by name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/parameters/EngineParameters.h"
#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/PresetData.h"

namespace {

using namespace Volmane::JuceVolmaneLib;

PresetData WholeEnginePreset()
{
    PresetData preset;
    preset.mId.mName = "Whole Engine";
    preset.mId.mBank = "Benchmarks";
    preset.mId.mInstrumentId = 27;
    preset.mId.mInstrumentVersion = "1.13.4.6366";
    preset.mId.mType = "Template";
    preset.mId.mCharacteristics = {{"Characteristics", {"Warm", "Dark"}}};
    for (uint32_t n = 0; n < Volmane::HalvernEngine::kEngineParameterCount; ++n)
        preset.mParameters[Volmane::HalvernEngine::ReportedParameterName(n)] =
            static_cast<float>((n * 7919u) % 1000u) / 999.0f;
    for (const char* macro : {"1", "2", "3", "4"})
        preset.mTexts[std::string("__Macro").append(macro).append("_Name")] = std::string("Macro ").append(macro);
    preset.mTexts.emplace("__STATE__RESERVED__MODIFIED", "0");
    return preset;
}

// A private folder for the files, removed at exit.
struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "preset_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

void BM_WriteArchive(benchmark::State& state)
{
    PresetData preset = WholeEnginePreset();
    for (auto _ : state)
        benchmark::DoNotOptimize(WritePresetArchive(preset));
    state.counters["parameters"] = static_cast<double>(preset.mParameters.size());
}
BENCHMARK(BM_WriteArchive)->Unit(benchmark::kMicrosecond);

void BM_ReadArchive(benchmark::State& state)
{
    PresetData preset = WholeEnginePreset();
    const std::string bytes = WritePresetArchive(preset);
    for (auto _ : state) {
        PresetData read;
        ReadPresetArchive(bytes, read);
        benchmark::DoNotOptimize(read);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadArchive)->Unit(benchmark::kMicrosecond);

// The whole save: archive, temporary file, read-back check, rename over the old file.
void BM_SavePresetFile(benchmark::State& state)
{
    Folder folder;
    const PresetData preset = WholeEnginePreset();
    const std::string path = (folder.path / "User/Benchmarks/Whole Engine").string();
    for (auto _ : state)
        if (!PresetData::WritePresetFile(path, preset))
            state.SkipWithError("save failed");
}
BENCHMARK(BM_SavePresetFile)->Unit(benchmark::kMicrosecond);

void BM_LoadPresetFile(benchmark::State& state)
{
    Folder folder;
    const std::string path = (folder.path / "User/Benchmarks/Whole Engine").string();
    if (!PresetData::WritePresetFile(path, WholeEnginePreset()))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        PresetData read;
        if (!PresetData::ReadPresetFile(path, read, PresetData::eReadCheckFileSystem | PresetData::eReadNormalise))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_LoadPresetFile)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
