#include <gtest/gtest.h>

#include <string>

#include "basictools/DynamicLibrary.h"
#include "basictools/platform/Platform.h"

TEST(DynamicLibrary, LoadsASystemLibraryAndFreesIt)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.Open("libm.so.6")) << library.GetLastError();
    EXPECT_TRUE(library.IsLoaded());
    EXPECT_EQ(library.GetLastError(), "");
    std::string error;
    auto* cosine = reinterpret_cast<double (*)(double)>(
        Volmane::platform::LibrarySymbol(library.GetHandle(), "cos", error));
    ASSERT_NE(cosine, nullptr) << error;
    EXPECT_EQ(cosine(0.0), 1.0);
    library.Close();
    EXPECT_FALSE(library.IsLoaded());
}

TEST(DynamicLibrary, FailuresKeepTheLoadersText)
{
    struct Case {
        const char* path;
        const char* inError; // part of the expected error text
    };
    const Case cases[] = {
        {"/nonexistent/folder/libnothing.so", "/nonexistent/folder/libnothing.so"},
        // Named the Windows way: looked for under the Linux file name.
        {"/nonexistent/folder/nothing.dll", "/nonexistent/folder/libnothing.so"},
        {"", "2"},
        {nullptr, "2"},
    };
    for (const Case& c : cases) {
        DynamicLibrary library;
        ASSERT_TRUE(library.Open("libm.so.6"));
        EXPECT_FALSE(library.Open(c.path)) << (c.path ? c.path : "null");
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_NE(library.GetLastError().find(c.inError), std::string::npos) << library.GetLastError();
        library.Close();
        EXPECT_EQ(library.GetLastError(), "");
    }
}
