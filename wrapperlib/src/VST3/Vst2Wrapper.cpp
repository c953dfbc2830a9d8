#include "wrapperlib/src/VST3/Vst2Wrapper.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <unordered_map>

#include <juce_events/juce_events.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/common/memorystream.h>

#include "basictools/CLog.h"
#include "wrapperlib/src/Params/VstParam.h"
#include "wrapperlib/src/VST3/GuiLibrary.h"
#include "wrapperlib/src/VST3/HostIdentification.h"
#include "wrapperlib/src/VolmaneProcessor/PlugInsMixer.h"

namespace Volmane::WrapperLib {

DEF_CLASS_IID(IVst2WrapperPeer)

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr const char* kCategory = "vst2";
constexpr int32 kMaxEvents = 1024;
constexpr int32 kMaxParamQueues = 256;
constexpr int32 kMaxPointsPerQueue = 64;
// The controller hears of host values on the message thread, at this period.
constexpr int kControllerSyncMs = 30;

// A face of an object, with one reference of its own; null when the object has no such face.
template <class Interface>
IPtr<Interface> Query(FUnknown* inObject)
{
    Interface* face = nullptr;
    if (inObject == nullptr || inObject->queryInterface(Interface::iid, reinterpret_cast<void**>(&face)) != kResultOk ||
        face == nullptr)
        return nullptr;
    return owned(face);
}

// UTF-8 cut to at most inMaxBytes bytes on a character boundary, then copied with its zero.
void CopyText(char* outText, const std::string& inText, size_t inMaxBytes)
{
    size_t length = std::min(inText.size(), inMaxBytes);
    while (length > 0 && length < inText.size() && (static_cast<unsigned char>(inText[length]) & 0xC0) == 0x80)
        --length;
    std::memcpy(outText, inText.data(), length);
    outText[length] = '\0';
}

// Host-side event list and parameter changes: fixed capacities, nothing allocated once made.
class EventList : public IEventList {
public:
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, IEventList::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            *outObject = static_cast<IEventList*>(this);
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getEventCount() override { return mCount; }
    tresult PLUGIN_API getEvent(int32 inIndex, Event& outEvent) override
    {
        if (inIndex < 0 || inIndex >= mCount)
            return kInvalidArgument;
        outEvent = mEvents[static_cast<size_t>(inIndex)];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent(Event& inEvent) override
    {
        if (mCount >= kMaxEvents)
            return kResultFalse;
        mEvents[static_cast<size_t>(mCount++)] = inEvent;
        return kResultOk;
    }
    void Clear() { mCount = 0; }

    int32 mCount = 0;
    std::array<Event, kMaxEvents> mEvents{};
};

class ParamQueue : public IParamValueQueue {
public:
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, IParamValueQueue::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            *outObject = static_cast<IParamValueQueue*>(this);
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    ParamID PLUGIN_API getParameterId() override { return mId; }
    int32 PLUGIN_API getPointCount() override { return mCount; }
    tresult PLUGIN_API getPoint(int32 inIndex, int32& outOffset, Vst::ParamValue& outValue) override
    {
        if (inIndex < 0 || inIndex >= mCount)
            return kInvalidArgument;
        outOffset = mOffsets[static_cast<size_t>(inIndex)];
        outValue = mValues[static_cast<size_t>(inIndex)];
        return kResultOk;
    }
    tresult PLUGIN_API addPoint(int32 inOffset, Vst::ParamValue inValue, int32& outIndex) override
    {
        // Points stay in time order; a point at the same offset as the last replaces it.
        if (mCount > 0 && mOffsets[static_cast<size_t>(mCount - 1)] >= inOffset) {
            mValues[static_cast<size_t>(mCount - 1)] = inValue;
            outIndex = mCount - 1;
            return kResultOk;
        }
        if (mCount >= kMaxPointsPerQueue)
            return kResultFalse;
        mOffsets[static_cast<size_t>(mCount)] = inOffset;
        mValues[static_cast<size_t>(mCount)] = inValue;
        outIndex = mCount++;
        return kResultOk;
    }

