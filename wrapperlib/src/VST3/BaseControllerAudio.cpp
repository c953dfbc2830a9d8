// The audio callback, its soft clipper, and the engine hand-over it performs block by block;
// the waits of the preset manager and the disposal of retired engines.
//
// process and every step it calls run on the host's audio thread: they never allocate, lock,
// log or wait. What they would have to report is left in atomics that the message thread reads.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "basictools/CLog.h"
#include "wrapperlib/src/VST3/BaseController.h"
#include "wrapperlib/src/VST3/BaseControllerMessageListener.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

namespace Volmane::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

// --- The soft clipper --------------------------------------------------------------------------

float BaseController::SoftClip(float inSample) noexcept
{
    // A NaN would reach the host (and its meters and recordings) unchanged: it becomes silence.
    if (std::isnan(inSample))
        return 0.0f;
    const float magnitude = std::fabs(inSample);
    if (magnitude <= kClipLowerJoin)
        return inSample;
    const float sign = inSample >= 0.0f ? 1.0f : -1.0f;
    if (magnitude >= kClipUpperJoin)
        return sign * kClipCeiling;
    return (kClipCurveA - kClipCurveB * magnitude) * inSample - sign * kClipCurveC;
}

void BaseController::SoftClipOutputs(ProcessData& ioData) noexcept
{
    const int32 samples = std::max(ioData.numSamples, 0);
    for (int32 bus = 0; bus < ioData.numOutputs && ioData.outputs; ++bus) {
        AudioBusBuffers& buffers = ioData.outputs[bus];
        for (int32 c = 0; c < buffers.numChannels && buffers.channelBuffers32; ++c) {
            float* channel = buffers.channelBuffers32[c];
            for (int32 i = 0; channel && i < samples; ++i)
                channel[i] = SoftClip(channel[i]);
        }
    }
}

// --- process -----------------------------------------------------------------------------------

tresult PLUGIN_API BaseController::process(ProcessData& ioData)
{
    mProcessed.store(true);
    // In-place inputs: a host that hands the same buffer as input and output channel would have
    // the engine read what it already wrote; such channels are copied first.
    AudioBusBuffers* firstInput = ioData.numInputs > 0 && ioData.inputs ? &ioData.inputs[0] : nullptr;
    Sample32** hostChannels = nullptr;
    Sample32* substitutes[2] = {nullptr, nullptr};
    if (firstInput && firstInput->channelBuffers32 && firstInput->numChannels <= 2 && ioData.numOutputs > 0 &&
        ioData.outputs && ioData.outputs[0].channelBuffers32) {
        const int32 shared = std::min(firstInput->numChannels, ioData.outputs[0].numChannels);
        const int32 samples = std::max(ioData.numSamples, 0);
        bool copied = false;
        for (int32 i = 0; i < firstInput->numChannels; ++i) {
            Sample32* input = firstInput->channelBuffers32[i];
            substitutes[i] = input;
            if (i < shared && input && input == ioData.outputs[0].channelBuffers32[i] && samples > 0 &&
                static_cast<size_t>(samples) <= mScratchInputs[i].size()) {
                std::memcpy(mScratchInputs[i].data(), input, static_cast<size_t>(samples) * sizeof(float));
                substitutes[i] = mScratchInputs[i].data();
                copied = true;
            }
        }
        if (copied) {
            hostChannels = firstInput->channelBuffers32;
            firstInput->channelBuffers32 = substitutes;
        }
    }

    if (ioData.numSamples > 0 && ioData.numOutputs > 0) {
        ProcessAudio(ioData);
    } else if (ioData.inputParameterChanges && mMixer) {
        mMixer->ProcessParametersOnly(ioData.inputParameterChanges);
    }

    // A note played tells the controller (the keyboard view lights up): only a flag here, the
    // message thread sets the parameter.
    if (IEventList* events = ioData.inputEvents) {
        const int32 count = events->getEventCount();
        for (int32 i = 0; i < count; ++i) {
            Event event{};
            if (events->getEvent(i, event) != kResultOk)
                continue;
            if (event.type == Event::kNoteOnEvent || event.type == Event::kNoteOffEvent) {
                mNoteEventSeen.store(true);
                break;
            }
        }
    }

    SoftClipOutputs(ioData);
    if (hostChannels)
        firstInput->channelBuffers32 = hostChannels;
    return kResultOk;
}

