#include "wrapperlib/src/VST3/StandaloneLink.h"

#include <cstring>
#include <mutex>

#include "jucevolmanelib/src/Preset/InstrumentCatalogue.h"
#include "wrapperlib/src/VST3/ControllerServices.h"

namespace Volmane::WrapperLib {

namespace {

constexpr uint32_t kReservedMidiController = 7;      // internal "MIDI Controller"
constexpr uint32_t kReservedStandaloneTempo = 19;    // slot "StandaloneTempo"
constexpr uint32_t kReservedTempoExternalSync = 20;  // slot "StandaloneTempoExternalSync"

// A zero-terminated text of the application, read within the size it gave.
std::string TextOf(const void* inData, size_t inSize)
{
    if (inData == nullptr)
        return {};
    const auto* text = static_cast<const char*>(inData);
    return std::string(text, strnlen(text, inSize));
}

} // namespace

StandaloneLink::StandaloneLink(ControllerServices& inController) : mController(inController) {}

void StandaloneLink::SendPortSettings(IStandaloneNotifications& ioNotifier)
{
    if (mPorts == nullptr) {
        ControllerServices::LogAbsent("the MIDI output manager (standalone ports)");
        return;
    }
    const StandalonePortSettings settings = mPorts->GetPortSettings();
    for (const std::string& port : settings.mExcludedInputs)
        ioNotifier.NotifyCode5(port);
    for (const std::string& port : settings.mExcludedOutputs)
        ioNotifier.NotifyCode6(port);
    if (settings.mEnableMidiOutput)
        ioNotifier.NotifyCode4(true);
    if (settings.mOpenAllInputs || settings.mOpenAllOutputs)
        ioNotifier.NotifyCode8(settings.mOpenAllInputs ? 1 : 0, settings.mOpenAllOutputs ? 1 : 0);
    if (!settings.mOpenAllInputs) {
        if (settings.mInputs.empty()) {
            const std::string input = settings.mChosenInput.empty() ? settings.mDefaultInput : settings.mChosenInput;
            const std::string output = settings.mChosenOutput.empty() ? settings.mDefaultOutput : settings.mChosenOutput;
            if (!input.empty())
                ioNotifier.NotifyCode1(input);
            if (!output.empty() && output != input)
                ioNotifier.NotifyCode1(output);
        } else {
            for (const std::string& port : settings.mInputs)
                ioNotifier.NotifyCode1(port);
        }
    }
    if (!settings.mOpenAllOutputs)
        for (const std::string& port : settings.mOutputs)
            ioNotifier.NotifyCode2(port);
}

void StandaloneLink::OnStandaloneHostMessage(int32_t inType, const void* inData, size_t inSize)
{
    switch (inType) {
    case eInputPortOpened: {
        const std::string port = TextOf(inData, inSize);
        if (!port.empty())
            OnInputPortOpened(port);
        break;
    }
    case eRunPortActions: {
        const std::string port = TextOf(inData, inSize);
        if (port.empty())
            break;
        if (mPorts != nullptr)
            mPorts->RunPortActions(port);
        else
            ControllerServices::LogAbsent("the MIDI output manager (standalone ports)");
        break;
    }
    case eRemoteConsole:
        if (mServices != nullptr)
            mServices->CreateRemoteConsole();
        else
            ControllerServices::LogAbsent("the remote-control console");
        break;
    case eTransportTempo: {
        if (inData == nullptr || inSize < kTempoRecordSize)
            break;
        float tempo = 0.f;
        std::memcpy(&tempo, inData, sizeof(tempo));
        OnTempo(tempo, static_cast<const uint8_t*>(inData)[sizeof(tempo)] != 0);
        break;
    }
    case eFocusFirstStartPopup:
        if (mServices != nullptr)
            mServices->FocusFirstStartPopup();
        break;
    default:
        break;
    }
}

void StandaloneLink::OnInputPortOpened(const std::string& inPort)
{
    if (mPorts == nullptr) {
        ControllerServices::LogAbsent("the MIDI output manager (standalone ports)");
        return;
    }
    if (!mPorts->SelectControllerByInputPort(inPort))
        return;
    const std::optional<int32_t> id = static_cast<IParamManager&>(mController).GetReservedInternalParamId(kReservedMidiController, 0u);
    if (!id)
        return;
    const uint32_t param = static_cast<uint32_t>(*id);
    const std::string name = mPorts->GetCurrentControllerName();
    if (name.empty()) {
        mController.SetParamValue(eOriginHost, param, ParamValue(0.f));
        return;
    }
    const ItemList& items = mController.GetParamDescriptor(param).GetItemList();
    for (size_t i = 0; i < items.GetItemCount(); ++i) {
        if (items.mItems[i] == name) {
            mController.SetParamValue(eOriginHost, param, ParamValue(ItemIndexToValue(i, items.GetItemCount())));
            return;
        }
    }
}

void StandaloneLink::OnTempo(float inTempo, bool inExternalSync)
{
    if (const std::optional<int32_t> tempo = mController.GetReservedSlotParamId(kReservedStandaloneTempo, 0u)) {
        const uint32_t id = static_cast<uint32_t>(*tempo);
        const float value = mController.GetParamDescriptor(id).mMapping.ValueToNormalized(inTempo);
        if (mController.GetParamFloatValue(id) != value)
            mController.SetParamValue(eOriginHost, id, ParamValue(value));
    }
    if (const std::optional<int32_t> sync = mController.GetReservedSlotParamId(kReservedTempoExternalSync, 0u)) {
        const uint32_t id = static_cast<uint32_t>(*sync);
        const float value = inExternalSync ? 1.f : 0.f;
        if (mController.GetParamFloatValue(id) != value)
            mController.SetParamValue(eOriginHost, id, ParamValue(value));
    }
}

const std::map<int32_t, std::string>& GetProductNameTable()
{
    static std::once_flag once;
    static std::map<int32_t, std::string> table;
    std::call_once(once, [] {
        // Product identifiers are the catalogue's rows 1 to 104; their names its display names.
        for (int32_t id = 1; id < JuceVolmaneLib::kInstrumentCount; ++id)
            table.emplace(id, JuceVolmaneLib::GetInstrumentDisplayName(id, true));
    });
    return table;
}

std::string GetProductName(int32_t inProductId)
{
    const std::map<int32_t, std::string>& table = GetProductNameTable();
    const auto found = table.find(inProductId);
    return found == table.end() ? std::string() : found->second;
}

} // namespace Volmane::WrapperLib