    ParamID mId = 0;
    int32 mCount = 0;
    std::array<int32, kMaxPointsPerQueue> mOffsets{};
    std::array<Vst::ParamValue, kMaxPointsPerQueue> mValues{};
};

class ParameterChanges : public IParameterChanges {
public:
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, IParameterChanges::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            *outObject = static_cast<IParameterChanges*>(this);
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int32 PLUGIN_API getParameterCount() override { return mCount; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 inIndex) override
    {
        return inIndex >= 0 && inIndex < mCount ? &mQueues[static_cast<size_t>(inIndex)] : nullptr;
    }
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& inId, int32& outIndex) override
    {
        for (int32 i = 0; i < mCount; ++i) {
            if (mQueues[static_cast<size_t>(i)].mId == inId) {
                outIndex = i;
                return &mQueues[static_cast<size_t>(i)];
            }
        }
        if (mCount >= kMaxParamQueues)
            return nullptr;
        ParamQueue& queue = mQueues[static_cast<size_t>(mCount)];
        queue.mId = inId;
        queue.mCount = 0;
        outIndex = mCount++;
        return &queue;
    }
    void Add(ParamID inId, int32 inOffset, double inValue)
    {
        int32 index = 0;
        if (IParamValueQueue* queue = addParameterData(inId, index))
            queue->addPoint(inOffset, inValue, index);
    }
    void Clear() { mCount = 0; }

    int32 mCount = 0;
    std::array<ParamQueue, kMaxParamQueues> mQueues{};
};

} // namespace

class Vst2Wrapper : public IComponentHandler, public IHostApplication, private juce::Timer {
public:
    Vst2Wrapper(Vst2::HostCallback inHost, int32_t inUniqueId) : mHost(inHost)
    {
        std::memset(&mEffect, 0, sizeof(mEffect));
        mEffect.magic = Vst2::kEffectMagic;
        mEffect.dispatcher = &Dispatcher;
        mEffect.process = &ProcessAccumulating;
        mEffect.setParameter = &SetParameter;
        mEffect.getParameter = &GetParameter;
        mEffect.processReplacing = &ProcessReplacing;
        mEffect.object = this;
        mEffect.uniqueID = inUniqueId;
        mEffect.ioRatio = 1.0f;
        mEffect.numPrograms = 1;
    }
    ~Vst2Wrapper() override { stopTimer(); }

    bool Open(IPluginFactory* inFactory, const TUID inClassId);
    void Close();
    Vst2::Effect* GetEffect() { return &mEffect; }

