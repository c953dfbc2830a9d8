#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"

#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"

#include "basictools/CLog.h"
#include "basictools/perf/PerfLogger.h"

#include <pthread.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace Volmane::WrapperLib {

using namespace Processor;
using namespace Steinberg;

// ---------------------------------------------------------------------------------------------
// Gain ramp.
// ---------------------------------------------------------------------------------------------

void ApplyGainRamp(float* ioSamples, int32_t inCount, float inGain, float inStep) noexcept
{
    if (!ioSamples || inCount <= 0)
        return;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    __m128 ramp = _mm_set_ps(inGain - 3.0f * inStep, inGain - 2.0f * inStep, inGain - inStep, inGain);
    ramp = _mm_min_ps(_mm_max_ps(ramp, zero), one);
    const __m128 decrement = _mm_set1_ps(4.0f * inStep);
    auto advance = [&] { ramp = _mm_min_ps(_mm_max_ps(_mm_sub_ps(ramp, decrement), zero), one); };
    auto partial = [&](float* ioGroup, int32_t inLength) {
        alignas(16) float gains[4];
        _mm_store_ps(gains, ramp);
        for (int32_t i = 0; i < inLength; ++i)
            ioGroup[i] *= gains[i];
        advance();
    };
    int32_t done = 0;
    const auto misalignment = static_cast<int32_t>((reinterpret_cast<uintptr_t>(ioSamples) & 15u) / sizeof(float));
    if (misalignment != 0) {
        const int32_t lead = std::min(4 - misalignment, inCount);
        partial(ioSamples, lead);
        done = lead;
    }
    for (; done + 4 <= inCount; done += 4) {
        _mm_store_ps(ioSamples + done, _mm_mul_ps(_mm_load_ps(ioSamples + done), ramp));
        advance();
    }
    if (done < inCount)
        partial(ioSamples + done, inCount - done);
}

// ---------------------------------------------------------------------------------------------
// Construction and set-up.
// ---------------------------------------------------------------------------------------------

PlugInsMixer::MixerSlot::MixerSlot() : mProcessData(std::make_unique<ProcessDataWithBuffers>()) {}

PlugInsMixer::MixerSlot::~MixerSlot() = default;

PlugInsMixer::PlugInsMixer(PlugInsManager& inSlotManager, ProcessDataManager& inDataManager)
    : mScratchRecord(std::make_unique<ProcessDataWithBuffers>()), mDataManager(inDataManager),
      mSlotManager(inSlotManager), mBank(std::make_unique<AudioBank>())
{
    std::memset(mBank->mData, 0, sizeof mBank->mData);
    mTiming = Volmane::PerfLogger::CreateRecorder({"process", "slot0", "slot1", "slot2", "slot0'", "slot1'", "slot2'",
                                                   "audio wait", "callback", "slot1 wait", "slot2 wait", "slot1 sleep",
                                                   "slot2 sleep"});
    if (sem_init(&mWake, 0, 0) != 0)
        throw std::system_error(errno, std::generic_category(), "PlugInsMixer semaphore");
    mStop.store(false);
    mDataManager.SetAudioEventReporter(this);
}

PlugInsMixer::~PlugInsMixer()
{
    SetProcessing(false);
    if (mWorker.joinable()) {
        mStop.store(true);
        sem_post(&mWake);
        mWorker.join();
    }
    mDataManager.SetAudioEventReporter(nullptr);
    ReportAudioThreadEvents();
    sem_destroy(&mWake);
}

uint32_t PlugInsMixer::SlotCount() const noexcept
{
    return static_cast<uint32_t>(std::min<size_t>(mSlotManager.GetSlotCount(), 3));
}

void PlugInsMixer::SetSampleRate(float inSampleRate, std::optional<int32_t> inHostBlockSize)
{
    char rate[64];
    std::snprintf(rate, sizeof rate, "%f", static_cast<double>(inSampleRate));
    VLOG("init", LOG_NOTICE, "PlugInsMixer : set sample rate to " << rate);
    mSampleRate = inSampleRate;
    mSlotManager.SetSampleRate(inSampleRate);
    mSlotManager.SetHostBlockSize(inHostBlockSize ? std::optional<uint32_t>(static_cast<uint32_t>(*inHostBlockSize))
                                                  : std::nullopt);
    for (std::vector<PlugInSlot>* list :
         {&mSlotManager.GetSlots(), &mSlotManager.GetOldSlots(), &mSlotManager.GetPendingSlots()}) {
        for (PlugInSlot& slot : *list)
            mSlotManager.SetUpPluginSlot(slot);
    }
    for (std::vector<PlugInSlot>* list :
         {&mSlotManager.GetSlots(), &mSlotManager.GetOldSlots(), &mSlotManager.GetPendingSlots()}) {
        for (PlugInSlot& slot : *list) {
            if (slot.mHandler)
                slot.mHandler->ResetBuffers();
        }
    }
    mTiming->SetMeasureName(kProcessChannel, "process@" + std::to_string(static_cast<int64_t>(inSampleRate)));
    mServiceTickPeriod = static_cast<int32_t>(inSampleRate * 0.03f);
    mServiceTickCounter = 0;
}

