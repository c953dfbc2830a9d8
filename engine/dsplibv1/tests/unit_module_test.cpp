#include "engine/dsplibv1/UnitModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Volmane::dsplibv1;

namespace {

// A gain stage that smooths nothing: output = input x "Level", and it notes what it saw changed.
class GainModule final : public UnitModule {
public:
    explicit GainModule(const std::string& inName = "Gain")
        : UnitModule(inName, 1, 1, {"Level", "Mode", "Time"}) {}

    void Release() override {}
    void OnSampleRateChange(float inRate) override { mRateSeen = inRate; }
    void OnReset() override { ++mResets; }
    bool OnParametersChanged(ModuleProcessData&) override {
        mLevelChangedSeen = IsParameterChanged(0);
        if (mLevelChangedSeen) {
            mGain = mParameters[0].mValue; // reads the value field
        }
        return mAcceptBlocks;
    }
    bool OnProcess(ModuleProcessData& ioData) override {
        ++mBlocks;
        for (int32_t i = 0; i < ioData.mSampleCount; ++i) {
            ioData.mOutputs[0][i] = ioData.mInputs[0][i] * mGain;
        }
        SetParameterValue(1, 2.0f); // publishes a result
        return true;
    }

    float mRateSeen = 0.0f;
    int mResets = 0;
    int mBlocks = 0;
    bool mLevelChangedSeen = false;
    bool mAcceptBlocks = true;
    float mGain = 0.0f;
};

struct Block {
    std::vector<float> mIn = std::vector<float>(32, 1.0f);
    std::vector<float> mOut = std::vector<float>(32, 0.0f);
    float* mInputs[1] = {mIn.data()};
    float* mOutputs[1] = {mOut.data()};
    ModuleProcessData mData;

    Block() {
        mData.mInputs = mInputs;
        mData.mInputCount = 1;
        mData.mOutputs = mOutputs;
        mData.mOutputCount = 1;
        mData.mSampleCount = 32;
    }
};

} // namespace

TEST(UnitModuleTest, SteppedParameterMapsIntoEqualBands) {
    GainModule module;
    ASSERT_TRUE(module.SetParameterStepCount(1, 5)); // positions 0..4
    const std::pair<float, float> cases[] = {{0.0f, 0.0f}, {0.19f, 0.0f}, {0.2f, 1.0f}, {0.45f, 2.0f},
                                             {0.99f, 4.0f}, {1.0f, 4.0f}};
    for (const auto& [normalised, value] : cases) {
        EXPECT_TRUE(module.SetParameter(1, normalised));
        EXPECT_EQ(module.GetParameterValue(1), value) << normalised;
        EXPECT_EQ(module.GetParameter(1), normalised) << "the last normalised value written";
    }
    // A value written without its normalised form is converted back when asked for.
    module.SetParameterValue(1, 2.0f);
    EXPECT_FLOAT_EQ(module.GetParameter(1), 0.5f);
}

TEST(UnitModuleTest, MappedParameterConvertsThroughItsMapping) {
    GainModule module;
    ASSERT_TRUE(module.SetParameterRange(2, eLinearMappedParameter, 20.0f, 100.0f, 0.0f));
    EXPECT_EQ(module.GetParameterValue(2), 20.0f) << "the range start after set-up";
    EXPECT_EQ(module.GetParameter(2), 0.0f);
    module.SetParameter(2, 0.25f);
    EXPECT_FLOAT_EQ(module.GetParameterValue(2), 40.0f);
    module.SetParameterValue(2, 60.0f);
    EXPECT_FLOAT_EQ(module.GetParameter(2), 0.5f);

    ASSERT_TRUE(module.SetParameterRange(2, eExponentialMappedParameter, 0.0f, 10.0f, 5.0f));
    module.SetParameter(2, 1.0f);
    EXPECT_FLOAT_EQ(module.GetParameterValue(2), 10.0f);
    module.SetParameter(2, 0.5f);
    EXPECT_NEAR(module.GetParameterValue(2), 10.0f * (std::exp(2.5f) - 1.0f) / (std::exp(5.0f) - 1.0f), 1e-4f);

    // Kinds outside the mapped set fall back to a linear mapping over 0..1.
    ASSERT_TRUE(module.SetParameterRange(2, 42, 5.0f, 7.0f, 0.0f));
    module.SetParameter(2, 0.3f);
    EXPECT_FLOAT_EQ(module.GetParameterValue(2), 0.3f);
}

