#pragma once
// The preset validator's result collector and the checks that the sound-design tools run
// over the presets of a pack before it is released: the sound-design rules
// (PresetData::ValidateForSoundDesign), the spelling of the comment and the per-instrument
// integration rules, which judge how a preset will work inside the maker's preset player and
// repair some presets in memory.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetData.h"

class Hunspell;

namespace Volmane::JuceVolmaneLib {

struct ValidationIssue {
    std::string mPath;         // the preset's file path
    std::string mRecordedPath; // the same path again
    std::string mMessage;
    PresetData mPreset;        // the preset as it was when the issue was found
    int32_t mCode = 0;
};

// The title of an issue code (the tools' group heading). Throws std::out_of_range
// "invalid unordered_map<K, T> key" for a code without a title (41 and unknown codes).
const std::string& GetIssueTitle(int32_t inCode);
// The help text of the codes that have a bulk fix (10 to 14); empty for the others.
std::string GetIssueFixText(int32_t inCode);

// Fixed data of the rules.
const std::set<std::string>& GetAcceptedSoundDesigners();
const std::set<std::string>& GetAcceptedTributeArtists();

class ValidationReport {
public:
    explicit ValidationReport(std::string inRootFolder = {}) : mRootFolder(std::move(inRootFolder)) {}

    // Appends an issue to the sequence of its code; both paths are the preset's file path:
    // root folder / instrument display name / ("Factory" or "User") / bank / name.
    ValidationIssue& Add(int32_t inCode, const std::string& inMessage, const PresetData& inPreset);
    // "[" + instrument name + "] " + preset name + " - " + text + ".", code 17, also logged
    // under "common" at level warning.
    void AddGuideline(const PresetData& inPreset, const std::string& inText);
    // "[" + instrument name + "] " + preset name + " (failed). " + text + ".", code 17, also
    // logged.
    void AddFailedFix(const PresetData& inPreset, const std::string& inText);

    // Spell-checks the comment word by word (instruments 16 and 18 excepted); each suspect
    // word gives code 44 "<preset name>: <word> -> (<suggestions>)" in this report.
    void CheckSpelling(const PresetData& inPreset, Hunspell& inSpeller);

    // The per-instrument integration rules; called on the errors report. Families repair the
    // preset in memory and set ioChanged when they do.
    void ValidateIntegrationRules(ValidationReport& ioWarnings, PresetData& ioPreset, bool& ioChanged);

    // Reads the beginning of a preset file: an unreadable file gives code 34, a header whose
    // first 31 characters differ from those of "22 serialization::archive 10 0 5" gives code
    // 38. Answers the decimal value of the character after those 31 (the record version
    // digit), or -1 when there is none.
    int32_t CheckArchiveHeader(const std::string& inPresetPath);

    const std::map<int32_t, std::vector<ValidationIssue>>& GetIssues() const { return mIssues; }
    size_t Count(int32_t inCode) const;
    const std::string& GetRootFolder() const { return mRootFolder; }
    void Clear() { mIssues.clear(); }

    // The preset's path relative to the presets root: instrument display name (with
    // version), "/", then "Factory" or "User", bank and name.
    static std::string DisplayPath(const PresetData& inPreset);
    // The words of a comment that the speller checks: trailing punctuation, enclosing
    // brackets or quotes dropped, "a/b" split in two.
    static std::vector<std::string> SplitSpellTokens(const std::string& inWord);

private:
    ValidationIssue& AddWithPath(int32_t inCode, const std::string& inMessage, const PresetData& inPreset,
                                 const std::string& inPath);

    std::map<int32_t, std::vector<ValidationIssue>> mIssues;
    std::string mRootFolder;
};

} // namespace Volmane::JuceVolmaneLib
