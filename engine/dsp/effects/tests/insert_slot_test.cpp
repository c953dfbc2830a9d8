// The insert-effect slot: its names, bypass, type selection, dry/wet ramp, forwarding to the
// selected kernel with the phaser coupling, pass-through of declined blocks, every type under
// random parameters at the supported rates, and no allocation when switching or resetting.

#include "engine/dsp/effects/InsertFxSlot.h"
#include "engine/dsplibv1/NameBuffer.h"
#include "testsupport/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using dsplibv1::ModuleProcessData;

// Normalised value selecting position k of the 11 positions of "Type" and "Active".
float Step(int inPosition) { return (static_cast<float>(inPosition) + 0.5f) / 11.0f; }

std::string SlotName(InsertFx& ioSlot, uint32_t inIndex) {
    char text[300];
    dsplibv1::NameBuffer name(text, sizeof(text));
    ioSlot.GetParameterName(inIndex, name);
    return name.GetText();
}

// The slot's names without the slot prefix, in record order.
std::vector<std::string> ExpectedLocalNames() {
    std::vector<std::string> names = {"Type", "Active"};
    const auto add = [&names](const char* inModule, std::initializer_list<const char*> inParameters) {
        for (const char* parameter : inParameters) {
            names.push_back(std::string(inModule) + "_" + parameter);
        }
    };
    add("moog-modular-chorus", {"type", "rate", "amount", "delay", "stereo width", "stereo rate", "dry/wet"});
    add("delay", {"time1", "time1sync", "feedback1", "time2", "time2sync", "feedback2", "damping", "midi sync",
                  "ping pong", "link", "phase inv", "dry/wet"});
    add("analog-dual-phaser", {"rate1", "rate1synced", "feedback1", "depth1", "type1", "rate2", "rate2synced",
                               "feedback2", "depth2", "type2", "midi sync", "dual mode", "stereo", "dry/wet"});
    add("param-eq", {"LS_cutoff", "LS_gain", "P1_cutoff", "P2_cutoff", "P1_gain", "P2_gain", "P1_bandwidth",
                     "P2_bandwidth", "HS_cutoff", "HS_gain"});
    add("FlangerStereo", {"delay", "feedback", "rate", "depth", "wet"});
    add("mda-dubdelay", {"delay time", "fb tone", "feedback", "lfo depth", "lfo rate", "dry/wet"});
    add("mda-degrade", {"clip", "bits", "rate", "post-filt", "non-lin", "level"});
    add("compressor", {"input_gain", "output_gain", "attack", "release", "threshold", "ratio", "gain_reduction"});
    add("AlgoReverb", {"RoomSize", "PreDelay", "Width", "Tone", "Tame", "Gain", "Dry/Wet"});
    add("TS808", {"drive", "tone", "level"});
    names.push_back("Dry/Wet");
    return names;
}

// A prepared slot with stereo buffers of one block.
struct SlotRig {
    explicit SlotRig(float inRate = 48000.0f, int32_t inFrames = 192, uint32_t inNumber = 1)
        : slot(inNumber), frames(inFrames), inL(inFrames), inR(inFrames), outL(inFrames), outR(inFrames) {
        slot.SetSampleRate(inRate);
    }

    bool Run(int32_t inFrames, float inTempo = 120.0f) {
        float* inputs[2] = {inL.data(), inR.data()};
        float* outputs[2] = {outL.data(), outR.data()};
        ModuleProcessData data;
        data.mInputs = inputs;
        data.mInputCount = 2;
        data.mOutputs = outputs;
        data.mOutputCount = 2;
        data.mSampleCount = inFrames;
        data.mTempo = inTempo;
        return slot.Process(data);
    }
    bool Run() { return Run(frames); }

    void Noise(std::mt19937& ioRandom, float inAmplitude = 1.0f) {
        std::uniform_real_distribution<float> u(-inAmplitude, inAmplitude);
        for (int32_t i = 0; i < frames; ++i) {
            inL[i] = u(ioRandom);
            inR[i] = u(ioRandom);
        }
    }

