// Building from description files: the order of the top-level nodes, included files and their
// checks, the error report, and one build per builder.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jucevolmanelib/src/DeclarativeUI/tests/BuilderTestKit.h"
#include "jucevolmanelib/src/DeclarativeUI/tests/DescriptionFiles.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ThrownMessage.h"

using namespace builder_test;
using testing::HasSubstr;
using testsupport::WithoutLocation;
using Lines = std::vector<std::string>;

namespace {

class BuildFromFiles : public DescriptionFiles {
protected:
    // Builds the file with a recording builder; answers the last error without its location.
    std::string Build(RecordingBuilder& ioBuilder, const std::string& inName)
    {
        mResult = ioBuilder.BuildUIFromXML(Resource(inName), nullptr);
        return WithoutLocation(ioBuilder.GetLastError());
    }
    bool mResult = false;
};

// The width a component node reads, its style first looked up.
std::function<std::string(const Node*)> WidthReader(RecordingBuilder& inBuilder)
{
    return [&inBuilder](const Node* inNode) {
        const Node* style = inBuilder.GetShared().GetNodeStyle(inNode);
        const int32_t width =
            XMLUtils::GetIntAttribute("width", inNode, style, -1, &inBuilder.GetShared().GetDoubleConstants());
        return " w=" + std::to_string(width);
    };
}

} // namespace

TEST_F(BuildFromFiles, TopLevelNodesInTheirFixedOrder)
{
    // Components come first in the file, but are built after constants, styles and templates.
    Write("main.xml", R"(<rootnode syntax_version="2">
        <components>
            <panel title="Main">
                <for src="I" from="1" to="2"><knob title="Knob ${I}" predefined-style="knob"/></for>
                <template:Row label="Bottom"/>
            </panel>
        </components>
        <templates><template id="Row"><attribute type="string" name="label"/>
            <label title="${label}" width="W * 3"/></template></templates>
        <predefined-styles><predefined-style title="knob" width="W"/></predefined-styles>
        <constants><double name="W" value="40"/></constants>
        <constants><double name="W" value="1"/></constants>
    </rootnode>)");
    RecordingBuilder builder;
    builder.describeExtra = WidthReader(builder);
    EXPECT_EQ(Build(builder, "main.xml"), "");
    EXPECT_TRUE(mResult);
    EXPECT_EQ(builder.components,
              (Lines{"panel Main w=-1", "  knob Knob 1 w=40", "  knob Knob 2 w=40", "  label Bottom w=120"}));
    // After the build nothing points into its documents any more.
    EXPECT_TRUE(builder.GetShared().GetStyles().empty());
    EXPECT_TRUE(builder.GetShared().GetTemplates().empty());
}

TEST_F(BuildFromFiles, OneBuildPerBuilder)
{
    Write("first.xml", R"(<rootnode><predefined-styles><predefined-style title="s" width="1"/></predefined-styles>
        <components><knob title="a" predefined-style="s"/></components></rootnode>)");
    Write("second.xml", R"(<rootnode><components><knob title="b" predefined-style="s"/></components></rootnode>)");
    RecordingBuilder builder;
    builder.describeExtra = WidthReader(builder);
    EXPECT_EQ(Build(builder, "first.xml"), "");
    EXPECT_EQ(Build(builder, "second.xml"),
              "[XML] Error on parse file second.xml : this builder has already built a GUI; each build needs a new builder");
    EXPECT_FALSE(mResult);
    // A new builder knows nothing of the first build's styles.
    RecordingBuilder fresh;
    fresh.describeExtra = WidthReader(fresh);
    EXPECT_EQ(Build(fresh, "second.xml"), "[XML] Error on parse file second.xml : Style s not existing");
}

TEST_F(BuildFromFiles, FileAndRootErrors)
{
    Write("empty.xml", "");
    Write("nocomponents.xml", "<rootnode/>");
    Write("other.xml", R"(<anything><components><knob title="k"/></components></anything>)");
    Write("bad.xml", "<rootnode><components></rootnode>");
    Write("deep.xml", [] {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "<panel>";
        return text;
    }());
    {
        RecordingBuilder builder;
        EXPECT_EQ(Build(builder, "empty.xml"), "[XML] Error on parse file empty.xml : Node (rootnode) required not defined ");
    }
    {
        RecordingBuilder builder;
        EXPECT_EQ(Build(builder, "nocomponents.xml"),
                  "[XML] Error on parse file nocomponents.xml : Node (components) required not defined ");
    }
    {
        RecordingBuilder builder;
        EXPECT_EQ(Build(builder, "other.xml"), ""); // the root's name is not checked
        EXPECT_EQ(builder.components, (Lines{"knob k"}));
    }
    {
        RecordingBuilder builder;
        EXPECT_THAT(Build(builder, "bad.xml"), HasSubstr("[XML] Error on parse file bad.xml : Failed to parse file"));
    }
    {
        RecordingBuilder builder;
        EXPECT_THAT(Build(builder, "deep.xml"),
                    HasSubstr("deep.xml nests its elements deeper than 256 levels"));
    }
}

