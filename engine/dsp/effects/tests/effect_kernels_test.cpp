#include "engine/dsp/SemitoneRatio.h"
#include "engine/dsp/effects/AlgoReverb.h"
#include "engine/dsp/effects/Chorus.h"
#include "engine/dsp/effects/Compressor.h"
#include "engine/dsp/effects/Degrade.h"
#include "engine/dsp/effects/Delay.h"
#include "engine/dsp/effects/DubDelay.h"
#include "engine/dsp/effects/Flanger.h"
#include "engine/dsp/effects/Overdrive.h"
#include "engine/dsp/effects/ParamEq.h"
#include "engine/dsp/effects/Phaser.h"
#include "engine/dsp/effects/tests/KernelHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace Volmane::dsplibv1;
using Volmane::dsplibv1::testing::Harness;

namespace {

template <typename Module>
void SetAll(Module& ioModule, const std::map<uint32_t, float>& inValues) {
    for (const auto& [index, value] : inValues) {
        ioModule.SetParameter(index, value);
    }
}

// Runs silence through the module for the given number of blocks of 32 frames.
template <typename Module>
void Settle(Module& ioModule, int inBlocks, uint32_t inChannels = 2) {
    Harness h(inChannels, 32);
    for (int b = 0; b < inBlocks; ++b) {
        ASSERT_TRUE(h.Run(ioModule, 32));
    }
}

} // namespace

// ---- Overdrive ----

TEST(Overdrive, WrightOmegaSeams) {
    EXPECT_FLOAT_EQ(TubeScreamer808::WrightOmega(20.5f), 20.5f - std::log(20.5f));
    EXPECT_NEAR(TubeScreamer808::WrightOmega(20.0f), 17.004f, 0.05f); // polynomial branch, close to x - ln x
    EXPECT_FLOAT_EQ(TubeScreamer808::WrightOmega(0.0f), 0.56714326f);
    EXPECT_FLOAT_EQ(TubeScreamer808::WrightOmega(-1e-7f), 0.56714326f - 0.36189625f * 1e-7f);
    EXPECT_EQ(TubeScreamer808::WrightOmega(-7.01f), 0.0f);
}

TEST(Overdrive, LevelZeroIsExactlySilentAndChannelsKeepTheirOwnState) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    OverdriveModule left, right, reference;
    for (OverdriveModule* m : {&left, &right, &reference}) {
        m->SetSampleRate(44100.0f);
        SetAll(*m, {{0, 0.7f}, {1, 0.4f}, {2, 0.8f}});
    }
    Harness l(1, 256), r(1, 256), ref(1, 256);
    for (int block = 0; block < 40; ++block) {
        for (int i = 0; i < 256; ++i) {
            l.mIn[0][i] = ref.mIn[0][i] = noise(random);
            r.mIn[0][i] = 5.0f * noise(random);
        }
        ASSERT_TRUE(l.Run(left, 256));
        ASSERT_TRUE(r.Run(right, 256));
        ASSERT_TRUE(ref.Run(reference, 256));
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(l.mOut[0][i], ref.mOut[0][i]) << "block " << block << " frame " << i;
        }
    }
    left.SetParameter(2, 0.0f);
    for (int block = 0; block < 40; ++block) { // the level glides down at 10 per second
        ASSERT_TRUE(l.Run(left, 256));
    }
    for (float y : l.mOut[0]) {
        EXPECT_EQ(y, 0.0f);
    }
}

TEST(Overdrive, DriveMovesInBoundedStepsEvery32Frames) {
    OverdriveModule module;
    module.SetSampleRate(48000.0f);
    module.SetParameter(0, 1.0f);
    Harness h(1, 32);
    float previous = module.Kernel().GetDrivePosition();
    for (int block = 0; block < 200; ++block) {
        ASSERT_TRUE(h.Run(module, 32));
        const float position = module.Kernel().GetDrivePosition();
        EXPECT_LE(position - previous, module.Kernel().GetMaxStep() * 1.0001f);
        previous = position;
    }
    EXPECT_FLOAT_EQ(previous, 1.0f);
}

// ---- Degrade ----

