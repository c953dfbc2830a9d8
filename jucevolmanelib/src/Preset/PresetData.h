#pragma once
// The in-memory preset of the whole system and its identity.
//
// A PresetData is every parameter value of the instrument by name, named texts, the preset's
// identity and metadata (PresetDataId) and the identities of the parts of a multi preset. It
// is the payload of preset files, of the host's state chunk and of the ".info" side files;
// all of them are stored as the text archive of PresetArchive.h.
//
// Paths are UTF-8 texts with "/" separators.
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace Volmane::JuceVolmaneLib {

// Characteristic category -> its values ("Timbre" -> {"Warm", "Dark"}).
using CharacteristicsMap = std::map<std::string, std::vector<std::string>>;
// A taxonomy table: type -> its sub-types, or characteristic category -> its allowed values.
using TaxonomyTable = std::map<std::string, std::vector<std::string>>;

class ValidationReport;

class PresetDataId {
public:
    PresetDataId() = default;
    // An identity with these names and every other field at its default.
    PresetDataId(std::string inBank, std::string inName);

    // Identity equality: name, sound designer, bank, artist, type, sub-type, instrument,
    // favourite flag, characteristics, comment, factory flag, save time, instrument version,
    // the three flags and the mode. No other field takes part.
    bool operator==(const PresetDataId& inOther) const;
    bool operator!=(const PresetDataId& inOther) const { return !(*this == inOther); }

    // One line for logs: "Single p : <name> sd : <designer> pk : <bank> i : <instrument> ...".
    std::string ToSummaryString() const;

    // inFolder / ("Factory" or "User") / bank / name; an empty folder gives the relative
    // path. Path separators in the bank and name become "_", and "." or ".." as a whole
    // component becomes "_" too, so an identity never names a file outside the folder.
    std::string GetFileName(const std::string& inFolder, bool inFactory) const;
    // GetFileName with the identity's own factory flag.
    std::string GetFileName(const std::string& inFolder) const { return GetFileName(inFolder, mIsFactory); }

    // Writes the attribute-mapped fields into mAttributes (the writer's step), and reads them
    // back from it (the reader's step). The second throws std::invalid_argument or
    // std::out_of_range for an integer attribute that does not start with a number.
    void RefreshAttributesFromFields();
    void RefreshFieldsFromAttributes();

    // Stored fields, in archive order (see PresetArchive.h for which record version stores
    // which field).
    std::string mName;
    std::string mBank;
    int32_t mInstrumentId = 0;
    std::string mSoundDesigner;
    std::string mLegacyType = "Unknown";
    std::string mLegacySubtype = "Custom"; // in memory only
    std::vector<std::string> mLegacyCharacteristics;
    bool mIsFactory = false;
    bool mIsFavorite = false;
    std::string mComment;
    uint64_t mSaveTime = 0; // whole seconds since 1970-01-01 00:00 UTC
    std::string mInstrumentVersion;
    int32_t mInstrumentVariation = -1;
    uint8_t mFlag1 = 0;
    uint8_t mFlag2 = 0;
    uint8_t mFlag3 = 0;
    int32_t mMode = 0; // 0 single, 1 multi
    // In memory only: the preset came from a host state, the instrument version of the
    // controller's pending state, and two bytes the state reader clears.
    bool mFromState = false;
    std::string mStateText;
    uint8_t mTransient1 = 0;
    uint8_t mTransient2 = 0;
    std::vector<int32_t> mPackIds;
    std::string mSignature;
    std::map<std::string, std::string> mAttributes;

    // Fields that travel in mAttributes.
    int32_t mPlaylistPreset = 0;
    int32_t mHardwareVersion = -1;
    int32_t mIsInitPreset = -1;
    std::string mOriginalPackName;
    std::string mOriginalPresetName;
    bool mOriginalFactory = false;
    int32_t mInstrumentPart1 = 0;
    int32_t mInstrumentPart2 = 0;
    int32_t mInstrumentPart1VariationIdx = -1;
    int32_t mInstrumentPart2VariationIdx = -1;
    std::string mSHVersionFirst;
    std::string mSHVersionLast;
    std::string mInstVersionPart1;
    std::string mInstVersionPart2;
    std::string mArtist;
    std::string mSubtype;
    std::string mType;
    CharacteristicsMap mCharacteristics;
};

// Every field of two identities equal, the in-memory ones included (operator== compares
// only the identity fields).
bool AllFieldsEqual(const PresetDataId& inA, const PresetDataId& inB);

// The favourite flag of a factory preset, kept in its ".info" side file.
struct PresetDataFactoryModified {
    bool mIsFavorite = false;
};

// One file of a preset bundle: a relative path and the file's bytes.
struct FileToImport {
    std::string mFileName;
    std::string mContent;
};

// One extra file that a bundle export adds next to a preset: its current full path, its path
// inside the bundle and a path whose stem names the instrument folder of the file. Not
// archived.
struct FileToExport {
    std::string mFullPath;
    std::string mBundlePath;
    std::string mInstrumentPath;
};

class PresetData {
public:
    // Reserved text entries of the host's state chunk.
    static constexpr const char* kReservedStateMarker = "__STATE__RESERVED__";

    // Read flags of ReadPresetFile and ReadPresetId.
    enum ReadFlags : uint32_t {
        eReadCheckFileSystem = 1, // the identity follows the file's place: name, bank, factory
        eReadNormalise = 2,       // UpdateAfterLoad after reading
    };

    // --- Files (PresetFiles.cpp) ---------------------------------------------------------

    // Writes the preset file, creating missing folders. The bytes go to a temporary file in
    // the same folder, which is read back and compared (IsDifferentFrom) before it replaces
    // the target by a rename: a failed or interrupted save never leaves a truncated preset.
    // False, logged under "preset", on any failure.
    static bool WritePresetFile(const std::string& inPath, const PresetData& inPreset);
    // Reads a whole preset file. False, logged under "preset", when the file cannot be opened
    // or parsed; outPreset is then unchanged.
    static bool ReadPresetFile(const std::string& inPath, PresetData& outPreset, uint32_t inFlags = 0);
    // Reads only the identity of a preset file (the parameters are not parsed), and the
    // favourite flag of a factory preset's ".info" side file.
    static bool ReadPresetId(const std::string& inPath, PresetDataId& outId, uint32_t inFlags = 0);
    // Reads a PresetData archive from a stream positioned at its header; throws on failure
    // (see PresetArchive.h), leaving outPreset unchanged.
    static void LoadFromTextStream(PresetData& outPreset, std::istream& ioStream);
    // Writes the preset in the preset file format into an open stream; throws on failure.
    static void WriteToStream(std::ostream& ioStream, const PresetData& inPreset);
    // The ".info" side file of a factory preset (preset path + ".info"): its favourite flag.
    static bool WriteInfoFile(const std::string& inPresetPath, const PresetDataId& inId);
    static bool ReadInfoFile(const std::string& inPresetPath, PresetDataFactoryModified& outRecord);

    // The user's presets root (writable): user presets, "tmp" working files, the preset
    // index. Logs "[CONF] Presets located on " + folder.
    static std::string GetPresetsFolder();
    // The shipped, read-only presets root: the factory banks and "presets.featured.xml" under
    // <root>/<product>/. Empty when no installation provides one.
    static std::string GetFactoryPresetsFolder();
    // The user's default-preset override file; the bank takes no part for an instrument.
    static std::string GetDefaultPresetPath(const std::string& inBank);

    // Whether inRead differs from inWritten: identities, parameters (absolute difference
    // 1e-5 or more), texts, part identities and part children. The first differing
    // parameter is logged ("Preset are different ..." under "preset", info).
    static bool IsDifferentFrom(const PresetData& inRead, const PresetData& inWritten);

    // The instrument, variation and instrument version of a slot of the preset: slot 0 is
    // the preset itself, slot i (1..number of parts) its part i. A larger slot logs and
    // answers 0, -1 and the empty text.
    static int32_t GetSlotInstrumentId(const PresetData& inPreset, uint32_t inSlot);
    static int32_t GetSlotVariationIndex(const PresetData& inPreset, uint32_t inSlot);
    static std::string GetSlotInstrumentVersion(const PresetData& inPreset, uint32_t inSlot);

    // Number of parts of an instrument: 2 for 1, 7, 50 and 60; 12 for 13; 10 for 26; else 0.
    static int32_t GetPartCount(int32_t inInstrumentId);

    // True only for mode 1, instrument 1 or 60, and both part instruments set.
    bool IsMultiPreset() const;

    // Whether the variation index stored for a slot (0 the preset's instrument, 1 and 2 its
    // parts) agrees with the instrument's variation parameter. Only reads.
    bool IsVariationConsistent(uint32_t inSlot) const;

    // Normalises a freshly read preset: the older classification (legacy type, sub-type and
    // characteristics) fills the type, sub-type and characteristics that are still empty.
    void UpdateAfterLoad();

    // Removes every text entry whose key contains "__STATE__RESERVED__"; true when any went.
    bool RemoveReservedStateEntries();

    // The sound-design rules for factory content (PresetValidator.cpp): identity flags, the
    // taxonomy, designer and artist, pack and preset names, comment (trimmed in place), macro
    // ranges and hardware mappings. Findings go to the two reports; ioChanged is set for the
    // findings that a bulk fix would change in the file and never cleared.
    static void ValidateForSoundDesign(ValidationReport& ioErrors, ValidationReport& ioWarnings, PresetData& ioPreset,
                                       const TaxonomyTable& inTypes, const TaxonomyTable& inCharacteristics,
                                       const std::vector<std::string>& inPacks, bool& ioChanged);

    // Fields in archive order.
    std::map<std::string, float> mParameters;
    std::map<std::string, std::string> mTexts;
    PresetDataId mId;
    std::vector<PresetDataId> mPartIds;
    std::vector<std::vector<PresetDataId>> mPartChildIds;
};

// Every field of two presets equal: parameters bit for bit (NaN equal to NaN), texts, and
// identities by AllFieldsEqual.
bool AllFieldsEqual(const PresetData& inA, const PresetData& inB);

// Has exactly the content of PresetData; reading one stops after the identity, so listing a
// folder of presets does not parse their parameters.
class PresetDataParseHelper : public PresetData {
};

} // namespace Volmane::JuceVolmaneLib
