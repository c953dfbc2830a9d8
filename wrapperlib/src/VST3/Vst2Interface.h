#pragma once
// The VST2 binary interface between a host and a plug-in module, as far as this plug-in uses
// it: the effect record the entry point answers, the two callbacks, the operation codes, the
// event records and the time record. No VST2 SDK exists on this system; these declarations
// follow the interface's public layout (64-bit Linux, natural alignment), and the assertions
// below hold every offset a host reads.
#include <cstddef>
#include <cstdint>

namespace Volmane::Vst2 {

struct Effect;

// The host's callback, and the plug-in's four callbacks of the effect record.
using HostCallback = intptr_t (*)(Effect* inEffect, int32_t inOpcode, int32_t inIndex, intptr_t inValue, void* inPtr,
                                  float inOpt);
using DispatcherProc = intptr_t (*)(Effect* inEffect, int32_t inOpcode, int32_t inIndex, intptr_t inValue,
                                    void* inPtr, float inOpt);
using ProcessProc = void (*)(Effect* inEffect, float** inInputs, float** outOutputs, int32_t inSampleFrames);
using ProcessDoubleProc = void (*)(Effect* inEffect, double** inInputs, double** outOutputs, int32_t inSampleFrames);
using SetParameterProc = void (*)(Effect* inEffect, int32_t inIndex, float inValue);
using GetParameterProc = float (*)(Effect* inEffect, int32_t inIndex);

// Four characters as the interface stores them: the first in the most significant byte.
constexpr int32_t FourCharacters(char a, char b, char c, char d)
{
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
                                static_cast<uint32_t>(static_cast<uint8_t>(d)));
}

inline constexpr int32_t kEffectMagic = FourCharacters('V', 's', 't', 'P');

// The effect record a plug-in hands its host.
struct Effect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process; // the accumulating form of old hosts
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    int32_t flags;
    intptr_t hostReserved1;
    intptr_t hostReserved2;
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object; // the plug-in's own object
    void* user;   // the host's own pointer
    int32_t uniqueID;
    int32_t version;
    ProcessProc processReplacing;
    ProcessDoubleProc processDoubleReplacing;
    char future[56];
};

static_assert(sizeof(void*) == 8, "the layout below is the 64-bit one");
static_assert(offsetof(Effect, magic) == 0);
static_assert(offsetof(Effect, dispatcher) == 8);
static_assert(offsetof(Effect, process) == 16);
static_assert(offsetof(Effect, setParameter) == 24);
static_assert(offsetof(Effect, getParameter) == 32);
static_assert(offsetof(Effect, numPrograms) == 40);
static_assert(offsetof(Effect, numParams) == 44);
static_assert(offsetof(Effect, numInputs) == 48);
static_assert(offsetof(Effect, numOutputs) == 52);
static_assert(offsetof(Effect, flags) == 56);
static_assert(offsetof(Effect, hostReserved1) == 64);
static_assert(offsetof(Effect, hostReserved2) == 72);
static_assert(offsetof(Effect, initialDelay) == 80);
static_assert(offsetof(Effect, realQualities) == 84);
static_assert(offsetof(Effect, offQualities) == 88);
static_assert(offsetof(Effect, ioRatio) == 92);
static_assert(offsetof(Effect, object) == 96);
static_assert(offsetof(Effect, user) == 104);
static_assert(offsetof(Effect, uniqueID) == 112);
static_assert(offsetof(Effect, version) == 116);
static_assert(offsetof(Effect, processReplacing) == 120);
static_assert(offsetof(Effect, processDoubleReplacing) == 128);
static_assert(offsetof(Effect, future) == 136);
static_assert(sizeof(Effect) == 192);

// Effect flags.
enum EffectFlags : int32_t {
    eFlagHasEditor = 1 << 0,
    eFlagCanReplacing = 1 << 4,
    eFlagProgramChunks = 1 << 5,
    eFlagIsSynth = 1 << 8,
    eFlagNoSoundInStop = 1 << 9,
};

