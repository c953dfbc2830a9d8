#include "jucevolmanelib/src/Midi/MidiConfig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "basictools/CLog.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr int32_t kRpnKeysPerChannel = 16384;

int32_t CCKey(int32_t inController, int32_t inChannel)
{
    return inController + MidiAssignmentConfig::kNbControllersPerChannel * inChannel;
}

int32_t RpnKey(int32_t inNumber, int32_t inChannel)
{
    return inNumber + kRpnKeysPerChannel * inChannel;
}

// Halves away from zero.
template <class T>
T Quantise(float inValue, float inScale)
{
    return static_cast<T>(std::lround(std::clamp(inValue, 0.f, 1.f) * inScale));
}

} // namespace

MidiConfig::MidiConfig(const std::string& inName, bool inFactory) : mFactory(inFactory)
{
    SetName(inName);
}

void MidiConfig::SetName(const std::string& inName)
{
    mName = inName.substr(0, kMaxNameLength);
}

// --- Controllers ----------------------------------------------------------------------------

void MidiConfig::AssignCC(int32_t inController, int32_t inChannel, int32_t inParamId, bool inIgnore,
                          bool inOnlyIfChanged)
{
    UnassignCC(inController, inChannel);
    const ParamAssignmentRef target{inController, inChannel, eMidiCC};
    ReleaseOtherAssignments(inParamId, target);
    mParamIndex.emplace(inParamId, target);
    CCAssignment& entry = mCC[CCKey(inController, inChannel)];
    entry.mParamId = inParamId;
    entry.mRelative = false;
    entry.mMin = 0;
    entry.mMax = 127;
    entry.mIgnore = inIgnore;
    entry.mOnlyIfChanged = inOnlyIfChanged;
}

void MidiConfig::UnassignCC(int32_t inController, int32_t inChannel)
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found == mCC.end() || found->second.mIgnore)
        return;
    const int32_t previous = found->second.mParamId;
    if (found->second.mEditable || found->second.mNonExclusive)
        found->second.mParamId = -1;
    else
        mCC.erase(found);
    RemoveIndexEntry(previous, {inController, inChannel, eMidiCC});
}

MidiAssignment MidiConfig::GetCCAssignment(int32_t inController, int32_t inChannel) const
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found == mCC.end())
        return {};
    const CCAssignment& entry = found->second;
    return {entry.mParamId,    true,          entry.mMin * (1.f / 127.f), entry.mMax * (1.f / 127.f),
            entry.mTakeOver,   entry.mRelative, entry.mIgnore,            entry.mOnlyIfChanged};
}

bool MidiConfig::HasCCAssignment(int32_t inController, int32_t inChannel) const
{
    return mCC.count(CCKey(inController, inChannel)) != 0;
}

int32_t MidiConfig::FindAssignmentIndex(int32_t inController, int32_t inChannel) const
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    return found == mCC.end() ? -1 : found->second.mParamId;
}

void MidiConfig::SetCCRange(int32_t inController, int32_t inChannel, float inMin, float inMax)
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found == mCC.end())
        return;
    found->second.mMin = Quantise<uint8_t>(inMin, 127.f);
    found->second.mMax = Quantise<uint8_t>(inMax, 127.f);
}

void MidiConfig::SetCCRelative(int32_t inController, int32_t inChannel, bool inRelative)
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found != mCC.end())
        found->second.mRelative = inRelative;
}

void MidiConfig::SetCCTakeOver(int32_t inController, int32_t inChannel, int32_t inMode)
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found != mCC.end())
        found->second.mTakeOver = inMode;
}

void MidiConfig::SetCCEditable(int32_t inController, int32_t inChannel, bool inEditable)
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found != mCC.end())
        found->second.mEditable = inEditable;
}

void MidiConfig::SetCCNonExclusive(int32_t inController, int32_t inChannel, bool inNonExclusive)
{
    const auto found = mCC.find(CCKey(inController, inChannel));
    if (found != mCC.end())
        found->second.mNonExclusive = inNonExclusive;
}

