// The reverb as the output section runs it: its impulse response at 44.1, 48, 96 and 192 kHz
// against independent references, its channel modes, pre-delay and wet/dry mix, and its
// behaviour when loads fail.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/dsp/reverb/tests/ReverbTestUtils.h"

using namespace reverbtest;
using Volmane::tables::BuiltInImpulse;

namespace {

// Tolerance of the float FFT convolution against the double reference, relative to peak.
constexpr double kTolerance = 2e-5;

std::vector<float> BuiltIn()
{
    return std::vector<float>(BuiltInImpulse.begin(), BuiltInImpulse.end());
}

TEST(ConvolutionReverb, At44100ItsImpulseResponseIsTheBuiltInImpulse)
{
    auto reverb = MakeReverb(44100.0f, ControlBlock(44100.0));
    EXPECT_EQ(reverb->GetDownsampling(), 0u);
    const std::vector<float> h = BuiltIn();
    const std::vector<float> y = MonoResponse(*reverb, Impulse(h.size() + 2000), ControlBlock(44100.0));
    EXPECT_LT(MaxDifference(y, h, h.size() + 2000), kTolerance * Peak(h));
    EXPECT_NEAR(y[13], h[13], 1e-5); // the largest sample
}

TEST(ConvolutionReverb, At48000ItsImpulseResponseIsTheConvertedImpulse)
{
    auto reverb = MakeReverb(48000.0f, ControlBlock(48000.0));
    EXPECT_EQ(reverb->GetDownsampling(), 0u); // 48 kHz is not above the highest convolution rate
    const std::vector<float> h = LibresampleConvert(BuiltIn(), 48000.0f / 44100.0f);
    ASSERT_EQ(h.size(), 192000u);
    const std::vector<float> y = MonoResponse(*reverb, Impulse(h.size() + 2000), ControlBlock(48000.0));
    EXPECT_LT(MaxDifference(y, h, h.size() + 2000), kTolerance * Peak(h));
}

// Above 48 kHz: decimate by the factor, convolve at 48 kHz, interpolate, each step with the
// resampling filter of the factor.
class ReducedRate : public ::testing::TestWithParam<std::pair<float, int>> {};

TEST_P(ReducedRate, MatchesDecimateConvolveInterpolate)
{
    const auto [rate, factor] = GetParam();
    const uint32_t block = ControlBlock(rate);
    auto reverb = MakeReverb(rate, block);
    EXPECT_EQ(reverb->GetDownsampling(), uint64_t(factor));
    auto current = reverb->GetCurrentConvolver().lock();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetFactor(), factor);
    current.reset();

    const std::vector<float> low = LibresampleConvert(BuiltIn(), 48000.0f / 44100.0f);
    const size_t frames = (low.size() + 1000) * size_t(factor);
    const std::vector<float> x = Impulse(frames);

    ReferenceFilter down(factor), up(factor);
    std::vector<float> decimated = down.Decimate(x);
    for (float& s : decimated) // the filter's tail below this adds nothing measurable
        s = std::fabs(s) < 1e-12f ? 0.0f : s;
    const std::vector<double> convolved = Convolve(decimated, low, decimated.size());
    const std::vector<float> reference = up.Interpolate(std::vector<float>(convolved.begin(), convolved.end()));

