#pragma once
// A controller for tests: the services over a real VST3 edit controller whose component
// handler is a recording fake (what reaches the host), a recording engine sink (what reaches
// the engines), and descriptor tables made in code.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <public.sdk/source/vst/vsteditcontroller.h>

#include "jucevolmanelib/src/Preset/IPresetManagerController.h"
#include "wrapperlib/src/Params/InstrumentParamDescArray.h"
#include "wrapperlib/src/VST3/ControllerServices.h"

namespace controller_test {

using namespace Volmane::WrapperLib;

// The host's component handler: every begin / perform / end edit it receives.
class RecordingHandler : public Steinberg::Vst::IComponentHandler {
public:
    struct Call {
        char mKind; // 'b', 'p' or 'e'
        Steinberg::Vst::ParamID mId;
        double mValue;
        bool operator==(const Call&) const = default;
    };

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID inId) override
    {
        mCalls.push_back({'b', inId, 0.0});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID inId, Steinberg::Vst::ParamValue inValue) override
    {
        mCalls.push_back({'p', inId, inValue});
        return mRefusePerform ? Steinberg::kResultFalse : Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID inId) override
    {
        mCalls.push_back({'e', inId, 0.0});
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** outObject) override
    {
        *outObject = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the test's stack: the counts never free it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<Call> mCalls;
    bool mRefusePerform = false;
};

// The plug-in object's edit controller, with its parameter container reachable.
class TestEditController : public Steinberg::Vst::EditController {
public:
    Steinberg::Vst::ParameterContainer& Params() { return parameters; }
};

// The engines' parameter queue.
class RecordingEngineSink : public IEngineParamSink {
public:
    bool IsReady() const override { return mReady; }
    bool CanReachSlot(uint32_t inSlot) const override { return inSlot < 3 && mReachable[inSlot]; }
    bool PushParamData(uint32_t inParamId, const void* inData, uint32_t inSize) override
    {
        const auto* bytes = static_cast<const uint8_t*>(inData);
        mPushed.emplace_back(inParamId, std::vector<uint8_t>(bytes, bytes + inSize));
        return !mRefuse;
    }
    // The float pushed for an identifier, in order.
    std::vector<float> FloatsOf(uint32_t inParamId) const
    {
        std::vector<float> values;
        for (const auto& [id, bytes] : mPushed)
            if (id == inParamId && bytes.size() == 4) {
                float value = 0.f;
                std::memcpy(&value, bytes.data(), 4);
                values.push_back(value);
            }
        return values;
    }

    bool mReady = true;
    bool mRefuse = false;
    bool mReachable[3] = {true, true, true};
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> mPushed;
};

// One parameter of a description made in code.
struct Param {
    Param(std::string inName, uint32_t inFlags = kDefaultParamFlags, uint32_t inVstFlags = eVstCanAutomate,
          uint32_t inDataSize = 0)
        : mName(std::move(inName)), mFlags(inFlags), mVstFlags(inVstFlags), mDataSize(inDataSize)
    {
    }
    Param(const char* inName) : Param(std::string(inName)) {}

