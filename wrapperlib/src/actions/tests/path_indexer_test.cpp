// The root folders of samples and the path texts: normalisation, canonical forms over real
// folders, the 16 slots.
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"
#include "wrapperlib/src/actions/FilePathIndexer.h"

using namespace Volmane::WrapperLib;
namespace fs = std::filesystem;

TEST(SamplePaths, LexicallyNormalPath)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a/b/../../../d", "../d"}, {"a/./b/", "a/b"},     {".", "."},         {"", ""},
        {"/x/./Pads/..", "/x"},     {"\\x\\y\\", "/x/y"},  {"a//b", "a/b"},    {"../../a", "../../a"},
        {"/", "/"},                 {"a/..", ""},          {"/a/b/c/../d", "/a/b/d"},
    };
    for (const auto& [text, normal] : cases)
        EXPECT_EQ(LexicallyNormalPath(text), normal) << text;
}

TEST(SamplePaths, WeaklyCanonicalPathOverRealFolders)
{
    testsupport::TempFolder folder("canonical");
    fs::create_directories(folder.Path() / "real" / "inner");
    fs::create_directory_symlink(folder.Path() / "real", folder.Path() / "link");
    const std::string real = fs::canonical(folder.Path() / "real").generic_string();

    // Links resolved in the part that exists; the two missing elements kept, normalised.
    EXPECT_EQ(WeaklyCanonicalPath((folder.Path() / "link" / "inner" / "no" / "." / "file.wav").string()),
              real + "/inner/no/file.wav");
    EXPECT_EQ(WeaklyCanonicalPath((folder.Path() / "link" / "inner").string() + "/"), real + "/inner");
    // Nothing exists: an absolute text stays, a relative one goes behind the working folder.
    EXPECT_EQ(WeaklyCanonicalPath("/no-such-root-folder/a/../b"), "/no-such-root-folder/b");
    testsupport::ScopedWorkingFolder working(folder.Path() / "real");
    EXPECT_EQ(WeaklyCanonicalPath("missing/x.wav"), real + "/missing/x.wav");
    EXPECT_EQ(WeaklyCanonicalPath(""), "");
}

TEST(SamplePaths, RootSlots)
{
    FilePathIndexer indexer;
    int32_t index = 99;
    // Written with backslashes and a trailing separator, or not: the same root, counted once.
    ASSERT_TRUE(indexer.AddPath("\\data\\Samples\\", index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(indexer.AddPath("/data/Samples", index));
    EXPECT_EQ(index, 0);
    ASSERT_TRUE(indexer.AddPath("/data/Samples/./Pads/..", index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(indexer.GetCount(), 1);
    // An empty text names the first free slot and takes nothing.
    ASSERT_TRUE(indexer.AddPath("", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(indexer.GetCount(), 1);

    for (int32_t i = 1; i < FilePathIndexer::kCapacity; ++i) {
        ASSERT_TRUE(indexer.AddPath("/root" + std::to_string(i), index));
        EXPECT_EQ(index, i);
    }
    // The seventeenth distinct root is refused.
    EXPECT_FALSE(indexer.AddPath("/root17", index));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(indexer.GetCount(), 16);

    // Clearing a slot frees it for the next new root; clearing a free slot changes nothing.
    EXPECT_TRUE(indexer.SetRoot(3, ""));
    EXPECT_EQ(indexer.GetCount(), 15);
    EXPECT_TRUE(indexer.SetRoot(3, ""));
    EXPECT_EQ(indexer.GetCount(), 15);
    ASSERT_TRUE(indexer.AddPath("/again", index));
    EXPECT_EQ(index, 3);
    EXPECT_EQ(indexer.GetCount(), 16);
    // Replacing a used slot keeps the count; giving a free slot a text raises it.
    EXPECT_TRUE(indexer.SetRoot(3, "/other"));
    EXPECT_EQ(indexer.GetCount(), 16);
    EXPECT_TRUE(indexer.SetRoot(5, ""));
    EXPECT_TRUE(indexer.SetRoot(5, "/five/"));
    EXPECT_EQ(indexer.GetCount(), 16);
    std::string text;
    EXPECT_EQ(indexer.GetRootText(5, text), eSuccess);
    EXPECT_EQ(text, "/five");

    EXPECT_FALSE(indexer.SetRoot(-1, "/x"));
    EXPECT_FALSE(indexer.SetRoot(16, "/x"));
    EXPECT_FALSE(indexer.SetRoot(1, std::string(261, 'x')));
}

TEST(SamplePaths, RootTextsAndLimits)
{
    FilePathIndexer indexer;
    std::string text;
    for (const int32_t slot : {-1, 0, 16})
        EXPECT_EQ(indexer.GetRootText(slot, text), ePathNotInIndexer) << slot;
    int32_t index = 0;
    EXPECT_FALSE(indexer.AddPath("/" + std::string(258, 'x'), index));
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(indexer.AddPath("/" + std::string(257, 'x'), index));

    EXPECT_EQ(FilePathIndexer::GetErrorText(eSuccess), "Success");
    EXPECT_EQ(FilePathIndexer::GetErrorText(ePathTooLong), "Path to sample file is too long");
    EXPECT_EQ(FilePathIndexer::GetErrorText(eInvalidFileName), "Invalid filename format");
    EXPECT_EQ(FilePathIndexer::GetErrorText(42), "");
}
