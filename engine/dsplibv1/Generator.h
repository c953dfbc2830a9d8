#pragma once
// Base of the modules that produce a periodic or stepped control signal (the function
// generators and the step sequencers). On top of the unit module it adds:
//   - a run state decided by MIDI keys, the host transport and the module's own switches;
//   - tempo sync with a table of synced lengths;
//   - six base parameters that every generator carries first (the derived module's own
//     parameters follow from index 6).
// Beside it: an observer pair through which one generator may mirror another's parameters.
//
// Everything except construction and destruction runs on the audio thread: nothing here
// allocates, locks or throws there.

#include "engine/dsplibv1/UnitModule.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Volmane::dsplibv1 {

// Receives the parameter changes of the object it observes. Destroying an observer unlinks it.
class IModuleObserver {
public:
    IModuleObserver() = default;
    IModuleObserver(const IModuleObserver&) = delete;
    IModuleObserver& operator=(const IModuleObserver&) = delete;
    virtual ~IModuleObserver() { Detach(); }

    virtual void OnParameterChanged(uint32_t inIndex, float inNormalised) = 0;

    bool IsAttached() const noexcept { return mList != nullptr; }
    // Removes the observer from the list it is in (nothing when detached).
    void Detach() noexcept
    {
        if (mList != nullptr) {
            for (IModuleObserver** link = mList; *link != nullptr; link = &(*link)->mNext) {
                if (*link == this) {
                    *link = mNext;
                    break;
                }
            }
        }
        mList = nullptr;
        mNext = nullptr;
    }

private:
    template <class T> friend class Observable;

    IModuleObserver* mNext = nullptr;  // next observer of the same list
    IModuleObserver** mList = nullptr; // head of the observed object's list; null while detached
};

// Head of a singly linked list of observers. The observed object calls NotifyObservers after
// each successful parameter change; destroying it detaches every observer.
template <class T>
class Observable {
public:
    Observable() = default;
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;
    virtual ~Observable()
    {
        while (mObservers != nullptr) {
            IModuleObserver* observer = mObservers;
            mObservers = observer->mNext;
            observer->mNext = nullptr;
            observer->mList = nullptr;
        }
    }

    // Adds an observer at the head of the list (it leaves any list it was in first).
    void AttachObserver(IModuleObserver& ioObserver) noexcept
    {
        ioObserver.Detach();
        ioObserver.mNext = mObservers;
        ioObserver.mList = &mObservers;
        mObservers = &ioObserver;
    }
    void DetachObserver(IModuleObserver& ioObserver) noexcept
    {
        if (ioObserver.mList == &mObservers) {
            ioObserver.Detach();
        }
    }
    bool HasObservers() const noexcept { return mObservers != nullptr; }

protected:
    void NotifyObservers(uint32_t inIndex, float inNormalised)
    {
        for (IModuleObserver* observer = mObservers; observer != nullptr;) {
            IModuleObserver* next = observer->mNext; // an observer may detach itself
            observer->OnParameterChanged(inIndex, inNormalised);
            observer = next;
        }
    }

private:
    IModuleObserver* mObservers = nullptr;
};

class IGenerator : public UnitModule {
public:
    // The six base parameters, in table order.
    enum BaseParameter : uint32_t {
        kOnOff = 0,        // on when >= 0.5
        kMode = 1,         // run mode (truncated to an integer)
        kMidiSync = 2,     // tempo sync on when >= 0.5
        kRateUnSynced = 3, // cycles per second when not synced
        kRateSynced = 4,   // index 0..16 into the synced-length table when synced
        kIsRunning = 5,    // written by the generator: 1 while running, else 0
        kBaseParameterCount = 6,
    };

    // Run states ("Mode" with trigger mode 0; 4 and 5 only come from a non-zero trigger mode).
    enum RunState : int32_t {
        eRunWhileKeysHeld = 0, // runs while keys are held
        eRunFromKey = 1,       // a key starts it; runs until the transport stops or it is switched off
        eRunAlways = 2,        // always runs; held keys forgotten
        eRunWithTransport = 3, // follows the host transport
        eRunAlwaysTriggered = 4,
        eRunNever = 5,
    };

