#include "engine/processor/HalvernVProcessor.h"

#include "basictools/CLog.h"
#include "engine/dsplibv1/Denormals.h"
#include "engine/dsplibv1/NameBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace Volmane::Processor {

namespace {

constexpr const char* kLogCategory = "audio_engine";

// The processor holds the instrument, whose buffers are vector-aligned: its memory is aligned
// to at least 16 bytes, more when a member asks for it.
constexpr size_t kAlignment = alignof(HalvernVProcessor) > 16 ? alignof(HalvernVProcessor) : 16;

// Logs an exception caught at the interface boundary; logging itself must not throw out.
void LogBoundaryFailure(const char* inOperation, const char* inWhat) noexcept
{
    try {
        VLOG(kLogCategory, LOG_ERROR, inOperation << " failed: " << (inWhat ? inWhat : "unknown exception"));
    } catch (...) {
    }
}

} // namespace

// Every interface operation that reaches into the instrument runs inside this guard: an
// exception is logged and the operation answers its failure value.
#define VOLMANE_BOUNDARY_BEGIN try {
#define VOLMANE_BOUNDARY_END(operation, failure)                                                    \
    }                                                                                               \
    catch (const std::exception& error) {                                                           \
        LogBoundaryFailure(operation, error.what());                                                \
        return failure;                                                                             \
    }                                                                                               \
    catch (...) {                                                                                   \
        LogBoundaryFailure(operation, nullptr);                                                     \
        return failure;                                                                             \
    }

HalvernVProcessor* HalvernVProcessor::Create()
{
    void* memory = ::operator new(sizeof(HalvernVProcessor), std::align_val_t{kAlignment}, std::nothrow);
    if (!memory) {
        return nullptr;
    }
    Info_V6* info = nullptr;
    try {
        info = new Info_V6;
        info->mParameterNumber = 0; // filled in by Init
        info->mNbOutputs = static_cast<int32_t>(kOutputChannels);
        info->mNbInputs = 0;
        info->mNbFeedbacks = 0;
        info->mBlockSize = 32;
        info->mInterfaceLevel = kProcessorInterfaceLevel;
        info->mNbAuxInputs = static_cast<int32_t>(kExternalInputChannels);
        info->mNoOutputEvents = 0;
        info->mNbMidiOutputSlots = 0;
        info->mMinSampleRate = kMinSampleRate;
        info->mMaxSampleRate = kMaxSampleRate;
        // From here on the processor base owns the record, also when the instrument throws.
        return ::new (memory) HalvernVProcessor(info);
    } catch (...) {
        // A record that was created is already released by the processor base's destructor
        // when the instrument throws; only the memory is left to release.
        ::operator delete(memory, std::align_val_t{kAlignment});
        throw;
    }
}

void HalvernVProcessor::operator delete(void* inMemory) noexcept
{
    ::operator delete(inMemory, std::align_val_t{kAlignment});
}

HalvernVProcessor::HalvernVProcessor(Info_V6* inInfo) : IProcessor_V9(inInfo)
{
    // The log is made here, on the creating thread, so that a later check from the audio
    // thread never constructs it there.
    CLog::GetInstance();
    for (OutputMessage& message : mOutputMessages) {
        message.mId = -1;
        message.mSize = 0;
        message.mData = nullptr;
    }
    mMidiQueue.mCount = 0;
    for (MidiEvent& event : mMidiQueue.mEvents) {
        event = MidiEvent{};
    }
}

HalvernVProcessor::~HalvernVProcessor() = default;

const Info& HalvernVProcessor::GetInfo()
{
    return *mInfo;
}

bool HalvernVProcessor::ProcessV1(const ProcessBlock*)
{
    return false;
}

bool HalvernVProcessor::IsSupportedSampleRate(float inRate) noexcept
{
    return inRate >= kMinSampleRate && inRate <= kMaxSampleRate; // false for NaN
}

