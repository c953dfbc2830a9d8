#pragma once
// A parameter controller that keeps its parameter in itself, for testing views without the
// plug-in: every property is a public field the test sets, every edit lands in the value and
// in the call journal, and a notifying edit calls the view-update hook with the parameter id,
// as the real controller layer makes the view update itself.
//
//     TestTools::FakeParameterController controller(12);
//     controller.items = {"Off", "Slow", "Fast"};
//     controller.onViewUpdate = [&](int id) { view.UpdateViewFromModel(id); };
//     ... the view edits ...
//     EXPECT_EQ(controller.journal, (std::vector<std::string>{"BeginEdit", "SetValue 0.5 notify", "EndEdit"}));
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "basictools/mapping/PotardMappings.h"
#include "jucevolmanelib/src/DeclarativeUI/IParameterController.h"

namespace Volmane::JuceVolmaneLib::TestTools {

class FakeParameterController : public IParameterController {
public:
    explicit FakeParameterController(int32_t inParamId = 0, DeclarativeUI::IViewControlled* inView = nullptr);
    ~FakeParameterController() override;

    // The parameter.
    std::string name = "Fake";
    std::string label = "Fake";
    std::string description;
    std::string unit;
    std::string midiPrefixName;
    std::vector<std::string> items; // non-empty: the parameter is discrete
    float value = 0.0f;
    float defaultValue = 0.0f;
    bool resetable = true;
    int32_t plugInsBinding = -1;
    bool dataParameter = false;
    int32_t maxDataSize = 0;
    std::vector<uint8_t> data;
    bool midiAssignable = true;
    bool mappable = false;
    bool automatable = false;
    bool transferTarget = false;
    bool marksPresetModified = true;
    bool bypass = false;
    bool audioSamplePath = false;
    bool audioSampleObject = false;
    bool guiBuilding = false;
    bool selectedForAssignment = false;
    // What SelectForAssignment answers (true: the click is taken by the assignment).
    bool takesAssignmentClick = false;
    // Value text: "%g" of the display value, or the current item, unless this is set.
    std::function<std::string(const FakeParameterController&)> valueText;
    ValueMapping mapping;

    // Called with the parameter id by every edit made with notify.
    std::function<void(int32_t)> onViewUpdate;
    // Every edit and gesture, in order: "BeginEdit", "EndEdit", "SetValue <v>[ notify]",
    // "SetDataValue <n> bytes[ notify]", "SelectForAssignment[ unselect][ notify]",
    // "ClearSelectionForAssignment <argument>".
    std::vector<std::string> journal;

    // IParameterController
    float GetValue() const override { return value; }
    DataValue GetDataValue() const override;
    std::string GetDataText() const override;
    bool IsValid() const override { return !name.empty(); }
    bool IsDiscrete() const override { return !items.empty(); }
    int32_t GetNbDiscreteValues() const override { return static_cast<int32_t>(items.size()); }
    bool IsResetable() const override { return resetable; }
    float GetDefaultValue() const override { return defaultValue; }
    int32_t GetPlugInsBinding() const override { return plugInsBinding; }
    const std::string& GetName() const override { return name; }
    const std::string& GetLabel() const override { return label; }
    std::string GetMidiPrefixName() const override { return midiPrefixName; }
    std::string GetValueText() const override;
    const std::string& GetDescription() const override { return description; }
    const std::string& GetUnit() const override { return unit; }
    const std::vector<std::string>& GetItemList() const override { return items; }
    const ValueMapping& GetValueMapping() const override { return mapping; }
    bool IsMidiAssignable() const override { return midiAssignable; }
    bool IsMappable() const override { return mappable; }
    bool IsAutomatable() const override { return automatable; }
    bool IsParamTransferTarget() const override { return transferTarget; }
    bool MarksPresetModified() const override { return marksPresetModified; }
    bool IsBypass() const override { return bypass; }
    bool IsDataParameter() const override { return dataParameter; }
    int32_t GetMaxDataSize() const override { return maxDataSize; }
    bool IsAudioSamplePath() const override { return audioSamplePath; }
    bool IsAudioSampleObject() const override { return audioSampleObject; }
    bool BeginEdit() override;
    bool EndEdit() override;
    bool SelectForAssignment(bool inUnselect, bool inNotify) override;
    void SetValue(float inValue, bool inNotify) override;
    void SetDataValue(DataValue inValue, bool inNotify) override;
    bool IsSelectedForAssignment() const override { return selectedForAssignment; }
    void ClearSelectionForAssignment(int32_t inArgument) override;
    bool IsGuiBuilding() const override { return guiBuilding; }
    bool QueryControllerState(int32_t) const override { return false; }

    // A normalised value whose discrete index is the item k: k / (n − 1), 0 for one item.
    float ValueOfItem(int32_t inIndex) const;

private:
    MappingTools::LinearPotardMapping mLinear;
};

} // namespace Volmane::JuceVolmaneLib::TestTools
