#pragma once
// The instrument: owns every module of the modelled modular system, the signal buffers that
// connect them, the scheduler that orders them, the modulation routing and the MTS-ESP tuning
// client. Each block it runs a fixed frame (sequencers, keyboard, function generators), then
// the modules in the scheduler's order (per voice for the per-voice modules), then the voices'
// mix stages and the output section, which writes the stereo output.
//
// Threads: everything but construction and destruction runs on the caller's audio thread.
// After construction (and once the module order list has its reserved room) a block neither
// allocates nor locks; the scheduler's worker is reached only through Scheduler::Process and
// Scheduler::AdoptOrder.

#include "engine/dsplibv1/UnitModule.h"
#include "engine/instrument/Scheduler.h"
#include "engine/parameters/EngineParameters.h"
#include "processorsdk/tools/OutputPacketManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <utility>
#include <vector>

namespace Volmane::HalvernEngine {

class MtsClient;
class Keyboard;
class KeyboardPreset;
class GravityGenerator;
class VoltageSequencer;
class NoteSequencer;

class Halvern : public dsplibv1::Module {
public:
    static constexpr uint32_t kInputCount = 2;
    static constexpr uint32_t kOutputCount = 2;
    static constexpr uint32_t kBufferSize = 512;        // frames per signal buffer
    static constexpr uint32_t kVoices = 4;
    static constexpr uint32_t kModuleSlots = 33;        // module identifiers 0..32
    static constexpr uint32_t kVoiceSlots = kModuleSlots * kVoices;
    static constexpr uint32_t kValueCount = 889;        // engine numbers 0..888
    static constexpr uint32_t kLastNumber = kValueCount - 1;
    static constexpr uint32_t kInstrumentBufferCount = 13; // S0..S12
    static constexpr uint32_t kVoiceBufferCount = 25;      // A0..A4, R0..R3, B0..B15
    static constexpr uint32_t kModulationSourceCount = 9;  // five function generators, four gravity selectors
    static constexpr uint32_t kFunctionGeneratorCount = 5;
    static constexpr uint32_t kGravitySelectorCount = 4;
    static constexpr uint32_t kModuleOrderCapacity = 64;   // at least every module identifier
    static constexpr float kDefaultTempo = 120.0f;

    // Indices of a voice's buffers.
    enum VoiceBuffer : uint32_t {
        eA0 = 0, eA1, eA2, eA3, eA4,
        eR0, eR1, eR2, eR3,
        eB0, eB1, eB2, eB3, eB4, eB5, eB6, eB7, eB8, eB9, eB10, eB11, eB12, eB13, eB14, eB15,
    };

    // One function generator or gravity selector that drives a chosen parameter.
    struct ModulationSource {
        int32_t selector = 0;     // engine number of its "Destination" selector
        int32_t destination = -1; // engine number it drives, -1 while none
        float total = 0.0f;       // sum of the block's contributions to that destination
        uint8_t flag = 0;         // 1: the destination is a modulation input the sources replace
    };

    // Builds every module, wires them and gives their parameters their conversions. Starts
    // the scheduler's worker thread; throws std::system_error when it cannot.
    Halvern();
    ~Halvern() override;

    // Module operations. SetSampleRate and Reset are the base's (OnSampleRateChange, then
    // Reset; OnReset). Process is the base's: it refuses records with more than two input or
    // output channels and otherwise runs OnProcess.
    void Release() override;
    // Stores a normalised value 0..1 of an engine number 0..888 in the value table and routes
    // it; false (nothing changed) for values outside 0..1, NaN, or numbers above 888.
    bool SetParameter(uint32_t inNumber, float inNormalised) override;
    // The live module value for the numbers that modules write, else the value table's entry;
    // -1 above 888.
    float GetParameter(uint32_t inNumber) override;
    // The reported name of an engine number (nothing for numbers without one).
    void GetParameterName(uint32_t inNumber, dsplibv1::NameBuffer& outName) override;
    void OnSampleRateChange(float inRate) override;
    void OnReset() override;
    // One block of the record's frame count. Blocks longer than the signal buffers are run in
    // consecutive pieces of at most kBufferSize frames. False when a module of the order is
    // missing or does not match its channel lists, when any module answers false, or for a
    // negative frame count; the caller then silences the block.
    bool OnProcess(dsplibv1::ModuleProcessData& ioData) override;

