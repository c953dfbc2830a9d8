// Host parameter input: host values, and MIDI controllers arriving as values of the MIDI-CC
// helper parameters (16 channels × 130 controllers: 0-127 control change, 128 channel
// aftertouch, 129 pitch bend).
#include "wrapperlib/src/VST3/ControllerServices.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"

namespace Volmane::WrapperLib {

namespace {

constexpr uint32_t kControllersPerChannel = 130;

// round(x × 127), halves away from zero.
uint8_t ToSevenBits(double inValue)
{
    return static_cast<uint8_t>(std::clamp<long>(std::lround(inValue * 127.0), 0, 127));
}

} // namespace

uint32_t ControllerServices::GetFirstMidiHelperId() const
{
    const int32_t key = mLiveSlots[0].mInstrumentId;
    if (key != mHelperKey) {
        mHelperKey = key;
        const InstrumentParamDesc* table = mLiveSlots[0].mTable;
        mFirstMidiHelper = table != nullptr ? table->GetFirstMIDICCHelperVstIndex() : InstrumentParamDesc::kUnsetIndex;
    }
    return mFirstMidiHelper;
}

int32_t ControllerServices::GetMidiChannelFilter()
{
    const std::optional<int32_t> id = GetReservedInternalParamId(5, 0); // "MIDI Channel"
    if (!id)
        return 0;
    const BaseParameter* param = FindParam(static_cast<uint32_t>(*id), GetLiveSlotView(0));
    if (param == nullptr || !param->GetValue().IsFloat() || !param->IsDiscrete())
        return 0;
    return static_cast<int32_t>(param->GetItemIndex(param->GetValue().GetFloat()));
}

void ControllerServices::MirrorHelper(VstParam& inHelper, double inValue)
{
    inHelper.setNormalized(inValue);
}

double ControllerServices::getParamNormalized(uint32_t inParamId)
{
    const BaseParameter* param = inParamId == kParamNotFound ? nullptr : FindParamOrNull(inParamId);
    if (param == nullptr)
        return 0.0;
    return param->GetValue().GetFloat(); // data logs and reads 0
}

int32_t ControllerServices::setParamNormalized(uint32_t inParamId, double inValue)
{
    try {
        if (mPresetManager != nullptr && mPresetManager->IsPresetLoading()) {
            CLog::LogText("parameters", LOG_INFO, "Preset is loading : do not process host event.");
            return 1;
        }
        VLOG("parameters", LOG_INFO, "Controller::setParamNormalized(cc:" << inParamId << ") " << inValue);
        if (inValue < 0.0)
            return inValue == -1.0 ? 0 : 1;
        if (inValue > 1.0 || std::isnan(inValue))
            return 1;
        const uint32_t first = GetFirstMidiHelperId();
        if (first != InstrumentParamDesc::kUnsetIndex && InstrumentParamDesc::IsMIDICCHelperIndex(first, inParamId)) {
            VstParam* helper = FindHostParam(inParamId, GetLiveSlotView(0));
            if (helper == nullptr)
                return 1;
            const uint32_t relative = inParamId - first;
            const int32_t channel = static_cast<int32_t>(relative / kControllersPerChannel);
            const int32_t controller = static_cast<int32_t>(relative % kControllersPerChannel);
            if (mPresetManager != nullptr) {
                if (mBrowser != nullptr)
                    mBrowser->NotifyMidiHelperEvent();
                else
                    LogAbsent("the preset browser controller");
            }
            MirrorHelper(*helper, inValue);
            const bool rpnController = MidiRPN::IsRpnController(controller);
            CLog::LogMidiHelperValue("midi", rpnController ? LOG_DEBUG : LOG_INFO, controller, channel,
                                     static_cast<float>(inValue));
            if (rpnController) {
                MidiRpnMessage message;
                const MidiRPN::Step step = mRpn.Receive(controller, channel, ToSevenBits(inValue), message);
                if (step == MidiRPN::Step::eMessage) {
                    int32_t target = -1;
                    ParamValue value;
                    if (!ConvertRpnToParamValue(target, value, message))
                        return 1;
                    if (target != -1)
                        SetParamValue(eOriginRpnAssignment, static_cast<uint32_t>(target), value);
                    return 0;
                }
            } else if (controller == 0 || controller == 32) {
                const bool playlist = controller == 0;
                VLOG("midi", LOG_NOTICE,
                     (playlist ? "Midi message catch to select a playlist " : "Midi message catch to select a song ")
                         << controller << " chan " << channel << " val " << inValue);
                const int32_t filter = GetMidiChannelFilter();
                if (filter != 0 && filter - 1 != channel)
                    return 0;
                const int32_t index = ToSevenBits(static_cast<float>(inValue));
                if (mPresetManager != nullptr)
                    mPresetManager->AddStatsEvent("Preset", playlist ? "CC MSB" : "CC LSB", nullptr, 1);
                if (mBrowser == nullptr)
                    LogAbsent("the preset browser controller");
                else if (playlist)
                    mBrowser->SelectPlaylist(index);
                else
                    mBrowser->SelectSong(index);
                return 0;
            }
            RunMidiHelper(inParamId, inValue, *helper, relative);
            return 0;
        }
        return HandleHostValue(inParamId, inValue);
    } catch (const std::exception& e) {
        try {
            CLog::LogAssertFailed("false", VOLMANE_LOG_LOCATION(), e.what());
        } catch (...) {
            // A report must never leave the host's call.
        }
        return 1;
    } catch (...) {
        try {
            CLog::LogAssertFailed("false", VOLMANE_LOG_LOCATION());
        } catch (...) {
        }
        return 1;
    }
}

// Learning and the assignments of the current MIDI configuration.
void ControllerServices::RunMidiHelper(uint32_t inParamId, double inValue, VstParam& inHelper, uint32_t inRelativeId)
{
    const int32_t channel = static_cast<int32_t>(inRelativeId / kControllersPerChannel);
    const int32_t controller = static_cast<int32_t>(inRelativeId % kControllersPerChannel);
    LearnMidiCC(controller, channel);
    if (mMidi == nullptr) {
        LogAbsent("the MIDI configuration manager");
        return;
    }
    if (mMidi->IsMidiLearnModeOn())
        return;
    const MidiAssignmentInfo assignment = mMidi->GetAssignment(controller, channel, true);
    if (!assignment.mFound) {
        if (!MidiRPN::IsRpnController(controller))
            VLOG("midi", LOG_INFO, " Param midi " << inParamId << " not assigned");
        return;
    }
    const uint32_t target = static_cast<uint32_t>(assignment.mParamId);
    for (const uint32_t browse : {5u, 7u}) // "Browse Preset", "Browse Filter"
        if (GetReservedVstParamId(browse, 0) == assignment.mParamId)
            MirrorHelper(inHelper, 0.5); // a relative encoder keeps sending around its centre
    const float incoming = static_cast<float>(inValue);
    const float range = assignment.mMax - assignment.mMin;
    const float mapped = assignment.mMin + range * incoming;
    float legacyValue = mapped;
    if (assignment.mTakeOver == 3)
        mMidi->ApplyTakeOver(controller, channel, assignment.mTakeOver, mapped, legacyValue);
    const ParamValue& held = GetParamInterface(target).GetValue();
    if (!held.IsFloat())
        throw std::invalid_argument("MIDI assignment target holds data");
    const float current = held.GetFloat();
    float newValue = current;
    bool applied = false;
    if (assignment.mRelative) {
        newValue = std::clamp(current + (incoming - kRelativeCentre) * range, assignment.mMin, assignment.mMax);
        applied = true;
    } else if (assignment.mTakeOver == 3) {
        newValue = legacyValue;
        applied = true;
    } else {
        if (assignment.mTakeOver != 0 || mapped != current)
            SetParamValue(eOriginRawMidi, target, ParamValue(mapped));
        newValue = current;
        applied = mMidi->ApplyTakeOver(controller, channel, assignment.mTakeOver, mapped, newValue);
    }
    if (applied && !(assignment.mOnlyIfChanged && newValue == current))
        SetParamValue(eOriginMidiAssignment, target, ParamValue(newValue));
    if (mHardware != nullptr && mHardware->DisplaysValues())
        mHardware->SendAssignedValue(target, newValue, controller, assignment.mTakeOver == 4, applied);
}

int32_t ControllerServices::HandleHostValue(uint32_t inParamId, double inValue)
{
    if ((GetDescriptorForId(inParamId).mVstFlags & eVstProgramChange) != 0 &&
        HandleProgramChange(inParamId, static_cast<float>(inValue), GetMidiChannelFilter()))
        return 0;
    if (mMidi != nullptr) {
        const uint32_t first = GetFirstMidiHelperId();
        for (const auto& [controller, channel] : mMidi->GetAssignedControllers(static_cast<int32_t>(inParamId))) {
            VLOG("midi", LOG_INFO,
                 "Volmane::WrapperLib::BaseController::setParamNormalized[" << __LINE__ << "] Unassigned param id "
                                                                            << inParamId << " cc " << controller
                                                                            << " chan " << channel);
            if (first != InstrumentParamDesc::kUnsetIndex && controller >= 0 && channel >= 0)
                SetParamValue(eOriginHost, first + static_cast<uint32_t>(channel) * kControllersPerChannel +
                                               static_cast<uint32_t>(controller),
                              ParamValue(-1.f));
        }
    }
    VstParam* param = FindHostParam(inParamId, GetLiveSlotView(0));
    if (param != nullptr && param->GetValue().IsFloat() &&
        inValue == static_cast<double>(param->GetValue().GetFloat())) {
        VLOG("parameters", LOG_INFO, " setParamNormalized " << inParamId << "] IGNORED (equal value) " << inValue);
        return 0;
    }
    if (static_cast<int32_t>(inParamId) == mEditedParamId) {
        VLOG("parameters", LOG_INFO,
             " setParamNormalized " << inParamId << "] IGNORED (param under edition) " << inValue);
        return 0;
    }
    if (param == nullptr)
        return 1;
    param->setNormalized(inValue);
    SetParamValue(eOriginHost, inParamId, ParamValue(static_cast<float>(inValue)));
    return 0;
}

bool ControllerServices::HandleProgramChange(uint32_t inParamId, float inValue, int32_t inChannelFilter)
{
    const ParamDescriptor& descriptor = GetDescriptorForId(inParamId);
    if ((descriptor.mVstFlags & eVstProgramChange) == 0)
        return false;
    const std::optional<int32_t> first = GetReservedVstParamId(3, 0); // "VST_ProgramChange_0"
    if (!first)
        return false;
    const int32_t channel = static_cast<int32_t>(inParamId) - *first;
    VLOG("midi", LOG_NOTICE,
         "Program Change message catch to select a preset chan " << channel << " val " << inValue);
    if (inChannelFilter != 0 && inChannelFilter - 1 != channel)
        return false;
    const int32_t index = ToSevenBits(inValue);
    if (mPresetManager != nullptr) {
        mPresetManager->AddStatsEvent("Preset", "CC Program Change", nullptr, 1);
        if (mBrowser != nullptr)
            mBrowser->SelectPresetOfSong(index);
        else
            LogAbsent("the preset browser controller");
    }
    return true;
}

bool ControllerServices::ConvertRpnToParamValue(int32_t& outParamId, ParamValue& outValue,
                                                const MidiRpnMessage& inMessage)
{
    if (mMidi == nullptr) {
        LogAbsent("the MIDI configuration manager");
        return false;
    }
    const std::optional<int32_t> target = mMidi->FindRpnAssignment(inMessage.mNumber, inMessage.mChannel, inMessage.mNrpn);
    if (!target)
        return false;
    const float value = std::min(1.f, static_cast<float>(inMessage.mValue) * (1.f / 16383.f));
    VLOG("midi", LOG_NOTICE, "midi " << (inMessage.mNrpn ? "NRPN " : "RPN ") << inMessage.mNumber << " val " << value);
    outParamId = *target;
    outValue = ParamValue(value);
    return true;
}

void ControllerServices::LearnMidiCC(int32_t inController, int32_t inChannel)
{
    const int32_t selected = GetParamIdSelectedForMidiCCAssignment();
    if (selected == -1 || mMidi == nullptr || !mMidi->IsMidiLearnModeOn())
        return;
    if (!IsLearnableController(inController, inChannel))
        return;
    const std::vector<std::pair<int32_t, int32_t>> assigned = mMidi->GetAssignedControllers(selected);
    if (assigned.size() == 1 && assigned.front() == std::make_pair(inController, inChannel))
        return;
    const int32_t previous = GetParamIdAssignedToMidiCC(inController, inChannel, false);
    if (previous != -1 && previous != selected)
        mMidi->SetMIDICCAssigned(previous, -1, -1, false, false);
    mMidi->SetMIDICCAssigned(selected, inController, inChannel, false, true);
}

int32_t ControllerServices::GetParamIdSelectedForMidiCCAssignment()
{
    const std::optional<int32_t> id = GetReservedInternalParamId(3, 0); // "CurrentParamIdSelectedForMidiCCAssignment"
    if (!id)
        return -1;
    const BaseParameter* param = FindParam(static_cast<uint32_t>(*id), GetLiveSlotView(0));
    if (param == nullptr)
        return -1;
    const ParamValue& value = param->GetValue();
    if (!value.IsFloat() && value.GetSize() != 4) {
        CLog::LogText("midi", LOG_DEBUG,
                      "MIDICCAssignmentParamChanged - current id selected has a size which is different of 4");
        return -1;
    }
    const float selected = value.GetFloat(); // 4 bytes of data log and read 0
    if (selected == -1.f)
        return -1;
    return static_cast<int32_t>(selected);
}

int32_t ControllerServices::GetParamIdAssignedToMidiCC(int32_t inController, int32_t inChannel, bool inUseFallback) const
{
    return mMidi != nullptr ? mMidi->GetParamIdAssignedToMidiCC(inController, inChannel, inUseFallback) : -1;
}

void ControllerServices::NotifyMidiConfigChanged()
{
    if (mMidi != nullptr)
        mMidi->NotifyConfigChanged();
    if (mHardware != nullptr)
        mHardware->RefreshMappings(-1);
}

void ControllerServices::NotifyMidiAssignmentChanged(int32_t inParamId, int32_t inController, int32_t inChannel,
                                                     float inMin, float inMax, bool inFlag)
{
    if (mMidi != nullptr)
        mMidi->NotifyAssignmentChanged(inParamId, inController, inChannel, inMin, inMax, inFlag);
    if (mHardware != nullptr)
        mHardware->RefreshMappings(inController);
}

} // namespace Volmane::WrapperLib
