#pragma once
// The module's VST2 face: a VST2 effect record whose callbacks drive the module's own VST3
// plug-in object (component, processor and controller), created from the module's factory.
//
// What VST2 hosts get: parameters by index (the VST3 parameter list), parameter names, labels
// and texts, the state as an opaque chunk (the VST3 state), MIDI events (notes as VST3 events,
// controllers, channel pressure and pitch bend through the plug-in's MIDI mapping), audio
// through processReplacing, vendor and product texts, and what the product adds: the host name
// "VST2 Wrapper" for the plug-in object, "semi" for "semitone" labels under NKS hosts, the
// vendor-specific requests and the "NKSCallbacks" capability handed to the NKS integration,
// and parameter 0 re-sent on display updates under Live.
//
// Threads: the host's dispatcher and parameter calls may come from its UI thread or its audio
// thread; processReplacing from its audio thread, where nothing allocates, locks or waits.
// Parameter values set by the host reach the processor with the next block and the
// controller on the module's message thread.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>

#include "wrapperlib/src/VST3/Vst2Interface.h"

namespace Volmane::WrapperLib {

// The plug-in object's side of the VST2 face: how the wrapper hands it the VST2 host and
// reaches the NKS integration. The object answers this interface from its query when it has
// such a face.
class IVst2WrapperPeer : public Steinberg::FUnknown {
public:
    // The VST2 effect and the host's callback, given once the wrapper is set up.
    virtual void SetVst2Host(Vst2::Effect* inEffect, Vst2::HostCallback inCallback) = 0;
    // Whether an NKS host integration exists, whether the host supports NKS, and its answer to
    // a vendor-specific request.
    virtual bool HasNksNotifier() = 0;
    virtual bool HostSupportsNks() = 0;
    virtual intptr_t OnVendorSpecific(int32_t inIndex, intptr_t inValue, void* inPtr, float inOpt) = 0;
    static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(IVst2WrapperPeer, 0x566F6C6D, 0x616E6556, 0x53543250, 0x65657231)

class Vst2Wrapper;

// VSTPluginMain's work: null when the host answers 0 to the version query or the plug-in
// object cannot be made.
Vst2::Effect* CreateVst2Effect(Steinberg::IPluginFactory* inFactory, const Steinberg::TUID inClassId,
                               int32_t inUniqueId, Vst2::HostCallback inHost);

} // namespace Volmane::WrapperLib
