#pragma once
// The keyboard: turns the block's MIDI notes into up to four voices of pitch, gate and
// velocity voltages plus pressure and modulation-wheel voltages, with microtuning from the
// instrument's tuning client.
//
// It keeps the held keys in a balanced search tree (the upward arpeggio starts at its root),
// the keys that are held but lost their voice in a waiting list, and its voices in two lists:
// active (most recently started first) and free (most recently freed first). A new note takes
// a free voice, else steals the oldest sounding one; a released voice brings back the most
// recently displaced key. An arpeggiator (random or upward order, free-running or on the host's
// beat grid) can drive the voices in place of the notes themselves.
//
// Pitch follows 1.2 volts per octave, key 24 at 0 volts before the added offset, through a
// one-pole portamento. Everything lives in fixed arrays: processing never allocates.

#include "engine/dsplibv1/UnitModule.h"

#include <cstdint>

namespace Volmane::HalvernEngine {

class MtsClient;

class Keyboard : public dsplibv1::UnitModule {
public:
    static constexpr uint32_t kInputCount = 8;   // arpeggio rate and portamento per voice
    static constexpr uint32_t kOutputCount = 14; // pressure, wheel, then velocity, pitch, gate per voice
    static constexpr uint32_t kVoiceCount = 4;
    static constexpr uint32_t kKeyCount = 128;

    // Parameter indices, in table order.
    enum Parameter : uint32_t {
        kMasterVoice = 0,
        kPitchBendRange,
        kPortamento,
        kPortamentoModulation,
        kPolyphony,
        kAddv,
        kArpRate,
        kArpRateModulation,
        kArpRateSynced,
        kArpRateSyncedModulation,
        kArpSync,
        kArpPattern,
        kModWheel,
        kAfterTouch,
        kPressureMod,
        kNoteTriggered,
        kGateOff,
        kContinuousTuning,
        kMasterTune,
    };

    // Output channels.
    static constexpr uint32_t kPressureOutput = 0;
    static constexpr uint32_t kWheelOutput = 1;
    static constexpr uint32_t VelocityOutput(uint32_t inVoice) noexcept { return 2 + 3 * inVoice; }
    static constexpr uint32_t PitchOutput(uint32_t inVoice) noexcept { return 3 + 3 * inVoice; }
    static constexpr uint32_t GateOutput(uint32_t inVoice) noexcept { return 4 + 3 * inVoice; }
    // Input channels.
    static constexpr uint32_t ArpeggioInput(uint32_t inVoice) noexcept { return 2 * inVoice; }
    static constexpr uint32_t PortamentoInput(uint32_t inVoice) noexcept { return 2 * inVoice + 1; }

    // The tuning client belongs to the instrument and outlives the keyboard's processing; it
    // may be null (no retuning, no filtering).
    explicit Keyboard(MtsClient* inTuningClient);
    ~Keyboard() override;

    void Release() override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    bool OnParametersChanged(dsplibv1::ModuleProcessData& ioData) override;
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    MtsClient* GetTuningClient() const noexcept { return mTuningClient; }

private:
    static constexpr int16_t kNone = -1;

    struct KeyRecord {
        uint8_t key = 0;
        uint8_t channel = 0;
        bool held = false;
        uint8_t velocity = 0;
        bool waiting = false;
    };

    // Node of the held-key tree; the node of key k is mTree[k].
    struct TreeNode {
        int16_t left = kNone;
        int16_t right = kNone;
        int8_t height = 0;
    };

    // Node of the waiting list; the node of key k is mWaitingNodes[k].
    struct ListNode {
        int16_t prev = kNone;
        int16_t next = kNone;
    };

    enum GateState : int32_t { kGateOffState = 0, kPeakThenOff = 1, kGateHeld = 2, kPeakThenHeld = 3 };

