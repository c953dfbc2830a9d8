// The product's engine library in the bridge: one slot holds it at interface level 9, its block
// size follows the rate, it plays a note through the re-blocking buffer, and binding reaches
// its parameters.
#include "ManagerTestSupport.h"

#include "wrapperlib/src/VolmaneProcessor/ContentLoader.h"
#include "wrapperlib/src/VolmaneProcessor/SlotParamView.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"

#include "basictools/Resources.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnv.h"
#include "tools/testhost/EngineHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace Volmane::WrapperLib;

namespace {

class RealEngine : public testing::Test {
protected:
    void Load(float inSampleRate)
    {
        mDescriptors->AddDescriptor(HALVERNV_PROCESSOR_PATH, "HalvernV", true);
        mManager = std::make_unique<PlugInsManager>();
        ASSERT_TRUE(mManager->Init(&mController, nullptr));
        mManager->SetSampleRate(inSampleRate);
        ASSERT_TRUE(mManager->LoadPlugInsFactories());
        ASSERT_EQ(mManager->GetSlotCount(), 1u);
        ASSERT_TRUE(Slot().IsOccupied());
    }
    void TearDown() override
    {
        mManager.reset();
        InstrumentParamDescArray::DestroyInstance();
    }
    PlugInSlot& Slot() { return mManager->GetSlots()[0]; }
    PlugInHandler& Handler() { return *Slot().mHandler; }

    // The basic playable patch, straight to the engine's parameters.
    void ApplyBasicPatch()
    {
        std::string text, error;
        ASSERT_TRUE(Volmane::TestHost::ReadTextFile(std::string(VOLMANE_SOURCE_DIR) + "/tools/testhost/patches/basic.patch",
                                                   text, error))
            << error;
        std::vector<Volmane::TestHost::PatchValue> values;
        ASSERT_TRUE(Volmane::TestHost::ParsePatchText(text, values, error)) << error;
        for (const auto& value : values)
            Handler().SetParameterPacket({value.mIndex, 0, value.mValue});
    }

