#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "basictools/CException.h"
#include "basictools/stlutils/StringUtils.h"
#include "testsupport/ScopedEnv.h"

namespace {

using Words = std::vector<std::string>;

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanningInsertedText)
{
    struct Case {
        std::string text, from, to, expected;
        bool replaced;
    };
    const Case cases[] = {
        {"a.b.c", ".", "::", "a::b::c", true},
        {"aaa", "a", "aa", "aaaaaa", true},     // inserted text contains the pattern
        {"xx", "x", "", "", true},
        {"abab", "ab", "b", "bb", true},        // "b"+"ab" would form a match if rescanned
        {"hello", "z", "y", "hello", false},
        {"", "a", "b", "", false},
        {"abc", "", "x", "abc", false},         // an empty pattern replaces nothing
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(stlutils::ReplaceAll(text, c.from, c.to), c.replaced) << c.text;
        EXPECT_EQ(text, c.expected) << c.text;
        EXPECT_EQ(stlutils::ReplaceAllCopy(c.text, c.from, c.to), c.expected) << c.text;
    }
}

TEST(SplitString, CharacterSetModeDropsEmptyWords)
{
    struct Case {
        std::string text, delimiters;
        Words expected;
    };
    const std::vector<Case> cases = {
        {" a  b ", " ", {"a", "b"}},
        {"", " ", {}},
        {"   ", " ", {}},
        {"a,b;c", ",;", {"a", "b", "c"}},
        {",,a,,", ",", {"a"}},
        {"abc", "", {"abc"}},
        {"", "", {}},
        {"1.2.3", ".", {"1", "2", "3"}},
    };
    for (const Case& c : cases) {
        Words words{"kept"};
        stlutils::SplitString(c.text, words, c.delimiters);
        Words expected{"kept"}; // the output is appended to
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(words, expected) << '"' << c.text << '"';

        std::vector<std::string_view> views;
        stlutils::SplitToViews(c.text, views, c.delimiters);
        EXPECT_EQ(Words(views.begin(), views.end()), c.expected) << '"' << c.text << '"';
    }
}

TEST(SplitString, WholeDelimiterModeKeepsEmptyPieces)
{
    struct Case {
        std::string text, delimiter;
        Words expected;
    };
    const std::vector<Case> cases = {
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",a", ",", {"a"}},
        {",,a", ",", {"", "a"}},       // only the first leading delimiter is skipped
        {"a::b", "::", {"a", "b"}},
        {"a:b", "::", {"a:b"}},
        {"", ",", {""}},
        {",", ",", {""}},
    };
    for (const Case& c : cases) {
        Words words;
        stlutils::SplitString(c.text, words, c.delimiter, true);
        EXPECT_EQ(words, c.expected) << '"' << c.text << '"';
    }
    Words words;
    EXPECT_THROW(stlutils::SplitString("abc", words, "", true), Volmane::CException);
}

TEST(SplitToViews, ViewsPointIntoTheCallersText)
{
    const std::string text = "ab cd";
    std::vector<std::string_view> views;
    stlutils::SplitToViews(text, views, " ");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].data(), text.data());
    EXPECT_EQ(views[1].data(), text.data() + 3);
}

