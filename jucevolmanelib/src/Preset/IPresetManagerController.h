#pragma once
// What the preset manager asks of the plug-in object (the controller implements it): the
// message thread, the preset-loading flags, the hand-over of engines in the processor slots
// and the application of a preset's values, the steps that complete a load, and a few
// services (the preview player, the current parameter values, sample files of bundles).
//
// The asynchronous loader calls the slot operations, in the order documented on them, from
// its own thread ("AsyncPresetLoader"): AsyncPresetLoader::IsLoaderThread() is true there,
// which tells the controller to work on its pending slot records. Everything else is called
// on the message thread.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

// The player of preset previews (an MP3 stream named by a URL), owned by the controller.
class IPresetPreviewPlayer {
public:
    virtual ~IPresetPreviewPlayer() = default;
    virtual std::string GetUrl() const = 0;
    virtual void SetUrl(const std::string& inUrl) = 0;
    // True while the preview can be heard (opening, fading in, playing).
    virtual bool IsAudible() const = 0;
    // Starts streaming the stored URL; inRestart replaces a stream already playing.
    virtual void OpenStream(bool inRestart) = 0;
};

class IPresetManagerController {
public:
    virtual ~IPresetManagerController() = default;

    // --- Message thread
    virtual bool IsMessageThread() const = 0;
    // Runs the task later on the message thread (the controller's message queue).
    virtual void PostToMessageThread(std::function<void()> inTask) = 0;

    // --- The plug-in object's preset-loading flags; for slot 0 the flag also shows in the
    // reserved parameter "PresetLoading". IsPresetLoading is true while either is set.
    virtual void SetPresetLoading(bool inLoading, int32_t inSlot) = 0;
    virtual bool IsPresetLoading() const = 0;

    // --- Applying a preset to a slot, in this order:
    // 1. with a transition kind (GetTransitionKind() != 0) once processing has run
    //    (HasProcessed()): WaitEndOfSlotEngineSwap for slot 1 or 2, else WaitEndOfEngineSwap
    //    with the instruments of slots 0 to 2; without a transition: WaitForSlotSilence;
    // 2. DisposeRetiredEngines; SetEngineOutputsPaused(true); LockSlotsForController;
    // 3. ApplyPresetToSlot; NotifySlotListeners; RebindSlotParameters;
    // 4. ReleaseSlotsForController; SetEngineOutputsPaused(false); ResetSlotLoadState.
    // inPending tells the controller to use its pending slot records (the loader prepares a
    // preset while the live ones keep playing).
    virtual int32_t GetTransitionKind() const = 0;
    virtual bool HasProcessed() const = 0;
    virtual void WaitEndOfSlotEngineSwap(int32_t inSlot, int32_t inInstrumentId, bool inPending) = 0;
    virtual void WaitEndOfEngineSwap(const std::array<int32_t, 3>& inInstrumentIds, bool inPending) = 0;
    virtual void WaitForSlotSilence(int32_t inSlot) = 0;
    virtual void DisposeRetiredEngines() = 0;
    virtual void SetEngineOutputsPaused(bool inPaused) = 0;
    virtual void LockSlotsForController() = 0;
    virtual void ReleaseSlotsForController() = 0;
    // Puts the preset's engine into the slot and sets every parameter of the slot from the
    // preset by engine parameter name (a parameter the preset lacks takes its described
    // default), writing each value into the process data's value caches. False when the
    // preset was not applied.
    virtual bool ApplyPresetToSlot(const PresetData& inPreset, int32_t inSlot) = 0;
    virtual void NotifySlotListeners(int32_t inSlot) = 0;
    virtual void RebindSlotParameters(int32_t inSlot) = 0;
    virtual void ResetSlotLoadState(int32_t inSlot) = 0;

    // --- Completing a load (message thread), in this order: samples, locks, limiters.
    // inSlot -1 stands for every slot.
    virtual void ReloadAllSamples(int32_t inSlot) = 0;
    // Restores the locked parameters of the slot; true when a value was restored.
    virtual bool RestoreLockedValues(int32_t inSlot) = 0;
    virtual void ApplyInstrumentsToPolyphonyLimiters() = 0;

    // --- Services
    // The current preset with the current parameter values of the slot and its parts.
    virtual bool GetCurrentPresetData(PresetData& outPreset, int32_t inSlot) = 0;
    // Null when the controller has no preview player.
    virtual IPresetPreviewPlayer* GetPreviewPlayer() = 0;
    // Appends the sample files a preset needs to a bundle being exported.
    virtual void ExportSampleFiles(const PresetData& inPreset, std::vector<FileToExport>& ioFiles,
                                   int32_t inFlag) = 0;
    // Installs the sample files of an imported bundle where the preset expects them.
    virtual void ImportSampleFiles(const PresetData& inPreset, std::vector<FileToImport>& ioFiles,
                                   int32_t inFlag) = 0;
};

} // namespace Volmane::JuceVolmaneLib
