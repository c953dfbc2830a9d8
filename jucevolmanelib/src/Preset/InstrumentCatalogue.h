#pragma once
// The framework's instrument table: 105 rows indexed by instrument identifier (0 = none),
// which a preset identity's mInstrumentId indexes. This product is row 27.
//
// Rows the system never meets keep an empty name; the rows that presets of the maker's
// other instruments name (the preset player, the instruments the validator has rules for)
// are filled so that their presets read, validate and log by name.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Volmane::JuceVolmaneLib {

inline constexpr int32_t kInstrumentCount = 105;
// This product's row.
inline constexpr int32_t kProductInstrumentId = 27;
inline constexpr const char* kProductName = "Quillon Halvern V";
inline constexpr const char* kProductVersion = "1.13.4.6366";
// Catalogue kinds.
inline constexpr int32_t kInstrumentKind = 1;
inline constexpr int32_t kEffectKind = 9;

struct InstrumentCatalogueEntry {
    std::string_view mName;        // internal name; empty for rows the system does not know
    std::string_view mSuffix;      // appended to the name in the display name
    uint32_t mVersion = 0;         // shown after the display name when above 1
    int32_t mKind = kInstrumentKind;
    uint32_t mMaxPresetMajorVersion = 0; // highest preset major version the plug-in accepts
    std::string_view mFolder;      // names the instrument's working folder
    std::string_view mShortName;   // short display name; empty: the name
};

// The row of an identifier, or null outside 0..104.
const InstrumentCatalogueEntry* FindInstrument(int32_t inInstrumentId);

// The display name: name + suffix, then " " + version when asked and the version is above 1.
// Empty for 0 and for identifiers outside the table.
std::string GetInstrumentDisplayName(int32_t inInstrumentId, bool inWithVersion);
// The internal name (the override name when one is set for the identifier); empty outside.
std::string GetInstrumentName(int32_t inInstrumentId);
// The short display name when one exists, else the name; empty outside the table.
std::string GetInstrumentShortName(int32_t inInstrumentId);
// The catalogue kind; 0 outside the table.
int32_t GetInstrumentKind(int32_t inInstrumentId);
// The first identifier 0..104 whose display name with version equals the text; 0 otherwise.
int32_t GetInstrumentIdFromDisplayName(std::string_view inText);
// The identifier 1..104 whose internal name equals the text; 0 otherwise.
int32_t GetInstrumentIdFromName(std::string_view inText);
// The internal name of the instrument whose display name equals the text, else the text.
std::string GetInstrumentNameFromDisplayName(std::string_view inText);

// Whether the instrument plays user-chosen audio files (only these may have a samples manager).
bool UsesSamples(int32_t inInstrumentId);

// Instruments replaced by newer ones (older identifier -> its replacement).
const std::map<int32_t, int32_t>& GetInstrumentPairTable();

// An instrument's variations: the parameter that selects them and their names.
struct InstrumentVariations {
    std::string mParameterName;
    std::vector<std::string> mNames;
    bool mVisibleInBrowser = false;
};
// Null when the instrument has no variations. This product has none: its engine has no
// variation parameter.
const InstrumentVariations* FindInstrumentVariations(int32_t inInstrumentId);

} // namespace Volmane::JuceVolmaneLib
