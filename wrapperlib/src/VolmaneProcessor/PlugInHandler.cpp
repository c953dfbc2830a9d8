#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"

#include "wrapperlib/src/VolmaneProcessor/PerformanceRecorder.h"
#include "wrapperlib/src/Params/LocatedLog.h"

#include "basictools/CLog.h"
#include "basictools/Denormals.h"

#include "basictools/CException.h"
#include "basictools/platform/Platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

namespace Volmane::WrapperLib {

using namespace Processor;

namespace {

constexpr uint32_t kUnboundId = 0xffffffffu;

// The information fields an interface level defines, copied from the engine's record.
void CopyInfoFields(const Info_V6& inSource, int32_t inLevel, Info_V6& ioTarget)
{
    ioTarget.mParameterNumber = inSource.mParameterNumber;
    ioTarget.mNbOutputs = inSource.mNbOutputs;
    ioTarget.mNbInputs = inSource.mNbInputs;
    if (inLevel < 2 || inLevel > 9)
        return;
    ioTarget.mNbFeedbacks = inSource.mNbFeedbacks;
    ioTarget.mBlockSize = inSource.mBlockSize;
    ioTarget.mInterfaceLevel = inSource.mInterfaceLevel;
    if (inLevel < 4)
        return;
    ioTarget.mNbAuxInputs = inSource.mNbAuxInputs;
    if (inLevel < 5)
        return;
    ioTarget.mNoOutputEvents = inSource.mNoOutputEvents;
    if (inLevel < 6)
        return;
    ioTarget.mNbMidiOutputSlots = inSource.mNbMidiOutputSlots;
    if (inLevel < 9)
        return;
    ioTarget.mMinSampleRate = inSource.mMinSampleRate;
    ioTarget.mMaxSampleRate = inSource.mMaxSampleRate;
}

} // namespace

PlugInHandler::PlugInHandler(std::string inName, int32_t inInstrumentId, IProcessorFactory* inFactory,
                             Performance::IPerformanceManager* inPerformanceRecorder)
    : mName(std::move(inName)), mInstrumentId(inInstrumentId), mPerformanceRecorder(inPerformanceRecorder)
{
    if (!inFactory)
        return;
    try {
        mEngine.reset(inFactory->CreateProcessor());
    } catch (const std::exception& error) {
        VLOG("process", LOG_ERROR, "engine creation failed for " << mName << ": " << error.what());
    } catch (...) {
        VLOG("process", LOG_ERROR, "engine creation failed for " << mName);
    }
}

PlugInHandler::~PlugInHandler()
{
    if (mInitialised) {
        Terminate();
        VLOG("process", LOG_INFO, "Dtor (call terminate) for plugins " << mName << "...");
    }
    ReportAudioThreadEvents();
}

void PlugInHandler::Log(const char* inText, int32_t inMessageType)
{
    const int level = inMessageType == IProcessorHandler::eWarning ? LOG_WARNING
                      : inMessageType == IProcessorHandler::eError ? LOG_ERROR
                                                                    : LOG_NOTICE;
    VLOG("external", level, (inText ? inText : ""));
}

void PlugInHandler::Dump(const void* inData, uint64_t inByteCount)
{
    // The standard 24-character date text, without its blanks and line break.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[64] = {};
    std::strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &local);
    std::string fileName;
    for (const char* c = date; *c; ++c) {
        if (*c != ' ' && *c != '\n')
            fileName += *c;
    }
    fileName += ".dumplog";
    VLOG("external", LOG_NOTICE, "Dump data in file " << fileName);
    std::FILE* file = std::fopen(fileName.c_str(), "wb");
    if (!file) {
        VLOG("external", LOG_ERROR, "File failed to open" << fileName);
        return;
    }
    if (inData && inByteCount > 0)
        std::fwrite(inData, 1, static_cast<size_t>(inByteCount), file);
    std::fclose(file);
}

void PlugInHandler::ResetBuffers()
{
    mRebufferizer.Reset();
}

bool PlugInHandler::Initialize(bool inUseBasicInformation)
{
    if (!mEngine) {
        VLOG("process", LOG_ERROR, "Processor has not been initialized");
        return false;
    }
    return Init(0, inUseBasicInformation);
}

