#pragma once
// The binary interface between the plug-in module and the engine library.
//
// Both libraries compile this header; the plug-in loads the engine at run time and reaches it
// only through the objects declared here. The order of the virtual operations, the order and
// width of every field and the members the plug-in writes directly are therefore part of the
// interface: interfaces grow only by appending operations (IProcessor_V2 ... IProcessor_V9)
// and records only by appending fields (Info ... Info_V6). Never reorder, insert or remove.
//
// Note on the table layout with the Itanium C++ ABI (GCC, Clang on Linux): a virtual destructor
// takes two consecutive table entries (complete and deleting destructor). The destructor of
// IProcessor is its fourteenth operation, so operations 1..13 sit in entries 0..12, the
// destructor in entries 13 and 14, and operation n >= 15 in entry n. Both libraries are built
// with the same ABI, so the plug-in and the engine agree on these positions.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

namespace Volmane::Processor {

// ---------------------------------------------------------------------------------------------
// Information record. Each version appends fields; Info_V5 adds a virtual destructor, so from
// that version on the record starts with its own table pointer and the Info part lies behind it.
// ---------------------------------------------------------------------------------------------

// Fields read from an engine of interface level 0 or 1.
struct Info {
    int32_t mParameterNumber = 0; // number of parameters
    int32_t mNbOutputs = 0;       // channels of the main output, written by the engine
    int32_t mNbInputs = 0;        // channels of the main audio input handed to the engine
};

// Levels 2 and 3.
struct Info_V2 : Info {
    int32_t mNbFeedbacks = 0;    // channels of the feedback output group
    int32_t mBlockSize = 0;      // samples per engine call (the control-block size after set-up)
    int32_t mInterfaceLevel = 0; // highest interface version implemented
};

// Level 4.
struct Info_V3 : Info_V2 {
    int32_t mNbAuxInputs = 0; // channels of the external (auxiliary) input
};

// Level 5.
struct Info_V4 : Info_V3 {
    uint8_t mNoOutputEvents = 0;
};

// Levels 6 to 8.
struct Info_V5 : Info_V4 {
    virtual ~Info_V5() = default;
    int32_t mNbMidiOutputSlots = 0; // MIDI output lists the engine fills (the plug-in serves at most 4)
};

// Level 9.
struct Info_V6 : Info_V5 {
    float mMinSampleRate = 44100.0f;
    float mMaxSampleRate = 384000.0f;
};

// ---------------------------------------------------------------------------------------------
// Records exchanged through the processor operations.
// ---------------------------------------------------------------------------------------------

enum ParameterKind : int32_t {
    eDataParameter = 0,  // a byte buffer, read and written with Get/SetDataParameter
    eValueParameter = 1, // a normalised value 0..1
};

// Filled by the engine for one parameter. The caller presets every field before the call
// (mMinValue 0, mMaxValue 1, mValueCount 0, mReserved 0, mKind 1, mDataSize 0); the engine
// writes only the name, the kind and the data size.
struct ParameterInfo {
    char mName[256] = {};
    float mMinValue = 0.0f;
    float mMaxValue = 1.0f;
    int32_t mValueCount = 0; // number of discrete values; 0 for a continuous parameter
    int32_t mReserved = 0;
    int32_t mKind = eValueParameter;
    uint64_t mDataSize = 0; // byte size of a data parameter
};
using ParamInfo = ParameterInfo;

// One entry of the engine's MIDI input queue.
struct MidiEvent {
    int32_t mType = 0;    // 1: a three-byte MIDI message; 0: cleared
    int32_t mOffset = 0;  // sample offset within the block
    uint8_t mData[4] = {}; // status, data 1, data 2, unused
};

// Capacity of the processor's MIDI input queue and of every module event list; writers append
// only while fewer than kMaxQueuedMidiEvents entries are queued.
inline constexpr uint32_t kMidiEventQueueSize = 256;
inline constexpr uint32_t kMaxQueuedMidiEvents = 254;

// One parameter packet produced by the engine (a normalised position).
struct OutputParameter {
    uint32_t mIndex = 0;
    uint32_t mOffset = 0; // always 0
    float mValue = 0.0f;
};

// One message produced by the engine: the bytes of a data parameter.
struct OutputMessage {
    int32_t mId = -1;
    uint64_t mSize = 0;
    void* mData = nullptr;
};

inline constexpr uint32_t kMaxOutputMessages = 64;

// ---------------------------------------------------------------------------------------------
// Per-slot engine block record, prepared by the plug-in before each engine call.
// ---------------------------------------------------------------------------------------------

// Host transport of one block.
struct HostBlockInfo {
    int32_t mOffline = 0;      // 1 when the host renders offline
    float mSampleRate = 0.0f;
    float mTempo = 120.0f;     // beats per minute (120 when the host gives none)
    int32_t mPlaying = 0;      // non-zero while the transport runs
};

// MIDI event of the plug-in's engine lists.
struct EngineMidiEvent {
    uint8_t mData[4] = {};    // status, data 1, data 2, 0
    int32_t mOffset = 0;      // sample offset within the host block
    int32_t mSize = 3;        // 3 for channel messages; the data size for system exclusive
};

struct EngineMidiEventList {
    int32_t mCount = 0;
    EngineMidiEvent* mEvents = nullptr;
};

struct ParameterChange {
    uint32_t mId = 0;         // engine parameter identifier
    int32_t mSampleOffset = 0;
    float mValue = 0.0f;      // engine value 0..1
};

struct ParameterChangeList {
    int32_t mCount = 0;
    ParameterChange* mChanges = nullptr;
};

// A data parameter change on its way to the engine.
struct DataMessage {
    int32_t mId = 0;
    uint64_t mSize = 0;
    void* mData = nullptr;
};

struct DataMessageList {
    int32_t mCount = 0;
    DataMessage* mMessages = nullptr;
};

struct OutputMessageList {
    int32_t mCount = 0;
    OutputMessage* mMessages = nullptr;
};

struct VolmaneProcessData {
    HostBlockInfo mBlockInfo;                       // 1
    float** mOutputs = nullptr;                     // 2: two output channels
    float** mInputs = nullptr;                      // 3: main-input channels
    int32_t mNbInputs = 0;                          // 4: 0 to 2
    int32_t mNbOutputs = 0;                         // 5
    int32_t mNbSamples = 0;                         // 6: frames of this call
    EngineMidiEventList mMidiInput;                 // 7: at most 1024
    ParameterChangeList mParameterChanges;          // 8: at most 16384
    DataMessageList mDataChanges;                   // 9: at most 4096
    ParameterChangeList mOutputParameters;          // 10: produced by the engine
    OutputMessageList mOutputMessages;              // 11: produced by the engine
    EngineMidiEventList mMidiOutput;                // 12: produced by the engine
    int32_t** mFeedbackStreams = nullptr;           // 13: one pointer per stream
    int32_t mNbFeedbackStreams = 0;                 // 14
    HostBlockInfo mBlockInfoV3;                     // 15: transport for interface levels 3 and up,
    float mSongPosition = 0.0f;                     //     and the position in quarter notes
    float** mAuxInputs = nullptr;                   // 16: external (side-chain) input channels
    int32_t mNbAuxInputs = 0;                       // 17: 0 to 2
    EngineMidiEventList* mSlotMidiOutputs = nullptr; // 18: up to four lists,
    int32_t mNbSlotMidiOutputs = 0;                 //     and how many the engine needs
};

// The record the process operations receive. The engine reads from it the output channels, the
// frame count, the tempo, playing flag and song position of the level-3 transport and the
// external input channels; everything else belongs to the plug-in.
using ProcessBlock = VolmaneProcessData;

// ---------------------------------------------------------------------------------------------
// Interfaces.
// ---------------------------------------------------------------------------------------------

// Callbacks the engine may call on the plug-in side.
class IProcessorHandler {
public:
    enum MessageType : int32_t { eNotice = 0, eWarning = 1, eError = 2 };