void BaseController::ProcessAudio(ProcessData& ioData) noexcept
{
    if (!mMixer || !mPlugInsManager) {
        PlugInsMixer::Silence(ioData);
        return;
    }
    mInAudioBlock = true;
    bool produced = false;
    if (!IsApplyingState()) {
        mSwapRecord.mHostFamily = GetHostFamily();
        mSwapRecord.mParallelParts = mMultiCore.load() != 0;
        mSwapRecord.mWaitForAsyncLoad = mPlugInsManager->GetWaitForAsyncLoad();
        const int32_t kind = mPlugInsManager->GetTransitionKind();
        if (kind == 0)
            mSwapRecord.mSwapKind = EngineSwapState::kNone;
        else
            StartEngineHandOvers(mSwapRecord, kind);
        UpdateSlotFades(mSwapRecord);
        produced = mMixer->Process(ioData, mSwapRecord);
        AdvanceSlotFades(mSwapRecord, ioData.numSamples);
        mEngineActivity.exchange(produced);
    }
    if (!produced || !IsInitialised() || !mSampleRateSupported.load())
        PlugInsMixer::Silence(ioData);
    mInAudioBlock = false;
}

// --- The engine hand-over, block by block ------------------------------------------------------

void BaseController::ShiftInstruments(uint32_t inSlot) noexcept
{
    SlotState& state = mSlotStates[inSlot];
    state.mPreviousInstrument.exchange(state.mCurrentInstrument.load());
    state.mCurrentInstrument.exchange(state.mRequestedInstrument.load());
}

void BaseController::ActivatePreparedEngine(uint32_t inSlot) noexcept
{
    std::vector<PlugInSlot>& active = mPlugInsManager->GetSlots();
    std::vector<PlugInSlot>& retired = mPlugInsManager->GetOldSlots();
    std::vector<PlugInSlot>& prepared = mPlugInsManager->GetPendingSlots();
    if (inSlot >= active.size() || inSlot >= retired.size() || inSlot >= prepared.size())
        return;
    // 1. The hand-over guard, for the audio thread.
    bool took = false;
    const bool held = mPlugInsManager->GetOldSlotGuard(inSlot) == 1;
    if (!held)
        took = mPlugInsManager->TryAcquireOldSlot(inSlot);
    if (held || took) {
        // 2. The active engine retires; the mixer leaves the slot to the controller until the
        //    preset manager has taken and released it.
        std::swap(active[inSlot], retired[inSlot]);
        mPlugInsManager->RequestSlotLock(inSlot);
        mSlotStates[inSlot].mPreviousInstrument.exchange(mSlotStates[inSlot].mCurrentInstrument.load());
        if (took)
            mPlugInsManager->ReleaseOldSlot(inSlot);
        mSwapRecord.mExchanged[inSlot] = 1;
    }
    // 3. The prepared engine becomes the active one.
    std::swap(prepared[inSlot], active[inSlot]);
    mSlotStates[inSlot].mCurrentInstrument.exchange(mSlotStates[inSlot].mRequestedInstrument.load());
}

void BaseController::StartEngineHandOvers(EngineSwapState& ioRecord, int32_t inKind) noexcept
{
    if (inKind == EngineSwapState::kSwitchAtFirstNote || inKind == EngineSwapState::kPlayBoth)
        ioRecord.mSwapKind = inKind;
    std::memset(ioRecord.mExchanged, 0, sizeof(ioRecord.mExchanged));
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(mPlugInsManager->GetSlotCount()), kSlotCount);
    for (uint32_t i = 0; i < count; ++i) {
        if (mSlotStates[i].mSwapState.load() != eSwapRequested)
            continue;
        ioRecord.mTriggerSeen = 0;
        mEngineActivity.store(true);
        // A slot whose two engines still both sound fades out first.
        for (uint32_t j = 0; j < count; ++j) {
            if (ioRecord.mSlotSwap[j] != EngineSwapState::kBoth)
                continue;
            if (ioRecord.mFadeState[j] == 1)
                return;
            mSlotStates[j].mLoadState.store(eLoadFading);
            ioRecord.mTriggerSeen = 0;
            if (ioRecord.mFadeState[j] == 0) {
                ioRecord.mFadeGain[j] = 1.0f;
                ioRecord.mFadeState[j] = 1;
            } else if (ioRecord.mFadeState[j] == 2) {
                ioRecord.mFadeState[j] = 1;
            }
            return;
        }
        auto forEachRequested = [&](auto&& inStep) {
            if (i == 0) {
                for (uint32_t k = 0; k < count; ++k)
                    if (mSlotStates[k].mSwapState.load() == eSwapRequested)
                        inStep(k);
            } else {
                inStep(i);
            }
        };
        if (ioRecord.mSlotSwap[i] == EngineSwapState::kNormal) {
            forEachRequested([&](uint32_t inSlot) { ActivatePreparedEngine(inSlot); });
        } else {
            forEachRequested([&](uint32_t inSlot) {
                std::vector<PlugInSlot>& active = mPlugInsManager->GetSlots();
                std::vector<PlugInSlot>& prepared = mPlugInsManager->GetPendingSlots();
                if (inSlot < active.size() && inSlot < prepared.size())
                    std::swap(prepared[inSlot], active[inSlot]);
                mSlotStates[inSlot].mCurrentInstrument.exchange(mSlotStates[inSlot].mRequestedInstrument.load());
            });
        }
        if (inKind == 3) {
            int32_t previous = 0, current = 0;
            for (uint32_t k = 0; k < kSlotCount; ++k) {
                previous += mSlotStates[k].mPreviousInstrument.load() != 0 ? 1 : 0;
                current += mSlotStates[k].mCurrentInstrument.load() != 0 ? 1 : 0;
            }
            ioRecord.mSwapKind =
                previous <= 2 && current <= 2 ? EngineSwapState::kPlayBoth : EngineSwapState::kSwitchAtFirstNote;
        }
        auto start = [&](uint32_t inSlot) {
            mSlotStates[inSlot].mSwapState.store(eSwapInProgress);
            ioRecord.mSlotSwap[inSlot] = EngineSwapState::kHeld;
        };
        if (i == 0) {
            for (uint32_t k = 0; k < count; ++k)
                start(k);
        } else {
            start(i);
        }
        if (ioRecord.mSwapKind == EngineSwapState::kPlayBoth && mProcessDataManager)
            ioRecord.mHeldNotes = mProcessDataManager->GetHeldNotes(0);
    }
}

