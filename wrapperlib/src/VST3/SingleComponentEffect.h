#pragma once
// One object that is at once the VST3 component, the audio processor and the edit controller
// (with units and program lists): the extended edit controller of the SDK plus the component
// and processor faces, with the SDK's bus lists.
//
// Component and controller being one object, the object does not answer the connection point
// (hosts then do not connect the two); a host that connects the object to itself anyway is
// accepted without the object holding a reference to itself.
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/vst/vstbus.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

namespace Volmane::WrapperLib {

class SingleComponentEffect : public Steinberg::Vst::EditControllerEx1,
                              public Steinberg::Vst::IComponent,
                              public Steinberg::Vst::IAudioProcessor,
                              public Steinberg::Vst::IProcessContextRequirements {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // --- Buses
    Steinberg::Vst::AudioBus* AddAudioInput(const Steinberg::Vst::TChar* inName, Steinberg::Vst::SpeakerArrangement inArrangement,
                                            Steinberg::Vst::BusType inType = Steinberg::Vst::kMain,
                                            Steinberg::int32 inFlags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::AudioBus* AddAudioOutput(const Steinberg::Vst::TChar* inName, Steinberg::Vst::SpeakerArrangement inArrangement,
                                             Steinberg::Vst::BusType inType = Steinberg::Vst::kMain,
                                             Steinberg::int32 inFlags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::EventBus* AddEventInput(const Steinberg::Vst::TChar* inName, Steinberg::int32 inChannels,
                                            Steinberg::Vst::BusType inType = Steinberg::Vst::kMain,
                                            Steinberg::int32 inFlags = Steinberg::Vst::BusInfo::kDefaultActive);
    Steinberg::Vst::EventBus* AddEventOutput(const Steinberg::Vst::TChar* inName, Steinberg::int32 inChannels,
                                             Steinberg::Vst::BusType inType = Steinberg::Vst::kMain,
                                             Steinberg::int32 inFlags = Steinberg::Vst::BusInfo::kDefaultActive);
    void RemoveAllBusses();

    // --- IPluginBase (both faces)
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* inContext) override;
    Steinberg::tresult PLUGIN_API terminate() override;

    // --- IComponent
    Steinberg::tresult PLUGIN_API getControllerClassId(Steinberg::TUID outClassId) override;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode inMode) override;
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType inType, Steinberg::Vst::BusDirection inDirection) override;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType inType, Steinberg::Vst::BusDirection inDirection,
                                             Steinberg::int32 inIndex, Steinberg::Vst::BusInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) override;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType inType, Steinberg::Vst::BusDirection inDirection,
                                              Steinberg::int32 inIndex, Steinberg::TBool inState) override;
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool inState) override;
    // The component's and the controller's state are one state: these serve both faces.
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* inState) override;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* outState) override;

    // --- IAudioProcessor
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inInputs, Steinberg::int32 inInputCount,
                                                     Steinberg::Vst::SpeakerArrangement* inOutputs,
                                                     Steinberg::int32 inOutputCount) override;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection inDirection, Steinberg::int32 inIndex,
                                                    Steinberg::Vst::SpeakerArrangement& outArrangement) override;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 inSymbolicSampleSize) override;
    Steinberg::uint32 PLUGIN_API getLatencySamples() override;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& inSetup) override;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool inState) override;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& ioData) override;
    Steinberg::uint32 PLUGIN_API getTailSamples() override;

    // --- IProcessContextRequirements
    Steinberg::uint32 PLUGIN_API getProcessContextRequirements() override { return mProcessContextRequirements; }

    // --- IConnectionPoint: the object itself is accepted as its own peer.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* inOther) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* inOther) override;

    // --- FUnknown: one reference count for every face.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID inIid, void** outObject) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return EditControllerEx1::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return EditControllerEx1::release(); }

    const Steinberg::Vst::ProcessSetup& GetProcessSetup() const { return mProcessSetup; }
    // The lists (tests and the plug-in object's set-up).
    Steinberg::Vst::BusList& GetAudioInputs() { return mAudioInputs; }
    Steinberg::Vst::BusList& GetAudioOutputs() { return mAudioOutputs; }
    Steinberg::Vst::BusList& GetEventInputs() { return mEventInputs; }
    Steinberg::Vst::BusList& GetEventOutputs() { return mEventOutputs; }

protected:
    // Stores a set-up the SDK accepts (32-bit samples); false for another sample size.
    bool StoreProcessSetup(const Steinberg::Vst::ProcessSetup& inSetup);
    Steinberg::Vst::BusList* GetBusList(Steinberg::Vst::MediaType inType, Steinberg::Vst::BusDirection inDirection);

    Steinberg::Vst::ProcessSetup mProcessSetup{};
    Steinberg::uint32 mProcessContextRequirements = 0;

private:
    bool IsSelf(const Steinberg::Vst::IConnectionPoint* inOther) const;

    Steinberg::Vst::BusList mAudioInputs;
    Steinberg::Vst::BusList mAudioOutputs;
    Steinberg::Vst::BusList mEventInputs;
    Steinberg::Vst::BusList mEventOutputs;
};

} // namespace Volmane::WrapperLib
