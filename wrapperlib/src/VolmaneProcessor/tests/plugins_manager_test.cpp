// The engine-slot manager against fake engine libraries: loading, slots, the engine cache and
// its garbage collector, and what is left after the manager goes.
#include "ManagerTestSupport.h"

#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace Volmane::WrapperLib;

namespace {

class Manager : public testing::Test {
protected:
    // Descriptor 0 is the main processor; the others are parts, all from the plain fake module.
    void Load(const FakeEngine::Config& inConfig = {}, int32_t inParts = 0, bool inLoads = true,
              const char* inPath = WL_FAKE_ENGINE_PLAIN)
    {
        mModule = std::make_unique<FakeEngineModule>(inPath, inConfig);
        mDescriptors->AddDescriptor(inPath, "main", true);
        for (int32_t i = 0; i < inParts; ++i)
            mDescriptors->AddDescriptor(inPath, "part" + std::to_string(i + 1), false);
        mManager = std::make_unique<PlugInsManager>();
        ASSERT_TRUE(mManager->Init(&mController, nullptr));
        ASSERT_EQ(mManager->LoadPlugInsFactories(), inLoads);
    }
    void TearDown() override
    {
        mManager.reset();
        mModule.reset();
    }
    FakeEngine::Stats& Stats() { return mModule->Stats(); }
    PlugInSlot& Slot(size_t inIndex) { return mManager->GetSlots()[inIndex]; }