    bool OutputEqualsInput() const {
        return std::memcmp(inL.data(), outL.data(), sizeof(float) * frames) == 0 &&
               std::memcmp(inR.data(), outR.data(), sizeof(float) * frames) == 0;
    }

    InsertFx slot;
    int32_t frames;
    std::vector<float> inL, inR, outL, outR;
};

TEST(InsertFxSlot, RecordNamesFollowTheLayoutAndAreUniqueAcrossBothSlots) {
    InsertFx first(1);
    InsertFx second(2);
    const std::vector<std::string> expected = ExpectedLocalNames();
    ASSERT_EQ(expected.size(), InsertFx::kParameterCount);
    ASSERT_EQ(first.GetParameterCount(), InsertFx::kParameterCount);
    std::set<std::string> seen;
    for (uint32_t i = 0; i < InsertFx::kParameterCount; ++i) {
        EXPECT_EQ(SlotName(first, i), "FX1_" + expected[i]) << i;
        EXPECT_EQ(SlotName(second, i), "FX2_" + expected[i]) << i;
        seen.insert(SlotName(first, i));
        seen.insert(SlotName(second, i));
    }
    EXPECT_EQ(seen.size(), 2 * InsertFx::kParameterCount);
    EXPECT_EQ(SlotName(first, 9), "FX1_delay_time1");
    EXPECT_EQ(SlotName(second, 79), "FX2_Dry/Wet");
}

TEST(InsertFxSlot, RangesMatchTheKernelsParameterCounts) {
    InsertFx slot(1);
    for (int32_t type = 1; type < 11; ++type) {
        EXPECT_EQ(InsertFx::RangeOf(type).count, slot.GetKernel(type)->GetParameterCount()) << type;
    }
    EXPECT_EQ(InsertFx::RangeOf(0).count, 0u);
}

TEST(InsertFxSlot, StepPositionsSelectTypeAndActive) {
    struct Case {
        float type;
        float active;
        int32_t expectedType;
        bool expectedActive;
    };
    const Case cases[] = {
        {0.5f, 1.0f, InsertFx::eDubDelay, true},   {1.0f, 1.0f, InsertFx::eReverb, true},
        {0.0f, 1.0f, InsertFx::eNone, true},       {1.0f / 11.0f, 0.1f, InsertFx::eFlanger, true},
        {Step(6), 0.05f, InsertFx::eOverdrive, false}, {Step(9), 0.0f, InsertFx::eCompressor, false},
    };
    for (const Case& c : cases) {
        SlotRig rig;
        rig.slot.SetParameter(InsertFx::kType, c.type);
        rig.slot.SetParameter(InsertFx::kActive, c.active);
        ASSERT_TRUE(rig.Run());
        EXPECT_EQ(rig.slot.GetCurrentType(), c.expectedType) << c.type;
        EXPECT_EQ(rig.slot.IsActive(), c.expectedActive) << c.active;
    }
}

// Off by "Type" 0 or by "Active" below 1/11: the input passes bit for bit, whatever "Dry/Wet".
TEST(InsertFxSlot, OffPassesTheInputBitForBit) {
    struct Case {
        float type;
        float active;
    };
    const Case cases[] = {{0.0f, 1.0f}, {0.0899f, 1.0f}, {Step(4), 0.05f}, {1.0f, 0.0f}, {Step(7), 0.09f}};
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SlotRig rig;
        rig.slot.SetParameter(InsertFx::kType, c.type);
        rig.slot.SetParameter(InsertFx::kActive, c.active);
        rig.slot.SetParameter(InsertFx::kDryWet, 1.0f);
        for (int block = 0; block < 20; ++block) {
            rig.Noise(random, 10.0f);
            rig.inL[5] = -0.0f;
            rig.inR[7] = 1e-40f; // a denormal passes unchanged too
            ASSERT_TRUE(rig.Run());
            ASSERT_TRUE(rig.OutputEqualsInput()) << c.type << " " << c.active << " block " << block;
        }
    }
}

