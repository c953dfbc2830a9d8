#include "wrapperlib/src/VST3/PartEdits.h"

#include <algorithm>

#include "wrapperlib/src/VST3/ControllerServices.h"
#include "wrapperlib/src/VST3/ControllerSupport.h"

namespace Volmane::WrapperLib {

PartEdits::PartEdits(ControllerServices& inController, EncoderSteps& inSteps) : mController(inController), mSteps(inSteps)
{
}

std::optional<uint32_t> PartEdits::Reserved(uint32_t inCategory) const
{
    const std::optional<int32_t> id = mController.GetReservedSlotParamId(inCategory, 0);
    return id ? std::optional<uint32_t>(static_cast<uint32_t>(*id)) : std::nullopt;
}

std::string PartEdits::ItemText(uint32_t inParamId, size_t inIndex, bool inIndexWhenMissing) const
{
    const ItemList& items = mController.GetParamDescriptor(inParamId).GetItemList();
    if (inIndex < items.GetItemCount())
        return items.mItems[inIndex];
    return inIndexWhenMissing ? std::to_string(inIndex) : std::string();
}

size_t PartEdits::MoveByItems(uint32_t inParamId, int32_t inStep)
{
    const size_t count = mController.GetParamDescriptor(inParamId).GetItemCount();
    const int64_t current = ItemIndexOf(mController.GetParamFloatValue(inParamId), count);
    const int64_t last = count > 0 ? static_cast<int64_t>(count) - 1 : 0;
    const size_t item = static_cast<size_t>(std::clamp<int64_t>(current + inStep, 0, last));
    mController.SetParamValue(eOriginController, inParamId, ParamValue(ItemIndexToValue(item, count)));
    return item;
}

void PartEdits::Announce(const std::string& inText)
{
    // The screen reader belongs to the GUI: spoken from the message thread only.
    mController.RunOnMessageThread([inText]() { AnnounceToScreenReader(inText); });
}

void PartEdits::SetHardwareDisplayText(const std::string& inText)
{
    if (mHardware != nullptr)
        mHardware->ShowDisplayText(inText);
}

void PartEdits::ApplySlotTransfer(uint32_t inParamId, float /*inValue*/)
{
    if (mMapping == nullptr)
        return;
    const ParamDescriptor& descriptor = mController.GetDescriptorForId(inParamId);
    const ParamNameResolver resolveMain = mController.MakeParamNameResolver(0);
    bool toggled = false;
    float announced = 0.f;
    for (uint32_t part = 1; part <= 2; ++part) {
        if (!mMapping->IsPartSelected(part))
            continue;
        const uint32_t companion = resolveMain("SlotTransfer" + std::to_string(part) + "_" + descriptor.mName);
        if (companion == kParamNotFound || mMapping->IsChangedInPass(companion))
            continue;
        mMapping->MarkChangedInPass(companion);
        mMapping->SetBusy();
        announced = 1.f - mController.GetParamFloatValue(companion);
        mController.SetParamValue(eOriginController, companion, ParamValue(announced));
        toggled = true;
    }
    if (!toggled)
        return;
    const std::string word = announced == 1.f ? "On" : "Off";
    const bool first = mMapping->IsPartSelected(1);
    const bool second = mMapping->IsPartSelected(2);
    const std::string line = first && second ? "Part 1 & 2 : " + word : first ? "Part 1 " + word : "Part 2 " + word;
    SetHardwareDisplayText(descriptor.mDisplayName + ":\n" + line);
    Announce(descriptor.mDisplayName + line);
}

void PartEdits::ShiftPartTransposeOrOctave(int32_t inPart, int32_t inStep, bool inTranspose)
{
    if (inPart != 1 && inPart != 2)
        return;
    if (mMapping != nullptr)
        mMapping->SetBusy();
    const uint32_t category = inTranspose ? (inPart == 1 ? eSlot1Transpose : eSlot2Transpose)
                                          : (inPart == 1 ? eSlot1TransposeOctave : eSlot2TransposeOctave);
    const std::optional<uint32_t> id = Reserved(category);
    if (!id)
        return;
    mSteps.ApplyEncoderStep(*id, {inStep, 0.f});
    const size_t count = mController.GetParamDescriptor(*id).GetItemCount();
    const std::string text = ItemText(*id, ItemIndexOf(mController.GetParamFloatValue(*id), count), false);
    if (mHardware != nullptr)
        mHardware->ShowPartTransposition(inPart, text, inTranspose, inStep);
    Announce(std::string(inTranspose ? "Transpose" : "Octave") + " Part " + std::to_string(inPart) + " " + text);
}

void PartEdits::ShiftPartMidiChannel(int32_t inPart, int32_t inStep)
{
    if (inPart != 1 && inPart != 2)
        return;
    if (mMapping != nullptr)
        mMapping->SetBusy();
    const std::optional<uint32_t> id = Reserved(inPart == 1 ? eSlot1MidiChannel : eSlot2MidiChannel);
    if (!id)
        return;
    const size_t item = MoveByItems(*id, inStep);
    if (mHardware != nullptr)
        mHardware->ShowPartMidiChannel(inPart, ItemText(*id, item, true));
}

void PartEdits::ShiftSplitNote(int32_t inStep)
{
    if (mHardware == nullptr)
        return;
    if (mMapping != nullptr)
        mMapping->SetBusy();
    static constexpr uint32_t kTargets[] = {eSlot1LowNote, eSlot1HighNote, eSlot2LowNote, eSlot2HighNote};
    const int32_t target = mHardware->GetKeyRangeEditTarget();
    if (target < 0 || target > 3)
        return;
    const std::optional<uint32_t> id = Reserved(kTargets[target]);
    if (!id)
        return;
    MoveByItems(*id, inStep);
    mHardware->ShowKeyRange();
}

void PartEdits::ShowKeyboardNote(int32_t inNote, bool inNoteOn, bool inForce)
{
    const std::optional<uint32_t> first = Reserved(eKeyboardNote1);
    if (!first || inNote < 0 || inNote > 127)
        return;
    const uint32_t id = *first + static_cast<uint32_t>(inNote);
    // A release of a key that is not down sends nothing unless forced.
    if (!inNoteOn && !inForce && mController.GetParamFloatValue(id) == 0.f)
        return;
    mController.BeginEdit(eOriginController, id);
    mController.SetParamValue(eOriginController, id, ParamValue(inNoteOn ? kNoteOnValue : 0.f));
    mController.EndEdit(eOriginController, id);
}

} // namespace Volmane::WrapperLib