    testsupport::TempHome mHome;
    testsupport::LogCapture mLog{"LogInRelease 1\nprocess notice\ninternal notice\ninit notice\ntiming notice\n"};
    FreshDescriptors mDescriptors;
    SilentController mController;
    std::unique_ptr<FakeEngineModule> mModule;
    std::unique_ptr<PlugInsManager> mManager;
};

TEST_F(Manager, OneDescriptorGivesOneSlotHoldingTheMainEngineSetUp)
{
    Load();
    ASSERT_EQ(mManager->GetSlotCount(), 1u);
    EXPECT_EQ(mManager->GetOldSlots().size(), 1u);
    EXPECT_EQ(mManager->GetPendingSlots().size(), 1u);
    ASSERT_TRUE(Slot(0).IsOccupied());
    EXPECT_EQ(Slot(0).mProcessorIndex, 0);
    EXPECT_TRUE(Slot(0).mNeedsBinding);
    EXPECT_TRUE(Slot(0).mHandler->IsInitialized());
    EXPECT_EQ(Slot(0).mHandler->GetInstrumentId(), PlugInsManager::kMainInstrumentId);
    EXPECT_EQ(Slot(0).mSampleRate, 44100.0f);
    EXPECT_EQ(Slot(0).mHandler->GetRebufferizer().GetBlockSize(), 44u);
    EXPECT_EQ(Slot(0).mHandler->GetName(), "Fake Engine");
    EXPECT_EQ(mLog.With("Create 0 engines in cache").size(), 0u); // the cache is off: nothing made
}

TEST_F(Manager, SeveralOrNoDescriptorsGiveThreeSlots)
{
    Load({}, 1);
    EXPECT_EQ(mManager->GetSlotCount(), 3u);
    FreshDescriptors none;
    PlugInsManager empty;
    EXPECT_TRUE(empty.Init(nullptr, nullptr));
    EXPECT_EQ(empty.GetSlotCount(), 3u);
}

TEST_F(Manager, LoadingTwiceIsReportedAndDoesNothing)
{
    Load();
    PlugInHandler* handler = Slot(0).mHandler.get();
    EXPECT_TRUE(mManager->LoadPlugInsFactories());
    EXPECT_EQ(mLog.With("Plugins already loaded, no need to reload").size(), 1u);
    EXPECT_EQ(Slot(0).mHandler.get(), handler);
}

TEST_F(Manager, LibrariesAreFoundAsWrittenOrWithoutALeadingDotSlash)
{
    mModule = std::make_unique<FakeEngineModule>(WL_FAKE_ENGINE_PLAIN);
    mDescriptors->AddDescriptor(std::string("./") + WL_FAKE_ENGINE_PLAIN, "main", true);
    mDescriptors->AddDescriptor("/nonexistent/libPart.so", "part", false);
    mManager = std::make_unique<PlugInsManager>();
    ASSERT_TRUE(mManager->Init(&mController, nullptr));
    EXPECT_FALSE(mManager->LoadPlugInsFactories());
    EXPECT_TRUE(Slot(0).IsOccupied());
    EXPECT_EQ(mLog.With("unable to find lib: /nonexistent/libPart.so").size(), 1u);
    EXPECT_EQ(mLog.With("could not load the engine ").size(), 1u);
    EXPECT_EQ(mLog.With("processor_name.c_str() = part").size(), 1u);
    EXPECT_EQ(mLog.With("invalid processor id").size(), 0u);
    EXPECT_FALSE(mManager->LoadProcessorLibrary(2));
    EXPECT_EQ(mLog.With("invalid processor id").size(), 1u);
}

TEST_F(Manager, ALibraryWithoutProcessorFactoryCannotMakeEngines)
{
    mDescriptors->AddDescriptor(WL_FAKE_ENGINE_NONE, "main", true);
    mManager = std::make_unique<PlugInsManager>();
    ASSERT_TRUE(mManager->Init(&mController, nullptr));
    EXPECT_FALSE(mManager->LoadPlugInsFactories());
    ASSERT_NE(mManager->GetFactories(0), nullptr); // the entry exists, without factory
    PlugInSlot slot;
    EXPECT_FALSE(mManager->CreateHandler(slot, 0, 27, false));
    EXPECT_EQ(mLog.With("invalid handler 0 for mPlugInFactories").size(), 1u);
    EXPECT_EQ(slot.mProcessorIndex, 0);
    EXPECT_FALSE(slot.IsOccupied());
    EXPECT_FALSE(mManager->CreateHandler(slot, 5, 27, false));
    EXPECT_EQ(mLog.With("invalid processorid 5 for mPlugInFactories").size(), 1u);
}

TEST_F(Manager, AnEngineThatFailsToInitialiseStaysInItsSlotUninitialised)
{
    FakeEngine::Config config;
    NameParameter(config, 0, 3, "Param1"); // two parameters of one name
    Load(config, 1, false);
    EXPECT_EQ(mLog.With("could not init the engine Fake Engine").size(), 1u);
    ASSERT_TRUE(Slot(0).IsOccupied());
    EXPECT_FALSE(Slot(0).mHandler->IsInitialized());
}

TEST_F(Manager, TheSameProcessorKeepsItsEngineAndOnlyReappliesTheSettings)
{
    Load();
    PlugInHandler* handler = Slot(0).mHandler.get();
    mManager->SetSampleRate(96000.0f);
    EXPECT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(0), 0, 27));
    EXPECT_EQ(Slot(0).mHandler.get(), handler);
    EXPECT_EQ(Slot(0).mSampleRate, 96000.0f);
    EXPECT_EQ(handler->GetRebufferizer().GetBlockSize(), 96u);
    mManager->SetHostBlockSize(512u);
    EXPECT_TRUE(mManager->SetUpPluginSlot(Slot(0)));
    EXPECT_EQ(Slot(0).mHostBlockSize, 512u);
    EXPECT_TRUE(handler->GetRebufferizer().IsStrict());
}

TEST_F(Manager, ARefusedSetUpIsForgottenSoTheNextOneRetries)
{
    FakeEngine::Config config;
    config.mFixedControlBlockSize = 5000;
    Load(config, 0, false);
    EXPECT_EQ(Slot(0).mSampleRate, 0.0f);
    EXPECT_EQ(mLog.With("error when setting processor::setup on plug in handler Fake Engine").size(), 1u);
    FakeOf(*Slot(0).mHandler).mConfig.mFixedControlBlockSize = 0;
    EXPECT_TRUE(mManager->SetUpPluginSlot(Slot(0)));
    EXPECT_EQ(Slot(0).mSampleRate, 44100.0f);
}

