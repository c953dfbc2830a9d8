#pragma once
// The controller's own changes of the undo history: one parameter edit, and one preset load.
#include <cstdint>
#include <string>

#include "jucevolmanelib/src/Preset/PresetData.h"
#include "wrapperlib/src/Params/ParamValue.h"
#include "wrapperlib/src/VST3/UndoSystem.h"

namespace Volmane::WrapperLib {

class ControllerServices;

// A parameter from one value to another. Undo and redo set the value back through the edit
// path with origin 2 (never recorded), inside a gesture, and mark the current preset modified.
// One transaction merges the edits of one parameter into one change; an edit back to the first
// value makes the change a no-op, which the transaction drops.
class ParameterUndoableChange : public UndoableChange {
public:
    // The parameter must exist (its name and value texts make the description).
    ParameterUndoableChange(int32_t inParamId, const ParamValue& inBefore, const ParamValue& inAfter,
                            ControllerServices& inController);

    bool Redo() override;
    bool Undo() override;
    bool MergeWith(const UndoableChange& inNext) override;
    int64_t GetMergeKey() const override { return static_cast<uint32_t>(mParamId); }
    bool IsNoOp() const override { return mAfter == mBefore; }

    int32_t GetParamId() const { return mParamId; }
    const ParamValue& GetBefore() const { return mBefore; }
    const ParamValue& GetAfter() const { return mAfter; }

    // name + " : " + text(before) + " > " + text(after), or name + " modified" for data. A
    // value's text: its value name (trunc(n × v), limited to the list), three decimals for an
    // internal parameter, else the host parameter's display text and units.
    void UpdateDescription();

private:
    bool Apply(const ParamValue& inValue);
    std::string ValueText(float inValue) const;

    int32_t mParamId;
    ParamValue mBefore;
    ParamValue mAfter;
    ControllerServices& mController;
};

// A preset load: undo loads the state from before the load, redo the preset loaded, each
// through a temporary preset file of its own. A file that cannot be written or loaded leaves
// the step undone (the history tries again, then gives up).
class PresetUndoableChange : public UndoableChange {
public:
    // An empty description becomes "Preset Load : " + the loaded preset's name, or for part p,
    // "Preset Load (Part " + p + ") : " + the name of the preset of that part.
    PresetUndoableChange(ControllerServices& inController, bool inModifiedOnUndo,
                         const JuceVolmaneLib::PresetData& inBefore, const JuceVolmaneLib::PresetData& inAfter,
                         int32_t inPart, std::string inDescription, bool inModifiedOnRedo,
                         std::string inBeforePlaylistText = {}, std::string inAfterPlaylistText = {});

    bool Redo() override { return Load(mAfter, mModifiedOnRedo); }
    bool Undo() override { return Load(mBefore, mModifiedOnUndo); }
    bool IsPresetLoad() const override { return true; }

    int32_t GetPart() const { return mPart; }

private:
    bool Load(const JuceVolmaneLib::PresetData& inPreset, bool inMarkModified);

    ControllerServices& mController;
    JuceVolmaneLib::PresetData mBefore;
    JuceVolmaneLib::PresetData mAfter;
    bool mModifiedOnUndo;
    bool mModifiedOnRedo;
    int32_t mPart;
    std::string mBeforePlaylistText;
    std::string mAfterPlaylistText;
};

} // namespace Volmane::WrapperLib