    // Carries a normalised value to the module(s) owning the number, with the couplings the
    // instrument adds; the value table is not written. False for values outside 0..1, NaN,
    // numbers above 888 or a module refusing the value.
    bool RouteParameter(uint32_t inNumber, float inNormalised);
    // 549 ("GravityStateData") only: with *ioSize 320 fills the obstacle layout; with another
    // size answers true and writes nothing. Other numbers: *ioSize = 0, false.
    bool GetDataParameter(uint32_t inNumber, void* outData, uint32_t* ioSize);
    // 534 ("GUICommand"), 549 ("GravityStateData"), 581 ("OctaveState"), 590 ("MatrixState").
    bool SetDataParameter(uint32_t inNumber, const void* inData, uint32_t* ioSize);
    // Takes the scheduler's adopted order and patch and re-wires the patch inputs. Called by
    // the block when the scheduler's AdoptOrder answered true, and by the processor after it
    // called AdoptOrder itself. Never allocates (the order list has reserved room).
    bool AdoptModuleOrder();

    // The last normalised value given to each engine number 0..888 (by SetParameter or by the
    // processor, which writes the table directly).
    std::array<float, kValueCount>& GetNormalisedValues() noexcept { return mNormalisedValues; }
    const std::array<float, kValueCount>& GetNormalisedValues() const noexcept { return mNormalisedValues; }

    Scheduler& GetScheduler() noexcept { return *mScheduler; }
    Processor::OutputPacketManager& GetOutputPackets() noexcept { return mOutputPackets; }
    MtsClient* GetTuningClient() const noexcept { return mTuningClient.get(); }
    bool IsPresetLoading() const noexcept { return mPresetLoading != 0; }
    // The tempo given to the modules: the host's last finite, positive tempo (120 at first).
    float GetModuleTempo() const noexcept { return mTempo; }
    // Pad packets that found the packet buffer full since construction.
    uint64_t GetDroppedPacketCount() const noexcept { return mDroppedPackets; }

    // The module of a single slot, or of a voice slot; null when the slot is empty.
    dsplibv1::UnitModule* GetModule(ModuleId inId) const noexcept;
    dsplibv1::UnitModule* GetVoiceModule(ModuleId inId, uint32_t inVoice) const noexcept;
    bool IsPerVoice(uint32_t inId) const noexcept { return inId < kModuleSlots && mPerVoice[inId] != 0; }
    const std::vector<float*>& GetInputs(ModuleId inId) const noexcept;
    const std::vector<float*>& GetVoiceInputs(ModuleId inId, uint32_t inVoice) const noexcept;
    const std::vector<float*>& GetVoiceOutputs(ModuleId inId, uint32_t inVoice) const noexcept;
    float* GetInstrumentBuffer(uint32_t inIndex) noexcept { return mInstrumentBuffers[inIndex].data(); }
    float* GetVoiceBuffer(uint32_t inVoice, VoiceBuffer inBuffer) noexcept
    {
        return mVoiceBuffers[inVoice][inBuffer].data();
    }
    const std::vector<int32_t>& GetModuleOrder() const noexcept { return mModuleOrder; }
    const std::array<int32_t, Scheduler::kDestinationCount>& GetAdoptedPatch() const noexcept { return mAdoptedPatch; }
    const ModulationSource& GetModulationSource(uint32_t inIndex) const noexcept { return mSources[inIndex]; }
    int32_t GetLastPosition(uint32_t inSource) const noexcept { return mLastPositions[inSource]; }
    // The modules that ran in the last block piece, by identifier.
    bool HasRun(uint32_t inId) const noexcept { return inId < kModuleSlots && mRan[inId] != 0; }

private:
    using Buffer = std::array<float, kBufferSize>;
    using BufferList = std::vector<float*>;

    // Construction.
    void BuildModules();
    void BuildWiring();
    void SetUpModuleParameters();
    void CollectResetTargets();

    // One piece of at most kBufferSize frames.
    bool ProcessPiece(const dsplibv1::EventList* inEvents, float* inOutput0, float* inOutput1,
                      const float* inInput, int32_t inFrames, float inSongPosition);
    bool Run(dsplibv1::UnitModule* inModule, BufferList& inInputs, BufferList& inOutputs,
             const dsplibv1::EventList* inEvents, dsplibv1::EventList* inOutputEvents = nullptr);
    // The block record of a module with these channels and event lists.
    dsplibv1::ModuleProcessData BlockData(BufferList& inInputs, BufferList& inOutputs,
                                          const dsplibv1::EventList* inEvents,
                                          dsplibv1::EventList* inOutputEvents) const noexcept;
    void FollowVoltagePad();
    void TakeGravityTrigger();
    void RunGravity();

