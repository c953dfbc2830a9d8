// MIDI into the engines: the deferred and editor queues, then the host's events, through one gate
// that keeps the held notes and applies the engine-transition state.
#include "wrapperlib/src/VolmaneProcessor/ProcessDataManager.h"

#include "wrapperlib/src/VolmaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsManager.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"

#include <pluginterfaces/vst/ivstmidicontrollers.h>

namespace Volmane::WrapperLib {

using namespace Processor;
using namespace Steinberg;

namespace {

uint8_t ToSevenBits(float inValue)
{
    return static_cast<uint8_t>(static_cast<int>(inValue * 127.0f));
}

} // namespace

void ProcessDataManager::SetUpMidi(const Vst::ProcessData& inHost, ProcessDataWithBuffers& ioRecord, uint32_t inSlot,
                                   PlugInHandler& inHandler, int32_t& ioState) noexcept
{
    if (inSlot >= kSlotCount)
        return;
    SlotState& state = mSlots[inSlot];
    auto replay = [&](SpscRing<EngineMidiEvent>& ioQueue) {
        // Only the events queued before the replay started: a deferred event may go back in.
        for (size_t pending = ioQueue.Size(); pending > 0 && ioState != kTransitionHandingOver; --pending) {
            EngineMidiEvent event;
            if (!ioQueue.TryPop(event))
                break;
            AddMidiEvent(inSlot, inHandler, ioRecord, event, ioState, true);
        }
    };
    // 1.
    if (ioState != kTransitionHandingOver)
        replay(state.mDeferredMidi);
    // 2.
    MidiInputHook(inSlot, inHandler, inHost, ioRecord.mMidiInput, ioState);
    // 3.
    if (ioState != kTransitionHandingOver)
        replay(state.mUiMidi);
    // 4.
    Vst::IEventList* events = inHost.inputEvents;
    if (!events)
        return;
    const int32_t room = std::max(kMaxMidiInputEvents - ioRecord.mMidiInput.mCount, 0);
    int32_t count = events->getEventCount();
    if (count > room) {
        mEvents.Raise(kMidiOverflow, count);
        count = room;
    }
    // 5.
    const bool filtered = mMidiChannelKnown.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count; ++i) {
        Vst::Event hostEvent{};
        if (events->getEvent(i, hostEvent) != kResultOk) {
            mEvents.Raise(kReadEventFailed);
            continue;
        }
        EngineMidiEvent event;
        if (!SteinbergToVolmaneMIDIPacket(hostEvent, event))
            continue;
        int32_t selected = 0;
        if (filtered)
            selected = static_cast<int32_t>(mMidiChannelValue.load(std::memory_order_relaxed) * 16.0f);
        const int32_t channel = event.mData[0] & 0x0f;
        mEvents.Raise(kSelectedChannel, channel, selected);
        if (selected == 0 || selected == channel + 1)
            AddMidiEvent(inSlot, inHandler, ioRecord, event, ioState, true);
    }
}

bool ProcessDataManager::AddMidiEvent(uint32_t inSlot, PlugInHandler& inHandler, ProcessDataWithBuffers& ioRecord,
                                      const EngineMidiEvent& inEvent, int32_t& ioState, bool inMayDefer) noexcept
{
    if (inSlot >= kSlotCount)
        return false;
    SlotState& state = mSlots[inSlot];
    // 1. While the engines hand over, events wait for the new engine.
    if (inMayDefer && ioState == kTransitionHandingOver) {
        EngineMidiEvent deferred = inEvent;
        deferred.mOffset = 0;
        state.mDeferredMidi.TryPush(deferred);
        return false;
    }
    // 2.
    const bool noteOn = IsNoteOn(inEvent);
    const bool noteOff = IsNoteOff(inEvent);
    bool keep = true;
    const int32_t note = inEvent.mData[1] & 0x7f;
    if (noteOn) {
        mHeldNotes[inSlot].Press(note);
    } else if (noteOff) {
        mHeldNotes[inSlot].Release(note);
    } else {
        keep = FilterMidiEvent(inSlot, inHandler, ioRecord.mMidiInput, inEvent, inEvent.mOffset, false);
    }
    // 3. A part slot without an engine takes nothing, unless engines hand over.
    if (inSlot >= 1 && InstrumentOfSlot(inSlot) == 0 && mSlotManager && mSlotManager->GetTransitionKind() == 0)
        return false;
    // 4. - 5.
    const bool suppressed = (ioState == kTransitionOldFinishing && !noteOff) ||
                            ((ioState == kTransitionWaitFirstNote || ioState == kTransitionOldFinishing) && noteOn);
    EngineMidiEventList& list = ioRecord.mMidiInput;
    if (!suppressed && keep && list.mEvents && list.mCount < kMaxMidiInputEvents)
        list.mEvents[list.mCount++] = inEvent;
    // 6. The first note hands the engine over: the new engine starts with it.
    if (inMayDefer && noteOn && ioState == kTransitionWaitFirstNote) {
        EngineMidiEvent deferred = inEvent;
        deferred.mOffset = 0;
        state.mDeferredMidi.TryPush(deferred);
        ioState = kTransitionHandingOver;
    }
    return noteOn;
}