TEST(IsFloat, WholeTextMustBeOneNumber)
{
    const std::pair<std::string, bool> cases[] = {
        {"1", true},   {"-1.5", true}, {"+.5", true},  {"1e3", true},   {"2.5E-2", true},
        {"", false},   {" 1", false},  {"1 ", false},  {"1a", false},   {"abc", false},
        {"1.2.3", false}, {"-", false}, {"1e", false}, {"0x10", false}, {"1e999", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(stlutils::IsFloat(text), expected) << '"' << text << '"';
}

TEST(ReplaceNamedValues, ReplacesNamesExceptExcludedOnes)
{
    tsl::robin_map<std::string, double> values;
    values["WIDTH"] = 120.0;
    values["PW"] = 3.0;
    values["RATIO"] = 1.0 / 3.0;
    values["BIG"] = 1234567.0;
    const std::string result = stlutils::ReplaceNamedValues("WIDTH+PW*RATIO-BIG/WIDTH", values, {"PW"});
    EXPECT_EQ(result, "120+PW*0.333333-1.23457e+06/120");
}

TEST(HexStringToBytes, ReadsPairsLikeATextStream)
{
    const std::pair<std::string, std::string> cases[] = {
        {"F0A", ""},
        {"0aFF", std::string("\x0a\xff", 2)},
        {"", ""},
        {"00", std::string(1, '\0')},
        {" f", "\x0f"},   // a leading blank is skipped
        {"f ", "\x0f"},   // reading stops at the blank
        {"1g", "\x01"},   // reading stops at the first non-digit
        {"zz", std::string(1, '\0')}, // nothing readable is 0
        {"7e41", "~A"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(stlutils::HexStringToBytes(text), expected) << '"' << text << '"';
}

TEST(GenerateRandomHexString, ReplacesOnlyPercentWithLowerCaseDigits)
{
    const std::string pattern = "%%%%-%%%%-%%%%-%%%%";
    std::vector<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string id = GenerateRandomHexString(pattern);
        ASSERT_EQ(id.size(), pattern.size());
        for (size_t k = 0; k < id.size(); ++k) {
            if (pattern[k] == '%')
                EXPECT_NE(std::string("0123456789abcdef").find(id[k]), std::string::npos) << id;
            else
                EXPECT_EQ(id[k], pattern[k]) << id;
        }
        seen.push_back(id);
    }
    std::sort(seen.begin(), seen.end());
    // 64 random bits each: twenty draws that are not all different mean a fixed seed.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(GenerateRandomHexString("no marks"), "no marks");
}

TEST(NaturalLess, OrdersNumbersByValue)
{
    struct Case {
        std::string a, b;
        bool less;
    };
    const Case cases[] = {
        {"a2", "a10", true},
        {"a10", "a2", false},
        {"A2", "a10", true},
        {"a10", "a10", false},
        {"file01", "file1", true},   // equal numbers: the character 0 is below 1
        {"file1", "file01", false},
        {"file9", "file10", true},
        {"file19", "file100", true}, // the whole number counts, not the digits from the difference on
        {"file100", "file19", false},
        {"a1b", "a10", true},
        {"Bass", "bass2", true},
        {"bass", "Bass", false},
        {"Bass", "bass", false},
        {"", "a", true},
        {"a", "", false},
        {"", "", false},
        {"abc", "abd", true},
        {"abc", "ab", false},
        {"B", "a", false},           // case-insensitive: b is after a
        {"x99999999999999999999", "x9", false}, // out of range counts as the largest number
        {"x9", "x99999999999999999999", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stlutils::NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;

    std::vector<std::string> names = {"track10", "Track2", "track1", "track02", "track100", "track19"};
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return stlutils::NaturalLess(a, b); });
    EXPECT_EQ(names, (std::vector<std::string>{"track1", "track02", "Track2", "track10", "track19", "track100"}));
}

TEST(PathHelpers, SlashIsTheSeparator)
{
    EXPECT_EQ(stlutils::GetPathSeparator(), "/");

    const std::pair<std::string, std::string> parents[] = {
        {"/a/b/x.txt", "/a/b"}, {"/a/b", "/a"},    {"/a/b//", "/a"}, {"file.txt", ""},
        {"a/b", "a"},           {"/a", ""},        {"/", ""},        {"", ""},
        {"a\\b", ""},           // a backslash is an ordinary character here
    };
    for (const auto& [path, expected] : parents)
        EXPECT_EQ(stlutils::GetParentFolder(path), expected) << path;
    EXPECT_EQ(stlutils::GetParentFolder(stlutils::GetParentFolder("/a/b/x.txt")), "/a");

    const std::pair<std::string, std::string> names[] = {
        {"/a/b/x.txt", "x.txt"}, {"x.txt", "x.txt"}, {"/a/b/", ""}, {"a\\b", "a\\b"},
    };
    for (const auto& [path, expected] : names)
        EXPECT_EQ(stlutils::GetFileName(path), expected) << path;
}

TEST(PathHelpers, ExtensionsBelongToTheFileName)
{
    struct Case {
        std::string path, extension, withoutExtension;
    };
    const Case cases[] = {
        {"/x.y/file", "/x.y/file", "/x.y/file"},  // the dot is in a folder name
        {"file.tar.gz", ".gz", "file.tar"},
        {"/a/Plugin.vst3", ".vst3", "/a/Plugin"},
        {"noext", "noext", "noext"},
        {"/a/.hidden", ".hidden", "/a/"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stlutils::GetExtension(c.path), c.extension) << c.path;
        EXPECT_EQ(stlutils::RemoveExtension(c.path), c.withoutExtension) << c.path;
    }
}

TEST(PathHelpers, UpperCaseDriveLetter)
{
    const std::pair<std::string, std::string> cases[] = {
        {"d:\\a", "D:\\a"}, {"d:/a", "D:/a"}, {"d:", "d:"}, {"d:a", "d:a"}, {"/d:/a", "/d:/a"}, {"", ""},
    };
    for (const auto& [path, expected] : cases) {
        std::string text = path;
        stlutils::UpperCaseDriveLetter(text);
        EXPECT_EQ(text, expected) << path;
    }
}

TEST(StringUtils, Join)
{
    const std::vector<std::string> texts = {"a", "", "bc"};
    EXPECT_EQ(stlutils::join(", ", texts.begin(), texts.end()), "a, , bc");
    EXPECT_EQ(stlutils::join(", ", texts.begin(), texts.begin()), "");
    EXPECT_EQ(stlutils::join("", texts.begin(), texts.end()), "abc");
    try {
        stlutils::join(",", texts.end(), texts.begin());
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "stlutils::join : end must be reachable from begin");
    }
}

TEST(StringUtils, AppendDecimal)
{
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "0"}, {9, "9"}, {10, "10"}, {99, "99"}, {100, "100"}, {255, "255"}, {256, "256"}, {-1, "-1"},
        {-255, "-255"}, {-256, "-256"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
        {1000000000, "1000000000"}};
    for (const auto& [value, text] : cases) {
        std::string out = "x=";
        EXPECT_EQ(AppendDecimal(out, value), "x=" + text) << value;
    }
    std::string chained = "Channel";
    AppendDecimal(AppendDecimal(chained, 1) += "/", 16);
    EXPECT_EQ(chained, "Channel1/16");
}

class KnownFolderTest : public ::testing::Test {
protected:
    testsupport::TempHome m_home{"knownfolder_test"};
};

TEST_F(KnownFolderTest, AnswersThePlatformFolder)
{
    std::string out = "unchanged";
    ASSERT_TRUE(GetKnownFolderPath(Volmane::platform::KnownFolder::RoamingAppData, out));
    EXPECT_EQ(out, (m_home / "config").string());
}

} // namespace
