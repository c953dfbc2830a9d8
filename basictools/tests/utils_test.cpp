#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "basictools/BasicShared.h"
#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/FileCompare.h"
#include "basictools/stlutils/utils.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;
using Table = std::map<std::string, std::string>;

namespace {

// The message part of a CException text (before "(file:line)").
template <class F>
std::string ThrownMessage(F&& f)
{
    try {
        f();
    } catch (const Volmane::CException& e) {
        const std::string what = e.what();
        return what.substr(0, what.rfind('('));
    }
    return "<no exception>";
}

const Table kW{{"w", "10"}, {"v", "${w}"}};
const Table kNested{{"a", "x"}, {"bx", "5"}};
const Table kEmptyB{{"a", "7"}, {"b", ""}};

} // namespace

// ---- ${name} expansion ----

TEST(ConstantExpansion, StrictAndLenient)
{
    struct Case {
        const Table* table;
        const char* text;
        const char* strict; // nullptr: throws (checked below)
        const char* lenient;
    };
    const Case cases[] = {
        {&kW, "${w}px", "10px", "10px"},
        {&kW, "${w}${w}", "1010", "1010"},
        {&kW, "plain $ text {w} $w", "plain $ text {w} $w", "plain $ text {w} $w"},
        {&kW, "", "", ""},
        {&kW, "$${w}", "$10", "$10"},
        {&kW, "x}${w}}", "x}10}", "x}10}"},
        {&kW, "${v}", "${w}", "${w}"}, // an inserted value is not expanded again
        {&kNested, "${b${a}}", "5", "5"},
        {&kEmptyB, "${a${b}}", "7", "7"},
        {&kW, "${missing}", nullptr, "${missing}"},
        {&kW, "${missing}${w}", nullptr, "${missing}10"},
        {&kW, "${a${zz}}", nullptr, "${a${zz}}"},
        {&kW, "${}", nullptr, "${}"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stlutils::ReplaceConstantsLenient(c.text, *c.table), c.lenient) << c.text;
        if (c.strict) {
            EXPECT_EQ(ArithmeticExpression::ReplaceConstants(c.text, *c.table), c.strict) << c.text;
        }
    }
}

TEST(ConstantExpansion, ErrorTexts)
{
    struct Case {
        const char* text;
        std::string strict;
        std::string lenient; // empty: does not throw
    };
    const Case cases[] = {
        {"${missing}", "In string \"${missing}\", constant not found: missing", ""},
        {"${}", "In string \"${}\", constant not found: ", ""},
        {"${w}${a${zz}}", "In string \"${w}${a${zz}}\", constant not found: zz", ""}, // inner first
        {"${w", "Brackets mismatch in string: ${w", "Brackets mismatch in string: ${w"},
        {"${w}${a${w}", "Brackets mismatch in string: ${w}${a${w}", "Brackets mismatch in string: ${w}${a${w}"},
        {"${missing}${", "In string \"${missing}${\", constant not found: missing",
         "Brackets mismatch in string: ${missing}${"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThrownMessage([&] { ArithmeticExpression::ReplaceConstants(c.text, kW); }), c.strict) << c.text;
        if (c.lenient.empty()) {
            EXPECT_NO_THROW(stlutils::ReplaceConstantsLenient(c.text, kW)) << c.text;
        } else {
            EXPECT_EQ(ThrownMessage([&] { stlutils::ReplaceConstantsLenient(c.text, kW); }), c.lenient) << c.text;
        }
    }
}

TEST(ConstantExpansion, DeepNestingDoesNotExhaustTheStack)
{
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "${";
    EXPECT_EQ(ThrownMessage([&] { stlutils::ReplaceConstantsLenient(text, kW); }).substr(0, 30),
              "Brackets mismatch in string: $");
}

// ---- Constant lookup ----

