// halvern-testhost: loads the engine library, plays notes through it and writes the result as a
// 32-bit float stereo WAV file.

#include "tools/testhost/EngineHost.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Volmane::TestHost::EngineHost;
using Volmane::TestHost::NoteEvent;
using Volmane::TestHost::PatchValue;

namespace {

void PrintUsage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s [options]\n"
                 "  --engine PATH       engine library (default: next to this program, else the build tree)\n"
                 "  --rate HZ           sample rate (default 48000)\n"
                 "  --seconds S         length of the rendering (default 2)\n"
                 "  --patch FILE        normalised parameter values, lines \"index value\" ('#' comments);\n"
                 "                      may be repeated, the files apply in order\n"
                 "  --phrase FILE       notes, lines \"time_ms note velocity length_ms\" ('#' comments)\n"
                 "  --note N            one note at time 0 (default 60 when no phrase is given)\n"
                 "  --velocity V        velocity of --note (default 100)\n"
                 "  --length-ms L       length of --note (default 500)\n"
                 "  --out FILE          output WAV file (default out.wav)\n"
                 "  --list-parameters   print the engine's parameter numbers and names and stop\n",
                 program);
}

bool ParseNumber(const char* text, double& out)
{
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && std::isfinite(out);
}

} // namespace

int main(int argc, char** argv)
{
    std::string enginePath;
    std::vector<std::string> patchPaths;
    std::string phrasePath;
    std::string outPath = "out.wav";
    double rate = 48000.0;
    double seconds = 2.0;
    double note = -1.0;
    double velocity = 100.0;
    double lengthMs = 500.0;
    bool listParameters = false;

    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(argv[0]);
            return 0;
        }
        if (option == "--list-parameters") {
            listParameters = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "missing value after %s\n", option.c_str());
            PrintUsage(argv[0]);
            return 2;
        }
        const char* value = argv[++i];
        double number = 0.0;
        const bool numeric = ParseNumber(value, number);
        if (option == "--engine") {
            enginePath = value;
        } else if (option == "--patch") {
            patchPaths.push_back(value); // several files apply in order, later lines win
        } else if (option == "--phrase") {
            phrasePath = value;
        } else if (option == "--out") {
            outPath = value;
        } else if (option == "--rate" && numeric && number > 0) {
            rate = number;
        } else if (option == "--seconds" && numeric && number >= 0) {
            seconds = number;
        } else if (option == "--note" && numeric && number >= 0 && number <= 127) {
            note = number;
        } else if (option == "--velocity" && numeric && number >= 1 && number <= 127) {
            velocity = number;
        } else if (option == "--length-ms" && numeric && number >= 0) {
            lengthMs = number;
        } else {
            std::fprintf(stderr, "bad option or value: %s %s\n", option.c_str(), value);
            PrintUsage(argv[0]);
            return 2;
        }
    }

    std::string error;
    std::vector<PatchValue> patch;
    std::vector<NoteEvent> notes;
    std::string text;
    for (const std::string& patchPath : patchPaths) {
        if (!Volmane::TestHost::ReadPatchFile(patchPath, patch, error)) {
            std::fprintf(stderr, "patch %s: %s\n", patchPath.c_str(), error.c_str());
            return 2;
        }
    }
    if (!phrasePath.empty() &&
        !(Volmane::TestHost::ReadTextFile(phrasePath, text, error) &&
          Volmane::TestHost::ParsePhraseText(text, notes, error))) {
        std::fprintf(stderr, "phrase %s: %s\n", phrasePath.c_str(), error.c_str());
        return 2;
    }
    if (note >= 0 || phrasePath.empty()) {
        notes.push_back({0.0, note >= 0 ? static_cast<int>(note) : 60, static_cast<int>(velocity), lengthMs});
    }

    if (enginePath.empty()) {
        enginePath = EngineHost::FindLibrary();
    }
    EngineHost host;
    if (!host.Load(enginePath, error) || !host.CreateProcessor(error)) {
        std::fprintf(stderr, "engine %s: %s\n", enginePath.c_str(), error.c_str());
        return 1;
    }
    if (listParameters) {
        const auto& names = host.GetParameterNames();
        for (size_t i = 0; i < names.size(); ++i) {
            std::printf("%zu\t%s\n", i, names[i].c_str());
        }
        return 0;
    }
    std::vector<float> left;
    std::vector<float> right;
    if (!host.SetSampleRate(static_cast<float>(rate), error) || !host.ApplyPatch(patch, error) ||
        !host.SettleModuleOrder(5.0, error)) {
        std::fprintf(stderr, "set-up: %s\n", error.c_str());
        return 1;
    }
    const bool rendered = host.Render(notes, seconds, left, right, error);
    if (!rendered) {
        std::fprintf(stderr, "warning: %s\n", error.c_str());
    }
    if (!Volmane::TestHost::WriteWavFloatStereo(outPath, left, right, static_cast<uint32_t>(std::lround(rate)),
                                                error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double peak = 0.0;
    double sum = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(static_cast<double>(left[i])), std::fabs(static_cast<double>(right[i]))});
        sum += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    }
    const double rms = left.empty() ? 0.0 : std::sqrt(sum / (2.0 * static_cast<double>(left.size())));
    std::printf("%s: %zu frames at %.0f Hz, block %u, %zu notes, peak %.6f, rms %.6f\n", outPath.c_str(),
                left.size(), rate, host.GetBlockSize(), notes.size(), peak, rms);
    return rendered ? 0 : 1;
}
