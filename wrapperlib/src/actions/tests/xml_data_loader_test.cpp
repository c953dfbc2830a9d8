// The XML data loader: files chosen by item, the 6-byte connection matrix written into the data
// parameter, and every kind of faulty file handled without an exception.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basictools/Resources.h"
#include "testsupport/LogCapture.h"
#include "wrapperlib/src/actions/XMLDataLoader.h"
#include "wrapperlib/src/actions/tests/ActionTestSupport.h"

using namespace action_test;

namespace {

std::string Matrix(const std::string& inDests)
{
    return "<rootnode>" + inDests + "</rootnode>";
}

class XmlDataLoaderTest : public testing::Test {
protected:
    XmlDataLoaderTest()
    {
        BuildTable(mArray, kMainInstrumentKey,
                   {Discrete("Algo", {"a", "b", "c", "d"}), Data("Matrix", 6), Continuous("Level")}, {});
        mController.SetSlot(0, kMainInstrumentKey);
        mResources.Write("algos/a0.xml", Matrix("<dest id=\"2\"><src id=\"1\"/><src id=\"6\"/></dest>"));
        mResources.Write("algos/a1.xml", Matrix("<dest id=\"0\"><src id=\"1\"/></dest>"));
        mResources.Write("algos/a2.xml", Matrix(""));
        mResources.Write("algos/a3.xml", Matrix("<dest id=\"7\"><src id=\"6\"/></dest><other/>"));
        Volmane::Resources::GetInstance()->AddNewResourcesPath(mResources.String() + "/");
    }
    ~XmlDataLoaderTest() override
    {
        Volmane::Resources::DestroyInstance();
        InstrumentParamDescArray::DestroyInstance();
    }

    uint32_t Id(const std::string& inName) const { return mController.Id(0, inName); }
    std::string Load(const std::vector<std::string>& inPaths)
    {
        std::string children;
        for (const std::string& path : inPaths)
            children += "<child path=\"" + path + "\"/>";
        return mReader.Load("<xml_data_loader src=\"Algo\" dest=\"Matrix\">" + children + "</xml_data_loader>");
    }
    std::vector<uint8_t> Written() const
    {
        const std::vector<FakeController::Write> writes = mController.WritesOf(Id("Matrix"));
        if (writes.empty())
            return {};
        EXPECT_EQ(writes.back().mOrigin, XMLDataLoader::kWriteSource);
        const ParamValue& value = writes.back().mValue;
        return std::vector<uint8_t>(value.GetData(), value.GetData() + value.GetSize());
    }
    size_t WriteCount() const { return mController.WritesOf(Id("Matrix")).size(); }

    testsupport::LogCapture mLog{"LogInRelease 1\ndescription error\nmidi error\n"};
    testsupport::TempFolder mFolder{"xmlloader"};
    testsupport::TempFolder mResources{"xmlloader_res"};
    InstrumentParamDescArray& mArray = *InstrumentParamDescArray::GetInstance();
    FakeController mController{mArray};
    ActionsReader mReader{mController, mFolder};
};

} // namespace

