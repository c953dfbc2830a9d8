// Sample files of presets leaving and entering the plug-in, over temporary folder trees: export
// and transfer lists with rewritten records, bundle import with normalised names, kept and
// renamed files, and the samples-manager settings read from an actions file.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "basictools/Resources.h"
#include "jucevolmanelib/src/Preset/ISamplesManager.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "wrapperlib/src/actions/SampleExportHelper.h"

using namespace Volmane::WrapperLib;
using Volmane::JuceVolmaneLib::FileToImport;
using Volmane::JuceVolmaneLib::ISamplesManager;
using Volmane::JuceVolmaneLib::PresetData;
namespace fs = std::filesystem;

namespace {

std::string Record(const std::string& inText, int32_t inRoot = 0)
{
    return ISamplesManager::SaveAudioSampleToString(ISamplesManager::MakeAudioSample(inText, 0, inRoot));
}

std::string TextOf(const PresetData& inPreset, const std::string& inKey)
{
    return ISamplesManager::LoadAudioSampleFromString(inPreset.mTexts.at(inKey)).GetPath();
}

class SampleFiles : public testing::Test {
protected:
    SampleFiles()
    {
        mInfo.mSampleParams = {"SampleA", "SampleB"};
        mInfo.mProcessorParams = {"SampleAPath", "SampleBPath"};
        mInfo.mExportSubfolders = {"", "Oneshots"};
        mInfo.mSamplesFolder = (mHome.Path() / "Samples").generic_string();
        mPreset.mId.mBank = "Bank";
        fs::create_directories(mHome.Path() / "Samples");
    }
    void Put(const std::string& inRelative, const std::string& inContent)
    {
        const fs::path path = mHome.Path() / "Samples" / inRelative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << inContent;
    }
    std::string Sample(const std::string& inRelative) const { return (mHome.Path() / "Samples" / inRelative).generic_string(); }

    testsupport::TempHome mHome{"samplefiles"};
    SampleExportInfo mInfo;
    PresetData mPreset;
};

} // namespace

TEST(SampleNames, AppendNumberSuffix)
{
    EXPECT_EQ(AppendNumberSuffix("User/Pad.wav", 3), "User/Pad_3.wav");
    EXPECT_EQ(AppendNumberSuffix("/a/b/Pad", 1), "/a/b/Pad_1");
    EXPECT_EQ(AppendNumberSuffix("x.tar.gz", 2), "x.tar_2.gz");
}

TEST_F(SampleFiles, ExportRewritesRecordsAndListsTheFiles)
{
    mInfo.mIgnoreExportExt = {".sfz"};
    mInfo.mIgnoreExportFolders = {"Private/"};
    mPreset.mTexts["SampleA"] = Record("Factory/Bank/x.wav");
    mPreset.mTexts["SampleB"] = Record("User/y.wav");
    std::vector<SampleFileCopy> copies;
    PrepareSampleExport(mPreset, copies, mInfo, "", false);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0], (SampleFileCopy{Sample("Factory/Bank/x.wav"), "Factory/Bank/x.wav", mInfo.mSamplesFolder}));
    EXPECT_EQ(copies[1], (SampleFileCopy{Sample("User/y.wav"), "User/Oneshots/Bank/y.wav", mInfo.mSamplesFolder}));
    EXPECT_EQ(TextOf(mPreset, "SampleB"), "User/Oneshots/Bank/y.wav");

    // An absolute sample outside every root goes to User/<subfolder>/<bank>/ with no root; the
    // ignore lists leave out what they name.
    PresetData preset = mPreset;
    preset.mTexts["SampleA"] = Record("/elsewhere/kick.wav", -1);
    preset.mTexts["SampleB"] = Record("User/Private/z.wav");
    copies.clear();
    PrepareSampleExport(preset, copies, mInfo, "", false);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], (SampleFileCopy{"/elsewhere/kick.wav", "User/Bank/kick.wav", ""}));
    preset.mTexts["SampleA"] = Record("Factory/Bank/a.sfz");
    copies.clear();
    PrepareSampleExport(preset, copies, mInfo, "", false);
    EXPECT_TRUE(copies.empty());
    // In an in-app export a sample of the bank's own factory folder is exported anyway.
    PrepareSampleExport(preset, copies, mInfo, "", true);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].mDestination, "Factory/Bank/a.sfz");
}

