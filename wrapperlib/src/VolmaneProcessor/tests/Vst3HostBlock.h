#pragma once
// A headless host's side of the VST3 audio call, for the mixer's tests: parameter changes,
// event lists and a ProcessData record with its own channels, built the way a host builds them.
// Nothing here allocates once constructed, so a test can count the audio path's allocations
// around a whole block.
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vst3test {

using namespace Steinberg;

// The host's objects live on its stack: reference counting does nothing.
#define VST3TEST_FUNKNOWN(Interface)                                                                \
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override                \
    {                                                                                              \
        QUERY_INTERFACE(inIid, outObject, FUnknown::iid, Interface)                                \
        QUERY_INTERFACE(inIid, outObject, Interface::iid, Interface)                               \
        *outObject = nullptr;                                                                      \
        return kNoInterface;                                                                       \
    }                                                                                              \
    uint32 PLUGIN_API addRef() override { return 1; }                                              \
    uint32 PLUGIN_API release() override { return 1; }

class ParamQueue : public Vst::IParamValueQueue {
public:
    static constexpr int32 kCapacity = 512;
    VST3TEST_FUNKNOWN(Vst::IParamValueQueue)

    Vst::ParamID PLUGIN_API getParameterId() override { return mId; }
    int32 PLUGIN_API getPointCount() override { return mCount; }
    tresult PLUGIN_API getPoint(int32 inIndex, int32& outOffset, Vst::ParamValue& outValue) override
    {
        if (inIndex < 0 || inIndex >= mCount)
            return kInvalidArgument;
        outOffset = mOffsets[inIndex];
        outValue = mValues[inIndex];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 inOffset, Vst::ParamValue inValue, int32& outIndex) override
    {
        if (mCount >= kCapacity)
            return kResultFalse;
        mOffsets[mCount] = inOffset;
        mValues[mCount] = inValue;
        outIndex = mCount++;
        return kResultOk;
    }

    Vst::ParamID mId = 0;
    int32 mCount = 0;
    std::array<int32, kCapacity> mOffsets{};
    std::array<Vst::ParamValue, kCapacity> mValues{};
};

class ParameterChanges : public Vst::IParameterChanges {
public:
    static constexpr int32 kCapacity = 64;
    VST3TEST_FUNKNOWN(Vst::IParameterChanges)

    int32 PLUGIN_API getParameterCount() override { return mCount; }
    Vst::IParamValueQueue* PLUGIN_API getParameterData(int32 inIndex) override
    {
        return inIndex >= 0 && inIndex < mCount ? &mQueues[inIndex] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData(const Vst::ParamID& inId, int32& outIndex) override
    {
        for (int32 i = 0; i < mCount; ++i) {
            if (mQueues[i].mId == inId) {
                outIndex = i;
                return &mQueues[i];
            }
        }
        if (mCount >= kCapacity)
            return nullptr;
        mQueues[mCount].mId = inId;
        mQueues[mCount].mCount = 0;
        outIndex = mCount;
        return &mQueues[mCount++];
    }
    // A point of a parameter's queue.
    void Add(Vst::ParamID inId, int32 inOffset, double inValue)
    {
        int32 index = 0;
        if (Vst::IParamValueQueue* queue = addParameterData(inId, index))
            queue->addPoint(inOffset, inValue, index);
    }
    void Clear() { mCount = 0; }

    int32 mCount = 0;
    std::array<ParamQueue, kCapacity> mQueues{};
};

class EventList : public Vst::IEventList {
public:
    static constexpr int32 kCapacity = 2048;
    VST3TEST_FUNKNOWN(Vst::IEventList)

    int32 PLUGIN_API getEventCount() override { return mCount; }
    tresult PLUGIN_API getEvent(int32 inIndex, Vst::Event& outEvent) override
    {
        if (inIndex < 0 || inIndex >= mCount)
            return kInvalidArgument;
        outEvent = mEvents[inIndex];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Vst::Event& inEvent) override
    {
        if (mCount >= kCapacity)
            return kResultFalse;
        mEvents[mCount++] = inEvent;
        return kResultOk;
    }
    void NoteOn(int32 inOffset, int16 inPitch, float inVelocity, int16 inChannel = 0)
    {
        Vst::Event event{};
        event.type = Vst::Event::kNoteOnEvent;
        event.sampleOffset = inOffset;
        event.noteOn.channel = inChannel;
        event.noteOn.pitch = inPitch;
        event.noteOn.velocity = inVelocity;
        event.noteOn.noteId = -1;
        addEvent(event);
    }
    void NoteOff(int32 inOffset, int16 inPitch, int16 inChannel = 0)
    {
        Vst::Event event{};
        event.type = Vst::Event::kNoteOffEvent;
        event.sampleOffset = inOffset;
        event.noteOff.channel = inChannel;
        event.noteOff.pitch = inPitch;
        event.noteOff.noteId = -1;
        addEvent(event);
    }
    void Clear() { mCount = 0; }

    int32 mCount = 0;
    std::array<Vst::Event, kCapacity> mEvents{};
};

// One host block: stereo output bus 0, optional input buses (stereo each), parameter changes,
// events in and out and a process context; up to 8192 samples.
class HostBlock {
public:
    static constexpr int32 kMaxSamples = 8192;

    explicit HostBlock(int32 inInputBuses = 0, int32 inOutputChannels = 2)
        : mOutputChannels(static_cast<size_t>(inOutputChannels), std::vector<float>(kMaxSamples)),
          mInputChannels(static_cast<size_t>(inInputBuses) * 2, std::vector<float>(kMaxSamples))
    {
        for (size_t c = 0; c < mOutputChannels.size(); ++c)
            mOutputPointers[c] = mOutputChannels[c].data();
        mOutputBus.numChannels = inOutputChannels;
        mOutputBus.channelBuffers32 = mOutputPointers.data();
        for (int32 bus = 0; bus < inInputBuses; ++bus) {
            mInputPointers[bus * 2] = mInputChannels[bus * 2].data();
            mInputPointers[bus * 2 + 1] = mInputChannels[bus * 2 + 1].data();
            mInputBuses[bus].numChannels = 2;
            mInputBuses[bus].channelBuffers32 = &mInputPointers[bus * 2];
        }
        mContext.state = Vst::ProcessContext::kTempoValid;
        mContext.sampleRate = 48000.0;
        mContext.tempo = 120.0;
        mData.processMode = Vst::kRealtime;
        mData.symbolicSampleSize = Vst::kSample32;
        mData.numInputs = inInputBuses;
        mData.inputs = inInputBuses > 0 ? mInputBuses.data() : nullptr;
        mData.numOutputs = 1;
        mData.outputs = &mOutputBus;
        mData.inputParameterChanges = &mChanges;
        mData.inputEvents = &mEvents;
        mData.outputEvents = &mOutputEvents;
        mData.processContext = &mContext;
    }

    // The record of the next block of n samples: outputs filled with a marker the mixer must
    // overwrite, the lists as the test filled them.
    Vst::ProcessData& Block(int32 inSamples, float inOutputMarker = 0.0f)
    {
        mData.numSamples = inSamples;
        for (auto& channel : mOutputChannels)
            std::fill(channel.begin(), channel.begin() + inSamples, inOutputMarker);
        mOutputEvents.Clear();
        return mData;
    }
    // After the block: the lists are emptied and the transport advances.
    void Advance()
    {
        mContext.projectTimeSamples += mData.numSamples;
        mChanges.Clear();
        mEvents.Clear();
    }

    const float* Output(size_t inChannel) const { return mOutputChannels[inChannel].data(); }
    float* Input(size_t inChannel) { return mInputChannels[inChannel].data(); }

    ParameterChanges mChanges;
    EventList mEvents;
    EventList mOutputEvents;
    Vst::ProcessContext mContext{};
    Vst::ProcessData mData;

private:
    std::vector<std::vector<float>> mOutputChannels;
    std::vector<std::vector<float>> mInputChannels;
    std::array<float*, 8> mOutputPointers{};
    std::array<float*, 8> mInputPointers{};
    std::array<Vst::AudioBusBuffers, 4> mInputBuses{};
    Vst::AudioBusBuffers mOutputBus{};
};

} // namespace vst3test
