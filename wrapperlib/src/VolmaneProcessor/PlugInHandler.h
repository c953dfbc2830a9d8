#pragma once
// The handler of one engine instance: creates it through the engine factory, initialises it,
// learns its parameters, negotiates the engine block size, forwards parameter calls and runs
// its audio through the process operation of the engine's interface level and the re-blocking
// buffer. It is also the engine's IProcessorHandler (log and dump callbacks).
//
// PrePlugInHandler serves the pre-processor engine that a library may add; every slot of such a
// library gets a MultiPlugInHandler, linked to the one PrePlugInHandler they share. The
// pre-processor's parameters follow the main engine's in one identifier space.
//
// Threads: initialisation, set-up, termination and the binding operations run on the message
// thread (or whichever thread holds the slot); Process, CreateParameterPacket and
// SetParameterPacket run on the thread that holds the slot while processing and never
// allocate, lock or log there: faults met on that path raise flags that
// ReportAudioThreadEvents logs later, once per kind.
#include "wrapperlib/src/VolmaneProcessor/AudioFaultFlags.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessorFactories.h"
#include "wrapperlib/src/VolmaneProcessor/Rebufferizer.h"
#include "wrapperlib/src/Params/ParamDescriptor.h"

#include "processorsdk/ProcessorInterface.h"

#include <tsl/robin_map.h>
#include <tsl/robin_set.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Volmane::Performance {
class IPerformanceManager;
}

namespace Volmane::WrapperLib {

class PrePlugInHandler;

using ParamInfoMap = tsl::robin_map<uint32_t, Processor::ParamInfo>;
using ParamNameMap = tsl::robin_map<std::string, uint32_t>;
using SharedParamLinks = tsl::robin_map<uint32_t, uint32_t>;

// A parameter on its way to the engine: engine identifier, sample offset, value 0..1.
using ParameterPacket = Processor::ParameterChange;

struct HostBlockSize {
    uint32_t mSize = 0;
    bool mStrict = false; // the host always calls with exactly this size
};

struct ParamIdLookup {
    uint32_t mId = 0;
    bool mFound = false;
};

class PlugInHandler : public Processor::IProcessorHandler, private Rebufferizer::Client {
public:
    static constexpr uint32_t kMaxEngineBlockSize = Rebufferizer::kMaxBlockSize;
    static constexpr size_t kFeedbackBufferSize = 4096; // 32-bit values per feedback stream

    // Creates the engine through the factory (none without one: every operation needing it then
    // fails). The handler is named after the factory.
    PlugInHandler(std::string inName, int32_t inInstrumentId, Processor::IProcessorFactory* inFactory,
                  Performance::IPerformanceManager* inPerformanceRecorder);

    // The engine's callbacks: its log lines (category "external"; type 1 warning, 2 error, any
    // other notice) and its data dumps (a file named after the local time, ".dumplog").
    void Log(const char* inText, int32_t inMessageType) override;
    void Dump(const void* inData, uint64_t inByteCount) override;
    // Terminates an initialised engine, then destroys it last.
    ~PlugInHandler() override;

    PlugInHandler(const PlugInHandler&) = delete;
    PlugInHandler& operator=(const PlugInHandler&) = delete;

    virtual void ResetBuffers();
    virtual bool Initialize(bool inUseBasicInformation);
    // The parameter information table of a transmission target (the handler's own here).
    virtual const ParamInfoMap& GetParameterInfoMap(int32_t inTransmission) const;
    virtual bool Process(ProcessDataWithBuffers& ioRecord);
    virtual bool ProcessPreProcessor(ProcessDataWithBuffers& ioRecord);
    virtual bool SetUpProcessing(float inSampleRate);
    virtual bool SetHostBlockSize(HostBlockSize inBlockSize);
    virtual bool Terminate();
    virtual bool SetParameter(const ParamDescriptor& inDescriptor, float inValue);
    virtual bool GetParameter(uint32_t inId, float& outValue);
    virtual bool SetDataParameter(uint32_t inId, const void* inData, uint32_t& ioSize);
    virtual bool GetDataParameter(uint32_t inId, void* outData, uint32_t& ioSize);
    virtual const Processor::Info_V6& GetInfo() const;
    virtual bool IsPreProcessorParam(uint32_t inId) const;
    // Sends the packet's value; true when the parameter starts an engine transition.
    virtual bool SetParameterPacket(const ParameterPacket& inPacket);
    virtual ParamIdLookup FindParamIdByName(const std::string& inName) const;
    virtual void LinkSharedParam(uint32_t inPreProcessorId, uint32_t inProcessorId);
    virtual bool IsInTransition() const;
    virtual int32_t GetParamValueCount(uint32_t inId) const;
    virtual void SetPreProcessorHandler(PrePlugInHandler* inHandler);
    virtual void SetTransition(bool inOn);
    virtual void AddPreProcessorTransitionParam(uint32_t inId);
    virtual void AddTransitionTriggerParam(uint32_t inId);
    virtual const SharedParamLinks& GetSharedParamLinks() const;

