// halvern-presetgen: writes the factory presets from their text sources (halvernv/presets):
// one ".preset" file of identity fields and patch files per preset, written with the
// project's own preset writer under <out>/<product>/Factory/<bank>/<name>.

#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/parameters/EngineParameters.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetData.h"
#include "tools/testhost/EngineHost.h"

namespace {

using Volmane::JuceVolmaneLib::PresetData;
namespace fs = std::filesystem;

std::string Trim(const std::string& inText)
{
    const size_t begin = inText.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    const size_t end = inText.find_last_not_of(" \t\r");
    return inText.substr(begin, end - begin + 1);
}

std::vector<std::string> Split(const std::string& inText, char inSeparator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(inText);
    while (std::getline(stream, part, inSeparator))
        if (!Trim(part).empty())
            parts.push_back(Trim(part));
    return parts;
}

// "YYYY-MM-DD" -> seconds since 1970-01-01 UTC.
bool ParseDate(const std::string& inText, uint64_t& outSeconds)
{
    std::tm tm{};
    std::istringstream stream(inText);
    char dash1 = 0, dash2 = 0;
    int year = 0, month = 0, day = 0;
    if (!(stream >> year >> dash1 >> month >> dash2 >> day) || dash1 != '-' || dash2 != '-' || month < 1 ||
        month > 12 || day < 1 || day > 31 || year < 1970)
        return false;
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    const time_t seconds = timegm(&tm);
    if (seconds < 0)
        return false;
    outSeconds = static_cast<uint64_t>(seconds);
    return true;
}

bool Fail(const std::string& inSource, const std::string& inMessage)
{
    std::fprintf(stderr, "%s: %s\n", inSource.c_str(), inMessage.c_str());
    return false;
}

// Builds the preset of one source file.
bool BuildPreset(const fs::path& inSource, PresetData& outPreset)
{
    const std::string source = inSource.string();
    std::string text, error;
    if (!Volmane::TestHost::ReadTextFile(source, text, error))
        return Fail(source, error);

    PresetData preset;
    Volmane::JuceVolmaneLib::PresetDataId& id = preset.mId;
    id.mInstrumentId = Volmane::JuceVolmaneLib::kProductInstrumentId;
    id.mInstrumentVersion = Volmane::JuceVolmaneLib::kProductVersion;
    id.mIsFactory = true;
    std::map<uint32_t, float> values; // by engine number; a later patch wins
    std::set<std::string> seen;

    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        const size_t space = line.find_first_of(" \t");
        const std::string key = line.substr(0, space);
        const std::string value = space == std::string::npos ? std::string() : Trim(line.substr(space));
        const std::string where = "line " + std::to_string(number) + ": ";
        if (key != "patch" && !seen.insert(key).second)
            return Fail(source, where + "\"" + key + "\" given twice");
        if (key == "name") {
            id.mName = value;
        } else if (key == "bank") {
            id.mBank = value;
        } else if (key == "type") {
            id.mType = value;
        } else if (key == "subtype") {
            id.mSubtype = value;
        } else if (key == "designer") {
            id.mSoundDesigner = value;
        } else if (key == "comment") {
            id.mComment = value;
        } else if (key == "saved") {
            if (!ParseDate(value, id.mSaveTime))
                return Fail(source, where + "expected a date YYYY-MM-DD: " + value);
        } else if (key == "characteristics") {
            for (const std::string& group : Split(value, ';')) {
                const size_t colon = group.find(':');
                if (colon == std::string::npos)
                    return Fail(source, where + "expected \"Category: Value, Value\": " + group);
                id.mCharacteristics[Trim(group.substr(0, colon))] = Split(group.substr(colon + 1), ',');
            }
        } else if (key == "patch") {
            const fs::path patch = inSource.parent_path() / value;
            std::string patchText;
            std::vector<Volmane::TestHost::PatchValue> patchValues;
            if (!Volmane::TestHost::ReadTextFile(patch.string(), patchText, error) ||
                !Volmane::TestHost::ParsePatchText(patchText, patchValues, error))
                return Fail(source, where + patch.string() + ": " + error);
            for (const auto& v : patchValues) {
                if (v.mIndex >= Volmane::HalvernEngine::kEngineParameterCount || !(v.mValue >= 0.0f && v.mValue <= 1.0f))
                    return Fail(source, where + patch.string() + ": no engine parameter " + std::to_string(v.mIndex) +
                                            " takes " + std::to_string(v.mValue));
                values[v.mIndex] = v.mValue;
            }
        } else {
            return Fail(source, where + "unknown key \"" + key + "\"");
        }
    }
    if (id.mName.empty() || id.mBank.empty())
        return Fail(source, "a preset needs a name and a bank");
    if (values.empty())
        return Fail(source, "a preset needs at least one patch");
    for (const auto& [index, value] : values)
        preset.mParameters[Volmane::HalvernEngine::ReportedParameterName(index)] = value;
    outPreset = std::move(preset);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    std::vector<fs::path> sources;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--out" && i + 1 < argc) {
            out = argv[++i];
        } else if (argument == "--help" || argument == "-h") {
            std::fprintf(stderr, "usage: %s --out PRESETS_ROOT SOURCE.preset...\n", argv[0]);
            return 0;
        } else {
            sources.emplace_back(argument);
        }
    }
    if (out.empty() || sources.empty()) {
        std::fprintf(stderr, "usage: %s --out PRESETS_ROOT SOURCE.preset...\n", argv[0]);
        return 2;
    }
    std::set<std::string> written;
    for (const fs::path& source : sources) {
        PresetData preset;
        if (!BuildPreset(source, preset))
            return 1;
        const std::string path =
            preset.mId.GetFileName(out + "/" + Volmane::JuceVolmaneLib::kProductName, preset.mId.mIsFactory);
        if (!written.insert(path).second) {
            std::fprintf(stderr, "%s: a second preset named %s in bank %s\n", source.string().c_str(),
                         preset.mId.mName.c_str(), preset.mId.mBank.c_str());
            return 1;
        }
        if (!PresetData::WritePresetFile(path, preset)) {
            std::fprintf(stderr, "%s: cannot write %s\n", source.string().c_str(), path.c_str());
            return 1;
        }
    }
    return 0;
}
