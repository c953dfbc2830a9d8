// Costs paid for every colour attribute and every image size while a GUI description is built:
// parsing colour texts of each form, and probing an image header.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/ImageProbe.h"

using namespace Volmane::JuceVolmaneLib;

namespace {

const XMLUtils::ConstantTable& Constants()
{
    static const XMLUtils::ConstantTable table = [] {
        XMLUtils::ConstantTable constants;
        for (int i = 0; i < 200; ++i)
            constants.AddColorConstant("COLOUR_" + std::to_string(i), 0xFF000000u + static_cast<uint32_t>(i), false);
        constants.AddStringConstant("ACCENT", "COLOUR_150", false);
        return constants;
    }();
    return table;
}

void ParseColour(benchmark::State& state, const char* text)
{
    const std::string colour = text;
    for (auto _ : state)
        benchmark::DoNotOptimize(AColour::ParseColourExpression(Constants(), colour));
}

BENCHMARK_CAPTURE(ParseColour, hexadecimal, "#80FF2040");
BENCHMARK_CAPTURE(ParseColour, name, "cornflowerblue");
BENCHMARK_CAPTURE(ParseColour, constant, "COLOUR_42");
BENCHMARK_CAPTURE(ParseColour, constant_alpha, "COLOUR_42/50");
BENCHMARK_CAPTURE(ParseColour, mix, "mix(COLOUR_1,#FFFFFFFF,0.25)");

void ProbePng(benchmark::State& state)
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "graphics_bench_probe.png";
    {
        std::ofstream file(path, std::ios::binary);
        file << std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\0\0\0\x00\x80", 24) << std::string(4096, '\0');
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadImageSize(path.string()));
    std::filesystem::remove(path);
}
BENCHMARK(ProbePng);

} // namespace
BENCHMARK_MAIN();
