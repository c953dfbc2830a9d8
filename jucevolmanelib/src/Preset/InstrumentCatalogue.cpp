#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"

#include <algorithm>
#include <array>

namespace Volmane::JuceVolmaneLib {

namespace {

using Entry = InstrumentCatalogueEntry;

// Rows by identifier; a row left default has no name. Versions above 1 show in display
// names ("Sonderhall 4").
constexpr std::array<Entry, kInstrumentCount> MakeCatalogue()
{
    std::array<Entry, kInstrumentCount> rows{};
    rows[3] = {"Corbitt", "", 1, kInstrumentKind, 1, "Corbitt", ""};
    rows[4] = {"Fenmarch", "", 1, kInstrumentKind, 1, "Fenmarch", ""};
    rows[6] = {"Wendrith", "", 1, kInstrumentKind, 1, "Wendrith", ""};
    rows[8] = {"Brelle", "", 1, kInstrumentKind, 1, "Brelle", ""};
    rows[13] = {"Ulverine", "", 1, kInstrumentKind, 1, "Ulverine", ""};
    rows[14] = {"Ormello", "", 1, kInstrumentKind, 1, "Ormello", ""};
    rows[22] = {"Lumentra", "", 1, kInstrumentKind, 5, "Lumentra", ""};
    rows[26] = {"Dunmere", "", 1, kInstrumentKind, 1, "Dunmere", ""};
    rows[27] = {kProductName, "", 1, kInstrumentKind, 1, kProductName, "Halvern V"};
    rows[28] = {"Veskel", "", 1, kInstrumentKind, 1, "Veskel", ""};
    rows[60] = {"Sonderhall", "", 4, kInstrumentKind, 4, "Sonderhall", ""};
    rows[66] = {"Quaverly", "", 1, kInstrumentKind, 2, "Quaverly", ""};
    return rows;
}

constexpr std::array<Entry, kInstrumentCount> kCatalogue = MakeCatalogue();

} // namespace

const InstrumentCatalogueEntry* FindInstrument(int32_t inInstrumentId)
{
    if (inInstrumentId < 0 || inInstrumentId >= kInstrumentCount)
        return nullptr;
    return &kCatalogue[static_cast<size_t>(inInstrumentId)];
}

std::string GetInstrumentDisplayName(int32_t inInstrumentId, bool inWithVersion)
{
    const Entry* entry = FindInstrument(inInstrumentId);
    if (!entry || inInstrumentId == 0 || entry->mName.empty())
        return {};
    std::string name(entry->mName);
    name += entry->mSuffix;
    if (inWithVersion && entry->mVersion > 1) {
        name += ' ';
        name += std::to_string(entry->mVersion);
    }
    return name;
}

bool UsesSamples(int32_t inInstrumentId)
{
    static constexpr std::array<int32_t, 23> kSampleInstruments = {15, 22, 26, 34, 35, 52, 53, 60, 66, 67, 69, 71,
                                                                   75, 77, 78, 82, 84, 86, 87, 89, 96, 101, 102};
    return std::find(kSampleInstruments.begin(), kSampleInstruments.end(), inInstrumentId) != kSampleInstruments.end();
}

std::string GetInstrumentName(int32_t inInstrumentId)
{
    const Entry* entry = FindInstrument(inInstrumentId);
    return entry ? std::string(entry->mName) : std::string();
}

std::string GetInstrumentShortName(int32_t inInstrumentId)
{
    const Entry* entry = FindInstrument(inInstrumentId);
    if (!entry)
        return {};
    return std::string(entry->mShortName.empty() ? entry->mName : entry->mShortName);
}

int32_t GetInstrumentKind(int32_t inInstrumentId)
{
    const Entry* entry = FindInstrument(inInstrumentId);
    return entry ? entry->mKind : 0;
}

int32_t GetInstrumentIdFromDisplayName(std::string_view inText)
{
    for (int32_t id = 0; id < kInstrumentCount; ++id)
        if (GetInstrumentDisplayName(id, true) == inText)
            return id;
    return 0;
}

int32_t GetInstrumentIdFromName(std::string_view inText)
{
    if (inText.empty())
        return 0;
    for (int32_t id = 1; id < kInstrumentCount; ++id)
        if (kCatalogue[static_cast<size_t>(id)].mName == inText)
            return id;
    return 0;
}

std::string GetInstrumentNameFromDisplayName(std::string_view inText)
{
    for (int32_t id = 1; id < kInstrumentCount; ++id)
        if (!kCatalogue[static_cast<size_t>(id)].mName.empty() && GetInstrumentDisplayName(id, true) == inText)
            return GetInstrumentName(id);
    return std::string(inText);
}

const std::map<int32_t, int32_t>& GetInstrumentPairTable()
{
    static const std::map<int32_t, int32_t> table = {{1, 60},  {3, 94},  {4, 72},  {6, 68},  {7, 58},  {8, 103},
                                                     {9, 88},  {16, 28}, {17, 59}, {18, 38}, {28, 73}};
    return table;
}

const InstrumentVariations* FindInstrumentVariations(int32_t /*inInstrumentId*/)
{
    // No instrument this system loads has variations; the table is consulted so that a
    // product with variations only has to add its row here.
    return nullptr;
}

} // namespace Volmane::JuceVolmaneLib