    // Routing and modulation.
    bool SetEachVoice(ModuleId inId, uint32_t inIndex, float inNormalised);
    void ApplyGateCoupling(ModuleId inGate, ModuleId inTarget, uint32_t inTargetIndex);
    bool RegisterDestination(int32_t inSelector, float inPositionValue);
    void ApplyDestinationChange(int32_t inPosition, int32_t& ioLast);
    void AddContribution(int32_t inPosition, float inAmount) noexcept;
    void ApplyModulationTotals();
    void AddFunctionGeneratorContributions();
    void AddGravityContributions();
    void SetModEnvelopesOnOff(float inNormalised);
    void SetPresetLoading(float inNormalised);
    void RunSchedulerOnce();

    static int32_t DestinationOf(int32_t inPosition) noexcept;
    static uint8_t FlagOf(int32_t inPosition) noexcept;
    static int32_t Truncate(float inValue) noexcept;

    // Modulation routing.
    std::array<int32_t, 85> mDestinationTable{};
    std::array<uint8_t, 85> mDestinationFlags{};
    std::array<ModulationSource, kModulationSourceCount> mSources{};

    std::array<float, kValueCount> mNormalisedValues{};
    std::array<uint8_t, kModuleSlots> mRan{};

    std::unique_ptr<Scheduler> mScheduler;

    std::array<uint8_t, kModuleSlots> mPerVoice{};
    std::array<std::unique_ptr<dsplibv1::UnitModule>, kModuleSlots> mModules;
    std::array<std::unique_ptr<dsplibv1::UnitModule>, kVoiceSlots> mVoiceModules;

    std::array<BufferList, kModuleSlots> mInputs;
    std::array<BufferList, kModuleSlots> mOutputs;
    std::array<BufferList, kVoiceSlots> mVoiceInputs;
    std::array<BufferList, kVoiceSlots> mVoiceOutputs;

    std::array<int32_t, kModuleSlots> mPatchInputIndex{};
    std::array<float*, 17> mSingleSources{};
    std::array<std::array<float*, kVoices>, 17> mVoiceSources{};

    std::array<int32_t, Scheduler::kDestinationCount> mAdoptedPatch{};
    std::vector<int32_t> mModuleOrder;

    std::array<Buffer, kInstrumentBufferCount> mInstrumentBuffers{};
    std::array<std::array<Buffer, kVoiceBufferCount>, kVoices> mVoiceBuffers{};

    dsplibv1::EventList mKeyboardEvents;
    // The block's events of one piece when a long block is run in pieces.
    dsplibv1::EventList mPieceEvents;

    std::array<int32_t, kModulationSourceCount> mLastPositions{};

    Processor::OutputPacketManager mOutputPackets;

    std::array<uint32_t, 8> mGravityTable{};

    std::mt19937 mRandom;

    Buffer mVoiceMix{};
    // Stands in for an output channel the caller's record does not offer.
    Buffer mDiscard{};

    std::unique_ptr<MtsClient> mTuningClient;
    uint8_t mPresetLoading = 0;

    // Parameters that a reset puts back to their centre (0 of -1..1).
    std::vector<std::pair<dsplibv1::UnitModule*, uint32_t>> mResetTargets;

    // Typed views of the single modules the block logic reads directly.
    Keyboard* mKeyboard = nullptr;
    KeyboardPreset* mKeyboardPreset = nullptr;
    GravityGenerator* mGravity = nullptr;
    VoltageSequencer* mVoltageSequencer = nullptr;
    NoteSequencer* mNoteSequencer = nullptr;

    // Block state.
    float mRate = 0.0f;
    bool mRunFlag = true;
    int32_t mFrames = 0;
    float mTempo = kDefaultTempo;
    uint8_t mPlaying = 0;
    float mSongPosition = 0.0f;
    bool mPacketOverflowLogged = false;
    uint64_t mDroppedPackets = 0;
};

} // namespace Volmane::HalvernEngine