TEST_F(Manager, InstrumentSixteenAloneInitialisesWithBasicInformation)
{
    Load({}, 1);
    PlugInSlot& part = Slot(1);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(part, 1, 16));
    EXPECT_EQ(part.mHandler->GetInfo().mInterfaceLevel, 0);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(mManager->GetSlots()[2], 1, 15));
    EXPECT_EQ(mManager->GetSlots()[2].mHandler->GetInfo().mInterfaceLevel, 9);
}

TEST_F(Manager, WithTheCacheOnAnEmptiedSlotGetsTheSameEngineBack)
{
    Load({}, 1);
    mManager->SetEngineCacheSettings({{1, {0, 2}}}, 4, 0, false);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    PlugInHandler* engine = Slot(1).mHandler.get();
    FakeOf(*engine).mValues[2] = 0.125f; // a value the engine holds

    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), -1, 0));
    EXPECT_FALSE(Slot(1).IsOccupied());
    EXPECT_EQ(mManager->GetCache().GetCount(), 1u);
    EXPECT_EQ(FakeOf(*mManager->GetCache().GetOrder().front()->second.mHandler).mCacheEnters, 1);

    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    EXPECT_EQ(Slot(1).mHandler.get(), engine);
    EXPECT_EQ(FakeOf(*engine).mCacheLeaves, 1);
    EXPECT_FLOAT_EQ(FakeOf(*engine).mValues[2], 0.125f);
    EXPECT_EQ(mManager->GetCache().GetCount(), 0u);
    EXPECT_EQ(Stats().mCreated.load(), 2); // the main engine and this one, nothing more
}

TEST_F(Manager, WithTheCacheOffAReleasedEngineDiesOnTheCollectorsThread)
{
    Load({}, 1);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), -1, 0));
    EXPECT_EQ(mManager->GetCache().GetCount(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return Stats().mDestroyed.load() == 1; }));
    EXPECT_EQ(Stats().mDestroyedOnNamedThread.load(), 1);
    EXPECT_STREQ(Stats().mLastDestroyingThread, "PluginGC");
    // The main engine is kept all the same.
    PlugInHandler* main = Slot(0).mHandler.get();
    mManager->ReleasePendingSlot(0);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(0), -1, 0));
    EXPECT_EQ(mManager->GetCache().GetCount(), 1u);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(0), 0, 27));
    EXPECT_EQ(Slot(0).mHandler.get(), main);
}

TEST_F(Manager, AProcessorAtItsMaximumSendsFurtherEnginesToTheCollector)
{
    Load({}, 1);
    mManager->SetEngineCacheSettings({{1, {0, 1}}}, 4, 0, false);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), 1, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), -1, 0)); // another one is still in slot 2
    EXPECT_EQ(mManager->GetCache().GetCount(), 0u);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), -1, 0)); // the last one is kept
    EXPECT_EQ(mManager->GetCache().GetCount(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return Stats().mDestroyed.load() == 1; }));
}

TEST_F(Manager, AFullCacheEvictsItsOldestEngineAboveItsMinimum)
{
    Load({}, 2);
    mManager->SetEngineCacheSettings({{1, {0, 4}}, {2, {0, 4}}}, 2, 0, false);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), -1, 0));
    EXPECT_EQ(mManager->GetCache().CountOf(1), 1u);
    // Two engines exist (the main one and the cached one): making a third evicts the cached one.
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), 2, 0));
    PlugInHandler* part2 = Slot(2).mHandler.get();
    EXPECT_EQ(mManager->GetCache().GetCount(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return Stats().mDestroyed.load() == 1; }));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), -1, 0));
    ASSERT_EQ(mManager->GetCache().GetCount(), 1u);
    EXPECT_EQ(mManager->GetCache().GetOrder().front()->second.mHandler.get(), part2);
}

