// Loading engine libraries and taking their factories, against the fake engine modules.
#include "wrapperlib/src/VolmaneProcessor/ProcessorFactories.h"

#include "FakeEngineModule.h"

#include "basictools/DynamicLibrary.h"
#include "testsupport/LogCapture.h"

#include <gtest/gtest.h>

using namespace Volmane::WrapperLib;

namespace {

TEST(LoadProcessorFactories, AMissingFileIsReportedWithoutAskingTheLoader)
{
    testsupport::LogCapture log("LogInRelease 1\nprocess debug\n");
    DynamicLibrary library;
    const ProcessorFactoryPair pair = LoadProcessorFactories(library, "/nonexistent/libEngine.so");
    EXPECT_FALSE(pair.mProcessorFactory);
    EXPECT_FALSE(pair.mPreProcessorFactory);
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ(log.With("Library not found - Path = /nonexistent/libEngine.so").size(), 1u);
    EXPECT_TRUE(log.With("Library not loaded").empty());
}

TEST(LoadProcessorFactories, AFileThatIsNoLibraryIsReportedWithTheLoadersText)
{
    testsupport::LogCapture log;
    testsupport::TempFolder folder;
    const std::string path = folder.Write("libBroken.so", "not a library").string();
    DynamicLibrary library;
    EXPECT_FALSE(LoadProcessorFactories(library, path).mProcessorFactory);
    const auto lines = log.With("Library not loaded - Path = " + path + " Error : ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("libBroken.so"), std::string::npos); // the loader names what it refused
}

TEST(LoadProcessorFactories, ALibraryWithoutFactoriesLoadsButYieldsNothing)
{
    testsupport::LogCapture log("LogInRelease 1\nprocess debug\n");
    DynamicLibrary library;
    EXPECT_FALSE(LoadProcessorFactories(library, WL_FAKE_ENGINE_NONE).mProcessorFactory);
    EXPECT_EQ(log.With("Loaded.").size(), 1u);
    EXPECT_EQ(log.With("Factory Create Error : ").size(), 1u);
    EXPECT_TRUE(library.IsLoaded()); // freed with the holder
}

TEST(LoadProcessorFactories, OnlyAProcessorFactoryGivesAHalfPairWithItsTexts)
{
    testsupport::LogCapture log("LogInRelease 1\nprocess debug\n");
    FakeEngine::Config config;
    std::snprintf(config.mFactoryName, sizeof config.mFactoryName, "%s", "Engine Name");
    FakeEngineModule module(WL_FAKE_ENGINE_PLAIN, config);
    DynamicLibrary library;
    const ProcessorFactoryPair pair = LoadProcessorFactories(library, WL_FAKE_ENGINE_PLAIN);
    ASSERT_TRUE(pair.mProcessorFactory);
    EXPECT_FALSE(pair.mPreProcessorFactory);
    EXPECT_EQ(FactoryText(pair.mProcessorFactory->mName), "Engine Name");
    EXPECT_EQ(log.With(" -- Version : 1.2.3").size(), 1u);
    EXPECT_EQ(log.With(" -- Vendor  : Volmane").size(), 1u);
    EXPECT_EQ(log.With(" -- Name    : Engine Name").size(), 1u);
}

TEST(LoadProcessorFactories, BothFactoriesComeThePreProcessorFirst)
{
    FakeEngineModule module(WL_FAKE_ENGINE_PRE);
    DynamicLibrary library;
    const ProcessorFactoryPair pair = LoadProcessorFactories(library, WL_FAKE_ENGINE_PRE);
    ASSERT_TRUE(pair.mProcessorFactory);
    ASSERT_TRUE(pair.mPreProcessorFactory);
    EXPECT_EQ(module.Stats().mPreProcessorFactoryOrder.load(), 1);
    EXPECT_EQ(module.Stats().mProcessorFactoryOrder.load(), 2);
}

TEST(LoadProcessorFactories, ANullProcessorFactoryDestroysThePreProcessorFactory)
{
    testsupport::LogCapture log;
    FakeEngine::Config config;
    config.mFactoryReturnsNull = true;
    FakeEngineModule module(WL_FAKE_ENGINE_PRE, config);
    DynamicLibrary library;
    const ProcessorFactoryPair pair = LoadProcessorFactories(library, WL_FAKE_ENGINE_PRE);
    EXPECT_FALSE(pair.mProcessorFactory);
    EXPECT_FALSE(pair.mPreProcessorFactory);
    EXPECT_EQ(module.Stats().mFactoriesDestroyed.load(), 1);
    EXPECT_EQ(log.With("ERROR : Factory could not be created").size(), 1u);
}

TEST(LoadProcessorFactories, LoadingAgainFreesTheLibraryLoadedBefore)
{
    DynamicLibrary library;
    {
        const ProcessorFactoryPair pair = LoadProcessorFactories(library, WL_FAKE_ENGINE_PLAIN);
        ASSERT_TRUE(pair.mProcessorFactory);
    }
    EXPECT_TRUE(FakeEngineModule::IsMapped(WL_FAKE_ENGINE_PLAIN));
    const ProcessorFactoryPair other = LoadProcessorFactories(library, WL_FAKE_ENGINE_NONE);
    EXPECT_FALSE(FakeEngineModule::IsMapped(WL_FAKE_ENGINE_PLAIN));
}

} // namespace