bool ProcessDataManager::SteinbergToVolmaneMIDIPacket(const Vst::Event& inEvent, EngineMidiEvent& outEvent) noexcept
{
    outEvent = EngineMidiEvent{};
    outEvent.mOffset = inEvent.sampleOffset;
    outEvent.mSize = 3;
    switch (inEvent.type) {
    case Vst::Event::kNoteOnEvent: {
        const auto& note = inEvent.noteOn;
        outEvent.mData[0] = static_cast<uint8_t>(0x90 | (note.channel & 0x0f));
        outEvent.mData[1] = static_cast<uint8_t>(note.pitch);
        outEvent.mData[2] = ToSevenBits(note.velocity);
        mEvents.Raise(kNoteOn, note.pitch, outEvent.mData[2]);
        return true;
    }
    case Vst::Event::kNoteOffEvent: {
        const auto& note = inEvent.noteOff;
        outEvent.mData[0] = static_cast<uint8_t>(0x80 | (note.channel & 0x0f));
        outEvent.mData[1] = static_cast<uint8_t>(note.pitch);
        outEvent.mData[2] = ToSevenBits(note.velocity);
        mEvents.Raise(kNoteOff);
        return true;
    }
    case Vst::Event::kPolyPressureEvent: {
        const auto& pressure = inEvent.polyPressure;
        outEvent.mData[0] = static_cast<uint8_t>(0xa0 | (pressure.channel & 0x0f));
        outEvent.mData[1] = static_cast<uint8_t>(pressure.pitch);
        outEvent.mData[2] = ToSevenBits(pressure.pressure);
        mEvents.Raise(kPolyPressure, pressure.pitch, outEvent.mData[2]);
        return true;
    }
    case Vst::Event::kDataEvent: {
        // Controller messages reach the engines as parameter changes, never as events.
        const auto& data = inEvent.data;
        const uint8_t first = data.bytes && data.size > 0 ? data.bytes[0] : 0;
        if (data.type == Vst::DataEvent::kMidiSysEx || first >= 0xf0)
            mEvents.Raise(kDataSysex);
        else if (first >= 0xe0)
            mEvents.Raise(kDataPitchBend);
        else if (first >= 0xd0)
            mEvents.Raise(kDataChannelPressure);
        else if (first >= 0xc0)
            mEvents.Raise(kDataProgramChange);
        else if (first >= 0xb0)
            mEvents.Raise(kDataControlChange);
        else if (first >= 0xa0)
            mEvents.Raise(kDataPolyPressure);
        else
            mEvents.Raise(kDataOther);
        return false;
    }
    default:
        mEvents.Raise(kOtherEventType, inEvent.type);
        return false;
    }
}

bool ProcessDataManager::VolmaneToSteinbergMIDIEvent(const EngineMidiEvent& inEvent, std::optional<uint8_t> inChannel,
                                                     Vst::Event& outEvent) noexcept
{
    outEvent = Vst::Event{};
    outEvent.busIndex = 0;
    outEvent.sampleOffset = inEvent.mOffset;
    const uint8_t status = inEvent.mData[0];
    const auto channel = static_cast<int16>(inChannel ? *inChannel : (status & 0x0f));
    const uint8_t first = inEvent.mData[1] & 0x7f;
    const uint8_t second = inEvent.mData[2] & 0x7f;
    auto controllerOut = [&](uint8 inController, uint8_t inValue, uint8_t inValue2) {
        outEvent.type = Vst::Event::kLegacyMIDICCOutEvent;
        outEvent.midiCCOut.controlNumber = inController;
        outEvent.midiCCOut.channel = static_cast<int8>(channel);
        outEvent.midiCCOut.value = static_cast<int8>(inValue);
        outEvent.midiCCOut.value2 = static_cast<int8>(inValue2);
        return true;
    };
    switch (status & 0xf0) {
    case 0x90:
        if (second > 0) {
            outEvent.type = Vst::Event::kNoteOnEvent;
            outEvent.noteOn.channel = channel;
            outEvent.noteOn.pitch = first;
            outEvent.noteOn.velocity = second * (1.0f / 127.0f);
            outEvent.noteOn.noteId = -1;
            return true;
        }
        [[fallthrough]];
    case 0x80:
        outEvent.type = Vst::Event::kNoteOffEvent;
        outEvent.noteOff.channel = channel;
        outEvent.noteOff.pitch = first;
        outEvent.noteOff.velocity = second * (1.0f / 127.0f);
        outEvent.noteOff.noteId = -1;
        return true;
    case 0xa0:
        return controllerOut(Vst::kCtrlPolyPressure, first, second);
    case 0xb0:
        return controllerOut(first, second, 0);
    case 0xd0:
        return controllerOut(Vst::kAfterTouch, first, 0);
    case 0xe0:
        return controllerOut(Vst::kPitchBend, first, second);
    default:
        return false;
    }
}

} // namespace Volmane::WrapperLib