    const std::vector<float> y = MonoResponse(*reverb, x, block);
    EXPECT_LT(MaxDifference(y, reference, frames), kTolerance * Peak(reference));
    EXPECT_GT(Peak(reference), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Rates, ReducedRate, ::testing::Values(std::pair{96000.0f, 2}, std::pair{192000.0f, 4}));

TEST(ConvolutionReverb, StereoChannelsRunOnTheirOwnAndMonoFeedsBoth)
{
    const std::vector<float> hl = DecayingNoise(5000, 1), hr = DecayingNoise(5000, 2);
    auto reverb = MakeReverb(44100.0f, 64, FixedCallback(hl, hr, 44100.0f));
    const std::vector<float> xl = DecayingNoise(3000, 3, 1.0), xr = DecayingNoise(3000, 4, 1.0);
    const size_t total = 8192;
    std::vector<float> inL(total, 0.0f), inR(total, 0.0f), outL(total), outR(total), monoL(total), monoR(total);
    std::copy(xl.begin(), xl.end(), inL.begin());
    std::copy(xr.begin(), xr.end(), inR.begin());
    for (size_t pos = 0; pos < total; pos += 64) {
        RunBlock(*reverb, inL.data() + pos, inR.data() + pos, outL.data() + pos, outR.data() + pos, 64);
        WaitForWorkers(*reverb);
    }
    reverb->Reset(false);
    for (size_t pos = 0; pos < total; pos += 64) {
        RunBlock(*reverb, inL.data() + pos, nullptr, monoL.data() + pos, monoR.data() + pos, 64);
        WaitForWorkers(*reverb);
    }
    const double tolerance = 1e-4 * Peak(outL);
    EXPECT_LT(MaxDifference(outL, Convolve(inL, hl, total), total), tolerance);
    EXPECT_LT(MaxDifference(outR, Convolve(inR, hr, total), total), tolerance);
    EXPECT_LT(MaxDifference(monoL, Convolve(inL, hl, total), total), tolerance);
    EXPECT_LT(MaxDifference(monoR, Convolve(inL, hr, total), total), tolerance);
}

TEST(ConvolutionReverb, WetZeroIsTheDryInput)
{
    auto reverb = MakeReverb(44100.0f, 44);
    reverb->SetParameter(ConvolutionReverb::eWet, 0.0f);
    reverb->Reset(true); // snaps the gains
    const std::vector<float> x = DecayingNoise(4400, 9, 0.0);
    const std::vector<float> y = MonoResponse(*reverb, x, 44);
    EXPECT_LT(MaxDifference(y, x, x.size()), 1e-6);
}

// Without a convolver the wet signal is the pre-delayed input times the impulse gain.
TEST(ConvolutionReverb, WithoutAConvolverItIsAScaledPreDelay)
{
    auto reverb = std::make_unique<ConvolutionReverb>("ConvolutionReverb");
    reverb->SetParameter(ConvolutionReverb::eWet, 1.0f);
    reverb->SetParameterValue(ConvolutionReverb::eIRGain, 6.0f);
    reverb->SetParameterValue(ConvolutionReverb::ePreDelayMs, 10.0f);
    reverb->SetImpulseName("p", 1);
    reverb->SetImpulseCallback([](const std::string&, ImpulseVector&, ImpulseVector&, float&,
                                  std::optional<ConvolutionReverb::IrDecayData>&) { return false; });
    reverb->Prepare(48000.0f, 48);
    reverb->Reset(true);
    EXPECT_TRUE(reverb->GetCurrentConvolver().expired());
    const std::vector<float> y = MonoResponse(*reverb, Impulse(960), 48);
    const float gain = std::pow(10.0f, 0.3f);
    for (size_t i = 0; i < y.size(); ++i)
        ASSERT_NEAR(y[i], i == 480 ? gain : 0.0f, 1e-4) << i; // 480 frames, as a float product
}

TEST(ConvolutionReverb, FailuresInsidePrepareNeverLeaveTheReverb)
{
    auto reverb = std::make_unique<ConvolutionReverb>("ConvolutionReverb");
    reverb->SetParameter(ConvolutionReverb::eWet, 1.0f);
    reverb->SetImpulseName("p", 1);
    reverb->SetImpulseCallback([](const std::string&, ImpulseVector&, ImpulseVector&, float&,
                                  std::optional<ConvolutionReverb::IrDecayData>&) -> bool {
        throw std::runtime_error("no such impulse");
    });
    EXPECT_NO_THROW(reverb->Prepare(44100.0f, 44));
    reverb->Reset(true);
    EXPECT_TRUE(reverb->GetCurrentConvolver().expired());
    const std::vector<float> x = DecayingNoise(440, 5, 0.0);
    EXPECT_LT(MaxDifference(MonoResponse(*reverb, x, 44), x, x.size()), 1e-6);

    // The reverb's own file loader with a name outside the product's folders: refused.
    auto files = std::make_unique<ConvolutionReverb>("ConvolutionReverb");
    const std::string outside = "/etc/passwd";
    files->SetImpulseName(outside.data(), outside.size());
    EXPECT_NO_THROW(files->Prepare(44100.0f, 44));
    EXPECT_TRUE(files->GetCurrentConvolver().expired());
}

TEST(ConvolutionReverb, ALongNameIsRefusedWithoutThrowing)
{
    ConvolutionReverb reverb("ConvolutionReverb");
    const std::string name(257, 'x');
    EXPECT_FALSE(reverb.SetImpulseName(name.data(), name.size()));
    EXPECT_TRUE(reverb.SetImpulseName(name.data(), 256));
}

TEST(ConvolutionReverb, PollingBeforePrepareDoesNotDivideByZero)
{
    ConvolutionReverb reverb("ConvolutionReverb");
    reverb.SetParameter(ConvolutionReverb::eImpulseUpdateBehaviour, 1.0f);
    reverb.SetParameterValue(ConvolutionReverb::eStretch, 1.5f);
    ProcessData data;
    data.mSampleCount = 64;
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(reverb.UpdateParameters(data));
        reverb.SetAllChanged(false);
    }
}