TEST(Degrade, HoldLengthAndQuantiserFromTheirParameters) {
    struct Row { float rate; float value; int32_t hold; };
    for (const Row& row : {Row{44100.0f, 1.0f, 1}, Row{96000.0f, 1.0f, 2}, Row{44100.0f, 0.0f, 8103},
                           Row{96000.0f, 0.0f, 17639}, Row{44100.0f, 0.5f, 90}, Row{96000.0f, 0.5f, 195}}) {
        DegradeModule module;
        module.SetSampleRate(row.rate);
        module.SetParameter(2, row.value);
        module.SetParameter(1, 1.0f);
        Settle(module, 2);
        EXPECT_EQ(module.Kernel().GetHoldLength(), row.hold) << row.rate << " " << row.value;
        EXPECT_EQ(module.Kernel().GetQuantiserGain(), -16384.0f);
    }
}

TEST(Degrade, BothOutputsCarryTheSameSamplesAndNonLinearityHalves) {
    DegradeModule module;
    module.SetSampleRate(44100.0f);
    SetAll(module, {{0, 1.0f}, {1, 1.0f}, {2, 1.0f}, {3, 1.0f}, {4, 0.25f}, {5, 0.5f}});
    Harness h(2, 64);
    for (int i = 0; i < 64; ++i) {
        h.mIn[0][i] = std::sin(0.1f * i);
        h.mIn[1][i] = 0.3f * std::cos(0.05f * i);
    }
    for (int block = 0; block < 4; ++block) {
        ASSERT_TRUE(h.Run(module, 64));
    }
    EXPECT_EQ(h.mOut[0], h.mOut[1]);
    EXPECT_EQ(module.Kernel().GetPositiveExponent(), 1.0f);
    EXPECT_LT(module.Kernel().GetNegativeExponent(), 1.0f);
}

// ---- Compressor ----

TEST(Compressor, RatioZeroIsAPureGainStage) {
    struct Row { float inputGain; float outputGain; };
    for (const Row& row : {Row{0.5f, 0.5f}, Row{0.0f, 0.5f}, Row{1.0f, 0.0f}, Row{0.25f, 0.75f}}) {
        CompressorModule module;
        module.SetSampleRate(48000.0f);
        SetAll(module, {{0, row.inputGain}, {1, row.outputGain}, {4, 0.0f}, {5, 0.0f}});
        Settle(module, 3000); // the gains glide once per block
        Harness h(2, 64);
        for (int i = 0; i < 64; ++i) {
            h.mIn[0][i] = 0.9f * std::sin(0.2f * i);
            h.mIn[1][i] = -0.7f;
        }
        ASSERT_TRUE(h.Run(module, 64));
        const float gain = std::pow(10.0f, 1.2f * row.inputGain - 0.6f) * std::pow(10.0f, 3.6f * row.outputGain - 1.2f);
        for (int i = 0; i < 64; ++i) {
            EXPECT_NEAR(h.mOut[0][i], h.mIn[0][i] * gain, 2e-5f * gain);
            EXPECT_NEAR(h.mOut[1][i], h.mIn[1][i] * gain, 2e-5f * gain);
        }
    }
}

TEST(Compressor, CompressesAboveThresholdAndIgnoresGainReduction) {
    CompressorModule a, b;
    for (CompressorModule* m : {&a, &b}) {
        m->SetSampleRate(44100.0f);
        SetAll(*m, {{0, 0.5f}, {1, 1.0f / 3.0f}, {2, 0.0f}, {3, 0.5f}, {4, 0.5f}, {5, 1.0f}});
    }
    b.SetParameter(6, 0.9f);
    Settle(a, 3000);
    Settle(b, 3000);
    Harness ha(2, 64), hb(2, 64);
    for (Harness* h : {&ha, &hb}) {
        h->mIn[0].assign(64, 0.5f);
        h->mIn[1].assign(64, 0.5f);
    }
    for (int block = 0; block < 200; ++block) {
        ASSERT_TRUE(ha.Run(a, 64));
        ASSERT_TRUE(hb.Run(b, 64));
    }
    EXPECT_EQ(ha.mOut[0], hb.mOut[0]);
    // Detector reads 20 log10(1.0) = 0 dB, 25 dB over a -25 dB threshold at ratio 20.
    const float expected = 0.5f * std::pow(10.0f, 0.05f * (25.0f / 20.0f - 25.0f));
    EXPECT_NEAR(ha.mOut[0][63], expected, expected * 1e-3f);
}