TEST(InsertFxSlot, ActiveKernelAtDryWetZeroPassesTheInput) {
    SlotRig rig;
    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eDegrade));
    rig.slot.SetParameter(InsertFx::kActive, 1.0f);
    rig.slot.SetParameter(InsertFx::kDegradeFirst + 1, 0.1f); // few bits: the kernel changes the signal
    std::mt19937 random(4);
    for (int block = 0; block < 10; ++block) {
        rig.Noise(random);
        ASSERT_TRUE(rig.Run());
        ASSERT_TRUE(rig.OutputEqualsInput());
    }
}

// 48000 Hz, 48-frame blocks: 0 to 1 in 40 equal steps of 0.025, the mix exactly
// (1 - w) * in + w * kernel output, the kernel output taken from a twin slot running fully wet.
TEST(InsertFxSlot, DryWetRampsOverFortyBlocks) {
    SlotRig ramp(48000.0f, 48);
    SlotRig wet(48000.0f, 48);
    for (SlotRig* rig : {&ramp, &wet}) {
        rig->slot.SetParameter(InsertFx::kType, Step(InsertFx::eDegrade));
        rig->slot.SetParameter(InsertFx::kActive, 1.0f);
        rig->slot.SetParameter(InsertFx::kDegradeFirst + 1, 0.2f);
    }
    wet.slot.SetParameter(InsertFx::kDryWet, 1.0f);
    std::mt19937 random(5);
    const auto runBoth = [&] {
        ramp.Noise(random);
        wet.inL = ramp.inL;
        wet.inR = ramp.inR;
        ASSERT_TRUE(ramp.Run());
        ASSERT_TRUE(wet.Run());
    };
    runBoth();
    EXPECT_EQ(wet.slot.GetDryWet(), 1.0f); // the first value is taken at once
    EXPECT_EQ(ramp.slot.GetDryWet(), 0.0f);
    runBoth();

    ramp.slot.SetParameter(InsertFx::kDryWet, 1.0f);
    float previous = 0.0f;
    int blocks = 0;
    while (ramp.slot.GetDryWet() < 1.0f && blocks < 100) {
        runBoth();
        ++blocks;
        const float w = ramp.slot.GetDryWet();
        EXPECT_NEAR(w - previous, 0.025f, 1e-5f) << blocks;
        previous = w;
        for (int32_t i = 0; i < ramp.frames; ++i) {
            ASSERT_EQ(ramp.outL[i], (1.0f - w) * ramp.inL[i] + w * wet.outL[i]) << blocks << " " << i;
            ASSERT_EQ(ramp.outR[i], (1.0f - w) * ramp.inR[i] + w * wet.outR[i]) << blocks << " " << i;
        }
    }
    EXPECT_EQ(blocks, 40);
    EXPECT_EQ(ramp.slot.GetDryWet(), 1.0f);
}

// A kernel that declines its block (tempo 0, or a slot never given a rate) leaves the outputs
// with the input, not with what they held before.
TEST(InsertFxSlot, DeclinedBlockPassesTheInputThrough) {
    std::mt19937 random(6);
    for (int32_t type = 1; type < 11; ++type) {
        SCOPED_TRACE(type);
        SlotRig rig;
        rig.slot.SetParameter(InsertFx::kType, Step(type));
        rig.slot.SetParameter(InsertFx::kActive, 1.0f);
        rig.slot.SetParameter(InsertFx::kDryWet, 0.6f);
        rig.Noise(random);
        ASSERT_TRUE(rig.Run(rig.frames, 120.0f));
        rig.Noise(random);
        std::fill(rig.outL.begin(), rig.outL.end(), 1234.0f);
        std::fill(rig.outR.begin(), rig.outR.end(), 1234.0f);
        ASSERT_TRUE(rig.Run(rig.frames, 0.0f));
        if (type == InsertFx::eReverb) {
            continue; // a module of its own: it does not depend on the tempo
        }
        EXPECT_TRUE(rig.OutputEqualsInput());
    }
    // Never prepared: every kernel declines.
    InsertFx unprepared(2);
    unprepared.SetParameter(InsertFx::kType, Step(InsertFx::eDelay));
    unprepared.SetParameter(InsertFx::kActive, 1.0f);
    unprepared.SetParameter(InsertFx::kDryWet, 1.0f);
    std::vector<float> in(64, 0.5f), out(64, 99.0f);
    float* inputs[2] = {in.data(), in.data()};
    float* outputs[2] = {out.data(), out.data()};
    ModuleProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 2;
    data.mOutputs = outputs;
    data.mOutputCount = 2;
    data.mSampleCount = 64;
    data.mTempo = 120.0f;
    ASSERT_TRUE(unprepared.Process(data));
    EXPECT_EQ(out, in);
}