TEST(ConvolutionReverb, AFailingReloadKeepsTheRunningConvolver)
{
    std::atomic<int> calls{0};
    auto reverb = MakeReverb(44100.0f, 44, [&calls](const std::string&, ImpulseVector& l, ImpulseVector& r, float& rate,
                                                   std::optional<ConvolutionReverb::IrDecayData>&) -> bool {
        if (calls.fetch_add(1) > 0)
            throw std::runtime_error("impulse gone");
        l.assign(3000, 0.0f);
        l[0] = 0.5f;
        r.clear();
        rate = 44100.0f;
        return true;
    });
    auto before = reverb->GetCurrentConvolver();
    reverb->SetParameterValue(ConvolutionReverb::eStretch, 1.5f);
    std::vector<float> x(44, 0.0f), y(44);
    for (int i = 0; i < 200 && calls.load() < 2; ++i) {
        RunBlock(*reverb, x.data(), nullptr, y.data(), nullptr, 44);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 20; ++i)
        RunBlock(*reverb, x.data(), nullptr, y.data(), nullptr, 44);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_FALSE(before.expired());
    EXPECT_EQ(before.lock(), reverb->GetCurrentConvolver().lock());
    EXPECT_FALSE(reverb->HasNextConvolver());
    EXPECT_TRUE(reverb->IsResourceWorkerRunning());
}

// A reload that was asked for before a Prepare at another rate finishes after it: its
// convolver (made for the old rate and factor) is never installed.
TEST(ConvolutionReverb, LoadsFromBeforeTheLastPrepareAreDropped)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, release = false;
    std::atomic<int> calls{0};
    auto callback = [&](const std::string& name, ImpulseVector& l, ImpulseVector& r, float& rate,
                        std::optional<ConvolutionReverb::IrDecayData>& d) {
        if (calls.fetch_add(1) == 1) { // the reload: hold it until Prepare has started
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
        return BuiltInCallback(name, l, r, rate, d);
    };
    auto reverb = MakeReverb(96000.0f, 96, callback);
    ASSERT_EQ(reverb->GetCurrentConvolver().lock()->GetFactor(), 2);
    reverb->SetParameterValue(ConvolutionReverb::eStretch, 1.25f);
    std::vector<float> x(96, 0.0f), y(96);
    RunBlock(*reverb, x.data(), nullptr, y.data(), nullptr, 96);
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return entered; }));
    }
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        cv.notify_all();
    });
    reverb->Prepare(44100.0f, 44); // waits for the reload, then loads its own
    releaser.join();
    reverb->Reset(true);
    EXPECT_EQ(calls.load(), 3);
    auto current = reverb->GetCurrentConvolver().lock();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetFactor(), 0);
    current.reset();
    EXPECT_FALSE(reverb->HasNextConvolver());
    const std::vector<float> y44 = MonoResponse(*reverb, Impulse(4000), 44);
    // Stretch 1.25 at 44.1 kHz: the impulse converted by 1.25.
    const std::vector<float> h = LibresampleConvert(BuiltIn(), 1.25f);
    EXPECT_LT(MaxDifference(y44, h, 4000), kTolerance * Peak(h));
}

} // namespace
