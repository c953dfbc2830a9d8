#include <gtest/gtest.h>

#include <hunspell.hxx>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/ValidationReport.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"

namespace {

using namespace Volmane::JuceVolmaneLib;

const TaxonomyTable kTypes = {{"Bass", {"Synth Bass", "Sub Bass"}}, {"Pad", {"Warm Pad"}}, {"Template", {}}};
const TaxonomyTable kCharacteristics = {{"Characteristics", {"Warm", "Dark", "Bright"}}, {"Styles", {"Ambient"}}};
const std::vector<std::string> kPacks = {"Essentials"};
constexpr const char* kPath = "Quillon Halvern V/Factory/Essentials/Deep Bass";

PresetData CleanPreset()
{
    PresetData preset;
    PresetDataId& id = preset.mId;
    id.mName = "Deep Bass";
    id.mBank = "Essentials";
    id.mInstrumentId = 27;
    id.mIsFactory = true;
    id.mType = "Bass";
    id.mSubtype = "Synth Bass";
    id.mSoundDesigner = "Volmane Sound Design";
    id.mCharacteristics = {{"Characteristics", {"Warm", "Dark"}}};
    id.mComment = "A deep bass with a slow filter sweep.";
    return preset;
}

struct Reports {
    ValidationReport errors;
    ValidationReport warnings;
    bool changed = false;

    void Validate(PresetData& ioPreset)
    {
        PresetData::ValidateForSoundDesign(errors, warnings, ioPreset, kTypes, kCharacteristics, kPacks, changed);
    }
    void Integrate(PresetData& ioPreset) { errors.ValidateIntegrationRules(warnings, ioPreset, changed); }

