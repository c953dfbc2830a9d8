// Finding the node of a description file that defines a component by its title.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/Utils/DefinitionLookup.h"
#include "testsupport/TempFolder.h"

namespace {

class DefinitionLookup : public ::testing::Test {
protected:
    XMLUtils::ComponentDefinitionLocation Find(const std::string& inFile, const std::string& inTitle,
                                               const std::string& inSection = "components")
    {
        return XMLUtils::FindComponentDefinition(mFolder.String() + "/", inFile, inTitle, inSection, mDocument,
                                                 mConstants, false, true);
    }
    std::string TitleOf(const XMLUtils::Node* inNode) const
    {
        return XMLUtils::GetAttributeValueOr("title", inNode, nullptr, "<none>");
    }

    testsupport::TempFolder mFolder{"definitions"};
    std::unique_ptr<Volmane::XmlTextDocument> mDocument;
    XMLUtils::ConstantTable mConstants;
};

} // namespace

TEST_F(DefinitionLookup, ByTitleInLoopsAndInIncludedFiles)
{
    mFolder.Write("main_gui.xml", R"(<rootnode>
        <predefined-styles><predefined-style title="knob-style"/></predefined-styles>
        <components>
            <panel title="Filter:left"><knob title="Cutoff"/></panel>
            <for src="I" from="1" to="3"><knob title="Osc I"/></for>
            <xmlfile_component title="A" filename="a.xml"/>
            <xmlfile_component title="Outside" filename="/etc/passwd"/>
            <xmlfile_component title="Up" filename="../up.xml"/>
        </components></rootnode>)");
    mFolder.Write("a.xml", R"(<rootnode><components><label title="OnlyInA"/>
        <xmlfile_component title="B" filename="b.xml"/><xmlfile_component title="Self" filename="a.xml"/>
        </components></rootnode>)");
    mFolder.Write("b.xml", R"(<rootnode><components><label title="Deep"/><label title="Twice"/></components></rootnode>)");
    mFolder.Write("c.xml", R"(<rootnode><components><label title="Twice"/></components></rootnode>)");

    auto found = Find("main_gui.xml", "Filter");
    ASSERT_NE(found.node, nullptr);
    EXPECT_EQ(TitleOf(found.node), "Filter:left");
    EXPECT_TRUE(found.loopValues.empty());

    found = Find("main_gui.xml", "Osc 2");
    ASSERT_NE(found.node, nullptr);
    EXPECT_EQ(found.fileName, "main_gui.xml");
    EXPECT_EQ(found.loopValues, (std::map<std::string, std::string>{{"I", "2"}}));
    // The loop's variables are gone again.
    EXPECT_FALSE(mConstants.HasStringConstant("I"));
    EXPECT_FALSE(mConstants.HasDoubleConstant("I"));

    found = Find("main_gui.xml", "OnlyInA");
    ASSERT_NE(found.node, nullptr);
    EXPECT_EQ(found.fileName, "a.xml");

    found = Find("main_gui.xml", "Deep");
    ASSERT_NE(found.node, nullptr);
    EXPECT_EQ(found.fileName, "b.xml");

    found = Find("main_gui.xml", "knob-style", "predefined-styles");
    ASSERT_NE(found.node, nullptr);

    // Not found anywhere, though a file includes itself: the search ends.
    EXPECT_EQ(Find("main_gui.xml", "Nowhere").node, nullptr);
}

TEST_F(DefinitionLookup, DirectIncludesComeBeforeTheirIncludes)
{
    mFolder.Write("main_gui.xml", R"(<rootnode><components>
        <xmlfile_component title="A" filename="a.xml"/><xmlfile_component title="C" filename="c.xml"/>
        </components></rootnode>)");
    mFolder.Write("a.xml", R"(<rootnode><components><xmlfile_component title="B" filename="b.xml"/></components></rootnode>)");
    mFolder.Write("b.xml", R"(<rootnode><components><label title="Twice"/></components></rootnode>)");
    mFolder.Write("c.xml", R"(<rootnode><components><label title="Twice"/></components></rootnode>)");
    const auto found = Find("main_gui.xml", "Twice");
    ASSERT_NE(found.node, nullptr);
    EXPECT_EQ(found.fileName, "c.xml");
}

TEST_F(DefinitionLookup, UnreadableFilesGiveNothing)
{
    mFolder.Write("noroot.xml", R"(<other><components><knob title="K"/></components></other>)");
    mFolder.Write("broken.xml", R"(<rootnode><components>)");
    EXPECT_EQ(Find("missing.xml", "K").node, nullptr);
    EXPECT_EQ(Find("noroot.xml", "K").node, nullptr);
    EXPECT_EQ(Find("broken.xml", "K").node, nullptr);
}

TEST(DefinitionLookupParts, TitlesAndTags)
{
    auto document = xml_tools::ParseString(R"(<root><a title="x"><b title="y:z"/><c/></a><b/></root>)", false);
    XMLUtils::ConstantTable constants;
    XMLUtils::Node* root = document->GetFirstNode();
    EXPECT_EQ(XMLUtils::FindNodeByTitle(root, "y", constants)->name(), std::string("b"));
    EXPECT_EQ(XMLUtils::FindNodeByTitle(root, "q", constants), nullptr);
    EXPECT_EQ(XMLUtils::FindNodeByTitle(nullptr, "q", constants), nullptr);
    EXPECT_EQ(XMLUtils::CollectNodesByTag(root, "b").size(), 2u);
    EXPECT_EQ(XMLUtils::CollectNodesByTag(root, "root").size(), 1u);
}