TEST(GetConstantValue, DirectSubstitutedAndUnchanged)
{
    const Table big{{"w", "10"}, {"102", "big"}};
    const Table chain{{"a", "b"}, {"b", "c"}};
    const Table emptyName{{"", "e"}, {"w", "1"}};
    struct Case {
        const Table* table;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        {&big, "w", "10"},
        {&big, "w2", "big"}, // w2 -> 102, itself a name
        {&big, "zz", "zz"},
        {&big, "ww", "1010"},
        {&big, "", ""},
        {&chain, "xa", "xc"}, // a first, then b works on its result
        {&chain, "a", "b"},   // a direct hit is not substituted further
        {&emptyName, "xw", "x1"},
        {&emptyName, "", "e"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArithmeticExpression::GetConstantValue(c.name, *c.table), c.value) << c.name;
}

TEST(BasicShared, SubstituteTextFollowsTheSyntax)
{
    // A holder that names no signal sources or targets.
    class Shared : public Volmane::JuceVolmaneLib::BasicShared {
    public:
        Volmane::JuceVolmaneLib::DeclarativeUI::Signals* GetSignalSource(const std::string&) override { return nullptr; }
        Volmane::JuceVolmaneLib::DeclarativeUI::Slots* GetSlotTarget(const std::string&) override { return nullptr; }
    };
    Shared shared;
    EXPECT_EQ(shared.GetSyntaxVersion(), 1);
    EXPECT_FALSE(shared.IsBracedSyntax());
    shared.AddStringConstant("w", "10", false);
    shared.SetStringConstant("102", "big");

    EXPECT_EQ(shared.SubstituteText("w"), "10");
    EXPECT_EQ(shared.SubstituteText("w2"), "big");
    EXPECT_EQ(shared.SubstituteText("${w}px"), "${10}px"); // bare names in the old syntax

    shared.SetSyntaxVersion(2);
    EXPECT_TRUE(shared.IsBracedSyntax());
    EXPECT_EQ(shared.SubstituteText("${w}px"), "10px");
    EXPECT_EQ(shared.SubstituteText("w"), "w");
    EXPECT_EQ(ThrownMessage([&] { shared.SubstituteText("${nope}"); }),
              "In string \"${nope}\", constant not found: nope");
}

// ---- Paths ----

TEST(FileNameFromPath, CutsAfterTheLastSeparator)
{
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"D:/x/y\\z.h", "z.h"}, {"name.h", "name.h"}, {"/a/b/", ""}, {"", ""}, {"\\only", "only"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(stlutils::FileNameFromPath(c.path, "/\\"), c.name) << c.path;
    EXPECT_STREQ(stlutils::FileNameFromPath("a/b\\c", "/"), "b\\c");
}

// ---- File comparison ----

class FileCompareTest : public ::testing::Test {
protected:
    fs::path Write(const std::string& name, const std::string& bytes) { return mFolder.Write(name, bytes); }

    testsupport::TempFolder mFolder{"filecompare"};
    const fs::path mDir = mFolder.Path();
};

TEST_F(FileCompareTest, DigestIsLowercaseMd5FromTheCurrentPosition)
{
    std::istringstream empty("");
    EXPECT_EQ(FileCompare::DigestOfStream(empty), "d41d8cd98f00b204e9800998ecf8427e");
    std::istringstream abc("xxabc");
    abc.seekg(2);
    EXPECT_EQ(FileCompare::DigestOfStream(abc), "900150983cd24fb0d6963f7d28e17f72");
}

TEST_F(FileCompareTest, MatchesOnlyIdenticalBytes)
{
    std::string big(20000, '\0'); // two whole 8192-byte blocks and a partial one
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + 3);
    std::string bigChangedAtEnd = big;
    bigChangedAtEnd.back() ^= 1;

    struct Case {
        std::string file;
        std::string stream;
        uint64_t size;
        bool match;
    };
    const Case cases[] = {
        {"", "", 0, true},
        {"abc", "abc", 3, true},
        {"abc", "abd", 3, false},                // same size, other bytes
        {"abc", "abc", 4, false},                // size differs from the file's
        {big, big, big.size(), true},
        {big, bigChangedAtEnd, big.size(), false}, // the last partial block counts
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path path = Write("f" + std::to_string(n++), c.file);
        std::istringstream stream(c.stream);
        EXPECT_EQ(FileCompare::FileMatchesStream(path, stream, c.size), c.match) << n;
    }
}

