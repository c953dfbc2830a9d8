#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <utf8.h>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/xml/XMLReader.h"
#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

const std::string kDataDir = std::string(VOLMANE_SOURCE_DIR) + "/basictools/tests/data/";

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class XmlFiles : public testing::Test {
protected:
    std::string Path(const std::string& name) const { return (mFolder / name).string(); }
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mDir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::TempFolder mFolder{"xml_test"};
    const std::string mDir = mFolder.String();
};

// The document the golden file holds: declaration, nesting, both quote kinds and every escape.
xml_tools::Node* BuildGoldenDocument(xml_tools::Document& doc)
{
    using namespace xml_tools;
    Node* root = CreateDocumentWithDeclaration(&doc);
    AddAttribute(doc, root, "syntax_version", "2");
    Node* preset = AddChildElement(doc, "preset", root);
    AddAttribute(doc, preset, "name", "Lead & Bass <1>");
    AddAttribute(doc, preset, "comment", "He said \"hi\" 'twice'");
    AddAttribute(doc, preset, "author", "O'Neil");
    AddAttribute(doc, preset, "notes", "line1\nline2\ttab\rcr");
    Node* tag = AddChildElement(doc, "tag", preset);
    tag->append_node(doc.allocate_node(rapidxml::node_data, nullptr, "Gr\xc3\xb6\xc3\x9f" "e"));
    AddChildElement(doc, "empty", preset);
    Node* symbol = AddChildElement(doc, "symbol", preset);
    AddAttribute(doc, symbol, "value", "\xe2\x82\xac \xf0\x9f\x8e\xb9");
    Node* info = AddChildElement(doc, "info", root);
    info->value("x < y & z");
    return root;
}

} // namespace

// --- Printing and writing -----------------------------------------------------------------

TEST_F(XmlFiles, WrittenDocumentMatchesGoldenFileByteForByte)
{
    xml_tools::Document doc;
    BuildGoldenDocument(doc);
    const std::string path = Path("out.xml");
    ASSERT_TRUE(xml_tools::WriteDocumentToFile(path, &doc));
    EXPECT_EQ(ReadBytes(path), ReadBytes(kDataDir + "written_golden.xml"));
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.xml"}); // no temporary left behind
}

TEST(XmlPrint, GoldenFileParsedWithAllNodesPrintsBackUnchanged)
{
    const std::string golden = ReadBytes(kDataDir + "written_golden.xml");
    auto doc = xml_tools::ParseString(golden, true);
    EXPECT_EQ(xml_tools::NodeToString(&doc->GetDocument()), golden);
}

TEST(XmlPrint, ValuesAreEscapedWithTheSystemsReferences)
{
    struct Case {
        const char* value;
        const char* printed; // the element as printed with the value as its "v" attribute
    };
    const Case cases[] = {
        {"a<b>c&d", "<e v=\"a&lt;b&gt;c&amp;d\"/>\n"},
        {"it's", "<e v=\"it's\"/>\n"},
        {"say \"x\"", "<e v='say \"x\"'/>\n"},
        {"both \" and '", "<e v='both \" and &apos;'/>\n"},
        {"two\nlines", "<e v=\"two&#10;lines\"/>\n"},
        {"tab\tcr\r", "<e v=\"tab\tcr\r\"/>\n"},
        {"\xc3\xb6\xc3\x9f", "<e v=\"&#xf6;&#xdf;\"/>\n"},
        {"\xe2\x82\xac", "<e v=\"&#x20ac;\"/>\n"},
        {"\xf0\x9f\x8e\xb9", "<e v=\"&#x1f3b9;\"/>\n"},
        {"", "<e v=\"\"/>\n"},
    };
    for (const Case& c : cases) {
        xml_tools::Document doc;
        xml_tools::Node* e = xml_tools::AddChildElement(doc, "e", nullptr);
        xml_tools::AddAttribute(doc, e, "v", c.value);
        EXPECT_EQ(xml_tools::NodeToString(e), c.printed) << c.value;
    }
}