bool HalvernVProcessor::SetSampleRate(const float* inRate)
{
    if (!inRate) {
        return false;
    }
    const float rate = *inRate;
    // The modules run at the real rate, so a note sounds at its true pitch at every rate the
    // engine accepts. A rate outside the advertised range cannot be played right: the engine
    // refuses it and stays silent until it is given a rate it supports.
    if (!IsSupportedSampleRate(rate)) {
        mSampleRateReceived = false;
        VLOG(kLogCategory, LOG_ERROR, "sample rate " << rate << " Hz outside " << kMinSampleRate << " to "
                                                      << kMaxSampleRate << " Hz: the engine stays silent");
        return false;
    }
    VOLMANE_BOUNDARY_BEGIN
    mSampleRateReceived = true;
    mInstrument.SetSampleRate(rate);
    return true;
    VOLMANE_BOUNDARY_END("SetSampleRate", (mSampleRateReceived = false))
}

bool HalvernVProcessor::Init(IProcessorHandler* inHandler, void*, uint32_t)
{
    mInfo->mParameterNumber = static_cast<int32_t>(GetParameterCount());
    mInfoLevel3.mParameterNumber = mInfo->mParameterNumber;
    mInfoLevel4.mParameterNumber = mInfo->mParameterNumber;
    mInfoLevel5.mParameterNumber = mInfo->mParameterNumber;
    mHandler = inHandler;
    return Reserved3();
}

bool HalvernVProcessor::Release()
{
    return ReleaseModules();
}

bool HalvernVProcessor::Reserved1()
{
    return true;
}

bool HalvernVProcessor::Reserved2()
{
    return true;
}

bool HalvernVProcessor::GetParameter(uint32_t inIndex, float* outValue)
{
    if (inIndex <= kLastInstrumentParameter) {
        if (!outValue) {
            return false;
        }
        VOLMANE_BOUNDARY_BEGIN
        const float value = mInstrument.GetParameter(inIndex);
        *outValue = value;
        return !(value == -1.0f || std::isnan(value));
        VOLMANE_BOUNDARY_END("GetParameter", false)
    }
    return inIndex == kToolTipUpdate;
}

bool HalvernVProcessor::SetParameter(uint32_t inIndex, float inValue)
{
    if (inIndex <= kLastInstrumentParameter) {
        if (!(inValue >= 0.0f && inValue <= 1.0f)) { // also refuses NaN
            return false;
        }
        VOLMANE_BOUNDARY_BEGIN
        // Stores the value in the instrument's table of normalised values and routes it.
        return mInstrument.SetParameter(inIndex, inValue);
        VOLMANE_BOUNDARY_END("SetParameter", false)
    }
    return inIndex == kToolTipUpdate;
}

bool HalvernVProcessor::GetDataParameter(uint32_t inIndex, void* outData, uint32_t* ioSize)
{
    if (inIndex <= kLastInstrumentParameter) {
        if (!ioSize || (!outData && *ioSize != 0)) {
            return false;
        }
        VOLMANE_BOUNDARY_BEGIN
        return mInstrument.GetDataParameter(inIndex, outData, ioSize);
        VOLMANE_BOUNDARY_END("GetDataParameter", false)
    }
    return inIndex == kToolTipText;
}

bool HalvernVProcessor::SetDataParameter(uint32_t inIndex, const void* inData, uint32_t* ioSize)
{
    if (inIndex == kToolTipText) {
        return true;
    }
    if (inIndex > kLastInstrumentParameter) {
        return false;
    }
    if (!ioSize || (!inData && *ioSize != 0)) {
        return false;
    }
    VOLMANE_BOUNDARY_BEGIN
    if (!mInstrument.SetDataParameter(inIndex, inData, ioSize)) {
        return false;
    }
    if (inIndex != kGuiCommand) {
        return true;
    }
    // An editor command moved obstacles: hand the whole gravity state back to the editor.
    uint32_t size = kGravityStateSize;
    if (!mInstrument.GetDataParameter(kGravityStateData, mGravityState, &size)) {
        return false;
    }
    if (mOutputMessageCount < kMaxOutputMessages) {
        OutputMessage& message = mOutputMessages[mOutputMessageCount++];
        message.mId = static_cast<int32_t>(kGravityStateData);
        message.mSize = size;
        message.mData = mGravityState;
    }
    return true;
    VOLMANE_BOUNDARY_END("SetDataParameter", false)
}