    virtual void Log(const char* inText, int32_t inMessageType) = 0;
    virtual void Dump(const void* inData, uint64_t inByteCount) = 0;
    virtual ~IProcessorHandler() = default;
};

// One engine instance. Operations are numbered in table order (see the note at the top).
class IProcessor {
public:
    // The information record is owned by the processor from here on and deleted with it.
    explicit IProcessor(Info_V6* inInfo) noexcept : mInfo(inInfo) {
        mInfoLevel3.mBlockSize = 32;
        mInfoLevel3.mInterfaceLevel = 3;
        mInfoLevel4.mBlockSize = 32;
        mInfoLevel4.mInterfaceLevel = 4;
        mInfoLevel5.mBlockSize = 32;
        mInfoLevel5.mInterfaceLevel = 5;
    }
    IProcessor(const IProcessor&) = delete;
    IProcessor& operator=(const IProcessor&) = delete;

    /* 1 */ virtual const Info& GetInfo() = 0;
    /* 2 */ virtual bool ProcessV1(const ProcessBlock* inBlock) = 0;
    /* 3 */ virtual bool SetSampleRate(const float* inRate) = 0;
    /* 4 */ virtual bool Init(IProcessorHandler* inHandler, void* inProcessData, uint32_t inIdOffset) = 0;
    /* 5 */ virtual bool Release() = 0;
    /* 6 */ virtual bool Reserved1() = 0;
    /* 7 */ virtual bool Reserved2() = 0;
    /* 8 */ virtual bool GetParameter(uint32_t inIndex, float* outValue) = 0;
    /* 9 */ virtual bool SetParameter(uint32_t inIndex, float inValue) = 0;
    /* 10 */ virtual bool GetDataParameter(uint32_t inIndex, void* outData, uint32_t* ioSize) = 0;
    /* 11 */ virtual bool SetDataParameter(uint32_t inIndex, const void* inData, uint32_t* ioSize) = 0;
    /* 12 */ virtual bool FillParameterInfo(uint32_t inIndex, ParameterInfo* ioInfo) = 0;
    /* 13 */ virtual bool GetParameterInfo(uint32_t inIndex, uint32_t* outId, ParameterInfo* ioInfo) = 0;
    /* 14 */ virtual ~IProcessor() { delete mInfo; }

