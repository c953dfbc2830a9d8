#include "engine/dsp/UnitModule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Volmane::dsp;

namespace {

// A reverb-like module: out = in x "Wet", read once per block when the parameter changed.
class WetModule final : public UnitModule {
public:
    WetModule() : UnitModule("ConvolutionReverb", {"Wet", "Size", "Mode"}) {}

    void Prepare(float inRate, uint32_t inMaxBlock) override {
        mRate = inRate;
        mMaxBlock = inMaxBlock;
        mCalls.push_back("Prepare");
    }
    void OnReset(bool inHard) override { mCalls.push_back(inHard ? "HardReset" : "SoftReset"); }
    bool UpdateParameters(ProcessData&) override {
        mWetChangedSeen = IsParameterChanged(0);
        if (mWetChangedSeen) {
            mWet = GetParameterValue(0);
        }
        return true;
    }
    bool OnProcess(ProcessData& ioData) override {
        for (int32_t i = 0; i < ioData.mSampleCount; ++i) {
            ioData.mOutputs[0][i] = ioData.mInputs[0][i] * mWet;
        }
        return true;
    }

    // The owner's block sequence.
    void RunBlock(ProcessData& ioData) {
        if (UpdateParameters(ioData) && ChannelsFit(ioData)) {
            OnProcess(ioData);
        }
        ClearNeedsUpdate();
        SetAllChanged(false);
    }

    std::vector<std::string> mCalls;
    float mRate = 0.0f;
    uint32_t mMaxBlock = 0;
    float mWet = 0.0f;
    bool mWetChangedSeen = false;
};

} // namespace

TEST(DspUnitModuleTest, InitialisePreparesResetsAndMarksEverything) {
    WetModule module;
    EXPECT_EQ(module.GetInputCount(), 2u);
    EXPECT_EQ(module.GetOutputCount(), 2u);
    EXPECT_TRUE(module.NeedsUpdate());
    module.Initialise(48000.0f, 48);
    EXPECT_EQ(module.mCalls, (std::vector<std::string>{"Prepare", "HardReset"}));
    EXPECT_EQ(module.mMaxBlock, 48u);
    for (uint32_t i = 0; i < module.GetParameterCount(); ++i) {
        EXPECT_TRUE(module.IsParameterChanged(i));
    }
    module.SetAllChanged(false);
    module.Reset(false);
    EXPECT_FALSE(module.IsAnyParameterChanged()) << "a soft reset keeps the marks";
    module.Reset(true);
    EXPECT_TRUE(module.IsParameterChanged(2));
}

TEST(DspUnitModuleTest, ReactsToAParameterChangeInTheBlockAfterIt) {
    WetModule module;
    module.Initialise(48000.0f, 4);
    std::vector<float> in(4, 1.0f), out(4, 0.0f);
    float* inputs[2] = {in.data(), nullptr};
    float* outputs[2] = {out.data(), nullptr};
    ProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 2;
    data.mOutputs = outputs;
    data.mOutputCount = 2;
    data.mSampleCount = 4;
    module.RunBlock(data);
    EXPECT_EQ(out[3], 1.0f) << "default value 1.0";

    module.SetParameter(0, 0.25f);
    module.RunBlock(data);
    EXPECT_TRUE(module.mWetChangedSeen);
    EXPECT_EQ(out[3], 0.25f);
    module.RunBlock(data);
    EXPECT_FALSE(module.mWetChangedSeen);

    data.mOutputCount = 3;
    module.SetParameter(0, 0.5f);
    module.RunBlock(data);
    EXPECT_EQ(out[3], 0.25f) << "too many channels: not processed";
}

TEST(DspUnitModuleTest, ChangeDetectionOnNormalisedAndPlainWrites) {
    WetModule module;
    module.SetParameter(1, 1.0f);
    EXPECT_FALSE(module.IsParameterChanged(1)) << "equal to the default";
    module.SetParameter(1, 0.5f);
    EXPECT_TRUE(module.IsParameterChanged(1));
    module.SetAllChanged(false);
    module.SetParameterValue(1, 0.5f);
    EXPECT_FALSE(module.IsParameterChanged(1)) << "same plain value (from the normalised one)";
    module.SetParameterValue(1, 0.75f);
    EXPECT_TRUE(module.IsParameterChanged(1));
    EXPECT_FLOAT_EQ(module.GetParameter(1), 0.75f);
    module.SetParameterValue(1, 0.5f);
    EXPECT_TRUE(module.IsParameterChanged(1)) << "marks stay until cleared";
}

TEST(DspUnitModuleTest, MappedAndSteppedConversions) {
    WetModule module;
    ASSERT_TRUE(module.SetParameterRange(1, 10.0f, 30.0f));
    EXPECT_EQ(module.GetParameterValue(1), 10.0f);
    EXPECT_EQ(module.GetParameter(1), 0.0f);
    module.SetParameter(1, 0.5f);
    EXPECT_FLOAT_EQ(module.GetParameterValue(1), 20.0f);
    module.SetParameterValue(1, 25.0f);
    EXPECT_FLOAT_EQ(module.GetParameter(1), 0.75f);

    struct Case {
        float mStepSize;
        float mNormalised;
        float mValue;
    };
    // Four steps of 2 over 0..6: the distance is limited to the range.
    const Case cases[] = {{2.0f, 0.0f, 0.0f}, {2.0f, 0.3f, 2.0f}, {2.0f, 0.99f, 6.0f}, {2.0f, 1.0f, 6.0f},
                          {-2.0f, 0.0f, 6.0f}, {-2.0f, 0.3f, 4.0f}, {-2.0f, 1.0f, 0.0f}};
    for (const Case& c : cases) {
        ASSERT_TRUE(module.SetParameterSteps(2, 0.0f, 6.0f, 4.0f, c.mStepSize));
        module.SetParameter(2, c.mNormalised);
        EXPECT_EQ(module.GetParameterValue(2), c.mValue) << c.mStepSize << " " << c.mNormalised;
    }
    module.SetParameterSteps(2, 0.0f, 6.0f, 4.0f, -2.0f);
    module.SetParameterValue(2, 4.0f);
    EXPECT_FLOAT_EQ(module.GetParameter(2), 1.0f / 3.0f);
}

TEST(DspUnitModuleTest, SetAllChangedFillsOrClearsTheMarks) {
    WetModule module;
    module.SetAllChanged(true);
    EXPECT_TRUE(module.IsParameterChanged(0) && module.IsParameterChanged(2));
    module.SetAllChanged(false);
    EXPECT_FALSE(module.IsParameterChanged(0) || module.IsAnyParameterChanged());
}

TEST(DspUnitModuleTest, NamesAndIndicesOutsideTheTable) {
    WetModule module;
    char text[64];
    Volmane::dsplibv1::NameBuffer name(text, sizeof text);
    module.GetParameterName(0, name);
    EXPECT_STREQ(text, "ConvolutionReverb_Wet");
    EXPECT_FALSE(module.SetParameter(3, 0.5f));
    EXPECT_FALSE(module.SetParameterValue(3, 0.5f));
    EXPECT_EQ(module.GetParameter(3), -1.0f);
    EXPECT_FALSE(module.IsAnyParameterChanged());
}