    // Learns the engine's parameters (ids = inIdOffset + engine id), refreshes the information
    // copy through the operation of the engine's level and configures the re-blocking buffer.
    // Throws CException when the engine names two parameters alike.
    bool Init(uint32_t inIdOffset, bool inUseBasicInformation);

    // A packet for the descriptor's engine parameter with the host value scaled to the engine's
    // (item lists); false when the handler or the parameter is unknown. Logs nothing itself
    // (it may run on the audio thread): its faults are reported by ReportAudioThreadEvents.
    bool CreateParameterPacket(const ParamDescriptor& inDescriptor, float inHostValue, ParameterPacket& outPacket);
    // Host value 0..1 -> engine value 0..1 for item lists (continuous values pass unchanged).
    // A value that cannot be mapped answers false, logged unless inLog is false.
    static bool ScaleParamValueToIProcessor(const ParamDescriptor& inDescriptor, float inHostValue,
                                            int32_t inEngineValueCount, float& outEngineValue, bool inLog = true);
    // Engine value 0..1 -> host value 0..1 (the reverse mapping through the item list). A value
    // no item carries answers 0, logged unless inLog is false (the audio thread's callers).
    static float ScaleIProcessorValueToParam(const ParamDescriptor& inDescriptor, float inEngineValue,
                                             int32_t inEngineValueCount, bool inLog = true);

    bool IsTransitionTrigger(uint32_t inId) const;
    // Polled by the mixer (thread holding the slot): the engine's asynchronous-load flag.
    bool UpdateAsyncLoadState();
    // The handler's own tables, whatever its kind.
    ParamIdLookup LookUpParamId(const std::string& inName) const;
    int32_t LookUpValueCount(uint32_t inId) const;

    // Logs what the processing thread only flagged: faults (once per kind) and the duration of
    // the last asynchronous engine load. Call from a thread that may log.
    void ReportAudioThreadEvents();

    const std::string& GetName() const { return mName; }
    int32_t GetInstrumentId() const { return mInstrumentId; }
    bool IsInitialized() const { return mInitialised; }
    bool AreAllParamsContinuous() const { return mAllContinuous; }
    Processor::IProcessor* GetProcessor() const { return mEngine.get(); }
    uint32_t GetIdOffset() const { return mIdOffset; }
    Rebufferizer& GetRebufferizer() { return mRebufferizer; }
    const ParamNameMap& GetParameterNameMap() const { return mParamNames; }
    // The feedback stream buffers the slot's block record uses (4096 values each).
    int32_t** GetFeedbackBuffers() { return mFeedbackPointers.empty() ? nullptr : mFeedbackPointers.data(); }
    void SetPerformanceRecorder(Performance::IPerformanceManager* inRecorder) { mPerformanceRecorder = inRecorder; }

protected:
    enum Fault : size_t {
        kStrictSizeMismatch,
        kParamIdMinusOne,
        kOutputEventsLost,
        kOutputPacketsLost,
        kProcessException,
        kPacketNotInitialised,
        kPacketUnknownParam,
        kPacketUnnamedParam,
        kPacketUnmapped,
        kFaultKinds
    };

    // The engine: declared first so that it is destroyed after everything else of the handler.
    std::unique_ptr<Processor::IProcessor> mEngine;
    std::string mName;
    int32_t mInstrumentId;
    ParamInfoMap mParamInfos;
    ParamNameMap mParamNames;
    bool mAllContinuous = true;
    bool mInitialised = false;
    Processor::Info_V6 mInfo;
    Rebufferizer mRebufferizer;
    std::vector<std::vector<int32_t>> mFeedbackBuffers;
    std::vector<int32_t*> mFeedbackPointers;
    SharedParamLinks mSharedParamLinks;
    tsl::robin_set<uint32_t> mTransitionTriggers;
    int64_t mLoadStart = 0;
    bool mLoadPending = false;
    std::atomic<int64_t> mAsyncLoadDuration{-1}; // milliseconds, -1 when reported
    Performance::IPerformanceManager* mPerformanceRecorder;
    // Engine identifier = handler identifier - mIdOffset (non-zero for a pre-processor).
    uint32_t mIdOffset = 0;
    AudioFaultFlags<kFaultKinds> mFaults;

private:
    // The host block through the re-blocking buffer, for interface levels 2 to 9.
    bool ProcessHostBlock(ProcessDataWithBuffers& ioRecord);
    // Rebufferizer::Client: one engine block, and the engine's current value of a parameter.
    bool ProcessEngineBlock(ProcessDataWithBuffers& ioBlock) noexcept override;
    float GetEngineValue(uint32_t inId) noexcept override;
    bool CallEngineProcess(const Processor::ProcessBlock* inBlock);
    void WriteInfoBack();
};

class PrePlugInHandler : public PlugInHandler {
public:
    using PlugInHandler::PlugInHandler;

