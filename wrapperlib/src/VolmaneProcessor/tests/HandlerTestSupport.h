#pragma once
// What the handler and slot tests share: a fake engine library loaded with its factories, the
// fake processor behind a handler, and a host block record with its own channels.
#include "FakeEngineModule.h"

#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorFactories.h"

#include "basictools/DynamicLibrary.h"

#include <cstdio>
#include <vector>

// A module configured before its factories are taken; members go in reverse order, the
// factories before the library.
struct LoadedEngine {
    LoadedEngine(const char* inPath, const FakeEngine::Config& inConfig = {}) : mModule(inPath, inConfig)
    {
        mFactories = Volmane::WrapperLib::LoadProcessorFactories(mLibrary, inPath);
    }
    FakeEngineModule mModule;
    DynamicLibrary mLibrary;
    Volmane::WrapperLib::ProcessorFactoryPair mFactories;
};

inline FakeEngine::FakeProcessor& FakeOf(const Volmane::WrapperLib::PlugInHandler& inHandler)
{
    return *static_cast<FakeEngine::FakeProcessor*>(inHandler.GetProcessor());
}

inline FakeEngine::Config ConfigWithLevel(int32_t inLevel)
{
    FakeEngine::Config config;
    config.mLevel = inLevel;
    return config;
}

inline void NameParameter(FakeEngine::Config& ioConfig, int32_t inSlot, int32_t inIndex, const char* inName,
                          int32_t inValueCount = 0)
{
    FakeEngine::NamedParameter& named = ioConfig.mNamed[inSlot];
    named.mIndex = inIndex;
    std::snprintf(named.mName, sizeof named.mName, "%s", inName);
    named.mValueCount = inValueCount;
}

// A host block of stereo output (and optional stereo input) of up to 4096 samples.
struct HostRecord {
    explicit HostRecord(int32_t inSamples = 128, int32_t inInputs = 0)
        : mLeft(4096), mRight(4096), mInLeft(4096), mInRight(4096)
    {
        mOutputs[0] = mLeft.data();
        mOutputs[1] = mRight.data();
        mInputs[0] = mInLeft.data();
        mInputs[1] = mInRight.data();
        mRecord.mOutputs = mOutputs;
        mRecord.mNbOutputs = 2;
        mRecord.mInputs = mInputs;
        mRecord.mNbInputs = inInputs;
        mRecord.mNbSamples = inSamples;
        mRecord.mBlockInfo.mSampleRate = 48000.0f;
        mRecord.mBlockInfoV3.mSampleRate = 48000.0f;
    }
    Volmane::WrapperLib::ProcessDataWithBuffers mRecord;
    std::vector<float> mLeft, mRight, mInLeft, mInRight;
    float* mOutputs[2];
    float* mInputs[2];
};