    // Members the plug-in writes directly at set-up; their order up to and including mInfo is
    // part of the interface. The records of levels 3 to 5 are kept for older plug-ins only.
    Info_V2 mInfoLevel3;
    IProcessorHandler* mHandler = nullptr;
    Info_V3 mInfoLevel4;
    Info_V4 mInfoLevel5;
    Info_V6* mInfo = nullptr; // current information record, owned
};

class IProcessor_V2 : public IProcessor {
public:
    using IProcessor::IProcessor;
    /* 15 */ virtual int32_t GetInterfaceLevel() = 0;
    /* 16 */ virtual int32_t GetParameterCount() = 0;
    /* 17 */ virtual bool ProcessV2(const ProcessBlock* inBlock) = 0;
    /* 18 */ virtual bool PushMidiEvent(const uint8_t* inBytes) = 0;
    /* 19 */ virtual bool Reserved3() = 0;
    /* 20 */ virtual bool ReleaseModules() = 0;
    /* 21 */ virtual bool Reserved4() = 0;
    /* 22 */ virtual bool BeginEvents() = 0;
    /* 23 */ virtual bool EndParameters() = 0;
    /* 24 */ virtual bool GetOutputParameters(OutputParameter** outList, int32_t* outCount) = 0;
    /* 25 */ virtual bool GetOutputMessages(OutputMessage** outList, int32_t* outCount) = 0;
    /* 26 */ virtual bool GetOutputEvents(EngineMidiEvent** outList, int32_t* outCount) = 0;
    /* 27 */ virtual uint32_t GetControlBlockSize(float inRate) = 0;
};

class IProcessor_V3 : public IProcessor_V2 {
public:
    using IProcessor_V2::IProcessor_V2;
    /* 28 */ virtual bool ProcessV3(const ProcessBlock* inBlock) = 0;
};

class IProcessor_V4 : public IProcessor_V3 {
public:
    using IProcessor_V3::IProcessor_V3;
    /* 29 */ virtual bool ProcessV4(const ProcessBlock* inBlock) = 0; // levels 4 and 5
};

class IProcessor_V5 : public IProcessor_V4 {
public:
    using IProcessor_V4::IProcessor_V4;
    /* 30 */ virtual int32_t GetBlockSize() = 0;      // the record's block size plus operation 31
    /* 31 */ virtual int32_t GetExtraBlockSize() = 0;
};

class IProcessor_V6 : public IProcessor_V5 {
public:
    using IProcessor_V5::IProcessor_V5;
    /* 32 */ virtual bool ProcessV6(const ProcessBlock* inBlock) = 0; // levels 6 and 7
    /* 33 */ virtual void NotifyCacheEnter() = 0;
    /* 34 */ virtual void NotifyCacheLeave() = 0;
    /* 35 */ virtual Info_V5* GetInfoV5() = 0; // the record itself, table pointer first
};

class IProcessor_V7 : public IProcessor_V6 {
public:
    using IProcessor_V6::IProcessor_V6;
    /* 36 */ virtual bool IsAsyncLoadPending() = 0;
    /* 37 */ virtual bool FinishAsyncLoad() = 0;
};

class IProcessor_V8 : public IProcessor_V7 {
public:
    using IProcessor_V7::IProcessor_V7;
    /* 38 */ virtual bool Process(const ProcessBlock* inBlock) = 0;
};

class IProcessor_V9 : public IProcessor_V8 {
public:
    using IProcessor_V8::IProcessor_V8;
    /* 39 */ virtual Info_V6* GetInfoV6() = 0; // the record itself, table pointer first
};

inline constexpr int32_t kProcessorInterfaceLevel = 9;

// Creates processors. The three texts are read by the plug-in directly in the object.
class IProcessorFactory {
public:
    static constexpr size_t kTextSize = 256;

