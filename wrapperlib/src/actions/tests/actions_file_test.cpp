// The walk of an actions file that the live reader and the sample export share: included files
// are found beside the file that includes them, and a name that leads out of that folder is
// never read, however the file it names exists.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/actions/ActionsFile.h"
#include "wrapperlib/src/actions/SampleExportHelper.h"

using namespace Volmane::WrapperLib;

namespace {

std::string Root(const std::string& inBody) { return "<rootnode>" + inBody + "</rootnode>"; }

TEST(ActionsWalk, IncludesAreReadBesideTheIncludingFileAndNeverOutsideIt)
{
    testsupport::LogCapture log("LogInRelease 1\ndescription error\n");
    testsupport::TempFolder folder("actionswalk");
    folder.Write("outside.xml", Root("<mark id=\"outside\"/><samplesmanager/>"));
    folder.Write("top/deeper.xml", Root("<mark id=\"wrong folder\"/>"));
    folder.Write("top/sub/inc.xml", Root("<mark id=\"inc\"/><xmlfile_actions filename=\"deeper.xml\"/>"));
    folder.Write("top/sub/deeper.xml", Root("<mark id=\"deeper\"/>"));
    const std::string top = folder
                                .Write("top/top_actions.xml",
                                       Root("<mark id=\"first\"/><xmlfile_actions filename=\"sub/inc.xml\"/>"
                                            "<xmlfile_actions filename=\"../outside.xml\"/>"
                                            "<xmlfile_actions filename=\"sub/../../outside.xml\"/>"
                                            "<mark id=\"last\"/>"))
                                .string();

    std::vector<std::string> seen;
    ActionNodeVisitor visitor;
    visitor.mOnAction = [&](XMLUtils::Node* inNode, ActionsShared&) {
        seen.push_back(XMLUtils::GetRequiredAttributeValue("id", inNode));
    };
    ActionsShared shared;
    WalkActionsFile(top, shared, visitor);
    EXPECT_THAT(seen, testing::ElementsAre("first", "inc", "deeper", "last"));
    EXPECT_EQ(log.With("[XML] Could not get file: ").size(), 2u);
    EXPECT_EQ(log.With("[XML] Could not get file: ../outside.xml").size(), 1u);

    // The sample export reads includes the same way: the samples manager outside is not found.
    const std::string leaving =
        folder.Write("top/leaving_actions.xml", Root("<xmlfile_actions filename=\"../outside.xml\"/>")).string();
    EXPECT_FALSE(SampleExportHelper::ReadActionsFile(leaving, 26).has_value());
}

} // namespace