TEST(InsertFxSlot, RefusesBlocksWithFewerThanTwoChannels) {
    SlotRig rig;
    float* inputs[1] = {rig.inL.data()};
    float* outputs[2] = {rig.outL.data(), rig.outR.data()};
    std::fill(rig.outL.begin(), rig.outL.end(), 7.0f);
    ModuleProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 1;
    data.mOutputs = outputs;
    data.mOutputCount = 2;
    data.mSampleCount = rig.frames;
    data.mTempo = 120.0f;
    EXPECT_FALSE(rig.slot.OnProcess(data));
    EXPECT_EQ(rig.outL[0], 7.0f);
}

// Changes are stored in the slot and reach a kernel only while it is selected; selecting it
// forwards all of its parameters.
TEST(InsertFxSlot, ForwardsTheSelectedKernelsParameters) {
    SlotRig rig;
    dsplibv1::UnitModule* delay = rig.slot.GetKernel(InsertFx::eDelay);
    dsplibv1::UnitModule* chorus = rig.slot.GetKernel(InsertFx::eChorus);
    rig.slot.SetParameter(InsertFx::kActive, 1.0f);
    rig.slot.SetParameter(InsertFx::kDelayFirst + 0, 0.3f);
    rig.slot.SetParameter(InsertFx::kDelayFirst + 11, 0.7f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(delay->GetParameter(0), 0.0f); // type 0: nothing forwarded

    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eDelay));
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(delay->GetParameter(0), 0.3f);
    EXPECT_EQ(delay->GetParameter(11), 0.7f);

    rig.slot.SetParameter(InsertFx::kDelayFirst + 2, 0.4f);
    rig.slot.SetParameter(InsertFx::kChorusFirst + 1, 0.9f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(delay->GetParameter(2), 0.4f);
    EXPECT_EQ(chorus->GetParameter(1), 0.0f); // not selected

    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eChorus));
    rig.slot.SetParameter(InsertFx::kDelayFirst + 2, 0.8f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(chorus->GetParameter(1), 0.9f);
    EXPECT_EQ(delay->GetParameter(2), 0.4f); // left behind

    // The reverb maps its own records; the overdrive gets every value on both channels.
    rig.slot.SetParameter(InsertFx::kType, 1.0f);
    rig.slot.SetParameter(InsertFx::kReverbFirst + 1, 1.0f);
    ASSERT_TRUE(rig.Run());
    EXPECT_FLOAT_EQ(rig.slot.GetKernel(InsertFx::eReverb)->GetParameterValue(1), 0.5f); // seconds
    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eOverdrive));
    rig.slot.SetParameter(InsertFx::kOverdriveFirst + 2, 0.25f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.slot.GetKernel(InsertFx::eOverdrive, 0)->GetParameter(2), 0.25f);
    EXPECT_EQ(rig.slot.GetKernel(InsertFx::eOverdrive, 1)->GetParameter(2), 0.25f);
}

TEST(InsertFxSlot, PhaserSecondFeedbackFollowsTheFirst) {
    SlotRig rig;
    dsplibv1::UnitModule* phaser = rig.slot.GetKernel(InsertFx::ePhaser);
    rig.slot.SetParameter(InsertFx::kActive, 1.0f);
    rig.slot.SetParameter(InsertFx::kPhaserFeedback1, 0.3f);
    rig.slot.SetParameter(InsertFx::kPhaserFeedback2, 0.9f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.slot.GetParameter(InsertFx::kPhaserFeedback2), 0.9f); // another type: no coupling

    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::ePhaser));
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.slot.GetParameter(InsertFx::kPhaserFeedback2), 0.3f);
    EXPECT_EQ(phaser->GetParameter(7), 0.3f);

    rig.slot.SetParameter(InsertFx::kPhaserFeedback2, 0.6f); // replaced at the next block
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(rig.slot.GetParameter(InsertFx::kPhaserFeedback2), 0.3f);
    EXPECT_EQ(phaser->GetParameter(7), 0.3f);

    rig.slot.SetParameter(InsertFx::kPhaserFeedback1, 0.75f);
    ASSERT_TRUE(rig.Run());
    EXPECT_EQ(phaser->GetParameter(2), 0.75f);
    EXPECT_EQ(phaser->GetParameter(7), 0.75f);
}