TEST_F(FileCompareTest, SizeMismatchDoesNotReadTheStream)
{
    const fs::path path = Write("f", "abc");
    std::istringstream stream("abcd");
    EXPECT_FALSE(FileCompare::FileMatchesStream(path, stream, 4));
    EXPECT_EQ(stream.tellg(), 0);
}

TEST_F(FileCompareTest, ComparesFromTheStreamPosition)
{
    const fs::path path = Write("f", "abc");
    std::istringstream stream("HEADERabc");
    stream.seekg(6);
    EXPECT_TRUE(FileCompare::FileMatchesStream(path, stream, 3));
}

TEST_F(FileCompareTest, WidePathReachesAUtf8FileName)
{
    Write("caf\xc3\xa9.bin", "data");
    std::istringstream stream("data");
    const std::string dir = mDir.string(); // ASCII where the temporary folder's path is
    const std::wstring wide = std::wstring(dir.begin(), dir.end()) + L"/caf\u00e9.bin";
    EXPECT_TRUE(FileCompare::FileMatchesStream(wide, stream, 4));
}

TEST_F(FileCompareTest, MissingFileOrDirectoryThrows)
{
    std::istringstream stream("abc");
    EXPECT_THROW(FileCompare::FileMatchesStream(mDir / "missing", stream, 3), fs::filesystem_error);
    EXPECT_THROW(FileCompare::FileMatchesStream(mDir, stream, 3), fs::filesystem_error);
}

// ---- Limits of substitution ----

namespace {

// The message of the CLimitException f throws, without its location.
template <class F>
std::string LimitMessage(F&& f)
{
    try {
        f();
    } catch (const Volmane::CLimitException& e) {
        return e.GetMessage();
    }
    return "<no limit>";
}

} // namespace

TEST(ConstantExpansion, ResultsAreBoundedToOneMebibyte)
{
    // Plain syntax: each name's value holds the next name twice, so every constant doubles
    // the text; 26 of them would make 64 MiB.
    Table doubling;
    for (char c = 'A'; c < 'Z'; ++c)
        doubling[std::string(1, c)] = std::string(2, static_cast<char>(c + 1));
    doubling["Z"] = "z";
    EXPECT_EQ(LimitMessage([&] { ArithmeticExpression::GetConstantValue("A!", doubling); }),
              "Constant substitution makes a text longer than 1048576 bytes: \"A!\"");
    // Below the limit the same table works: "T!" doubles six times.
    EXPECT_EQ(ArithmeticExpression::GetConstantValue("T!", doubling), std::string(64, 'z') + "!");

    // Braced syntax: references to a long value.
    const Table big{{"big", std::string(600000, 'x')}};
    EXPECT_EQ(ArithmeticExpression::ReplaceConstants("${big}", big).size(), 600000u);
    const std::string twice = "${big}${big}";
    EXPECT_EQ(LimitMessage([&] { ArithmeticExpression::ReplaceConstants(twice, big); }),
              "Constant substitution makes a text longer than 1048576 bytes: \"${big}${big}\"");
    EXPECT_EQ(LimitMessage([&] { stlutils::ReplaceConstantsLenient(twice, big); }),
              "Constant substitution makes a text longer than 1048576 bytes: \"${big}${big}\"");
}

TEST(ConstantExpansion, ManyReferencesInOneText)
{
    // 200,000 references: one pass over the text, not one pass per reference.
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text += "${w}";
    EXPECT_EQ(ArithmeticExpression::ReplaceConstants(text, kW), [] {
        std::string expected;
        for (int i = 0; i < 200000; ++i)
            expected += "10";
        return expected;
    }());
    // Plain syntax: 200,000 occurrences of one name.
    std::string plain(200000, 'w');
    EXPECT_EQ(ArithmeticExpression::GetConstantValue(plain, kW).size(), 400000u);
}