bool HalvernVProcessor::FillParameterInfo(uint32_t inIndex, ParameterInfo* ioInfo)
{
    if (!ioInfo) {
        return false;
    }
    auto setName = [ioInfo](const char* inName) {
        std::snprintf(ioInfo->mName, sizeof ioInfo->mName, "%s", inName);
    };
    switch (inIndex) {
    case kPresetLoading:
        setName("PresetLoading");
        ioInfo->mKind = eValueParameter;
        return true;
    case kMasterTune:
        setName("Master_Tune");
        ioInfo->mKind = eValueParameter;
        return true;
    case kPanic:
        setName("Panic");
        ioInfo->mKind = eValueParameter;
        return true;
    case kToolTipUpdate:
        setName("ToolTipUpdate");
        return true;
    case kToolTipText:
        setName("ToolTipText");
        ioInfo->mKind = eDataParameter;
        ioInfo->mDataSize = kToolTipTextSize;
        return true;
    default:
        break;
    }
    if (inIndex > kLastInstrumentParameter) {
        return false;
    }
    VOLMANE_BOUNDARY_BEGIN
    ioInfo->mName[0] = '\0';
    dsplibv1::NameBuffer name(ioInfo->mName, sizeof ioInfo->mName);
    mInstrument.GetParameterName(inIndex, name);
    return name.GetLength() > 0;
    VOLMANE_BOUNDARY_END("FillParameterInfo", false)
}

bool HalvernVProcessor::GetParameterInfo(uint32_t inIndex, uint32_t* outId, ParameterInfo* ioInfo)
{
    if (inIndex >= kParameterCount) {
        return false;
    }
    if (outId) {
        *outId = inIndex;
    }
    FillParameterInfo(inIndex, ioInfo);
    return true;
}

int32_t HalvernVProcessor::GetInterfaceLevel()
{
    return mInfo->mInterfaceLevel;
}

int32_t HalvernVProcessor::GetParameterCount()
{
    return static_cast<int32_t>(kParameterCount);
}

bool HalvernVProcessor::ProcessV2(const ProcessBlock*)
{
    return false;
}

bool HalvernVProcessor::PushMidiEvent(const uint8_t* inBytes)
{
    if (!inBytes || mMidiQueue.mCount >= kMaxQueuedMidiEvents) {
        return false;
    }
    MidiEvent& event = mMidiQueue.mEvents[mMidiQueue.mCount++];
    event.mType = 1;
    event.mOffset = 0;
    event.mData[0] = inBytes[0];
    event.mData[1] = inBytes[1];
    event.mData[2] = inBytes[2];
    event.mData[3] = 0;
    return true;
}

bool HalvernVProcessor::Reserved3()
{
    return true;
}

bool HalvernVProcessor::ReleaseModules()
{
    VOLMANE_BOUNDARY_BEGIN
    mInstrument.Release();
    return true;
    VOLMANE_BOUNDARY_END("ReleaseModules", false)
}

bool HalvernVProcessor::Reserved4()
{
    return false;
}

bool HalvernVProcessor::BeginEvents()
{
    mMidiQueue.mCount = 0;
    return true;
}

bool HalvernVProcessor::EndParameters()
{
    return true;
}

bool HalvernVProcessor::GetOutputParameters(OutputParameter** outList, int32_t* outCount)
{
    mInstrument.GetOutputPackets().Take(outList, outCount);
    return true;
}

bool HalvernVProcessor::GetOutputMessages(OutputMessage** outList, int32_t* outCount)
{
    if (outList) {
        *outList = mOutputMessages;
    }
    if (outCount) {
        *outCount = static_cast<int32_t>(mOutputMessageCount);
    }
    mOutputMessageCount = 0;
    return true;
}

