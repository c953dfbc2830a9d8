// The readers meet damaged archives (host state chunks, files cut short by a full disk):
// random mutations and truncations of valid archives must end in a result or an exception,
// never in a crash, a hang or a read outside the data (the sanitizer builds check the last).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/tests/PresetSamples.h"

namespace {

using namespace Volmane::JuceVolmaneLib;

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const NamedPreset& sample : SamplePresets()) {
        PresetData preset = sample.mPreset;
        seeds.push_back(WritePresetArchive(preset));
    }
    std::ostringstream info;
    WriteFactoryModifiedArchive(info, PresetDataFactoryModified{true});
    seeds.push_back(info.str());
    std::ostringstream bundle;
    WriteFileListArchive(bundle, {{"a/b.wav", "RIFF data"}, {"c", ""}});
    seeds.push_back(bundle.str());
    return seeds;
}

// Numbers that stress counts and lengths.
const char* const kNumbers[] = {"0", "1", "7", "9", "10", "11", "-1", "255", "256", "4294967295", "4294967296",
                                "18446744073709551615", "18446744073709551616", "99999999999999", "1e+38", "nan"};

std::string Mutate(const std::string& inSeed, std::mt19937& ioRandom)
{
    std::string s = inSeed;
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(ioRandom); };
    const int edits = 1 + static_cast<int>(pick(4));
    for (int e = 0; e < edits && !s.empty(); ++e) {
        switch (pick(6)) {
        case 0: // flip a byte
            s[pick(s.size())] = static_cast<char>(pick(256));
            break;
        case 1: // delete a run
            s.erase(pick(s.size()), 1 + pick(8));
            break;
        case 2: // insert bytes
            s.insert(pick(s.size() + 1), std::string(1 + pick(4), static_cast<char>(pick(256))));
            break;
        case 3: { // replace a number token by a hostile one
            const size_t at = s.find(' ', pick(s.size()));
            if (at != std::string::npos) {
                const size_t end = s.find(' ', at + 1);
                s.replace(at + 1, (end == std::string::npos ? s.size() : end) - at - 1,
                          kNumbers[pick(sizeof kNumbers / sizeof kNumbers[0])]);
            }
            break;
        }
        case 4: // truncate
            s.resize(pick(s.size() + 1));
            break;
        default: // duplicate a slice
        {
            const size_t from = pick(s.size());
            s.insert(pick(s.size() + 1), s.substr(from, 1 + pick(32)));
            break;
        }
        }
    }
    return s;
}

template <class Read>
void Survives(const std::string& inBytes, Read inRead)
{
    std::istringstream stream(inBytes);
    try {
        inRead(stream);
    } catch (const std::exception&) {
        // any reported failure is fine
    }
}

TEST(PresetArchiveFuzz, MutatedArchivesNeverCrashOrHang)
{
    std::mt19937 random(20240611u);
    const std::vector<std::string> seeds = Seeds();
    int readCompletely = 0;
    for (int i = 0; i < 30000; ++i) {
        const std::string bytes = Mutate(seeds[static_cast<size_t>(i) % seeds.size()], random);
        Survives(bytes, [&](std::istream& s) {
            PresetData preset;
            ReadPresetArchive(s, preset);
            ++readCompletely;
            // What was read can always be written and read again.
            PresetData again;
            ReadPresetArchive(WritePresetArchive(preset), again);
        });
        Survives(bytes, [](std::istream& s) {
            PresetDataParseHelper helper;
            ReadPresetArchive(s, helper);
        });
        Survives(bytes, [](std::istream& s) {
            PresetDataFactoryModified record;
            ReadFactoryModifiedArchive(s, record);
        });
        Survives(bytes, [](std::istream& s) {
            std::vector<FileToImport> files;
            ReadFileListArchive(s, files);
        });
    }
    // Some mutations keep an archive readable (a changed letter in a text): the readers were
    // really exercised past their headers.
    EXPECT_GT(readCompletely, 100);
}

TEST(PresetArchiveFuzz, EveryTruncationFails)
{
    for (const NamedPreset& sample : SamplePresets()) {
        PresetData preset = sample.mPreset;
        const std::string bytes = WritePresetArchive(preset);
        // Without its final line feed the archive is still whole; any shorter cut is not.
        for (size_t length = 0; length + 1 < bytes.size(); ++length) {
            PresetData read = preset;
            EXPECT_ANY_THROW(ReadPresetArchive(std::string_view(bytes).substr(0, length), read))
                << sample.mName << " cut at " << length;
        }
    }
}

} // namespace