// --- RPN and NRPN ---------------------------------------------------------------------------

void MidiConfig::AssignRPN(int32_t inNumber, int32_t inChannel, int32_t inParamId, int32_t inSendByAction, bool inNrpn)
{
    UnassignRPN(inNumber, inChannel, inNrpn);
    const ParamAssignmentRef target{inNumber, inChannel, inNrpn ? eMidiNRPN : eMidiRPN};
    ReleaseOtherAssignments(inParamId, target);
    mParamIndex.emplace(inParamId, target);
    RPNAssignment& entry = RpnMapOf(inNrpn)[RpnKey(inNumber, inChannel)];
    entry.mParamId = inParamId;
    entry.mSendByAction = inSendByAction;
}

void MidiConfig::UnassignRPN(int32_t inNumber, int32_t inChannel, bool inNrpn)
{
    RpnMap& map = RpnMapOf(inNrpn);
    const auto found = map.find(RpnKey(inNumber, inChannel));
    if (found == map.end())
        return;
    const int32_t previous = found->second.mParamId;
    if (found->second.mEditable || found->second.mNonExclusive)
        found->second.mParamId = -1;
    else
        map.erase(found);
    RemoveIndexEntry(previous, {inNumber, inChannel, inNrpn ? eMidiNRPN : eMidiRPN});
}

void MidiConfig::SetRPNRange(int32_t inNumber, int32_t inChannel, float inMin, float inMax, bool inNrpn)
{
    RpnMap& map = RpnMapOf(inNrpn);
    const auto found = map.find(RpnKey(inNumber, inChannel));
    if (found == map.end())
        return;
    found->second.mMin = Quantise<uint16_t>(inMin, 16383.f);
    found->second.mMax = Quantise<uint16_t>(inMax, 16383.f);
}

void MidiConfig::SetRPNEditable(int32_t inNumber, int32_t inChannel, bool inEditable, bool inNrpn)
{
    RpnMap& map = RpnMapOf(inNrpn);
    const auto found = map.find(RpnKey(inNumber, inChannel));
    if (found != map.end())
        found->second.mEditable = inEditable;
}

void MidiConfig::SetRPNNonExclusive(int32_t inNumber, int32_t inChannel, bool inNonExclusive, bool inNrpn)
{
    RpnMap& map = RpnMapOf(inNrpn);
    const auto found = map.find(RpnKey(inNumber, inChannel));
    if (found != map.end())
        found->second.mNonExclusive = inNonExclusive;
}

std::pair<bool, int32_t> MidiConfig::FindRPNAssignment(int32_t inNumber, int32_t inChannel) const
{
    const auto found = mRpn.find(RpnKey(inNumber, inChannel));
    return found == mRpn.end() ? std::make_pair(false, -1) : std::make_pair(true, found->second.mParamId);
}

std::pair<bool, int32_t> MidiConfig::FindNRPNAssignment(int32_t inNumber, int32_t inChannel) const
{
    const auto found = mNrpn.find(RpnKey(inNumber, inChannel));
    return found == mNrpn.end() ? std::make_pair(false, -1) : std::make_pair(true, found->second.mParamId);
}

std::vector<ParamAssignmentRef> MidiConfig::GetAssignmentsOf(int32_t inParamId) const
{
    std::vector<ParamAssignmentRef> controls;
    const auto [first, last] = mParamIndex.equal_range(inParamId);
    for (auto it = first; it != last; ++it)
        controls.push_back(it->second);
    return controls;
}

// --- Exclusivity ---------------------------------------------------------------------------

