#pragma once
// Shared harness of the tests that run a module's voices side by side: the instrument hands four
// voices of a kind to dsplibv1::UnitModule::ProcessVoices at once, and every such module must
// give, bit for bit, what each voice gives alone through Process, must leave the modules beyond
// the count as they were, and must keep its voices apart. The tests differ only in how a module
// is made, what its voices are fed and which knobs move; the rendering and comparisons live here
// so that each test states just that.

#include "engine/dsplibv1/UnitModule.h"
#include "engine/instrument/tests/ModuleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine::testing {

// The instrument runs this many voices of a kind together.
constexpr uint32_t kSideBySide = 4;

// What an output buffer holds before a block: a value no module writes, so that a sample left
// unwritten shows.
constexpr float kUnwrittenSample = 12345.0f;

// Where a block stands, for the callbacks that move knobs and wire a voice.
struct VoiceBlock {
    uint32_t voice; // whose settings and wiring (not always the lane's position)
    size_t block;   // counted from the plan's first block
    size_t start;   // first frame, into the voice's inputs
    size_t frames;
};

// What makes one kind's test its own; every callback may be left empty.
template <class M> struct VoiceHooks {
    // Knob moves and other changes before a voice's block.
    std::function<void(M&, const VoiceBlock&)> beforeBlock;
    // The input channel an output is written over (as the instrument chains some modules in
    // place), or -1 for a buffer of its own.
    std::function<int(const VoiceBlock&, uint32_t inOutput)> inPlace;
    // Fewer channels, the host transport: the harness has wired all of the voice's inputs and all
    // of the module's outputs.
    std::function<void(dsplibv1::ModuleProcessData&, const VoiceBlock&)> wire;
    // Values the module publishes, read after every block and compared like the outputs.
    std::function<std::vector<float>(M&)> record;
};

// One module in a render: the module, the voice it plays (for the hooks) and its whole inputs.
template <class M> struct Lane {
    M* module;
    uint32_t voice;
    const Signals* inputs;
};

// How to render: the frames, the block lengths, and together (one ProcessVoices call a block for
// the first count lanes) or each lane alone through Process.
struct RenderPlan {
    size_t frames = 0;
    std::function<size_t(size_t)> blockSize;
    bool together = true;
    uint32_t count = kSideBySide;
    size_t firstFrame = 0;
    size_t firstBlock = 0;
    float unwritten = kUnwrittenSample;
    // The instrument may move the knobs of voices it does not run; some tests do that too.
    bool tuneBeyondCount = false;
};

// A plan for inFrames in blocks of inBlockSize(block), the first inCount lanes running.
inline RenderPlan Plan(size_t inFrames, std::function<size_t(size_t)> inBlockSize, uint32_t inCount = kSideBySide)
{
    RenderPlan plan;
    plan.frames = inFrames;
    plan.blockSize = std::move(inBlockSize);
    plan.count = inCount;
    return plan;
}

inline std::function<size_t(size_t)> FixedBlocks(size_t inFrames)
{
    return [inFrames](size_t) { return inFrames; };
}

inline std::function<size_t(size_t)> CycledBlocks(std::vector<size_t> inFrames)
{
    return [frames = std::move(inFrames)](size_t inBlock) { return frames[inBlock % frames.size()]; };
}

// What a lane gave: each output channel it was given, and each recorded value once a block.
struct Rendered {
    Signals out;
    Signals recorded;
};