    bool Initialize(bool inUseBasicInformation) override;
    bool ProcessPreProcessor(ProcessDataWithBuffers& ioRecord) override;
    bool SetParameter(const ParamDescriptor& inDescriptor, float inValue) override;
    bool GetParameter(uint32_t inId, float& outValue) override;
    bool SetDataParameter(uint32_t inId, const void* inData, uint32_t& ioSize) override;
    bool GetDataParameter(uint32_t inId, void* outData, uint32_t& ioSize) override;
    bool IsPreProcessorParam(uint32_t inId) const override;
    bool SetParameterPacket(const ParameterPacket& inPacket) override;
    ParamIdLookup FindParamIdByName(const std::string& inName) const override;
    int32_t GetParamValueCount(uint32_t inId) const override;

    void SetIdOffset(uint32_t inIdOffset) { mIdOffset = inIdOffset; }
    void RefreshPresetLoadingParam() { mPresetLoadingParam = LookUpParamId("PresetLoading"); }
    ParamIdLookup GetPresetLoadingParam() const { return mPresetLoadingParam; }

private:
    ParamIdLookup mPresetLoadingParam;
};

class MultiPlugInHandler : public PlugInHandler {
public:
    using PlugInHandler::PlugInHandler;

    void ResetBuffers() override;
    bool Initialize(bool inUseBasicInformation) override;
    const ParamInfoMap& GetParameterInfoMap(int32_t inTransmission) const override;
    bool ProcessPreProcessor(ProcessDataWithBuffers& ioRecord) override;
    bool SetUpProcessing(float inSampleRate) override;
    bool SetHostBlockSize(HostBlockSize inBlockSize) override;
    bool Terminate() override;
    bool SetParameter(const ParamDescriptor& inDescriptor, float inValue) override;
    bool GetParameter(uint32_t inId, float& outValue) override;
    bool SetDataParameter(uint32_t inId, const void* inData, uint32_t& ioSize) override;
    bool GetDataParameter(uint32_t inId, void* outData, uint32_t& ioSize) override;
    bool IsPreProcessorParam(uint32_t inId) const override;
    bool SetParameterPacket(const ParameterPacket& inPacket) override;
    ParamIdLookup FindParamIdByName(const std::string& inName) const override;
    void LinkSharedParam(uint32_t inPreProcessorId, uint32_t inProcessorId) override;
    bool IsInTransition() const override;
    int32_t GetParamValueCount(uint32_t inId) const override;
    void SetPreProcessorHandler(PrePlugInHandler* inHandler) override;
    void SetTransition(bool inOn) override;
    void AddPreProcessorTransitionParam(uint32_t inId) override;
    void AddTransitionTriggerParam(uint32_t inId) override;
    const SharedParamLinks& GetSharedParamLinks() const override;

    PrePlugInHandler* GetPreProcessorHandler() const { return mPreProcessor; }
    size_t GetPendingValueCount() const { return mPendingValues.size(); }
    size_t GetPendingDataCount() const { return mPendingData.size(); }

private:
    uint32_t MainParameterCount() const { return static_cast<uint32_t>(mParamInfos.size()); }
    bool IsTransitionTimeParam(uint32_t inId) const { return mTransitionTimeParams.count(inId) != 0; }

    PrePlugInHandler* mPreProcessor = nullptr; // not owned
    tsl::robin_map<uint32_t, float> mPendingValues;
    // Held data are copies: the caller's buffer need not outlive the call.
    tsl::robin_map<uint32_t, std::vector<uint8_t>> mPendingData;
    bool mInTransition = false;
    ParamInfoMap mEmptyTable;
    tsl::robin_set<uint32_t> mTransitionTimeParams;
};

// Makes the handler of one slot: a MultiPlugInHandler when the library has a pre-processor
// factory (creating the shared PrePlugInHandler in ioSharedPreProcessor the first time, which
// then starts in a transition), else a plain PlugInHandler. The caller serialises calls that
// share ioSharedPreProcessor.
std::unique_ptr<PlugInHandler> CreatePlugInHandler(const std::string& inName, int32_t inInstrumentId,
                                                   const ProcessorFactoryPair& inFactories,
                                                   std::unique_ptr<PrePlugInHandler>& ioSharedPreProcessor,
                                                   Performance::IPerformanceManager* inPerformanceRecorder);

} // namespace Volmane::WrapperLib
