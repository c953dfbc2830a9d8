#pragma once
// The base of the preset manager: the current preset and its modified state, the listeners
// and their notifications, the sound-design and validator modes, named values per slot and
// the link to the preset browser controller. PresetManager (the plug-in's) adds loading.
//
// Listeners are called on the message thread. The current preset may be read from any
// thread (a copy is handed out); it is changed on the message thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jucevolmanelib/src/Preset/PresetData.h"

namespace Volmane::JuceVolmaneLib {

class PresetBrowserController; // the preset index's controller, built by a later layer

class IPresetManager {
public:
    class IListener {
    public:
        virtual ~IListener() = default;
        // The manager's presets changed as a whole (notification 2).
        virtual void OnPresetManagerChanged() {}
        // The current preset changed (notification 1), also after every completed load.
        virtual void OnCurrentPresetChanged() {}
        // The preset-loading flag was cleared.
        virtual void OnPresetLoadingFinished() {}
        // A preset was modified (notification 0): the identity, slot and part recorded then.
        virtual void OnPresetModified(const PresetDataId& /*inId*/, int32_t /*inSlot*/, int32_t /*inPart*/) {}
    };

    enum Notification : int32_t {
        eNotifyPresetModified = 0,
        eNotifyCurrentPresetChanged = 1,
        eNotifyPresetManagerChanged = 2,
    };

    // The identity, slot and part of the last modification.
    struct Modification {
        PresetDataId mId;
        int32_t mSlot = 0;
        int32_t mPart = -1;
    };

    // Marker files in the maker's user folder.
    static constexpr const char* kSoundDesignMarker = "sounddesignmode.txt";
    static constexpr const char* kValidatorMarker = "validatormode.txt";
    struct ModeFlags {
        bool mSoundDesignMarker = false; // "sounddesignmode.txt" exists
        bool mSoundDesignMode = false;   // ... and its first character is not '0'
        bool mValidatorMode = false;     // "validatormode.txt" exists and the first does not
    };

    IPresetManager();
    virtual ~IPresetManager();
    IPresetManager(const IPresetManager&) = delete;
    IPresetManager& operator=(const IPresetManager&) = delete;

    // --- Listeners (insertion order, each once)
    void AddListener(IListener* inListener);
    void RemoveListener(IListener* inListener);
    size_t GetListenerCount() const;
    // On the message thread the listeners are called at once, from another thread later.
    void PostNotification(int32_t inCode);
    // Calls every listener's OnCurrentPresetChanged at once, on the calling thread.
    void NotifyCurrentPresetChanged();
    // Calls every listener's OnPresetLoadingFinished at once, on the calling thread.
    void NotifyPresetLoadingFinished();

    // --- The current preset
    PresetData GetCurrentPreset() const;
    PresetDataId GetCurrentPresetId() const;
    std::string GetCurrentPresetPath() const;
    void SetCurrentPreset(PresetData inPreset, std::string inPath);
    // Replaces the identity of the current preset (an edit of its information).
    void SetCurrentPresetId(const PresetDataId& inId);

    // --- Modified state
    bool IsModified() const { return mModified.load(); }
    void SetModified(bool inModified) { mModified.store(inModified); }
    // "*" while the current preset differs from its file, else "".
    std::string GetModifiedMark() const { return IsModified() ? "*" : ""; }
    // Sets the modified flag; with listeners, records (current identity, 0, -1) and posts
    // notification 0.
    void MarkCurrentPresetModified();
    // The same for a slot: records (current identity, slot, -1).
    void MarkPresetChanged(int32_t inSlot);
    Modification GetLastModification() const;
    // A parameter was edited through the controller's edit path: marks the preset modified
    // unless the descriptor says "notsetmodified" (0x8) or a preset is loading.
    virtual void ReportParamEdit(uint32_t inGlobalId, int32_t inSlot, uint32_t inDescriptorFlags);

    // True while a preset or a state is being applied. The base never loads.
    virtual bool IsPresetLoading() const { return false; }

    // --- Modes, from the marker files read at construction
    static ModeFlags ReadModeFlags();
    bool IsSoundDesignModeAvailable() const { return mModes.mSoundDesignMarker; }
    bool IsSoundDesignMode() const { return mSoundDesignMode.load(); }
    bool IsValidatorMode() const { return mModes.mValidatorMode; }
    // Sets the mode and writes "1" or "0" into the sound-design marker file (skipped
    // silently when the file cannot be written).
    void SetSoundDesignMode(bool inOn);

    // --- Texts kept by name for each slot ("__SKIN__")
    bool GetNamedValue(const std::string& inName, std::string& outText, int32_t inSlot) const;
    void SetNamedValue(const std::string& inName, const std::string& inText, bool inFlag, int32_t inSlot);

    // --- The preset browser controller (not owned; absent until the browser is built)
    // Throws std::runtime_error "The preset Browser Controller hasn't been created yet".
    PresetBrowserController& GetPresetBrowserController() const;
    PresetBrowserController* FindPresetBrowserController() const { return mBrowserController; }
    void SetPresetBrowserController(PresetBrowserController* inController) { mBrowserController = inController; }

    // --- Bundle hooks (empty here): the plug-in's manager hands them to the controller.
    virtual void ExportPresetFiles(const PresetData& inPreset, std::vector<FileToExport>& ioFiles, int32_t inFlag);
    virtual void ImportPresetFiles(const PresetData& inPreset, std::vector<FileToImport>& ioFiles, int32_t inFlag);

protected:
    // Where notifications run: the base has no message thread of its own and runs them at
    // once; the plug-in's manager posts through the controller.
    virtual bool IsMessageThread() const { return true; }
    virtual void PostToMessageThread(std::function<void()> inTask) { inTask(); }

    // Keeps posted tasks from reaching a destroyed manager.
    std::shared_ptr<IPresetManager*> mAlive;

private:
    void DeliverNotification(int32_t inCode);
    std::vector<IListener*> ListenersCopy() const;
    void RecordModification(int32_t inSlot, int32_t inPart);

    mutable std::mutex mMutex;
    std::vector<IListener*> mListeners;       // guarded by mMutex
    PresetData mCurrentPreset;                // guarded by mMutex
    std::string mCurrentPresetPath;           // guarded by mMutex
    Modification mLastModification;           // guarded by mMutex
    std::map<int32_t, std::map<std::string, std::string>> mNamedValues; // guarded by mMutex
    std::atomic<bool> mModified{false};
    ModeFlags mModes;
    std::atomic<bool> mSoundDesignMode{false};
    PresetBrowserController* mBrowserController = nullptr;
};

} // namespace Volmane::JuceVolmaneLib