bool MidiConfig::IsNonExclusive(const ParamAssignmentRef& inControl) const
{
    if (inControl.mKind == eMidiCC) {
        const auto found = mCC.find(CCKey(inControl.mNumber, inControl.mChannel));
        return found != mCC.end() && found->second.mNonExclusive;
    }
    const RpnMap& map = RpnMapOf(inControl.mKind == eMidiNRPN);
    const auto found = map.find(RpnKey(inControl.mNumber, inControl.mChannel));
    return found != map.end() && found->second.mNonExclusive;
}

void MidiConfig::RemoveIndexEntry(int32_t inParamId, const ParamAssignmentRef& inControl)
{
    const auto [first, last] = mParamIndex.equal_range(inParamId);
    for (auto it = first; it != last; ++it)
        if (it->second.mKind == inControl.mKind && it->second.mNumber == inControl.mNumber &&
            it->second.mChannel == inControl.mChannel) {
            mParamIndex.erase(it);
            return;
        }
}

void MidiConfig::ReleaseOtherAssignments(int32_t inParamId, const ParamAssignmentRef& inTarget)
{
    const bool targetNonExclusive = IsNonExclusive(inTarget);
    std::vector<ParamAssignmentRef> released;
    const auto [first, last] = mParamIndex.equal_range(inParamId);
    for (auto it = first; it != last; ++it)
        if (it->second.mNumber != -1 && !targetNonExclusive && !IsNonExclusive(it->second))
            released.push_back(it->second);
    for (const ParamAssignmentRef& control : released) {
        if (control.mKind == eMidiCC)
            UnassignCC(control.mNumber, control.mChannel);
        else
            UnassignRPN(control.mNumber, control.mChannel, control.mKind == eMidiNRPN);
        RemoveIndexEntry(inParamId, control);
    }
}

// --- Reading ---------------------------------------------------------------------------------

