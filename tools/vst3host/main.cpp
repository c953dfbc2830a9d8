// halvern-vst3host: the project's VST3 host. Loads a plug-in bundle through JUCE's VST3 hosting,
// lists its parameters and buses, sets and automates parameters, plays notes or a phrase into a
// 32-bit float stereo WAV file, and saves or restores the plug-in's state.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/testhost/EngineHost.h"
#include "tools/vst3host/Vst3Host.h"

using Volmane::TestHost::NoteEvent;
using Volmane::Vst3Host::Automation;
using Volmane::Vst3Host::Host;

namespace {

void PrintUsage(const char* inProgram)
{
    std::fprintf(stderr,
                 "usage: %s [options]\n"
                 "  --plugin PATH         VST3 bundle (default ~/.vst3/halvernv_vst3.vst3)\n"
                 "  --rate HZ             sample rate (default 48000)\n"
                 "  --block N             samples per host block (default 512)\n"
                 "  --list-parameters     print the parameters (index, id, name, value) and stop\n"
                 "  --list-buses          print the buses and stop\n"
                 "  --preset FILE         restore a preset file as the plug-in's state\n"
                 "  --state-in FILE       restore a host state saved with --state-out\n"
                 "  --state-out FILE      save the host state after rendering\n"
                 "  --set NAME=VALUE      set a parameter (name or #index) to a normalised value; repeatable\n"
                 "  --automate \"NAME START_MS END_MS FROM TO\"\n"
                 "                        move a parameter linearly while rendering; repeatable\n"
                 "  --phrase FILE         notes, lines \"time_ms note velocity length_ms\" ('#' comments)\n"
                 "  --note N              one note at time 0 (default 60 when no phrase is given)\n"
                 "  --velocity V          velocity of --note (default 100)\n"
                 "  --length-ms L         length of --note (default 500)\n"
                 "  --seconds S           length of the rendering (default 2)\n"
                 "  --out FILE            output WAV file (default out.wav)\n",
                 inProgram);
}

bool ReadBytes(const std::string& inPath, std::vector<uint8_t>& outBytes)
{
    std::ifstream file(inPath, std::ios::binary);
    if (!file)
        return false;
    outBytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

bool WriteBytes(const std::string& inPath, const std::vector<uint8_t>& inBytes)
{
    std::ofstream file(inPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(inBytes.data()), static_cast<std::streamsize>(inBytes.size()));
    return static_cast<bool>(file);
}

bool ParseNumber(const std::string& inText, double& outValue)
{
    char* end = nullptr;
    outValue = std::strtod(inText.c_str(), &end);
    return end != inText.c_str() && *end == '\0' && std::isfinite(outValue);
}

} // namespace

int main(int argc, char** argv)
{
    std::string plugin = Volmane::Vst3Host::UserVst3Path("halvernv_vst3.vst3");
    std::string presetPath, stateIn, stateOut, phrasePath, outPath = "out.wav";
    std::vector<std::pair<std::string, float>> settings;
    std::vector<Automation> automations;
    double rate = 48000.0, block = 512.0, seconds = 2.0, note = -1.0, velocity = 100.0, lengthMs = 500.0;
    bool listParameters = false, listBuses = false;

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
        if (option == "--list-buses") {
            listBuses = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "missing value after %s\n", option.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        double number = 0.0;
        const bool numeric = ParseNumber(value, number);
        if (option == "--plugin") {
            plugin = value;
        } else if (option == "--preset") {
            presetPath = value;
        } else if (option == "--state-in") {
            stateIn = value;
        } else if (option == "--state-out") {
            stateOut = value;
        } else if (option == "--phrase") {
            phrasePath = value;
        } else if (option == "--out") {
            outPath = value;
        } else if (option == "--set") {
            const size_t equal = value.rfind('=');
            double parameterValue = 0.0;
            if (equal == std::string::npos || !ParseNumber(value.substr(equal + 1), parameterValue)) {
                std::fprintf(stderr, "--set needs NAME=VALUE: %s\n", value.c_str());
                return 2;
            }
            settings.emplace_back(value.substr(0, equal), static_cast<float>(parameterValue));
        } else if (option == "--automate") {
            // The last four words are numbers; the name is what comes before them.
            std::istringstream words(value);
            std::vector<std::string> parts((std::istream_iterator<std::string>(words)), std::istream_iterator<std::string>());
            Automation automation;
            double values[4] = {};
            bool ok = parts.size() >= 5;
            for (size_t k = 0; ok && k < 4; ++k)
                ok = ParseNumber(parts[parts.size() - 4 + k], values[k]);
            if (!ok) {
                std::fprintf(stderr, "--automate needs \"NAME START_MS END_MS FROM TO\": %s\n", value.c_str());
                return 2;
            }
            for (size_t k = 0; k + 4 < parts.size(); ++k)
                automation.mParameter += (k ? " " : "") + parts[k];
            automation.mStartMs = values[0];
            automation.mEndMs = values[1];
            automation.mFrom = static_cast<float>(values[2]);
            automation.mTo = static_cast<float>(values[3]);
            automations.push_back(automation);
        } else if (numeric && option == "--rate") {
            rate = number;
        } else if (numeric && option == "--block") {
            block = number;
        } else if (numeric && option == "--seconds") {
            seconds = number;
        } else if (numeric && option == "--note") {
            note = number;
        } else if (numeric && option == "--velocity") {
            velocity = number;
        } else if (numeric && option == "--length-ms") {
            lengthMs = number;
        } else {
            std::fprintf(stderr, "unknown option or bad value: %s %s\n", option.c_str(), value.c_str());
            PrintUsage(argv[0]);
            return 2;
        }
    }
    if (rate <= 0.0 || block < 1.0 || block > 8192.0 || seconds <= 0.0 || seconds > 600.0) {
        std::fprintf(stderr, "rate, block size or length out of range\n");
        return 2;
    }

    Host host;
    std::string error;
    if (!host.Load(plugin, rate, static_cast<int32_t>(block), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (listBuses) {
        for (const std::string& bus : host.GetBusDescriptions())
            std::printf("%s\n", bus.c_str());
        return 0;
    }
    if (listParameters) {
        for (const auto& parameter : host.ListParameters())
            std::printf("#%d\t%s\t%s\t%.6f\t%s %s\n", parameter.mIndex, parameter.mId.c_str(), parameter.mName.c_str(),
                        static_cast<double>(parameter.mValue), parameter.mText.c_str(), parameter.mUnits.c_str());
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (!presetPath.empty()) {
        if (!ReadBytes(presetPath, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", presetPath.c_str());
            return 1;
        }
        host.SetState(Host::WrapComponentState(bytes));
    }
    if (!stateIn.empty()) {
        if (!ReadBytes(stateIn, bytes)) {
            std::fprintf(stderr, "cannot read %s\n", stateIn.c_str());
            return 1;
        }
        host.SetState(bytes);
    }
    for (const auto& [name, value] : settings) {
        if (!host.SetParameter(name, value)) {
            std::fprintf(stderr, "no parameter %s\n", name.c_str());
            return 1;
        }
    }
    std::vector<NoteEvent> notes;
    if (!phrasePath.empty()) {
        std::string text;
        if (!Volmane::TestHost::ReadTextFile(phrasePath, text, error) ||
            !Volmane::TestHost::ParsePhraseText(text, notes, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    } else {
        NoteEvent single;
        single.mNote = note < 0.0 ? 60 : static_cast<int>(note);
        single.mVelocity = static_cast<int>(velocity);
        single.mLengthMs = lengthMs;
        notes.push_back(single);
    }
    std::vector<float> left, right;
    if (!host.Render(notes, automations, seconds, left, right, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!Volmane::TestHost::WriteWavFloatStereo(outPath, left, right, static_cast<uint32_t>(rate), error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!stateOut.empty() && !WriteBytes(stateOut, host.GetState())) {
        std::fprintf(stderr, "cannot write %s\n", stateOut.c_str());
        return 1;
    }
    double peak = 0.0, energy = 0.0;
    for (size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(static_cast<double>(left[i])), std::fabs(static_cast<double>(right[i]))});
        energy += static_cast<double>(left[i]) * left[i] + static_cast<double>(right[i]) * right[i];
    }
    std::printf("%s: %zu frames at %.0f Hz through %s, peak %.4f, RMS %.4f\n", outPath.c_str(), left.size(), rate,
                plugin.c_str(), peak, left.empty() ? 0.0 : std::sqrt(energy / (2.0 * static_cast<double>(left.size()))));
    return 0;
}