    static std::vector<std::string> Messages(const ValidationReport& inReport)
    {
        std::vector<std::string> out;
        for (const auto& [code, issues] : inReport.GetIssues())
            for (const ValidationIssue& issue : issues)
                out.push_back(std::to_string(code) + " " + issue.mMessage);
        return out;
    }
    std::vector<std::string> Errors() const { return Messages(errors); }
    std::vector<std::string> Warnings() const { return Messages(warnings); }
};

TEST(PresetValidator, CleanPresetPasses)
{
    Reports r;
    PresetData preset = CleanPreset();
    r.Validate(preset);
    EXPECT_TRUE(r.Errors().empty()) << r.Errors().front();
    EXPECT_TRUE(r.Warnings().empty()) << r.Warnings().front();
    EXPECT_FALSE(r.changed);
}

TEST(PresetValidator, ReplacedInstrumentsAreNotJudged)
{
    Reports r;
    PresetData preset;
    preset.mId.mInstrumentId = 3;
    r.Validate(preset);
    EXPECT_TRUE(r.Errors().empty());
    EXPECT_TRUE(r.Warnings().empty());
}

// One fault at a time: the finding it gives, in which report.
TEST(PresetValidator, EachRuleReportsItsFinding)
{
    const std::string forFile = std::string(" for file ") + kPath;
    struct Case {
        const char* rule;
        std::function<void(PresetData&)> change;
        bool error;
        std::string finding;
    };
    const std::vector<Case> cases = {
        {"V1 factory", [](PresetData& p) { p.mId.mIsFactory = false; }, true,
         "8 Quillon Halvern V/User/Essentials/Deep Bass"},
        {"V1 favourite", [](PresetData& p) { p.mId.mIsFavorite = true; }, true, std::string("9 ") + kPath},
        {"V2 type", [](PresetData& p) { p.mId.mType = "Lead"; }, true, "22 Invalid Type Lead" + forFile},
        {"V2 subtype", [](PresetData& p) { p.mId.mSubtype = "Warm Pad"; }, true,
         "11 Invalid SubType Warm Pad [Type:Bass]" + forFile},
        {"V2 empty subtype", [](PresetData& p) { p.mId.mSubtype = ""; }, true,
         "11 Invalid SubType  [Type:Bass]" + forFile},
        {"V3 designer", [](PresetData& p) { p.mId.mSoundDesigner = "Nobody"; }, true,
         "23 Invalid Sound Designer Nobody" + forFile},
        {"V4 artist", [](PresetData& p) { p.mId.mArtist = "Someone"; }, true,
         "24 Invalid Tribute Artist Someone" + forFile},
        {"V5 characteristic", [](PresetData& p) { p.mId.mCharacteristics["Styles"] = {"Techno"}; }, true,
         "10 Styles|Techno" + forFile},
        {"V5 category", [](PresetData& p) { p.mId.mCharacteristics["Mood"] = {"Sad"}; }, true, "10 Mood|Sad" + forFile},
        {"V5 none", [](PresetData& p) { p.mId.mCharacteristics = {{"Styles", {}}}; }, false,
         std::string("10 No characteristic on file ") + kPath},
        {"V8 reserved",
         [](PresetData& p) {
             p.mTexts["__STATE__RESERVED__PL"] = "x";
             p.mTexts["__STATE__RESERVED__LIKED"] = "1";
         },
         false, "15 Data param __STATE__RESERVED__ found" + forFile},
        {"V9 one character", [](PresetData& p) { p.mId.mComment = " a "; }, false, std::string("20 ") + kPath},
        {"V12 moog", [](PresetData& p) { p.mId.mName = "Big MOOGish Bass"; }, true, "29 Big MOOGish Bass"},
        {"V14 paren", [](PresetData& p) { p.mId.mName = "Bass ( Live)"; }, true,
         "2 Quillon Halvern V/Factory/Essentials/Bass ( Live)"},
        {"V14 underscore", [](PresetData& p) { p.mId.mName = "Deep_Bass"; }, true,
         "4 Quillon Halvern V/Factory/Essentials/Deep_Bass"},
        {"V15 word", [](PresetData& p) { p.mId.mName = "Lead w/ Delay"; }, true,
         "5 Quillon Halvern V/Factory/Essentials/Lead w_ Delay"},
        {"V16 macro range",
         [](PresetData& p) {
             p.mTexts["Macro1_Mapped3"] = "x";
             p.mParameters["Macro1_MinValue3"] = -0.5f;
         },
         false, std::string("12 Macro1_MinValue3 -0.500000 in ") + kPath},
        {"V18 hardware", [](PresetData& p) { p.mParameters["_Slot2_HardwareMappingChanged"] = 1.0f; }, true,
         std::string("16 SHV mappings changed in preset ") + kPath},
    };
    for (const Case& c : cases) {
        Reports r;
        PresetData preset = CleanPreset();
        c.change(preset);
        r.Validate(preset);
        const std::vector<std::string> expected = {c.finding};
        EXPECT_EQ(c.error ? r.Errors() : r.Warnings(), expected) << c.rule;
        EXPECT_TRUE((c.error ? r.Warnings() : r.Errors()).empty()) << c.rule;
    }
}

TEST(PresetValidator, PackRules)
{
    Reports r;
    PresetData preset = CleanPreset();
    preset.mId.mBank = "my_Long Pack name of many words";
    r.Validate(preset);
    const std::string path = "Quillon Halvern V/Factory/my_Long Pack name of many words/Deep Bass";
    EXPECT_EQ(r.Errors(), (std::vector<std::string>{
                              "6 my_Long Pack name of many words",
                              "18 Pack my_Long Pack name of many words for file " + path,
                              "21 24 characters max for instrument Quillon Halvern V",
                              "25 my_Long Pack name of many words for file " + path,
                          }));
    EXPECT_TRUE(r.changed); // the pack is not among the packs validated

    // A tribute bank needs its artist; small words may start in lower case.
    Reports t;
    preset = CleanPreset();
    preset.mId.mBank = "Songs of the Tribute";
    t.Validate(preset);
    EXPECT_EQ(t.errors.Count(24), 1u);
    EXPECT_EQ(t.errors.GetIssues().at(24)[0].mMessage,
              "Tribute pack Songs of the Tribute have empty Tribute Artist for fileQuillon Halvern V/Factory/Songs of the "
              "Tribute/Deep Bass");
    EXPECT_EQ(t.errors.Count(18), 0u);
}

TEST(PresetValidator, DefaultPresetIsATemplate)
{
    Reports r;
    PresetData preset = CleanPreset();
    preset.mId.mName = "Default";
    preset.mId.mType = "Template";
    preset.mId.mSubtype = "";
    preset.mId.mCharacteristics = {{"Styles", {}}};
    r.Validate(preset);
    EXPECT_TRUE(r.Errors().empty());
    EXPECT_TRUE(r.Warnings().empty());

    preset.mId.mSubtype = "Lead";
    preset.mId.mCharacteristics = {{"Characteristics", {"Warm"}}, {"Styles", {"Ambient"}}};
    preset.mId.mType = "Bass";
    r.Validate(preset);
    const std::string path = "Quillon Halvern V/Factory/Essentials/Default";
    EXPECT_EQ(r.Errors(), (std::vector<std::string>{
                              "10 Expected empty characs for file " + path,
                              "10 Expected empty characs for file " + path,
                              "11 Invalid SubType Lead [Type:Bass] for file " + path,
                              "11 Expected empty Subtype for file " + path,
                              "22 Expected Type:Template for file " + path,
                          }));
}

TEST(PresetValidator, CommentRules)
{
    struct Case {
        const char* comment;
        std::vector<int> warnings;
    };
    const std::vector<Case> cases = {
        {"x", {20}},
        {"", {20}},
        {"abc.", {0, 19}},
        {"  Hello world.  ", {19}},
        {"3 voices stacked into one warm bass", {1}},
        {"'Quoted' start, long enough to pass the length rule!", {}},
    };
    for (const Case& c : cases) {
        Reports r;
        PresetData preset = CleanPreset();
        preset.mId.mComment = c.comment;
        r.Validate(preset);
        std::vector<int> codes;
        for (const auto& [code, issues] : r.warnings.GetIssues())
            codes.push_back(code);
        EXPECT_EQ(codes, c.warnings) << c.comment;
    }
    PresetData preset = CleanPreset();
    preset.mId.mComment = "  Hello world.  ";
    Reports r;
    r.Validate(preset);
    EXPECT_EQ(preset.mId.mComment, "Hello world."); // trimmed in the preset itself
}

TEST(PresetValidator, NameWords)
{
    for (const char* name : {"Lead w Delay", "Drive dB", "Pad (Live)", "Lead wBass", "Rain d'Or", "Waves of the Sea",
                             "808 Kick", "\"Quoted\" Lead"}) {
        Reports r;
        PresetData preset = CleanPreset();
        preset.mId.mName = name;
        r.Validate(preset);
        EXPECT_EQ(r.errors.Count(5), 0u) << name;
    }
    for (const char* name : {"Lead w/ Delay", "deep Bass", "Bass  with  care x"}) {
        Reports r;
        PresetData preset = CleanPreset();
        preset.mId.mName = name;
        r.Validate(preset);
        EXPECT_EQ(r.errors.Count(5), 1u) << name;
    }
}

TEST(PresetValidator, MacroRangeLimits)
{
    Reports r;
    PresetData preset = CleanPreset();
    preset.mTexts["Macro2_Mapped36"] = "map";
    preset.mParameters["Macro2_MinValue36"] = -0.000001f;
    preset.mParameters["Macro2_MaxValue36"] = 1.000005f;
    preset.mParameters["Macro3_MinValue1"] = -4.0f; // no mapping: not looked at
    r.Validate(preset);
    EXPECT_TRUE(r.Warnings().empty());
}

TEST(PresetValidator, PresetPlayerParts)
{
    Reports r;
    PresetData preset = CleanPreset();
    preset.mId.mInstrumentId = 60;
    preset.mParameters["Part1_OnOff"] = 0.5f;
    preset.mParameters["Part2_OnOff"] = 1.0f;
    int32_t mapped = 5;
    preset.mTexts["Macro1_Mapped1"] = std::string(reinterpret_cast<const char*>(&mapped), 4);
    int32_t unmapped = -1;
    preset.mTexts["Macro1_Mapped2"] = std::string(reinterpret_cast<const char*>(&unmapped), 4);
    preset.mTexts["_Slot1_Macro1_Mapped1"] = "x";
    preset.mParameters["_Slot1_Macro1_MaxValue1"] = 2.0f;
    r.Validate(preset);
    const std::string path = "Sonderhall 4/Factory/Essentials/Deep Bass";
    EXPECT_EQ(r.errors.Count(35), 1u); // a preset-player preset in single mode
    EXPECT_EQ(r.errors.GetIssues().at(14)[0].mMessage, "Part 1 should be ON in " + path);
    EXPECT_EQ(r.errors.GetIssues().at(13)[0].mMessage, "Macro1_Mapped1 mapped in " + path);
    EXPECT_EQ(r.errors.Count(13), 1u);
    EXPECT_EQ(r.warnings.GetIssues().at(12)[0].mMessage, "_Slot1_Macro1_MaxValue1 2.000000 in " + path);
}

TEST(PresetValidator, ReportPathsTitlesAndHeaders)
{
    ValidationReport report("/root/presets");
    const ValidationIssue& issue = report.Add(8, "message", CleanPreset());
    EXPECT_EQ(issue.mPath, "/root/presets/Quillon Halvern V/Factory/Essentials/Deep Bass");
    EXPECT_EQ(issue.mRecordedPath, issue.mPath);
    EXPECT_EQ(issue.mPreset.mId.mName, "Deep Bass");
    EXPECT_EQ(issue.mCode, 8);

    EXPECT_EQ(GetIssueTitle(29), "The preset name shouldn't contain the word \"Moog\"");
    EXPECT_EQ(GetIssueTitle(0), "Comment shoud start with a capital letter ");
    EXPECT_EQ(GetIssueFixText(14), "Set Parts to Active.");
    EXPECT_EQ(GetIssueFixText(15), "");
    try {
        GetIssueTitle(41);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }

    testsupport::TempFolder folder("validator");
    const std::string good = folder.Write("good", "22 serialization::archive 10 0 7 0 7 ...").string();
    const std::string bad = folder.Write("bad", "21 serialization::archive 10 0 7").string();
    ValidationReport headers;
    EXPECT_EQ(headers.CheckArchiveHeader(good), '7');
    EXPECT_EQ(headers.CheckArchiveHeader(bad), '7');
    EXPECT_EQ(headers.GetIssues().at(38)[0].mMessage, bad + " : 21 serialization::archive 10 0 ");
    EXPECT_EQ(headers.CheckArchiveHeader((folder / "missing").string()), -1);
    EXPECT_EQ(headers.Count(34), 1u);
}

TEST(PresetValidator, SpellTokens)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(ValidationReport::SplitSpellTokens("(hello),"), V{"hello"});
    EXPECT_EQ(ValidationReport::SplitSpellTokens("left/right"), (V{"left", "right"}));
    EXPECT_EQ(ValidationReport::SplitSpellTokens("/etc"), V{"/etc"});
    EXPECT_EQ(ValidationReport::SplitSpellTokens("\"quoted\""), V{"quoted"});
    EXPECT_EQ(ValidationReport::SplitSpellTokens("wow!"), V{"wow"});
    EXPECT_EQ(ValidationReport::SplitSpellTokens("."), V{""});
}

