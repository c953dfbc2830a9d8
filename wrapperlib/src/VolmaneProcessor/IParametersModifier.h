#pragma once
// The controller's face that the engine bridge reads parameter values through. The plug-in
// object implements it; the bridge works without one (binding then sends the descriptors'
// default values).
#include <cstdint>
#include <optional>

namespace Volmane::WrapperLib {

struct SlotParamView;

class IParametersModifier {
public:
    // The bytes of a parameter's current value: size 4 for a float, the byte count for data;
    // null with size 0 for an unknown parameter.
    struct ValueData {
        uint32_t mSize = 0;
        const void* mData = nullptr;
        bool mChanged = false;
    };
    // Up to three more values the controller wants sent to a slot's engine after all others.
    struct EngineExtra {
        uint32_t mGlobalId = 0;
        float mValue = 0.0f;
        bool mPresent = false;
    };
    struct EngineExtras {
        EngineExtra mValues[3];
    };

    virtual ~IParametersModifier() = default;

    // The current float value of the parameter with that global identifier; none when the
    // parameter is unknown or holds data.
    virtual std::optional<float> GetParamValue(uint32_t inGlobalId, const SlotParamView* inView) = 0;
    virtual ValueData GetParamValueData(uint32_t inGlobalId) = 0;
    // Whether read-back list B (parameters saved nowhere) of the slot is read and applied too.
    virtual bool ShouldReadAllParams(int32_t inSlotIndex) = 0;
    // 1 when the second of the controller's two slot layouts is active.
    virtual int32_t GetActiveSlotLayout() = 0;
    // An entry of a slot's reserved-parameter table in a layout (entry 4: "PresetLoading");
    // -1 when the table holds none.
    virtual int32_t GetReservedParamId(int32_t inLayout, int32_t inSlotIndex, int32_t inEntry) = 0;
    // Null, or the extra values for the slot index (0 to 2).
    virtual const EngineExtras* GetEngineExtras(int32_t inSlotIndex) = 0;
};

} // namespace Volmane::WrapperLib