TEST_F(XmlDataLoaderTest, TheExampleMatrix)
{
    ASSERT_EQ(Load({"algos/a0.xml", "algos/a1.xml", "algos/a2.xml", "algos/a3.xml"}), "");
    mController.Change(Id("Algo"), 0.f);
    // dest 2 with sources 1 and 6: bits 12 and 17.
    EXPECT_EQ(Written(), (std::vector<uint8_t>{0x00, 0x10, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(mController.Value(Id("Matrix")), -1.f); // it holds data now
}

TEST_F(XmlDataLoaderTest, ItemsChooseTheirFiles)
{
    ASSERT_EQ(Load({"algos/a0.xml", "algos/a1.xml", "algos/a2.xml", "algos/a3.xml"}), "");
    const std::vector<uint8_t> first = {0x00, 0x10, 0x02, 0, 0, 0};
    const std::vector<uint8_t> second = {0x01, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> last = {0, 0, 0, 0, 0, 0x80}; // bit 47
    const std::vector<std::pair<float, std::vector<uint8_t>>> cases = {
        {0.f, first}, {0.24f, first}, {0.25f, second}, {0.5f, std::vector<uint8_t>(6, 0)}, {0.99f, last}, {1.f, last}};
    for (const auto& [value, bytes] : cases) {
        mController.Change(Id("Algo"), value);
        EXPECT_EQ(Written(), bytes) << value;
    }
    // The same value twice reads the file once.
    const size_t writes = WriteCount();
    mController.Change(Id("Algo"), 1.f);
    EXPECT_EQ(WriteCount(), writes);
}

TEST_F(XmlDataLoaderTest, FaultyFilesWriteNothing)
{
    mResources.Write("algos/noid.xml", Matrix("<dest><src id=\"1\"/></dest>"));
    mResources.Write("algos/text.xml", Matrix("<dest id=\"x\"><src id=\"1\"/></dest>"));
    mResources.Write("algos/root.xml", "<other><dest id=\"1\"/></other>");
    std::filesystem::create_directories(mResources.Path() / "algos" / "folder.xml");
    ASSERT_EQ(Load({"algos/noid.xml", "algos/text.xml", "algos/folder.xml", "algos/root.xml"}), "");

    struct Case {
        float mValue;
        const char* mLogged;
    };
    for (const Case& c : {Case{0.f, nullptr}, Case{0.3f, "[XML] Error on parse XML data file "},
                          Case{0.6f, " Error on opening XML file : algorithm = "},
                          Case{0.9f, " Error on opening XML file : algorithm = "}}) {
        mLog.Clear();
        EXPECT_NO_THROW(mController.Change(Id("Algo"), c.mValue));
        EXPECT_EQ(WriteCount(), 0u) << c.mValue;
        if (c.mLogged != nullptr)
            EXPECT_EQ(mLog.With(c.mLogged).size(), 1u) << c.mValue;
        else
            EXPECT_TRUE(mLog.Lines().empty());
    }
}

TEST_F(XmlDataLoaderTest, EveryEntryOutsideTheMatrixIsRefused)
{
    for (const char* entry : {"<dest id=\"-1\"><src id=\"1\"/></dest>", "<dest id=\"8\"><src id=\"1\"/></dest>",
                                     "<dest id=\"0\"><src id=\"0\"/></dest>", "<dest id=\"7\"><src id=\"7\"/></dest>",
                                     "<dest id=\"100000\"><src id=\"1\"/></dest>"}) {
        mResources.Write("algos/bad.xml", Matrix(entry + std::string("<dest id=\"1\"><src id=\"1\"/></dest>")));
        mReader.Slot().mParamActions.clear();
        ASSERT_EQ(Load({"algos/bad.xml", "algos/a0.xml", "algos/a1.xml", "algos/a2.xml"}), "");
        mController.Change(Id("Algo"), 0.25f);
        mController.mWrites.clear();
        mController.Change(Id("Algo"), 0.f);
        EXPECT_EQ(WriteCount(), 0u) << entry;
        EXPECT_EQ(mLog.With("outside the connection matrix").size(), 1u) << entry;
        mLog.Clear();
    }
}

TEST_F(XmlDataLoaderTest, AFileGoneSinceCreationIsReported)
{
    mResources.Write("algos/gone.xml", Matrix(""));
    ASSERT_EQ(Load({"algos/gone.xml", "algos/a0.xml", "algos/a1.xml", "algos/a2.xml"}), "");
    std::filesystem::remove(mResources.Path() / "algos" / "gone.xml");
    mController.Change(Id("Algo"), 0.f);
    EXPECT_EQ(WriteCount(), 0u);
    EXPECT_EQ(mLog.With("[XML] Error on parse algorithm file ").size(), 1u);
}

TEST_F(XmlDataLoaderTest, ReaderRefusals)
{
    struct Case {
        std::string mBody;
        std::string mMessage;
    };
    const std::vector<Case> cases = {
        {"<xml_data_loader dest=\"Matrix\"/>", "Attribute (src) required not defined"},
        {"<xml_data_loader src=\"Algo\"/>", "Attribute (dest) required not defined"},
        {"<xml_data_loader src=\"Level\" dest=\"Matrix\"/>", "[XMLDataLoader] SrcParam must be discrete: Level"},
        {"<xml_data_loader src=\"Nope\" dest=\"Matrix\"/>", "[XMLDataLoader] SrcParam must be discrete: "},
        {"<xml_data_loader src=\"Algo\" dest=\"Matrix\"><kid/></xml_data_loader>", "[XMLDataLoader] Unknown node kid"},
        {"<xml_data_loader src=\"Algo\" dest=\"Matrix\"><child/></xml_data_loader>",
         "Attribute (path) required not defined"},
        // Only the files found count; names leading out of the resource folders are never found.
        {"<xml_data_loader src=\"Algo\" dest=\"Matrix\"><child path=\"algos/a0.xml\"/><child path=\"missing.xml\"/>"
         "<child path=\"../xmlloader_res/algos/a1.xml\"/><child path=\"/etc/hostname\"/></xml_data_loader>",
         "[XMLDataLoader] Number of child:  1 != Numbers of param values: 4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mReader.Load(c.mBody), c.mMessage) << c.mBody;
}