// ---- Dub delay ----

TEST(DubDelay, DryWetZeroPassesTheInputExactly) {
    DubDelayModule module;
    ASSERT_TRUE(module.Kernel().HasBuffers());
    module.SetSampleRate(44100.0f);
    SetAll(module, {{0, 0.3f}, {2, 0.9f}, {5, 0.0f}});
    Harness h(2, 128);
    for (int block = 0; block < 20; ++block) {
        for (int i = 0; i < 128; ++i) {
            h.mIn[0][i] = std::sin(0.01f * (block * 128 + i));
            h.mIn[1][i] = 0.5f;
        }
        ASSERT_TRUE(h.Run(module, 128));
        EXPECT_EQ(h.mOut[0], h.mIn[0]);
        EXPECT_EQ(h.mOut[1], h.mIn[1]);
    }
}

TEST(DubDelay, ReselectingStartsFromSilentLines) {
    DubDelayModule module;
    module.SetSampleRate(44100.0f);
    SetAll(module, {{0, 0.0f}, {2, 0.0f}, {3, 0.0f}, {5, 1.0f}, {1, 0.5f}});
    Harness h(2, 256);
    h.mIn[0].assign(256, 1.0f);
    h.mIn[1].assign(256, 1.0f);
    for (int block = 0; block < 100; ++block) {
        ASSERT_TRUE(h.Run(module, 256));
    }
    EXPECT_GT(std::fabs(h.mOut[0][255]), 0.5f);
    module.SetSampleRate(44100.0f); // a slot selecting the effect again
    SetAll(module, {{0, 0.0f}, {2, 0.0f}, {3, 0.0f}, {5, 1.0f}, {1, 0.5f}});
    h.mIn[0].assign(256, 0.0f);
    h.mIn[1].assign(256, 0.0f);
    for (int block = 0; block < 100; ++block) {
        ASSERT_TRUE(h.Run(module, 256));
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(h.mOut[0][i], 0.0f) << block << " " << i;
        }
    }
}

// ---- Parametric equaliser ----

TEST(ParamEq, MidGainsAreFlatWhateverTheFrequencies) {
    for (float cutoff : {0.0f, 0.3f, 0.77f, 1.0f}) {
        for (float bandwidth : {0.0f, 1.0f}) {
            ParamEqModule module;
            module.SetSampleRate(48000.0f);
            SetAll(module, {{0, cutoff}, {2, cutoff}, {3, 1.0f - cutoff}, {8, cutoff}, {6, bandwidth}, {7, bandwidth},
                            {1, 0.5f}, {4, 0.5f}, {5, 0.5f}, {9, 0.5f}});
            Settle(module, 600); // positions glide 5 per second
            Harness h(2, 256);
            for (int i = 0; i < 256; ++i) {
                h.mIn[0][i] = std::sin(0.3f * i) + 0.2f;
                h.mIn[1][i] = (i % 7) * 0.1f - 0.3f;
            }
            ASSERT_TRUE(h.Run(module, 256));
            for (int i = 0; i < 256; ++i) {
                ASSERT_NEAR(h.mOut[0][i], h.mIn[0][i], 1e-5f);
                ASSERT_NEAR(h.mOut[1][i], h.mIn[1][i], 1e-5f);
            }
        }
    }
}

TEST(ParamEq, ShelvesReachEighteenDecibelsAtTheirFarEnd) {
    struct Row { uint32_t gainIndex; bool dc; };
    for (const Row& row : {Row{1, true}, Row{9, false}}) {
        ParamEqModule module;
        module.SetSampleRate(44100.0f);
        SetAll(module, {{1, 0.5f}, {4, 0.5f}, {5, 0.5f}, {9, 0.5f}, {0, 0.5f}, {8, 0.5f}});
        module.SetParameter(row.gainIndex, 1.0f);
        Harness h(2, 256);
        for (int i = 0; i < 256; ++i) {
            h.mIn[0][i] = h.mIn[1][i] = row.dc ? 0.01f : (i % 2 ? -0.01f : 0.01f);
        }
        for (int block = 0; block < 2000; ++block) {
            ASSERT_TRUE(h.Run(module, 256));
        }
        EXPECT_NEAR(std::fabs(h.mOut[0][255]) / 0.01f, std::pow(10.0f, 18.0f / 20.0f), 2e-3f);
    }
}