TEST_F(Manager, WhenEveryCachedEngineIsAtItsMinimumAReleasedOneIsDestroyed)
{
    Load({}, 2);
    mManager->SetEngineCacheSettings({{1, {1, 4}}, {2, {0, 4}}}, 2, 0, false);
    ASSERT_EQ(mManager->GetCache().CountOf(1), 1u); // processor 1's minimum, made on the pool
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), 2, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), -1, 0));
    EXPECT_EQ(mManager->GetCache().CountOf(1), 1u);
    EXPECT_EQ(mManager->GetCache().CountOf(2), 0u);
    ASSERT_TRUE(WaitUntil([&] { return Stats().mDestroyed.load() == 1; }));
}

TEST_F(Manager, PreCreationFillsMinimumsInLimitOrderWithinTheRoom)
{
    Load({}, 1);
    // Minimum above maximum is lowered; the room (4 minus the main engine) limits creation.
    mManager->SetEngineCacheSettings({{1, {9, 5}}}, 4, 0, false);
    EXPECT_EQ(mManager->GetCache().GetCount(), 3u);
    EXPECT_EQ(mManager->GetCache().CountOf(1), 3u);
    EXPECT_EQ(mLog.With("Create 3 engines in cache : ").size(), 1u);
    EXPECT_EQ(mLog.With("Initializing audio engine cache...").size(), 1u);
    for (PlugInsManager::PluginCache::Entry* entry : mManager->GetCache().GetOrder()) {
        EXPECT_TRUE(entry->second.mHandler->IsInitialized());
        EXPECT_EQ(FakeOf(*entry->second.mHandler).mCacheEnters, 1);
        EXPECT_EQ(entry->second.mSampleRate, 44100.0f);
    }
    // Lowering the limits trims the cache.
    mManager->SetEngineCacheSettings({{1, {0, 1}}}, 4, 0, false);
    EXPECT_EQ(mManager->GetCache().GetCount(), 1u);
    mManager->SetEngineCacheSettings({}, 0, 0, false);
    EXPECT_EQ(mManager->GetCache().GetCount(), 0u);
    // Only the main engine is left once the collector has run.
    EXPECT_TRUE(WaitUntil([&] { return Stats().mCreated.load() - Stats().mDestroyed.load() == 1; }));
}

TEST_F(Manager, APushNeverWaitsForAnEngineBeingDestroyed)
{
    Load({}, 1);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), 1, 0));
    Stats().mHoldDestruction = true;
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), -1, 0));
    ASSERT_TRUE(WaitUntil([&] { return Stats().mDestructionsUnderWay.load() == 1; }));
    // The collector is inside an engine's destructor: handing it another engine returns at once.
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(2), -1, 0));
    EXPECT_EQ(Stats().mDestructionsUnderWay.load(), 1);
    EXPECT_EQ(mManager->GetCache().GetCollector().GetPendingCount(), 1u);
    Stats().mHoldDestruction = false;
    ASSERT_TRUE(WaitUntil([&] { return Stats().mDestroyed.load() == 2; }));
}