TEST_F(SampleFiles, TransferListsEachFileOnce)
{
    mPreset.mTexts["SampleA"] = Record("User/y.wav");
    mPreset.mTexts["SampleB"] = Record("User/y.wav");
    std::vector<SampleFileCopy> copies;
    PrepareSampleTransfer(mPreset, copies, mInfo, "");
    const std::string root = fs::canonical(mHome.Path() / "Samples").generic_string();
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0], (SampleFileCopy{root + "/User/y.wav", "User/y.wav", root}));
    // An absolute sample goes to User/<bank>/ (no subfolder) and the record follows.
    mPreset.mTexts["SampleB"] = Record("/elsewhere/kick.wav", -1);
    copies.clear();
    PrepareSampleTransfer(mPreset, copies, mInfo, "");
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].mDestination, "User/Bank/kick.wav");
    EXPECT_EQ(TextOf(mPreset, "SampleB"), "User/Bank/kick.wav");
}

TEST_F(SampleFiles, BundleImportCases)
{
    struct Case {
        std::string mName;
        bool mFactoryPreset;
        std::string mRecord;     // the preset's record of SampleA
        std::string mBundlePath; // the bundle's file name
        std::string mExisting;   // files already there: "path=content;..."
        // Expected: the file's new name (absolute) or "" when the entry is dropped, and the record.
        std::string mTarget;
        std::string mNewRecord;
    };
    const std::vector<Case> cases = {
        {"new user sample", false, "Sub/a.wav", "Sub/./a.wav", "", "User/Bank/a.wav", "User/Bank/a.wav"},
        {"factory preset", true, "a.wav", "a.wav", "", "Factory/Bank/a.wav", "Factory/Bank/a.wav"},
        {"already in factory", false, "Factory/X/a.wav", "Factory\\X\\a.wav", "", "Factory/X/a.wav", "Factory/X/a.wav"},
        {"already placed", false, "User/Bank/a.wav", "User/Bank/a.wav", "", "User/Bank/a.wav", "User/Bank/a.wav"},
        {"same wav kept", false, "User/Bank/a.wav", "User/Bank/a.wav", "User/Bank/a.wav=OTHER", "", "User/Bank/a.wav"},
        {"other aif renamed", false, "User/Bank/a.aif", "User/Bank/a.aif", "User/Bank/a.aif=OTHER", "User/Bank/a_1.aif",
         "User/Bank/a_1.aif"},
        {"next free name", false, "User/Bank/a.aif", "User/Bank/a.aif",
         "User/Bank/a.aif=OTHER;User/Bank/a_1.aif=OTHER", "User/Bank/a_2.aif", "User/Bank/a_2.aif"},
        {"identical copy found", false, "User/Bank/a.aif", "User/Bank/a.aif",
         "User/Bank/a.aif=OTHER;User/Bank/a_1.aif=X;User/Bank/a_2.aif=MINE", "", "User/Bank/a_2.aif"},
        {"identical file kept", false, "User/Bank/a.aif", "User/Bank/a.aif", "User/Bank/a.aif=MINE", "",
         "User/Bank/a.aif"},
        {"moved and clashing", false, "x.aif", "x.aif", "User/Bank/x.aif=OTHER", "User/Bank/x_1.aif",
         "User/Bank/x_1.aif"},
    };
    for (const Case& c : cases) {
        fs::remove_all(mHome.Path() / "Samples");
        fs::create_directories(mHome.Path() / "Samples");
        std::string existing = c.mExisting;
        while (!existing.empty()) {
            const size_t end = existing.find(';');
            const std::string entry = existing.substr(0, end);
            Put(entry.substr(0, entry.find('=')), entry.substr(entry.find('=') + 1));
            existing = end == std::string::npos ? std::string() : existing.substr(end + 1);
        }
        PresetData preset = mPreset;
        preset.mId.mIsFactory = c.mFactoryPreset;
        preset.mTexts["SampleA"] = Record(c.mRecord);
        std::vector<FileToImport> files = {{"unrelated.wav", "U"}, {c.mBundlePath, "MINE"}};
        ResolveBundleSamples(preset, files, mInfo, "");
        if (c.mTarget.empty()) {
            EXPECT_EQ(files.size(), 1u) << c.mName;
        } else {
            ASSERT_EQ(files.size(), 2u) << c.mName;
            EXPECT_EQ(files[1].mFileName, Sample(c.mTarget)) << c.mName;
        }
        EXPECT_EQ(files[0].mFileName, "unrelated.wav") << c.mName;
        EXPECT_EQ(TextOf(preset, "SampleA"), c.mNewRecord) << c.mName;
    }
}