// ---- Flanger ----

TEST(Flanger, NoDepthNoFeedbackIsAOneSampleDelay) {
    FlangerModule module;
    module.SetSampleRate(44100.0f);
    EXPECT_EQ(module.Kernel().GetDryLength(), 222u);
    EXPECT_EQ(module.Kernel().GetFeedbackLength(), 442u);
    SetAll(module, {{0, 0.5f}, {1, 0.5f}, {2, 0.5f}, {3, 0.0f}, {4, 1.0f}});
    Settle(module, 200);
    EXPECT_NEAR(module.Kernel().GetFeedbackGain(), 0.0f, 1e-6f);
    Harness h(2, 64);
    for (int i = 0; i < 64; ++i) {
        h.mIn[0][i] = std::sin(0.2f * i);
        h.mIn[1][i] = std::cos(0.1f * i);
    }
    ASSERT_TRUE(h.Run(module, 64));
    const float gain = std::sin(0.7853982f) + std::cos(0.7853982f);
    for (int i = 1; i < 64; ++i) {
        EXPECT_NEAR(h.mOut[0][i], gain * h.mIn[0][i - 1], 1e-5f);
        EXPECT_NEAR(h.mOut[1][i], gain * h.mIn[1][i - 1], 1e-5f);
    }
}

// ---- Chorus ----

TEST(Chorus, TypeSelectsTheVoiceCount) {
    struct Row { float type; int voices; };
    for (const Row& row : {Row{0.0f, 1}, Row{0.24f, 1}, Row{0.25f, 2}, Row{0.74f, 2}, Row{0.75f, 3}, Row{1.0f, 3}}) {
        ChorusModule module;
        ASSERT_TRUE(module.Kernel().HasLines());
        module.SetSampleRate(44100.0f);
        SetAll(module, {{0, row.type}, {1, 0.3f}, {2, 1.0f}, {3, 0.0f}, {4, 0.0f}, {6, 1.0f}});
        Harness h(2, 512);
        for (int block = 0; block < 60; ++block) { // the mix settles with a 20 ms time constant
            for (int i = 0; i < 512; ++i) {
                h.mIn[0][i] = std::sin(0.05f * (block * 512 + i));
                h.mIn[1][i] = 0.5f * h.mIn[0][i];
            }
            ASSERT_TRUE(h.Run(module, 512));
        }
        EXPECT_EQ(module.Kernel().VoiceCount(), row.voices) << row.type;
        for (int i = 1; i < 512; ++i) {
            ASSERT_NEAR(h.mOut[0][i], row.voices * h.mIn[0][i - 1], 1e-4f) << row.type << " " << i;
        }
    }
}

TEST(Chorus, ExponentialTableEnds) {
    const float* table = MoogModularChorus::ExponentialTable();
    EXPECT_FLOAT_EQ(table[0], 0.25f);
    EXPECT_FLOAT_EQ(table[8191], 4.0f);
}

// ---- Phaser ----

TEST(Phaser, AllpassCoefficientIsTheCubic) {
    struct Row { float hz; float rate; float p; };
    for (const Row& row : {Row{16000.0f, 44100.0f, -0.6557f}, Row{10.0f, 44100.0f, 0.998576f}}) {
        EXPECT_NEAR(AnalogDualPhaser::AllpassCoefficient(row.hz, row.rate), row.p, 2e-4f);
    }
}

