#include "FakeEngine.h"

#include <pthread.h>
#include <xmmintrin.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#define FAKE_ENGINE_EXPORT extern "C" __attribute__((visibility("default")))

namespace FakeEngine {

namespace {

std::mutex gConfigMutex;
std::mutex gDestroyMutex;
Config gConfig;
Stats gStats;

Config CurrentConfig()
{
    std::lock_guard<std::mutex> lock(gConfigMutex);
    return gConfig;
}

} // namespace

FakeProcessor::FakeProcessor(const Config& inConfig, bool inPreProcessor)
    : IProcessor_V9(new Info_V6), mConfig(inConfig), mPreProcessor(inPreProcessor)
{
    mParameterCount = inPreProcessor ? inConfig.mPreParameterCount : inConfig.mParameterCount;
    if (mParameterCount > kMaxParameters)
        mParameterCount = kMaxParameters;
    mInfo->mParameterNumber = 0;
    mInfo->mNbOutputs = inConfig.mOutputs;
    mInfo->mNbInputs = inConfig.mInputs;
    mInfo->mNbFeedbacks = inConfig.mFeedbacks;
    mInfo->mBlockSize = inConfig.mBlockSize;
    mInfo->mInterfaceLevel = inConfig.mLevel;
    mInfo->mNbAuxInputs = inConfig.mAuxInputs;
    mInfo->mNoOutputEvents = inConfig.mNoOutputEvents;
    mInfo->mNbMidiOutputSlots = inConfig.mMidiOutputSlots;
    mInfo->mMinSampleRate = inConfig.mMinSampleRate;
    mInfo->mMaxSampleRate = inConfig.mMaxSampleRate;
    mInfoLevel4.mBlockSize = inConfig.mBlockSize;
    mInfoLevel5.mBlockSize = inConfig.mBlockSize;
    for (int32_t i = 0; i < mParameterCount; ++i)
        mValues[i] = 0.5f;
    gStats.mCreated.fetch_add(1);
}

FakeProcessor::~FakeProcessor()
{
    gStats.mDestructionsUnderWay.fetch_add(1);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gStats.mHoldDestruction.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    gStats.mDestructionsUnderWay.fetch_sub(1);
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    {
        // Engines may be destroyed on several threads at once.
        std::lock_guard<std::mutex> lock(gDestroyMutex);
        std::memcpy(gStats.mLastDestroyingThread, name, sizeof name);
    }
    if (std::strcmp(name, "PluginGC") == 0)
        gStats.mDestroyedOnNamedThread.fetch_add(1);
    gStats.mDestroyed.fetch_add(1);
}

const Info& FakeProcessor::GetInfo()
{
    return *mInfo;
}

bool FakeProcessor::ProcessV1(const ProcessBlock* inBlock)
{
    return Run(1, inBlock);
}

bool FakeProcessor::SetSampleRate(const float* inRate)
{
    if (!inRate)
        return false;
    mSampleRate = *inRate;
    // Engines of levels 4 and 5 keep their block size in the embedded records.
    mBlockSizeAtSampleRate = mInfo->mInterfaceLevel == 4   ? mInfoLevel4.mBlockSize
                             : mInfo->mInterfaceLevel == 5 ? mInfoLevel5.mBlockSize
                                                           : mInfo->mBlockSize;
    return true;
}

bool FakeProcessor::Init(IProcessorHandler* inHandler, void*, uint32_t inIdOffset)
{
    mHandler = inHandler;
    mIdOffset = inIdOffset;
    mInfo->mParameterNumber = mParameterCount;
    mInitialised = mConfig.mInitResult;
    return mConfig.mInitResult;
}

bool FakeProcessor::Release()
{
    mInitialised = false;
    return true;
}

bool FakeProcessor::GetParameter(uint32_t inIndex, float* outValue)
{
    if (inIndex >= static_cast<uint32_t>(mParameterCount) || !outValue)
        return false;
    *outValue = mValues[inIndex];
    return true;
}

bool FakeProcessor::SetParameter(uint32_t inIndex, float inValue)
{
    if (mSetCallCount < kMaxRecordedCalls)
        mSetCalls[mSetCallCount++] = {mBlocks, inIndex, inValue};
    if (inIndex >= static_cast<uint32_t>(mParameterCount))
        return false;
    mValues[inIndex] = inValue;
    return true;
}

bool FakeProcessor::GetDataParameter(uint32_t inIndex, void* outData, uint32_t* ioSize)
{
    if (inIndex >= static_cast<uint32_t>(mParameterCount) || !ioSize)
        return false;
    const uint32_t size = mDataSizes[inIndex] < *ioSize ? mDataSizes[inIndex] : *ioSize;
    if (size > 0 && outData)
        std::memcpy(outData, mData[inIndex], size);
    *ioSize = size;
    return true;
}

bool FakeProcessor::SetDataParameter(uint32_t inIndex, const void* inData, uint32_t* ioSize)
{
    ++mDataCalls;
    if (inIndex >= static_cast<uint32_t>(mParameterCount) || !ioSize)
        return false;
    const uint32_t size = *ioSize < 16 ? *ioSize : 16;
    if (size > 0 && inData)
        std::memcpy(mData[inIndex], inData, size);
    mDataSizes[inIndex] = size;
    return true;
}

bool FakeProcessor::FillParameterInfo(uint32_t inIndex, ParameterInfo* ioInfo)
{
    if (inIndex >= static_cast<uint32_t>(mParameterCount) || !ioInfo)
        return false;
    if (mPreProcessor) {
        if (inIndex + 1 == static_cast<uint32_t>(mParameterCount))
            std::snprintf(ioInfo->mName, sizeof ioInfo->mName, "PresetLoading");
        else
            std::snprintf(ioInfo->mName, sizeof ioInfo->mName, "%s%u", mConfig.mPreNamePrefix, inIndex);
        return true;
    }
    std::snprintf(ioInfo->mName, sizeof ioInfo->mName, "%s%u", mConfig.mNamePrefix, inIndex);
    for (const NamedParameter& named : mConfig.mNamed) {
        if (named.mIndex != static_cast<int32_t>(inIndex))
            continue;
        std::snprintf(ioInfo->mName, sizeof ioInfo->mName, "%s", named.mName);
        ioInfo->mValueCount = named.mValueCount;
        ioInfo->mKind = named.mKind;
        ioInfo->mDataSize = named.mDataSize;
    }
    return true;
}

bool FakeProcessor::GetParameterInfo(uint32_t inIndex, uint32_t* outId, ParameterInfo* ioInfo)
{
    if (static_cast<int32_t>(inIndex) == mConfig.mFailParameterInfoAt && !mPreProcessor)
        return false;
    if (outId)
        *outId = inIndex;
    return FillParameterInfo(inIndex, ioInfo);
}

bool FakeProcessor::PushMidiEvent(const uint8_t* inBytes)
{
    if (!inBytes || mQueuedMidi >= static_cast<int32_t>(kMaxQueuedMidiEvents))
        return false;
    ++mQueuedMidi;
    if (mMidiCallCount < kMaxRecordedMidi)
        mMidiCalls[mMidiCallCount++] = {mBlocks, {inBytes[0], inBytes[1], inBytes[2]}};
    return true;
}

bool FakeProcessor::BeginEvents()
{
    ++mBeginEvents;
    mQueuedMidi = 0;
    return true;
}

bool FakeProcessor::EndParameters()
{
    ++mEndParameters;
    return true;
}

bool FakeProcessor::GetOutputParameters(OutputParameter** outList, int32_t* outCount)
{
    *outList = mPacketCount ? mPackets : nullptr;
    *outCount = mPacketCount;
    mPacketCount = 0;
    return true;
}

bool FakeProcessor::GetOutputMessages(OutputMessage** outList, int32_t* outCount)
{
    const int32_t count = mConfig.mOutputMessagesPerCall < static_cast<int32_t>(kMaxOutputMessages)
                              ? mConfig.mOutputMessagesPerCall
                              : static_cast<int32_t>(kMaxOutputMessages);
    for (int32_t i = 0; i < count; ++i) {
        mMessages[i].mId = i;
        mMessages[i].mSize = sizeof mMessageBytes[i];
        mMessages[i].mData = mMessageBytes[i];
    }
    *outList = count ? mMessages : nullptr;
    *outCount = count;
    return true;
}

bool FakeProcessor::GetOutputEvents(EngineMidiEvent** outList, int32_t* outCount)
{
    // Like the product's engine, an engine without events may leave both outputs untouched.
    if (mConfig.mOutputEventsPerCall == 0)
        return true;
    const int32_t count = mConfig.mOutputEventsPerCall < kMaxOutputs ? mConfig.mOutputEventsPerCall : kMaxOutputs;
    for (int32_t i = 0; i < count; ++i)
        mEvents[i] = {{0x90, static_cast<uint8_t>(i % 128), 100, 0}, i % 16, 3};
    *outList = mEvents;
    *outCount = count;
    return true;
}

uint32_t FakeProcessor::GetControlBlockSize(float inRate)
{
    if (mConfig.mFixedControlBlockSize != 0)
        return static_cast<uint32_t>(mConfig.mFixedControlBlockSize);
    float rate = inRate < 44100.0f ? 44100.0f : (inRate > 192000.0f ? 192000.0f : inRate);
    return 4u * static_cast<uint32_t>(std::roundf(rate * 0.0002494331f));
}

bool FakeProcessor::Run(int32_t inOperation, const ProcessBlock* inBlock)
{
    mMxcsrInProcess = _mm_getcsr();
    mLastOperation = inOperation;
    mLastSamples = inBlock ? inBlock->mNbSamples : 0;
    ++mBlocks;
    if (inBlock && mConfig.mBehaviour == kCopyInput && inBlock->mOutputs) {
        for (int32_t c = 0; c < inBlock->mNbOutputs; ++c) {
            float* out = inBlock->mOutputs[c];
            const float* in = c < inBlock->mNbInputs && inBlock->mInputs ? inBlock->mInputs[c] : nullptr;
            for (int32_t i = 0; i < inBlock->mNbSamples; ++i)
                out[i] = in ? in[i] : 0.0f;
        }
    }
    for (int32_t i = 0; i < mConfig.mOutputPacketsPerBlock && mPacketCount < kMaxOutputs; ++i)
        mPackets[mPacketCount++] = {static_cast<uint32_t>(i % (mParameterCount ? mParameterCount : 1)), 0, 0.25f};
    return true;
}

bool FakeProcessor::Reserved1()
{
    return true;
}

bool FakeProcessor::Reserved2()
{
    return true;
}

int32_t FakeProcessor::GetInterfaceLevel()
{
    return mInfo->mInterfaceLevel;
}

int32_t FakeProcessor::GetParameterCount()
{
    return mParameterCount;
}

bool FakeProcessor::ProcessV2(const ProcessBlock* inBlock)
{
    return Run(2, inBlock);
}

bool FakeProcessor::Reserved3()
{
    return true;
}

bool FakeProcessor::ReleaseModules()
{
    return true;
}

bool FakeProcessor::Reserved4()
{
    return true;
}

bool FakeProcessor::ProcessV3(const ProcessBlock* inBlock)
{
    return Run(3, inBlock);
}

bool FakeProcessor::ProcessV4(const ProcessBlock* inBlock)
{
    return Run(4, inBlock);
}

int32_t FakeProcessor::GetBlockSize()
{
    return mInfo->mBlockSize;
}

int32_t FakeProcessor::GetExtraBlockSize()
{
    return 0;
}

bool FakeProcessor::ProcessV6(const ProcessBlock* inBlock)
{
    return Run(6, inBlock);
}

void FakeProcessor::NotifyCacheEnter()
{
    ++mCacheEnters;
}

void FakeProcessor::NotifyCacheLeave()
{
    ++mCacheLeaves;
}

Info_V5* FakeProcessor::GetInfoV5()
{
    return mInfo;
}

bool FakeProcessor::IsAsyncLoadPending()
{
    return mAsyncLoadPending;
}

bool FakeProcessor::FinishAsyncLoad()
{
    return true;
}

bool FakeProcessor::Process(const ProcessBlock* inBlock)
{
    return Run(8, inBlock);
}

Info_V6* FakeProcessor::GetInfoV6()
{
    return mInfo;
}

// The factories: three texts the bridge reads in the object, and the creation of processors.
class FakeFactory final : public IProcessorFactory {
public:
    FakeFactory(const char* inName, bool inPreProcessor) : mPreProcessor(inPreProcessor)
    {
        SetText(mVersion, "1.2.3");
        SetText(mVendor, "Volmane");
        SetText(mName, inName);
    }
    ~FakeFactory() override { gStats.mFactoriesDestroyed.fetch_add(1); }
    IProcessor* CreateProcessor() override
    {
        return new (std::nothrow) FakeProcessor(CurrentConfig(), mPreProcessor);
    }

private:
    bool mPreProcessor;
};

} // namespace FakeEngine

using namespace FakeEngine;

FAKE_ENGINE_EXPORT void FakeEngine_Configure(const Config* inConfig)
{
    std::lock_guard<std::mutex> lock(gConfigMutex);
    gConfig = inConfig ? *inConfig : Config{};
}

FAKE_ENGINE_EXPORT Stats* FakeEngine_Stats()
{
    return &gStats;
}

#ifndef FAKE_ENGINE_NO_FACTORY
FAKE_ENGINE_EXPORT IProcessorFactory* GetProcessorFactory()
{
    const Config config = CurrentConfig();
    gStats.mProcessorFactoryOrder = ++gStats.mFactoriesMade;
    if (config.mFactoryReturnsNull)
        return nullptr;
    return new FakeFactory(config.mFactoryName, false);
}
#endif

#ifdef FAKE_ENGINE_WITH_PRE_PROCESSOR
FAKE_ENGINE_EXPORT IProcessorFactory* GetPreProcessorFactory()
{
    gStats.mPreProcessorFactoryOrder = ++gStats.mFactoriesMade;
    return new FakeFactory("Fake Pre-Processor", true);
}
#endif