bool PlugInHandler::Init(uint32_t inIdOffset, bool inUseBasicInformation)
{
    IProcessor& engine = *mEngine;
    // 1.
    if (!engine.Init(this, &mRebufferizer, inIdOffset)) {
        VLOG("process", LOG_ERROR, "Processor init failed");
        return false;
    }
    mIdOffset = inIdOffset;
    // 2.
    mParamInfos.clear();
    mParamNames.clear();
    const int32_t count = std::max(engine.GetInfo().mParameterNumber, 0);
    mParamInfos.reserve(static_cast<size_t>(count));
    mParamNames.reserve(static_cast<size_t>(count));
    // 3.
    mAllContinuous = true;
    bool duplicateName = false;
    for (int32_t index = 0; index < count; ++index) {
        ParamInfo info;
        uint32_t engineId = kUnboundId;
        if (!engine.GetParameterInfo(static_cast<uint32_t>(index), &engineId, &info)) {
            VLOG("process", LOG_ERROR, "ERROR : Processor Parameters info can not be accessed for idx " << index);
            return false;
        }
        mAllContinuous = mAllContinuous && info.mValueCount == 0;
        const uint32_t id = inIdOffset + engineId;
        const std::string name(info.mName, strnlen(info.mName, sizeof info.mName));
        if (!mParamNames.emplace(name, id).second) {
            VLOG("process", LOG_ERROR, "Duplicate param name: " << name << ", idx: " << index << ", paramId:" << id);
            duplicateName = true;
        }
        if (!mParamInfos.emplace(id, info).second)
            VLOG("process", LOG_ERROR, "Duplicate param id: " << id << " for param: " << name << ", idx: " << index);
    }
    // 4.
    if (duplicateName) {
        throw CException("[PluginHandler] Duplicate param name found in processor during initialisation",
                         "Volmane::WrapperLib::PlugInHandler::Init", __LINE__);
    }
    // 5.
    if (count == 0) {
        VLOG("process", LOG_ERROR,
             "Condition failed  => inProcessor.GetInfo().mParameterNumber != 0\nin file : "
                 << ::stlutils::FileNameFromPath(__FILE__, "/\\") << ":" << __LINE__
                 << "\nERROR : inProcessor.GetInfo().mParameterNumber empty !");
    }
    // 6. The information copy, through the operation of the engine's level.
    mInfo = Info_V6();
    const int32_t level =
        inUseBasicInformation ? 1 : static_cast<const Info_V2&>(engine.GetInfo()).mInterfaceLevel;
    if (level == 9) {
        if (const Info_V6* record = static_cast<IProcessor_V9&>(engine).GetInfoV6())
            CopyInfoFields(*record, 9, mInfo);
    } else if (level >= 6 && level <= 8) {
        if (const Info_V5* record = static_cast<IProcessor_V6&>(engine).GetInfoV5()) {
            Info_V6 copy;
            static_cast<Info_V4&>(copy) = static_cast<const Info_V4&>(*record);
            copy.mNbMidiOutputSlots = record->mNbMidiOutputSlots;
            CopyInfoFields(copy, level, mInfo);
        }
    } else {
        // The basic record, read as far as the level defines it.
        Info_V6 copy;
        const Info& basic = engine.GetInfo();
        if (level >= 5)
            static_cast<Info_V4&>(copy) = static_cast<const Info_V4&>(basic);
        else if (level >= 4)
            static_cast<Info_V3&>(copy) = static_cast<const Info_V3&>(basic);
        else if (level >= 2)
            static_cast<Info_V2&>(copy) = static_cast<const Info_V2&>(basic);
        else
            static_cast<Info&>(copy) = basic;
        CopyInfoFields(copy, level, mInfo);
    }
    // 7.
    const size_t feedbacks = mInfo.mNbFeedbacks > 0 ? static_cast<size_t>(mInfo.mNbFeedbacks) : 0;
    mFeedbackBuffers.assign(feedbacks, std::vector<int32_t>(kFeedbackBufferSize, 0));
    mFeedbackPointers.resize(feedbacks);
    for (size_t i = 0; i < feedbacks; ++i)
        mFeedbackPointers[i] = mFeedbackBuffers[i].data();
    // 8.
    if (mInfo.mInterfaceLevel >= 2)
        mRebufferizer.Configure(mInfo, inIdOffset);
    // 9.
    mInitialised = true;
    return true;
}

bool PlugInHandler::Terminate()
{
    ReportAudioThreadEvents();
    if (!mInitialised) {
        VLOG("process", LOG_ERROR, "ERROR : Handler is not initialized, always call initialize first");
        return false;
    }
    if (mEngine && !mEngine->Release())
        return false;
    mParamInfos.clear();
    mParamNames.clear();
    mInitialised = false;
    return true;
}