TEST(Phaser, SyncCodesAndRates) {
    struct Row { float value; int32_t code; };
    for (const Row& row : {Row{0.0f, -15}, Row{0.05f, -15}, Row{1.0f / 16.0f, -14}, Row{13.0f / 16.0f, -2},
                           Row{14.0f / 16.0f, 1}, Row{15.0f / 16.0f, 2}, Row{1.0f, 2}}) {
        EXPECT_EQ(AnalogDualPhaser::SyncCode(row.value), row.code) << row.value;
    }
    EXPECT_FLOAT_EQ(AnalogDualPhaser::SyncedRate(1, 120.0f), 2.0f);
    EXPECT_FLOAT_EQ(AnalogDualPhaser::SyncedRate(-15, 120.0f), 120.0f / 900.0f);
    EXPECT_FLOAT_EQ(AnalogDualPhaser::FreeRate(0.0f), 0.001f);
    EXPECT_NEAR(AnalogDualPhaser::FreeRate(1.0f), 12.0f, 0.01f);
    // The sweep's ratios come from the engine's semitone table, built on the six-digit step
    // 1.059463: its octave is 1.9999979, not 2.
    EXPECT_FLOAT_EQ(Volmane::dsp::SemitoneRatio(12.0f), 1.9999979f);
    EXPECT_FLOAT_EQ(Volmane::dsp::SemitoneRatio(500.0f), Volmane::dsp::SemitoneRatio(192.0f));
    EXPECT_NEAR(AnalogDualPhaser::Saturate(5.0f), 1.0f, 1e-6f);
    EXPECT_EQ(AnalogDualPhaser::Saturate(1e30f), 1.0f);
}

TEST(Phaser, RecoversFromNonFiniteInput) {
    PhaserModule module;
    module.SetSampleRate(44100.0f);
    SetAll(module, {{2, 1.0f}, {7, 1.0f}, {3, 1.0f}, {8, 1.0f}, {13, 1.0f}});
    Harness h(2, 64);
    h.mIn[0][3] = INFINITY;
    h.mIn[1][5] = NAN;
    ASSERT_TRUE(h.Run(module, 64));
    h.mIn[0].assign(64, 0.1f);
    h.mIn[1].assign(64, 0.1f);
    for (int block = 0; block < 10; ++block) {
        ASSERT_TRUE(h.Run(module, 64));
    }
    for (float y : h.mOut[0]) {
        EXPECT_TRUE(std::isfinite(y));
    }
}

// ---- Delay ----

TEST(Delay, MappingsOfTimeAndSync) {
    EXPECT_EQ(Delay::TimeSamples(0.0f), 400.0f);
    EXPECT_EQ(Delay::TimeSamples(1.0f), 44100.0f);
    EXPECT_EQ(Delay::TimeSamples(0.5f), 6400.0f);
    EXPECT_EQ(Delay::SyncFactor(11.0f / 16.0f), 1.0f);
    EXPECT_EQ(Delay::SyncFactor(1.0f), 0.25f);
    EXPECT_EQ(Delay::SyncFactor(0.03f), 0.03f);
}

TEST(Delay, SingleEchoOfPointSixAtFourHundredSamples) {
    struct Row { float phaseInv; int channel; float sign; };
    for (const Row& row : {Row{0.0f, 0, 1.0f}, Row{0.0f, 1, 1.0f}, Row{0.49f, 1, 1.0f}, Row{0.5f, 1, -1.0f}}) {
        DelayModule module;
        module.SetSampleRate(44100.0f);
        SetAll(module, {{0, 0.0f}, {2, 0.0f}, {3, 0.0f}, {5, 0.0f}, {6, 0.0f}, {10, row.phaseInv}, {11, 1.0f}});
        Settle(module, 200); // the mix glides in over 20 ms
        Harness h(2, 1024);
        const float amplitude = 0.01f;
        h.mIn[row.channel][100] = amplitude;
        ASSERT_TRUE(h.Run(module, 1024));
        for (int i = 0; i < 1024; ++i) {
            const float expected = i == 500 ? row.sign * 0.6f * amplitude : 0.0f;
            ASSERT_NEAR(h.mOut[row.channel][i], expected, 1e-6f) << i;
            ASSERT_EQ(h.mOut[1 - row.channel][i], 0.0f);
        }
        h.mIn[row.channel][100] = 0.0f;
        ASSERT_TRUE(h.Run(module, 1024)); // feedback 0: no second echo
        for (float y : h.mOut[row.channel]) {
            ASSERT_NEAR(y, 0.0f, 1e-9f);
        }
    }
}