    // Runs silent blocks until the engine has adopted its first module order, which comes from
    // a worker thread: the engine plays no module before it.
    void Settle()
    {
        HostRecord host(128);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            ASSERT_TRUE(Handler().Process(host.mRecord));
            if (!Handler().UpdateAsyncLoadState())
                return;
            auto& engine = *static_cast<Volmane::Processor::IProcessor_V7*>(Handler().GetProcessor());
            while (engine.IsAsyncLoadPending() && !engine.FinishAsyncLoad()) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no module order in time";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }

    // Plays host blocks as the mixer will: the engine's asynchronous module order is adopted
    // when the handler reports it pending.
    std::vector<float> Render(size_t inSamples, int32_t inHostBlock, const std::vector<std::array<uint8_t, 3>>& inMidi)
    {
        std::vector<float> out;
        HostRecord host(inHostBlock);
        bool first = true;
        while (out.size() < inSamples) {
            ProcessDataWithBuffers& r = host.mRecord;
            r.mMidiInput.mCount = 0;
            if (first) {
                for (const auto& bytes : inMidi)
                    r.mMidiInput.mEvents[r.mMidiInput.mCount++] = {{bytes[0], bytes[1], bytes[2], 0}, 0, 3};
                first = false;
            }
            if (Handler().UpdateAsyncLoadState())
                static_cast<Volmane::Processor::IProcessor_V7*>(Handler().GetProcessor())->FinishAsyncLoad();
            EXPECT_TRUE(Handler().Process(r));
            out.insert(out.end(), host.mLeft.begin(), host.mLeft.begin() + inHostBlock);
        }
        return out;
    }

    testsupport::TempHome mHome;
    FreshDescriptors mDescriptors;
    ValueController mController;
    std::unique_ptr<PlugInsManager> mManager;
};

TEST_F(RealEngine, OneSlotHoldsTheEngineAtLevel9WithItsBlockSizeAt48k)
{
    Load(48000.0f);
    const Volmane::Processor::Info_V6& info = Handler().GetInfo();
    EXPECT_EQ(info.mInterfaceLevel, 9);
    EXPECT_EQ(info.mParameterNumber, 891);
    EXPECT_EQ(info.mNbOutputs, 2);
    EXPECT_EQ(info.mBlockSize, 48);
    EXPECT_EQ(Handler().GetRebufferizer().GetBlockSize(), 48u);
    EXPECT_EQ(Handler().GetProcessor()->mInfo->mBlockSize, 48); // the engine's own record
    EXPECT_EQ(Handler().GetParameterInfoMap(eSentToProcessor).size(), 891u);
    EXPECT_TRUE(Handler().LookUpParamId("PresetLoading").mFound);
    for (const auto& [rate, block] : {std::pair{44100.0f, 44}, {96000.0f, 96}, {192000.0f, 192}}) {
        ASSERT_TRUE(Handler().SetUpProcessing(rate));
        EXPECT_EQ(Handler().GetInfo().mBlockSize, block);
    }
}

TEST_F(RealEngine, ANotePlaysAtItsPitchThroughTheReblockingAndStopsAfterRelease)
{
    Load(48000.0f);
    ApplyBasicPatch();
    Settle();
    const std::vector<float> silence = Render(4800, 128, {});
    for (const float sample : silence)
        ASSERT_EQ(sample, 0.0f);

    const std::vector<float> note = Render(24000, 128, {{0x90, 69, 100}});
    double energy = 0.0;
    for (const float sample : note) {
        ASSERT_TRUE(std::isfinite(sample));
        ASSERT_TRUE(sample == 0.0f || std::fabs(sample) >= 1.17549435e-38f); // no denormal
        energy += static_cast<double>(sample) * sample;
    }
    const double level = std::sqrt(energy / note.size());
    EXPECT_GT(level, 1e-2);

    // The strongest period between 2 and 5 ms is that of 440 Hz (109 samples at 48 kHz).
    const size_t from = 9600, length = 9600;
    size_t bestLag = 0;
    double best = -1.0;
    for (size_t lag = 96; lag <= 240; ++lag) {
        double sum = 0.0;
        for (size_t i = from; i < from + length; ++i)
            sum += static_cast<double>(note[i]) * note[i + lag];
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    EXPECT_NEAR(48000.0 / bestLag, 440.0, 5.0);

    const std::vector<float> after = Render(96000, 128, {{0x80, 69, 0}});
    double tail = 0.0;
    for (size_t i = after.size() - 4800; i < after.size(); ++i)
        tail += static_cast<double>(after[i]) * after[i];
    // Released, the note and its reverb fade: the last 100 ms are far below the note.
    EXPECT_LT(std::sqrt(tail / 4800), level * 0.05) << level;
}

TEST_F(RealEngine, BindingReachesTheEnginesParametersByName)
{
    testsupport::LogCapture log("LogInRelease 1\nparameters notice\n");
    InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->CreateSlot(27);
    uint32_t host = 0;
    for (const auto& [name, engineName, value] :
         {std::tuple{"Tune", "Master_Tune", 0.375f}, {"Polyphony", "Keyboard_Polyphony", 0.875f}}) {
        ParamDescriptor descriptor;
        descriptor.mName = name;
        descriptor.mProcessorId = 0;
        descriptor.mProcessorParamName = engineName;
        descriptor.mDefaultValue = ParamValue(value);
        table.AddDescriptor(descriptor, host++);
    }
    table.UpdateIndexes();
    Load(48000.0f);
    SlotParameters parameters(table, 27);
    const SlotParamView& view = parameters.mView;
    mController.mView = &view;
    EXPECT_TRUE(mManager->BindVst3ToEngineParameters(Slot(), false, view, {})) << log.Text();
    EXPECT_EQ(log.With("Binding between vst3 and engine parameters OK").size(), 1u);
    EXPECT_TRUE(log.With("not found in the engine").empty());
    EXPECT_EQ(table.GetDescriptor(0).mProcessorParamId, 886u);
    float value = 0.0f;
    ASSERT_TRUE(Handler().GetParameter(886, value));
    EXPECT_FLOAT_EQ(value, 0.375f);
    ASSERT_TRUE(Handler().GetParameter(table.GetDescriptor(1).mProcessorParamId, value));
    EXPECT_FLOAT_EQ(value, 0.875f);
}

} // namespace

namespace {

// The plug-in's start-up with the product's own description: the description read, the
// engine library it names loaded into the main slot, every parameter bound and sent.
TEST_F(RealEngine, TheProductDescriptionBindsToTheEngineAndItsValuesArrive)
{
    testsupport::LogCapture log("LogInRelease 1\nparameters notice\n");
    Volmane::Resources::GetInstance()->AddNewResourcesPath(
        std::filesystem::path(HALVERNV_PROCESSOR_PATH).parent_path().string() + "/");
    ContentLoader loader(PlugInsManager::kMainInstrumentId, true, {});
    ASSERT_EQ(loader.Load(HALVERNV_DESCRIPTION_PATH, nullptr), 1);
    ASSERT_EQ(mDescriptors->GetCount(), 1u);
    EXPECT_TRUE(ProcessorDescriptors::IsBareName(mDescriptors->GetDescriptorByIndex(0).mType));

    mManager = std::make_unique<PlugInsManager>();
    ASSERT_TRUE(mManager->Init(&mController, nullptr));
    mManager->SetSampleRate(48000.0f);
    ASSERT_TRUE(mManager->LoadPlugInsFactories());
    ASSERT_EQ(mManager->GetSlotCount(), 1u);
    ASSERT_TRUE(Slot().IsOccupied());
    EXPECT_EQ(Handler().GetParameterInfoMap(eSentToProcessor).size(), 891u);
    EXPECT_EQ(Handler().GetInfo().mBlockSize, 48);

    InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->GetSlot(PlugInsManager::kMainInstrumentId);
    SlotParameters parameters(table, PlugInsManager::kMainInstrumentId);
    const SlotParamView& view = parameters.mView;
    mController.mView = &view;
    EXPECT_TRUE(mManager->BindVst3ToEngineParameters(Slot(), false, view, {}));
    EXPECT_EQ(log.With("[XML] Binding between vst3 and engine parameters OK").size(), 1u);
    EXPECT_TRUE(log.With("not found in the engine").empty());
    EXPECT_TRUE(log.With("FAILED").empty());

    // Every value sent reached the engine: it answers what it was given.
    size_t checked = 0;
    for (size_t i = 0; i < table.GetVstParamDescriptors().size(); ++i) {
        const ParamDescriptor& descriptor = table.GetVstParamDescriptors()[i];
        if (descriptor.mTransmission != eSentToProcessor || descriptor.mProcessorParamId == static_cast<uint32_t>(-1) ||
            descriptor.IsDataParameter() || descriptor.mProcessorParamName == "Panic")
            continue;
        float sent = view.mHostParams[i]->GetValue().GetFloat();
        PlugInHandler::ScaleParamValueToIProcessor(descriptor, sent,
                                                   Handler().LookUpValueCount(descriptor.mProcessorParamId), sent);
        float engine = -1.0f;
        if (!Handler().GetParameter(descriptor.mProcessorParamId, engine))
            continue; // the engine keeps no value for it
        EXPECT_FLOAT_EQ(engine, sent) << descriptor.mName;
        ++checked;
    }
    EXPECT_GT(checked, 500u);
}

} // namespace