TEST(XmlPrint, ElementLayouts)
{
    auto doc = xml_tools::ParseString("<a><b>it's &lt;here&gt;</b><c><d/>text</c><f></f></a>", false);
    EXPECT_EQ(xml_tools::NodeToString(doc->GetFirstNode()),
              "<a>\n"
              "\t<b>it&apos;s &lt;here&gt;</b>\n"
              "\t<c>\n"
              "\t\t<d/>\n"
              "\t\ttext\n"
              "\t</c>\n"
              "\t<f/>\n"
              "</a>\n");
    EXPECT_EQ(xml_tools::NodeToString(nullptr), "");
}

TEST(XmlPrint, KeptNodesAreWrittenUnescaped)
{
    const std::string text = "<!DOCTYPE x><a><!--a<b--><?pi a&b?><![CDATA[<&>]]></a>";
    auto doc = xml_tools::ParseString(text, true);
    EXPECT_EQ(xml_tools::NodeToString(&doc->GetDocument()),
              "<!DOCTYPE x>\n<a>\n\t<!--a<b-->\n\t<?pi a&b?>\n\t<![CDATA[<&>]]>\n</a>\n\n");
}

TEST(XmlPrint, InvalidUtf8ThrowsUtfcppErrors)
{
    auto print = [](const char* value) {
        xml_tools::Document doc;
        xml_tools::Node* e = xml_tools::AddChildElement(doc, "e", nullptr);
        xml_tools::AddAttribute(doc, e, "v", value);
        return xml_tools::NodeToString(e);
    };
    EXPECT_THROW(print("\xff"), utf8::invalid_utf8);
    EXPECT_THROW(print("a\xc3(b"), utf8::invalid_utf8);         // bad continuation byte
    EXPECT_THROW(print("\xc0\xaf"), utf8::invalid_utf8);        // overlong form of "/"
    EXPECT_THROW(print("\xed\xa0\x80"), utf8::invalid_code_point); // surrogate
    EXPECT_THROW(print("\xf4\x90\x80\x80"), utf8::invalid_code_point); // above 0x10FFFF
    EXPECT_THROW(print("cut \xe2\x82"), utf8::not_enough_room);
}

// --- Failed writes ------------------------------------------------------------------------

TEST_F(XmlFiles, WriteIntoMissingFolderFails)
{
    xml_tools::Document doc;
    xml_tools::CreateDocumentWithDeclaration(&doc);
    EXPECT_FALSE(xml_tools::WriteDocumentToFile(Path("missing/out.xml"), &doc));
    EXPECT_FALSE(xml_tools::WriteDocumentToFile(Path("out.xml"), nullptr));
    EXPECT_TRUE(Entries().empty());
}

TEST_F(XmlFiles, WriteOverAFolderFailsAndLeavesIt)
{
    fs::create_directory(Path("folder"));
    xml_tools::Document doc;
    xml_tools::CreateDocumentWithDeclaration(&doc);
    EXPECT_FALSE(xml_tools::WriteDocumentToFile(Path("folder"), &doc));
    EXPECT_TRUE(fs::is_directory(Path("folder")));
    EXPECT_EQ(Entries(), std::vector<std::string>{"folder"});
}

// A write that fails half-way (the file-size limit stops it) must report false and leave the
// old file exactly as it was, with no temporary file left.
TEST_F(XmlFiles, WriteFailingHalfWayKeepsOldFile)
{
    const std::string path = Path("prefs.xml");
    const std::string old = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode old=\"1\"/>\n\n";
    WriteBytes(path, old);

    xml_tools::Document doc;
    xml_tools::Node* root = xml_tools::CreateDocumentWithDeclaration(&doc);
    for (int i = 0; i < 200; ++i)
        xml_tools::AddAttribute(doc, xml_tools::AddChildElement(doc, "item", root), "name", std::string(64, 'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = xml_tools::WriteDocumentToFile(path, &doc);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(Entries(), std::vector<std::string>{"prefs.xml"});
}

TEST_F(XmlFiles, InvalidUtf8ThrowsBeforeTheFileIsTouched)
{
    const std::string path = Path("prefs.xml");
    WriteBytes(path, "old");
    xml_tools::Document doc;
    xml_tools::AddAttribute(doc, xml_tools::CreateDocumentWithDeclaration(&doc), "bad", "\xff");
    EXPECT_THROW(xml_tools::WriteDocumentToFile(path, &doc), utf8::invalid_utf8);
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"prefs.xml"});
}