TEST(UnitModuleTest, ChangeDetectionFollowsTheBlockCycle) {
    GainModule module;
    Block block;
    module.SetSampleRate(48000.0f);
    module.Process(block.mData); // clears the marks the reset set

    module.SetParameter(0, 0.5f);
    EXPECT_TRUE(module.IsParameterChanged(0));
    module.SetParameter(0, 0.5f);
    EXPECT_TRUE(module.IsParameterChanged(0)) << "the first write of the block marked it";
    EXPECT_TRUE(module.IsAnyParameterChanged());
    module.Process(block.mData);
    EXPECT_FALSE(module.IsParameterChanged(0));

    module.SetParameter(0, 0.5f);
    EXPECT_FALSE(module.IsParameterChanged(0)) << "same value in the next block";
    module.SetParameter(0, 0.25f);
    module.SetParameter(0, 0.5f);
    EXPECT_TRUE(module.IsParameterChanged(0)) << "changed and back within one block stays marked";
}

TEST(UnitModuleTest, ModuleReactsToAChangeInTheBlockAfterIt) {
    GainModule module;
    Block block;
    module.SetSampleRate(44100.0f);
    module.SetParameter(0, 0.0f);
    module.Process(block.mData);
    EXPECT_EQ(block.mOut[31], 0.0f);

    module.SetParameter(0, 0.5f); // parameter phase before the block
    ASSERT_TRUE(module.Process(block.mData));
    EXPECT_TRUE(module.mLevelChangedSeen);
    EXPECT_EQ(block.mOut[0], 0.5f);
    EXPECT_EQ(block.mOut[31], 0.5f);

    ASSERT_TRUE(module.Process(block.mData));
    EXPECT_FALSE(module.mLevelChangedSeen) << "the change is reported once";
    EXPECT_EQ(block.mOut[31], 0.5f);
}

TEST(UnitModuleTest, PublishedValuesAreMarkedForTheNextReaders) {
    GainModule module;
    Block block;
    module.SetParameterStepCount(1, 5);
    module.SetSampleRate(44100.0f);
    module.Process(block.mData); // publishes "Mode" = 2 and then clears the marks
    EXPECT_EQ(module.GetParameterValue(1), 2.0f);
    EXPECT_FLOAT_EQ(module.GetParameter(1), 0.5f);

    module.SetParameterValue(1, 2.0f);
    EXPECT_FALSE(module.IsParameterChanged(1)) << "same value, not marked";
    module.SetParameterValue(1, 3.0f);
    EXPECT_TRUE(module.IsParameterChanged(1));
    module.SetParameterValue(1, 3.0f);
    EXPECT_TRUE(module.IsParameterChanged(1)) << "stays marked within the block";
}

TEST(UnitModuleTest, ResetMarksEveryParameterAndSampleRateSetsTiming) {
    GainModule module;
    Block block;
    module.SetSampleRate(48000.0f);
    EXPECT_EQ(module.mRateSeen, 48000.0f);
    EXPECT_EQ(module.mResets, 1);
    for (uint32_t i = 0; i < module.GetParameterCount(); ++i) {
        EXPECT_TRUE(module.IsParameterChanged(i));
    }
    EXPECT_EQ(module.GetSampleRate(), 48000.0f);
    EXPECT_EQ(module.GetBlockFraction(), 0.0f) << "no block size yet";

    module.Process(block.mData);
    EXPECT_EQ(module.GetBlockSize(), 32u);
    EXPECT_FLOAT_EQ(module.GetBlockFraction(), 32.0f / 48000.0f / 0.05f);
}