void BaseController::UpdateSlotFades(EngineSwapState& ioRecord) noexcept
{
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        SlotState& state = mSlotStates[i];
        if (state.mLoadState.load() == eLoadFadeRequested) {
            if (ioRecord.mSwapKind != EngineSwapState::kNone && ioRecord.mSlotSwap[i] == EngineSwapState::kHeld) {
                // A transition takes the slot over: no fade of its own.
                state.mLoadState.store(eLoadIdle);
                std::vector<PlugInSlot>& active = mPlugInsManager->GetSlots();
                std::vector<PlugInSlot>& prepared = mPlugInsManager->GetPendingSlots();
                const uint32_t first = i, last = i == 0 ? kSlotCount : i + 1;
                for (uint32_t k = first; k < last; ++k)
                    if (k < active.size() && k < prepared.size())
                        std::swap(prepared[k], active[k]);
            } else {
                state.mLoadState.store(eLoadFading);
            }
        }
        const int32_t load = state.mLoadState.load();
        if (load == eLoadFading && ioRecord.mFadeState[i] == 0) {
            ioRecord.mTriggerSeen = 0;
            ioRecord.mFadeGain[i] = 1.0f;
            ioRecord.mFadeState[i] = 1;
        } else if (load == eLoadIdle) {
            ioRecord.mFadeState[i] = 0;
        }
    }
}

void BaseController::AdvanceSlotFades(EngineSwapState& ioRecord, int32_t inSamples) noexcept
{
    ioRecord.mOldFinished = 0;
    const float samples = static_cast<float>(std::max(inSamples, 0));
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        SlotState& state = mSlotStates[i];
        if (state.mLoadState.load() != eLoadFading && ioRecord.mFadeState[i] != 0)
            state.mLoadState.store(eLoadFading);
        if (state.mLoadState.load() != eLoadFading)
            continue;
        const float step = ioRecord.mFadeState[i] == 1 ? ioRecord.mFadeStep1 : ioRecord.mFadeStep2;
        ioRecord.mFadeGain[i] = std::max(0.0f, ioRecord.mFadeGain[i] - samples * step);
        if (ioRecord.mFadeGain[i] != 0.0f)
            continue;
        state.mLoadState.store(eLoadSilent);
        if (ioRecord.mSwapKind == EngineSwapState::kNone)
            continue;
        if (i == 0) {
            ioRecord.mOldFinished = 1;
            const bool slotZeroRequested = mSlotStates[0].mSwapState.load() == eSwapRequested;
            for (uint32_t k = 0; k < kSlotCount; ++k) {
                ioRecord.mSlotSwap[k] = EngineSwapState::kNormal;
                ioRecord.mFadeState[k] = 0;
                if (!slotZeroRequested)
                    mSlotStates[k].mSwapState.store(eSwapDone);
            }
        } else {
            ioRecord.mSlotSwap[i] = EngineSwapState::kNormal;
            ioRecord.mFadeState[i] = 0;
            if (state.mSwapState.load() != eSwapRequested && mSlotStates[0].mSwapState.load() != eSwapRequested)
                state.mSwapState.store(eSwapDone);
        }
    }
}

// --- The preset manager's waits (its own threads) ----------------------------------------------