    // --- FUnknown: the wrapper owns itself until the host closes the effect.
    tresult PLUGIN_API queryInterface(const TUID inIid, void** outObject) override
    {
        if (FUnknownPrivate::iidEqual(inIid, IComponentHandler::iid)) {
            *outObject = static_cast<IComponentHandler*>(this);
            return kResultOk;
        }
        if (FUnknownPrivate::iidEqual(inIid, IHostApplication::iid) || FUnknownPrivate::iidEqual(inIid, FUnknown::iid)) {
            *outObject = static_cast<IHostApplication*>(this);
            return kResultOk;
        }
        *outObject = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // --- IHostApplication: the plug-in object recognises its VST2 wrapper by this name.
    tresult PLUGIN_API getName(String128 outName) override
    {
        if (mHostProduct.empty())
            return kResultFalse;
        CopyToString128(kVst2WrapperHostName, outName);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(TUID /*inCid*/, TUID /*inIid*/, void** outObject) override
    {
        *outObject = nullptr;
        return kResultFalse;
    }

    // --- IComponentHandler: the plug-in's edits become the host's automation.
    tresult PLUGIN_API beginEdit(ParamID inId) override
    {
        const int32 index = IndexOf(inId);
        if (index >= 0)
            CallHost(Vst2::eHostBeginEdit, index, 0, nullptr, 0.0f);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit(ParamID inId, Vst::ParamValue inValue) override
    {
        const int32 index = IndexOf(inId);
        if (index < 0)
            return kResultFalse;
        mValues[static_cast<size_t>(index)].store(static_cast<float>(inValue));
        MarkDirty(mProcessorDirty, index);
        CallHost(Vst2::eHostAutomate, index, 0, nullptr, static_cast<float>(inValue));
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(ParamID inId) override
    {
        const int32 index = IndexOf(inId);
        if (index >= 0)
            CallHost(Vst2::eHostEndEdit, index, 0, nullptr, 0.0f);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent(int32 inFlags) override
    {
        if ((inFlags & kParamValuesChanged) != 0) {
            for (size_t i = 0; i < mIds.size(); ++i)
                mValues[i].store(static_cast<float>(mController->getParamNormalized(mIds[i])));
            UpdateDisplay();
        }
        if ((inFlags & (kLatencyChanged | kIoChanged)) != 0)
            CallHost(Vst2::eHostIOChanged, 0, 0, nullptr, 0.0f);
        return kResultOk;
    }

private:
    static Vst2Wrapper* Of(Vst2::Effect* inEffect) { return static_cast<Vst2Wrapper*>(inEffect->object); }
    static intptr_t Dispatcher(Vst2::Effect* inEffect, int32_t inOpcode, int32_t inIndex, intptr_t inValue, void* inPtr,
                               float inOpt)
    {
        Vst2Wrapper* wrapper = inEffect ? Of(inEffect) : nullptr;
        return wrapper ? wrapper->Dispatch(inOpcode, inIndex, inValue, inPtr, inOpt) : 0;
    }
    static void ProcessReplacing(Vst2::Effect* inEffect, float** inInputs, float** outOutputs, int32_t inFrames)
    {
        Of(inEffect)->Process(inInputs, outOutputs, inFrames, false);
    }
    static void ProcessAccumulating(Vst2::Effect* inEffect, float** inInputs, float** outOutputs, int32_t inFrames)
    {
        Of(inEffect)->Process(inInputs, outOutputs, inFrames, true);
    }
    static void SetParameter(Vst2::Effect* inEffect, int32_t inIndex, float inValue)
    {
        Of(inEffect)->Set(inIndex, inValue);
    }
    static float GetParameter(Vst2::Effect* inEffect, int32_t inIndex) { return Of(inEffect)->Get(inIndex); }

    intptr_t Dispatch(int32_t inOpcode, int32_t inIndex, intptr_t inValue, void* inPtr, float inOpt);
    void Process(float** inInputs, float** outOutputs, int32_t inFrames, bool inAccumulate);
    // Outputs are written from inOutputStart on (the sub-block's start, or 0 for a scratch).
    void ProcessSubBlock(float** inInputs, float** outOutputs, int32_t inStart, int32_t inFrames, bool inFirst,
                         int32_t inOutputStart);
    void Set(int32_t inIndex, float inValue)
    {
        if (inIndex < 0 || static_cast<size_t>(inIndex) >= mValues.size())
            return;
        mValues[static_cast<size_t>(inIndex)].store(std::clamp(inValue, 0.0f, 1.0f));
        MarkDirty(mProcessorDirty, inIndex);
        MarkDirty(mControllerDirty, inIndex);
    }
    float Get(int32_t inIndex) const
    {
        return inIndex >= 0 && static_cast<size_t>(inIndex) < mValues.size() ? mValues[static_cast<size_t>(inIndex)].load()
                                                                             : 0.0f;
    }
    static void MarkDirty(std::vector<std::atomic<uint64_t>>& ioWords, int32_t inIndex)
    {
        ioWords[static_cast<size_t>(inIndex) / 64].fetch_or(uint64_t(1) << (static_cast<uint32_t>(inIndex) % 64));
    }
    int32 IndexOf(ParamID inId) const
    {
        const auto found = mIndexOfId.find(inId);
        return found == mIndexOfId.end() ? -1 : found->second;
    }
    intptr_t CallHost(int32_t inOpcode, int32_t inIndex, intptr_t inValue, void* inPtr, float inOpt)
    {
        return mHost ? mHost(&mEffect, inOpcode, inIndex, inValue, inPtr, inOpt) : 0;
    }
    void ProcessEvents(const Vst2::Events* inEvents);
    void UpdateDisplay();
    void Resume();
    void Suspend();
    std::string ParamTitle(int32_t inIndex, bool inUnits);
    // The controller hears of the host's values on the message thread.
    void timerCallback() override;

    Vst2::Effect mEffect;
    Vst2::HostCallback mHost;
    std::string mHostProduct;
    std::string mClassName;
    std::string mVendor;
    IPtr<IComponent> mComponent;
    IPtr<IAudioProcessor> mProcessor;
    IPtr<IEditController> mController;
    IPtr<IMidiMapping> mMidiMapping;
    IPtr<IVst2WrapperPeer> mPeer;
    std::vector<ParamID> mIds;
    std::unordered_map<ParamID, int32> mIndexOfId;
    std::vector<std::atomic<float>> mValues;
    std::vector<std::atomic<uint64_t>> mProcessorDirty;
    std::vector<std::atomic<uint64_t>> mControllerDirty;
    float mSampleRate = 44100.0f;
    int32 mBlockSize = 1024;
    bool mActive = false;
    int32 mInputChannels = 0;
    std::vector<char> mChunk;
    // The audio thread's records.
    EventList mEvents;
    EventList mBlockEvents;
    ParameterChanges mChanges;
    ProcessContext mContext{};
    AudioBusBuffers mInputBus{};
    AudioBusBuffers mOutputBus{};
    std::array<float*, 2> mOutputChannels{};
    std::array<float*, 2> mInputPointers{};
    // The accumulating call's own output, sized when processing starts.
    std::vector<float> mAccumulate[2];
    TUID mClassId{};
};

bool Vst2Wrapper::Open(IPluginFactory* inFactory, const TUID inClassId)
{
    if (inFactory == nullptr)
        return false;
    std::memcpy(mClassId, inClassId, sizeof(TUID));
    PFactoryInfo factoryInfo;
    if (inFactory->getFactoryInfo(&factoryInfo) == kResultOk)
        mVendor = factoryInfo.vendor;
    for (int32 i = 0; i < inFactory->countClasses(); ++i) {
        PClassInfo info;
        if (inFactory->getClassInfo(i, &info) == kResultOk && std::memcmp(info.cid, inClassId, sizeof(TUID)) == 0)
            mClassName.assign(info.name, strnlen(info.name, sizeof(info.name)));
    }
    IComponent* component = nullptr;
    if (inFactory->createInstance(reinterpret_cast<FIDString>(inClassId), IComponent::iid,
                                  reinterpret_cast<void**>(&component)) != kResultOk ||
        component == nullptr)
        return false;
    mComponent = owned(component);
    mProcessor = Query<IAudioProcessor>(mComponent);
    mController = Query<IEditController>(mComponent);
    mMidiMapping = Query<IMidiMapping>(mComponent);
    if (!mProcessor || !mController)
        return false;

    char product[256] = {};
    if (CallHost(Vst2::eHostGetProductString, 0, 0, product, 0.0f) != 0)
        mHostProduct.assign(product, strnlen(product, sizeof(product)));
    if (mComponent->initialize(static_cast<IHostApplication*>(this)) != kResultOk)
        return false;
    mController->initialize(static_cast<IHostApplication*>(this));
    mController->setComponentHandler(this);

    mPeer = Query<IVst2WrapperPeer>(mComponent);
    if (mPeer)
        mPeer->SetVst2Host(&mEffect, mHost);
    // The editor: NKS hosts are asked for a view first; there is none without the editor.
    if (CallHost(Vst2::eHostCanDo, 0, 0, const_cast<char*>("NIMKPIVendorSpecificCallbacks"), 0.0f) > 0) {
        if (IPlugView* view = mController->createView(ViewType::kEditor))
            view->release();
    }

    const int32 count = mController->getParameterCount();
    mIds.reserve(static_cast<size_t>(std::max(count, 0)));
    mValues = std::vector<std::atomic<float>>(static_cast<size_t>(std::max(count, 0)));
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        mController->getParameterInfo(i, info);
        mIds.push_back(info.id);
        mIndexOfId[info.id] = i;
        mValues[static_cast<size_t>(i)].store(static_cast<float>(mController->getParamNormalized(info.id)));
    }
    mProcessorDirty = std::vector<std::atomic<uint64_t>>((mIds.size() + 63) / 64);
    mControllerDirty = std::vector<std::atomic<uint64_t>>((mIds.size() + 63) / 64);

    mInputChannels = 0;
    for (int32 bus = 0; bus < mComponent->getBusCount(kAudio, kInput); ++bus) {
        BusInfo info{};
        if (mComponent->getBusInfo(kAudio, kInput, bus, info) == kResultOk)
            mInputChannels += info.channelCount;
    }
    mInputChannels = std::min(mInputChannels, 2);
    mEffect.numParams = count;
    mEffect.numInputs = mInputChannels;
    mEffect.numOutputs = 2;
    mEffect.flags = Vst2::eFlagCanReplacing | Vst2::eFlagProgramChunks | Vst2::eFlagIsSynth;
    mEffect.version = 1134;
    GuiLibrary::CallOnMessageThread([this] { startTimer(kControllerSyncMs); });
    return true;
}

void Vst2Wrapper::Close()
{
    if (mActive)
        Suspend();
    GuiLibrary::CallOnMessageThread([this] { stopTimer(); });
    if (mController)
        mController->setComponentHandler(nullptr);
    if (mComponent)
        mComponent->terminate();
    mPeer = nullptr;
    mMidiMapping = nullptr;
    mController = nullptr;
    mProcessor = nullptr;
    mComponent = nullptr;
}

void Vst2Wrapper::timerCallback()
{
    for (size_t word = 0; word < mControllerDirty.size(); ++word) {
        uint64_t bits = mControllerDirty[word].exchange(0);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const size_t index = word * 64 + static_cast<size_t>(bit);
            if (index < mIds.size() && mController)
                mController->setParamNormalized(mIds[index], mValues[index].load());
        }
    }
}

void Vst2Wrapper::UpdateDisplay()
{
    // Live re-reads a plug-in's parameters only after it saw parameter 0 move.
    if (mHostProduct.find("Live") != std::string::npos && !mIds.empty()) {
        const double value = mValues[0].load();
        beginEdit(mIds[0]);
        performEdit(mIds[0], 1.0 - value);
        performEdit(mIds[0], value);
        endEdit(mIds[0]);
    }
    CallHost(Vst2::eHostUpdateDisplay, 0, 0, nullptr, 0.0f);
}

void Vst2Wrapper::Resume()
{
    ProcessSetup setup{};
    setup.processMode = kRealtime;
    setup.symbolicSampleSize = kSample32;
    setup.maxSamplesPerBlock = mBlockSize;
    setup.sampleRate = mSampleRate;
    mProcessor->setupProcessing(setup);
    for (std::vector<float>& channel : mAccumulate)
        channel.assign(static_cast<size_t>(mBlockSize), 0.0f);
    mComponent->setActive(true);
    mProcessor->setProcessing(true);
    mActive = true;
}

void Vst2Wrapper::Suspend()
{
    mProcessor->setProcessing(false);
    mComponent->setActive(false);
    mActive = false;
}

std::string Vst2Wrapper::ParamTitle(int32_t inIndex, bool inUnits)
{
    ParameterInfo info{};
    if (inIndex < 0 || mController->getParameterInfo(inIndex, info) != kResultOk)
        return {};
    return FromString128(inUnits ? info.units : info.title);
}

intptr_t Vst2Wrapper::Dispatch(int32_t inOpcode, int32_t inIndex, intptr_t inValue, void* inPtr, float inOpt)
{
    auto* text = static_cast<char*>(inPtr);
    switch (inOpcode) {
    case Vst2::eOpen:
        return 0;
    case Vst2::eClose:
        Close();
        delete this;
        return 1;
    case Vst2::eGetProgram:
        return 0;
    case Vst2::eGetProgramName:
    case Vst2::eGetProgramNameIndexed:
        if (text)
            CopyText(text, "Default", Vst2::kMaxProgramNameLength);
        return 1;
    case Vst2::eGetParamLabel: {
        if (!text)
            return 0;
        std::string units = ParamTitle(inIndex, true);
        if (mPeer && mPeer->HasNksNotifier() && mPeer->HostSupportsNks() && units.find("semitone") != std::string::npos)
            units = "semi";
        CopyText(text, units, Vst2::kMaxParamTextLength);
        return 0;
    }
    case Vst2::eGetParamDisplay: {
        if (!text || inIndex < 0 || static_cast<size_t>(inIndex) >= mIds.size())
            return 0;
        String128 display{};
        mController->getParamStringByValue(mIds[static_cast<size_t>(inIndex)], mValues[static_cast<size_t>(inIndex)].load(),
                                           display);
        CopyText(text, FromString128(display), Vst2::kMaxParamTextLength);
        return 0;
    }
    case Vst2::eGetParamName:
        if (text)
            CopyText(text, ParamTitle(inIndex, false), Vst2::kMaxParamTextLength);
        return 0;
    case Vst2::eSetSampleRate:
        mSampleRate = inOpt;
        return 0;
    case Vst2::eSetBlockSize:
        mBlockSize = static_cast<int32>(std::clamp<intptr_t>(inValue, 1, PlugInsMixer::kMaxBlockSize));
        return 0;
    case Vst2::eMainsChanged:
        if (inValue != 0 && !mActive)
            Resume();
        else if (inValue == 0 && mActive)
            Suspend();
        return 0;
    case Vst2::eGetChunk: {
        if (!inPtr)
            return 0;
        // Values the host set since the controller's last update belong in the chunk.
        GuiLibrary::CallOnMessageThread([this] { timerCallback(); });
        MemoryStream stream;
        if (mComponent->getState(&stream) != kResultOk)
            return 0;
        mChunk.assign(stream.getData(), stream.getData() + stream.getSize());
        *static_cast<void**>(inPtr) = mChunk.data();
        return static_cast<intptr_t>(mChunk.size());
    }
    case Vst2::eSetChunk: {
        if (!inPtr || inValue <= 0)
            return 0;
        MemoryStream stream(inPtr, static_cast<TSize>(inValue));
        const bool ok = mComponent->setState(&stream) == kResultOk;
        if (ok)
            restartComponent(kParamValuesChanged);
        return ok ? 1 : 0;
    }
    case Vst2::eProcessEvents:
        ProcessEvents(static_cast<const Vst2::Events*>(inPtr));
        return 1;
    case Vst2::eCanBeAutomated: {
        ParameterInfo info{};
        return inIndex >= 0 && mController->getParameterInfo(inIndex, info) == kResultOk &&
                       (info.flags & ParameterInfo::kCanAutomate) != 0
                   ? 1
                   : 0;
    }
    case Vst2::eString2Parameter: {
        if (!text || inIndex < 0 || static_cast<size_t>(inIndex) >= mIds.size())
            return 0;
        String128 value{};
        CopyToString128(text, value);
        Vst::ParamValue normalised = 0.0;
        if (mController->getParamValueByString(mIds[static_cast<size_t>(inIndex)], value, normalised) != kResultOk)
            return 0;
        Set(inIndex, static_cast<float>(normalised));
        return 1;
    }
    case Vst2::eGetPlugCategory:
        return Vst2::kCategorySynth;
    case Vst2::eGetEffectName:
    case Vst2::eGetProductString:
        if (text)
            CopyText(text, mClassName, Vst2::kMaxNameLength - 1);
        return text ? 1 : 0;
    case Vst2::eGetVendorString:
        if (text)
            CopyText(text, mVendor, Vst2::kMaxNameLength - 1);
        return text ? 1 : 0;
    case Vst2::eGetVendorVersion:
        return mEffect.version;
    case Vst2::eVendorSpecific: {
        const bool sdkRequest = inIndex == Vst2::FourCharacters('s', 't', 'C', 'A') ||
                                inIndex == Vst2::FourCharacters('s', 't', 'C', 'a');
        if (sdkRequest && inValue == Vst2::FourCharacters('F', 'U', 'I', 'D') && inPtr) {
            std::memcpy(inPtr, mClassId, sizeof(TUID));
            return 1;
        }
        if (sdkRequest && inValue == Vst2::FourCharacters('W', 'h', 'e', 'e'))
            return 0; // the editor's wheel: no editor
        return mPeer && mPeer->HasNksNotifier() ? mPeer->OnVendorSpecific(inIndex, inValue, inPtr, inOpt) : 0;
    }
    case Vst2::eCanDo: {
        if (!text)
            return 0;
        for (const char* capability : {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo"})
            if (strcasecmp(text, capability) == 0)
                return 1;
        if (std::strcmp(text, "NKSCallbacks") == 0)
            return mPeer && mPeer->HasNksNotifier() ? 1 : 0;
        return 0;
    }
    case Vst2::eGetTailSize:
        return static_cast<intptr_t>(mProcessor->getTailSamples());
    case Vst2::eGetVstVersion:
        return Vst2::kVstVersion;
    case Vst2::eStartProcess:
        mProcessor->setProcessing(true);
        return 0;
    case Vst2::eStopProcess:
        mProcessor->setProcessing(false);
        return 0;
    case Vst2::eSetProcessPrecision:
        return inValue == 0 ? 1 : 0;
    case Vst2::eGetNumMidiInputChannels:
        return 16;
    case Vst2::eGetNumMidiOutputChannels:
        return 0;
    default:
        return 0;
    }
}

void Vst2Wrapper::ProcessEvents(const Vst2::Events* inEvents)
{
    if (inEvents == nullptr)
        return;
    for (int32_t i = 0; i < inEvents->numEvents; ++i) {
        const Vst2::Event* generic = inEvents->events[i];
        if (generic == nullptr || generic->type != Vst2::eMidiEventType)
            continue;
        const auto* midi = reinterpret_cast<const Vst2::MidiEvent*>(generic);
        const uint8_t status = static_cast<uint8_t>(midi->midiData[0]) & 0xF0;
        const int16 channel = static_cast<int16>(static_cast<uint8_t>(midi->midiData[0]) & 0x0F);
        const uint8_t data1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const uint8_t data2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        Event event{};
        event.busIndex = 0;
        event.sampleOffset = std::max(midi->deltaFrames, 0);
        if (status == 0x90 && data2 > 0) {
            event.type = Event::kNoteOnEvent;
            event.noteOn = {channel, static_cast<int16>(data1), 0.0f, data2 / 127.0f, 0, -1};
            mEvents.addEvent(event);
        } else if (status == 0x80 || status == 0x90) {
            event.type = Event::kNoteOffEvent;
            event.noteOff = {channel, static_cast<int16>(data1), data2 / 127.0f, -1, 0.0f};
            mEvents.addEvent(event);
        } else if (status == 0xA0) {
            event.type = Event::kPolyPressureEvent;
            event.polyPressure = {channel, static_cast<int16>(data1), data2 / 127.0f, -1};
            mEvents.addEvent(event);
        } else if (mMidiMapping && (status == 0xB0 || status == 0xD0 || status == 0xE0)) {
            CtrlNumber controller = data1;
            double value = data2 / 127.0;
            if (status == 0xD0) {
                controller = kAfterTouch;
                value = data1 / 127.0;
            } else if (status == 0xE0) {
                controller = kPitchBend;
                value = ((data2 << 7) | data1) / 16383.0;
            }
            ParamID id = 0;
            if (mMidiMapping->getMidiControllerAssignment(0, channel, controller, id) == kResultOk)
                mChanges.Add(id, event.sampleOffset, value);
        }
    }
}

void Vst2Wrapper::Process(float** inInputs, float** outOutputs, int32_t inFrames, bool inAccumulate)
{
    if (outOutputs == nullptr || inFrames <= 0)
        return;
    if (!mActive) {
        if (!inAccumulate)
            for (int32 c = 0; c < 2; ++c)
                if (outOutputs[c])
                    std::memset(outOutputs[c], 0, static_cast<size_t>(inFrames) * sizeof(float));
        return;
    }
    // The host's values since the last block, at its start.
    for (size_t word = 0; word < mProcessorDirty.size(); ++word) {
        uint64_t bits = mProcessorDirty[word].exchange(0);
        while (bits != 0) {
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            const size_t index = word * 64 + static_cast<size_t>(bit);
            if (index < mIds.size())
                mChanges.Add(mIds[index], 0, mValues[index].load());
        }
    }
    // The host's transport.
    mContext.sampleRate = mSampleRate;
    mContext.state = 0;
    if (const auto* time = reinterpret_cast<const Vst2::TimeInfo*>(
            CallHost(Vst2::eHostGetTime, 0, Vst2::eTempoValid | Vst2::ePpqPosValid | Vst2::eTimeSigValid, nullptr, 0.0f))) {
        mContext.projectTimeSamples = static_cast<TSamples>(time->samplePos);
        if ((time->flags & Vst2::eTempoValid) != 0) {
            mContext.tempo = time->tempo;
            mContext.state |= ProcessContext::kTempoValid;
        }
        if ((time->flags & Vst2::ePpqPosValid) != 0) {
            mContext.projectTimeMusic = time->ppqPos;
            mContext.state |= ProcessContext::kProjectTimeMusicValid;
        }
        if ((time->flags & Vst2::eTransportPlaying) != 0)
            mContext.state |= ProcessContext::kPlaying;
    }
    // Hosts may call with more samples than they promised; the plug-in gets blocks it accepts.
    for (int32 start = 0; start < inFrames; start += mBlockSize) {
        const int32 frames = std::min(mBlockSize, inFrames - start);
        if (!inAccumulate) {
            ProcessSubBlock(inInputs, outOutputs, start, frames, start == 0, start);
            continue;
        }
        // The old accumulating call adds the plug-in's output to what the buffers hold.
        float* scratch[2] = {mAccumulate[0].data(), mAccumulate[1].data()};
        ProcessSubBlock(inInputs, scratch, start, frames, start == 0, 0);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; outOutputs[c] && i < frames; ++i)
                outOutputs[c][start + i] += scratch[c][i];
    }
    mEvents.Clear();
    mContext.projectTimeSamples += inFrames;
}

void Vst2Wrapper::ProcessSubBlock(float** inInputs, float** outOutputs, int32_t inStart, int32_t inFrames, bool inFirst,
                                  int32_t inOutputStart)
{
    mBlockEvents.Clear();
    for (int32 i = 0; i < mEvents.mCount; ++i) {
        Event event = mEvents.mEvents[static_cast<size_t>(i)];
        if (event.sampleOffset < inStart || event.sampleOffset >= inStart + inFrames)
            continue;
        event.sampleOffset -= inStart;
        mBlockEvents.addEvent(event);
    }
    for (int32 c = 0; c < 2; ++c)
        mOutputChannels[static_cast<size_t>(c)] = outOutputs[c] ? outOutputs[c] + inOutputStart : nullptr;
    mOutputBus.numChannels = 2;
    mOutputBus.channelBuffers32 = mOutputChannels.data();
    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.numSamples = inFrames;
    data.numOutputs = 1;
    data.outputs = &mOutputBus;
    data.numInputs = 0;
    if (mInputChannels > 0 && inInputs) {
        for (int32 c = 0; c < 2; ++c)
            mInputPointers[static_cast<size_t>(c)] = c < mInputChannels && inInputs[c] ? inInputs[c] + inStart : nullptr;
        mInputBus.numChannels = mInputChannels;
        mInputBus.channelBuffers32 = mInputPointers.data();
        data.numInputs = 1;
        data.inputs = &mInputBus;
    }
    data.inputParameterChanges = inFirst ? &mChanges : nullptr;
    data.inputEvents = &mBlockEvents;
    data.processContext = &mContext;
    mProcessor->process(data);
    if (inFirst)
        mChanges.Clear();
}

Vst2::Effect* CreateVst2Effect(IPluginFactory* inFactory, const TUID inClassId, int32_t inUniqueId,
                               Vst2::HostCallback inHost)
{
    if (inHost == nullptr || inHost(nullptr, Vst2::eHostVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    auto* wrapper = new Vst2Wrapper(inHost, inUniqueId);
    if (!wrapper->Open(inFactory, inClassId)) {
        CLog::LogText(kCategory, LOG_ERROR, "The VST2 effect could not be created");
        wrapper->Close();
        GuiLibrary::CallOnMessageThread([wrapper] { delete wrapper; });
        return nullptr;
    }
    return wrapper->GetEffect();
}

} // namespace Volmane::WrapperLib
