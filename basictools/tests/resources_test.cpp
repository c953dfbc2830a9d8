// Resources on real temporary folder trees: every candidate folder gets the file, then the
// files are removed one by one, so each lookup shows which candidate comes next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

namespace fs = std::filesystem;
using Volmane::Resources;

namespace {

void Touch(const std::string& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "x";
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

// A development tree, an installed data tree and a working folder, all under one
// temporary folder; HOME and XDG_* point into it.
class ResourcesTest : public testing::Test {
protected:
    void SetUp() override
    {
        base = home.String();
        module = base + "/a/wc/build/bin/Halvern V.so";
        programData = base + "/home";
        cwd = base + "/c1/c2/cwd";
        fs::create_directories(cwd);
        home.Env().Set("XDG_DATA_HOME", programData);
        // The relative entry is invalid and must not make the working folder searched.
        home.Env().Set("XDG_DATA_DIRS", base + "/sys1:relative:" + base + "/sys2/");
        workingFolder.emplace(cwd);
    }

    Resources Make(bool searchWorkingFolder) { return Resources(module, programData, searchWorkingFolder); }

    testsupport::TempHome home{"resources_test"};
    std::optional<testsupport::ScopedWorkingFolder> workingFolder; // gone before the folder
    std::string base, module, programData, cwd;
};

TEST_F(ResourcesTest, FindFileWalksTheCandidatesInOrderAndTheFirstMatchWins)
{
    for (const bool searchWorkingFolder : {true, false}) {
        SCOPED_TRACE(searchWorkingFolder ? "working folder searched" : "working folder not searched");
        std::vector<std::string> expected = {
            base + "/a/wc/build/bin/",
            base + "/a/wc/build/bin/resources/",
            base + "/a/wc/build/resources/",
            base + "/a/wc/build/",
            "",
            base + "/a/wc/data/resources/",
            base + "/home/Volmane/Halvern V/",
            base + "/home/Volmane/Halvern V/resources/",
            base + "/sys1/Volmane/Halvern V/",
            base + "/sys1/Volmane/Halvern V/resources/",
            base + "/sys2/Volmane/Halvern V/",
            base + "/sys2/Volmane/Halvern V/resources/",
        };
        for (const std::string& folder : expected)
            Touch((folder.empty() ? cwd + "/" : folder) + "gui/main.xml");
        Touch(cwd + "/relative/Volmane/Halvern V/gui/main.xml");
        if (!searchWorkingFolder)
            expected.erase(expected.begin() + 4);

        Resources resources(module, programData, searchWorkingFolder);
        resources.Initialise();
        EXPECT_EQ(resources.GetProductName(), "Halvern V");
        for (const std::string& folder : expected) {
            std::string found = "unchanged";
            ASSERT_TRUE(resources.FindFile("gui/main.xml", found, false));
            EXPECT_EQ(found, folder);
            fs::remove((folder.empty() ? cwd + "/" : folder) + "gui/main.xml");
        }
        std::string found = "unchanged";
        EXPECT_FALSE(resources.FindFile("gui/main.xml", found, false));
        EXPECT_EQ(found, "unchanged");
        fs::remove(cwd + "/gui/main.xml");
    }
}

TEST_F(ResourcesTest, TheBuildsSwitchDecidesWhetherTheWorkingFolderIsSearched)
{
    Touch(cwd + "/only-here.xml");
    Resources resources; // this test program's own module and folders
    resources.Initialise();
    std::string found = "unchanged";
#ifdef VOLMANE_SEARCH_WORKING_FOLDER
    EXPECT_TRUE(resources.FindFile("only-here.xml", found, false));
    EXPECT_EQ(found, "");
#else
    EXPECT_FALSE(resources.FindFile("only-here.xml", found, false));
#endif
}

TEST_F(ResourcesTest, PrimaryFolderIsSearchedFirst)
{
    Resources resources = Make(false);
    resources.Initialise();
    Touch(base + "/a/wc/build/bin/log.conf");
    Touch(base + "/primary/log.conf");

    std::string found;
    ASSERT_TRUE(resources.FindFile("log.conf", found, false));
    EXPECT_EQ(found, base + "/a/wc/build/bin/");

    resources.SetResourcesFolder(base + "/primary");
    EXPECT_EQ(resources.GetResourcesFolder(), base + "/primary/");
    ASSERT_TRUE(resources.FindFile("log.conf", found, false));
    EXPECT_EQ(found, base + "/primary/");

    resources.SetResourcesFolder(base + "/primary/");
    EXPECT_EQ(resources.GetResourcesFolder(), base + "/primary/");
}

TEST_F(ResourcesTest, AddNewResourcesPathPutsTheFolderInFrontOnce)
{
    Resources resources = Make(false);
    Touch(base + "/a/wc/build/bin/x.xml");
    Touch(base + "/addA/x.xml");
    Touch(base + "/addC/x.xml");

    std::string found;
    resources.AddNewResourcesPath(base + "/addA");
    resources.AddNewResourcesPath(base + "/addC");
    ASSERT_TRUE(resources.FindFile("x.xml", found, false));
    EXPECT_EQ(found, base + "/addC/");
    resources.AddNewResourcesPath(base + "/addA/");
    EXPECT_EQ(resources.GetResourcesFolder(), base + "/addA/");
    ASSERT_TRUE(resources.FindFile("x.xml", found, false));
    EXPECT_EQ(found, base + "/addA/");

    // The list is now addA, addC, then the computed folders.
    fs::remove(base + "/addA/x.xml");
    ASSERT_TRUE(resources.FindFile("x.xml", found, false));
    EXPECT_EQ(found, base + "/addC/");

    // The miss report lists every folder of the list once, addA first.
    testsupport::LogCapture log("LogInRelease 1\ndescription debug\n");
    EXPECT_FALSE(resources.FindFile("missing.xml", found, true));
    const auto lines = log.With("[CONF] File not found on ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("warning"), std::string::npos) << lines[0];
    const std::string report = lines[0].substr(lines[0].find("[CONF] File not found on "));
    EXPECT_EQ(report.find("[CONF] File not found on " + base + "/addA/missing.xml\n" + base + "/addC/missing.xml\n" +
                          base + "/a/wc/build/bin/missing.xml\n"),
              0u)
        << report;
    EXPECT_EQ(Occurrences(report, base + "/addA/missing.xml"), 1u) << report;
}

TEST_F(ResourcesTest, AbsoluteNamesOnlyHaveToExist)
{
    Resources resources = Make(false);
    resources.Initialise();
    const std::string existing = base + "/abs/file.xml";
    Touch(existing);

    testsupport::LogCapture log("LogInRelease 1\ndescription debug\n");
    std::string found = "stale";
    EXPECT_TRUE(resources.FindFile(existing, found, true));
    EXPECT_EQ(found, "");
    EXPECT_TRUE(log.Lines().empty());

    found = "stale";
    EXPECT_FALSE(resources.FindFile(base + "/abs/none.xml", found, true));
    EXPECT_EQ(found, "");
    EXPECT_FALSE(resources.FindFile(base + "/abs/quiet.xml", found, false));
    const auto warned = log.With("[CONF] File not found: " + base + "/abs/none.xml");
    const auto quiet = log.With("[CONF] File not found: " + base + "/abs/quiet.xml");
    ASSERT_EQ(warned.size(), 1u);
    ASSERT_EQ(quiet.size(), 1u);
    EXPECT_NE(warned[0].find("warning"), std::string::npos) << warned[0];
    EXPECT_NE(quiet[0].find("info"), std::string::npos) << quiet[0];
    EXPECT_TRUE(log.With("File found on").empty());
}

TEST_F(ResourcesTest, ProductNameComesFromTheModuleFile)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/x/Halvern V.vst3", "Halvern V"},
        {"/x/Halvern V.vst3/Contents/x86_64-linux/Halvern V.so", "Halvern V"},
        {"/x/Sonderhall 3.so", "Sonderhall 4"},
        {"/x/Sonderhall 3", "Sonderhall 4"},
        {"/x.d/plain", "plain"},
        {"", ""},
    };
    for (const auto& [path, product] : cases)
        EXPECT_EQ(Resources(path, programData, false).GetProductName(), product) << path;
}

TEST_F(ResourcesTest, InstalledBundleAndDataFoldersAreSearched)
{
    const std::string bundle = base + "/inst/Halvern V.vst3/Contents";
    module = bundle + "/x86_64-linux/Halvern V.so";
    Touch(bundle + "/Resources/Halvern V/resources/gui/main.xml");
    Touch(base + "/sys1/Volmane/Halvern V/gui/main.xml");
    Touch(bundle + "/Resources/Shared/x86_64-linux/libsndfile.so.1");
    Touch(base + "/sys2/Volmane/Shared/x86_64-linux/libsndfile.so.1");
    fs::create_directories(base + "/sys1/Volmane/Shared");

    Resources resources = Make(false);
    resources.Initialise();
    std::string found;
    ASSERT_TRUE(resources.FindFile("gui/main.xml", found, false));
    EXPECT_EQ(found, bundle + "/Resources/Halvern V/resources/");
    EXPECT_EQ(resources.FindSharedLibraryFolder("libsndfile-2"), bundle + "/Resources/Shared/x86_64-linux");
    EXPECT_EQ(resources.FindSharedFolder(), bundle + "/Resources/Shared/");
}

TEST_F(ResourcesTest, SharedLibraryFolderCandidatesInOrder)
{
    Resources resources = Make(true);
    resources.SetResourcesFolder(base + "/p1/p2/res");
    const std::string lib = "/x86_64-linux/libsndfile.so.1";
    const std::vector<std::pair<std::string, std::string>> candidates = {
        {base + "/p1/p2/res/../Shared" + lib, base + "/p1/p2/res/../Shared/x86_64-linux"},
        {cwd + "/libsndfile.so.1", "./"},
        {base + "/a/wc/Shared" + lib, base + "/a/wc/Shared/x86_64-linux"},
        {base + "/Shared" + lib, base + "/a/wc/../../Shared/x86_64-linux"},
        {base + "/p1/Shared" + lib, base + "/p1/p2/res/../../Shared/x86_64-linux"},
        {base + "/home/Volmane/Shared" + lib, base + "/home/Volmane/Shared/x86_64-linux"},
        {base + "/sys1/Volmane/Shared" + lib, base + "/sys1/Volmane/Shared/x86_64-linux"},
    };
    for (const auto& [file, folder] : candidates)
        Touch(file);
    for (const auto& [file, folder] : candidates) {
        EXPECT_EQ(resources.FindSharedLibraryFolder("libsndfile-2"), folder);
        EXPECT_EQ(resources.GetSharedLibraryPath("libsndfile-2"), folder + "/libsndfile.so.1");
        EXPECT_EQ(resources.GetSharedLibraryLoadPath("libsndfile-2"), folder + "/libsndfile.so.1");
        fs::remove(file);
    }
    try {
        resources.FindSharedLibraryFolder("libsndfile-2");
        ADD_FAILURE() << "no folder holds the library";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR : unable to find libsndfile-2 folder");
    }
    EXPECT_THROW(resources.GetSharedLibraryPath("libsndfile-2"), std::runtime_error);
    // Nothing in the product's folders: the system loader searches by the bare file name.
    EXPECT_EQ(resources.GetSharedLibraryLoadPath("libsndfile-2"), "libsndfile.so.1");
    EXPECT_EQ(resources.GetSharedLibraryLoadPath("sqlite"), "libsqlite3.so.0");
}

TEST_F(ResourcesTest, WithoutResourcesFolderLibrariesComeFromTheTreeAndNeverFromTheWorkingFolder)
{
    Touch(base + "/a/wc/data/Shared/x86_64-linux/libsqlite3.so.0");
    // Relative to the working folder: "./" and "../../Shared/".
    Touch(cwd + "/libsndfile.so.1");
    Touch(base + "/c1/Shared/x86_64-linux/libsndfile.so.1");

    Resources shipped = Make(false);
    EXPECT_EQ(shipped.FindSharedLibraryFolder("sqlite"), base + "/a/wc/data/Shared/x86_64-linux");
    EXPECT_THROW(shipped.FindSharedLibraryFolder("libsndfile-2"), std::runtime_error);

    Resources test = Make(true);
    EXPECT_EQ(test.FindSharedLibraryFolder("libsndfile-2"), "./");
    fs::remove(cwd + "/libsndfile.so.1");
    EXPECT_EQ(test.FindSharedLibraryFolder("libsndfile-2"), "../../Shared/x86_64-linux");
}

TEST_F(ResourcesTest, SharedFolderPrefersTheDevelopmentTree)
{
    Resources resources = Make(false);
    fs::create_directories(base + "/a/wc/data/Shared");
    fs::create_directories(base + "/sys2/Volmane/Shared");
    EXPECT_EQ(resources.FindSharedFolder(), base + "/a/wc/data/Shared/");
    EXPECT_EQ(resources.GetImagesPacksFolder(), base + "/a/wc/data/Shared//images/kv8_images/packs");
    fs::remove_all(base + "/a/wc/data/Shared");
    EXPECT_EQ(resources.FindSharedFolder(), base + "/sys2/Volmane/Shared/");
    fs::remove_all(base + "/sys2/Volmane/Shared");
    try {
        resources.FindSharedFolder();
        ADD_FAILURE() << "no shared folder exists";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "ERROR : unable to find Shared folder");
    }
}