TEST_F(SampleFiles, BundleNamesNeverLeadOutOfTheSamplesFolder)
{
    testsupport::LogCapture log("LogInRelease 1\npreset error\n");
    for (const std::string& name : {std::string("../../evil.wav"), std::string("/etc/evil.wav"),
                                    std::string("User/../../evil.wav")}) {
        PresetData preset = mPreset;
        preset.mTexts["SampleA"] = Record(name);
        std::vector<FileToImport> files = {{name, "X"}};
        ResolveBundleSamples(preset, files, mInfo, "");
        EXPECT_TRUE(files.empty()) << name;
    }
    // Nor does the preset's bank name.
    PresetData preset = mPreset;
    preset.mId.mBank = "../../..";
    preset.mTexts["SampleA"] = Record("a.wav");
    std::vector<FileToImport> files = {{"a.wav", "X"}};
    ResolveBundleSamples(preset, files, mInfo, "");
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(log.With("Bundle sample refused").size(), 4u);
}

TEST_F(SampleFiles, SettingsReadFromAnActionsFile)
{
    testsupport::LogCapture log("LogInRelease 1\ndescription error\n");
    testsupport::TempFolder resources("sampleres");
    resources.Write("inc_actions.xml",
                    "<rootnode><constants><string name=\"P\" value=\"SampleB\"/></constants>"
                    "<samplesmanager extension=\".aif\"><sample param=\"${P}\" processor_param=\"X\"/></samplesmanager>"
                    "</rootnode>");
    Volmane::Resources::GetInstance()->AddNewResourcesPath(resources.String() + "/");
    const std::string path = resources.Write("Dunmere_actions.xml",
                                             "<rootnode syntax_version=\"2\"><xmlfile_actions filename=\"missing.xml\"/>"
                                             "<xmlfile_actions filename=\"inc_actions.xml\"/>"
                                             "<xmlfile_actions filename=\"never_read.xml\"/>"
                                             "<param_forcer val=\"1\"/></rootnode>")
                                 .string();
    const std::optional<SampleExportInfo> info = SampleExportHelper::ReadActionsFile(path, 26);
    ASSERT_TRUE(info.has_value());
    EXPECT_THAT(info->mSampleParams, testing::ElementsAre("SampleB"));
    EXPECT_EQ(info->mSamplesFolder, ISamplesManager::GetSamplesFolder("Dunmere"));
    // The include that cannot be found is logged; once found, later includes are not read.
    EXPECT_EQ(log.With("missing.xml").size(), 1u);
    EXPECT_TRUE(log.With("never_read.xml").empty());

    // Two nodes: the second wins. No node: nothing.
    const std::string two = resources.Write("two_actions.xml",
                                            "<rootnode><samplesmanager><sample param=\"A\" processor_param=\"B\"/>"
                                            "</samplesmanager><samplesmanager><sample param=\"C\" processor_param=\"D\"/>"
                                            "</samplesmanager></rootnode>")
                                .string();
    EXPECT_THAT(SampleExportHelper::ReadActionsFile(two, 26)->mSampleParams, testing::ElementsAre("C"));
    EXPECT_FALSE(SampleExportHelper::ReadActionsFile(resources.Write("none.xml", "<rootnode/>").string(), 26));
    EXPECT_FALSE(SampleExportHelper::ReadActionsFile(resources.Write("bad.xml", "<other/>").string(), 26));
    EXPECT_EQ(log.With("[XML] Error on parse file ").size(), 1u);
    Volmane::Resources::DestroyInstance();
}