// Operations the host asks of the plug-in (dispatcher).
enum PluginOpcode : int32_t {
    eOpen = 0,
    eClose = 1,
    eSetProgram = 2,
    eGetProgram = 3,
    eSetProgramName = 4,
    eGetProgramName = 5,
    eGetParamLabel = 6,
    eGetParamDisplay = 7,
    eGetParamName = 8,
    eSetSampleRate = 10,
    eSetBlockSize = 11,
    eMainsChanged = 12,
    eEditGetRect = 13,
    eEditOpen = 14,
    eEditClose = 15,
    eEditIdle = 19,
    eGetChunk = 23,
    eSetChunk = 24,
    eProcessEvents = 25,
    eCanBeAutomated = 26,
    eString2Parameter = 27,
    eGetProgramNameIndexed = 29,
    eGetInputProperties = 33,
    eGetOutputProperties = 34,
    eGetPlugCategory = 35,
    eSetSpeakerArrangement = 42,
    eGetEffectName = 45,
    eGetVendorString = 47,
    eGetProductString = 48,
    eGetVendorVersion = 49,
    eVendorSpecific = 50,
    eCanDo = 51,
    eGetTailSize = 52,
    eGetVstVersion = 58,
    eStartProcess = 71,
    eStopProcess = 72,
    eSetProcessPrecision = 77,
    eGetNumMidiInputChannels = 78,
    eGetNumMidiOutputChannels = 79,
};

// Operations the plug-in asks of the host (host callback).
enum HostOpcode : int32_t {
    eHostAutomate = 0,
    eHostVersion = 1,
    eHostCurrentId = 2,
    eHostIdle = 3,
    eHostGetTime = 7,
    eHostProcessEvents = 8,
    eHostIOChanged = 13,
    eHostGetSampleRate = 16,
    eHostGetBlockSize = 17,
    eHostGetVendorString = 32,
    eHostGetProductString = 33,
    eHostGetVendorVersion = 34,
    eHostVendorSpecific = 35,
    eHostCanDo = 37,
    eHostUpdateDisplay = 42,
    eHostBeginEdit = 43,
    eHostEndEdit = 44,
};

// The plug-in category of an instrument.
inline constexpr intptr_t kCategorySynth = 2;
// The interface version this plug-in speaks (2.4).
inline constexpr intptr_t kVstVersion = 2400;
// Text sizes the host provides.
inline constexpr size_t kMaxParamTextLength = 8;  // label, display, name of a parameter
inline constexpr size_t kMaxNameLength = 64;      // effect, vendor and product names
inline constexpr size_t kMaxProgramNameLength = 24;

// Events: a list of pointers to records of at least 32 bytes.
enum EventType : int32_t { eMidiEventType = 1, eSysexEventType = 6 };

struct Event {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    char data[16];
};
static_assert(offsetof(Event, deltaFrames) == 8);
static_assert(sizeof(Event) == 32);

struct MidiEvent {
    int32_t type;
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t flags;
    int32_t noteLength;
    int32_t noteOffset;
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(offsetof(MidiEvent, midiData) == 24);
static_assert(sizeof(MidiEvent) == 32);

struct Events {
    int32_t numEvents;
    intptr_t reserved;
    Event* events[2]; // numEvents entries in fact
};
static_assert(offsetof(Events, numEvents) == 0);
static_assert(offsetof(Events, events) == 16);

// The host's transport, answered by eHostGetTime.
struct TimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    int32_t smpteOffset;
    int32_t smpteFrameRate;
    int32_t samplesToNextClock;
    int32_t flags;
};
static_assert(offsetof(TimeInfo, tempo) == 32);
static_assert(offsetof(TimeInfo, timeSigNumerator) == 64);
static_assert(offsetof(TimeInfo, flags) == 84);
static_assert(sizeof(TimeInfo) == 88);

// TimeInfo flags.
enum TimeInfoFlags : int32_t {
    eTransportPlaying = 1 << 1,
    ePpqPosValid = 1 << 9,
    eTempoValid = 1 << 10,
    eTimeSigValid = 1 << 13,
};

} // namespace Volmane::Vst2