    struct Voice {
        uint8_t index = 0;
        uint8_t note = 24;
        uint8_t channel = 0;
        float pitch = 24.0f; // semitones: note plus microtuning
        int32_t gate = kGateOffState;
        int32_t countdown = 0; // samples left of the gate's peak
        float velocity = 0.0f; // volts
        // Links within the active or the free list.
        int8_t prev = -1;
        int8_t next = -1;
        bool inActive = false;
        bool inFree = false;
        // Signal states.
        float gateSmoothing = 0.0f;
        float velocitySlew = 0.0f;
        double portaInput = 0.0;
        double portaOutput = 0.0;
    };

    struct VoiceList {
        int8_t head = -1;
        int8_t tail = -1;
        bool Empty() const noexcept { return head < 0; }
    };

    // ---- Held-key tree ----
    int8_t Height(int16_t inNode) const noexcept { return inNode == kNone ? 0 : mTree[inNode].height; }
    void UpdateHeight(int16_t inNode) noexcept;
    int16_t RotateLeft(int16_t inNode) noexcept;
    int16_t RotateRight(int16_t inNode) noexcept;
    int16_t Rebalance(int16_t inNode) noexcept;
    int16_t TreeInsert(int16_t inNode, int16_t inKey) noexcept;
    int16_t TreeRemove(int16_t inNode, int16_t inKey) noexcept;
    void HoldKey(uint8_t inKey) noexcept;
    void ReleaseKey(uint8_t inKey) noexcept;
    int16_t LowestHeld() const noexcept;
    int16_t LowestHeldAbove(int16_t inKey) const noexcept;
    int16_t NthHeld(uint32_t inIndex) const noexcept;

    // ---- Waiting list ----
    void MakeWaiting(uint8_t inKey) noexcept;
    void StopWaiting(uint8_t inKey) noexcept;

    // ---- Voice lists ----
    void ListRemove(VoiceList& ioList, int8_t inVoice) noexcept;
    void ListPushHead(VoiceList& ioList, int8_t inVoice) noexcept;
    void RebuildVoices() noexcept;

    // ---- Notes ----
    void StartVoice(uint8_t inKey, uint8_t inVelocity, uint8_t inChannel) noexcept;
    void StopVoice(uint8_t inKey) noexcept;
    void ArpeggioStep() noexcept;
    float Retuning(uint8_t inKey, uint8_t inChannel) const noexcept;
    bool IsFiltered(uint8_t inKey, uint8_t inChannel) const noexcept;
    void UpdatePressureTarget() noexcept;
    uint32_t VoicesInUse() const noexcept;

    MtsClient* mTuningClient;

    KeyRecord mKeys[kKeyCount];
    TreeNode mTree[kKeyCount];
    int16_t mTreeRoot = kNone;
    uint8_t mHeldCount = 0;
    ListNode mWaitingNodes[kKeyCount];
    int16_t mWaitingHead = kNone;
    int16_t mWaitingTail = kNone;

    Voice mVoices[kVoiceCount];
    VoiceList mActive;
    VoiceList mFree;

    uint8_t mMasterVoice = 0;
    uint8_t mPressureByte = 0;
    uint8_t mPressureFloor = 0;
    float mPressureTarget = 0.0f;
    float mWheelTarget = 0.0f;
    float mPressure = 0.0f;
    float mWheel = 0.0f;
    float mArpPhase = 0.0f; // samples
    int16_t mArpCurrentKey = kNone;
    uint32_t mRandomA = 0x67452301u;
    uint32_t mRandomB = 0xEFCDAB89u;
    double mBeatPosition = 0.0;
    bool mWasPlaying = false;

    // Values derived from the parameters.
    float mArpRate = 0.1f;
    float mPorta = 0.7f;

    // Coefficients of the sample rate.
    float mRate = 0.0f;
    float mInverseRate = 0.0f;
    double mTwiceRate = 0.0;
    int32_t mPeakLength = 0;
    float mGatePole = 0.0f;
    float mGateGain = 1.0f;
    float mVelocitySlew = 0.0f;
    float mPressureSlew = 0.0f;
    float mWheelSlew = 0.0f;
};

} // namespace Volmane::HalvernEngine
