#pragma once
// "poly_limiter": keeps the voice load of the instrument in one processor slot within a number
// of voices. Per instrument (a product-catalogue display name) the node names the slot's
// polyphony, unison and switch parameters, a maximum voice count, a polyphony budget, a maximum
// CPU share and plain values of further parameters, each number possibly different for single
// presets and for multi presets (two parts loaded).
//
// Applying an instrument resolves those parameters in the slot, sets the further parameters
// and the slot's reserved "PolyBudget" / "PolyMaxAllowedCPU" / "PolyLimiter", and from then on
// recomputes the polyphony in effect whenever a watched parameter changes: polyphony × unison
// voices may not exceed the maximum. The user's own values are never changed: the limiter
// keeps the effective values (GetSubstitute, which the edit path sends to the engine instead),
// sets the concerned parameter again to its current value under its own change source when the
// effective state changes, and shows the polyphony in effect on a display parameter of slot 0.
//
//   <poly_limiter slot_id="1" poly_display_param="PolyShown">
//     <instrument name="Dunmere" poly_param="Poly" unison_param="Unison" max_voices_single="16"
//                 max_voices_multi="8"><param name="Voices" scaled_value="4"/></instrument>
//   </poly_limiter>
//
// Notifications may come on any thread; the limiter's state is guarded by its own lock, and
// every value it writes goes through IParamManager::SetParamValue.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/actions/IParamAction.h"

namespace Volmane::WrapperLib {

class IActionHost;
class IParamManager;
struct ActionCreateArgs;

// One "param" child of an "instrument" node: a parameter set when the instrument is applied.
struct ScaledParamValue {
    std::string mName;
    // Its plain value (an item position for a discrete parameter).
    float mScaledValue = 0.f;
};

// One instrument in one mode (single or multi).
struct VoiceLimitConfig {
    std::string mPolyParamName;
    std::string mPolyOnParamName;
    std::string mUnisonParamName;
    std::string mUnisonOnParamName;
    std::string mOutputPolyParamName;
    int32_t mMaxVoices = 0;
    int32_t mBudget = 0;
    // Percent.
    float mMaxAllowedCpu = 0.f;
    // The switch was given as "poly_off_param".
    bool mPolyOnInverted = false;
    std::vector<ScaledParamValue> mPresetValues;
};

class PolyLimiter : public IParamAction {
public:
    // Instrument identifier -> {single, multi}.
    using Configs = std::map<int32_t, std::array<VoiceLimitConfig, 2>>;
    // Reserved internal parameters of a slot, by reserved index.
    static constexpr uint32_t kReservedPolyLimiter = 16;
    static constexpr uint32_t kReservedPolyBudget = 17;
    static constexpr uint32_t kReservedPolyMaxAllowedCpu = 18;
    // The source the limiter writes with when it has no controller.
    static constexpr int32_t kSourceWithoutController = 11;

    // Throws CException: "poly_limiter: Unknown instrument \"" + name + "\".", "PolyLimiter: " +
    // instrument + ": " + missing + " required if you have " + present, "attribute slot_id too
    // big: " + n + " (max 2)" for a slot the controller does not have, and the attribute readers'
    // errors.
    static std::unique_ptr<PolyLimiter> Create(const ActionCreateArgs& inArgs);

    // inController may be null (then nothing is resolved or written).
    PolyLimiter(int32_t inSlot, std::string inDisplayParamName, Configs inConfigs, IParamManager* inController,
                IActionHost* inHost, const InstrumentParamDescArray& inDescriptors = *InstrumentParamDescArray::GetInstance());
    ~PolyLimiter() override;

    // Applies an instrument (0: none) in single or multi mode.
    void SetInstrument(int32_t inInstrumentId, bool inMulti);
    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override;

    // The value that goes to the engine instead of the edited one, for the polyphony, unison and
    // unison-switch parameters once the limiter has computed their effective values.
    std::optional<float> GetSubstitute(uint32_t inParamId) const;

    int32_t GetSlot() const { return mSlot; }
    int32_t GetSourceId() const { return mSourceId; }
    int32_t GetInstrumentId() const { return mInstrumentId; }
    const Configs& GetConfigs() const { return mConfigs; }
    // The polyphony in effect last computed (voices).
    int32_t GetEffectivePolyphony() const { return mEffectivePolyphony; }

    // The voice count of an item text: "mono" or "legato" (any case) 1; else the number from its
    // first digit on; else the item's engine value + 1.
    static int32_t VoiceCountOfItem(const std::string& inText, int32_t inEngineValue);

private:
    struct Resolved {
        std::optional<uint32_t> mId;
        std::vector<int32_t> mVoiceCounts;
    };

    std::optional<uint32_t> ResolveName(int32_t inSlot, const std::string& inName) const;
    void ResolveVoiceParam(int32_t inSlot, const std::string& inName, bool inInternalCheck, bool inRegister,
                           Resolved& outResolved);
    void ReleaseInstrumentParams();
    void Apply();
    void ResendParam(uint32_t inParamId);
    void UpdatePolyDisplay(int32_t inVoices);
    void Write(uint32_t inParamId, float inValue);
    float Current(uint32_t inParamId) const;
    std::optional<uint32_t> Reserved(uint32_t inIndex) const;

    mutable std::recursive_mutex mMutex;
    int32_t mSlot;
    Resolved mDisplay;
    int32_t mSourceId;
    IParamManager* mController;
    IActionHost* mHost;
    const InstrumentParamDescArray& mDescriptors;
    Configs mConfigs;
    int32_t mInstrumentId = 0;
    Resolved mPoly;
    std::optional<uint32_t> mPolyOnParamId;
    float mLastPolyNorm = -1.f;
    float mLastUnisonNorm = -1.f;
    float mLastUnisonOn = -1.f;
    bool mPolyOnInverted = false;
    Resolved mUnison;
    std::optional<uint32_t> mUnisonOnParamId;
    Resolved mOutput;
    int32_t mMaxVoices = 0;
    int32_t mEffectivePolyphony = 0;
};

} // namespace Volmane::WrapperLib
