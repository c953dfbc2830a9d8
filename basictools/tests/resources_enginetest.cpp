// The engine's own copy of Resources: no folder list, but the same shared-library search.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "basictools/Resources.h"
#include "testsupport/ScopedEnv.h"
#include "testsupport/TempFolder.h"

#ifndef VOLMANE_ENGINE_BUILD
#error "this test must be built against the engine variant of the tool library"
#endif

namespace fs = std::filesystem;

TEST(EngineResources, SharedLibrariesUseTheSameCandidates)
{
    const testsupport::TempFolder folder("engine_resources");
    const std::string base = folder.String();
    testsupport::ScopedEnv env;
    env.Set("XDG_DATA_DIRS", base + "/sys");
    const std::string dev = base + "/wc/data/Shared/x86_64-linux/libsndfile.so.1";
    const std::string installed = base + "/home/Volmane/Shared/x86_64-linux/libsndfile.so.1";
    for (const std::string& file : {dev, installed}) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file) << "x";
    }

    Volmane::Resources resources(base + "/wc/build/bin/libhalvernvProcessor.so", base + "/home", false);
    EXPECT_EQ(resources.GetProductName(), "libhalvernvProcessor");
    EXPECT_EQ(resources.GetResourcesFolder(), "");
    EXPECT_EQ(resources.FindSharedLibraryFolder("libsndfile-2"), base + "/wc/data/Shared/x86_64-linux");
    fs::remove(dev);
    EXPECT_EQ(resources.GetSharedLibraryLoadPath("libsndfile-2"), base + "/home/Volmane/Shared/x86_64-linux/libsndfile.so.1");
    fs::remove(installed);
    EXPECT_THROW(resources.FindSharedLibraryFolder("libsndfile-2"), std::runtime_error);
    EXPECT_EQ(resources.GetSharedLibraryLoadPath("libsndfile-2"), "libsndfile.so.1");
}