const ParamInfoMap& PlugInHandler::GetParameterInfoMap(int32_t) const
{
    return mParamInfos;
}

void PlugInHandler::WriteInfoBack()
{
    IProcessor& engine = *mEngine;
    switch (mInfo.mInterfaceLevel) {
    case 4:
        static_cast<Info_V3&>(engine.mInfoLevel4) = static_cast<const Info_V3&>(mInfo);
        break;
    case 5:
        static_cast<Info_V4&>(engine.mInfoLevel5) = static_cast<const Info_V4&>(mInfo);
        break;
    case 6:
    case 7:
    case 8:
        if (Info_V5* record = static_cast<IProcessor_V6&>(engine).GetInfoV5()) {
            static_cast<Info_V4&>(*record) = static_cast<const Info_V4&>(mInfo);
            record->mNbMidiOutputSlots = mInfo.mNbMidiOutputSlots;
        }
        break;
    case 9:
        if (Info_V6* record = static_cast<IProcessor_V9&>(engine).GetInfoV6()) {
            static_cast<Info_V4&>(*record) = static_cast<const Info_V4&>(mInfo);
            record->mNbMidiOutputSlots = mInfo.mNbMidiOutputSlots;
            record->mMinSampleRate = mInfo.mMinSampleRate;
            record->mMaxSampleRate = mInfo.mMaxSampleRate;
        }
        break;
    default:
        break;
    }
}

bool PlugInHandler::SetUpProcessing(float inSampleRate)
{
    ReportAudioThreadEvents();
    if (!mInitialised || !mEngine) {
        VLOG("init", LOG_ERROR, "PlugInHandler : audio engine not yet initialized");
        return false;
    }
    const int32_t level = mInfo.mInterfaceLevel;
    if (level >= 2) {
        const uint32_t blockSize = static_cast<IProcessor_V2&>(*mEngine).GetControlBlockSize(inSampleRate);
        if (level >= 4) {
            // The engine learns its negotiated block size from its own record.
            mInfo.mBlockSize = static_cast<int32_t>(blockSize);
            WriteInfoBack();
        }
        if (blockSize > kMaxEngineBlockSize) {
            VLOG("process", LOG_ERROR,
                 "New buffer size (" << blockSize << ") is bigger than max allowed (" << kMaxEngineBlockSize + 1
                                     << ")");
            return false;
        }
        if (blockSize == 0) {
            VLOG("process", LOG_ERROR, "New buffer size (0) is not a block size");
            return false;
        }
        mRebufferizer.SetBlockSize(blockSize);
        VLOG("process", LOG_NOTICE, "Changed rebufferized buffer size to " << blockSize << " samples");
    }
    VLOG("process", LOG_NOTICE, "SetUpProcessing to audio engine, samplerate=" << inSampleRate);
    return mEngine->SetSampleRate(&inSampleRate);
}

bool PlugInHandler::SetHostBlockSize(HostBlockSize inBlockSize)
{
    if (inBlockSize.mStrict && inBlockSize.mSize >= kMaxEngineBlockSize + 1) {
        mRebufferizer.SwitchStrictOff();
        return false;
    }
    mRebufferizer.SetHostBlockSize(inBlockSize.mSize, inBlockSize.mStrict);
    return true;
}

bool PlugInHandler::GetParameter(uint32_t inId, float& outValue)
{
    return mInitialised && mEngine && mEngine->GetParameter(inId, &outValue);
}

bool PlugInHandler::SetDataParameter(uint32_t inId, const void* inData, uint32_t& ioSize)
{
    return mInitialised && mEngine && mEngine->SetDataParameter(inId, inData, &ioSize);
}

bool PlugInHandler::GetDataParameter(uint32_t inId, void* outData, uint32_t& ioSize)
{
    return mInitialised && mEngine && mEngine->GetDataParameter(inId, outData, &ioSize);
}

const Info_V6& PlugInHandler::GetInfo() const
{
    return mInfo;
}

bool PlugInHandler::IsPreProcessorParam(uint32_t) const
{
    return false;
}

bool PlugInHandler::SetParameterPacket(const ParameterPacket& inPacket)
{
    if (!mInitialised || !mEngine)
        return false;
    mEngine->SetParameter(inPacket.mId, inPacket.mValue);
    return IsTransitionTrigger(inPacket.mId);
}

ParamIdLookup PlugInHandler::FindParamIdByName(const std::string&) const
{
    return {};
}

