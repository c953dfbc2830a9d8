#pragma once
// The product as the plug-in object sets it up, without the plug-in object: the product's
// parameter description read, its engine library loaded into the main slot and bound, the data
// manager set up with the engine's side-chain-only buses, the mixer processing at 48 kHz, and a
// headless host block around it.
#include "MixerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"

#include "basictools/Resources.h"

#include <filesystem>

class ProductMixerRig {
public:
    static constexpr float kSampleRate = 48000.0f;

    ProductMixerRig()
    {
        using namespace Volmane::WrapperLib;
        Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
        Volmane::Resources::GetInstance()->AddNewResourcesPath(
            std::filesystem::path(HALVERNV_PROCESSOR_PATH).parent_path().string() + "/");
        // Read directly: the once-per-path cache would hand a later rig an empty table.
        DirectLoader loader;
        mRead = loader.ReadFrom(HALVERNV_DESCRIPTION_PATH) == 1;
        mManager = std::make_unique<PlugInsManager>();
        mManager->Init(&mController, nullptr);
        mManager->SetSampleRate(kSampleRate);
        mLoaded = mManager->LoadPlugInsFactories() && mManager->GetSlotCount() == 1 && Slot().IsOccupied();
        if (!mRead || !mLoaded)
            return;
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->GetSlot(kMainInstrumentKey);
        mParameters = std::make_unique<SlotParameters>(table, kMainInstrumentKey);
        mController.mView = &mParameters->mView;
        mBound = mManager->BindVst3ToEngineParameters(Slot(), false, mParameters->mView, {});
        mData = std::make_unique<ProcessDataManager>();
        mData->SetUp(&mController, mManager.get());
        // The engine takes no main input and two side-chain channels: the plug-in's only
        // input bus is the side-chain.
        mData->SetInputBusRoles(-1, 0);
        mData->InitSlot(0);
        mMixer = std::make_unique<PlugInsMixer>(*mManager, *mData);
        mMixer->SetSampleRate(kSampleRate, std::nullopt);
        mMixer->SetProcessing(true);
        mController.mProcessing = true;
    }
    ~ProductMixerRig()
    {
        mController.mProcessing = false;
        mMixer.reset();
        mData.reset();
        mManager.reset();
        Volmane::WrapperLib::InstrumentParamDescArray::DestroyInstance();
    }

    bool IsReady() const { return mRead && mLoaded && mBound; }
    Volmane::WrapperLib::PlugInSlot& Slot() { return mManager->GetSlots()[0]; }
    Volmane::WrapperLib::PlugInHandler& Handler() { return *Slot().mHandler; }
    uint32_t Id(const std::string& inName) { return *mController.Find(inName); }
    const Volmane::WrapperLib::ParamDescriptor& Descriptor(const std::string& inName)
    {
        return mController.GetParamDescriptor(Id(inName));
    }
    float EngineValue(const std::string& inName)
    {
        float value = -1.0f;
        Handler().GetParameter(Descriptor(inName).mProcessorParamId, value);
        return value;
    }

    // One block of n samples through the mixer; the host's lists are emptied after it.
    bool Process(int32_t inSamples)
    {
        const bool result = mMixer->Process(mHost.Block(inSamples), mSwap);
        mHost.Advance();
        return result;
    }
    // Blocks until the engine plays its first module order (made on its own worker).
    bool Settle()
    {
        return RunMessageLoopUntil([&] {
            Process(128);
            return !static_cast<Volmane::Processor::IProcessor_V7*>(Handler().GetProcessor())->IsAsyncLoadPending();
        });
    }

    testsupport::TempHome mHome;
    FreshDescriptors mDescriptors;
    RecordingController mController;
    std::unique_ptr<Volmane::WrapperLib::PlugInsManager> mManager;
    std::unique_ptr<SlotParameters> mParameters;
    std::unique_ptr<Volmane::WrapperLib::ProcessDataManager> mData;
    std::unique_ptr<Volmane::WrapperLib::PlugInsMixer> mMixer;
    vst3test::HostBlock mHost{1};
    Volmane::WrapperLib::EngineSwapState mSwap;

private:
    class DirectLoader : public Volmane::WrapperLib::ContentLoader {
    public:
        DirectLoader() : ContentLoader(Volmane::WrapperLib::kMainInstrumentKey, true, {}) {}
        int32_t ReadFrom(const std::string& inPath)
        {
            mPath = inPath;
            return ReadContent(nullptr);
        }
    };

    bool mRead = false;
    bool mLoaded = false;
    bool mBound = false;
};