TEST(PresetValidator, SpellingWithTheSystemDictionary)
{
    const std::filesystem::path aff = "/usr/share/hunspell/en_US.aff";
    const std::filesystem::path dic = "/usr/share/hunspell/en_US.dic";
    ASSERT_TRUE(std::filesystem::exists(aff) && std::filesystem::exists(dic)) << "hunspell-en-us is required";
    Hunspell speller(aff.c_str(), dic.c_str());
    PresetData preset = CleanPreset();
    preset.mId.mComment = "A warm (pad), wiht a slow attack/release.";
    ValidationReport warnings;
    warnings.CheckSpelling(preset, speller);
    ASSERT_EQ(warnings.Count(44), 1u);
    const std::string& message = warnings.GetIssues().at(44)[0].mMessage;
    EXPECT_EQ(message.rfind("Deep Bass: wiht -> (", 0), 0u) << message;
    EXPECT_NE(message.find("with"), std::string::npos) << message;

    preset.mId.mInstrumentId = 16;
    ValidationReport skipped;
    skipped.CheckSpelling(preset, speller);
    EXPECT_EQ(skipped.Count(44), 0u);
}

// --- Integration rules ----------------------------------------------------------------------

PresetData Instrument(int32_t inId, const std::string& inName = "Patch")
{
    PresetData preset;
    preset.mId.mInstrumentId = inId;
    preset.mId.mName = inName;
    return preset;
}

