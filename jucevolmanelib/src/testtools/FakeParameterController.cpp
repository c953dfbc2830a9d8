#include "jucevolmanelib/src/testtools/FakeParameterController.h"

#include <cstdio>

namespace Volmane::JuceVolmaneLib::TestTools {

namespace {

std::string FormatFloat(float inValue)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(inValue));
    return text;
}

} // namespace

FakeParameterController::FakeParameterController(int32_t inParamId, DeclarativeUI::IViewControlled* inView)
    : IParameterController(inParamId, inView)
{
    mapping.mapping = &mLinear;
}

FakeParameterController::~FakeParameterController() = default;

IParameterController::DataValue FakeParameterController::GetDataValue() const
{
    if (dataParameter)
        return {data.data(), static_cast<int32_t>(data.size())};
    return {reinterpret_cast<const uint8_t*>(&value), static_cast<int32_t>(sizeof value)};
}

std::string FakeParameterController::GetDataText() const
{
    const DataValue bytes = GetDataValue();
    std::string text;
    for (int32_t i = 0; i < bytes.size && bytes.data[i] != 0; ++i)
        text.push_back(static_cast<char>(bytes.data[i]));
    return text;
}

std::string FakeParameterController::GetValueText() const
{
    if (valueText)
        return valueText(*this);
    if (IsDiscrete())
        return items[static_cast<size_t>(GetDiscreteIndex())];
    return FormatFloat(GetDisplayValue());
}

bool FakeParameterController::BeginEdit()
{
    journal.emplace_back("BeginEdit");
    return true;
}

bool FakeParameterController::EndEdit()
{
    journal.emplace_back("EndEdit");
    return true;
}

bool FakeParameterController::SelectForAssignment(bool inUnselect, bool inNotify)
{
    journal.push_back(std::string("SelectForAssignment") + (inUnselect ? " unselect" : "") + (inNotify ? " notify" : ""));
    selectedForAssignment = !inUnselect;
    return takesAssignmentClick;
}

void FakeParameterController::SetValue(float inValue, bool inNotify)
{
    journal.push_back("SetValue " + FormatFloat(inValue) + (inNotify ? " notify" : ""));
    value = inValue;
    if (inNotify && onViewUpdate)
        onViewUpdate(mParamId);
}

void FakeParameterController::SetDataValue(DataValue inValue, bool inNotify)
{
    journal.push_back("SetDataValue " + std::to_string(inValue.size) + " bytes" + (inNotify ? " notify" : ""));
    data.assign(inValue.data, inValue.data + (inValue.size > 0 ? inValue.size : 0));
    if (inNotify && onViewUpdate)
        onViewUpdate(mParamId);
}

void FakeParameterController::ClearSelectionForAssignment(int32_t inArgument)
{
    journal.push_back("ClearSelectionForAssignment " + std::to_string(inArgument));
    selectedForAssignment = false;
}

float FakeParameterController::ValueOfItem(int32_t inIndex) const
{
    const int32_t n = GetNbDiscreteValues();
    return n - 1 != 0 ? static_cast<float>(inIndex) / static_cast<float>(n - 1) : 0.0f;
}

} // namespace Volmane::JuceVolmaneLib::TestTools