// The same "Type" value again keeps the delay's echoes; another value inside the same type's
// interval selects the delay afresh and clears them.
TEST(InsertFxSlot, ReselectingATypeStartsItAfreshOnlyForANewValue) {
    SlotRig rig(48000.0f, 64);
    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eDelay));
    rig.slot.SetParameter(InsertFx::kActive, 1.0f);
    rig.slot.SetParameter(InsertFx::kDryWet, 1.0f);
    rig.slot.SetParameter(InsertFx::kDelayFirst + 0, 0.0f); // shortest echo
    rig.slot.SetParameter(InsertFx::kDelayFirst + 2, 0.8f); // feedback
    rig.slot.SetParameter(InsertFx::kDelayFirst + 11, 1.0f); // kernel fully wet
    const auto energyOfSilence = [&](int inBlocks) {
        std::fill(rig.inL.begin(), rig.inL.end(), 0.0f);
        std::fill(rig.inR.begin(), rig.inR.end(), 0.0f);
        double energy = 0.0;
        for (int b = 0; b < inBlocks; ++b) {
            EXPECT_TRUE(rig.Run());
            for (int32_t i = 0; i < rig.frames; ++i) {
                energy += rig.outL[i] * rig.outL[i] + rig.outR[i] * rig.outR[i];
            }
        }
        return energy;
    };
    std::mt19937 random(7);
    for (int b = 0; b < 40; ++b) {
        rig.Noise(random);
        ASSERT_TRUE(rig.Run());
    }
    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eDelay)); // the same value
    EXPECT_GT(energyOfSilence(20), 1e-3);
    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eDelay) + 0.01f); // same type, new value
    EXPECT_EQ(energyOfSilence(20), 0.0);
}

TEST(InsertFxSlot, OverdriveRunsOneInstancePerChannel) {
    SlotRig a;
    SlotRig b;
    for (SlotRig* rig : {&a, &b}) {
        rig->slot.SetParameter(InsertFx::kType, Step(InsertFx::eOverdrive));
        rig->slot.SetParameter(InsertFx::kActive, 1.0f);
        rig->slot.SetParameter(InsertFx::kDryWet, 1.0f);
        rig->slot.SetParameter(InsertFx::kOverdriveFirst + 0, 0.8f);
        rig->slot.SetParameter(InsertFx::kOverdriveFirst + 2, 0.7f);
    }
    std::mt19937 random(8);
    bool leftDiffersFromRight = false;
    for (int block = 0; block < 30; ++block) {
        a.Noise(random);
        b.inL = a.inL;
        std::fill(b.inR.begin(), b.inR.end(), 0.0f);
        ASSERT_TRUE(a.Run());
        ASSERT_TRUE(b.Run());
        // The left channel does not depend on what the right one carries.
        ASSERT_EQ(a.outL, b.outL) << block;
        leftDiffersFromRight = leftDiffersFromRight || a.outL != a.outR;
    }
    EXPECT_TRUE(leftDiffersFromRight);
    EXPECT_NE(a.outL, a.inL);
}