TEST_F(Manager, PoolThreadsShareOnePreProcessor)
{
    mModule = std::make_unique<FakeEngineModule>(WL_FAKE_ENGINE_PLAIN);
    FakeEngineModule pre(WL_FAKE_ENGINE_PRE);
    mDescriptors->AddDescriptor(WL_FAKE_ENGINE_PLAIN, "main", true);
    mDescriptors->AddDescriptor(WL_FAKE_ENGINE_PRE, "part", false);
    mManager = std::make_unique<PlugInsManager>();
    ASSERT_TRUE(mManager->Init(&mController, nullptr));
    ASSERT_TRUE(mManager->LoadPlugInsFactories());
    mManager->SetEngineCacheSettings({{1, {4, 4}}}, 8, 0, false);
    EXPECT_EQ(mManager->GetCache().CountOf(1), 4u);
    ASSERT_NE(mManager->GetPreProcessorHandler(), nullptr);
    EXPECT_EQ(pre.Stats().mCreated.load(), 5); // four main engines of the part and one pre-processor
    for (PlugInsManager::PluginCache::Entry* entry : mManager->GetCache().GetOrder()) {
        auto* multi = dynamic_cast<MultiPlugInHandler*>(entry->second.mHandler.get());
        ASSERT_NE(multi, nullptr);
        EXPECT_EQ(multi->GetPreProcessorHandler(), mManager->GetPreProcessorHandler());
    }
    mManager.reset();
    EXPECT_EQ(pre.Stats().mCreated.load(), pre.Stats().mDestroyed.load());
}

TEST_F(Manager, NothingOfAnEngineLibraryOutlivesTheManager)
{
    Load({}, 1);
    mManager->SetEngineCacheSettings({{1, {2, 2}}}, 4, 0, false);
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(Slot(1), 1, 0));
    ASSERT_TRUE(mManager->PutProcessorInstanceInSlot(mManager->GetPendingSlots()[2], 1, 0));
    mManager->ReleasePendingSlot(2);
    EXPECT_EQ(Stats().mCreated.load(), 3); // the main engine and two made for the cache
    mManager.reset();
    EXPECT_EQ(Stats().mCreated.load(), Stats().mDestroyed.load());
    EXPECT_GE(Stats().mFactoriesDestroyed.load(), 2);
    mModule->Close();
    EXPECT_FALSE(FakeEngineModule::IsMapped(WL_FAKE_ENGINE_PLAIN));
}

TEST_F(Manager, AManagerDestroyedRightAfterConstructionStopsItsCollector)
{
    PlugInsManager manager;
    EXPECT_EQ(manager.GetSampleRate(), 44100.0f);
    EXPECT_TRUE(manager.GetCache().GetCollector().IsRunning());
    EXPECT_EQ(manager.CountAllEngines(), 0u);
}

TEST_F(Manager, TheManagerIsReplacedOnlyWhileProcessingIsInactive)
{
    Load();
    PlugInsManager* current = mManager.get();
    EXPECT_FALSE(ReplacePlugInsManager(mManager, std::make_unique<PlugInsManager>(), true));
    EXPECT_EQ(mManager.get(), current);
    EXPECT_EQ(mLog.With("the engine-slot manager is not replaced while processing is active").size(), 1u);
    EXPECT_TRUE(ReplacePlugInsManager(mManager, std::make_unique<PlugInsManager>(), false));
    EXPECT_NE(mManager.get(), current);
    EXPECT_EQ(Stats().mCreated.load(), Stats().mDestroyed.load());
}

TEST_F(Manager, GuardsKeepTheAudioThreadOutWhileTheControllerHoldsASlot)
{
    Load();
    EXPECT_TRUE(mManager->TryAcquireSlot(0));
    mManager->ReleaseSlot(0);
    EXPECT_EQ(mManager->SetSlotLocked(true, 0), 0);
    EXPECT_FALSE(mManager->TryAcquireSlot(0));
    EXPECT_EQ(mManager->SetSlotLocked(false, 0), 2);
    EXPECT_TRUE(mManager->TryAcquireSlot(0));
    mManager->ReleaseSlot(0);
    EXPECT_EQ(mManager->SetOldSlotLocked(true, 0), 0);
    EXPECT_FALSE(mManager->TryAcquireOldSlot(0));
    EXPECT_TRUE(mManager->TryAcquireSlot(0)); // the two guard sets are independent
    mManager->ReleaseSlot(0);
    EXPECT_EQ(mManager->SetOldSlotLocked(false, 0), 2);
}

} // namespace
