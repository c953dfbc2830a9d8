#pragma once
// The one door through which a view reaches the plug-in parameter it is bound to: every read of
// a value, text or property, every edit and the MIDI-learn selection go through it. The view
// owns its controllers; the builder's generator makes them. Two operations are the interface's
// own (GetDiscreteIndex, GetDisplayValue); everything else is the implementation's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "basictools/mapping/IPotardMapping.h"

namespace Volmane::JuceVolmaneLib {

class MidiAssignable;
namespace DeclarativeUI {
class IViewControlled;
}

class IParameterController {
public:
    // The raw bytes of a value: the stored data of a data parameter, the stored float of a float
    // parameter. The bytes belong to the controller layer and stay valid until the value changes.
    struct DataValue {
        const uint8_t* data = nullptr;
        int32_t size = 0;
    };

    // How GetDisplayValue turns a normalised position into the value shown to the user.
    struct ValueMapping {
        const MappingTools::IPotardMapping* mapping = nullptr; // not owned
        float minimum = 0.0f;
        float maximum = 1.0f;
        bool direct = false;  // the mapping's result already is the display value
        bool flipped = false; // positions are read from the other end
    };

    virtual ~IParameterController() = default;

    virtual float GetValue() const = 0;
    virtual DataValue GetDataValue() const = 0;
    virtual std::string GetDataText() const = 0;
    virtual bool IsValid() const = 0;
    virtual bool IsDiscrete() const = 0;
    virtual int32_t GetNbDiscreteValues() const = 0;

    // Index of the current item: trunc(n × value) limited to 0 … n − 1; 0 without items.
    virtual int32_t GetDiscreteIndex() const
    {
        const int32_t n = GetNbDiscreteValues();
        if (n < 1)
            return 0;
        const double product = static_cast<double>(n) * static_cast<double>(GetValue());
        // A product that does not fit in an int (or is not a number) counts as 0.
        if (!(product > -2147483648.0 && product < 2147483648.0))
            return 0;
        const int32_t index = std::min(static_cast<int32_t>(product), n - 1);
        return index < 1 ? 0 : index;
    }

    // The value as shown to the user: the item index of a discrete parameter, else the mapped
    // value of the (possibly flipped) position.
    virtual float GetDisplayValue() const
    {
        if (IsDiscrete())
            return static_cast<float>(GetDiscreteIndex());
        const ValueMapping& mapping = GetValueMapping();
        float x = GetValue();
        if (mapping.flipped)
            x = 1.0f - x;
        x = std::clamp(x, 0.0f, 1.0f);
        const float m = mapping.mapping != nullptr ? mapping.mapping->Map(x) : x;
        return mapping.direct ? m : m * (mapping.maximum - mapping.minimum) + mapping.minimum;
    }

    virtual bool IsResetable() const = 0;
    virtual float GetDefaultValue() const = 0;
    virtual int32_t GetPlugInsBinding() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetLabel() const = 0;
    virtual std::string GetMidiPrefixName() const = 0;
    virtual std::string GetValueText() const = 0;
    virtual const std::string& GetDescription() const = 0;
    virtual const std::string& GetUnit() const = 0;
    virtual const std::vector<std::string>& GetItemList() const = 0;
    virtual const ValueMapping& GetValueMapping() const = 0;
    virtual bool IsMidiAssignable() const = 0;
    virtual bool IsMappable() const = 0;
    virtual bool IsAutomatable() const = 0;
    virtual bool IsParamTransferTarget() const = 0;
    virtual bool MarksPresetModified() const = 0;
    virtual bool IsBypass() const = 0;
    virtual bool IsDataParameter() const = 0;
    virtual int32_t GetMaxDataSize() const = 0;
    virtual bool IsAudioSamplePath() const = 0;
    virtual bool IsAudioSampleObject() const = 0;
    virtual bool BeginEdit() = 0;
    virtual bool EndEdit() = 0;
    virtual bool SelectForAssignment(bool inUnselect, bool inNotify) = 0;
    virtual void SetValue(float inValue, bool inNotify) = 0;
    virtual void SetDataValue(DataValue inValue, bool inNotify) = 0;
    virtual bool IsSelectedForAssignment() const = 0;
    // The argument is handed to the plug-in controller unchanged.
    virtual void ClearSelectionForAssignment(int32_t inArgument) = 0;
    virtual bool IsGuiBuilding() const = 0;
    // The query is handed to the plug-in controller unchanged; false when it has no answer.
    virtual bool QueryControllerState(int32_t inQuery) const = 0;

    int32_t GetParamId() const { return mParamId; }
    MidiAssignable* GetMidiAssignable() const { return mMidiAssignable; }
    DeclarativeUI::IViewControlled* GetView() const { return mView; }

    // Members: the bound id (changed only by the generator's ChangeParameterIndex), the
    // MIDI-learn link (set when the view's MidiAssignable attaches the controller) and the
    // owning view; none is owned. The plug-in's implementation keeps its own link to the
    // parameter's description, a type of the controller layer this library does not know.
    int32_t mParamId = -1;
    MidiAssignable* mMidiAssignable = nullptr;
    DeclarativeUI::IViewControlled* mView = nullptr;

protected:
    IParameterController() = default;
    IParameterController(int32_t inParamId, DeclarativeUI::IViewControlled* inView)
        : mParamId(inParamId), mView(inView)
    {
    }
};

namespace DeclarativeUI {
// The views of the declarative UI name it from their own namespace.
using IParameterController = Volmane::JuceVolmaneLib::IParameterController;
} // namespace DeclarativeUI

} // namespace Volmane::JuceVolmaneLib