TEST(IntegrationRules, EffectSlotsAllActive)
{
    Reports r;
    PresetData p = Instrument(14);
    const float selectors[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
    for (int i = 0; i < 5; ++i)
        p.mParameters["FX " + std::to_string(i + 1)] = selectors[i];
    for (const char* fx : {"Flanger On/Off", "Phaser On/Off", "Chorus On/Off", "Delay On/Off", "Overdrive On/Off"})
        p.mParameters[fx] = 1.0f;
    r.Integrate(p);
    EXPECT_EQ(r.Warnings(), (std::vector<std::string>{"17 [Ormello] Patch - All slots active. Knob 5 will not be "
                                                      "accessible on Sonderhall."}));
    EXPECT_TRUE(r.Errors().empty());
}

TEST(IntegrationRules, EffectSlotsReordered)
{
    Reports r;
    PresetData p = Instrument(14);
    p.mParameters = {{"FX 1", 0.0f},   {"FX 2", 0.5f},           {"FX 3", 0.25f},        {"FX 4", 1.0f},
                     {"FX 5", 0.75f},  {"Flanger On/Off", 1.0f}, {"Chorus On/Off", 0.0f}, {"Phaser On/Off", 1.0f},
                     {"Overdrive On/Off", 1.0f}, {"Delay On/Off", 1.0f}};
    r.Integrate(p);
    EXPECT_EQ(r.Warnings(), (std::vector<std::string>{"17 [Ormello] Patch - FX 5 active will not be accessible on "
                                                      "Sonderhall - please reorder your fx."}));
    EXPECT_TRUE(r.Errors().empty());
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(p.mParameters["FX 1"], 0.0f);
    EXPECT_EQ(p.mParameters["FX 2"], 0.25f);
    EXPECT_EQ(p.mParameters["FX 3"], 1.0f);
    EXPECT_EQ(p.mParameters["FX 4"], 0.75f);
    EXPECT_EQ(p.mParameters["FX 5"], 0.5f);

    Reports noRow;
    PresetData q = Instrument(14);
    q.mParameters = {{"FX 1", 0.0f}, {"FX 2", 0.25f}, {"FX 3", 0.3f}, {"Flanger On/Off", 1.0f}, {"Phaser On/Off", 1.0f}};
    noRow.Integrate(q);
    ASSERT_EQ(noRow.warnings.Count(41), 1u);
    EXPECT_EQ(noRow.warnings.GetIssues().at(41)[0].mMessage, "[Ormello] Patch");
}

TEST(IntegrationRules, StringSection)
{
    Reports r;
    PresetData p = Instrument(12);
    p.mParameters["Contrabass"] = 0.7f;
    r.Integrate(p);
    EXPECT_EQ(r.warnings.Count(17), 1u);
    EXPECT_EQ(p.mParameters["Bass Volume"], 0.5f);
    EXPECT_EQ(p.mParameters["Contrabass"], 0.0f);
    EXPECT_EQ(p.mParameters["Cello"], 0.0f);
    EXPECT_TRUE(r.changed);
}

TEST(IntegrationRules, ModulationMatrixLfo)
{
    Reports r;
    PresetData p = Instrument(3);
    p.mParameters["MODULATION06_INPUT"] = 0.533333361f;
    p.mParameters["MODULATION06_OUTPUT"] = 0.314285725f;
    r.Integrate(p);
    EXPECT_EQ(r.Warnings(), (std::vector<std::string>{"17 [Corbitt] Patch - Modulation Matrix OFF."}));
    EXPECT_EQ(p.mParameters.count("TRAPPE_MODUL"), 1u); // read with insert semantics

    Reports free;
    PresetData q = Instrument(3);
    q.mParameters["MODULATION02_INPUT"] = 0.800000072f;
    q.mParameters["MODULATION05_INPUT"] = 0.800000072f;
    q.mParameters["TRAPPE_MODUL"] = 1.0f;
    q.mParameters["VST3_CtrlModWheel"] = 0.25f;
    free.Integrate(q);
    EXPECT_EQ(free.Warnings(), (std::vector<std::string>{
                                   "17 [Corbitt] Patch - LFO must be connected on CUTOFF on modulation matrix (Slot 5 "
                                   "Available).",
                                   "17 [Corbitt] Patch - Mod Wheel activated 0.250000.",
                               }));
    EXPECT_EQ(q.mParameters["MODULATION05_INPUT"], 0.533333361f);
    EXPECT_EQ(q.mParameters["MODULATION05_AMOUNT"], 0.5f);
    EXPECT_TRUE(free.changed);

    Reports templ;
    PresetData t = Instrument(3);
    t.mId.mType = "Template";
    templ.Integrate(t);
    EXPECT_TRUE(templ.Warnings().empty());
}

TEST(IntegrationRules, LfoRouting)
{
    Reports r;
    r.changed = true;
    PresetData p = Instrument(8);
    for (int k = 1; k <= 8; ++k)
        p.mParameters["Modulation " + std::to_string(k) + " Source"] = 0.5f;
    r.Integrate(p);
    EXPECT_EQ(r.Errors(), (std::vector<std::string>{"17 [Brelle] Patch (failed). LFO not connected - no empty slot."}));

    Reports s;
    PresetData q = Instrument(8);
    for (int k = 1; k <= 8; ++k)
        q.mParameters["Modulation " + std::to_string(k) + " Source"] = k < 3 ? 0.5f : 0.0f;
    s.Integrate(q);
    EXPECT_EQ(q.mParameters["Modulation 3 Source"], 0.875f);
    EXPECT_EQ(q.mParameters["Modulation 3 Destination"], 0.307692319f);
    EXPECT_EQ(q.mParameters["Modulation 4 Source"], 0.0f);
    EXPECT_EQ(q.mParameters.count("Modulation 4 Amount"), 0u);
    EXPECT_TRUE(s.changed);
}

TEST(IntegrationRules, EnvelopeSlots)
{
    constexpr float q = 0.0370370373f;
    Reports r;
    PresetData p = Instrument(13);
    p.mParameters["Voice1_Lag_In"] = 11.0f * q;        // envelope 1
    p.mParameters["Voice1_Track1_Input"] = 12.0f * q;  // envelope 2
    r.Integrate(p);
    EXPECT_EQ(p.mParameters["Voice1_ModSlot1_src"], 13.0f * q);
    EXPECT_EQ(p.mParameters["Voice1_ModSlot1_dest"], 0.148936167f);
    EXPECT_EQ(p.mParameters["Voice1_ModSlot1_amount"], 0.5f);
    EXPECT_EQ(p.mParameters["Voice1_Env3_Decay"], 0.412698418f);
    EXPECT_EQ(p.mParameters["Voice1_Env3_Amp"], 1.0f);
    EXPECT_EQ(p.mParameters["Voice1_Env3_Attack"], 0.0f);
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(r.Errors(), (std::vector<std::string>{"17 [Ulverine] Patch (failed). No Env mapped on VCA2."}));
    EXPECT_EQ(r.Warnings(), (std::vector<std::string>{"17 [Ulverine] Patch - No Envelope assigned to filter.",
                                                      "17 [Ulverine] Patch - No LFO as input of CUTOFF on modulation."}));
}

TEST(IntegrationRules, VoiceCount)
{
    testsupport::LogCapture log("LogInRelease 1\ncommon debug\n");
    Reports r;
    PresetData p = Instrument(26);
    for (int i = 0; i < 10; ++i)
        p.mPartIds.push_back(PresetDataId("B", (i == 1 || i == 2) ? "Empty" : "Voice"));
    r.Integrate(p);
    EXPECT_EQ(log.With("[Dunmere] Patch (failed). There is an empty slot on the 4 first slot, but more than 4 slot "
                       "defined.")
                  .size(),
              1u);
    EXPECT_TRUE(r.Warnings().empty());

    Reports nine;
    PresetData q = Instrument(26);
    for (int i = 0; i < 10; ++i)
        q.mPartIds.push_back(PresetDataId("B", i == 9 ? "Empty" : "Voice"));
    nine.Integrate(q);
    EXPECT_EQ(nine.warnings.Count(17), 1u);
}

TEST(IntegrationRules, HighlightsAndSources)
{
    Reports r;
    PresetData p = Instrument(22);
    p.mId.mInstrumentVersion = "3.1.2";
    p.mParameters["VCA_Source"] = 0.55f; // 31 sources: index 17, macro 2
    r.Integrate(p);
    const auto warnings = r.Warnings();
    const auto has = [&](const std::string& inText) {
        return std::find(warnings.begin(), warnings.end(), "17 [Lumentra] Patch - " + inText + ".") != warnings.end();
    };
    EXPECT_TRUE(has(": Modwheel is not assigned"));
    EXPECT_TRUE(has(": Macro1 is not assigned"));
    EXPECT_FALSE(has(": Macro2 is not assigned"));
    EXPECT_TRUE(has(": Invalid number (2-8) of highlighted parameters. Current: 0"));
    EXPECT_TRUE(has(": Invalid FX configuration"));
    EXPECT_TRUE(r.Errors().empty());

    // Keys by their patterns: mod-wheel amounts, macro amounts, highlights, effects.
    Reports patterns;
    PresetData q = Instrument(22);
    q.mId.mInstrumentVersion = "2.0";
    q.mParameters = {{"Modulations_Osc_MW_Amount2", 0.1f}, {"Modulations_MW_Amount", 0.1f},
                     {"Modulations_A_Macro 1_Amount", 0.1f}, {"Modulations_B_Macro 5_Amount_Macro 3_Amount", 0.1f},
                     {"Macro 4_Amount", 0.1f}, {"Combinate2_Source", 0.0f}, {"FX1_ModuleType", 0.5f},
                     {"FX2_ModuleType", 0.5f}};
    q.mTexts = {{"Highlight_1", ""}, {"Highlight_2", ""}, {"NoHighlight_3", ""}};
    patterns.Integrate(q);
    EXPECT_EQ(patterns.Warnings(), (std::vector<std::string>{"17 [Lumentra] Patch - : Macro2 is not assigned.",
                                                             "17 [Lumentra] Patch - : Macro4 is not assigned."}));

    Reports noVersion;
    p.mId.mInstrumentVersion.clear();
    noVersion.Integrate(p);
    EXPECT_EQ(noVersion.Errors(),
              (std::vector<std::string>{"17 [Lumentra] Patch (failed). ERROR : No Lumentra version in the preset."}));
}

TEST(IntegrationRules, ModWheelFxAndVoices)
{
    Reports r;
    PresetData p = Instrument(51);
    p.mParameters = {{"UnisonNb", 0.5f}, {"Polyphony", 0.2f}, {"FX1_ModuleType", 0.3f}, {"FX1_Bypass", 1.0f},
                     {"FX2_ModuleType", 0.3f}, {"FX2_Bypass", 1.0f}, {"ModMatrixAmount_Src8_Dest7", 0.8f},
                     {"ModMatrixDest7", 0.1f}};
    r.Integrate(p);
    EXPECT_EQ(r.Warnings(), (std::vector<std::string>{
                                "17 [] Patch - Uni = 5 and poly = 3. You should consider changing the poly to 15."}));
    EXPECT_TRUE(r.Errors().empty());
}

TEST(IntegrationRules, PresetPlayerMacrosAndEqualizer)
{
    Reports r;
    PresetData p = Instrument(60);
    p.mTexts["__Macro1_Name"] = std::string("Bright\0junk", 11);
    p.mTexts["__Macro2_Name"] = "";
    p.mParameters["FX1_OnOff"] = 0.0f;
    r.Integrate(p);
    EXPECT_EQ(r.Warnings(), (std::vector<std::string>{
                                "17 [Sonderhall] Patch - Macro 1 has a defined name but no assigned paramaters.",
                                "17 [Sonderhall] Patch - : FX1_OnOff is OFF.",
                            }));
    EXPECT_EQ(p.mParameters.size(), 1u); // this family only looks

    Reports eq;
    PresetData q = Instrument(28);
    q.mParameters["Equalizer Low Shelf Active"] = 1.0f;
    q.mParameters["Equalizer High Shelf Active"] = 1.0f;
    q.mParameters["Equalizer Band 1 Q"] = 0.1f;
    q.mParameters["Equalizer Band 2 Gain"] = 0.7f;
    q.mParameters["Equalizer Band 2 Active"] = 1.0f;
    q.mParameters["Equalizer Band 2 Q"] = 0.4f;
    eq.Integrate(q);
    EXPECT_EQ(eq.Warnings(), (std::vector<std::string>{
                                 "17 [Veskel] Patch - Bad Equalizer Band 3 Q default value -> set to 0.1f."}));
    EXPECT_EQ(q.mParameters["Equalizer Band 3 Q"], 0.1f);
    EXPECT_EQ(q.mParameters["Equalizer Band 2 Q"], 0.4f);
}

} // namespace