void PlugInHandler::LinkSharedParam(uint32_t inPreProcessorId, uint32_t inProcessorId)
{
    mSharedParamLinks[inPreProcessorId] = inProcessorId;
}

bool PlugInHandler::IsInTransition() const
{
    return false;
}

int32_t PlugInHandler::GetParamValueCount(uint32_t) const
{
    return 0;
}

void PlugInHandler::SetPreProcessorHandler(PrePlugInHandler*) {}

void PlugInHandler::SetTransition(bool) {}

void PlugInHandler::AddPreProcessorTransitionParam(uint32_t) {}

void PlugInHandler::AddTransitionTriggerParam(uint32_t inId)
{
    mTransitionTriggers.insert(inId);
}

const SharedParamLinks& PlugInHandler::GetSharedParamLinks() const
{
    return mSharedParamLinks;
}

bool PlugInHandler::IsTransitionTrigger(uint32_t inId) const
{
    return mTransitionTriggers.count(inId) != 0;
}

ParamIdLookup PlugInHandler::LookUpParamId(const std::string& inName) const
{
    const auto found = mParamNames.find(inName);
    return found == mParamNames.end() ? ParamIdLookup{} : ParamIdLookup{found->second, true};
}

int32_t PlugInHandler::LookUpValueCount(uint32_t inId) const
{
    if (mAllContinuous)
        return 0;
    const auto found = mParamInfos.find(inId);
    return found == mParamInfos.end() ? 0 : found->second.mValueCount;
}

bool PlugInHandler::UpdateAsyncLoadState()
{
    if (!mEngine || mInfo.mInterfaceLevel < 7)
        return false;
    const bool pending = static_cast<IProcessor_V7&>(*mEngine).IsAsyncLoadPending();
    if (pending != mLoadPending) {
        const int64_t now = platform::MonotonicNanoseconds();
        if (pending)
            mLoadStart = now;
        else
            mAsyncLoadDuration.store((now - mLoadStart) / 1000000, std::memory_order_relaxed);
    }
    mLoadPending = pending;
    return pending;
}

void PlugInHandler::ReportAudioThreadEvents()
{
    mRebufferizer.ReportFaults();
    mFaults.ReportNew([this](size_t inKind, int64_t inFirst, int64_t inSecond) {
        switch (inKind) {
        case kStrictSizeMismatch:
            VLOG("process", LOG_ERROR,
                 "Standalone error: called setUpProcessing with a buffer size of "
                     << inFirst << ", but called process with a buffer size of " << inSecond << ".");
            break;
        case kParamIdMinusOne:
            VLOG("process", LOG_ERROR, "Trying to send param id -1 to engine");
            break;
        case kOutputEventsLost:
            VLOG("", LOG_ERROR,
                 "Failed to push Midi Output from engine, queue is full. " << inFirst << " packets lost.");
            break;
        case kOutputPacketsLost:
            VLOG("", LOG_ERROR, "Failed to push parameters from engine, queue is full. " << inFirst << " packets lost.");
            break;
        case kProcessException:
            VLOG("process", LOG_ERROR, "exception caught while the engine " << mName << " processed a block");
            break;
        case kPacketNotInitialised:
            VLOG("internal", LOG_ERROR, " The Pluginhandler is not initialized " << VOLMANE_LOCATED_PREFIX());
            break;
        case kPacketUnknownParam: {
            const auto* descriptor = reinterpret_cast<const ParamDescriptor*>(inSecond);
            VLOG("internal", LOG_ERROR,
                 VOLMANE_LOCATED_PREFIX() << "processor param id " << inFirst << " ("
                                          << (descriptor ? descriptor->mName : std::string()) << ") not found on audio engine (map size is "
                                          << mParamInfos.size() << ") '" << mName << "'");
            break;
        }
        case kPacketUnnamedParam:
            VLOG("process", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << "error paramid unknown");
            break;
        case kPacketUnmapped:
            VLOG("parameters", LOG_ERROR, VOLMANE_LOCATED_PREFIX() << "couldnot map" << LogValueLine("paramid", inFirst));
            break;
        default:
            break;
        }
    });
    const int64_t duration = mAsyncLoadDuration.exchange(-1, std::memory_order_relaxed);
    if (duration >= 0) {
        VLOG("timing", LOG_NOTICE, mName << ": async load duration: " << duration << " ms.");
        if (mPerformanceRecorder)
            mPerformanceRecorder->SetDataPoint(mName + ": async load duration", "ms", static_cast<float>(duration));
    }
}