void BaseController::WaitForSlotSilence(int32_t inSlot)
{
    if (inSlot < 0 || inSlot >= static_cast<int32_t>(kSlotCount) || IsApplyingState() || !mProcessed.load())
        return;
    SlotState& state = mSlotStates[static_cast<size_t>(inSlot)];
    int32_t idle = eLoadIdle;
    state.mLoadState.compare_exchange_strong(idle, eLoadFadeRequested);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (true) {
        const int32_t load = state.mLoadState.load();
        if ((load != eLoadFadeRequested && load != eLoadFading) || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BaseController::WaitEndOfEngineSwap(const std::array<int32_t, 3>& inInstrumentIds, bool inPending)
{
    bool flagged[kSlotCount] = {};
    bool any = false;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        SlotState& state = mSlotStates[i];
        flagged[i] = (inPending ? state.mPendingSwapNeeded.load() : state.mSwapNeeded.load()) != 0;
        any = any || flagged[i];
    }
    if (!mProcessed.load()) {
        // No audio thread runs: the controller hands over itself.
        if (!mPlugInsManager)
            return;
        std::vector<PlugInSlot>& active = mPlugInsManager->GetSlots();
        std::vector<PlugInSlot>& retired = mPlugInsManager->GetOldSlots();
        std::vector<PlugInSlot>& prepared = mPlugInsManager->GetPendingSlots();
        for (uint32_t i = 0; i < kSlotCount; ++i) {
            if (!flagged[i] || i >= active.size() || i >= retired.size() || i >= prepared.size())
                continue;
            std::swap(active[i], retired[i]);
            mPlugInsManager->RequestSlotLock(i);
            std::swap(prepared[i], active[i]);
            mSlotStates[i].mRequestedInstrument.store(inInstrumentIds[i]);
            ShiftInstruments(i);
        }
        return;
    }
    if (!any)
        return;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        if (!flagged[i])
            continue;
        mSlotStates[i].mRequestedInstrument.store(inInstrumentIds[i]);
        mSlotStates[i].mSwapState.exchange(eSwapRequested);
    }
    {
        std::lock_guard<std::mutex> lock(mListenerMutex);
        if (mListener)
            mListener->startTimer(BaseControllerMessageListener::eEngineSwapTimer, 10);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    auto requested = [this] {
        for (const SlotState& state : mSlotStates)
            if (state.mSwapState.load() == eSwapRequested)
                return true;
        return false;
    };
    while (requested() && std::chrono::steady_clock::now() <= deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (requested())
        CLog::LogText("internal", LOG_ERROR, "Timeout before end of engine swap");
    FinishEngineSwaps();
}

void BaseController::WaitEndOfSlotEngineSwap(int32_t inSlot, int32_t inInstrumentId, bool inPending)
{
    if (inSlot < 0 || inSlot >= static_cast<int32_t>(kSlotCount))
        return;
    std::array<int32_t, 3> instruments = {mSlotStates[0].mCurrentInstrument.load(),
                                          mSlotStates[1].mCurrentInstrument.load(),
                                          mSlotStates[2].mCurrentInstrument.load()};
    instruments[static_cast<size_t>(inSlot)] = inInstrumentId;
    // Only the slot asked for is handed over.
    std::array<uint8_t, kSlotCount> saved{};
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        std::atomic<uint8_t>& flag = inPending ? mSlotStates[i].mPendingSwapNeeded : mSlotStates[i].mSwapNeeded;
        saved[i] = flag.load();
        if (static_cast<int32_t>(i) != inSlot)
            flag.store(0);
    }
    WaitEndOfEngineSwap(instruments, inPending);
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        std::atomic<uint8_t>& flag = inPending ? mSlotStates[i].mPendingSwapNeeded : mSlotStates[i].mSwapNeeded;
        if (static_cast<int32_t>(i) != inSlot)
            flag.store(saved[i]);
    }
}

void BaseController::FinishEngineSwaps()
{
    bool busy = false;
    for (uint32_t i = 0; i < kSlotCount; ++i) {
        SlotState& state = mSlotStates[i];
        const int32_t swap = state.mSwapState.load();
        if (swap == eSwapDone) {
            if (mPlugInsManager && i < mPlugInsManager->GetOldSlots().size()) {
                mPlugInsManager->SetOldSlotLocked(true, i);
                PlugInSlot retired = std::move(mPlugInsManager->GetOldSlots()[i]);
                mPlugInsManager->SetOldSlotLocked(false, i);
                if (retired.IsOccupied())
                    mPlugInsManager->AddToCacheOrDestroy(std::move(retired));
            }
            state.mSwapState.store(eSwapIdle);
        } else if (swap == eSwapRequested || swap == eSwapInProgress) {
            busy = true;
        }
    }
    if (!busy) {
        std::lock_guard<std::mutex> lock(mListenerMutex);
        if (mListener)
            mListener->stopTimer(BaseControllerMessageListener::eEngineSwapTimer);
    }
}

} // namespace Volmane::WrapperLib