TEST(UnitModuleTest, ProcessRefusesMoreChannelsThanTheModuleHas) {
    GainModule module;
    Block block;
    module.SetSampleRate(48000.0f);
    float* twoOutputs[2] = {block.mOut.data(), block.mOut.data()};
    block.mData.mOutputs = twoOutputs;
    block.mData.mOutputCount = 2;
    EXPECT_FALSE(module.Process(block.mData));
    EXPECT_EQ(module.mBlocks, 0);

    block.mData.mOutputCount = 1;
    block.mData.mInputCount = 0; // fewer channels are fine
    block.mData.mInputs = block.mInputs;
    EXPECT_TRUE(module.Process(block.mData));
}

TEST(UnitModuleTest, ParameterHandlingCanSkipTheBlock) {
    GainModule module;
    Block block;
    module.SetSampleRate(48000.0f);
    module.mAcceptBlocks = false;
    module.SetParameter(0, 0.7f);
    EXPECT_FALSE(module.Process(block.mData));
    EXPECT_EQ(module.mBlocks, 0);
    EXPECT_TRUE(module.IsParameterChanged(0)) << "marks stay for the next block";
}

TEST(UnitModuleTest, ParameterNamesJoinModuleAndParameter) {
    struct Case {
        std::string mModule;
        uint32_t mIndex;
        size_t mCapacity;
        std::string mText;
        size_t mRequested;
    };
    const Case cases[] = {
        {"Clock", 0, 256, "Clock_Level", 11},
        {"", 2, 256, "Time", 4},
        {"Clock", 1, 4, "Clo", 10},
        {"Clock", 0, 1, "", 11},
        {"Clock", 0, 12, "Clock_Level", 11},
        {"Clock", 0, 11, "Clock_Leve", 11},
    };
    for (const Case& c : cases) {
        GainModule module(c.mModule);
        std::vector<char> storage(c.mCapacity, 'x');
        NameBuffer name(storage.data(), storage.size());
        module.GetParameterName(c.mIndex, name);
        EXPECT_EQ(std::string(name.GetText()), c.mText);
        EXPECT_EQ(name.GetRequestedLength(), c.mRequested);
        EXPECT_EQ(name.IsTruncated(), c.mText.size() < c.mRequested);
    }
}

TEST(UnitModuleTest, NameBufferWithoutRoomWritesNothing) {
    char guard = 'g';
    NameBuffer name(&guard, 0);
    name.Append("Clock");
    EXPECT_EQ(guard, 'g');
    EXPECT_EQ(name.GetRequestedLength(), 5u);
    EXPECT_EQ(name.GetLength(), 0u);
}

TEST(UnitModuleTest, IndicesOutsideTheTableChangeNothing) {
    GainModule module;
    EXPECT_FALSE(module.SetParameter(3, 0.5f));
    EXPECT_EQ(module.GetParameter(3), -1.0f);
    module.SetParameterValue(99, 1.0f);
    EXPECT_FALSE(module.IsAnyParameterChanged());
    EXPECT_FALSE(module.SetParameterRange(3, 2, 0.0f, 1.0f, 0.0f));
    EXPECT_FALSE(module.SetParameterStepCount(3, 2));
    char text[16];
    NameBuffer name(text, sizeof text);
    module.GetParameterName(3, name);
    EXPECT_EQ(name.GetLength(), 0u);
}

TEST(UnitModuleTest, InstrumentBaseKeepsTheUnitModuleBehaviour) {
    class Scheduler final : public Volmane::HalvernEngine::HalvernUnitModule {
    public:
        Scheduler() : HalvernUnitModule("Scheduler", 0, 0, {"PulserPeriodIn"}) {}
        void Release() override {}
        void OnSampleRateChange(float) override {}
        void OnReset() override {}
        bool OnProcess(ModuleProcessData&) override { return true; }
    };
    Scheduler scheduler;
    EXPECT_EQ(scheduler.GetInputCount(), 0u);
    char text[64];
    NameBuffer name(text, sizeof text);
    scheduler.GetParameterName(0, name);
    EXPECT_STREQ(text, "Scheduler_PulserPeriodIn");
    ModuleProcessData empty;
    EXPECT_TRUE(scheduler.Process(empty)) << "the default parameter handling answers true";
}