bool PlugInHandler::Process(ProcessDataWithBuffers& ioRecord)
{
    if (!mInitialised || !mEngine)
        return false;
    try {
        switch (mInfo.mInterfaceLevel) {
        case 0:
        case 1:
            return mEngine->ProcessV1(&ioRecord);
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 9:
            return ProcessHostBlock(ioRecord);
        default:
            return false;
        }
    } catch (...) {
        mFaults.Raise(kProcessException);
        return false;
    }
}

bool PlugInHandler::ProcessPreProcessor(ProcessDataWithBuffers&)
{
    return false;
}

bool PlugInHandler::CallEngineProcess(const ProcessBlock* inBlock)
{
    IProcessor_V2& engine = static_cast<IProcessor_V2&>(*mEngine);
    switch (mInfo.mInterfaceLevel) {
    case 2:
        return engine.ProcessV2(inBlock);
    case 3:
        return static_cast<IProcessor_V3&>(engine).ProcessV3(inBlock);
    case 4:
    case 5:
        return static_cast<IProcessor_V4&>(engine).ProcessV4(inBlock);
    case 6:
    case 7:
        return static_cast<IProcessor_V6&>(engine).ProcessV6(inBlock);
    case 8:
    case 9:
        return static_cast<IProcessor_V8&>(engine).Process(inBlock);
    default:
        return false;
    }
}

bool PlugInHandler::ProcessHostBlock(ProcessDataWithBuffers& ioRecord)
{
    IProcessor_V2& engine = static_cast<IProcessor_V2&>(*mEngine);
    // 2. A host that promised a fixed block size must keep it.
    if (mRebufferizer.IsStrict() && static_cast<uint32_t>(ioRecord.mNbSamples) != mRebufferizer.GetHostBlockSize()) {
        mFaults.Raise(kStrictSizeMismatch, mRebufferizer.GetHostBlockSize(), ioRecord.mNbSamples);
        return false;
    }
    // 3. Data parameters, once per host block.
    if (ioRecord.mDataChanges.mMessages) {
        for (int32_t i = 0; i < ioRecord.mDataChanges.mCount; ++i) {
            const DataMessage& message = ioRecord.mDataChanges.mMessages[i];
            if (message.mId < 0 || static_cast<uint32_t>(message.mId) < mIdOffset)
                continue;
            uint32_t size = message.mSize > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(message.mSize);
            engine.SetDataParameter(static_cast<uint32_t>(message.mId) - mIdOffset, message.mData, &size);
        }
    }
    // 4.
    const bool result = mRebufferizer.Process(ioRecord, *this);
    // 5. The engine's messages, in the handler's identifier space.
    OutputMessage* messages = nullptr;
    int32_t messageCount = 0;
    if (engine.GetOutputMessages(&messages, &messageCount)) {
        ioRecord.mOutputMessages.mMessages = messages;
        ioRecord.mOutputMessages.mCount = messages ? messageCount : 0;
        if (mIdOffset != 0 && messages) {
            for (int32_t i = 0; i < messageCount; ++i)
                messages[i].mId += static_cast<int32_t>(mIdOffset);
        }
    }
    // 6. Output events. Both outputs are preset: an engine may answer without touching them.
    if (!mInfo.mNoOutputEvents) {
        EngineMidiEventList& target = ioRecord.mMidiOutput;
        target.mCount = 0;
        EngineMidiEvent* events = nullptr;
        int32_t eventCount = 0;
        if (engine.GetOutputEvents(&events, &eventCount) && target.mEvents && events && eventCount > 0) {
            const int32_t copied = std::min(eventCount, ProcessDataWithBuffers::kMaxOutputEvents);
            std::memcpy(target.mEvents, events, static_cast<size_t>(copied) * sizeof(EngineMidiEvent));
            target.mCount = copied;
            if (copied < eventCount)
                mFaults.Raise(kOutputEventsLost, eventCount - copied);
        }
    }
    return result;
}

