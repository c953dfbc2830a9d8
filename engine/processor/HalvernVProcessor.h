#pragma once
// The engine instance the plug-in drives: implements the versioned processor interface, owns
// the information record and the instrument, and translates the interface's calls (parameter
// changes, MIDI bytes, block records) into instrument calls.
//
// Every operation except construction and destruction runs on the slot's audio thread: nothing
// here allocates, locks or waits, and no exception leaves an operation (a failure is logged and
// answered with false).

#include "engine/dsplibv1/ModuleProcessData.h"
#include "engine/instrument/Halvern.h"
#include "processorsdk/ProcessorInterface.h"

#include <cstddef>
#include <cstdint>
#include <new>

namespace Volmane::Processor {

class HalvernVProcessor final : public IProcessor_V9 {
public:
    static constexpr uint32_t kParameterCount = 891;
    static constexpr uint32_t kLastInstrumentParameter = 888;
    static constexpr uint32_t kToolTipUpdate = 889;
    static constexpr uint32_t kToolTipText = 890;
    static constexpr uint32_t kToolTipTextSize = 256;
    static constexpr uint32_t kPanic = 876;
    static constexpr uint32_t kPresetLoading = 885;
    static constexpr uint32_t kMasterTune = 886;
    static constexpr uint32_t kGuiCommand = 534;
    static constexpr uint32_t kGravityStateData = 549;
    static constexpr uint32_t kGravityStateSize = 320;
    static constexpr uint32_t kOutputChannels = 2;
    static constexpr uint32_t kExternalInputChannels = 2;
    // The lowest and highest rate the engine plays at its true pitch.
    static constexpr float kMinSampleRate = 44100.0f;
    static constexpr float kMaxSampleRate = 384000.0f;
    // The control-block size formula saturates here (192 samples).
    static constexpr float kMaxControlBlockRate = 192000.0f;

    // Allocates and builds a processor with its information record. Null when the aligned
    // memory cannot be obtained; any other failure (the record or the instrument) throws, with
    // everything already built released.
    static HalvernVProcessor* Create();

    // The deleting destructor releases the memory with the aligned release matching Create.
    static void operator delete(void* inMemory) noexcept;

    ~HalvernVProcessor() override;

    /* 1 */ const Info& GetInfo() override;
    /* 2 */ bool ProcessV1(const ProcessBlock* inBlock) override;
    /* 3 */ bool SetSampleRate(const float* inRate) override;
    /* 4 */ bool Init(IProcessorHandler* inHandler, void* inProcessData, uint32_t inIdOffset) override;
    /* 5 */ bool Release() override;
    /* 6 */ bool Reserved1() override;
    /* 7 */ bool Reserved2() override;
    /* 8 */ bool GetParameter(uint32_t inIndex, float* outValue) override;
    /* 9 */ bool SetParameter(uint32_t inIndex, float inValue) override;
    /* 10 */ bool GetDataParameter(uint32_t inIndex, void* outData, uint32_t* ioSize) override;
    /* 11 */ bool SetDataParameter(uint32_t inIndex, const void* inData, uint32_t* ioSize) override;
    /* 12 */ bool FillParameterInfo(uint32_t inIndex, ParameterInfo* ioInfo) override;
    /* 13 */ bool GetParameterInfo(uint32_t inIndex, uint32_t* outId, ParameterInfo* ioInfo) override;
    /* 15 */ int32_t GetInterfaceLevel() override;
    /* 16 */ int32_t GetParameterCount() override;
    /* 17 */ bool ProcessV2(const ProcessBlock* inBlock) override;
    /* 18 */ bool PushMidiEvent(const uint8_t* inBytes) override;
    /* 19 */ bool Reserved3() override;
    /* 20 */ bool ReleaseModules() override;
    /* 21 */ bool Reserved4() override;
    /* 22 */ bool BeginEvents() override;
    /* 23 */ bool EndParameters() override;
    /* 24 */ bool GetOutputParameters(OutputParameter** outList, int32_t* outCount) override;
    /* 25 */ bool GetOutputMessages(OutputMessage** outList, int32_t* outCount) override;
    /* 26 */ bool GetOutputEvents(EngineMidiEvent** outList, int32_t* outCount) override;
    /* 27 */ uint32_t GetControlBlockSize(float inRate) override;
    /* 28 */ bool ProcessV3(const ProcessBlock* inBlock) override;
    /* 29 */ bool ProcessV4(const ProcessBlock* inBlock) override;
    /* 30 */ int32_t GetBlockSize() override;
    /* 31 */ int32_t GetExtraBlockSize() override;
    /* 32 */ bool ProcessV6(const ProcessBlock* inBlock) override;
    /* 33 */ void NotifyCacheEnter() override;
    /* 34 */ void NotifyCacheLeave() override;
    /* 35 */ Info_V5* GetInfoV5() override;
    /* 36 */ bool IsAsyncLoadPending() override;
    /* 37 */ bool FinishAsyncLoad() override;
    /* 38 */ bool Process(const ProcessBlock* inBlock) override;
    /* 39 */ Info_V6* GetInfoV6() override;

    // The control-block size at a rate (the formula behind operation 27).
    static uint32_t ControlBlockSize(float inRate) noexcept;
    // True for the rates the engine accepts in SetSampleRate.
    static bool IsSupportedSampleRate(float inRate) noexcept;

private:
    explicit HalvernVProcessor(Info_V6* inInfo);

    void SilenceOutputs(const ProcessBlock& inBlock) const noexcept;

    // Messages produced by the engine (the gravity state after an editor command).
    OutputMessage mOutputMessages[kMaxOutputMessages];
    uint64_t mOutputMessageCount = 0;
    alignas(16) uint8_t mGravityState[kGravityStateSize] = {};
    // MIDI input queue of the current block, emptied only by BeginEvents.
    dsplibv1::EventList mMidiQueue;
    HalvernEngine::Halvern mInstrument;
    bool mSampleRateReceived = false;
};

} // namespace Volmane::Processor
