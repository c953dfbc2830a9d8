#pragma once
// What the data manager, mixer and real-engine tests share: a controller face that records what
// the pump delivers, a small descriptor table bound to a fake engine's parameters, and a rig
// that holds slot manager, data manager and mixer together.
#include "ManagerTestSupport.h"
#include "Vst3HostBlock.h"

#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "testsupport/ScopedEnv.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Runs the message loop on this (the message) thread until the condition holds; false when the
// hang guard (10 s) ran out first.
inline bool RunMessageLoopUntil(const std::function<bool()>& inCondition)
{
    return Volmane::JuceVolmaneLib::TestTools::PumpMessagesUntil(inCondition, 10000);
}

// The plug-in object as the data manager sees it: values it was given, the reserved parameters
// found by name in the main table, and a record of every value the pump delivered.
class RecordingController : public Volmane::WrapperLib::IProcessDataController {
public:
    struct Delivery {
        int32_t mSource = 0;
        uint32_t mId = 0;
        Volmane::WrapperLib::ParamValue mValue;
    };

    std::optional<float> GetParamValue(uint32_t inGlobalId, const Volmane::WrapperLib::SlotParamView* inView) override
    {
        const Volmane::WrapperLib::SlotParamView* view = inView ? inView : mView;
        if (view) {
            if (const auto* parameter = view->Find(Volmane::WrapperLib::GetLocalParamId(inGlobalId)))
                return parameter->GetValue().IsFloat() ? std::optional<float>(parameter->GetValue().GetFloat())
                                                       : std::nullopt;
        }
        const auto found = mValues.find(inGlobalId);
        return found == mValues.end() ? std::nullopt : std::optional<float>(found->second);
    }
    ValueData GetParamValueData(uint32_t inGlobalId) override
    {
        if (const auto* parameter = mView ? mView->Find(Volmane::WrapperLib::GetLocalParamId(inGlobalId)) : nullptr)
            return {static_cast<uint32_t>(parameter->GetValue().GetSize()), parameter->GetValue().GetData(), false};
        return {};
    }
    bool ShouldReadAllParams(int32_t) override { return false; }
    int32_t GetActiveSlotLayout() override { return 0; }
    int32_t GetReservedParamId(int32_t, int32_t inSlot, int32_t inEntry) override
    {
        if (inEntry != 4 || inSlot != 0)
            return -1;
        const auto id = Find("PresetLoading");
        return id ? static_cast<int32_t>(*id) : -1;
    }
    const EngineExtras* GetEngineExtras(int32_t) override { return nullptr; }

    const Volmane::WrapperLib::ParamDescriptor& GetParamDescriptor(uint32_t inGlobalId) override
    {
        const Volmane::WrapperLib::InstrumentParamDescProxy proxy(*Volmane::WrapperLib::InstrumentParamDescArray::GetInstance(),
                                                                  {mInstrument, 0, 0});
        return proxy.GetDescriptorForParamId(inGlobalId);
    }
    std::optional<int32_t> GetReservedInternalParamId(int32_t inIndex, int32_t inSlot) override
    {
        if (inIndex != 5 || inSlot != 0)
            return std::nullopt;
        const auto id = Find("MIDI Channel");
        return id ? std::optional<int32_t>(static_cast<int32_t>(*id)) : std::nullopt;
    }
    std::optional<int32_t> GetKeyboardReservedParamId(int32_t inIndex, int32_t inSlot) override
    {
        if (inIndex != 0 || inSlot != 0)
            return std::nullopt;
        const auto id = Find("KeyboardNote1");
        return id ? std::optional<int32_t>(static_cast<int32_t>(*id)) : std::nullopt;
    }
    bool SetParamValueFromSource(int32_t inSource, uint32_t inGlobalId, const Volmane::WrapperLib::ParamValue& inValue) override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDeliveries.push_back({inSource, inGlobalId, inValue});
        return true;
    }
    void ApplyEngineParamValues() override { ++mApplyCount; }
    bool IsProcessingActive() const override { return mProcessing.load(); }
    int32_t GetSlotInstrumentId(uint32_t inSlot) override { return inSlot == 0 ? mInstrument : 0; }

    std::vector<Delivery> Deliveries()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mDeliveries;
    }
    std::vector<Delivery> DeliveriesOf(uint32_t inId)
    {
        std::vector<Delivery> found;
        for (const Delivery& delivery : Deliveries()) {
            if (delivery.mId == inId)
                found.push_back(delivery);
        }
        return found;
    }
    void ClearDeliveries()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mDeliveries.clear();
    }
    std::optional<uint32_t> Find(const std::string& inName) const
    {
        return Volmane::WrapperLib::InstrumentParamDescArray::GetInstance()->FindParamIdByName(mInstrument, inName);
    }

    int32_t mInstrument = Volmane::WrapperLib::kMainInstrumentKey;
    const Volmane::WrapperLib::SlotParamView* mView = nullptr;
    std::map<uint32_t, float> mValues;
    std::atomic<bool> mProcessing{false};
    std::atomic<int32_t> mApplyCount{0};
    Volmane::WrapperLib::IMidiAssignmentManager* mAssignments = nullptr;
    Volmane::WrapperLib::IMidiAssignmentManager* GetMidiAssignmentManager() override { return mAssignments; }