void PlugInsMixer::SetProcessing(bool inOn)
{
    const uint32_t count = SlotCount();
    if (inOn) {
        if (!mProcessing && count >= 2 && !mWorker.joinable()) {
            mStop.store(false);
            mRecords[2].mWakeFlag.store(0, std::memory_order_release);
            mWorker = std::thread([this] { WorkerLoop(); });
            while (mRecords[2].mWakeFlag.load(std::memory_order_acquire) != 1)
                _mm_pause();
        }
        mProcessing = true;
        return;
    }
    if (!mProcessing)
        return;
    // Guards the controller holds (2) are the controller's: only the audio thread's are let go.
    if (mRecords[0].mActive) {
        mSlotManager.ReleaseSlot(0);
        mRecords[0].mActive = false;
    }
    mRecords[0].mProcessData->mNbSamples = 0;
    if (mTiming->m_measures[kCallbackChannel].m_start != 0)
        mTiming->Stop(kCallbackChannel);
    if (count >= 2) {
        mStop.store(true);
        if (mWorker.joinable()) {
            WakeWorker();
            mWorker.join();
        }
        mSlotManager.ReleaseSlot(1);
        mSlotManager.ReleaseSlot(2);
    }
    for (uint32_t slot = 0; slot < count; ++slot)
        mSlotManager.ReleaseOldSlot(slot);
    for (MixerSlot& record : mRecords)
        record.mActive = false;
    mProcessing = false;
}

// ---------------------------------------------------------------------------------------------
// The worker of part record 2.
// ---------------------------------------------------------------------------------------------

void PlugInsMixer::WorkerLoop()
{
    // The highest priority the process may take; without the right to it the thread keeps
    // its own.
    sched_param parameters{};
    parameters.sched_priority = sched_get_priority_max(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters);
    MixerSlot& record = mRecords[2];
    record.mWakeFlag.store(1, std::memory_order_release);
    while (!mStop.load()) {
        while (sem_wait(&mWake) != 0 && errno == EINTR) {
        }
        if (mStop.load())
            break;
        if (record.mActive) {
            const int64_t microseconds = RunSlotEngine(record);
            const ProcessDataWithBuffers& block = *record.mProcessData;
            const float rate = block.mBlockInfo.mSampleRate;
            const int32_t samples = block.mNbSamples;
            record.mWorkerLoad = samples > 0 ? static_cast<float>(microseconds) * rate / (static_cast<float>(samples) * 1000000.0f)
                                             : 0.0f;
        }
        record.mWakeFlag.store(1, std::memory_order_release);
    }
    record.mWakeFlag.store(1, std::memory_order_release);
}

void PlugInsMixer::WakeWorker() noexcept
{
    // A semaphore post: no lock on the audio thread, and no wake-up lost.
    mRecords[2].mWakeFlag.store(0, std::memory_order_release);
    sem_post(&mWake);
}

void PlugInsMixer::WaitWorker() noexcept
{
    mTiming->Start(kAudioWaitChannel);
    while (mRecords[2].mWakeFlag.load(std::memory_order_acquire) != 1)
        _mm_pause();
    mTiming->Stop(kAudioWaitChannel);
}

// ---------------------------------------------------------------------------------------------
// One block.
// ---------------------------------------------------------------------------------------------

void PlugInsMixer::Silence(Vst::ProcessData& ioHost, int32_t inFirstChannel) noexcept
{
    if (ioHost.numOutputs <= 0 || !ioHost.outputs || ioHost.numSamples <= 0)
        return;
    for (int32_t b = 0; b < ioHost.numOutputs; ++b) {
        const Vst::AudioBusBuffers& bus = ioHost.outputs[b];
        for (int32_t c = b == 0 ? inFirstChannel : 0; bus.channelBuffers32 && c < bus.numChannels; ++c) {
            if (bus.channelBuffers32[c])
                std::memset(bus.channelBuffers32[c], 0, static_cast<size_t>(ioHost.numSamples) * sizeof(float));
        }
    }
}