bool PlugInHandler::ProcessEngineBlock(ProcessDataWithBuffers& ioBlock) noexcept
{
    const ScopedFlushDenormals flushDenormals;
    try {
        IProcessor_V2& engine = static_cast<IProcessor_V2&>(*mEngine);
        engine.BeginEvents();
        const ParameterChangeList& changes = ioBlock.mParameterChanges;
        for (int32_t i = 0; i < changes.mCount; ++i) {
            const ParameterChange& change = changes.mChanges[i];
            if (change.mId == kUnboundId) {
                mFaults.Raise(kParamIdMinusOne);
                continue;
            }
            if (change.mId < mIdOffset)
                continue;
            engine.SetParameter(change.mId - mIdOffset, change.mValue);
        }
        engine.EndParameters();
        for (int32_t i = 0; i < ioBlock.mMidiInput.mCount; ++i)
            engine.PushMidiEvent(ioBlock.mMidiInput.mEvents[i].mData);
        const bool result = CallEngineProcess(&ioBlock);

        ParameterChangeList& packets = ioBlock.mOutputParameters;
        packets.mCount = 0;
        OutputParameter* list = nullptr;
        int32_t count = 0;
        if (engine.GetOutputParameters(&list, &count) && packets.mChanges && list && count > 0) {
            for (int32_t i = 0; i < count; ++i) {
                if (packets.mCount >= ProcessDataWithBuffers::kMaxOutputPackets) {
                    mFaults.Raise(kOutputPacketsLost, count - i);
                    break;
                }
                packets.mChanges[packets.mCount++] = {list[i].mIndex + mIdOffset,
                                                      static_cast<int32_t>(list[i].mOffset), list[i].mValue};
            }
        }
        return result;
    } catch (...) {
        mFaults.Raise(kProcessException);
        return false;
    }
}

