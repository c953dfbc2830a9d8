// The preset validator: the report, the sound-design rules and the spelling of comments.
#include <hunspell.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/ValidationHelpers.h"
#include "jucevolmanelib/src/Preset/ValidationReport.h"

namespace Volmane::JuceVolmaneLib {

namespace {

const std::unordered_map<int32_t, std::string>& IssueTitles()
{
    static const std::unordered_map<int32_t, std::string> titles = {
        {0, "Comment shoud start with a capital letter "},
        {1, "Comment shoud finish with '.'"},
        {2, "[Preset] invalid [( ] instead of [(]"},
        {3, "[Preset] invalid [ )] instead of [)]"},
        {4, "[Preset] name should not contain _"},
        {5, "[Preset] All word should start with a capital letter"},
        {6, "Pack name should not contain _"},
        {7, "Invalid Instrument Variation"},
        {8, "Invalid Factory for file"},
        {9, "Invalid Favorite for file"},
        {10, "Invalid Styles"},
        {11, "Invalid Subtype"},
        {12, "Macro - invalid min or max value"},
        {13, "Macro - corrupted macro on main slot"},
        {14, "Sonderhall - All parts should be ON in the studio"},
        {15, "Invalid param __STATE__RESERVED__ on the preset"},
        {16, "Preset have custom SHV control panel assignments"},
        {17, "Guideline"},
        {18, "All pack word should start with a capital letter"},
        {19, "Comment must have at least 20 characters"},
        {20, "No comments"},
        {21, "Pack name length should be"},
        {22, "Invalid Type"},
        {23, "Invalid Sound Designer"},
        {24, "Invalid Tribute Artist"},
        {25, "Invalid Pack"},
        {26, "Invalid PackName for file"},
        {27, "Invalid PresetName for file (does not match the filesystem)"},
        {28, "The sample used by the preset cannot be found on the filesystem"},
        {29, "The preset name shouldn't contain the word \"Moog\""},
        {30, "Invalid char in preset name"},
        {31, "Filename Check not passed"},
        {32, "Preset name is too long"},
        {33, "Invalid char in sample name"},
        {34, "Invalid file"},
        {35, "Invalid Mode for Sonderhall preset file"},
        {36, "Invalid PresetData Version for file"},
        {37, "Invalid PresetDataVersion for file"},
        {38, "Invalid Header Boost for file"},
        {39, "Invalid Metadata PlaylistPreset for file"},
        {40, "Invalid Instrument ID"},
        {42, "Error in algorithm"},
        {43, "Invalid Preset Data for file"},
        {44, "Preset's comment may contain spell errors"},
        {45, "Preset's name may contain spell errors"},
        {46, "Missing or Invalid instrument version"},
        {47, "Preset contains negative parameter values"},
    };
    return titles;
}

const std::unordered_map<int32_t, std::string>& IssueFixTexts()
{
    static const std::unordered_map<int32_t, std::string> texts = {
        {10, "Remove characteristics not authorized."},
        {11, "Force the type according to the subtype."},
        {12, "Reset Min-Max to 0-1 and change macro value while keeping the parameter value when it's possible"},
        {13, "Reset invalid (invisible) macro on slot 0, keep existing macros on slot 1."},
        {14, "Set Parts to Active."},
    };
    return texts;
}

// Pack names accepted for an instrument besides the packs being validated.
const std::set<std::string>& PackExceptions(int32_t inInstrumentId, int32_t inMode)
{
    static const std::set<std::string> none;
    static const std::set<std::string> voices = {
        "ANALOG",  "BELLS",    "CYMBALS1", "DRUMS2",   "EFFECTS3", "GUITARS2", "HUMANS2",   "LOSTRING",
        "MODE1",   "PIANO",    "STRINGS3", "ANIMALS",  "BRASS1",   "CYMBALS2", "EFFECTS1",  "EFFECTS4",
        "HISTRING", "KEYBOARD1", "MACHINES", "PERCUSN1", "REEDS1",  "WIND",     "BASS",      "BRASS2",
        "DRUMS1",  "EFFECTS2", "GUITARS1", "HUMANS1",  "KEYBOARD2", "MALLETS", "PERCUSN2",  "REEDS2"};
    static const std::set<std::string> lumentra = {"Lumentra 2.0", "Lumentra 3.0", "Lumentra 3.5", "Lumentra 4.0",
                                                   "Lumentra 5.0"};
    static const std::set<std::string> quaverly = {"Quaverly 2.0"};
    if (inInstrumentId == 26 && inMode == 0)
        return voices;
    if (inInstrumentId == 22)
        return lumentra;
    if (inInstrumentId == 66)
        return quaverly;
    return none;
}

bool IsSmallWord(const std::string& inWord)
{
    static const std::set<std::string> words = {"and", "to", "in", "of", "is", "as", "at", "a", "an", "it", "or",
                                                "on",  "the", "&", "n",  "for", "into", "w", "with", "m7", "m9",
                                                "bpm", "la", "du", "le", "un", "les", "des", "ne", "de", "it)"};
    return words.count(inWord) > 0;
}

// Digits, the apostrophe and the double quote: the capital-letter rules do not apply.
bool IsNeutralFirst(char c)
{
    return (c >= '0' && c <= '9') || c == '\'' || c == '"';
}

bool IsLower(char c)
{
    return c >= 'a' && c <= 'z';
}

bool IsUpper(char c)
{
    return c >= 'A' && c <= 'Z';
}

// Words separated by single spaces; consecutive spaces give empty words, which are skipped.
std::vector<std::string> Words(const std::string& inText)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : inText) {
        if (c == ' ') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

const std::set<std::string>& MoogExceptions()
{
    // Preset names allowed to carry the word; none is shipped with this product.
    static const std::set<std::string> names;
    return names;
}

bool IsSpaceChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(const std::string& inText)
{
    size_t begin = 0;
    size_t end = inText.size();
    while (begin < end && IsSpaceChar(inText[begin]))
        ++begin;
    while (end > begin && IsSpaceChar(inText[end - 1]))
        --end;
    return inText.substr(begin, end - begin);
}

// The prefix of a part slot's parameters.
std::string SlotPrefix(int32_t inSlot)
{
    return inSlot == 0 ? std::string() : "_Slot" + std::to_string(inSlot) + "_";
}

void CheckMacroRanges(ValidationReport& ioWarnings, const PresetData& inPreset, int32_t inSlot,
                      const std::string& inPath)
{
    const std::string prefix = SlotPrefix(inSlot);
    for (int macro = 1; macro <= 4; ++macro) {
        for (int mapping = 1; mapping <= 36; ++mapping) {
            const std::string head = prefix + "Macro" + std::to_string(macro);
            const std::string tail = std::to_string(mapping);
            if (!inPreset.mTexts.count(head + "_Mapped" + tail))
                continue;
            for (const std::string& key : {head + "_MinValue" + tail, head + "_MaxValue" + tail}) {
                const auto found = inPreset.mParameters.find(key);
                if (found == inPreset.mParameters.end())
                    continue;
                const float v = found->second;
                const bool outside = std::fabs(v) >= 0.00001f && std::fabs(v - 1.0f) >= 0.00001f &&
                                     (v < 0.0f || v > 1.0f);
                if (outside)
                    ioWarnings.Add(12, key + " " + FormatFixed6(v) + " in " + inPath, inPreset);
            }
        }
    }
}

} // namespace

const std::string& GetIssueTitle(int32_t inCode)
{
    const auto& titles = IssueTitles();
    const auto found = titles.find(inCode);
    if (found == titles.end())
        throw std::out_of_range("invalid unordered_map<K, T> key");
    return found->second;
}

std::string GetIssueFixText(int32_t inCode)
{
    const auto found = IssueFixTexts().find(inCode);
    return found == IssueFixTexts().end() ? std::string() : found->second;
}

const std::set<std::string>& GetAcceptedSoundDesigners()
{
    // The designers of the factory content shipped with this product.
    static const std::set<std::string> designers = {"Volmane Sound Design"};
    return designers;
}

const std::set<std::string>& GetAcceptedTributeArtists()
{
    // No tribute pack ships with this product.
    static const std::set<std::string> artists;
    return artists;
}

std::string ValidationReport::DisplayPath(const PresetData& inPreset)
{
    return inPreset.mId.GetFileName(GetInstrumentDisplayName(inPreset.mId.mInstrumentId, true), inPreset.mId.mIsFactory);
}

ValidationIssue& ValidationReport::AddWithPath(int32_t inCode, const std::string& inMessage, const PresetData& inPreset,
                                               const std::string& inPath)
{
    std::vector<ValidationIssue>& issues = mIssues[inCode];
    issues.push_back(ValidationIssue{inPath, inPath, inMessage, inPreset, inCode});
    return issues.back();
}

ValidationIssue& ValidationReport::Add(int32_t inCode, const std::string& inMessage, const PresetData& inPreset)
{
    std::string path = mRootFolder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += DisplayPath(inPreset);
    return AddWithPath(inCode, inMessage, inPreset, path);
}

size_t ValidationReport::Count(int32_t inCode) const
{
    const auto found = mIssues.find(inCode);
    return found == mIssues.end() ? 0 : found->second.size();
}

void ValidationReport::AddGuideline(const PresetData& inPreset, const std::string& inText)
{
    std::string message(1, '[');
    message += GetInstrumentName(inPreset.mId.mInstrumentId);
    message += "] " + inPreset.mId.mName + " - " + inText + ".";
    VLOG("common", LOG_WARNING, message);
    Add(17, message, inPreset);
}

void ValidationReport::AddFailedFix(const PresetData& inPreset, const std::string& inText)
{
    std::string message(1, '[');
    message += GetInstrumentName(inPreset.mId.mInstrumentId);
    message += "] " + inPreset.mId.mName + " (failed). " + inText + ".";
    VLOG("common", LOG_WARNING, message);
    Add(17, message, inPreset);
}

int32_t ValidationReport::CheckArchiveHeader(const std::string& inPresetPath)
{
    // The header, the library version and the preset record's tracking flag; the preset
    // record's version comes next.
    static const std::string kReference =
        std::string(kArchiveHeader) + " " + std::to_string(kArchiveLibraryVersion) + " 0 ";
    const size_t kCompared = kReference.size();
    PresetData none;
    std::ifstream in(inPresetPath, std::ios::binary);
    if (!in.is_open()) {
        AddWithPath(34, inPresetPath, none, inPresetPath);
        return -1;
    }
    std::string head(kCompared + 1, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<size_t>(in.gcount()));
    const std::string compared = head.substr(0, kCompared);
    if (compared != kReference)
        AddWithPath(38, inPresetPath + " : " + compared, none, inPresetPath);
    return head.size() > kCompared ? static_cast<unsigned char>(head[kCompared]) : -1;
}

std::vector<std::string> ValidationReport::SplitSpellTokens(const std::string& inWord)
{
    std::string word = inWord;
    if (!word.empty() && std::strchr("?,;:!+&-;.", word.back()) && word.back() != '\0')
        word.pop_back();
    if (word.size() >= 2) {
        const char first = word.front();
        const char last = word.back();
        if ((first == '(' && last == ')') || (first == '[' && last == ']') || (first == '"' && last == '"') ||
            (first == '\'' && last == '\''))
            word = word.substr(1, word.size() - 2);
    }
    if (word.size() >= 2) {
        const size_t slash = word.find('/');
        if (slash != std::string::npos && slash != 0 && slash != word.size() - 1)
            return {word.substr(0, slash), word.substr(slash + 1)};
    }
    return {word};
}

void ValidationReport::CheckSpelling(const PresetData& inPreset, Hunspell& inSpeller)
{
    const int32_t instrument = inPreset.mId.mInstrumentId;
    if (instrument == 16 || instrument == 18)
        return;
    std::istringstream words(inPreset.mId.mComment);
    std::string word;
    while (words >> word) {
        for (const std::string& token : SplitSpellTokens(word)) {
            if (token.empty() || inSpeller.spell(token))
                continue;
            std::string entry = token;
            const std::vector<std::string> suggestions = inSpeller.suggest(token);
            if (!suggestions.empty()) {
                entry += " -> (";
                for (size_t i = 0; i < suggestions.size(); ++i)
                    entry += (i ? ", " : "") + suggestions[i];
                entry += ")";
            }
            Add(44, inPreset.mId.mName + ": " + entry, inPreset);
        }
    }
}

void PresetData::ValidateForSoundDesign(ValidationReport& ioErrors, ValidationReport& ioWarnings, PresetData& ioPreset,
                                        const TaxonomyTable& inTypes, const TaxonomyTable& inCharacteristics,
                                        const std::vector<std::string>& inPacks, bool& ioChanged)
{
    PresetDataId& id = ioPreset.mId;
    if (GetInstrumentPairTable().count(id.mInstrumentId))
        return; // an instrument that a newer one replaces: its presets are not released again
    const std::string path = ValidationReport::DisplayPath(ioPreset);
    const std::string forFile = " for file " + path;

    // V1. Identity flags and mode.
    if (!id.mIsFactory) {
        ioErrors.Add(8, path, ioPreset);
        ioChanged = true;
    }
    if (id.mIsFavorite) {
        ioErrors.Add(9, path, ioPreset);
        ioChanged = true;
    }
    if (id.mInstrumentId == 60 && id.mMode == 0)
        ioErrors.Add(35, path, ioPreset);
    for (uint32_t slot = 0; slot <= 2; ++slot) {
        if (!ioPreset.IsVariationConsistent(slot)) {
            ioErrors.Add(7, path, ioPreset);
            break;
        }
    }

    // V2. Type and sub-type.
    if (!inTypes.empty()) {
        const auto type = inTypes.find(id.mType);
        if (type == inTypes.end()) {
            ioErrors.Add(22, "Invalid Type " + id.mType + forFile, ioPreset);
        } else if (!(id.mInstrumentId == 26 && id.mMode == 0)) {
            const bool valid = id.mSubtype.empty()
                                   ? id.mType == "Template"
                                   : std::find(type->second.begin(), type->second.end(), id.mSubtype) !=
                                         type->second.end();
            if (!valid)
                ioErrors.Add(11, "Invalid SubType " + id.mSubtype + " [Type:" + id.mType + "]" + forFile, ioPreset);
        }
    }

    // V3, V4. Sound designer and tribute artist.
    if (!GetAcceptedSoundDesigners().count(id.mSoundDesigner))
        ioErrors.Add(23, "Invalid Sound Designer " + id.mSoundDesigner + forFile, ioPreset);
    if (!id.mArtist.empty() && !GetAcceptedTributeArtists().count(id.mArtist))
        ioErrors.Add(24, "Invalid Tribute Artist " + id.mArtist + forFile, ioPreset);
    if (id.mArtist.empty() && id.mBank.find(" Tribute") != std::string::npos)
        ioErrors.Add(24, "Tribute pack " + id.mBank + " have empty Tribute Artist for file" + path, ioPreset);

    if (id.mName != "Default") {
        // V5. Characteristics.
        bool anyValue = false;
        for (const auto& [category, values] : id.mCharacteristics) {
            const auto allowed = inCharacteristics.find(category);
            for (const std::string& value : values) {
                anyValue = true;
                if (allowed == inCharacteristics.end() ||
                    std::find(allowed->second.begin(), allowed->second.end(), value) == allowed->second.end())
                    ioErrors.Add(10, category + "|" + value + forFile, ioPreset);
            }
        }
        if (!anyValue)
            ioWarnings.Add(10, "No characteristic on file " + path, ioPreset);
    } else {
        // V6. The default preset is a template without taxonomy.
        if (id.mType != "Template" && GetInstrumentKind(kProductInstrumentId) != kEffectKind)
            ioErrors.Add(22, "Expected Type:Template" + forFile, ioPreset);
        if (!id.mSubtype.empty())
            ioErrors.Add(11, "Expected empty Subtype" + forFile, ioPreset);
        for (const auto& [category, values] : id.mCharacteristics)
            if (!values.empty())
                ioErrors.Add(10, "Expected empty characs" + forFile, ioPreset);
    }

    // V7. Pack membership.
    const std::string& bank = id.mBank;
    const bool validated = std::find(inPacks.begin(), inPacks.end(), bank) != inPacks.end();
    const bool hasExceptions = (id.mInstrumentId == 26 && id.mMode == 0) || id.mInstrumentId == 22 ||
                               id.mInstrumentId == 66;
    if (hasExceptions) {
        if (!validated && !PackExceptions(id.mInstrumentId, id.mMode).count(bank))
            ioErrors.Add(25, bank + forFile, ioPreset);
    } else if (!validated) {
        ioErrors.Add(25, bank + forFile, ioPreset);
        ioChanged = true;
    }

    // V8. Reserved state entries.
    for (const auto& [key, value] : ioPreset.mTexts) {
        if (key.find(kReservedStateMarker) != std::string::npos) {
            ioWarnings.Add(15, "Data param __STATE__RESERVED__ found" + forFile, ioPreset);
            break;
        }
    }

    // V9. Comment, trimmed in the preset itself.
    id.mComment = Trim(id.mComment);
    const std::string& comment = id.mComment;
    if (comment.size() < 2) {
        ioWarnings.Add(20, path, ioPreset);
    } else {
        if (comment.size() < 20)
            ioWarnings.Add(19, path, ioPreset);
        if (std::strchr(".?!", comment.back()) == nullptr)
            ioWarnings.Add(1, path, ioPreset);
        const bool exempt = id.mInstrumentId == 26 && comment.rfind(".IN", 0) == 0;
        if (!IsUpper(comment.front()) && !IsNeutralFirst(comment.front()) && !exempt)
            ioWarnings.Add(0, path, ioPreset);
    }

    // V10, V11. Pack words and underscores.
    for (const std::string& word : Words(bank)) {
        if (!IsSmallWord(word) && !IsNeutralFirst(word.front()) && IsLower(word.front())) {
            ioErrors.Add(18, "Pack " + bank + forFile, ioPreset);
            break;
        }
    }
    if (bank.find('_') != std::string::npos)
        ioErrors.Add(6, bank, ioPreset);

    // V12. The word "moog".
    if (!MoogExceptions().count(id.mName)) {
        std::string lower = id.mName;
        for (char& c : lower)
            if (IsUpper(c))
                c = static_cast<char>(c - 'A' + 'a');
        if (lower.find("moog") != std::string::npos)
            ioErrors.Add(29, id.mName, ioPreset);
    }

    // V13. Pack length.
    if (bank.size() > 24)
        ioErrors.Add(21, "24 characters max for instrument " + GetInstrumentName(id.mInstrumentId), ioPreset);

    // V14, V15. Preset name.
    if (id.mName.find("( ") != std::string::npos)
        ioErrors.Add(2, path, ioPreset);
    if (id.mName.find(" )") != std::string::npos)
        ioErrors.Add(3, path, ioPreset);
    if (id.mName.find('_') != std::string::npos)
        ioErrors.Add(4, path, ioPreset);
    for (const std::string& word : Words(id.mName)) {
        if (IsSmallWord(word) || IsNeutralFirst(word.front()) || !IsLower(word.front()))
            continue;
        const bool excepted = word.size() >= 2 &&
                              ((word[0] == 'w' && IsUpper(word[1])) || word.rfind("d'", 0) == 0 ||
                               word.rfind("dB", 0) == 0 || (word[0] == '\'' && word[1] >= '0' && word[1] <= '9') ||
                               (word[0] == '(' && (IsUpper(word[1]) || (word[1] >= '0' && word[1] <= '9'))));
        if (!excepted) {
            ioErrors.Add(5, path, ioPreset);
            break;
        }
    }

    // V16. Macro ranges of the main slot.
    CheckMacroRanges(ioWarnings, ioPreset, 0, path);

    // V17. The preset player's parts.
    if (id.mInstrumentId == 60) {
        CheckMacroRanges(ioWarnings, ioPreset, 1, path);
        CheckMacroRanges(ioWarnings, ioPreset, 2, path);
        for (int part = 1; part <= 2; ++part) {
            const auto found = ioPreset.mParameters.find("Part" + std::to_string(part) + "_OnOff");
            if (found != ioPreset.mParameters.end() && found->second <= 0.5f)
                ioErrors.Add(14, "Part " + std::to_string(part) + " should be ON in " + path, ioPreset);
        }
        if (!ioPreset.IsMultiPreset()) {
            for (int macro = 1; macro <= 4; ++macro) {
                for (int mapping = 1; mapping <= 36; ++mapping) {
                    const std::string key = "Macro" + std::to_string(macro) + "_Mapped" + std::to_string(mapping);
                    const auto found = ioPreset.mTexts.find(key);
                    if (found != ioPreset.mTexts.end() && MacroMappingWord(found->second) != -1)
                        ioErrors.Add(13, key + " mapped in " + path, ioPreset);
                }
            }
        }
    }

    // V18. Changed hardware mappings.
    for (const char* key : {"HardwareMappingChanged", "_Slot1_HardwareMappingChanged", "_Slot2_HardwareMappingChanged"}) {
        const auto found = ioPreset.mParameters.find(key);
        if (found != ioPreset.mParameters.end() && (found->second == 1.0f || std::isnan(found->second)))
            ioErrors.Add(16, "SHV mappings changed in preset " + path, ioPreset);
    }
}

} // namespace Volmane::JuceVolmaneLib