TEST_F(BuildFromFiles, WithoutAComponentFactoryNothingIsBuiltAndTheBuildFails)
{
    testsupport::LogCapture capture("LogInRelease 1\ngui error\n");
    Write("main.xml", R"(<rootnode><components><knob title="a"/><knob title="b"/></components>
        <actions><connect/></actions></rootnode>)");
    TestBuilder builder;
    EXPECT_FALSE(builder.BuildUIFromXML(Resource("main.xml"), nullptr));
    EXPECT_EQ(capture.With("Not available in this build: the component factory").size(), 1u);
    EXPECT_EQ(capture.With("Not available in this build: the action factory").size(), 1u);
}

TEST_F(BuildFromFiles, IncludedFiles)
{
    Write("gui_xml/styles.xml", R"(<rootnode syntax_version="2"><constants><double name="SW" value="25"/></constants>
        <predefined-styles><predefined-style title="small" width="SW"/></predefined-styles></rootnode>)");
    Write("gui_xml/templates.xml", R"(<rootnode syntax_version="2"><templates>
        <template id="Cell"><attribute type="double" name="n"/><cell title="cell" width="n"/></template>
    </templates></rootnode>)");
    Write("gui_xml/constants.xml", R"(<rootnode syntax_version="2"><constants><string name="T" value="from xmlfile"/></constants></rootnode>)");
    Write("main.xml", R"(<rootnode syntax_version="2">
        <constants><xmlfile filename="gui_xml/constants.xml"/></constants>
        <predefined-styles><predef-xml-file filename="gui_xml/styles.xml"/></predefined-styles>
        <templates><template-xml-file filename="gui_xml/templates.xml"/></templates>
        <components><knob title="${T}" predefined-style="small"/><template:Cell n="7"/></components>
    </rootnode>)");
    RecordingBuilder builder;
    builder.describeExtra = WidthReader(builder);
    EXPECT_EQ(Build(builder, "main.xml"), "");
    EXPECT_EQ(builder.components, (Lines{"knob from xmlfile w=25", "cell cell w=7"}));
}

TEST_F(BuildFromFiles, IncludedFilesStayInsideTheResourceFolders)
{
    const std::string outside = mHome.Write("outside.xml", "<rootnode><templates/></rootnode>").string();
    Write("gui_xml/ok.xml", "<rootnode><templates/></rootnode>");
    struct Case {
        std::string filename;
        std::string error;
    };
    const Case cases[] = {
        {outside, "template-xml-file: File " + outside +
                      " not found: a description names its files by relative paths inside the resource folders"},
        {"../" + mHome.Path().filename().string() + "/outside.xml",
         "template-xml-file: File ../" + mHome.Path().filename().string() +
             "/outside.xml not found: a description names its files by relative paths inside the resource folders"},
        {"gui_xml/../gui_xml/ok.xml",
         "template-xml-file: File gui_xml/../gui_xml/ok.xml not found: a description names its files by relative "
         "paths inside the resource folders"},
        {"C:/Windows/win.ini",
         "template-xml-file: File C:/Windows/win.ini not found: a description names its files by relative paths "
         "inside the resource folders"},
        {"gui_xml/missing.xml", "template-xml-file: File gui_xml/missing.xml not found"},
        {"gui_xml/ok.xml", ""},
    };
    for (const Case& c : cases) {
        Write("main.xml", "<rootnode><templates><template-xml-file filename=\"" + c.filename +
                              "\"/></templates><components/></rootnode>");
        RecordingBuilder builder;
        const std::string error = Build(builder, "main.xml");
        if (c.error.empty())
            EXPECT_EQ(error, "") << c.filename;
        else
            EXPECT_EQ(error, "[XML] Error on parse file " + c.filename + " : " + c.error) << c.filename;
    }
    EXPECT_FALSE(Volmane::IsResourceRelativeName("\\\\server\\share.xml"));
    EXPECT_FALSE(Volmane::IsResourceRelativeName(""));
    EXPECT_TRUE(Volmane::IsResourceRelativeName("gui_xml/a..b.xml"));
}

TEST_F(BuildFromFiles, IncludedFileErrors)
{
    Write("gui_xml/v1.xml", "<rootnode><templates/></rootnode>");
    Write("gui_xml/notemplates.xml", R"(<rootnode syntax_version="2"/>)");
    Write("gui_xml/broken.xml", R"(<rootnode syntax_version="2"><constants><double name="Q" value="1 +"/></constants></rootnode>)");
    struct Case {
        const char* include;
        std::string error;
    };
    const Case cases[] = {
        {R"(<templates><template-xml-file filename="gui_xml/v1.xml"/></templates>)",
         "[XML] Error on parse file gui_xml/v1.xml : The file has an incompatible syntax version.\n  main.xml uses "
         "version 2.\n  gui_xml/v1.xml uses version 1.\n"},
        {R"(<templates><template-xml-file filename="gui_xml/notemplates.xml"/></templates>)",
         "[XML] Error on parse file gui_xml/notemplates.xml : template-xml-file: No node templates found"},
        {R"(<constants><xmlfile filename="gui_xml/broken.xml"/></constants>)",
         "[XML] Error on parse file gui_xml/broken.xml : Unexpected end in expression:\n1 +\n   ^\n"},
        {R"(<templates><template-xml-file/></templates>)",
         "[XML] Error on parse file main.xml : Attribute (filename) required not defined"},
    };
    for (const Case& c : cases) {
        Write("main.xml", std::string(R"(<rootnode syntax_version="2">)") + c.include + "<components/></rootnode>");
        RecordingBuilder builder;
        EXPECT_EQ(Build(builder, "main.xml"), c.error) << c.include;
    }
}