    IProcessorFactory() = default;
    IProcessorFactory(const IProcessorFactory&) = delete;
    IProcessorFactory& operator=(const IProcessorFactory&) = delete;

    /* 1 */ virtual int32_t GetInterfaceVersion() { return kProcessorInterfaceLevel; }
    /* 2 */ virtual IProcessor* CreateProcessor() = 0;
    /* 3 */ virtual ~IProcessorFactory() = default;

    char mVersion[kTextSize] = {};
    char mVendor[kTextSize] = {};
    char mName[kTextSize] = {};

protected:
    // Bounded copy: a text is cut at kTextSize - 1 characters and always terminated.
    static void SetText(char (&outField)[kTextSize], const char* inText) noexcept {
        std::snprintf(outField, kTextSize, "%s", inText ? inText : "");
    }
};

// The engine library's single export.
using GetProcessorFactoryFunction = IProcessorFactory* (*)();
inline constexpr const char* kGetProcessorFactoryName = "GetProcessorFactory";
inline constexpr const char* kGetPreProcessorFactoryName = "GetPreProcessorFactory";

// ---------------------------------------------------------------------------------------------
// Layout checks (x86-64, LP64).
// ---------------------------------------------------------------------------------------------

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

static_assert(sizeof(void*) == 8, "the engine interface is defined for 64-bit targets");

static_assert(sizeof(Info) == 12);
static_assert(sizeof(Info_V2) == 24);
static_assert(sizeof(Info_V3) == 28);
static_assert(sizeof(Info_V4) == 32);
static_assert(offsetof(Info_V2, mInterfaceLevel) == 20, "the level is the sixth field");
static_assert(offsetof(Info_V3, mNbAuxInputs) == 24);
static_assert(offsetof(Info_V4, mNoOutputEvents) == 28);
// From Info_V5 on the table pointer comes first and the Info part follows at offset 8.
static_assert(offsetof(Info_V6, mParameterNumber) == 8);
static_assert(offsetof(Info_V6, mInterfaceLevel) == 8 + 20);
static_assert(offsetof(Info_V6, mNoOutputEvents) == 8 + 28);
static_assert(offsetof(Info_V6, mNbMidiOutputSlots) == 8 + 32);
static_assert(offsetof(Info_V6, mMinSampleRate) == 8 + 36);
static_assert(offsetof(Info_V6, mMaxSampleRate) == 8 + 40);
static_assert(sizeof(Info_V5) == 48);
static_assert(sizeof(Info_V6) == 56);

static_assert(std::is_standard_layout_v<ParameterInfo>);
static_assert(offsetof(ParameterInfo, mMinValue) == 256);
static_assert(offsetof(ParameterInfo, mMaxValue) == 260);
static_assert(offsetof(ParameterInfo, mValueCount) == 264);
static_assert(offsetof(ParameterInfo, mReserved) == 268);
static_assert(offsetof(ParameterInfo, mKind) == 272);
static_assert(offsetof(ParameterInfo, mDataSize) == 280);
static_assert(sizeof(ParameterInfo) == 288);

static_assert(std::is_standard_layout_v<MidiEvent> && sizeof(MidiEvent) == 12);
static_assert(offsetof(MidiEvent, mOffset) == 4 && offsetof(MidiEvent, mData) == 8);
static_assert(std::is_standard_layout_v<OutputParameter> && sizeof(OutputParameter) == 12);
static_assert(offsetof(OutputParameter, mOffset) == 4 && offsetof(OutputParameter, mValue) == 8);
static_assert(std::is_standard_layout_v<OutputMessage> && sizeof(OutputMessage) == 24);
static_assert(offsetof(OutputMessage, mSize) == 8 && offsetof(OutputMessage, mData) == 16);
static_assert(sizeof(DataMessage) == sizeof(OutputMessage));
static_assert(offsetof(DataMessage, mSize) == 8 && offsetof(DataMessage, mData) == 16);
static_assert(sizeof(EngineMidiEvent) == 12);
static_assert(offsetof(EngineMidiEvent, mOffset) == 4 && offsetof(EngineMidiEvent, mSize) == 8);
static_assert(sizeof(ParameterChange) == 12 && offsetof(ParameterChange, mValue) == 8);
static_assert(sizeof(HostBlockInfo) == 16);

static_assert(std::is_standard_layout_v<VolmaneProcessData>);
static_assert(offsetof(VolmaneProcessData, mOutputs) == 16);
static_assert(offsetof(VolmaneProcessData, mInputs) == 24);
static_assert(offsetof(VolmaneProcessData, mNbInputs) == 32);
static_assert(offsetof(VolmaneProcessData, mNbOutputs) == 36);
static_assert(offsetof(VolmaneProcessData, mNbSamples) == 40);
static_assert(offsetof(VolmaneProcessData, mMidiInput) == 48);
static_assert(offsetof(VolmaneProcessData, mParameterChanges) == 64);
static_assert(offsetof(VolmaneProcessData, mDataChanges) == 80);
static_assert(offsetof(VolmaneProcessData, mOutputParameters) == 96);
static_assert(offsetof(VolmaneProcessData, mOutputMessages) == 112);
static_assert(offsetof(VolmaneProcessData, mMidiOutput) == 128);
static_assert(offsetof(VolmaneProcessData, mFeedbackStreams) == 144);
static_assert(offsetof(VolmaneProcessData, mNbFeedbackStreams) == 152);
static_assert(offsetof(VolmaneProcessData, mBlockInfoV3) == 156);
static_assert(offsetof(VolmaneProcessData, mSongPosition) == 172);
static_assert(offsetof(VolmaneProcessData, mAuxInputs) == 176);
static_assert(offsetof(VolmaneProcessData, mNbAuxInputs) == 184);
static_assert(offsetof(VolmaneProcessData, mSlotMidiOutputs) == 192);
static_assert(offsetof(VolmaneProcessData, mNbSlotMidiOutputs) == 200);
static_assert(sizeof(VolmaneProcessData) == 208);
// Tempo, playing flag and song position lie next to each other, in that order.
static_assert(offsetof(VolmaneProcessData, mBlockInfoV3) + offsetof(HostBlockInfo, mTempo) + 4 ==
              offsetof(VolmaneProcessData, mBlockInfoV3) + offsetof(HostBlockInfo, mPlaying));
static_assert(offsetof(VolmaneProcessData, mBlockInfoV3) + sizeof(HostBlockInfo) ==
              offsetof(VolmaneProcessData, mSongPosition));

// The members the plug-in writes directly, after the table pointer.
static_assert(offsetof(IProcessor, mInfoLevel3) == 8);
static_assert(offsetof(IProcessor, mHandler) == 32);
static_assert(offsetof(IProcessor, mInfoLevel4) == 40);
static_assert(offsetof(IProcessor, mInfoLevel5) == 68);
static_assert(offsetof(IProcessor, mInfo) == 104);
static_assert(sizeof(IProcessor) == 112);
static_assert(sizeof(IProcessor_V9) == sizeof(IProcessor), "versions add operations only");

static_assert(offsetof(IProcessorFactory, mVersion) == 8);
static_assert(offsetof(IProcessorFactory, mVendor) == 8 + 256);
static_assert(offsetof(IProcessorFactory, mName) == 8 + 512);
static_assert(sizeof(IProcessorFactory) == 8 + 3 * 256);

#pragma GCC diagnostic pop

} // namespace Volmane::Processor
