#pragma once
// A small engine library for the bridge's tests, compiled from the shared engine interface
// header like the real engine. One source builds three modules: one that exports only the
// processor factory, one that also exports a pre-processor factory, one that exports neither.
//
// A test opens the module itself (which the bridge's own dlopen then shares), configures it with
// FakeEngine_Configure before the bridge creates processors, and reads what every processor
// received straight from the FakeProcessor object the bridge's handler holds. Nothing a
// processor does while processing allocates.
#include "processorsdk/ProcessorInterface.h"

#include <atomic>
#include <cstdint>

namespace FakeEngine {

using namespace Volmane::Processor;

inline constexpr int32_t kMaxParameters = 1024;
inline constexpr int32_t kMaxNamedParameters = 16;
inline constexpr int32_t kMaxRecordedCalls = 65536;
inline constexpr int32_t kMaxRecordedMidi = 4096;
inline constexpr int32_t kMaxOutputs = 8192;

enum Behaviour : int32_t {
    kCopyInput = 0, // output channel c = input channel c (silence without one)
    kNoOp = 1,      // touches nothing
};

struct NamedParameter {
    int32_t mIndex = -1; // -1: unused entry
    char mName[64] = {};
    int32_t mValueCount = 0;
    int32_t mKind = eValueParameter;
    uint64_t mDataSize = 0;
};

struct Config {
    int32_t mLevel = 9;
    int32_t mParameterCount = 8;
    char mNamePrefix[32] = "Param";   // parameter i is called prefix + i unless named below
    NamedParameter mNamed[kMaxNamedParameters];
    int32_t mPreParameterCount = 4;   // the pre-processor's own parameters
    char mPreNamePrefix[32] = "Pre";  // the pre-processor's last parameter is "PresetLoading"
    int32_t mOutputs = 2;
    int32_t mInputs = 0;
    int32_t mFeedbacks = 0;
    int32_t mAuxInputs = 0;
    int32_t mMidiOutputSlots = 0;
    uint8_t mNoOutputEvents = 0;
    float mMinSampleRate = 44100.0f;
    float mMaxSampleRate = 384000.0f;
    int32_t mBlockSize = 32;           // in the record before set-up
    int32_t mFixedControlBlockSize = 0; // 0: 4 x round(rate x 0.0002494331), rate in 44100..192000
    bool mInitResult = true;
    int32_t mFailParameterInfoAt = -1;
    bool mFactoryReturnsNull = false;
    char mFactoryName[64] = "Fake Engine";
    int32_t mOutputPacketsPerBlock = 0;
    int32_t mOutputEventsPerCall = 0;
    int32_t mOutputMessagesPerCall = 0;
    Behaviour mBehaviour = kCopyInput;
};

struct SetCall {
    int32_t mBlock; // process calls before this one
    uint32_t mIndex;
    float mValue;
};

struct MidiCall {
    int32_t mBlock;
    uint8_t mBytes[3];
};

// Process-wide figures of one loaded module.
struct Stats {
    std::atomic<int32_t> mCreated{0};
    std::atomic<int32_t> mDestroyed{0};
    std::atomic<int32_t> mFactoriesDestroyed{0};
    // The name of the thread that destroyed the last processor (read once destructions are over).
    char mLastDestroyingThread[16] = {};
    std::atomic<int32_t> mDestroyedOnNamedThread{0}; // destroyed on a thread named "PluginGC"
    // The order in which the two factories of the last load were made (1 first, 2 second).
    std::atomic<int32_t> mFactoriesMade{0};
    std::atomic<int32_t> mPreProcessorFactoryOrder{0};
    std::atomic<int32_t> mProcessorFactoryOrder{0};
    // While set, a processor's destructor waits (a test holds a destruction under way).
    std::atomic<bool> mHoldDestruction{false};
    std::atomic<int32_t> mDestructionsUnderWay{0};
};

class FakeProcessor final : public IProcessor_V9 {
public:
    FakeProcessor(const Config& inConfig, bool inPreProcessor);
    ~FakeProcessor() override;