float PlugInHandler::GetEngineValue(uint32_t inId) noexcept
{
    float value = 0.0f;
    try {
        if (inId >= mIdOffset && mEngine->GetParameter(inId - mIdOffset, &value))
            return value;
    } catch (...) {
    }
    return 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Pre-processor handler.
// ---------------------------------------------------------------------------------------------

bool PrePlugInHandler::Initialize(bool inUseBasicInformation)
{
    if (!mEngine) {
        VLOG("process", LOG_ERROR, "Processor has not been initialized");
        return false;
    }
    const bool result = Init(mIdOffset, inUseBasicInformation);
    RefreshPresetLoadingParam();
    return result;
}

bool PrePlugInHandler::ProcessPreProcessor(ProcessDataWithBuffers& ioRecord)
{
    return Process(ioRecord);
}

bool PrePlugInHandler::GetParameter(uint32_t inId, float& outValue)
{
    return inId >= mIdOffset && mInitialised && mEngine && mEngine->GetParameter(inId - mIdOffset, &outValue);
}

bool PrePlugInHandler::SetDataParameter(uint32_t inId, const void* inData, uint32_t& ioSize)
{
    return inId >= mIdOffset && mInitialised && mEngine && mEngine->SetDataParameter(inId - mIdOffset, inData, &ioSize);
}

bool PrePlugInHandler::GetDataParameter(uint32_t inId, void* outData, uint32_t& ioSize)
{
    return inId >= mIdOffset && mInitialised && mEngine && mEngine->GetDataParameter(inId - mIdOffset, outData, &ioSize);
}

bool PrePlugInHandler::IsPreProcessorParam(uint32_t inId) const
{
    return inId >= mIdOffset;
}

bool PrePlugInHandler::SetParameterPacket(const ParameterPacket& inPacket)
{
    if (inPacket.mId >= mIdOffset && mEngine)
        mEngine->SetParameter(inPacket.mId - mIdOffset, inPacket.mValue);
    return IsTransitionTrigger(inPacket.mId);
}

ParamIdLookup PrePlugInHandler::FindParamIdByName(const std::string& inName) const
{
    return LookUpParamId(inName);
}

int32_t PrePlugInHandler::GetParamValueCount(uint32_t inId) const
{
    return LookUpValueCount(inId);
}

// ---------------------------------------------------------------------------------------------
// Multi-part handler: the main engine of a slot, linked to the shared pre-processor.
// ---------------------------------------------------------------------------------------------

void MultiPlugInHandler::ResetBuffers()
{
    PlugInHandler::ResetBuffers();
    if (mInTransition && mPreProcessor)
        mPreProcessor->ResetBuffers();
}

bool MultiPlugInHandler::Initialize(bool inUseBasicInformation)
{
    if (!mEngine) {
        VLOG("process", LOG_ERROR, "Processor has not been initialized");
        return false;
    }
    bool result = Init(0, inUseBasicInformation);
    if (mInTransition && mPreProcessor) {
        mPreProcessor->SetIdOffset(MainParameterCount());
        const bool preResult = mPreProcessor->GetProcessor() && mPreProcessor->Init(MainParameterCount(), inUseBasicInformation);
        mPreProcessor->RefreshPresetLoadingParam();
        result = result && preResult;
    }
    if (mPreProcessor) {
        const size_t preCount = mPreProcessor->GetParameterInfoMap(eSentToProcessor).size();
        mPendingValues.reserve(preCount);
        mPendingData.reserve(preCount);
    }
    return result;
}

const ParamInfoMap& MultiPlugInHandler::GetParameterInfoMap(int32_t inTransmission) const
{
    if (inTransmission == eSentToPreProcessor)
        return mPreProcessor ? mPreProcessor->GetParameterInfoMap(eSentToProcessor) : mEmptyTable;
    return mParamInfos;
}

bool MultiPlugInHandler::ProcessPreProcessor(ProcessDataWithBuffers& ioRecord)
{
    return mInTransition && mPreProcessor && mPreProcessor->Process(ioRecord);
}

bool MultiPlugInHandler::SetUpProcessing(float inSampleRate)
{
    if (mInTransition && mPreProcessor)
        mPreProcessor->SetUpProcessing(inSampleRate);
    return PlugInHandler::SetUpProcessing(inSampleRate);
}

bool MultiPlugInHandler::SetHostBlockSize(HostBlockSize inBlockSize)
{
    if (mInTransition && mPreProcessor)
        mPreProcessor->SetHostBlockSize(inBlockSize);
    return PlugInHandler::SetHostBlockSize(inBlockSize);
}

bool MultiPlugInHandler::Terminate()
{
    const bool own = PlugInHandler::Terminate();
    return own && mInTransition && mPreProcessor && mPreProcessor->Terminate();
}

bool MultiPlugInHandler::GetParameter(uint32_t inId, float& outValue)
{
    if (inId < MainParameterCount())
        return PlugInHandler::GetParameter(inId, outValue);
    return mPreProcessor && inId >= mPreProcessor->GetIdOffset() && mPreProcessor->GetProcessor() &&
           mPreProcessor->GetProcessor()->GetParameter(inId - mPreProcessor->GetIdOffset(), &outValue);
}

bool MultiPlugInHandler::GetDataParameter(uint32_t inId, void* outData, uint32_t& ioSize)
{
    if (inId < MainParameterCount())
        return PlugInHandler::GetDataParameter(inId, outData, ioSize);
    return mPreProcessor && inId >= mPreProcessor->GetIdOffset() && mPreProcessor->GetProcessor() &&
           mPreProcessor->GetProcessor()->GetDataParameter(inId - mPreProcessor->GetIdOffset(), outData, &ioSize);
}

bool MultiPlugInHandler::SetDataParameter(uint32_t inId, const void* inData, uint32_t& ioSize)
{
    if (inId < MainParameterCount())
        return PlugInHandler::SetDataParameter(inId, inData, ioSize);
    if (!mInTransition) {
        if (!mPreProcessor || !IsTransitionTimeParam(inId)) {
            const auto* bytes = static_cast<const uint8_t*>(inData);
            mPendingData[inId] = bytes ? std::vector<uint8_t>(bytes, bytes + ioSize) : std::vector<uint8_t>();
            return true;
        }
        mPendingData.erase(inId);
    }
    return mPreProcessor && inId >= mPreProcessor->GetIdOffset() && mPreProcessor->GetProcessor() &&
           mPreProcessor->GetProcessor()->SetDataParameter(inId - mPreProcessor->GetIdOffset(), inData, &ioSize);
}

bool MultiPlugInHandler::IsPreProcessorParam(uint32_t inId) const
{
    return inId >= MainParameterCount();
}

bool MultiPlugInHandler::SetParameterPacket(const ParameterPacket& inPacket)
{
    if (inPacket.mId < MainParameterCount()) {
        if (mInitialised && mEngine)
            mEngine->SetParameter(inPacket.mId, inPacket.mValue);
        return IsTransitionTrigger(inPacket.mId);
    }
    if (!mInTransition) {
        if (!mPreProcessor || !IsTransitionTimeParam(inPacket.mId)) {
            mPendingValues[inPacket.mId] = inPacket.mValue;
            return false;
        }
        mPendingValues.erase(inPacket.mId);
    }
    if (!mPreProcessor)
        return false;
    const uint32_t offset = mPreProcessor->GetIdOffset();
    if (inPacket.mId >= offset && mPreProcessor->GetProcessor())
        mPreProcessor->GetProcessor()->SetParameter(inPacket.mId - offset, inPacket.mValue);
    return mPreProcessor->IsTransitionTrigger(inPacket.mId);
}

ParamIdLookup MultiPlugInHandler::FindParamIdByName(const std::string& inName) const
{
    return mInTransition && mPreProcessor ? mPreProcessor->LookUpParamId(inName) : ParamIdLookup{};
}

void MultiPlugInHandler::LinkSharedParam(uint32_t inPreProcessorId, uint32_t inProcessorId)
{
    if (mInTransition && mPreProcessor)
        mPreProcessor->LinkSharedParam(inPreProcessorId, inProcessorId);
    else
        PlugInHandler::LinkSharedParam(inPreProcessorId, inProcessorId);
}

const SharedParamLinks& MultiPlugInHandler::GetSharedParamLinks() const
{
    return mInTransition && mPreProcessor ? mPreProcessor->GetSharedParamLinks() : PlugInHandler::GetSharedParamLinks();
}

bool MultiPlugInHandler::IsInTransition() const
{
    return mInTransition;
}

int32_t MultiPlugInHandler::GetParamValueCount(uint32_t inId) const
{
    if (mPreProcessor && !mPreProcessor->AreAllParamsContinuous())
        return mPreProcessor->LookUpValueCount(inId);
    return 0;
}

void MultiPlugInHandler::SetPreProcessorHandler(PrePlugInHandler* inHandler)
{
    mPreProcessor = inHandler;
}

void MultiPlugInHandler::SetTransition(bool inOn)
{
    if (!inOn || !mPreProcessor) {
        mInTransition = false;
        return;
    }
    mInTransition = true;
    IProcessor* engine = mPreProcessor->GetProcessor();
    const ParamIdLookup presetLoading = mPreProcessor->GetPresetLoadingParam();
    const uint32_t offset = mPreProcessor->GetIdOffset();
    // The held values reach the pre-processor framed by its preset-loading flag.
    if (engine && presetLoading.mFound)
        engine->SetParameter(presetLoading.mId - offset, 1.0f);
    if (engine) {
        for (const auto& [id, value] : mPendingValues) {
            if (id >= offset)
                engine->SetParameter(id - offset, value);
        }
        for (auto& [id, data] : mPendingData) {
            if (id < offset)
                continue;
            uint32_t size = static_cast<uint32_t>(data.size());
            engine->SetDataParameter(id - offset, data.data(), &size);
        }
    }
    mPendingValues.clear();
    mPendingData.clear();
    if (engine && presetLoading.mFound)
        engine->SetParameter(presetLoading.mId - offset, 0.0f);
}

void MultiPlugInHandler::AddPreProcessorTransitionParam(uint32_t inId)
{
    mTransitionTimeParams.insert(inId);
}

void MultiPlugInHandler::AddTransitionTriggerParam(uint32_t inId)
{
    if (inId < MainParameterCount())
        PlugInHandler::AddTransitionTriggerParam(inId);
    else if (mPreProcessor)
        mPreProcessor->AddTransitionTriggerParam(inId);
}

// ---------------------------------------------------------------------------------------------

std::unique_ptr<PlugInHandler> CreatePlugInHandler(const std::string& inName, int32_t inInstrumentId,
                                                   const ProcessorFactoryPair& inFactories,
                                                   std::unique_ptr<PrePlugInHandler>& ioSharedPreProcessor,
                                                   Performance::IPerformanceManager* inPerformanceRecorder)
{
    if (!inFactories.mPreProcessorFactory) {
        return std::make_unique<PlugInHandler>(inName, inInstrumentId, inFactories.mProcessorFactory.get(),
                                               inPerformanceRecorder);
    }
    auto handler = std::make_unique<MultiPlugInHandler>(inName, inInstrumentId, inFactories.mProcessorFactory.get(),
                                                        inPerformanceRecorder);
    if (ioSharedPreProcessor) {
        handler->SetPreProcessorHandler(ioSharedPreProcessor.get());
        return handler;
    }
    ioSharedPreProcessor = std::make_unique<PrePlugInHandler>(
        FactoryText(inFactories.mPreProcessorFactory->mName), inInstrumentId,
        inFactories.mPreProcessorFactory.get(), inPerformanceRecorder);
    handler->SetPreProcessorHandler(ioSharedPreProcessor.get());
    handler->SetTransition(true);
    return handler;
}

} // namespace Volmane::WrapperLib