TEST_F(ResourcesTest, UnsetResourcesFolderIsReported)
{
    Resources resources = Make(false);
    testsupport::LogCapture log("LogInRelease 1\ndescription debug\n");
    EXPECT_EQ(resources.GetResourcesFolder(), "");
    EXPECT_EQ(log.With("Resources Folder not yet defined").size(), 1u);
}

TEST(Resources, DataParentFolder)
{
    struct Case {
        const char* path;
        bool answer;
        const char* folder;
    };
    const Case cases[] = {
        {"/a/data/file.xml", true, "/a"},
        {"/a/data//file.xml", true, "/a"},
        {"/a/b/file.xml", false, "/a/b"},
        {"/a/database/file.xml", false, "/a/database"},
        {"file.xml", false, ""},
    };
    for (const Case& c : cases) {
        std::string folder = "stale";
        EXPECT_EQ(Resources::FindDataParentFolder(c.path, folder), c.answer) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
    }
}

TEST(Resources, TestBinariesAreRecognisedByModuleName)
{
    struct Case {
        const char* module;
        bool framework;
        bool wrapper;
    };
    const Case cases[] = {
        {"/b/jucevolmanelibtests", true, false},
        {"/b/libjucevolmanelibtests.so", true, false},
        {"/b/wrapperlibtests", false, true},
        {"/b/libwrapperlibtests.so", false, true},
        {"/b/Halvern V.so", false, false},
    };
    for (const Case& c : cases) {
        Resources resources(c.module, std::nullopt, false);
        EXPECT_EQ(resources.IsFrameworkTestBinary(), c.framework) << c.module;
        EXPECT_EQ(resources.IsWrapperTestBinary(), c.wrapper) << c.module;
    }
}

TEST(Resources, ModulePathsAreThisProgramsFile)
{
    // The tool library is linked statically into this test program.
    const std::string module = GetDyLibFullPath();
    ASSERT_FALSE(module.empty());
    EXPECT_EQ(module.front(), '/');
    EXPECT_EQ(module, fs::canonical("/proc/self/exe").string());
    EXPECT_EQ(GetHostFullPath(), module);
    EXPECT_EQ(Resources::GetInstance()->GetProductName(), fs::path(module).stem().string());
}

} // namespace
