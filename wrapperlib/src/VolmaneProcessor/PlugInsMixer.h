#pragma once
// Runs the engines held in the processor slots once per host audio block: the main slot's
// current engine (record 0), the two part slots (records 1 and 2, part 2 optionally on a worker
// thread of its own) and the main slot's old engine during a hand-over (record 3). It fills each
// engine's block record through the data manager, runs it through its handler, routes the part
// outputs into the main engine's inputs, applies the fade-out of an engine swap and sums the two
// engines of a swapping slot. Every slot it touches is taken under the slot's guard word (one
// compare-and-swap, never a wait), so the controller can replace an engine without stopping the
// audio thread.
//
// It also measures itself: thirteen timing channels of the performance logger, a record per
// block for the performance recorder, and twice a second the smoothed CPU load, sent to the
// controller as the engine output of parameter -1.
//
// Threads: construction, SetSampleRate, SetProcessing and destruction on the controller's
// thread; Process, PassParameterChanges and ProcessParametersOnly on the audio thread, where
// nothing allocates, locks, waits (other than for its own worker, by spinning) or logs: faults
// are flagged and reported by the data manager's pump.
#include "wrapperlib/src/VolmaneProcessor/AudioFaultFlags.h"
#include "wrapperlib/src/VolmaneProcessor/EngineSwapState.h"
#include "wrapperlib/src/VolmaneProcessor/PerformanceRecorder.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

class PerfRecorder;

namespace Volmane::WrapperLib {

class PlugInHandler;
class PlugInsManager;
class ProcessDataWithBuffers;

// Multiplies the samples by a gain that starts at inGain and falls by inStep per sample,
// clamped to 0..1, four samples at a time. A leading group up to the first 16-byte boundary and
// a trailing group of fewer than four samples each take a whole step of four.
void ApplyGainRamp(float* ioSamples, int32_t inCount, float inGain, float inStep) noexcept;

class PlugInsMixer : public IAudioEventReporter {
public:
    static constexpr int32_t kMaxBlockSize = 4096;
    static constexpr int32_t kScratchBuffers = 15;
    static constexpr int32_t kSilentBuffer = 12;
    static constexpr int32_t kRecordCount = 4;
    static constexpr int32_t kTimingChannels = 13;
    // Timing channels.
    enum Channel : uint32_t {
        kProcessChannel = 0,
        kSlotChannel = 1,    // + slot for current engines
        kOldSlotChannel = 4, // + slot for old engines
        kAudioWaitChannel = 7,
        kCallbackChannel = 8,
    };

    // One engine run per block: which slot and engine it serves, its block record, its channel
    // pointers and its figures.
    struct MixerSlot {
        MixerSlot();
        ~MixerSlot();
        uint32_t mProcessorIndex = 0;
        bool mIsOld = false;
        // Worker hand-shake: 0 work requested, 1 idle or done.
        std::atomic<int32_t> mWakeFlag{0};
        bool mActive = false;
        std::unique_ptr<ProcessDataWithBuffers> mProcessData;
        PlugInHandler* mHandler = nullptr;
        int64_t mNsPerSample = 0;
        float mWorkerLoad = 0.0f;
        float* mOutputs[2] = {};
        float* mInputs[4] = {};
        float* mAuxInputs[2] = {};
    };

    PlugInsMixer(PlugInsManager& inSlotManager, ProcessDataManager& inDataManager);
    // Stops processing (and the worker), unregisters from the data manager's pump.
    ~PlugInsMixer() override;
    PlugInsMixer(const PlugInsMixer&) = delete;
    PlugInsMixer& operator=(const PlugInsMixer&) = delete;

    // The developer tools' recorder (may be null), attached right after construction.
    void SetPerformanceRecorder(Performance::IPerformanceManager* inRecorder) { mRecorder = inRecorder; }
    // Stores the rate (and the host's fixed block size) here and in the slot manager, sets
    // every slot's engines up for them, renames the "process" channel, re-arms the service tick.
    void SetSampleRate(float inSampleRate, std::optional<int32_t> inHostBlockSize);
    // Starts or stops the part worker (only with two slots or more) and lets go of the slots.
    void SetProcessing(bool inOn);