    std::string mName;
    uint32_t mFlags = kDefaultParamFlags;
    uint32_t mVstFlags = eVstCanAutomate;
    // Data parameters: the byte count of the default (0: a float parameter).
    uint32_t mDataSize = 0;
    std::vector<std::string> mItems;
    // A list parameter even without items (a description that declares an empty list).
    bool mList = false;
    std::string mUnit;
    float mDefault = 0.f;
    uint32_t mMappingFlags = 0;
};

// A descriptor table of host and internal parameters; with inMidiHelpers the 2080 MIDI-CC
// helper parameters follow the host list.
inline InstrumentParamDesc& MakeTable(InstrumentParamDescArray& ioArray, int32_t inKey, const std::vector<Param>& inHost,
                                      const std::vector<Param>& inInternal, bool inMidiHelpers = false)
{
    InstrumentParamDesc& table = ioArray.CreateSlot(inKey);
    auto add = [&table](const Param& inParam, uint32_t inId) {
        ParamDescriptor descriptor;
        descriptor.mName = inParam.mName;
        descriptor.mDisplayName = inParam.mName;
        descriptor.mFlags = inParam.mFlags;
        descriptor.mVstFlags = inParam.mVstFlags;
        descriptor.mMappingFlags = inParam.mMappingFlags;
        if (inParam.mDataSize != 0)
            descriptor.mDefaultValue = ParamValue(nullptr, inParam.mDataSize);
        else
            descriptor.mDefaultValue = ParamValue(inParam.mDefault);
        descriptor.mUnit = inParam.mUnit;
        if (!inParam.mItems.empty() || inParam.mList) {
            ItemList& list = table.CreateItemList();
            list.mItems = inParam.mItems;
            descriptor.mItemList = &list;
            descriptor.mHasItemList = true;
        }
        table.AddDescriptor(descriptor, inId);
    };
    uint32_t host = 0;
    for (const Param& param : inHost)
        add(param, host++);
    if (inMidiHelpers) {
        table.SetFirstMIDICCHelperVstIndex(host);
        for (uint32_t i = 0; i < InstrumentParamDesc::kMidiCCHelperCount; ++i) {
            Param helper{"MidiCC_" + std::to_string(i)};
            helper.mFlags = 0;
            helper.mVstFlags = eVstCanAutomate | eVstMidiCCHelper;
            add(helper, host++);
        }
    }
    uint32_t internal = 0;
    for (const Param& param : inInternal)
        add(param, kInternalParamBit | internal++);
    return table;
}

// What the preset manager asks of the plug-in object: only its loading flag matters here.
class FakePresetController : public Volmane::JuceVolmaneLib::IPresetManagerController {
public:
    bool IsMessageThread() const override { return true; }
    void PostToMessageThread(std::function<void()> inTask) override { inTask(); }
    void SetPresetLoading(bool inLoading, int32_t) override { mLoading = inLoading; }
    bool IsPresetLoading() const override { return mLoading; }
    int32_t GetTransitionKind() const override { return 0; }
    bool HasProcessed() const override { return false; }
    void WaitEndOfSlotEngineSwap(int32_t, int32_t, bool) override {}
    void WaitEndOfEngineSwap(const std::array<int32_t, 3>&, bool) override {}
    void WaitForSlotSilence(int32_t) override {}
    void DisposeRetiredEngines() override {}
    void SetEngineOutputsPaused(bool) override {}
    void LockSlotsForController() override {}
    void ReleaseSlotsForController() override {}
    bool ApplyPresetToSlot(const Volmane::JuceVolmaneLib::PresetData& inPreset, int32_t) override
    {
        mApplied.push_back(inPreset.mId.mName);
        if (mOnApply)
            mOnApply();
        return mApply;
    }
    void NotifySlotListeners(int32_t) override {}
    void RebindSlotParameters(int32_t) override {}
    void ResetSlotLoadState(int32_t) override {}
    void ReloadAllSamples(int32_t) override {}
    bool RestoreLockedValues(int32_t) override { return false; }
    void ApplyInstrumentsToPolyphonyLimiters() override {}
    bool GetCurrentPresetData(Volmane::JuceVolmaneLib::PresetData& outPreset, int32_t) override
    {
        outPreset = mCurrent;
        return true;
    }
    Volmane::JuceVolmaneLib::IPresetPreviewPlayer* GetPreviewPlayer() override { return nullptr; }
    void ExportSampleFiles(const Volmane::JuceVolmaneLib::PresetData&, std::vector<Volmane::JuceVolmaneLib::FileToExport>&,
                           int32_t) override
    {
    }
    void ImportSampleFiles(const Volmane::JuceVolmaneLib::PresetData&, std::vector<Volmane::JuceVolmaneLib::FileToImport>&,
                           int32_t) override
    {
    }

