// What an engine produced, after its call: messages and output parameters towards the message
// thread, consumed data back for freeing, feedback streams to the editor's rings, MIDI to the
// host, and notes mirrored onto the keyboard parameters.
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"

#include <algorithm>
#include <cstring>

namespace Volmane::WrapperLib {

using namespace Processor;
using namespace Steinberg;

bool ProcessDataManager::AddParameterPacketOnOutputQueue(const OutputParam& inChange, uint32_t inSlot) noexcept
{
    if (inSlot >= kSlotCount)
        return false;
    if (!mSlots[inSlot].mParamOutput.TryPush(inChange)) {
        mEvents.Raise(kParamOutputFull, inSlot);
        return false;
    }
    return true;
}

void ProcessDataManager::ReturnConsumedData(ProcessDataWithBuffers& ioRecord, uint32_t inSlot) noexcept
{
    DataMessageList& data = ioRecord.mDataChanges;
    if (inSlot < kSlotCount) {
        for (int32_t i = 0; data.mMessages && i < data.mCount; ++i)
            mSlots[inSlot].mUsedMessages.TryPush(data.mMessages[i]);
    }
    data.mCount = 0;
}

bool ProcessDataManager::TearDownVolmaneProcessData(ProcessDataWithBuffers& ioRecord, const Vst::ProcessData& inHost,
                                                    uint32_t inSlot, PlugInHandler& inHandler,
                                                    bool inCurrentEngine) noexcept
{
    // 1.
    if (inSlot >= kSlotCount) {
        mEvents.Raise(kTearDownWrongSlot, inSlot);
        return false;
    }
    const TableView* view = ViewOf(inHandler.GetInstrumentId());
    if (!view || !view->mTable) {
        mEvents.Raise(kTearDownWrongInstrument, inHandler.GetInstrumentId());
        return false;
    }
    SlotState& state = mSlots[inSlot];
    auto localOf = [view](uint32_t inEngineId) {
        return inEngineId < view->mLocalOfEngineId.size() ? view->mLocalOfEngineId[inEngineId] : kUnknown;
    };

    // 2. Engine messages, their bytes copied into the pool.
    if (inCurrentEngine) {
        OutputMessageList& messages = ioRecord.mOutputMessages;
        int32_t count = messages.mMessages ? std::max(messages.mCount, 0) : 0;
        const auto room = static_cast<int32_t>(state.mMessageOutput.FreeSpace());
        if (count > room) {
            mEvents.Raise(kMessageOverflow, count);
            count = room;
        }
        for (int32_t i = 0; i < count; ++i) {
            const OutputMessage& message = messages.mMessages[i];
            const uint32_t local = message.mId >= 0 ? localOf(static_cast<uint32_t>(message.mId)) : kUnknown;
            if (local == kUnknown) {
                mEvents.Raise(kUnknownEngineMessage, message.mId);
                continue;
            }
            const uint32_t globalId = MakeGlobalParamId(inSlot, local);
            const ParamDescriptor* descriptor = view->mTable->FindDescriptor(local);
            if (state.mMessageOutput.FreeSpace() == 0)
                continue;
            // Nothing is allocated here: a message the pool cannot take is dropped, and
            // reported unless its parameter may lose messages.
            uint8_t* copy = state.mPool.Allocate(message.mSize);
            if (!copy) {
                if (!descriptor || !descriptor->mCanLoseMessageFromProcessor)
                    mEvents.Raise(kMessageLost, static_cast<int64_t>(message.mSize), globalId);
                continue;
            }
            if (message.mSize > 0 && message.mData)
                std::memcpy(copy, message.mData, message.mSize);
            state.mMessageOutput.TryPush({static_cast<int32_t>(globalId), true, message.mSize, copy});
        }
        messages.mCount = 0;
    }

    // 3. Output parameters, back to host values; after an overflow nothing until the pump has
    // drained the queue.
    if (inCurrentEngine && !state.mParamOutputOverflow.load(std::memory_order_acquire)) {
        const ParameterChangeList& packets = ioRecord.mOutputParameters;
        const int32_t count = packets.mChanges ? packets.mCount : 0;
        for (int32_t i = 0; i < count; ++i) {
            const ParameterChange& packet = packets.mChanges[i];
            const uint32_t local = localOf(packet.mId);
            const ParamDescriptor* descriptor = local != kUnknown ? view->mTable->FindDescriptor(local) : nullptr;
            if (!descriptor) {
                mEvents.Raise(kUnknownEngineParam, packet.mId);
                continue;
            }
            const uint32_t globalId = MakeGlobalParamId(inSlot, local);
            const int32_t valueCount = descriptor->mTransmission == eSentToPreProcessor
                                           ? inHandler.GetParamValueCount(packet.mId)
                                           : inHandler.LookUpValueCount(packet.mId);
            const float value = PlugInHandler::ScaleIProcessorValueToParam(*descriptor, packet.mValue, valueCount, false);
            if (!AddParameterPacketOnOutputQueue({globalId, packet.mSampleOffset, value}, inSlot)) {
                state.mParamOutputOverflow.store(true, std::memory_order_release);
                break;
            }
            if (mMidiOutput && descriptor->HasFlag(eParamRealtimeMidi))
                mMidiOutput->AddParameterPacketOnAudioMidiOutputQueue(
                    {static_cast<int32_t>(globalId), packet.mSampleOffset, value, 0});
        }
    }
    if (inCurrentEngine)
        ioRecord.mOutputParameters.mCount = 0;

    // 4.
    ReturnConsumedData(ioRecord, inSlot);

    // 5. Feedback streams.
    if (inCurrentEngine && ioRecord.mNbFeedbackStreams > 0) {
        const auto streams = static_cast<size_t>(ioRecord.mNbFeedbackStreams);
        if (streams > state.mFeedbackStreams.size()) {
            mEvents.Raise(kTooManyFeedbackStreams, ioRecord.mNbFeedbackStreams);
        } else if (ioRecord.mFeedbackStreams) {
            const auto samples = static_cast<uint32_t>(std::max(ioRecord.mNbSamples, 0));
            for (size_t i = 0; i < streams; ++i)
                state.mFeedbackStreams[i]->Write(ioRecord.mFeedbackStreams[i], samples);
        }
    }

    // 6. MIDI to the host, on the engine's own channels.
    if (inHost.outputEvents && mMidiOutRoutingEnabled && mMidiOutRoutingMode != 0) {
        MidiOutputHook(inSlot, ioRecord, inHost);
        const EngineMidiEventList& output = ioRecord.mMidiOutput;
        for (int32_t i = 0; output.mEvents && i < output.mCount; ++i) {
            Vst::Event event;
            if (VolmaneToSteinbergMIDIEvent(output.mEvents[i], std::nullopt, event))
                inHost.outputEvents->addEvent(event);
        }
    }

    // 7.
    if ((inCurrentEngine || inSlot == 0) && mKeyboardBaseId0.load(std::memory_order_relaxed) >= 0 &&
        state.mKeyboardBaseId.load(std::memory_order_relaxed) >= 0)
        MirrorKeyboardNotes(ioRecord, inSlot, view);

    // 8.
    if (mMidiOutput && mMidiOutput->HasQueuedOutput())
        mMidiOutput->WakeSender();
    return true;
}

void ProcessDataManager::MirrorKeyboardNotes(ProcessDataWithBuffers& ioRecord, uint32_t inSlot,
                                             const TableView* inView) noexcept
{
    const int64_t base = mSlots[inSlot].mKeyboardBaseId.load(std::memory_order_relaxed);
    const int64_t base0 = mKeyboardBaseId0.load(std::memory_order_relaxed);
    for (KeyboardNoteState& entry : mKeyboardNoteStates)
        entry.mId = -1;
    const bool hardware = mMidiOutput && mMidiOutput->IsActive();
    std::optional<uint32_t> polyPressure;
    if (inView->mPolyPressureLocalId)
        polyPressure = MakeGlobalParamId(inSlot, *inView->mPolyPressureLocalId);

    // The later event of a note wins: the engine's output first, then the input.
    for (const EngineMidiEventList* list : {&ioRecord.mMidiOutput, &ioRecord.mMidiInput}) {
        for (int32_t i = 0; list->mEvents && i < list->mCount; ++i) {
            const EngineMidiEvent& event = list->mEvents[i];
            const uint8_t kind = event.mData[0] & 0xf0;
            const int32_t note = event.mData[1] & 0x7f;
            const int32_t channel = event.mData[0] & 0x0f;
            if (kind == 0x80 || kind == 0x90) {
                const float value = kind == 0x90 ? event.mData[2] / 127.0f : 0.0f;
                KeyboardNoteState& entry = mKeyboardNoteStates[static_cast<size_t>(note)];
                entry = {static_cast<int32_t>(base + note), value, channel};
                if (hardware) {
                    mMidiOutput->AddParameterPacketOnAudioMidiOutputQueue({entry.mId, 0, value, channel});
                    if (mMidiOutput->GetMode() == 1)
                        mMidiOutput->AddMidiNoteOnAudioMidiOutputQueue(note, static_cast<int>(value * 127.0f), value > 0.0f,
                                                                       static_cast<int32_t>(inSlot), channel);
                }
            } else if (kind == 0xa0 && hardware && polyPressure) {
                mMidiOutput->AddParameterPacketOnAudioMidiOutputQueue(
                    {static_cast<int32_t>(*polyPressure), 0, event.mData[2] / 127.0f, note});
            }
        }
    }
    for (size_t note = 0; note < mKeyboardNoteStates.size(); ++note) {
        const KeyboardNoteState& entry = mKeyboardNoteStates[note];
        if (entry.mId == -1)
            continue;
        AddParameterPacketOnOutputQueue({static_cast<uint32_t>(entry.mId), 0, entry.mValue}, inSlot);
        if (inSlot >= 1)
            AddParameterPacketOnOutputQueue({static_cast<uint32_t>(base0 + static_cast<int64_t>(note)), 0, entry.mValue},
                                            inSlot);
    }
}

} // namespace Volmane::WrapperLib