    const Info& GetInfo() override;
    bool ProcessV1(const ProcessBlock* inBlock) override;
    bool SetSampleRate(const float* inRate) override;
    bool Init(IProcessorHandler* inHandler, void* inProcessData, uint32_t inIdOffset) override;
    bool Release() override;
    bool Reserved1() override;
    bool Reserved2() override;
    bool GetParameter(uint32_t inIndex, float* outValue) override;
    bool SetParameter(uint32_t inIndex, float inValue) override;
    bool GetDataParameter(uint32_t inIndex, void* outData, uint32_t* ioSize) override;
    bool SetDataParameter(uint32_t inIndex, const void* inData, uint32_t* ioSize) override;
    bool FillParameterInfo(uint32_t inIndex, ParameterInfo* ioInfo) override;
    bool GetParameterInfo(uint32_t inIndex, uint32_t* outId, ParameterInfo* ioInfo) override;
    int32_t GetInterfaceLevel() override;
    int32_t GetParameterCount() override;
    bool ProcessV2(const ProcessBlock* inBlock) override;
    bool PushMidiEvent(const uint8_t* inBytes) override;
    bool Reserved3() override;
    bool ReleaseModules() override;
    bool Reserved4() override;
    bool BeginEvents() override;
    bool EndParameters() override;
    bool GetOutputParameters(OutputParameter** outList, int32_t* outCount) override;
    bool GetOutputMessages(OutputMessage** outList, int32_t* outCount) override;
    bool GetOutputEvents(EngineMidiEvent** outList, int32_t* outCount) override;
    uint32_t GetControlBlockSize(float inRate) override;
    bool ProcessV3(const ProcessBlock* inBlock) override;
    bool ProcessV4(const ProcessBlock* inBlock) override;
    int32_t GetBlockSize() override;
    int32_t GetExtraBlockSize() override;
    bool ProcessV6(const ProcessBlock* inBlock) override;
    void NotifyCacheEnter() override;
    void NotifyCacheLeave() override;
    Info_V5* GetInfoV5() override;
    bool IsAsyncLoadPending() override;
    bool FinishAsyncLoad() override;
    bool Process(const ProcessBlock* inBlock) override;
    Info_V6* GetInfoV6() override;

    bool Run(int32_t inOperation, const ProcessBlock* inBlock);

    Config mConfig;
    bool mPreProcessor;
    int32_t mParameterCount;
    bool mInitialised = false;
    uint32_t mIdOffset = 0;
    float mSampleRate = 0.0f;
    int32_t mBlockSizeAtSampleRate = 0; // the record's block size when the rate arrived
    float mValues[kMaxParameters] = {};
    uint8_t mData[kMaxParameters][16] = {};
    uint32_t mDataSizes[kMaxParameters] = {};
    SetCall mSetCalls[kMaxRecordedCalls];
    int32_t mSetCallCount = 0;
    MidiCall mMidiCalls[kMaxRecordedMidi];
    int32_t mMidiCallCount = 0;
    int32_t mQueuedMidi = 0;
    int32_t mBlocks = 0;
    int32_t mLastOperation = 0;
    int32_t mLastSamples = 0;
    int32_t mBeginEvents = 0;
    int32_t mEndParameters = 0;
    int32_t mDataCalls = 0;
    uint32_t mMxcsrInProcess = 0;
    int32_t mCacheEnters = 0;
    int32_t mCacheLeaves = 0;
    bool mAsyncLoadPending = false;
    OutputParameter mPackets[kMaxOutputs];
    int32_t mPacketCount = 0;
    EngineMidiEvent mEvents[kMaxOutputs];
    OutputMessage mMessages[kMaxOutputMessages];
    uint8_t mMessageBytes[kMaxOutputMessages][8] = {};
};

} // namespace FakeEngine

extern "C" {
using FakeEngineConfigureFunction = void (*)(const FakeEngine::Config*);
using FakeEngineStatsFunction = FakeEngine::Stats* (*)();
}