bool HalvernVProcessor::GetOutputEvents(EngineMidiEvent**, int32_t*)
{
    return true;
}

uint32_t HalvernVProcessor::ControlBlockSize(float inRate) noexcept
{
    float rate = inRate;
    if (!(rate >= kMinSampleRate)) { // also NaN
        rate = kMinSampleRate;
    } else if (rate > kMaxControlBlockRate) {
        rate = kMaxControlBlockRate;
    }
    return 4u * static_cast<uint32_t>(std::roundf(rate * 0.0002494331f));
}

uint32_t HalvernVProcessor::GetControlBlockSize(float inRate)
{
    return ControlBlockSize(inRate);
}

bool HalvernVProcessor::ProcessV3(const ProcessBlock*)
{
    return false;
}

bool HalvernVProcessor::ProcessV4(const ProcessBlock*)
{
    return false;
}

int32_t HalvernVProcessor::GetBlockSize()
{
    return mInfo->mBlockSize + GetExtraBlockSize();
}

int32_t HalvernVProcessor::GetExtraBlockSize()
{
    return 0;
}

bool HalvernVProcessor::ProcessV6(const ProcessBlock*)
{
    return false;
}

void HalvernVProcessor::NotifyCacheEnter() {}

void HalvernVProcessor::NotifyCacheLeave() {}

Info_V5* HalvernVProcessor::GetInfoV5()
{
    return mInfo;
}

bool HalvernVProcessor::IsAsyncLoadPending()
{
    return mInstrument.GetScheduler().IsOrderPending();
}

bool HalvernVProcessor::FinishAsyncLoad()
{
    VOLMANE_BOUNDARY_BEGIN
    if (!mInstrument.GetScheduler().AdoptOrder()) {
        return false;
    }
    return mInstrument.AdoptModuleOrder();
    VOLMANE_BOUNDARY_END("FinishAsyncLoad", false)
}

void HalvernVProcessor::SilenceOutputs(const ProcessBlock& inBlock) const noexcept
{
    const auto frames = static_cast<size_t>(inBlock.mNbSamples);
    std::fill_n(inBlock.mOutputs[0], frames, 0.0f);
    std::fill_n(inBlock.mOutputs[1], frames, 0.0f);
}

bool HalvernVProcessor::Process(const ProcessBlock* inBlock)
{
    if (!inBlock) {
        return false;
    }
    // The record belongs to the plug-in: work on a copy of it.
    ProcessBlock block;
    std::memcpy(static_cast<void*>(&block), inBlock, sizeof block);
    if (block.mNbSamples < 0 || !block.mOutputs || !block.mOutputs[0] || !block.mOutputs[1]) {
        return false;
    }
    if (!mSampleRateReceived) {
        SilenceOutputs(block);
        return true;
    }

    const dsplibv1::ScopedFlushDenormals flushDenormals;
    VOLMANE_BOUNDARY_BEGIN
    // The external input is handed over only when the plug-in gives both channels.
    const bool hasExternalInput = block.mAuxInputs && block.mAuxInputs[0] && block.mAuxInputs[1];
    dsplibv1::ModuleProcessData data;
    data.mInputs = hasExternalInput ? block.mAuxInputs : nullptr;
    data.mInputCount = hasExternalInput ? kExternalInputChannels : 0;
    data.mOutputs = block.mOutputs;
    data.mOutputCount = kOutputChannels;
    data.mEvents = &mMidiQueue;
    data.mOutputEvents = nullptr;
    data.mSampleCount = block.mNbSamples;
    data.mTempo = block.mBlockInfoV3.mTempo;
    data.mPlaying = block.mBlockInfoV3.mPlaying != 0 ? 1 : 0;
    data.mSongPosition = block.mSongPosition;
    const bool result = mInstrument.Process(data);
    if (!result) {
        SilenceOutputs(block);
    }
    return result;
    VOLMANE_BOUNDARY_END("Process", (SilenceOutputs(block), false))
}

Info_V6* HalvernVProcessor::GetInfoV6()
{
    return mInfo;
}

} // namespace Volmane::Processor