// Reset clears the kernels but keeps the type and the dry/wet weight.
TEST(InsertFxSlot, ResetClearsTheKernelsButKeepsTypeAndWeight) {
    SlotRig rig(48000.0f, 64);
    rig.slot.SetParameter(InsertFx::kType, Step(InsertFx::eDelay));
    rig.slot.SetParameter(InsertFx::kActive, 1.0f);
    rig.slot.SetParameter(InsertFx::kDryWet, 0.5f);
    rig.slot.SetParameter(InsertFx::kDelayFirst + 2, 0.8f);
    std::mt19937 random(9);
    for (int b = 0; b < 20; ++b) {
        rig.Noise(random);
        ASSERT_TRUE(rig.Run());
    }
    rig.slot.Reset();
    std::fill(rig.inL.begin(), rig.inL.end(), 0.0f);
    std::fill(rig.inR.begin(), rig.inR.end(), 0.0f);
    for (int b = 0; b < 20; ++b) {
        ASSERT_TRUE(rig.Run());
        for (int32_t i = 0; i < rig.frames; ++i) {
            ASSERT_EQ(rig.outL[i], 0.0f);
            ASSERT_EQ(rig.outR[i], 0.0f);
        }
    }
    EXPECT_EQ(rig.slot.GetCurrentType(), InsertFx::eDelay);
    EXPECT_EQ(rig.slot.GetDryWet(), 0.5f);
}

// Switching "Type" every block (through all eleven types and different values within them),
// random parameter changes and resets allocate nothing and keep the reverb's storage in place.
TEST(InsertFxSlot, SwitchingTypesAndResettingAllocateNothing) {
    for (float rate : {44100.0f, 192000.0f}) {
        SlotRig rig(rate, 192);
        const dsplibv1::AlgoReverb& reverb = *static_cast<dsplibv1::AlgoReverb*>(rig.slot.GetKernel(InsertFx::eReverb));
        const float* ring = reverb.Core().mRing;
        const double* comb = const_cast<dsplibv1::ReverbComb&>(reverb.Core().mCombs[9][1]).mBuffer.Data();
        rig.slot.SetParameter(InsertFx::kActive, 1.0f);
        rig.slot.SetParameter(InsertFx::kDryWet, 1.0f);
        std::mt19937 random(10);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        testsupport::ScopedAllocationCounter allocations;
        for (int block = 0; block < 300; ++block) {
            const int type = block % 11;
            rig.slot.SetParameter(InsertFx::kType, (static_cast<float>(type) + unit(random) * 0.99f) / 11.0f);
            for (int k = 0; k < 4; ++k) {
                rig.slot.SetParameter(2 + static_cast<uint32_t>(unit(random) * 77.0f), unit(random));
            }
            rig.Noise(random);
            rig.Run(1 + static_cast<int32_t>(unit(random) * 191.0f));
            if (block % 37 == 0) {
                rig.slot.Reset();
            }
        }
        allocations.Pause();
        EXPECT_EQ(allocations.Count(), 0) << rate;
        EXPECT_EQ(reverb.Core().mRing, ring);
        EXPECT_EQ(const_cast<dsplibv1::ReverbComb&>(reverb.Core().mCombs[9][1]).mBuffer.Data(), comb);
    }
}

// Parameters the tail phase pins so that the effect dies out (slot record, value).
struct TailCase {
    int32_t type;
    std::vector<std::pair<uint32_t, float>> pins;
};

std::vector<TailCase> TailCases() {
    const auto at = [](uint32_t inFirst, std::vector<std::pair<uint32_t, float>> inLocal) {
        for (auto& pin : inLocal) {
            pin.first += inFirst;
        }
        return inLocal;
    };
    return {
        {InsertFx::eFlanger, at(InsertFx::kFlangerFirst, {{1, 0.5f}})},
        {InsertFx::ePhaser, at(InsertFx::kPhaserFirst, {{2, 0.0f}, {7, 0.0f}})},
        {InsertFx::eChorus, {}},
        {InsertFx::eDelay, at(InsertFx::kDelayFirst, {{0, 0.0f}, {3, 0.0f}, {2, 0.0f}, {5, 0.0f}, {8, 0.0f}, {9, 0.0f}})},
        {InsertFx::eDubDelay, at(InsertFx::kDubDelayFirst, {{0, 0.0f}, {2, 0.3f}})},
        {InsertFx::eOverdrive, {}},
        {InsertFx::eDegrade, {}},
        {InsertFx::eParamEq, {}},
        {InsertFx::eCompressor, {}},
        {InsertFx::eReverb, at(InsertFx::kReverbFirst, {{0, 0.0f}})},
    };
}

class InsertFxStress : public ::testing::TestWithParam<float> {};