    // Audio thread: one host block. False when the block is refused (more than 4096 samples)
    // or when neither the main slot's current nor its old engine could be rendered; output bus
    // 0 then holds silence.
    bool Process(Steinberg::Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept;
    // Audio thread: the host's parameter changes (and the controller's queued ones) straight
    // to one slot's engine; 1 when one reached a transition trigger.
    int32_t PassParameterChanges(Steinberg::Vst::IParameterChanges* inChanges, uint32_t inSlot,
                                 PlugInHandler& inHandler) noexcept;
    // Audio thread: a host call without samples or outputs that carries parameter changes:
    // every slot the audio thread can take gets them.
    void ProcessParametersOnly(Steinberg::Vst::IParameterChanges* inChanges) noexcept;

    // Audio thread: silence on the host's output buses, bus 0 from channel inFirstChannel on and
    // every further bus whole (the engines write the first two channels of bus 0 only).
    static void Silence(Steinberg::Vst::ProcessData& ioHost, int32_t inFirstChannel = 0) noexcept;

    // The pump reports what the audio thread flagged.
    void ReportAudioThreadEvents() override;

    float GetSampleRate() const { return mSampleRate; }
    int32_t GetServiceTickPeriod() const { return mServiceTickPeriod; }
    float GetSmoothedLoad() const { return mSmoothedLoad; }
    bool IsProcessing() const { return mProcessing; }
    bool HasWorker() const { return mWorker.joinable(); }
    const MixerSlot& GetRecord(int32_t inIndex) const { return mRecords[inIndex]; }
    // The timing channels (names, figures).
    PerfRecorder& GetTimingChannels() { return *mTiming; }
    // Scratch buffer k (B0 to B14) of the audio bank.
    const float* GetScratchBuffer(int32_t inIndex) const { return mBank->mData[inIndex]; }

private:
    enum Fault : size_t { kBlockTooLarge, kInvalidSlot, kRecorderFull, kFaultKinds };

    struct AudioBank {
        alignas(64) float mData[kScratchBuffers][kMaxBlockSize];
    };

    bool ProcessSlots(Steinberg::Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept;
    void ProcessSlot(uint32_t inSlot, Steinberg::Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept;
    bool AcquireSlot(uint32_t inSlot, int32_t inRecord, EngineSwapState& ioSwap) noexcept;
    bool AcquireOldSlot(uint32_t inSlot, int32_t inRecord) noexcept;
    int32_t PreparePartSlot(int32_t inRecord, Steinberg::Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept;
    int32_t PrepareSlotBlock(int32_t inRecord, Steinberg::Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept;
    void RouteMainInputs(int32_t inRecord, const EngineSwapState& inSwap) noexcept;
    void PrepareSlotMidi(int32_t inRecord, int32_t& ioWord, Steinberg::Vst::ProcessData& ioHost,
                         EngineSwapState& ioSwap) noexcept;
    int64_t RunSlotEngine(MixerSlot& ioRecord) noexcept;
    void FinishSlot(int32_t inRecord, Steinberg::Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept;
    void MixParts(int32_t inSamples, const EngineSwapState& inSwap) noexcept;
    bool AllSlotsReady(const EngineSwapState& inSwap) noexcept;
    void RestartFade(EngineSwapState& ioSwap, uint32_t inSlot) noexcept;
    void WakeWorker() noexcept;
    void WaitWorker() noexcept;
    void WorkerLoop();
    void ReleaseSlotGuards() noexcept;
    void SetPeriods(int32_t inSamples) noexcept;
    void FinishStatistics(const Steinberg::Vst::ProcessData& ioHost, int64_t inNanoseconds) noexcept;
    uint32_t SlotCount() const noexcept;

    std::unique_ptr<ProcessDataWithBuffers> mScratchRecord;
    ProcessDataManager& mDataManager;
    PlugInsManager& mSlotManager;
    std::unique_ptr<AudioBank> mBank;
    // Statistics.
    std::unique_ptr<PerfRecorder> mTiming;
    Performance::IPerformanceManager* mRecorder = nullptr;
    float mSmoothedLoad = 0.0f;
    float mHalfSecondCounter = 0.0f;
    float mMaxWorkerLoad = 0.0f;
    float mSampleRate = 44100.0f;
    int32_t mServiceTickPeriod = 1320;
    int32_t mServiceTickCounter = 0;
    uint8_t mServiceTick[3] = {};
    bool mProcessing = false;
    // The worker of part record 2.
    std::atomic<bool> mStop{false};
    std::thread mWorker;
    sem_t mWake;
    MixerSlot mRecords[kRecordCount];
    AudioFaultFlags<kFaultKinds> mFaults;
};

} // namespace Volmane::WrapperLib