    bool mLoading = false;
    bool mApply = true;
    // Runs where the preset is applied (the loader's thread for asynchronous requests).
    std::function<void()> mOnApply;
    Volmane::JuceVolmaneLib::PresetData mCurrent;
    std::vector<std::string> mApplied;
};

// Every change a listener hears: (identifier, float value or -2 for data, origin).
class RecordingListener : public IParamListener {
public:
    void ParamChangedNotification(uint32_t inParamId, const ParamValue& inValue, int32_t inOrigin) override
    {
        mChanges.emplace_back(inParamId, inValue.IsFloat() ? inValue.GetFloat() : -2.f, inOrigin);
    }
    std::vector<std::tuple<uint32_t, float, int32_t>> mChanges;
};

// The MIDI configuration: assignments by (controller, channel), RPN and NRPN numbers, learning.
class FakeMidi : public IMidiAssignmentSource {
public:
    bool IsMidiLearnModeOn() const override { return mLearn; }
    MidiAssignmentInfo GetAssignment(int32_t inController, int32_t inChannel, bool) const override
    {
        if (mThrow)
            throw std::runtime_error("configuration unreadable");
        const auto found = mAssignments.find({inController, inChannel});
        return found == mAssignments.end() ? MidiAssignmentInfo{} : found->second;
    }
    std::vector<std::pair<int32_t, int32_t>> GetAssignedControllers(int32_t inParamId) const override
    {
        std::vector<std::pair<int32_t, int32_t>> controls;
        if (!mListAssigned)
            return controls;
        for (const auto& [control, assignment] : mAssignments)
            if (assignment.mParamId == inParamId)
                controls.push_back(control);
        return controls;
    }
    int32_t GetParamIdAssignedToMidiCC(int32_t inController, int32_t inChannel, bool) const override
    {
        const auto found = mAssignments.find({inController, inChannel});
        return found == mAssignments.end() ? -1 : found->second.mParamId;
    }
    bool ApplyTakeOver(int32_t, int32_t, int32_t inMode, float inIncoming, float& ioValue) override
    {
        if (inMode == 3) {
            ioValue = 0.25f; // what the legacy relative filter would answer
            return true;
        }
        if (mHold)
            return false;
        ioValue = inIncoming;
        return true;
    }
    std::optional<int32_t> FindRpnAssignment(int32_t inNumber, int32_t inChannel, bool inNrpn) const override
    {
        const auto found = mRpn.find({inNumber, inChannel, inNrpn});
        return found == mRpn.end() ? std::nullopt : std::optional<int32_t>(found->second);
    }
    void SetMIDICCAssigned(int32_t inParamId, int32_t inController, int32_t inChannel, bool, bool inNotify) override
    {
        mLearnt.emplace_back(inParamId, inController, inChannel, inNotify);
    }
    void NotifyConfigChanged() override {}
    void NotifyAssignmentChanged(int32_t, int32_t, int32_t, float, float, bool) override {}

    MidiAssignmentInfo& Assign(int32_t inController, int32_t inChannel, uint32_t inParamId)
    {
        MidiAssignmentInfo& assignment = mAssignments[{inController, inChannel}];
        assignment.mParamId = static_cast<int32_t>(inParamId);
        assignment.mFound = true;
        return assignment;
    }

    std::map<std::pair<int32_t, int32_t>, MidiAssignmentInfo> mAssignments;
    std::map<std::tuple<int32_t, int32_t, bool>, int32_t> mRpn;
    std::vector<std::tuple<int32_t, int32_t, int32_t, bool>> mLearnt;
    bool mLearn = false;
    bool mHold = false;
    bool mThrow = false;
    // Whether host values find the controllers assigned to their parameter.
    bool mListAssigned = true;
};

// The preset browser: what MIDI selected, and preset files loaded as the browser loads them.
class FakeBrowser : public IPresetBrowserHooks {
public:
    void NotifyMidiHelperEvent() override { ++mHelperEvents; }
    void SelectPlaylist(int32_t inIndex) override { mSelected.push_back("playlist " + std::to_string(inIndex)); }
    void SelectSong(int32_t inIndex) override { mSelected.push_back("song " + std::to_string(inIndex)); }
    void SelectPresetOfSong(int32_t inIndex) override { mSelected.push_back("preset " + std::to_string(inIndex)); }
    bool LoadPresetFromPath(const std::string& inPath) override
    {
        mLoaded.push_back(inPath);
        if (mFailures > 0) {
            --mFailures;
            return false;
        }
        Volmane::JuceVolmaneLib::PresetData preset;
        if (!Volmane::JuceVolmaneLib::PresetData::ReadPresetFile(inPath, preset))
            return false;
        mNames.push_back(preset.mId.mName);
        return true;
    }
    std::string GetCurrentPlaylistEntryText() const override
    {
        if (mThrow)
            throw std::runtime_error("browser failure");
        return "entry";
    }