private:
    std::mutex mMutex;
    std::vector<Delivery> mDeliveries;
};

// A descriptor table for the main instrument whose host parameters "Param0" to "Param<n-1>"
// drive the fake engine's parameters of the same index; extra descriptors may follow.
inline Volmane::WrapperLib::InstrumentParamDesc& MakeFakeTable(int32_t inCount,
                                                                const std::vector<Volmane::WrapperLib::ParamDescriptor>& inExtra = {})
{
    using namespace Volmane::WrapperLib;
    InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->CreateSlot(kMainInstrumentKey);
    uint32_t host = 0;
    for (int32_t i = 0; i < inCount; ++i) {
        ParamDescriptor descriptor;
        descriptor.mName = "Param" + std::to_string(i);
        descriptor.mProcessorId = 0;
        descriptor.mProcessorParamName = descriptor.mName;
        descriptor.mProcessorParamId = static_cast<uint32_t>(i);
        descriptor.mDefaultValue = ParamValue(0.5f);
        table.AddDescriptor(descriptor, host++);
    }
    for (const ParamDescriptor& extra : inExtra)
        table.AddDescriptor(extra, host++);
    table.UpdateIndexes();
    return table;
}

// Slot manager, data manager and mixer over fake engine modules, as the controller builds them.
struct FakeMixerRig {
    explicit FakeMixerRig(const FakeEngine::Config& inConfig = {}, int32_t inParts = 0)
    {
        Volmane::JuceVolmaneLib::TestTools::EnsureJuceGui();
        mModule = std::make_unique<FakeEngineModule>(WL_FAKE_ENGINE_PLAIN, inConfig);
        mDescriptors->AddDescriptor(WL_FAKE_ENGINE_PLAIN, "main", true);
        for (int32_t i = 0; i < inParts; ++i)
            mDescriptors->AddDescriptor(WL_FAKE_ENGINE_PLAIN, "part" + std::to_string(i + 1), false);
        mManager = std::make_unique<Volmane::WrapperLib::PlugInsManager>();
        mManager->Init(&mController, nullptr);
        mManager->SetSampleRate(48000.0f);
        mManager->LoadPlugInsFactories();
        mData = std::make_unique<Volmane::WrapperLib::ProcessDataManager>();
        mMixer = std::make_unique<Volmane::WrapperLib::PlugInsMixer>(*mManager, *mData);
        mMixer->SetSampleRate(48000.0f, std::nullopt);
    }
    // After the descriptor table was made: the data manager set up and slot 0 initialised.
    void SetUpData()
    {
        mData->SetUp(&mController, mManager.get());
        mData->InitSlot(0);
    }
    ~FakeMixerRig()
    {
        mMixer.reset();
        mData.reset();
        mManager.reset();
        mModule.reset();
        Volmane::WrapperLib::InstrumentParamDescArray::DestroyInstance();
    }
    void Start()
    {
        mMixer->SetProcessing(true);
        mController.mProcessing = true;
    }
    // A new engine of the main processor, made with this configuration.
    void PutEngine(Volmane::WrapperLib::PlugInSlot& ioSlot, const FakeEngine::Config& inConfig)
    {
        mModule->Configure(inConfig);
        mManager->PutProcessorInstanceInSlot(ioSlot, -1, 0);
        mManager->GetCache().Clear(); // the main engine is always kept: a new one is wanted
        mManager->PutProcessorInstanceInSlot(ioSlot, 0, Volmane::WrapperLib::kMainInstrumentKey);
    }
    FakeEngine::FakeProcessor& Fake(Volmane::WrapperLib::PlugInSlot& inSlot) { return FakeOf(*inSlot.mHandler); }
    Volmane::WrapperLib::PlugInSlot& Slot(size_t inIndex) { return mManager->GetSlots()[inIndex]; }
    Volmane::WrapperLib::PlugInSlot& OldSlot(size_t inIndex) { return mManager->GetOldSlots()[inIndex]; }

    testsupport::TempHome mHome;
    FreshDescriptors mDescriptors;
    RecordingController mController;
    std::unique_ptr<FakeEngineModule> mModule;
    std::unique_ptr<Volmane::WrapperLib::PlugInsManager> mManager;
    std::unique_ptr<Volmane::WrapperLib::ProcessDataManager> mData;
    std::unique_ptr<Volmane::WrapperLib::PlugInsMixer> mMixer;
};