bool PlugInsMixer::Process(Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept
{
    const int32_t samples = ioHost.numSamples;
    // Statistics: the periods of the load channels follow the block size.
    if (samples > 0 && samples <= kMaxBlockSize && samples != mRecords[0].mProcessData->mNbSamples)
        SetPeriods(samples);
    if (mTiming->m_measures[kCallbackChannel].m_start != 0)
        mTiming->Stop(kCallbackChannel);
    mTiming->Start(kCallbackChannel);
    mTiming->Start(kProcessChannel);

    if (samples > kMaxBlockSize) {
        mFaults.Raise(kBlockTooLarge, samples);
        Silence(ioHost, 0);
        return false;
    }
    // The MIDI assignment manager restarts its controller values when the transport starts.
    IProcessDataController* controller = mDataManager.GetController();
    if (IMidiAssignmentManager* assignments = controller ? controller->GetMidiAssignmentManager() : nullptr;
        assignments && ioHost.processContext) {
        const bool playing = (ioHost.processContext->state & Vst::ProcessContext::kPlaying) != 0 ||
                             ioHost.processMode == Vst::kOffline;
        if (playing && !assignments->IsTransportStartSet()) {
            assignments->ResetControllerValueTables();
            assignments->SetTransportStart(true);
        } else if (!playing) {
            assignments->SetTransportStart(false);
        }
    }
    // Service tick: the engines' values are read back about every 30 ms.
    if (!(ioHost.processMode == Vst::kOffline && ioSwap.mHostFamily != 4)) {
        mServiceTickCounter += std::max(samples, 0);
        if (mServiceTickCounter > mServiceTickPeriod && mServiceTickPeriod > 0) {
            for (uint32_t slot = 0; slot < SlotCount(); ++slot)
                mServiceTick[slot] = 1;
            while (mServiceTickCounter > mServiceTickPeriod)
                mServiceTickCounter -= mServiceTickPeriod;
        }
    }
    mMaxWorkerLoad = 0.0f;
    // Host channels beyond the two the engines write stay silent.
    Silence(ioHost, 2);
    const bool result = ProcessSlots(ioHost, ioSwap);
    if (!result)
        Silence(ioHost, 0);
    FinishStatistics(ioHost, mTiming->Stop(kProcessChannel));
    return result;
}

bool PlugInsMixer::ProcessSlots(Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept
{
    const uint32_t count = SlotCount();
    const int32_t samples = std::max(ioHost.numSamples, 0);
    // 1.
    if (count >= 2) {
        for (uint32_t b = 0; b + 3 <= 2 * count; ++b)
            std::memset(mBank->mData[b], 0, static_cast<size_t>(samples) * sizeof(float));
    }
    // 2. Every guard taken in this block is let go, whatever path the block takes.
    struct GuardRelease {
        PlugInsMixer& mMixer;
        ~GuardRelease() { mMixer.ReleaseSlotGuards(); }
    } release{*this};

    // 3.
    if (ioSwap.mSlotSwap[0] == EngineSwapState::kHeld) {
        mRecords[0].mActive = false;
        ProcessSlot(0, ioHost, ioSwap);
    } else if (mRecords[0].mActive) {
        ioSwap.mReached[0] = 1;
    } else {
        ProcessSlot(0, ioHost, ioSwap);
    }
    // 4.
    for (uint32_t slot = 1; slot < count; ++slot) {
        ioSwap.mReached[slot] = 1;
        if (ioSwap.mSlotSwap[slot] == EngineSwapState::kHeld)
            ProcessSlot(slot, ioHost, ioSwap);
    }
    // 5.
    if (ioSwap.mSlotSwap[0] != EngineSwapState::kHeld && AcquireSlot(0, 0, ioSwap)) {
        int32_t word = PrepareSlotBlock(0, ioHost, ioSwap);
        PrepareSlotMidi(0, word, ioHost, ioSwap);
    }
    // 6.
    if (ioSwap.mSlotSwap[0] == EngineSwapState::kNormal) {
        mRecords[3].mActive = false;
    } else if (AcquireOldSlot(0, 3)) {
        int32_t word = PrepareSlotBlock(3, ioHost, ioSwap);
        PrepareSlotMidi(3, word, ioHost, ioSwap);
    } else {
        ioSwap.mTriggerSeen = 0;
        RestartFade(ioSwap, 0);
    }
    // 7.
    if (ioSwap.mSlotSwap[0] == EngineSwapState::kNormal && !mRecords[0].mActive) {
        mRecords[1].mActive = mRecords[2].mActive = mRecords[3].mActive = false;
        return false;
    }
    if (!mRecords[0].mActive && !mRecords[3].mActive)
        return false;

    // 8. Part records.
    if (count >= 2) {
        int32_t words[3] = {};
        auto bind = [&](int32_t inRecord, uint32_t inSlot, bool inOld) {
            mRecords[inRecord].mProcessorIndex = inSlot;
            mRecords[inRecord].mIsOld = inOld;
        };
        int32_t order[2] = {1, 2};
        if (ioSwap.mSlotSwap[1] == EngineSwapState::kBoth) {
            bind(1, 1, true);
            bind(2, 1, false);
            order[0] = 2;
            order[1] = 1;
        } else if (ioSwap.mSlotSwap[2] == EngineSwapState::kBoth) {
            bind(1, 2, false);
            bind(2, 2, true);
        } else {
            bind(1, 1, ioSwap.mSlotSwap[1] != EngineSwapState::kNormal);
            bind(2, 2, ioSwap.mSlotSwap[2] != EngineSwapState::kNormal);
        }
        for (const int32_t record : order) {
            if (mRecords[record].mProcessorIndex < count)
                words[mRecords[record].mProcessorIndex] = PreparePartSlot(record, ioHost, ioSwap);
            else
                mRecords[record].mActive = false;
        }
        // 9.
        const bool parallel = ioSwap.mParallelParts && mRecords[1].mActive && mRecords[2].mActive && mWorker.joinable();
        // 10.
        for (const int32_t record : {1, 2}) {
            if (mRecords[record].mActive)
                PrepareSlotMidi(record, words[mRecords[record].mProcessorIndex], ioHost, ioSwap);
        }
        // The worker renders part record 2 while this thread renders record 1: each touches
        // only its own record, handler, re-blocking buffer and bank pair (B0/B1 against
        // B2/B3), and the data manager sees record 2 only after the wait.
        if (parallel)
            WakeWorker();
        if (mRecords[1].mActive) {
            RunSlotEngine(mRecords[1]);
            FinishSlot(1, ioHost, ioSwap);
        }
        if (mRecords[2].mActive) {
            if (parallel) {
                WaitWorker();
                FinishSlot(2, ioHost, ioSwap);
                mMaxWorkerLoad = std::max(mMaxWorkerLoad, mRecords[2].mWorkerLoad);
            } else {
                RunSlotEngine(mRecords[2]);
                FinishSlot(2, ioHost, ioSwap);
            }
        }
        // 11.
        MixParts(samples, ioSwap);
    }
    // 12.
    if (mRecords[0].mActive) {
        RunSlotEngine(mRecords[0]);
        FinishSlot(0, ioHost, ioSwap);
    }
    // 13. The old main engine: alone on the output bus, or added to the new one's output.
    if (mRecords[3].mActive) {
        RunSlotEngine(mRecords[3]);
        FinishSlot(3, ioHost, ioSwap);
        if (ioSwap.mSlotSwap[0] == EngineSwapState::kBoth && ioHost.numOutputs > 0 && ioHost.outputs) {
            const Vst::AudioBusBuffers& bus = ioHost.outputs[0];
            for (int32_t c = 0; c < bus.numChannels && c < 2 && bus.channelBuffers32; ++c) {
                float* out = bus.channelBuffers32[c];
                const float* old = mBank->mData[4 + c];
                for (int32_t i = 0; out && i < samples; ++i)
                    out[i] += old[i];
            }
        }
    }
    // 14. Engine values read back for the controller, about every 30 ms.
    for (const MixerSlot& record : mRecords) {
        if (!record.mActive || record.mIsOld || record.mProcessorIndex >= 3 || !mServiceTick[record.mProcessorIndex])
            continue;
        if (mSlotManager.ReadEngineValues(record.mProcessorIndex))
            mServiceTick[record.mProcessorIndex] = 0;
    }
    // 15.
    if (ioSwap.mPromote) {
        for (int32_t& state : ioSwap.mSlotSwap) {
            if (state == EngineSwapState::kHeld)
                state = EngineSwapState::kBoth;
        }
        ioSwap.mPromote = false;
    }
    // 16.
    if (ioSwap.mTriggerSeen == 1 && AllSlotsReady(ioSwap)) {
        if (ioSwap.mSlotSwap[0] != EngineSwapState::kNormal) {
            ioSwap.mTriggerSeen = 0;
            RestartFade(ioSwap, 0);
        } else {
            for (uint32_t slot = 1; slot < count; ++slot) {
                if (ioSwap.mSlotSwap[slot] != EngineSwapState::kNormal) {
                    ioSwap.mTriggerSeen = 0;
                    RestartFade(ioSwap, slot);
                }
            }
        }
    }
    return true;
}

void PlugInsMixer::RestartFade(EngineSwapState& ioSwap, uint32_t inSlot) noexcept
{
    if (inSlot >= 3)
        return;
    if (ioSwap.mFadeState[inSlot] == 0) {
        ioSwap.mFadeGain[inSlot] = 1.0f;
        ioSwap.mFadeState[inSlot] = 1;
    } else if (ioSwap.mFadeState[inSlot] == 2) {
        ioSwap.mFadeState[inSlot] = 1;
    }
}

void PlugInsMixer::ProcessSlot(uint32_t inSlot, Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept
{
    // 1. A busy slot is skipped, never waited for.
    if (!mSlotManager.TryAcquireSlot(inSlot)) {
        ioSwap.mReached[inSlot] = 0;
        ioSwap.mReloading[inSlot] = 0;
        return;
    }
    // 2.
    bool loading = false;
    if (inSlot >= SlotCount()) {
        mFaults.Raise(kInvalidSlot, inSlot);
    } else if (PlugInHandler* handler = mSlotManager.GetSlots()[inSlot].mHandler.get(); handler && handler->IsInitialized()) {
        if (ioHost.inputParameterChanges) {
            const int32_t trigger = PassParameterChanges(ioHost.inputParameterChanges, inSlot, *handler);
            if (ioSwap.mTriggerSeen != 1)
                ioSwap.mTriggerSeen = trigger;
        }
        if (handler->UpdateAsyncLoadState()) {
            loading = true;
            if (handler->GetInfo().mInterfaceLevel >= 7)
                static_cast<IProcessor_V7*>(handler->GetProcessor())->FinishAsyncLoad();
        }
    }
    // 3.
    ioSwap.mReloading[inSlot] = loading ? 1 : 0;
    ioSwap.mReached[inSlot] = ioSwap.mWaitForAsyncLoad && loading ? 0 : 1;
    // 4.
    mSlotManager.ReleaseSlot(inSlot);
}

int32_t PlugInsMixer::PassParameterChanges(Vst::IParameterChanges* inChanges, uint32_t inSlot,
                                           PlugInHandler& inHandler) noexcept
{
    ProcessDataWithBuffers& record = inSlot == 0 ? *mRecords[0].mProcessData : *mScratchRecord;
    if (inSlot != 0)
        ProcessDataManager::ClearListCounts(record);
    record.mParameterChanges.mCount = 0;
    record.mDataChanges.mCount = 0;
    mDataManager.SetUpParams(inChanges, record, inSlot, inHandler);
    int32_t result = 0;
    for (int32_t i = 0; i < record.mParameterChanges.mCount; ++i) {
        if (inHandler.SetParameterPacket(record.mParameterChanges.mChanges[i]))
            result = 1;
    }
    record.mParameterChanges.mCount = 0;
    for (int32_t i = 0; i < record.mDataChanges.mCount; ++i) {
        const DataMessage& message = record.mDataChanges.mMessages[i];
        uint32_t size = message.mSize > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(message.mSize);
        inHandler.SetDataParameter(static_cast<uint32_t>(message.mId), message.mData, size);
    }
    // The copies go back to the message thread, which frees them.
    mDataManager.ReturnConsumedData(record, inSlot);
    return result;
}

void PlugInsMixer::ProcessParametersOnly(Vst::IParameterChanges* inChanges) noexcept
{
    if (!inChanges)
        return;
    std::vector<PlugInSlot>& slots = mSlotManager.GetSlots();
    for (uint32_t slot = 0; slot < SlotCount(); ++slot) {
        if (!mSlotManager.TryAcquireSlot(slot))
            continue;
        if (PlugInHandler* handler = slots[slot].mHandler.get(); handler && handler->IsInitialized())
            PassParameterChanges(inChanges, slot, *handler);
        mSlotManager.ReleaseSlot(slot);
    }
}

bool PlugInsMixer::AcquireSlot(uint32_t inSlot, int32_t inRecord, EngineSwapState& ioSwap) noexcept
{
    MixerSlot& record = mRecords[inRecord];
    // 1. - 2.
    const bool taken = mSlotManager.TryAcquireSlot(inSlot);
    record.mActive = taken;
    if (inSlot < 3) {
        ioSwap.mReached[inSlot] = taken ? 1 : 0;
        ioSwap.mReloading[inSlot] = 0;
    }
    if (!taken)
        return false;
    // 3.
    record.mProcessorIndex = inSlot;
    record.mIsOld = false;
    record.mHandler = nullptr;
    if (inSlot >= SlotCount()) {
        mFaults.Raise(kInvalidSlot, inSlot);
        record.mActive = false;
    } else {
        record.mHandler = mSlotManager.GetSlots()[inSlot].mHandler.get();
        record.mActive = record.mHandler && record.mHandler->IsInitialized();
        if (record.mActive)
            ioSwap.mReloading[inSlot] = record.mHandler->UpdateAsyncLoadState() ? 1 : 0;
    }
    // 4.
    if (!record.mActive)
        mSlotManager.ReleaseSlot(inSlot);
    return record.mActive;
}

bool PlugInsMixer::AcquireOldSlot(uint32_t inSlot, int32_t inRecord) noexcept
{
    MixerSlot& record = mRecords[inRecord];
    record.mActive = false;
    if (!mSlotManager.TryAcquireOldSlot(inSlot))
        return false;
    record.mProcessorIndex = inSlot;
    record.mIsOld = true;
    record.mHandler = nullptr;
    std::vector<PlugInSlot>& old = mSlotManager.GetOldSlots();
    if (inSlot >= SlotCount() || inSlot >= old.size()) {
        mFaults.Raise(kInvalidSlot, inSlot);
    } else {
        record.mHandler = old[inSlot].mHandler.get();
        record.mActive = record.mHandler && record.mHandler->IsInitialized();
    }
    if (!record.mActive)
        mSlotManager.ReleaseOldSlot(inSlot);
    return record.mActive;
}

int32_t PlugInsMixer::PreparePartSlot(int32_t inRecord, Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept
{
    MixerSlot& record = mRecords[inRecord];
    const uint32_t slot = record.mProcessorIndex;
    if (!record.mIsOld)
        return AcquireSlot(slot, inRecord, ioSwap) ? PrepareSlotBlock(inRecord, ioHost, ioSwap) : 0;
    if (AcquireOldSlot(slot, inRecord))
        return PrepareSlotBlock(inRecord, ioHost, ioSwap);
    // A busy old part engine ends its fade at once, once every slot is ready.
    record.mIsOld = true;
    if (AllSlotsReady(ioSwap)) {
        ioSwap.mFadeState[slot] = 1;
        ioSwap.mFadeGain[slot] = 0.0f;
    }
    return 0;
}

int32_t PlugInsMixer::PrepareSlotBlock(int32_t inRecord, Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept
{
    MixerSlot& slotRecord = mRecords[inRecord];
    ProcessDataWithBuffers& record = *slotRecord.mProcessData;
    PlugInHandler& handler = *slotRecord.mHandler;
    const Info_V6& info = handler.GetInfo();
    const int32_t level = info.mInterfaceLevel;
    const uint32_t slot = slotRecord.mProcessorIndex;
    const int32_t samples = std::max(ioHost.numSamples, 0);

    // 1. The record's channel arrays.
    record.mOutputs = slotRecord.mOutputs;
    record.mInputs = slotRecord.mInputs;
    record.mNbInputs = info.mNbInputs;
    if (level >= 4) {
        record.mAuxInputs = slotRecord.mAuxInputs;
        record.mNbAuxInputs = info.mNbAuxInputs;
    } else {
        record.mAuxInputs = nullptr;
        record.mNbAuxInputs = 0;
    }
    record.mNbSlotMidiOutputs =
        level >= 5 ? std::clamp(info.mNbMidiOutputSlots, 0, ProcessDataWithBuffers::kMaxMidiOutputSlots) : 0;
    record.mNbSamples = samples;

    // 2. Transport.
    HostBlockInfo& transport = level >= 3 ? record.mBlockInfoV3 : record.mBlockInfo;
    if (const Vst::ProcessContext* context = ioHost.processContext) {
        const float rate = static_cast<float>(context->sampleRate);
        const bool tempoValid = (context->state & Vst::ProcessContext::kTempoValid) != 0;
        const bool playing = (context->state & Vst::ProcessContext::kPlaying) != 0;
        transport.mSampleRate = rate;
        transport.mTempo = tempoValid ? static_cast<float>(context->tempo) : 120.0f;
        transport.mPlaying = playing ? 1 : 0;
        if (level >= 3) {
            const bool musicValid = (context->state & Vst::ProcessContext::kProjectTimeMusicValid) != 0;
            record.mSongPosition = !playing || (tempoValid && musicValid)
                                       ? static_cast<float>(context->projectTimeMusic)
                                       : (0.016666668f / rate) * (static_cast<float>(context->projectTimeSamples) * transport.mTempo);
        }
    }
    transport.mOffline = ioHost.processMode == Vst::kOffline ? 1 : 0;

    // 3. The transition word.
    int32_t word = 0;
    const int32_t swapState = slot < 3 ? ioSwap.mSlotSwap[slot] : 0;
    if (ioSwap.mSwapKind != EngineSwapState::kNone && slotRecord.mIsOld &&
        !(swapState == EngineSwapState::kHeld && !AllSlotsReady(ioSwap))) {
        const int32_t base = ioSwap.mFadeState[0] == 0 && (slot < 3 ? ioSwap.mFadeState[slot] : 0) == 0 ? 1 : 2;
        if (ioSwap.mSwapKind == EngineSwapState::kSwitchAtFirstNote)
            word = AllSlotsReady(ioSwap) ? base : 0;
        else if (ioSwap.mSwapKind == EngineSwapState::kPlayBoth)
            word = swapState == EngineSwapState::kHeld ? 1 : 3;
    }
    // 4.
    if (level >= 3)
        record.mBlockInfo = record.mBlockInfoV3;

    // 5. An old engine that fades out gets audio only.
    if (slotRecord.mIsOld && swapState == EngineSwapState::kBoth) {
        ProcessDataManager::ClearListCounts(record);
        mDataManager.SetUpAudio(ioHost, record, handler);
        record.ResetMidiOutputSlots(record.mNbSlotMidiOutputs);
        record.mMidiInput.mCount = 0;
        record.mMidiOutput.mCount = 0;
    } else {
        mDataManager.SetUpVolmaneProcessData(ioHost, record, slot, handler, !slotRecord.mIsOld);
    }
    // 6. Part engines, and the old main engine beside the new one, render into the bank.
    const bool scratch = inRecord == 1 || inRecord == 2 || (inRecord == 3 && ioSwap.mSlotSwap[0] == EngineSwapState::kBoth);
    if (scratch) {
        const int32_t first = inRecord == 1 ? 0 : (inRecord == 2 ? 2 : 4);
        slotRecord.mOutputs[0] = mBank->mData[first];
        slotRecord.mOutputs[1] = mBank->mData[first + 1];
        record.mNbOutputs = std::clamp(info.mNbOutputs, 0, 2);
    }
    // 7.
    if (slot == 0 && SlotCount() >= 2)
        RouteMainInputs(inRecord, ioSwap);
    return word;
}

void PlugInsMixer::RouteMainInputs(int32_t inRecord, const EngineSwapState& inSwap) noexcept
{
    MixerSlot& slotRecord = mRecords[inRecord];
    ProcessDataWithBuffers& record = *slotRecord.mProcessData;
    const uint32_t count = SlotCount();
    // As many inputs as the part slots feed, and no more than the engine takes.
    record.mNbInputs = std::min({static_cast<int32_t>(2 * count - 2), 4, std::max(slotRecord.mHandler->GetInfo().mNbInputs, 0)});
    record.mInputs = slotRecord.mInputs;
    const auto b = [this](int32_t inIndex) { return mBank->mData[inIndex]; };
    float* silent = b(kSilentBuffer);
    const int32_t s0 = inSwap.mSlotSwap[0], s1 = inSwap.mSlotSwap[1], s2 = count > 2 ? inSwap.mSlotSwap[2] : 0;
    const bool handOver = inSwap.mSwapKind != EngineSwapState::kNone &&
                          (s0 == EngineSwapState::kBoth || s1 == EngineSwapState::kBoth || s2 == EngineSwapState::kBoth);
    float* inputs[4];
    if (!handOver) {
        for (int32_t i = 0; i < 4; ++i)
            inputs[i] = b(i);
    } else {
        const bool main = inRecord == 0;
        auto set = [&](float* a0, float* a1, float* a2, float* a3) {
            inputs[0] = a0;
            inputs[1] = a1;
            inputs[2] = a2;
            inputs[3] = a3;
        };
        if (s0 == EngineSwapState::kBoth) {
            if (s1 == EngineSwapState::kBoth)
                main ? set(b(2), b(3), silent, silent) : set(b(0), b(1), silent, silent);
            else if (s2 == EngineSwapState::kBoth)
                main ? set(silent, silent, b(0), b(1)) : set(silent, silent, b(2), b(3));
            else if (s1 == EngineSwapState::kHeld)
                main ? set(silent, silent, b(2), b(3)) : set(b(0), b(1), silent, silent);
            else
                main ? set(b(0), b(1), silent, silent) : set(silent, silent, b(2), b(3));
        } else if (s1 == EngineSwapState::kBoth) {
            set(b(0), b(1), silent, silent);
        } else {
            set(silent, silent, b(2), b(3));
        }
    }
    for (int32_t i = 0; i < 4; ++i)
        slotRecord.mInputs[i] = inputs[i];
}

void PlugInsMixer::PrepareSlotMidi(int32_t inRecord, int32_t& ioWord, Vst::ProcessData& ioHost,
                                   EngineSwapState& ioSwap) noexcept
{
    MixerSlot& slotRecord = mRecords[inRecord];
    ProcessDataWithBuffers& record = *slotRecord.mProcessData;
    const uint32_t slot = slotRecord.mProcessorIndex;
    const int32_t before = ioWord;
    const int32_t swapState = slot < 3 ? ioSwap.mSlotSwap[slot] : 0;
    // 1. The old engine that fades out hears only the note-offs of the new one.
    if (slotRecord.mIsOld && swapState == EngineSwapState::kBoth) {
        if (slot == 0 && mRecords[0].mActive) {
            const EngineMidiEventList& source = mRecords[0].mProcessData->mMidiInput;
            EngineMidiEventList& target = record.mMidiInput;
            for (int32_t i = 0; i < source.mCount; ++i) {
                const EngineMidiEvent& event = source.mEvents[i];
                if (!IsNoteOff(event))
                    continue;
                if (target.mCount < ProcessDataManager::kMaxMidiInputEvents)
                    target.mEvents[target.mCount++] = event;
                ioSwap.mHeldNotes.Release(event.mData[1] & 0x7f);
            }
        }
    } else {
        mDataManager.SetUpMidi(ioHost, record, slot, *slotRecord.mHandler, ioWord);
    }
    // 2. The first note handed the engine over.
    if (before == 1 && ioWord == 2) {
        if (ioSwap.mSwapKind == EngineSwapState::kSwitchAtFirstNote) {
            if (slot == 0 || swapState != EngineSwapState::kNormal) {
                ioSwap.mTriggerSeen = 0;
                RestartFade(ioSwap, ioSwap.mSlotSwap[0] == EngineSwapState::kNormal ? slot : 0);
            }
        } else if (ioSwap.mSwapKind == EngineSwapState::kPlayBoth) {
            ioSwap.mPromote = true;
        }
    } else if (ioSwap.mSwapKind == EngineSwapState::kPlayBoth && before == 3) {
        // 3. Playing both: the old engine fades once its last note is released.
        const bool sounding = slotRecord.mIsOld && swapState == EngineSwapState::kBoth
                                  ? ioSwap.mHeldNotes.mCount > 0
                                  : mDataManager.GetHeldNotes(slot).mCount > 0;
        if (!sounding && (slot == 0 || ioSwap.mSlotSwap[0] != EngineSwapState::kBoth) && slot < 3) {
            ioSwap.mTriggerSeen = 0;
            if (ioSwap.mFadeState[slot] == 0) {
                ioSwap.mFadeGain[slot] = 1.0f;
                ioSwap.mFadeState[slot] = 2;
            }
        }
    }
}

int64_t PlugInsMixer::RunSlotEngine(MixerSlot& ioRecord) noexcept
{
    const uint32_t channel = (ioRecord.mIsOld ? kOldSlotChannel : kSlotChannel) + ioRecord.mProcessorIndex;
    mTiming->Start(channel);
    ioRecord.mHandler->Process(*ioRecord.mProcessData);
    Rebufferizer& rebufferizer = ioRecord.mHandler->GetRebufferizer();
    const int64_t blocks = rebufferizer.GetBlocksThisCall();
    const int64_t blockSize = rebufferizer.GetBlockSize();
    const int64_t nanoseconds = mTiming->Stop(channel);
    ioRecord.mNsPerSample = blocks > 0 && blockSize > 0 ? nanoseconds / (blocks * blockSize) : 0;
    return nanoseconds / 1000;
}

void PlugInsMixer::FinishSlot(int32_t inRecord, Vst::ProcessData& ioHost, EngineSwapState& ioSwap) noexcept
{
    MixerSlot& slotRecord = mRecords[inRecord];
    if (!slotRecord.mHandler)
        return;
    ProcessDataWithBuffers& record = *slotRecord.mProcessData;
    const uint32_t slot = slotRecord.mProcessorIndex;
    mDataManager.TearDownVolmaneProcessData(record, ioHost, slot, *slotRecord.mHandler, !slotRecord.mIsOld);
    if ((ioSwap.mSwapKind != EngineSwapState::kNone && !slotRecord.mIsOld) || slot >= 3)
        return;
    // The fade of the slot, sample by sample; the controller lowers the gain after the block.
    const int32_t fade = ioSwap.mFadeState[slot];
    if (fade == 0)
        return;
    const float step = fade == 1 ? ioSwap.mFadeStep1 : ioSwap.mFadeStep2;
    const float gain = ioSwap.mFadeGain[slot];
    for (int32_t c = 0; c < record.mNbOutputs && c < 2 && record.mOutputs; ++c) {
        float* channel = record.mOutputs[c];
        if (!channel)
            continue;
        if (gain > 0.0f)
            ApplyGainRamp(channel, record.mNbSamples, gain, step);
        else
            std::memset(channel, 0, static_cast<size_t>(std::max(record.mNbSamples, 0)) * sizeof(float));
    }
}

void PlugInsMixer::MixParts(int32_t inSamples, const EngineSwapState& inSwap) noexcept
{
    if (inSwap.mSlotSwap[0] == EngineSwapState::kBoth)
        return;
    auto add = [inSamples](float* ioTarget, const float* inSource) {
        for (int32_t i = 0; i < inSamples; ++i)
            ioTarget[i] += inSource[i];
    };
    if (inSwap.mSlotSwap[1] == EngineSwapState::kBoth) {
        add(mBank->mData[0], mBank->mData[2]);
        add(mBank->mData[1], mBank->mData[3]);
    } else if (inSwap.mSlotSwap[2] == EngineSwapState::kBoth) {
        add(mBank->mData[2], mBank->mData[0]);
        add(mBank->mData[3], mBank->mData[1]);
    }
}

bool PlugInsMixer::AllSlotsReady(const EngineSwapState& inSwap) noexcept
{
    if (inSwap.mSwapKind == EngineSwapState::kNone)
        return true;
    const uint32_t count = SlotCount();
    for (uint32_t slot = 0; slot < count; ++slot) {
        if (inSwap.mReached[slot] == 0)
            return false;
    }
    if (count == 0) {
        mFaults.Raise(kInvalidSlot, 0);
        return false;
    }
    return mSlotManager.GetSlots()[0].mHandler != nullptr;
}

void PlugInsMixer::ReleaseSlotGuards() noexcept
{
    for (const int32_t index : {1, 2, 3, 0}) {
        const MixerSlot& record = mRecords[index];
        if (record.mIsOld)
            mSlotManager.ReleaseOldSlot(record.mProcessorIndex);
        else
            mSlotManager.ReleaseSlot(record.mProcessorIndex);
    }
}

// ---------------------------------------------------------------------------------------------
// Statistics.
// ---------------------------------------------------------------------------------------------

void PlugInsMixer::SetPeriods(int32_t inSamples) noexcept
{
    const auto microseconds = static_cast<int64_t>(static_cast<float>(inSamples) * 1000000.0f / mSampleRate);
    for (uint32_t channel = kProcessChannel; channel <= kAudioWaitChannel; ++channel)
        mTiming->SetBudget(channel, microseconds * 1000);
}

void PlugInsMixer::FinishStatistics(const Vst::ProcessData& ioHost, int64_t inNanoseconds) noexcept
{
    const int32_t samples = ioHost.numSamples;
    if (samples <= 0)
        return;
    const float blockLoad = (1e-9f / static_cast<float>(samples)) * (static_cast<float>(inNanoseconds) * mSampleRate);
    mSmoothedLoad = std::max(blockLoad, mMaxWorkerLoad) * 0.1f + mSmoothedLoad * 0.9f;
    mHalfSecondCounter += static_cast<float>(samples);
    if (mHalfSecondCounter >= mSampleRate * 0.5f) {
        mHalfSecondCounter = 0.0f;
        mDataManager.AddParameterPacketOnOutputQueue({kCpuLoadParamId, 0, mSmoothedLoad}, 0);
    }
    if (mRecorder && mRecorder->IsRecording()) {
        Performance::IPerformanceManager::ProcessingRecord entry;
        entry.mBlockMilliseconds = static_cast<float>(static_cast<double>(inNanoseconds) * 1e-6);
        for (int32_t r = 0; r < kRecordCount; ++r)
            entry.mMicrosecondsPerSample[r] =
                mRecords[r].mActive ? static_cast<float>(static_cast<double>(mRecords[r].mNsPerSample) * 0.001) : 0.0f;
        entry.mSampleCount = static_cast<int16_t>(samples);
        entry.mInputBusCount = static_cast<int16_t>(ioHost.numInputs);
        entry.mSampleRate = mSampleRate;
        if (!mRecorder->PushProcessingRecord(entry))
            mFaults.Raise(kRecorderFull);
    }
}

void PlugInsMixer::ReportAudioThreadEvents()
{
    // The recorder's overflow is told once in the life of the process, whatever the mixer.
    static std::atomic<bool> sRecorderFullTold{false};
    mFaults.ReportNew([](size_t inKind, int64_t inFirst, int64_t) {
        switch (inKind) {
        case kBlockTooLarge:
            VLOG("process", LOG_ERROR, "PlugInsMixer : the requested buffer period is too high : " << inFirst);
            break;
        case kInvalidSlot:
            VLOG("process", LOG_ERROR, "invalid processor slot id");
            break;
        case kRecorderFull:
            if (!sRecorderFullTold.exchange(true))
                VLOG("process", LOG_WARNING, "PlugInsMixer: Statistics queue is full.");
            break;
        default:
            break;
        }
    });
}

} // namespace Volmane::WrapperLib