    int mHelperEvents = 0;
    std::vector<std::string> mSelected;
    std::vector<std::string> mLoaded;
    std::vector<std::string> mNames;
    int mFailures = 0;
    bool mThrow = false;
};

// The controller services over a test edit controller.
class TestController : public ControllerServices {
public:
    explicit TestController(InstrumentParamDescArray& inDescriptors)
        : TestController(new TestEditController(), inDescriptors)
    {
    }
    ~TestController() override
    {
        // The parameters go before the edit controller that holds slot 0's.
        for (uint32_t slot = 0; slot < 3; ++slot) {
            AddParameters(GetLiveSlotView(slot), 0);
            AddParameters(GetPendingSlotView(slot), 0);
        }
        mEdit->setComponentHandler(nullptr);
    }

    // Registers the slot's parameters (live set) for the key.
    void Register(uint32_t inSlot, int32_t inKey) { AddParameters(GetLiveSlotView(inSlot), inKey); }
    uint32_t Id(uint32_t inSlot, const std::string& inName) const
    {
        const std::optional<uint32_t> local =
            GetDescriptors().FindParamIdByName(const_cast<TestController*>(this)->LiveSlot(inSlot).mInstrumentId, inName);
        return local ? MakeGlobalParamId(inSlot, *local) : kParamNotFound;
    }
    float Value(uint32_t inId) { return GetParamFloatValue(inId); }

    bool ShouldReadAllParams(int32_t) override { return false; }
    const EngineExtras* GetEngineExtras(int32_t) override { return nullptr; }
    void ApplyEngineParamValues() override {}
    bool IsProcessingActive() const override { return false; }
    TestEditController& Edit() { return *mEdit; }
    using ControllerServices::LiveSlot;

    RecordingHandler mHandler;
    RecordingEngineSink mEngine;
    std::vector<int32_t> mReleasedNotes;
    // Parameters linked to an edited one.
    std::map<uint32_t, std::vector<std::pair<uint32_t, float>>> mLinked;
    std::vector<uint32_t> mPreferences;
    std::vector<int32_t> mPresetChangedSlots;

protected:
    void OnSlotPresetChanged(int32_t inSlot) override { mPresetChangedSlots.push_back(inSlot); }
    void ShowKeyboardNote(int32_t inNote, bool inNoteOn, bool) override
    {
        if (!inNoteOn)
            mReleasedNotes.push_back(inNote);
    }
    std::vector<std::pair<uint32_t, float>> GetLinkedParams(uint32_t inParamId, float) override
    {
        const auto found = mLinked.find(inParamId);
        return found == mLinked.end() ? std::vector<std::pair<uint32_t, float>>{} : found->second;
    }
    void SaveSlotPreferences(uint32_t inParamId) override { mPreferences.push_back(inParamId); }

private:
    TestController(TestEditController* inEdit, InstrumentParamDescArray& inDescriptors)
        : ControllerServices(inEdit->Params(), inDescriptors), mEdit(inEdit, false), mSink(*inEdit)
    {
        mEdit->setComponentHandler(&mHandler);
        SetHostEditSink(&mSink);
        SetEngineParamSink(&mEngine);
    }

    Steinberg::IPtr<TestEditController> mEdit;
    EditControllerHostSink mSink;
};

} // namespace controller_test