namespace {

using Node = rapidxml::xml_node<char>;

std::optional<std::string> Attribute(const Node* inNode, const char* inName)
{
    const rapidxml::xml_attribute<char>* attribute = inNode->first_attribute(inName);
    if (attribute == nullptr)
        return std::nullopt;
    return std::string(attribute->value(), attribute->value_size());
}

// The standard text-to-number readings: the leading number, 0 when there is none.
int32_t IntOf(const std::optional<std::string>& inText, int32_t inDefault)
{
    return inText ? static_cast<int32_t>(std::strtol(inText->c_str(), nullptr, 10)) : inDefault;
}

float FloatOf(const std::optional<std::string>& inText, float inDefault)
{
    return inText ? std::strtof(inText->c_str(), nullptr) : inDefault;
}

bool BoolOf(const std::optional<std::string>& inText)
{
    return inText && (*inText == "1" || *inText == "true");
}

std::optional<int32_t> TakeOverOf(const std::string& inWord)
{
    static constexpr std::string_view kModes[] = {"none", "hook", "scale", "legacy_relative", "knob", "global"};
    for (int32_t mode = 0; mode < 6; ++mode)
        if (inWord == kModes[mode])
            return mode;
    return std::nullopt;
}

void ReportAssignment(const std::string& inText)
{
    CLog::LogErrorWhereTextAndString("midi", "MidiConfig.cpp", __LINE__, "GetMidiConfigsFromXmlDocument",
                                     inText.c_str(), "");
}

void ReadAssignment(MidiConfig& ioConfig, const Node* inNode, const MidiParamResolver& inResolver)
{
    const int32_t controller = IntOf(Attribute(inNode, "controller"), -1);
    int32_t number = IntOf(Attribute(inNode, "rpn"), -1);
    bool nrpn = false;
    if (const std::optional<std::string> text = Attribute(inNode, "nrpn")) {
        number = IntOf(text, -1);
        nrpn = true;
    }
    const int32_t channel = IntOf(Attribute(inNode, "channel"), -1);
    int32_t paramId = IntOf(Attribute(inNode, "paramid"), -1);
    const float min = std::max(0.f, FloatOf(Attribute(inNode, "min"), 0.f));
    const float max = std::min(1.f, FloatOf(Attribute(inNode, "max"), 1.f));
    const bool relative = IntOf(Attribute(inNode, "isrelative"), 0) == 1;
    const bool ignore = IntOf(Attribute(inNode, "ignore"), 0) == 1;
    const bool onlyIfChanged = BoolOf(Attribute(inNode, "onlyifchanged"));
    const bool editable = IntOf(Attribute(inNode, "editable"), 0) != 0;
    const bool nonExclusive = IntOf(Attribute(inNode, "non-exclusive-param-assignment"), 0) != 0;
    const int32_t sendByAction = IntOf(Attribute(inNode, "sendrpnbyaction"), 0) != 0 ? 1 : 0;
    const std::optional<std::string> name = Attribute(inNode, "param");
    if (name && Attribute(inNode, "paramid")) {
        ReportAssignment(" Can't have both 'param' and 'paramid' attributes.");
        return;
    }
    if (name && !inResolver) {
        ReportAssignment("Can't use a param name in that context. Please use paramid instead.");
        return;
    }
    if (name) {
        paramId = inResolver(*name);
        if (paramId == -1) {
            ReportAssignment("Can't load param name " + *name);
            return;
        }
    }
    int32_t takeOver = eTakeOverNone;
    if (const std::optional<std::string> word = Attribute(inNode, "takeover")) {
        const std::optional<int32_t> mode = TakeOverOf(*word);
        if (!mode) {
            ReportAssignment(" Unknown takeover mode : " + *word);
            return;
        }
        takeOver = *mode;
    }
    if (controller >= 0 && number >= 0) {
        ReportAssignment(" Error : We cannot have CC and RPN/NRPN assigned to the same param");
        return;
    }
    if (controller == 0 || controller == 32)
        ReportAssignment(" Error : CC " + std::to_string(controller) +
                         " is used internally for playlist/song selection. Please use another CC");
    if (controller >= 120)
        ReportAssignment(" Error : CC >= 120 are used internally for VST3 Program Changes. Please use another CC.");
    if (controller >= 0) {
        ioConfig.AssignCC(controller, channel, paramId, ignore, onlyIfChanged);
        ioConfig.SetCCRange(controller, channel, min, max);
        ioConfig.SetCCRelative(controller, channel, relative);
        ioConfig.SetCCTakeOver(controller, channel, takeOver);
        ioConfig.SetCCEditable(controller, channel, editable);
        ioConfig.SetCCNonExclusive(controller, channel, nonExclusive);
    } else if (number >= 0) {
        ioConfig.AssignRPN(number, channel, paramId, sendByAction, nrpn);
        ioConfig.SetRPNRange(number, channel, min, max, nrpn);
        ioConfig.SetRPNEditable(number, channel, editable, nrpn);
        ioConfig.SetRPNNonExclusive(number, channel, nonExclusive, nrpn);
    }
    // An element with neither a controller nor a number assigns nothing.
}

} // namespace

void GetMidiConfigsFromXmlDocument(std::vector<MidiConfig>& ioConfigs, const rapidxml::xml_node<char>* inElement,
                                   const MidiParamResolver& inResolver)
{
    if (inElement == nullptr)
        return;
    for (const Node* node = inElement->first_node("midiconfig"); node != nullptr;
         node = node->next_sibling("midiconfig")) {
        const std::optional<std::string> name = Attribute(node, "name");
        if (!name)
            continue;
        MidiConfig& config = ioConfigs.emplace_back(*name, IntOf(Attribute(node, "factory"), 0) > 0);
        config.SetReadOnly(IntOf(Attribute(node, "readonly"), 0) > 0);
        for (const Node* assignment = node->first_node("assignment"); assignment != nullptr;
             assignment = assignment->next_sibling("assignment"))
            ReadAssignment(config, assignment, inResolver);
    }
}

} // namespace Volmane::JuceVolmaneLib