    // Synced lengths in whole notes, indexed by "RateSynced".
    static constexpr uint32_t kSyncedLengthCount = 17;
    static constexpr std::array<float, kSyncedLengthCount> kSyncedLengths = {
        8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f, 2.0f, 1.0f, 1.0f / 2.0f, 1.0f / 3.0f, 1.0f / 4.0f,
        1.0f / 6.0f, 1.0f / 8.0f, 1.0f / 12.0f, 1.0f / 16.0f, 1.0f / 24.0f, 1.0f / 32.0f};
    // The synced length for a "RateSynced" value (truncated and clamped to the table).
    static float SyncedLength(float inRateSynced) noexcept;

    static constexpr float kInitialTempo = 120.0f;

    // The inputs argument is not used: a generator has no input channels. The parameter table is
    // the six base names followed by inOwnNames.
    IGenerator(const std::string& inName, uint32_t inInputs, uint32_t inOutputs,
               const std::vector<std::string>& inOwnNames);
    ~IGenerator() override;

    void Release() override;
    // Stores the rate, refreshes the period and the beat factor.
    void OnSampleRateChange(float inRate) override;
    // Run state 0, no restart pending.
    void OnReset() override;
    // MIDI events, tempo, transport, song position, pending restart, then Generate.
    bool OnProcess(ModuleProcessData& ioData) override;
    // The base parameters' handling (only when some parameter changed). Always true.
    bool OnParametersChanged(ModuleProcessData& ioData) override;

    virtual bool ShouldRun();
    // A MIDI event packed as: bits 0..31 sample offset, 32..39 status, 40..47 data 1, 48..55 data 2.
    virtual void OnMidiEvent(uint64_t inPacked);
    // The derived module's signal computation.
    virtual void Generate(ModuleProcessData& ioData) = 0;
    // Returns the derived module to the start of its cycle or sequence.
    virtual void Restart() = 0;
    // When synced, scales the period by old tempo / new tempo. Tempi that are not finite and
    // positive are ignored.
    virtual void OnTempoChange(float inNewTempo);
    virtual void OnTransportChange(bool inPlaying);
    virtual void OnSongPositionChange(float inPosition);
    // Synced: 240 / tempo x synced length x sample rate; otherwise sample rate / "RateUnSynced".
    virtual void UpdatePeriod();
    virtual void SetTriggerMode(int32_t inMode);

    static uint64_t PackMidiEvent(const MidiEvent& inEvent) noexcept;

    float GetPeriod() const noexcept { return mPeriod; }
    float GetTempo() const noexcept { return mTempo; }
    float GetLastSongPosition() const noexcept { return mLastSongPosition; }
    bool IsSynced() const noexcept { return mSynced != 0; }
    int32_t GetTriggerMode() const noexcept { return mTriggerMode; }
    int32_t GetRunState() const noexcept { return mRunState; }
    bool IsKeyHeld(uint8_t inKey) const noexcept { return inKey < 128 && mHeldKeys[inKey] != 0; }
    uint32_t GetHeldKeyCount() const noexcept { return mHeldKeyCount; }
    bool IsRestartPending() const noexcept { return mRestartPending != 0; }
    bool IsTransportPlaying() const noexcept { return mTransportPlaying != 0; }
    double GetBeatsPerSample() const noexcept { return mBeatsPerSample; }

    // A tempo the generator accepts: finite and above zero.
    static bool IsValidTempo(float inTempo) noexcept;

protected:
    bool IsRunningValue() const noexcept { return mParameters[kIsRunning].mValue >= 0.5f; }
    void ClearHeldKeys() noexcept;

    float mPeriod = 0.0f; // samples per cycle
    float mLastSongPosition = 0.0f;
    uint8_t mSynced = 0;
    int32_t mTriggerMode = 0; // the engine never changes it
    int32_t mRunState = 0;
    float mTempo = kInitialTempo; // beats per minute, always valid
    std::array<uint8_t, 128> mHeldKeys{};
    uint8_t mHeldKeyCount = 0;
    uint8_t mRestartPending = 0;
    uint8_t mTransportPlaying = 0;
    double mBeatFactor = 0.0;     // 1 / (60 x sample rate)
    double mBeatsPerSample = 0.0; // tempo x beat factor
};

} // namespace Volmane::dsplibv1
