#include "wrapperlib/src/VST3/SingleComponentEffect.h"

#include <cstring>

namespace Volmane::WrapperLib {

using namespace Steinberg;
using namespace Steinberg::Vst;

SingleComponentEffect::SingleComponentEffect()
    : mAudioInputs(kAudio, kInput), mAudioOutputs(kAudio, kOutput), mEventInputs(kEvent, kInput),
      mEventOutputs(kEvent, kOutput)
{
    mProcessSetup.processMode = kRealtime;
    mProcessSetup.symbolicSampleSize = kSample32;
    mProcessSetup.maxSamplesPerBlock = 1024;
    mProcessSetup.sampleRate = 44100.0;
}

SingleComponentEffect::~SingleComponentEffect() = default;

AudioBus* SingleComponentEffect::AddAudioInput(const TChar* inName, SpeakerArrangement inArrangement, BusType inType,
                                               int32 inFlags)
{
    auto* bus = new AudioBus(inName, inType, inFlags, inArrangement);
    mAudioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* SingleComponentEffect::AddAudioOutput(const TChar* inName, SpeakerArrangement inArrangement, BusType inType,
                                                int32 inFlags)
{
    auto* bus = new AudioBus(inName, inType, inFlags, inArrangement);
    mAudioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::AddEventInput(const TChar* inName, int32 inChannels, BusType inType, int32 inFlags)
{
    auto* bus = new EventBus(inName, inType, inFlags, inChannels);
    mEventInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::AddEventOutput(const TChar* inName, int32 inChannels, BusType inType, int32 inFlags)
{
    auto* bus = new EventBus(inName, inType, inFlags, inChannels);
    mEventOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

void SingleComponentEffect::RemoveAllBusses()
{
    mAudioInputs.clear();
    mAudioOutputs.clear();
    mEventInputs.clear();
    mEventOutputs.clear();
}

BusList* SingleComponentEffect::GetBusList(MediaType inType, BusDirection inDirection)
{
    if (inType == kAudio)
        return inDirection == kInput ? &mAudioInputs : &mAudioOutputs;
    if (inType == kEvent)
        return inDirection == kInput ? &mEventInputs : &mEventOutputs;
    return nullptr;
}

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* inContext)
{
    return EditControllerEx1::initialize(inContext);
}

tresult PLUGIN_API SingleComponentEffect::terminate()
{
    RemoveAllBusses();
    return EditControllerEx1::terminate();
}

tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID /*outClassId*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode /*inMode*/)
{
    return kNotImplemented;
}

int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType inType, BusDirection inDirection)
{
    const BusList* list = GetBusList(inType, inDirection);
    return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType inType, BusDirection inDirection, int32 inIndex,
                                                     BusInfo& outInfo)
{
    BusList* list = GetBusList(inType, inDirection);
    if (list == nullptr || inIndex < 0 || inIndex >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    Bus* bus = list->at(static_cast<size_t>(inIndex));
    outInfo.mediaType = inType;
    outInfo.direction = inDirection;
    return bus->getInfo(outInfo) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType inType, BusDirection inDirection, int32 inIndex,
                                                      TBool inState)
{
    BusList* list = GetBusList(inType, inDirection);
    if (list == nullptr || inIndex < 0 || inIndex >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    list->at(static_cast<size_t>(inIndex))->setActive(inState);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setActive(TBool /*inState*/)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setState(IBStream* /*inState*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::getState(IBStream* /*outState*/)
{
    return kNotImplemented;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement* inInputs, int32 inInputCount,
                                                             SpeakerArrangement* inOutputs, int32 inOutputCount)
{
    // Each side that has arrangements must offer stereo in its first one.
    if (inInputCount > 0 && (inInputs == nullptr || SpeakerArr::getChannelCount(inInputs[0]) != 2))
        return kResultFalse;
    if (inOutputCount > 0 && (inOutputs == nullptr || SpeakerArr::getChannelCount(inOutputs[0]) != 2))
        return kResultFalse;
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection inDirection, int32 inIndex,
                                                            SpeakerArrangement& outArrangement)
{
    BusList* list = GetBusList(kAudio, inDirection);
    if (list == nullptr || inIndex < 0 || inIndex >= static_cast<int32>(list->size()))
        return kInvalidArgument;
    auto* bus = static_cast<AudioBus*>(list->at(static_cast<size_t>(inIndex)).get());
    outArrangement = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 inSymbolicSampleSize)
{
    return inSymbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples()
{
    return 0;
}

bool SingleComponentEffect::StoreProcessSetup(const ProcessSetup& inSetup)
{
    if (canProcessSampleSize(inSetup.symbolicSampleSize) != kResultTrue)
        return false;
    mProcessSetup = inSetup;
    return true;
}

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& inSetup)
{
    return StoreProcessSetup(inSetup) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool /*inState*/)
{
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::process(ProcessData& /*ioData*/)
{
    return kResultOk;
}

uint32 PLUGIN_API SingleComponentEffect::getTailSamples()
{
    return 0;
}

bool SingleComponentEffect::IsSelf(const IConnectionPoint* inOther) const
{
    return inOther == static_cast<const IConnectionPoint*>(this);
}

tresult PLUGIN_API SingleComponentEffect::connect(IConnectionPoint* inOther)
{
    if (IsSelf(inOther))
        return kResultOk;
    return EditControllerEx1::connect(inOther);
}

tresult PLUGIN_API SingleComponentEffect::disconnect(IConnectionPoint* inOther)
{
    if (IsSelf(inOther))
        return kResultOk;
    return EditControllerEx1::disconnect(inOther);
}

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID inIid, void** outObject)
{
    if (outObject == nullptr)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(inIid, IComponent::iid)) {
        addRef();
        *outObject = static_cast<IComponent*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(inIid, IAudioProcessor::iid)) {
        addRef();
        *outObject = static_cast<IAudioProcessor*>(this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual(inIid, IProcessContextRequirements::iid)) {
        addRef();
        *outObject = static_cast<IProcessContextRequirements*>(this);
        return kResultOk;
    }
    // One object: the host has nothing to connect.
    if (FUnknownPrivate::iidEqual(inIid, IConnectionPoint::iid)) {
        *outObject = nullptr;
        return kNoInterface;
    }
    return EditControllerEx1::queryInterface(inIid, outObject);
}

} // namespace Volmane::WrapperLib
