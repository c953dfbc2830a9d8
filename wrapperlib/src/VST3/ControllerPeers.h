#pragma once
// What the controller services ask of the plug-in's other parts, each through a narrow face
// the plug-in object sets on them. Every face may be absent: the services then run without it,
// log once that it is missing, and never pretend the work was done.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/vst/vsttypes.h>

namespace Steinberg::Vst {
class EditController;
}

namespace Volmane::WrapperLib {

class PlugInsManager;
class ProcessDataManager;

// The host's side of an edit: the edit controller's beginEdit / performEdit / endEdit towards
// the host's component handler (answering kResultFalse when the host gave none).
class IHostEditSink {
public:
    virtual ~IHostEditSink() = default;
    virtual Steinberg::tresult BeginEdit(Steinberg::Vst::ParamID inId) = 0;
    virtual Steinberg::tresult PerformEdit(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue) = 0;
    virtual Steinberg::tresult EndEdit(Steinberg::Vst::ParamID inId) = 0;
};

// The plug-in object's own edit controller as the sink.
class EditControllerHostSink : public IHostEditSink {
public:
    explicit EditControllerHostSink(Steinberg::Vst::EditController& inController) : mController(inController) {}
    Steinberg::tresult BeginEdit(Steinberg::Vst::ParamID inId) override;
    Steinberg::tresult PerformEdit(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue) override;
    Steinberg::tresult EndEdit(Steinberg::Vst::ParamID inId) override;

private:
    Steinberg::Vst::EditController& mController;
};

// The engines' side: the engine-slot manager and the process-data manager's bounded queue
// towards the audio thread.
class IEngineParamSink {
public:
    virtual ~IEngineParamSink() = default;
    // Both managers exist (processing was initialised).
    virtual bool IsReady() const = 0;
    // The slot lies below the slot count, holds an engine, and that engine is not released.
    virtual bool CanReachSlot(uint32_t inSlot) const = 0;
    // Queues the value's bytes for the engines of the parameter's slot; false when refused.
    virtual bool PushParamData(uint32_t inParamId, const void* inData, uint32_t inSize) = 0;
};

// The engine-slot manager and the process-data manager of the plug-in object as the sink
// (both owned by the plug-in object; null until processing is initialised).
class ProcessDataEngineSink : public IEngineParamSink {
public:
    void SetManagers(PlugInsManager* inSlots, ProcessDataManager* inData)
    {
        mSlots = inSlots;
        mData = inData;
    }
    bool IsReady() const override { return mSlots != nullptr && mData != nullptr; }
    bool CanReachSlot(uint32_t inSlot) const override;
    bool PushParamData(uint32_t inParamId, const void* inData, uint32_t inSize) override;

private:
    PlugInsManager* mSlots = nullptr;
    ProcessDataManager* mData = nullptr;
};

// The parameter-mapping manager (macros, hardware mapping slots, linked targets).
class IParamMappingHooks {
public:
    virtual ~IParamMappingHooks() = default;
    // Whether macro inMacro (an item of "Macro Edited") was edited.
    virtual bool IsMacroEdited(uint32_t inMacro) const = 0;
    // The mapping manager is busy (its edits must not mark the preset modified).
    virtual bool IsBusy() const = 0;
    // The hardware transfer flags of the mapping slots Main, Part 1 and Part 2.
    virtual bool IsMappingSlotFlagSet(uint32_t inMappingSlot) const = 0;
    // The mapping reactions of an edit (push to macro targets, recompute targets, named
    // targets, data mappings), by the descriptor's mapping flags.
    virtual void ApplyMappingLayer(int32_t inOrigin, uint32_t inParamId, float inValue, uint32_t inMappingFlags) = 0;
    // The id has mapping entries (edits of registered controllers then skip the engine).
    virtual bool HasMappingEntries(uint32_t inParamId) const = 0;
    // The host parameter that carries a macro parameter's gesture.
    virtual std::optional<uint32_t> GetMacroHostParam(uint32_t inParamId) const = 0;
    // A named mapping target (name, target slot; inPart: the edited id lies in slot 1 or up).
    virtual std::optional<uint32_t> ResolveNamedTarget(const std::string& inName, int32_t inSlot, bool inPart) const = 0;
    // The mapping entries of an id as (entry id, owner); owner -1 for none.
    virtual std::vector<std::pair<int32_t, int32_t>> ListMappingEntries(uint32_t inParamId) const = 0;
    // The mapped target that an edit of the id drives, when it drives one.
    virtual std::optional<uint32_t> GetDrivenTarget(uint32_t inParamId) const = 0;
};

// An assignment of a MIDI controller to a parameter, as the MIDI configuration answers it.
struct MidiAssignmentInfo {
    int32_t mParamId = 0;
    bool mFound = false;
    float mMin = 0.f;
    float mMax = 1.f;
    // 0 none, 1 hook, 2 scale, 3 legacy_relative, 4 knob, 5 global.
    int32_t mTakeOver = 0;
    bool mRelative = false;
    bool mIgnore = false;
    bool mOnlyIfChanged = false;
};

// The MIDI configuration manager: assignments of the current (or fallback) configuration,
// learning and takeover.
class IMidiAssignmentSource {
public:
    virtual ~IMidiAssignmentSource() = default;
    virtual bool IsMidiLearnModeOn() const = 0;
    // The assignment of a controller on a channel, the fallback configuration allowed or not.
    virtual MidiAssignmentInfo GetAssignment(int32_t inController, int32_t inChannel, bool inUseFallback) const = 0;
    // Every (controller, channel) of the current configuration assigned to the parameter.
    virtual std::vector<std::pair<int32_t, int32_t>> GetAssignedControllers(int32_t inParamId) const = 0;
    // The parameter assigned to the controller on the channel in the current (or fallback)
    // configuration; -1 for none.
    virtual int32_t GetParamIdAssignedToMidiCC(int32_t inController, int32_t inChannel, bool inFallback) const = 0;
    // The takeover filter of the edit controller's input (state table 0): true when the value
    // in ioValue is to be applied.
    virtual bool ApplyTakeOver(int32_t inController, int32_t inChannel, int32_t inMode, float inIncoming,
                               float& ioValue) = 0;
    // The parameter an RPN (or NRPN) number of a channel is assigned to in the current
    // configuration (fallback allowed); none when there is no configuration or assignment.
    virtual std::optional<int32_t> FindRpnAssignment(int32_t inNumber, int32_t inChannel, bool inNrpn) const = 0;
    // Assigns (or, with controller -1, unassigns) a controller to a parameter.
    virtual void SetMIDICCAssigned(int32_t inParamId, int32_t inController, int32_t inChannel, bool inFallback,
                                   bool inNotify) = 0;
    // The configuration's listeners.
    virtual void NotifyConfigChanged() = 0;
    virtual void NotifyAssignmentChanged(int32_t inParamId, int32_t inController, int32_t inChannel, float inMin,
                                         float inMax, bool inFlag) = 0;
};

// The preset browser controller: playlists, songs, presets chosen by MIDI, and loading a preset
// file as the browser does.
class IPresetBrowserHooks {
public:
    virtual ~IPresetBrowserHooks() = default;
    virtual void NotifyMidiHelperEvent() = 0;
    virtual void SelectPlaylist(int32_t inIndex) = 0;
    virtual void SelectSong(int32_t inIndex) = 0;
    // The preset at a position of the current song.
    virtual void SelectPresetOfSong(int32_t inIndex) = 0;
    // Loads a preset file (the browser's load with the arguments 0, 0, path, 3, true).
    virtual bool LoadPresetFromPath(const std::string& inPath) = 0;
    // The text of the current playlist entry; empty when there is none.
    virtual std::string GetCurrentPlaylistEntryText() const = 0;
    // The content folder the browser holds (the samples managers' extra root); "" for none.
    virtual std::string GetContentFolder() const { return {}; }
};

// The hardware controllers' output (value feedback after MIDI assignments).
class IHardwareFeedback {
public:
    virtual ~IHardwareFeedback() = default;
    // The current controller's definition asks for value feedback ("display_values").
    virtual bool DisplaysValues() const = 0;
    virtual void SendAssignedValue(uint32_t inParamId, float inValue, int32_t inController, bool inKnob,
                                   bool inApplied) = 0;
    // Refreshes the hardware mapping of a controller (-1: all).
    virtual void RefreshMappings(int32_t inController) = 0;
};

} // namespace Volmane::WrapperLib