TEST(Delay, SyncedTargetsAreLimitedToTheLine) {
    struct Row { float sync; float samples; };
    for (const Row& row : {Row{11.0f / 16.0f, 24000.0f}, Row{1.0f, 96000.0f - 64.0f}, Row{0.03f, 96000.0f - 64.0f},
                           Row{0.0f, 750.0f}}) {
        DelayModule module;
        module.SetSampleRate(48000.0f);
        SetAll(module, {{1, row.sync}, {7, 1.0f}});
        Harness h(2, 64);
        ASSERT_TRUE(h.Run(module, 64, 120.0f));
        EXPECT_FLOAT_EQ(module.Kernel().GetTargetLength(0), row.samples) << row.sync;
    }
}

// ---- Algorithmic reverb ----

TEST(AlgoReverb, LineLengthsAt48k) {
    AlgoReverb reverb;
    reverb.SetSampleRate(48000.0f);
    const int combs[10] = {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760, 1834, 1902};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(reverb.Core().mCombs[k][0].mBuffer.Length(), combs[k]) << k;
    }
    EXPECT_EQ(reverb.Core().mAllpasses[0][0].mBuffer.Length(), 605);
    EXPECT_EQ(reverb.Core().mAllpasses[0][1].mBuffer.Length(), 630);
}

TEST(AlgoReverb, PreDelayAndRoomSizeMappings) {
    struct Row { float rate; float preDelay; int32_t samples; };
    for (const Row& row : {Row{44100.0f, 1.0f, 22050}, Row{48000.0f, 1.0f, 24000}, Row{44100.0f, 0.5f, 11025},
                           Row{96000.0f, 0.0f, 0}}) {
        AlgoReverb reverb;
        reverb.SetSampleRate(row.rate);
        reverb.SetParameter(AlgoReverb::ePreDelay, row.preDelay);
        reverb.SetParameter(AlgoReverb::eRoomSize, 0.5f);
        Harness h(2, 192);
        ASSERT_TRUE(h.RunBlock(reverb, 192));
        EXPECT_EQ(reverb.Core().mPreDelay, row.samples);
        EXPECT_NEAR(reverb.Core().mRoomSize, 0.8641264, 1e-5);
    }
}

TEST(AlgoReverb, DryWetZeroIsExactlyTheInputAndGainZeroScalesTheDry) {
    struct Row { float dryWet; float gain; float dry; };
    for (const Row& row : {Row{0.0f, 1.0f, 1.0f}, Row{0.5f, 0.0f, 0.75f}, Row{1.0f, 0.0f, 0.0f}}) {
        AlgoReverb reverb;
        reverb.SetSampleRate(44100.0f);
        reverb.SetParameter(AlgoReverb::eDryWet, row.dryWet);
        reverb.SetParameter(AlgoReverb::eGain, row.gain);
        reverb.SetParameter(AlgoReverb::eRoomSize, 1.0f);
        Harness h(2, 192);
        for (int block = 0; block < 20; ++block) {
            for (int i = 0; i < 192; ++i) {
                h.mIn[0][i] = std::sin(0.01f * (block * 192 + i));
                h.mIn[1][i] = 0.25f;
            }
            ASSERT_TRUE(h.RunBlock(reverb, 192));
            for (int i = 0; i < 192; ++i) {
                ASSERT_EQ(h.mOut[0][i], static_cast<float>(h.mIn[0][i] * static_cast<double>(row.dry)));
            }
        }
    }
}

TEST(AlgoReverb, WidthZeroMakesBothOutputsEqual) {
    AlgoReverb reverb;
    reverb.SetSampleRate(44100.0f);
    reverb.SetParameter(AlgoReverb::eWidth, 0.0f);
    reverb.SetParameter(AlgoReverb::eGain, 1.0f);
    reverb.SetParameter(AlgoReverb::eDryWet, 1.0f);
    Harness h(2, 192);
    for (int block = 0; block < 50; ++block) {
        for (int i = 0; i < 192; ++i) {
            h.mIn[0][i] = (i % 13) * 0.1f;
            h.mIn[1][i] = -(i % 5) * 0.2f;
        }
        ASSERT_TRUE(h.RunBlock(reverb, 192));
    }
    for (int i = 0; i < 192; ++i) {
        EXPECT_NEAR(h.mOut[0][i], h.mOut[1][i], 1e-6f);
    }
    EXPECT_GT(std::fabs(h.mOut[0][100]), 1e-4f);
}