// Every type under random parameter changes every block: noise at +-10, then silence. The
// output stays finite and bounded, and the silence dies out to exactly 0 or below -300 dB.
TEST_P(InsertFxStress, EveryTypeUnderRandomParameters) {
    const float rate = GetParam();
    constexpr int32_t kMaxBlock = 192;
    for (const TailCase& kernel : TailCases()) {
        SCOPED_TRACE(kernel.type);
        SlotRig rig(rate, kMaxBlock);
        const InsertFx::Range range = InsertFx::RangeOf(kernel.type);
        rig.slot.SetParameter(InsertFx::kType, Step(kernel.type));
        rig.slot.SetParameter(InsertFx::kActive, 1.0f);
        std::mt19937 random(static_cast<unsigned>(rate) + static_cast<unsigned>(kernel.type));
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        float peak = 0.0f;
        bool changedTheSignal = false;
        const auto run = [&](bool inNoise, bool inRandomParameters) {
            if (inRandomParameters) {
                const int changes = 1 + static_cast<int>(unit(random) * 4.0f);
                for (int c = 0; c < changes; ++c) {
                    const uint32_t index = range.first + static_cast<uint32_t>(unit(random) * range.count) % range.count;
                    // Grid values as well as arbitrary ones (sync tables, switches, ends).
                    const float value = unit(random) < 0.3f ? std::round(unit(random) * 16.0f) / 16.0f : unit(random);
                    rig.slot.SetParameter(index, value);
                }
                rig.slot.SetParameter(InsertFx::kDryWet, unit(random));
            }
            const int32_t n = 1 + static_cast<int32_t>(unit(random) * (kMaxBlock - 1));
            for (int32_t i = 0; i < n; ++i) {
                rig.inL[i] = inNoise ? 20.0f * unit(random) - 10.0f : 0.0f;
                rig.inR[i] = inNoise ? 20.0f * unit(random) - 10.0f : 0.0f;
            }
            EXPECT_TRUE(rig.Run(n, 60.0f + 200.0f * unit(random)));
            float blockPeak = 0.0f;
            for (int32_t i = 0; i < n; ++i) {
                if (!std::isfinite(rig.outL[i]) || !std::isfinite(rig.outR[i])) {
                    ADD_FAILURE() << "not finite at " << i;
                    return -1.0f;
                }
                blockPeak = std::max({blockPeak, std::fabs(rig.outL[i]), std::fabs(rig.outR[i])});
                changedTheSignal = changedTheSignal || rig.outL[i] != rig.inL[i] || rig.outR[i] != rig.inR[i];
            }
            peak = std::max(peak, blockPeak);
            return blockPeak;
        };
        const int64_t noiseFrames = static_cast<int64_t>(1.5 * rate);
        const int64_t silenceFrames = static_cast<int64_t>(0.5 * rate);
        for (int64_t done = 0; done < noiseFrames; done += kMaxBlock / 2) {
            ASSERT_GE(run(true, true), 0.0f);
        }
        for (int64_t done = 0; done < silenceFrames; done += kMaxBlock / 2) {
            ASSERT_GE(run(false, true), 0.0f);
        }
        for (const auto& [index, value] : kernel.pins) {
            rig.slot.SetParameter(index, value);
        }
        int quietBlocks = 0;
        float tailPeak = 0.0f;
        for (int64_t done = 0; done < static_cast<int64_t>(3.0 * rate) && quietBlocks < 64; done += kMaxBlock / 2) {
            tailPeak = run(false, false);
            ASSERT_GE(tailPeak, 0.0f);
            quietBlocks = tailPeak < 1e-15f ? quietBlocks + 1 : 0;
        }
        // Loose on purpose: the degrade's filter rings up transiently on a jump of "post-filt".
        EXPECT_LT(peak, 1.0e5f);
        EXPECT_GT(peak, 1.0f);
        EXPECT_TRUE(changedTheSignal);
        EXPECT_GE(quietBlocks, 64) << "tail still at " << tailPeak;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, InsertFxStress, ::testing::Values(44100.0f, 48000.0f, 96000.0f, 192000.0f));

} // namespace
} // namespace Volmane::HalvernEngine
