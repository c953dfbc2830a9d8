#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetArchive.h"
#include "jucevolmanelib/src/Preset/tests/PresetSamples.h"

namespace {

using namespace Volmane::JuceVolmaneLib;

// Space-separated tokens; "<>" stands for the bytes of an empty text (so "0 <>" is the token
// 0 followed by the separator of the empty text).
std::string Tokens(std::initializer_list<std::string_view> inTokens)
{
    std::string out;
    for (std::string_view token : inTokens) {
        if (!out.empty())
            out += ' ';
        std::string text(token);
        for (size_t at = text.find("<>"); at != std::string::npos; at = text.find("<>"))
            text.erase(at, 2);
        out += text;
    }
    return out + "\n";
}

TEST(PresetArchive, WorkedExampleByteForByte)
{
    PresetData preset;
    preset.mId.mName = "Init";
    preset.mParameters["Volume"] = 0.5f;
    preset.mTexts["Mode"] = "Poly";

    const std::string expected = Tokens({
        "22 serialization::archive 10", // header
        "0 7",                          // class information of PresetData
        "0 7",                          // class information of PresetDataId
        "4 Init", "0 <>", "0", "0 <>", "7 Unknown",
        "0 0", "0 0",                   // text sequence: class information, count and item version
        "0", "0", "0 <>", "0", "0 <>",  // factory, favourite, comment, save time, version
        "0 0 0", "0", "-1",             // flags, mode, variation
        "0 0", "0 <>",                  // pack ids, signature
        "0 0", "0 0",                   // attribute map
        "0 0", "0 7",                   // part identities
        "0 0", "0 0",                   // part children
        "0 0", "1 0", "0 0", "6 Volume", "0.5",
        "1 0", "0 0", "4 Mode", "4 Poly",
    });
    EXPECT_EQ(WritePresetArchive(preset), expected);
    // Spot-check the double space that an empty text leaves.
    EXPECT_NE(expected.find("4 Init 0  0 0  7 Unknown"), std::string::npos);
}

TEST(PresetArchive, AttributesTakeThePairClassInformationFirst)
{
    PresetData preset;
    preset.mId.mName = "Init";
    preset.mId.mType = "Pad";
    preset.mParameters["Volume"] = 0.5f;
    preset.mTexts["Mode"] = "Poly";
    const std::string bytes = WritePresetArchive(preset);
    EXPECT_NE(bytes.find("0  0 0 1 0 0 0 4 Type 3 Pad 0 0 0 7"), std::string::npos) << bytes;
    EXPECT_NE(bytes.find(" 1 0 4 Mode 4 Poly\n"), std::string::npos) << bytes;
    EXPECT_EQ(preset.mId.mAttributes.at("Type"), "Pad");
}

TEST(PresetArchive, SeveralAttributesInByteOrder)
{
    PresetData preset;
    preset.mId.mType = "Pad";
    preset.mId.mSubtype = "Warm";
    preset.mId.mCharacteristics = {{"Timbre", {"Warm", "Dark"}}, {"Mood", {}}};
    const std::string bytes = WritePresetArchive(preset);
    EXPECT_NE(bytes.find("3 0 0 0 15 Characteristics 23 Mood,;Timbre,Warm|Dark; 7 Subtype 4 Warm 4 Type 3 Pad"),
              std::string::npos)
        << bytes;
}

TEST(PresetArchive, FloatText)
{
    const std::vector<std::pair<float, std::string>> cases = {
        {0.5f, "0.5"},         {1.0f / 3.0f, "0.33333334"}, {1e8f, "1e+08"},
        {1e-5f, "9.9999997e-06"}, {0.0f, "0"},              {0.104274996f, "0.104275"},
        {-0.25f, "-0.25"},     {12345678.0f, "12345678"},    {0.0001f, "9.9999997e-05"}, {0.001f, "0.001"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(FormatArchiveFloat(value), text) << value;
}

TEST(PresetArchive, NotANumberIsWrittenAsZeroInThePresetItself)
{
    PresetData preset;
    preset.mParameters["a"] = std::numeric_limits<float>::quiet_NaN();
    preset.mParameters["b"] = std::numeric_limits<float>::infinity();
    preset.mParameters["c"] = -std::numeric_limits<float>::infinity();
    const std::string bytes = WritePresetArchive(preset);
    EXPECT_NE(bytes.find("1 a 0 1 b 0 1 c 0 "), std::string::npos) << bytes;
    EXPECT_EQ(preset.mParameters.at("a"), 0.0f);
    EXPECT_EQ(preset.mParameters.at("c"), 0.0f);
}

TEST(PresetArchive, NeighbouringFloatComesBack)
{
    PresetData preset;
    preset.mParameters["x"] = 0.104274996f;
    preset.mParameters["y"] = 1e-5f;
    PresetData read;
    ReadPresetArchive(WritePresetArchive(preset), read);
    EXPECT_EQ(read.mParameters.at("x"), 0.104275003f);
    EXPECT_EQ(read.mParameters.at("y"), 1e-5f);
}

// write -> read -> write gives the same bytes. What was read equals what was written, but
// for floats that need 9 digits, which come back as their 8-digit neighbour and then stay.
TEST(PresetArchive, RoundTripsAreIdentical)
{
    for (const NamedPreset& sample : SamplePresets()) {
        PresetData written = sample.mPreset;
        const std::string first = WritePresetArchive(written);
        PresetData read;
        ASSERT_NO_THROW(ReadPresetArchive(first, read)) << sample.mName;
        EXPECT_TRUE(AllFieldsEqual(read.mId, written.mId)) << sample.mName;
        EXPECT_EQ(read.mTexts, written.mTexts) << sample.mName;
        ASSERT_EQ(read.mParameters.size(), written.mParameters.size()) << sample.mName;
        for (const auto& [name, value] : written.mParameters)
            EXPECT_EQ(FormatArchiveFloat(read.mParameters.at(name)), FormatArchiveFloat(value)) << name;
        const std::string second = WritePresetArchive(read);
        EXPECT_EQ(first, second) << sample.mName;
        PresetData again;
        ReadPresetArchive(second, again);
        EXPECT_TRUE(AllFieldsEqual(again, read)) << sample.mName;
    }
}

TEST(PresetArchive, StreamIsLeftAfterTheArchive)
{
    PresetData preset = SamplePresets().front().mPreset;
    std::stringstream stream;
    WritePresetArchive(stream, preset);
    stream << "TAIL";
    PresetData read;
    ReadPresetArchive(stream, read);
    std::string rest((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, "\nTAIL");
}

TEST(PresetArchive, IdentityOnlyStopsAfterTheIdentity)
{
    PresetData preset = SamplePresets().back().mPreset;
    std::string bytes = WritePresetArchive(preset);
    // Cut the archive just after the identity: a whole-preset read fails, the helper does not.
    const size_t cut = bytes.find(" 0 0 " + std::to_string(preset.mPartIds.size()) + " 7");
    ASSERT_NE(cut, std::string::npos);
    std::istringstream stream(bytes.substr(0, cut));
    PresetDataParseHelper helper;
    ReadPresetArchive(stream, helper);
    EXPECT_TRUE(AllFieldsEqual(helper.mId, preset.mId));
    EXPECT_TRUE(helper.mParameters.empty());
    PresetData whole;
    EXPECT_THROW(ReadPresetArchive(bytes.substr(0, cut), whole), ArchiveException);
}

TEST(PresetArchive, FactoryModifiedAndFileLists)
{
    std::stringstream info;
    WriteFactoryModifiedArchive(info, PresetDataFactoryModified{true});
    EXPECT_EQ(info.str(), "22 serialization::archive 10 0 7 1\n");
    PresetDataFactoryModified record;
    ReadFactoryModifiedArchive(info, record);
    EXPECT_TRUE(record.mIsFavorite);

    const std::vector<FileToImport> files = {{"samples\\kick.wav", std::string("RI\0FF\n x", 8)}, {"a/b", ""}};
    std::stringstream bundle;
    WriteFileListArchive(bundle, files);
    const std::string expected = "22 serialization::archive 10 0 0 2 1 0 1 16 samples/kick.wav 8 " +
                                 files[0].mContent + " 3 a/b 0 \n";
    EXPECT_EQ(bundle.str(), expected);
    std::vector<FileToImport> read;
    ReadFileListArchive(bundle, read);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].mFileName, "samples/kick.wav");
    EXPECT_EQ(read[0].mContent, files[0].mContent);
    EXPECT_EQ(read[1].mContent, "");
}

// --- Older record versions --------------------------------------------------------------------

// An identity body of a given version, after its class information.
std::string IdBody(int inVersion)
{
    std::string body = "4 Name 4 Bank 27 8 Designer 4 Lead 0 0 1 0 7 Classic 1 0 7 Comment 1700000000 3 1.2";
    if (inVersion >= 2)
        body += " 1 2 3 1";
    if (inVersion >= 4)
        body += " 2";
    if (inVersion >= 5)
        body += " 2 0 5 -6 3 Sig";
    if (inVersion == 6)
        body += " 480";
    if (inVersion >= 7)
        body += " 0 0 2 0 0 0 7 Mystery 5 Value 4 Type 4 Bass";
    if (inVersion >= 8)
        body += " 1 0 5 extra";
    if (inVersion == 9)
        body += " 7";
    return body;
}

std::string PresetOfVersions(int inPresetVersion, int inIdVersion)
{
    std::string s = "22 serialization::archive 10 0 " + std::to_string(inPresetVersion);
    if (inPresetVersion == 0)
        s += " 1 2 3 5 1";
    s += " 0 " + std::to_string(inIdVersion) + " " + IdBody(inIdVersion);
    s += " 0 0 0 " + std::to_string(inIdVersion);
    if (inPresetVersion >= 3)
        s += " 0 0 0 0";
    s += " 0 0 1 0 0 0 6 Cutoff 0.25";
    // The text map and its pair carry class information unless the identity's attribute map
    // (version 7 and above) already did.
    const bool mapSeen = inIdVersion >= 7;
    s += mapSeen ? " 2 0" : " 0 0 2 0 0 0";
    s += " 4 Name 4 Warm 5 Level 12 1.5 and more\n";
    return s;
}

TEST(PresetArchive, ReadsEveryStoredIdentityVersion)
{
    for (int version = 1; version <= 9; ++version) {
        PresetData preset;
        ASSERT_NO_THROW(ReadPresetArchive(PresetOfVersions(7, version), preset)) << version;
        const PresetDataId& id = preset.mId;
        EXPECT_EQ(id.mName, "Name");
        EXPECT_EQ(id.mBank, "Bank");
        EXPECT_EQ(id.mInstrumentId, 27);
        EXPECT_EQ(id.mLegacyCharacteristics, std::vector<std::string>{"Classic"});
        EXPECT_TRUE(id.mIsFactory);
        EXPECT_FALSE(id.mIsFavorite);
        EXPECT_EQ(id.mSaveTime, 1700000000u);
        EXPECT_EQ(id.mInstrumentVersion, "1.2");
        EXPECT_EQ(id.mFlag1, version >= 2 ? 1 : 0) << version;
        EXPECT_EQ(id.mMode, version >= 2 ? 1 : 0) << version;
        EXPECT_EQ(id.mInstrumentVariation, version >= 4 ? 2 : -1) << version;
        EXPECT_EQ(id.mPackIds, version >= 5 ? std::vector<int32_t>({5, -6}) : std::vector<int32_t>()) << version;
        if (version == 6) {
            EXPECT_EQ(id.mAttributes, (std::map<std::string, std::string>{{"SampleDuration", "480"}}));
        }
        if (version >= 7) {
            EXPECT_EQ(id.mAttributes.at("Mystery"), "Value");
            EXPECT_EQ(id.mType, "Bass");
        }
        EXPECT_EQ(id.mPlaylistPreset, version == 9 ? 7 : 0) << version;
        EXPECT_EQ(preset.mParameters.at("Cutoff"), 0.25f);
        EXPECT_EQ(preset.mTexts.at("Level"), "1.5 and more"); // only version 0 converts texts
    }
}

TEST(PresetArchive, VersionZeroPreset)
{
    std::string s = "22 serialization::archive 10 0 0 11 22 33 5 1 0 0 4 Name 8 Designer 4 Lead 1"
                    " 0 0 0 0 0 0 1 0 0 0 6 Cutoff 0.25 0 0 3 0 0 0 6 Cutoff 3 1.5 4 Name 4 Warm 3 Pad 6  0.75x\n";
    PresetData preset;
    ReadPresetArchive(s, preset);
    EXPECT_EQ(preset.mId.mBank, "Factory");
    EXPECT_EQ(preset.mId.mFlag2, 11);
    EXPECT_EQ(preset.mId.mFlag1, 22);
    EXPECT_EQ(preset.mId.mFlag3, 33);
    EXPECT_EQ(preset.mId.mMode, 1); // 5 becomes 1
    EXPECT_EQ(preset.mParameters, (std::map<std::string, float>{{"Cutoff", 1.5f}, {"Pad", 0.75f}}));
    EXPECT_EQ(preset.mTexts, (std::map<std::string, std::string>{{"Name", "Warm"}}));

    PresetDataParseHelper helper;
    std::istringstream stream(s);
    ReadPresetArchive(stream, helper);
    EXPECT_EQ(helper.mId.mFlag2, 11);
    EXPECT_EQ(helper.mId.mMode, 1);
}

TEST(PresetArchive, UserBankOfVersionZero)
{
    PresetData preset;
    ReadPresetArchive(std::string("22 serialization::archive 10 0 1 0 0 1 a 0  0  0 0 0 0 0 0 0 0 0 0 0 0 0\n"), preset);
    EXPECT_EQ(preset.mId.mBank, "User");
}

TEST(PresetArchive, CharacteristicsReadAndWrittenBack)
{
    PresetData preset;
    preset.mId.mAttributes["Characteristics"] = "Timbre,Warm|Dark;Mood,;";
    preset.mId.mAttributes["Tags"] = "dropped";
    preset.mId.mAttributes["OriginalFactory"] = "0";
    preset.mId.RefreshFieldsFromAttributes();
    EXPECT_EQ(preset.mId.mCharacteristics,
              (CharacteristicsMap{{"Timbre", {"Warm", "Dark"}}, {"Mood", {}}}));
    EXPECT_FALSE(preset.mId.mOriginalFactory);
    preset.mId.RefreshAttributesFromFields();
    EXPECT_EQ(preset.mId.mAttributes.count("Tags"), 0u);
    EXPECT_EQ(preset.mId.mAttributes.count("OriginalFactory"), 0u);
    // Categories are written in key order, so the encoded text starts with Mood.
    EXPECT_EQ(preset.mId.mAttributes.at("Characteristics"), "Mood,;Timbre,Warm|Dark;");

    PresetDataId id;
    id.mAttributes["Characteristics"] = ";;a,b|c,x;,;a,z;d";
    id.RefreshFieldsFromAttributes();
    EXPECT_EQ(id.mCharacteristics, (CharacteristicsMap{{"a", {"z"}}, {"d", {}}}));
}

// --- Failures ---------------------------------------------------------------------------------

TEST(PresetArchive, Refusals)
{
    PresetData sample = SamplePresets().front().mPreset;
    const std::string good = WritePresetArchive(sample);
    struct Case {
        std::string mBytes;
        std::string mMessage;
    };
    std::string version10 = good;
    version10.replace(version10.find(" 0 7 0 7 "), 9, " 0 10 0 7 ");
    std::string idVersion10 = good;
    idVersion10.replace(idVersion10.find(" 0 7 0 7 "), 9, " 0 7 0 10 ");
    std::string badBool = good;
    badBool.replace(badBool.find(" 0 7 0 7 "), 9, " 2 7 0 7 ");
    const std::vector<Case> cases = {
        {"22 serialization::archivX 10 0 7", "invalid signature"},
        {"21 serialization::archive 10", "invalid signature"},
        {"22 serialization::archive 11 0 7", "unsupported version"},
        {version10, "PresetData version 10 is too high. Can't read preset."},
        {idVersion10, "PresetDataId version 10 is too high. Can't read preset."},
        {badBool, "input stream error"},
        {good.substr(0, good.size() / 2), "input stream error"},
        {"22 serialization::archive 10 0 7 0 7 99999999999 x", "input stream error"},
        {"", "input stream error"},
    };
    for (const Case& c : cases) {
        PresetData preset = sample;
        try {
            ReadPresetArchive(c.mBytes, preset);
            ADD_FAILURE() << "no error for " << c.mBytes.substr(0, 60);
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.mMessage) << c.mBytes.substr(0, 60);
        }
        // A failed read leaves the caller's record as it was.
        EXPECT_TRUE(AllFieldsEqual(preset, sample));
    }
}

TEST(PresetArchive, IntegerAttributeErrors)
{
    PresetDataId id;
    id.mAttributes["HardwareVersion"] = "abc";
    EXPECT_THROW(
        {
            try {
                id.RefreshFieldsFromAttributes();
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "invalid stoi argument");
                throw;
            }
        },
        std::invalid_argument);
    id.mAttributes["HardwareVersion"] = "99999999999";
    EXPECT_THROW(id.RefreshFieldsFromAttributes(), std::out_of_range);
    id.mAttributes["HardwareVersion"] = " -12xyz";
    id.RefreshFieldsFromAttributes();
    EXPECT_EQ(id.mHardwareVersion, -12);
}

// The instrument of a part is stored as an unsigned decimal; it reads back whatever its sign.
TEST(PresetArchive, PartInstrumentsReadBackWhateverTheirSign)
{
    PresetData preset;
    preset.mId.mInstrumentPart1 = -5;
    preset.mId.mInstVersionPart1 = "2.0";
    PresetData read;
    ReadPresetArchive(WritePresetArchive(preset), read);
    EXPECT_EQ(read.mId.mInstrumentPart1, -5);
    EXPECT_EQ(read.mId.mInstVersionPart1, "2.0");
    EXPECT_EQ(preset.mId.mAttributes.at("InstrumentPart1"), "4294967291");
}

} // namespace
