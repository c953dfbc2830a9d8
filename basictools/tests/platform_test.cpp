#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <thread>

#include "basictools/CException.h"
#include "basictools/platform/Platform.h"

using namespace Volmane::platform;

TEST(Platform, LongThreadNameIsCutTo15BytesAndVisibleInProc)
{
    std::string seen;
    std::thread t([&] {
        SetThreadName("Quillon Scheduler");
        std::ifstream comm("/proc/self/task/" + std::to_string(CurrentThreadId()) + "/comm");
        std::getline(comm, seen);
    });
    t.join();
    EXPECT_EQ(seen, "Quillon Schedul");
}

TEST(Platform, LibraryNamesMapToLinuxFiles)
{
    const std::pair<const char*, const char*> cases[] = {
        {"libsndfile-2", "libsndfile.so.1"},
        {"libsndfile-2.dll", "libsndfile.so.1"},
        {"sqlite", "libsqlite3.so.0"},
        {"/opt/x/sqlite.dll", "/opt/x/libsqlite3.so.0"},
        {"halvernvProcessor", "libhalvernvProcessor.so"},
        {"libMTS.so", "libMTS.so"},
    };
    for (auto& [in, out] : cases)
        EXPECT_EQ(SharedLibraryFileName(in), out) << in;
}

TEST(Platform, MissingLibraryGivesLoaderText)
{
    std::string error;
    EXPECT_EQ(LibraryOpen("/nonexistent/libnothing.so", error), nullptr);
    EXPECT_NE(error.find("libnothing.so"), std::string::npos);
}

TEST(Platform, KnownFoldersFollowXdgVariables)
{
    setenv("XDG_CONFIG_HOME", "/tmp/cfg/", 1);
    setenv("XDG_DESKTOP_DIR", "/tmp/desk", 1);
    std::string out;
    ASSERT_TRUE(GetKnownFolder(KnownFolder::RoamingAppData, out));
    EXPECT_EQ(out, "/tmp/cfg");
    ASSERT_TRUE(GetKnownFolder(KnownFolder::Desktop, out));
    EXPECT_EQ(out, "/tmp/desk");
}

TEST(Platform, ModulePathIsAbsolute)
{
    const std::string p = GetModulePathOf(reinterpret_cast<const void*>(&GetExecutablePath));
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.front(), '/');
    EXPECT_EQ(p, GetExecutablePath());
}

TEST(CException, TextIsMessageLocationAndLine)
{
    EXPECT_STREQ(Volmane::CException("Invalid index", "Foo", 154).what(), "Invalid index(Foo:154)");
}