TEST_F(XmlFiles, ReplacingKeepsPermissionsAndSymbolicLinks)
{
    const std::string real = Path("real.xml");
    WriteBytes(real, "old");
    chmod(real.c_str(), 0640);
    fs::create_symlink(real, Path("link.xml"));

    xml_tools::Document doc;
    xml_tools::CreateDocumentWithDeclaration(&doc);
    ASSERT_TRUE(xml_tools::WriteDocumentToFile(Path("link.xml"), &doc));

    EXPECT_TRUE(fs::is_symlink(Path("link.xml")));
    EXPECT_EQ(ReadBytes(real), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rootnode/>\n\n");
    struct stat info {};
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// --- Reading ------------------------------------------------------------------------------

TEST_F(XmlFiles, ReadFileReturnsBytesOrEmpty)
{
    const std::string bytes("a\0b\xff\n", 5);
    WriteBytes(Path("f.bin"), bytes);
    EXPECT_EQ(xml_tools::ReadFileToString(Path("f.bin")), bytes);
    EXPECT_EQ(xml_tools::ReadFileToString(Path("missing")), "");
    EXPECT_EQ(xml_tools::ReadFileToString(mDir), ""); // a folder cannot be sized
    EXPECT_EQ(xml_tools::ReadWideFileToString(fs::path(Path("f.bin")).u16string()), bytes);
}

TEST_F(XmlFiles, WidePathsAreConvertedToUtf8)
{
    EXPECT_EQ(xml_tools::Utf16ToUtf8(u"Gr\u00f6\u00dfe \u20ac \U0001F3B9"),
              "Gr\xc3\xb6\xc3\x9f" "e \xe2\x82\xac \xf0\x9f\x8e\xb9");
    const std::u16string name = u"/pr\u00e9set.xml";
    WriteBytes(mDir + xml_tools::Utf16ToUtf8(name), "<rootnode/>");
    EXPECT_EQ(xml_tools::ReadWideFileToString(fs::path(mDir).u16string() + name), "<rootnode/>");
}

// Files whose reported size is larger than what can be read (sysfs attributes report 4096
// bytes) must not come back padded with zero bytes.
TEST(XmlRead, ShortReadIsReportedAsFailure)
{
    const char* candidates[] = {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/profiling",
                                "/sys/power/state"};
    std::string path;
    for (const char* candidate : candidates) {
        struct stat info {};
        if (stat(candidate, &info) == 0 && info.st_size > 0 && access(candidate, R_OK) == 0 &&
            ReadBytes(candidate).size() < static_cast<size_t>(info.st_size)) {
            path = candidate;
            break;
        }
    }
    if (path.empty())
        GTEST_SKIP() << "no file on this machine reports more bytes than it holds";

    testsupport::LogCapture log;
    EXPECT_EQ(xml_tools::ReadFileToString(path), "");
    EXPECT_THAT(log.Text(), HasSubstr("| description | error   | Unexpected end of file while reading: " + path + "\n"));

    xml_tools::Document doc;
    std::string text;
    EXPECT_FALSE(xml_tools::ParseFile(path, doc, text));
}

TEST(XmlRead, FileWithByteOrderMarkParses)
{
    xml_tools::Document doc;
    std::string text;
    xml_tools::Node* root = xml_tools::LoadRootNode(kDataDir + "with_bom.xml", doc, text);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xml_tools::GetRequiredAttribute(root->first_node("item"), "name"), "bom");

    Volmane::XMLReader reader(kDataDir + "with_bom.xml");
    EXPECT_TRUE(reader.mValid);
    ASSERT_NE(reader.mRoot, nullptr);
    EXPECT_STREQ(reader.mRoot->name(), "rootnode");
}

TEST_F(XmlFiles, ParseFileCases)
{
    xml_tools::Document doc;
    std::string text;
    WriteBytes(Path("empty.xml"), "");
    EXPECT_FALSE(xml_tools::ParseFile(Path("empty.xml"), doc, text));
    EXPECT_FALSE(xml_tools::ParseFile(Path("missing.xml"), doc, text));
    EXPECT_EQ(xml_tools::LoadRootNode(Path("missing.xml"), doc, text), nullptr);

    xml_tools::Document other;
    EXPECT_TRUE(xml_tools::ParseFile(kDataDir + "not_rootnode.xml", other, text));
    EXPECT_EQ(xml_tools::LoadRootNode(kDataDir + "not_rootnode.xml", other, text), nullptr);
}

TEST(XmlRead, MalformedFileThrowsWithPathAndExcerpt)
{
    const std::string path = kDataDir + "malformed.xml";
    xml_tools::Document doc;
    std::string text;
    try {
        xml_tools::ParseFile(path, doc, text);
        FAIL() << "no exception";
    } catch (const Volmane::CException& e) {
        EXPECT_THAT(e.what(), StartsWith("Failed to parse file: " + path + "\nwith message: \"expected >\"\n"
                                         "at location: <broken/>("));
    }
    EXPECT_THROW(Volmane::XMLReader reader(path), Volmane::CException);
}

TEST(XmlRead, ParseErrorExcerpt)
{
    struct Case {
        std::string text;
        size_t where;
        std::string excerpt;
    };
    const Case cases[] = {
        {"<a><b c=1/></a>", 8, "1/>"},                           // stops after the first ">"
        {"<a>\n<b c=\n\"1\"/>", 4, "<b c="},                    // stops before a line feed
        {std::string("<a b=\"1\0\">", 9), 3, "b=\"1"},          // stops before a zero byte
        {"<a b=\"1\">", 9, ""},                                 // at the end of the text
        {std::string(120, 'x'), 0, std::string(100, 'x')},     // at most 100 characters
    };
    for (const Case& c : cases) {
        rapidxml::parse_error error("expected something", const_cast<char*>(c.text.data()) + c.where);
        EXPECT_THAT([&] { xml_tools::RaiseParseError(error, c.text, "src.xml"); },
                    testing::ThrowsMessage<Volmane::CException>(
                        StartsWith("Failed to parse file: src.xml\nwith message: \"expected something\"\n"
                                   "at location: " + c.excerpt + "(")))
            << c.text;
    }
}

TEST(XmlRead, ParseStringFlags)
{
    const std::string text = "<?xml version=\"1.0\"?><!-- c --><rootnode><a></b></rootnode>";
    auto loose = xml_tools::ParseString(text, false);
    ASSERT_NE(loose->GetFirstNode(), nullptr);
    EXPECT_STREQ(loose->GetFirstNode()->name(), "rootnode"); // declaration and comment skipped

    try {
        xml_tools::ParseString(text, true);
        FAIL() << "mismatched closing tag accepted";
    } catch (const Volmane::CException& e) {
        EXPECT_THAT(e.what(), StartsWith("Failed to parse file: <string>\nwith message: \"invalid closing tag name\"\n"
                                         "at location: >("));
    }

    auto full = xml_tools::ParseString("<?xml version=\"1.0\"?><!-- c --><rootnode/>", true);
    ASSERT_NE(full->GetFirstNode(), nullptr);
    EXPECT_EQ(full->GetFirstNode()->type(), rapidxml::node_comment); // the node after the declaration
    EXPECT_EQ(xml_tools::ParseString("", false)->GetFirstNode(), nullptr);
}

// --- XMLReader ----------------------------------------------------------------------------

TEST_F(XmlFiles, ReaderStaysInvalidAndLogsForMissingOrRootlessFiles)
{
    testsupport::LogCapture log;

    Volmane::XMLReader missing(Path("none.xml"));
    EXPECT_FALSE(missing.mValid);
    EXPECT_EQ(missing.mRoot, nullptr);
    EXPECT_THAT(log.Text(), testing::ContainsRegex("\\| gui +\\| error +\\| XMLReader\\.cpp:[0-9]+ \\[XMLReader\\]  "
                                                   "File not found : " + Path("none.xml")));

    Volmane::XMLReader rootless(kDataDir + "not_rootnode.xml");
    EXPECT_FALSE(rootless.mValid);
    WriteBytes(Path("empty.xml"), "");
    Volmane::XMLReader empty(Path("empty.xml"));
    EXPECT_FALSE(empty.mValid);
    EXPECT_THAT(log.Text(), HasSubstr("[XMLReader]  Error on opening XML file : " + kDataDir + "not_rootnode.xml\n"));
    EXPECT_THAT(log.Text(), HasSubstr("[XMLReader]  Error on opening XML file : " + Path("empty.xml") + "\n"));
}

// --- Attributes ---------------------------------------------------------------------------

TEST(XmlAttributes, RequiredAttributeMatchesNameExactly)
{
    auto doc = xml_tools::ParseString("<p names=\"x\" Name=\"y\" name=\"z\" name=\"w\"/>", false);
    const xml_tools::Node* node = doc->GetFirstNode();
    EXPECT_EQ(xml_tools::GetRequiredAttribute(node, "name"), "z");
    try {
        xml_tools::GetRequiredAttribute(node, "nam");
        FAIL() << "no exception";
    } catch (const Volmane::CException& e) {
        EXPECT_THAT(e.what(), StartsWith("Attribute (nam) required not defined("));
        EXPECT_THAT(e.what(), HasSubstr("xml_tools.cpp:"));
    }
}

TEST(XmlAttributes, Booleans)
{
    const std::pair<const char*, bool> accepted[] = {{"0", false}, {"false", false}, {"1", true}, {"true", true}};
    for (auto [text, value] : accepted)
        EXPECT_EQ(xml_tools::StringToBool(text, "node", "attr"), value) << text;
    for (const char* bad : {"True", "FALSE", "yes", "", " 1", "10"}) {
        try {
            xml_tools::StringToBool(bad, "slider", "visible");
            FAIL() << bad;
        } catch (const Volmane::CException& e) {
            EXPECT_THAT(e.what(), StartsWith(std::string("Invalid argument for attribute visible in node slider: "
                                                         "required one of 0, false, 1, true instead of : ") + bad + "("));
        }
    }

    auto doc = xml_tools::ParseString("<p visible=\"true\" off=\"Yes\"/>", false);
    const xml_tools::Node* node = doc->GetFirstNode();
    EXPECT_TRUE(xml_tools::GetBoolAttribute(node->first_attribute("visible"), "visible"));
    EXPECT_THAT([&] { xml_tools::GetBoolAttribute(node->first_attribute("off"), "off"); },
                testing::ThrowsMessage<Volmane::CException>(HasSubstr("attribute off in node off:")));
    EXPECT_THAT([&] { xml_tools::GetBoolAttribute(nullptr, "hidden"); },
                testing::ThrowsMessage<Volmane::CException>(StartsWith("Attribute empty for node hidden(")));
}

TEST(XmlAttributes, IdKindNames)
{
    EXPECT_EQ(xml_tools::AttributeNameForIdKind(0), "item");
    EXPECT_EQ(xml_tools::AttributeNameForIdKind(1), "path");
    EXPECT_EQ(xml_tools::AttributeNameForIdKind(2), "id");
    EXPECT_EQ(xml_tools::AttributeNameForIdKind(3), "name");
    EXPECT_THAT([] { xml_tools::AttributeNameForIdKind(4); },
                testing::ThrowsMessage<Volmane::CException>(StartsWith("Attribute name not defined for id 4(")));
    EXPECT_THAT([] { xml_tools::AttributeNameForIdKind(-1); },
                testing::ThrowsMessage<Volmane::CException>(StartsWith("Attribute name not defined for id -1(")));
}

TEST(XmlAttributes, VersionAttribute)
{
    auto read = [](const std::string& element) {
        auto doc = xml_tools::ParseString(element, false);
        int major = -1, minor = -1, patch = -1;
        xml_tools::ReadVersionAttribute(doc->GetFirstNode(), major, minor, patch);
        return std::vector<int>{major, minor, patch};
    };
    EXPECT_EQ(read("<r version=\"2.10.3\"/>"), (std::vector<int>{2, 10, 3}));
    EXPECT_EQ(read("<r version=\"1.0.7b.9\"/>"), (std::vector<int>{1, 0, 7}));

    using Volmane::CException;
    EXPECT_THAT([&] { read("<r/>"); },
                testing::ThrowsMessage<CException>(StartsWith("Attribute (version) required not defined(")));
    EXPECT_THAT([&] { read("<r version=\"2\"/>"); },
                testing::ThrowsMessage<CException>(StartsWith("Version without . : 2(")));
    EXPECT_THAT([&] { read("<r version=\"2.10\"/>"); },
                testing::ThrowsMessage<CException>(StartsWith("Version without 2 . : 2.10(")));
    EXPECT_THAT([&] { read("<r version=\"a.1.2\"/>"); },
                testing::ThrowsMessage<std::invalid_argument>(testing::StrEq("invalid stoi argument")));
    EXPECT_THAT([&] { read("<r version=\"1.99999999999.2\"/>"); },
                testing::ThrowsMessage<std::out_of_range>(testing::StrEq("stoi argument out of range")));
}

TEST(XmlAttributes, StyleTitle)
{
    auto doc = xml_tools::ParseString(
        "<r><predefined-style title=\"big\" predefined-style=\"no\"/><slider predefined-style=\"big\"/><slider/></r>",
        false);
    const xml_tools::Node* style = doc->GetFirstNode()->first_node();
    EXPECT_EQ(xml_tools::GetStyleTitle(style), "big");
    EXPECT_EQ(xml_tools::GetStyleTitle(style->next_sibling()), "big");
    EXPECT_EQ(xml_tools::GetStyleTitle(style->next_sibling()->next_sibling()), "");
    EXPECT_EQ(xml_tools::GetStyleTitle(nullptr), "");
}

// --- Building -----------------------------------------------------------------------------

TEST(XmlBuild, CopyElementCopiesAttributesAndChildElementsButNoText)
{
    auto source = xml_tools::ParseString("<knob a=\"1\" b=\"&amp;\">text<x c=\"2\"><y/>more</x><z/></knob>", false);
    xml_tools::Document doc;
    xml_tools::Node* root = xml_tools::CreateDocumentWithDeclaration(&doc);
    xml_tools::Node* copy = xml_tools::CopyElement(doc, "knob", root, source->GetFirstNode());
    EXPECT_EQ(copy->parent(), root);
    EXPECT_EQ(xml_tools::NodeToString(copy), "<knob a=\"1\" b=\"&amp;\">\n\t<x c=\"2\">\n\t\t<y/>\n\t</x>\n\t<z/>\n</knob>\n");
}

TEST(XmlBuild, AddedNamesAndValuesAreCopiedAndTerminated)
{
    xml_tools::Document doc;
    std::string name = "label", value = "first";
    xml_tools::Node* e = xml_tools::AddChildElement(doc, std::string_view(name).substr(0, 3), nullptr);
    xml_tools::AddAttribute(doc, e, name, value);
    name = "XXXXX";
    value = "YYYYY";
    EXPECT_STREQ(e->name(), "lab");
    EXPECT_STREQ(e->first_attribute()->name(), "label");
    EXPECT_STREQ(e->first_attribute()->value(), "first");
    EXPECT_EQ(xml_tools::CreateDocumentWithDeclaration(nullptr), nullptr);
}

// --- Raw text -----------------------------------------------------------------------------

TEST(XmlRawText, AttributeAssignmentFormsInOrder)
{
    EXPECT_EQ(xml_tools::FindAttributeAssignment("<a title = \"x\" title=\"y\"/>", "title"), 15u); // form 0 wins
    EXPECT_EQ(xml_tools::FindAttributeAssignment("<a title = \"x\" title =\"y\"/>", "title"), 15u); // form 2 before 3
    EXPECT_EQ(xml_tools::FindAttributeAssignment("<a subtitle=\"x\"/>", "title"), 6u); // plain substring search
    EXPECT_EQ(xml_tools::FindAttributeAssignment("<a title='x'/>", "title"), std::nullopt);

    EXPECT_EQ(xml_tools::ExtractAttributeValue("<a name= \"pad:soft\"/>", "name", false), "pad:soft");
    EXPECT_EQ(xml_tools::ExtractAttributeValue("<a name= \"pad:soft\"/>", "name", true), "pad");
    EXPECT_EQ(xml_tools::ExtractAttributeValue("<a name=\"pad\" x=\"a:b\"/>", "name", true), "pad");
    EXPECT_EQ(xml_tools::ExtractAttributeValue("<a name=\"\"/>", "name", false), "");
    EXPECT_EQ(xml_tools::ExtractAttributeValue("", "name", false), "");
    EXPECT_EQ(xml_tools::ExtractAttributeValue("<a name=\"x\"/>", "", false), "");
    EXPECT_EQ(xml_tools::ExtractAttributeValue("<a other=\"x\"/>", "name", false), "");
}

TEST_F(XmlFiles, RewriteNodeInFileReplacesOnlyThatNode)
{
    const std::string original = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<rootnode>\n"
                                 "\t<group title=\"g\">\n"
                                 "\t\t<knob title=\"k1\" min=\"0\"/>\n"
                                 "\t\t<knob title=\"k2\" min=\"0\">note</knob>\n"
                                 "\t</group>\n"
                                 "\t<knob title=\"k3\" min=\"0\"/>\n"
                                 "</rootnode>\n";
    const std::string path = Path("gui.xml");
    WriteBytes(path, original);

    Volmane::XMLReader reader(path);
    ASSERT_TRUE(reader.mValid);
    xml_tools::Node* group = reader.mRoot->first_node("group");
    xml_tools::Node* k3 = reader.mRoot->first_node("knob");

    size_t start = 0, end = 0;
    ASSERT_TRUE(xml_tools::FindNodeSpan(original, group, 0, start, end));
    const size_t groupStart = original.find("<group");
    const size_t groupEnd = original.find("</group>") + 8; // the character after the closing tag
    EXPECT_EQ(start, groupStart);
    EXPECT_EQ(end, groupEnd);

    k3->first_attribute("min")->value("5");
    ASSERT_TRUE(xml_tools::RewriteNodeInFile(path, k3));
    std::string expected = original;
    const std::string oldK3 = "<knob title=\"k3\" min=\"0\"/>\n";
    expected.replace(expected.find(oldK3), oldK3.size(), "<knob title=\"k3\" min=\"5\"/>\n");
    EXPECT_EQ(ReadBytes(path), expected);

    // A node with text but no child elements ends at its closing tag.
    xml_tools::Node* k2 = group->last_node("knob");
    k2->first_attribute("min")->value("7");
    ASSERT_TRUE(xml_tools::RewriteNodeInFile(path, k2));
    const std::string oldK2 = "<knob title=\"k2\" min=\"0\">note</knob>\n";
    expected.replace(expected.find(oldK2), oldK2.size(), "<knob title=\"k2\" min=\"7\">note</knob>\n");
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(Entries(), std::vector<std::string>{"gui.xml"});
}

TEST_F(XmlFiles, RewriteNodeInFileLeavesFileUnchangedWhenNodeIsNotFound)
{
    const std::string text = "<rootnode>\n\t<knob title=\"k1\"/>\n</rootnode>\n";
    const std::string path = Path("gui.xml");
    WriteBytes(path, text);
    auto doc = xml_tools::ParseString("<knob title=\"other\"/><knob name=\"untitled\"/>", false);
    EXPECT_FALSE(xml_tools::RewriteNodeInFile(path, doc->GetFirstNode()));
    EXPECT_FALSE(xml_tools::RewriteNodeInFile(path, doc->GetFirstNode()->next_sibling()));
    EXPECT_FALSE(xml_tools::RewriteNodeInFile(path, nullptr));
    EXPECT_FALSE(xml_tools::RewriteNodeInFile(Path("missing.xml"), doc->GetFirstNode()));
    EXPECT_EQ(ReadBytes(path), text);
}