inline ::testing::AssertionResult SameBits(const std::vector<float>& inA, const std::vector<float>& inB)
{
    if (inA.size() != inB.size()) {
        return ::testing::AssertionFailure() << "lengths " << inA.size() << " and " << inB.size();
    }
    for (size_t i = 0; i < inA.size(); ++i) {
        if (std::memcmp(&inA[i], &inB[i], sizeof(float)) != 0) {
            return ::testing::AssertionFailure() << "first difference at " << i << ": " << inA[i] << " and " << inB[i];
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameBits(const Signals& inA, const Signals& inB, const char* inWhat)
{
    if (inA.size() != inB.size()) {
        return ::testing::AssertionFailure() << inA.size() << " and " << inB.size() << " " << inWhat << " channels";
    }
    for (size_t c = 0; c < inA.size(); ++c) {
        if (::testing::AssertionResult same = SameBits(inA[c], inB[c]); !same) {
            return same << " (" << inWhat << " " << c << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult SameBits(const Rendered& inA, const Rendered& inB)
{
    if (::testing::AssertionResult same = SameBits(inA.out, inB.out, "output"); !same) {
        return same;
    }
    return SameBits(inA.recorded, inB.recorded, "recorded value");
}

// Renders the lanes by the plan. The lanes beyond the count get neither processing nor (unless
// the plan says so) knob moves, and the harness checks that the call left every buffer they were
// wired to as it was; their outputs are still answered (the unwritten value, or what the wiring
// put there).
template <class M>
std::vector<Rendered> RenderLanes(const std::vector<Lane<M>>& inLanes, const VoiceHooks<M>& inHooks,
                                  const RenderPlan& inPlan)
{
    const size_t lanes = inLanes.size();
    const uint32_t count = std::min(inPlan.count, static_cast<uint32_t>(lanes));
    std::vector<Rendered> result(lanes);
    std::vector<Signals> inBuffers(lanes), outBuffers(lanes);
    std::vector<std::vector<float*>> inPointers(lanes), outPointers(lanes);
    std::vector<dsplibv1::ModuleProcessData> data(lanes);
    std::vector<dsplibv1::UnitModule*> modules(lanes);
    std::vector<VoiceBlock> at(lanes);
    const size_t end = inPlan.firstFrame + inPlan.frames;
    for (size_t start = inPlan.firstFrame, block = inPlan.firstBlock; start < end; ++block) {
        const size_t n = std::min(inPlan.blockSize(block), end - start);
        for (size_t v = 0; v < lanes; ++v) {
            const Lane<M>& lane = inLanes[v];
            at[v] = VoiceBlock{lane.voice, block, start, n};
            if ((v < count || inPlan.tuneBeyondCount) && inHooks.beforeBlock) {
                inHooks.beforeBlock(*lane.module, at[v]);
            }
            // Copies, so that a module writing over its inputs leaves the voice's signals whole.
            const Signals& in = *lane.inputs;
            inBuffers[v].resize(in.size());
            inPointers[v].resize(in.size());
            for (size_t c = 0; c < in.size(); ++c) {
                inBuffers[v][c].assign(in[c].begin() + static_cast<long>(start),
                                       in[c].begin() + static_cast<long>(start + n));
                inPointers[v][c] = inBuffers[v][c].data();
            }
            const uint32_t outs = lane.module->GetOutputCount();
            outBuffers[v].assign(outs, std::vector<float>(n, inPlan.unwritten));
            outPointers[v].resize(outs);
            for (uint32_t c = 0; c < outs; ++c) {
                const int over = inHooks.inPlace ? inHooks.inPlace(at[v], c) : -1;
                outPointers[v][c] = over >= 0 ? inBuffers[v][static_cast<size_t>(over)].data() : outBuffers[v][c].data();
            }
            data[v] = dsplibv1::ModuleProcessData{};
            data[v].mInputs = in.empty() ? nullptr : inPointers[v].data();
            data[v].mInputCount = static_cast<uint32_t>(in.size());
            data[v].mOutputs = outPointers[v].data();
            data[v].mOutputCount = outs;
            data[v].mSampleCount = static_cast<int32_t>(n);
            if (inHooks.wire) {
                inHooks.wire(data[v], at[v]);
            }
            modules[v] = lane.module;
        }

        auto wired = [&](size_t v) {
            Signals buffers;
            for (uint32_t c = 0; c < data[v].mInputCount; ++c) {
                buffers.emplace_back(data[v].mInputs[c], data[v].mInputs[c] + n);
            }
            for (uint32_t c = 0; c < data[v].mOutputCount; ++c) {
                buffers.emplace_back(data[v].mOutputs[c], data[v].mOutputs[c] + n);
            }
            return buffers;
        };
        std::vector<Signals> before(lanes);
        for (size_t v = count; v < lanes; ++v) {
            before[v] = wired(v);
        }
        if (inPlan.together) {
            if (!dsplibv1::UnitModule::ProcessVoices(modules.data(), data.data(), count)) {
                ADD_FAILURE() << "ProcessVoices refused block " << block;
                return result;
            }
        } else {
            for (size_t v = 0; v < count; ++v) {
                if (!modules[v]->Process(data[v])) {
                    ADD_FAILURE() << "Process refused block " << block << " of voice " << at[v].voice;
                    return result;
                }
            }
        }
        for (size_t v = count; v < lanes; ++v) {
            EXPECT_TRUE(SameBits(before[v], wired(v), "buffer"))
                << "lane " << v << " beyond the count of " << count << " touched, block " << block;
        }

        for (size_t v = 0; v < lanes; ++v) {
            Rendered& r = result[v];
            r.out.resize(std::max<size_t>(r.out.size(), data[v].mOutputCount));
            for (uint32_t c = 0; c < data[v].mOutputCount; ++c) {
                r.out[c].insert(r.out[c].end(), data[v].mOutputs[c], data[v].mOutputs[c] + n);
            }
            if (inHooks.record && v < count) {
                const std::vector<float> values = inHooks.record(*inLanes[v].module);
                r.recorded.resize(values.size());
                for (size_t k = 0; k < values.size(); ++k) {
                    r.recorded[k].push_back(values[k]);
                }
            }
        }
        start += n;
    }
    return result;
}

// Renders one module alone, as voice inVoice over the given inputs.
template <class M>
Rendered RenderAlone(M& ioModule, uint32_t inVoice, const Signals& inInputs, const VoiceHooks<M>& inHooks,
                     RenderPlan inPlan)
{
    inPlan.together = false;
    inPlan.count = 1;
    return RenderLanes<M>({Lane<M>{&ioModule, inVoice, &inInputs}}, inHooks, inPlan).front();
}

// A kind's voices: how a module is made and what each voice is fed (at least as long as the
// plan), and its hooks.
template <class M> struct VoiceRig {
    std::function<std::unique_ptr<M>(uint32_t inVoice)> make;
    std::vector<Signals> inputs;
    VoiceHooks<M> hooks;
};

// Five-frame bursts of ±10 kV, infinities and NaN, on channel k every inPeriod frames from frame
// inPeriod - inStagger * k (so that the channels are hit at different times).
template <class Channels> void AddSpikes(Channels& ioChannels, size_t inStagger, size_t inPeriod)
{
    static constexpr float kSpikes[] = {1.0e4f, -1.0e4f, std::numeric_limits<float>::infinity(),
                                        -std::numeric_limits<float>::infinity(),
                                        std::numeric_limits<float>::quiet_NaN()};
    for (size_t k = 0; k < std::size(ioChannels); ++k) {
        std::vector<float>& channel = ioChannels[k];
        for (size_t i = 0; i < channel.size(); ++i) {
            if ((i + inStagger * k) % inPeriod < 5) {
                channel[i] = kSpikes[(i + k) % 5];
            }
        }
    }
}

// A kind's voice changes (knob moves and the like) by voice and block, as a hook.
template <class M>
std::function<void(M&, const VoiceBlock&)> EachBlock(void (*inChange)(M&, uint32_t inVoice, uint32_t inBlock))
{
    return [inChange](M& ioModule, const VoiceBlock& inAt) {
        inChange(ioModule, inAt.voice, static_cast<uint32_t>(inAt.block));
    };
}

// Inputs kept as a fixed set of channels, as the harness takes them.
template <size_t N> Signals AsSignals(const std::array<std::vector<float>, N>& inChannels)
{
    return Signals(inChannels.begin(), inChannels.end());
}

// A rig of kSideBySide voices: every voice's module alike, its inputs and knob moves its own.
template <class M, class Make, class Inputs>
VoiceRig<M> AutomatedRig(Make inMake, Inputs inInputsOf, void (*inChange)(M&, uint32_t, uint32_t))
{
    VoiceRig<M> rig;
    rig.make = [inMake](uint32_t) { return inMake(); };
    for (uint32_t v = 0; v < kSideBySide; ++v) {
        rig.inputs.push_back(AsSignals(inInputsOf(v)));
    }
    rig.hooks.beforeBlock = EachBlock<M>(inChange);
    return rig;
}

// Makes a module for each of the rig's voices and renders them together by the plan.
template <class M> std::vector<Rendered> RenderRigTogether(const VoiceRig<M>& inRig, RenderPlan inPlan)
{
    std::vector<std::unique_ptr<M>> modules;
    std::vector<Lane<M>> lanes;
    for (uint32_t v = 0; v < inRig.inputs.size(); ++v) {
        modules.push_back(inRig.make(v));
        lanes.push_back(Lane<M>{modules.back().get(), v, &inRig.inputs[v]});
    }
    inPlan.together = true;
    return RenderLanes(lanes, inRig.hooks, inPlan);
}

// What ran together, for the checks of a kind's own.
template <class M> struct SideBySide {
    std::vector<std::unique_ptr<M>> modules;
    std::vector<Rendered> together;
    std::vector<Rendered> alone;
};

// A module beyond the count, and its twin that never ran: from here, rendered alone the same way,
// they play the same.
template <class M>
void ExpectPlaysAsTwin(M& ioLeft, M& ioTwin, uint32_t inVoice, const Signals& inInputs, const VoiceHooks<M>& inHooks,
                       const RenderPlan& inPlan, const std::string& inWhat)
{
    EXPECT_TRUE(SameBits(RenderAlone(ioLeft, inVoice, inInputs, inHooks, inPlan),
                         RenderAlone(ioTwin, inVoice, inInputs, inHooks, inPlan)))
        << inWhat << ": voice " << inVoice << " beyond the count of " << inPlan.count;
}

// The first inPlan.count of kSideBySide voices run together, each gives bit for bit what a twin
// gives alone; each voice beyond the count then plays, over inTwinFrames, as a twin that never
// ran, unless inBeyondCount is given to check it the kind's own way (left, untouched twin, voice).
template <class M>
SideBySide<M> ExpectSideBySideAsAlone(const VoiceRig<M>& inRig, const RenderPlan& inPlan, size_t inTwinFrames,
                                      const std::string& inWhat,
                                      const std::function<void(M&, M&, uint32_t)>& inBeyondCount = {})
{
    SideBySide<M> result;
    std::vector<std::unique_ptr<M>> alone, untouched;
    std::vector<Lane<M>> lanes;
    for (uint32_t v = 0; v < kSideBySide; ++v) {
        result.modules.push_back(inRig.make(v));
        alone.push_back(inRig.make(v));
        untouched.push_back(inRig.make(v));
        lanes.push_back(Lane<M>{result.modules[v].get(), v, &inRig.inputs[v]});
    }
    RenderPlan plan = inPlan;
    plan.together = true;
    result.together = RenderLanes(lanes, inRig.hooks, plan);
    for (uint32_t v = 0; v < inPlan.count; ++v) {
        result.alone.push_back(RenderAlone(*alone[v], v, inRig.inputs[v], inRig.hooks, inPlan));
        EXPECT_TRUE(SameBits(result.together[v], result.alone[v])) << inWhat << ": voice " << v;
    }
    for (uint32_t v = inPlan.count; v < kSideBySide; ++v) {
        if (inBeyondCount) {
            inBeyondCount(*result.modules[v], *untouched[v], v);
            continue;
        }
        RenderPlan twin = inPlan;
        twin.frames = inTwinFrames;
        ExpectPlaysAsTwin(*result.modules[v], *untouched[v], v, inRig.inputs[v], inRig.hooks, twin, inWhat);
    }
    return result;
}

// A side-by-side render: the rate, the block length, how many voices run, and whether the
// inputs carry extremes.
struct BlockCase {
    float rate;
    size_t block;
    uint32_t count;
    bool extreme;
};

// The usual spread: every rate, odd and single-frame blocks, fewer voices, extremes with and
// without them.
inline constexpr BlockCase kBlockCases[] = {
    {48000.0f, 64, 4, false}, {96000.0f, 37, 4, false}, {192000.0f, 512, 4, false},
    {48000.0f, 48, 4, true},  {48000.0f, 1, 3, false},  {96000.0f, 128, 2, true},
};

// ExpectSideBySideAsAlone over each case, for inSeconds; the voices beyond the count then play
// as twins over a quarter of that.
template <class M>
void ExpectBlockCasesSideBySide(const std::function<VoiceRig<M>(float inRate, size_t inFrames, bool inExtreme)>& inRig,
                                float inSeconds)
{
    for (const BlockCase& c : kBlockCases) {
        const size_t frames = static_cast<size_t>(c.rate * inSeconds);
        ExpectSideBySideAsAlone(inRig(c.rate, frames, c.extreme), Plan(frames, FixedBlocks(c.block), c.count), frames / 4,
                                "rate " + std::to_string(c.rate) + " block " + std::to_string(c.block));
    }
}

// After extreme inputs: every output and recorded value of every voice finite, and the first
// output free of subnormals and within inLow..inHigh (the rails of the kind's output stage).
inline void ExpectFiniteWithin(const std::vector<Rendered>& inVoices, float inLow, float inHigh)
{
    for (size_t v = 0; v < inVoices.size(); ++v) {
        for (const Signals* values : {&inVoices[v].out, &inVoices[v].recorded}) {
            for (const std::vector<float>& signal : *values) {
                EXPECT_TRUE(AllFinite(signal)) << "voice " << v;
            }
        }
        const std::vector<float>& out = inVoices[v].out[0];
        EXPECT_TRUE(NoSubnormal(out)) << "voice " << v;
        const auto outside = std::find_if(out.begin(), out.end(), [&](float x) { return !(x >= inLow && x <= inHigh); });
        EXPECT_TRUE(outside == out.end()) << "voice " << v << ": " << *outside << " at " << (outside - out.begin());
    }
}

// Two seconds at 48 kHz of the rig's extreme inputs, all voices together in blocks of 64: then
// as ExpectFiniteWithin.
template <class M>
void ExpectExtremesFiniteWithin(const std::function<VoiceRig<M>(float inRate, size_t inFrames, bool inExtreme)>& inRig,
                                float inLow, float inHigh)
{
    constexpr float kRate = 48000.0f;
    constexpr size_t kFrames = 96000;
    ExpectFiniteWithin(RenderRigTogether(inRig(kRate, kFrames, true), Plan(kFrames, FixedBlocks(64))), inLow, inHigh);
}

} // namespace Volmane::HalvernEngine::testing
