#pragma once
// MIDI configurations: which parameter each incoming MIDI control drives (continuous
// controllers per channel, RPN and NRPN numbers per channel), and their files ("rootnode" with
// "midiconfig" elements of "assignment" children).
//
// This is the part the controller needs to read an instrument's own mapping file; the
// configuration manager of the plug-in (lists, current and fallback configurations, learning,
// takeover, saving) grows from it.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <rapidxml.hpp>

namespace Volmane::JuceVolmaneLib {

struct MidiAssignmentConfig {
    static constexpr int32_t kNbControllersPerChannel = 130;
    static constexpr int32_t kNbChannels = 16;
    static constexpr int32_t kNbAssignableControllers = kNbControllersPerChannel * kNbChannels;
};

enum TakeOverMode : int32_t {
    eTakeOverNone = 0,
    eTakeOverHook = 1,
    eTakeOverScale = 2,
    eTakeOverLegacyRelative = 3,
    eTakeOverKnob = 4,
    eTakeOverGlobal = 5,
};

enum MidiControlKind : int32_t {
    eMidiCC = 0,
    eMidiRPN = 1,
    eMidiNRPN = 2,
};

struct CCAssignment {
    int32_t mParamId = -1;
    bool mRelative = false;
    uint8_t mMin = 0;   // round(min × 127)
    uint8_t mMax = 127; // round(max × 127)
    int32_t mTakeOver = eTakeOverNone;
    bool mIgnore = false;
    bool mEditable = false;
    bool mOnlyIfChanged = false;
    bool mNonExclusive = false;
};

struct RPNAssignment {
    int32_t mSendByAction = 0;
    int32_t mParamId = -1;
    uint16_t mMin = 0;     // round(min × 16383)
    uint16_t mMax = 16383; // round(max × 16383)
    bool mEditable = false;
    bool mNonExclusive = false;
};

struct ParamAssignmentRef {
    int32_t mNumber = -1;
    int32_t mChannel = -1;
    MidiControlKind mKind = eMidiCC;
};

// The lookup result of a controller.
struct MidiAssignment {
    int32_t mParamId = 0;
    bool mFound = false;
    float mMin = 0.f;
    float mMax = 1.f;
    int32_t mTakeOver = eTakeOverNone;
    bool mRelative = false;
    bool mIgnore = false;
    bool mOnlyIfChanged = false;
};

class MidiConfig {
public:
    static constexpr size_t kMaxNameLength = 127;

    MidiConfig() = default;
    MidiConfig(const std::string& inName, bool inFactory);

    const std::string& GetName() const { return mName; }
    void SetName(const std::string& inName);
    bool IsFactory() const { return mFactory; }
    void SetFactory(bool inFactory) { mFactory = inFactory; }
    bool IsReadOnly() const { return mReadOnly; }
    void SetReadOnly(bool inReadOnly) { mReadOnly = inReadOnly; }

    // Controllers: key controller + 130 × channel.
    void AssignCC(int32_t inController, int32_t inChannel, int32_t inParamId, bool inIgnore, bool inOnlyIfChanged);
    void UnassignCC(int32_t inController, int32_t inChannel);
    MidiAssignment GetCCAssignment(int32_t inController, int32_t inChannel) const;
    bool HasCCAssignment(int32_t inController, int32_t inChannel) const;
    // The parameter of the entry; -1 when there is none.
    int32_t FindAssignmentIndex(int32_t inController, int32_t inChannel) const;
    void SetCCRange(int32_t inController, int32_t inChannel, float inMin, float inMax);
    void SetCCRelative(int32_t inController, int32_t inChannel, bool inRelative);
    void SetCCTakeOver(int32_t inController, int32_t inChannel, int32_t inMode);
    void SetCCEditable(int32_t inController, int32_t inChannel, bool inEditable);
    void SetCCNonExclusive(int32_t inController, int32_t inChannel, bool inNonExclusive);

    // RPN and NRPN numbers: key number + 16384 × channel.
    void AssignRPN(int32_t inNumber, int32_t inChannel, int32_t inParamId, int32_t inSendByAction, bool inNrpn);
    void UnassignRPN(int32_t inNumber, int32_t inChannel, bool inNrpn);
    void SetRPNRange(int32_t inNumber, int32_t inChannel, float inMin, float inMax, bool inNrpn);
    void SetRPNEditable(int32_t inNumber, int32_t inChannel, bool inEditable, bool inNrpn);
    void SetRPNNonExclusive(int32_t inNumber, int32_t inChannel, bool inNonExclusive, bool inNrpn);
    // (found, parameter).
    std::pair<bool, int32_t> FindRPNAssignment(int32_t inNumber, int32_t inChannel) const;
    std::pair<bool, int32_t> FindNRPNAssignment(int32_t inNumber, int32_t inChannel) const;

    // Every control assigned to the parameter.
    std::vector<ParamAssignmentRef> GetAssignmentsOf(int32_t inParamId) const;

private:
    using RpnMap = std::unordered_map<int32_t, RPNAssignment>;
    RpnMap& RpnMapOf(bool inNrpn) { return inNrpn ? mNrpn : mRpn; }
    const RpnMap& RpnMapOf(bool inNrpn) const { return inNrpn ? mNrpn : mRpn; }
    void ReleaseOtherAssignments(int32_t inParamId, const ParamAssignmentRef& inTarget);
    bool IsNonExclusive(const ParamAssignmentRef& inControl) const;
    void RemoveIndexEntry(int32_t inParamId, const ParamAssignmentRef& inControl);

    std::string mName;
    std::unordered_map<int32_t, CCAssignment> mCC;
    RpnMap mRpn;
    RpnMap mNrpn;
    std::unordered_multimap<int32_t, ParamAssignmentRef> mParamIndex;
    bool mModified = false;
    bool mReadOnly = true;
    bool mFactory = false;
};

// A parameter name to a parameter identifier (-1 when unknown).
using MidiParamResolver = std::function<int32_t(const std::string&)>;

// Appends a configuration for every "midiconfig" child of the element that has a "name", with
// its "assignment" children; faulty assignments are logged (category "midi") and skipped.
void GetMidiConfigsFromXmlDocument(std::vector<MidiConfig>& ioConfigs, const rapidxml::xml_node<char>* inElement,
                                   const MidiParamResolver& inResolver);

} // namespace Volmane::JuceVolmaneLib
