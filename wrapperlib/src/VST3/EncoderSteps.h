#pragma once
// Hardware encoder and button messages turned into parameter steps, for the MIDI-controller
// mapping of the maker's and generic controllers: absolute knobs of generic controllers, relative
// encoders centred on 64, a slowed-down encoder for one model, and toggle emulation for another
// model under one host. One step is 1/127 of the normalised range; a discrete parameter moves
// by at least one item per step.
//
// The controller owns one instance. Message thread; the remembered absolute values and toggle
// states are shared by every instance of the process (all on the one message thread) and kept
// under a lock.
#include <cstdint>
#include <string>

namespace Volmane::WrapperLib {

class IParamManager;
class IActionHost;

// Which hardware controller and host the messages come from: the MIDI output manager's
// current controller name and the host application's code.
class IHardwareIdentity {
public:
    virtual ~IHardwareIdentity() = default;
    virtual std::string GetCurrentMidiControllerName() const = 0;
    virtual int32_t GetHostApplicationCode() const = 0;
};

struct EncoderStep {
    int32_t mSteps = 0;
    float mFraction = 0.f;
    bool operator==(const EncoderStep&) const = default;
};

class EncoderSteps {
public:
    // The controllers whose knobs send absolute values.
    static constexpr const char* kGenericControllers[] = {"Generic MIDI Controller", "Generic 9 Knobs",
                                                          "Generic 9 Knobs + 9 Faders"};
    // The model whose encoder is slowed down (five messages a step).
    static constexpr const char* kSlowEncoderController = "Larkspan mkII";
    // The model whose buttons toggle under one host.
    static constexpr const char* kToggleController = "Pippet";
    static constexpr int32_t kToggleHostCode = 10;
    static constexpr float kSlowEncoderStep = 0.2f;
    // The relative encoders' rest value, 64/127.
    static constexpr float kRelativeCentre = 64.f / 127.f;

    EncoderSteps(IParamManager& inController, IActionHost& inValues);
    virtual ~EncoderSteps() = default;

    // Without an identity the controller name is empty (relative encoders) and the host code 0.
    void SetHardwareIdentity(const IHardwareIdentity* inIdentity) { mIdentity = inIdentity; }

    // The step a received value means for a parameter; a relative encoder's parameter is set back
    // to its rest value (origin 2) so that the next message counts as a change.
    EncoderStep GetRelativeEncoderStep(uint32_t inParamId, float inValue);
    // A step count limited to -1..+1 (slowed down for the slow-encoder model).
    virtual EncoderStep ScaleEncoderStep(int32_t inSteps);
    // Moves the parameter by the step (origin 2), limited to 0..1; a discrete parameter moves by
    // at least one item and lands on an item's value. -1 or a zero step: nothing.
    void ApplyEncoderStep(uint32_t inParamId, const EncoderStep& inStep);
    // The value a button message gives: a toggle of the parameter's state for the toggle model
    // under its host, else the value itself.
    float TranslateToggleButton(uint32_t inParamId, float inValue);

    float GetAccumulator() const { return mAccumulator; }
    // Forgets the process-wide remembered values (tests).
    static void ResetSharedState();

private:
    std::string ControllerName() const;

    IParamManager& mController;
    IActionHost& mValues;
    const IHardwareIdentity* mIdentity = nullptr;
    float mAccumulator = 0.f;
};

} // namespace Volmane::WrapperLib
