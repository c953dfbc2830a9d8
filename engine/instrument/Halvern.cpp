#include "engine/instrument/Halvern.h"

#include "basictools/CLog.h"
#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/MtsClient.h"
#include "engine/instrument/modules/AuxEnvelopeDetector.h"
#include "engine/instrument/modules/AuxPreAmp.h"
#include "engine/instrument/modules/Clock.h"
#include "engine/instrument/modules/ComplexOscPartOne.h"
#include "engine/instrument/modules/ComplexOscPartTwo.h"
#include "engine/instrument/modules/EnvelopeGenerator.h"
#include "engine/instrument/modules/FunctionGenerator.h"
#include "engine/instrument/modules/Gate2InputSelector.h"
#include "engine/instrument/modules/GravityGenerator.h"
#include "engine/instrument/modules/Inverter.h"
#include "engine/instrument/modules/Keyboard.h"
#include "engine/instrument/modules/KeyboardPreset.h"
#include "engine/instrument/modules/LowPassGate.h"
#include "engine/instrument/modules/MixMute.h"
#include "engine/instrument/modules/ModulationOscillator.h"
#include "engine/instrument/modules/ModulatorPartOne.h"
#include "engine/instrument/modules/ModulatorPartTwo.h"
#include "engine/instrument/modules/Noise.h"
#include "engine/instrument/modules/NoteSequencer.h"
#include "engine/instrument/modules/OutputSection.h"
#include "engine/instrument/modules/Pulser.h"
#include "engine/instrument/modules/RandomGenerator.h"
#include "engine/instrument/modules/Sequencer.h"
#include "engine/instrument/modules/VoltageSequencer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Volmane::HalvernEngine {

namespace {

constexpr uint32_t Id(ModuleId inId) noexcept
{
    return static_cast<uint32_t>(inId);
}

// Per-voice modules in identifier order, and the single modules in identifier order.
constexpr std::array<ModuleId, 14> kVoiceModuleIds = {
    ModuleId::Gate2, ModuleId::Gate2InputSelector, ModuleId::Gate1, ModuleId::ModulatorPartTwo,
    ModuleId::ComplexOscillatorPartTwo, ModuleId::ComplexOscillatorPartOne, ModuleId::ModulatorPartOne,
    ModuleId::ModulationOscillator, ModuleId::Pulser, ModuleId::Inverter, ModuleId::RandomVoltage,
    ModuleId::Envelope, ModuleId::Sequencer, ModuleId::MixMute,
};

// The parameters a reset puts back to the centre of their -1..1 range, by module.
struct ResetTarget {
    ModuleId module;
    std::string_view name;
};
constexpr ResetTarget kResetTargets[] = {
    {ModuleId::Sequencer, "Level1Modulation"}, {ModuleId::Sequencer, "Level2Modulation"},
    {ModuleId::Sequencer, "Level3Modulation"}, {ModuleId::Sequencer, "Level4Modulation"},
    {ModuleId::Sequencer, "Level5Modulation"}, {ModuleId::Sequencer, "Pulse1Modulation"},
    {ModuleId::Sequencer, "Pulse2Modulation"}, {ModuleId::Sequencer, "Pulse3Modulation"},
    {ModuleId::Sequencer, "Pulse4Modulation"}, {ModuleId::Sequencer, "Pulse5Modulation"},
    {ModuleId::Sequencer, "StagesModulation"},
    {ModuleId::Envelope, "AttackModulation"}, {ModuleId::Envelope, "SustainModulation"},
    {ModuleId::Envelope, "DecayModulation"},
    {ModuleId::Pulser, "PeriodAmountModulation"}, {ModuleId::Pulser, "PeriodOffsetModulation"},
    {ModuleId::ModulationOscillator, "FrequencyAmountModulation"},
    {ModuleId::ModulationOscillator, "FrequencyOffsetModulation"},
    {ModuleId::ModulationOscillator, "WaveformModulation"}, {ModuleId::ModulationOscillator, "FineModulation"},
    {ModuleId::ModulatorPartOne, "ModulationAmountModulation"},
    {ModuleId::ModulatorPartOne, "ModulationOffsetModulation"},
    {ModuleId::ComplexOscillatorPartOne, "PitchAmountModulation"},
    {ModuleId::ComplexOscillatorPartOne, "PitchOffsetModulation"},
    {ModuleId::ComplexOscillatorPartOne, "FineModulation"},
    {ModuleId::ComplexOscillatorPartTwo, "WaveformTypeModulation"},
    {ModuleId::ComplexOscillatorPartTwo, "WaveformMixModulation"},
    {ModuleId::ComplexOscillatorPartTwo, "TimbreAmountModulation"},
    {ModuleId::ComplexOscillatorPartTwo, "TimbreOffsetModulation"},
    {ModuleId::Gate1, "ModeModulation"}, {ModuleId::Gate1, "ChannelAmountMod"},
    {ModuleId::Gate1, "LevelAmountModulation"}, {ModuleId::Gate1, "LevelOffsetModulation"},
    {ModuleId::Gate2, "ModeModulation"}, {ModuleId::Gate2, "ChannelAmountMod"},
    {ModuleId::Gate2, "LevelAmountModulation"}, {ModuleId::Gate2, "LevelOffsetModulation"},
    {ModuleId::MixMute, "ChanAModulation"}, {ModuleId::MixMute, "ChanBModulation"},
    {ModuleId::OutputSection, "ReverberationModulation"},
    {ModuleId::Keyboard, "PortamentoModulation"}, {ModuleId::Keyboard, "ArpRateModulation"},
    {ModuleId::Keyboard, "ArpRateSyncedModulation"},
    {ModuleId::KeyboardPreset, "Knob1Modulation"}, {ModuleId::KeyboardPreset, "Knob2Modulation"},
    {ModuleId::KeyboardPreset, "Knob3Modulation"}, {ModuleId::KeyboardPreset, "Knob4Modulation"},
    {ModuleId::KeyboardPreset, "PadModulation"},
};

// Order in which the parameter set-up visits the modules.
constexpr std::array<ModuleId, 13> kSetUpVoiceOrder = {
    ModuleId::ModulationOscillator, ModuleId::ComplexOscillatorPartOne, ModuleId::ComplexOscillatorPartTwo,
    ModuleId::ModulatorPartOne, ModuleId::ModulatorPartTwo, ModuleId::Gate2InputSelector, ModuleId::Gate1,
    ModuleId::Gate2, ModuleId::Envelope, ModuleId::Sequencer, ModuleId::RandomVoltage, ModuleId::Pulser,
    ModuleId::MixMute,
};
constexpr std::array<ModuleId, 6> kSetUpSingleOrder = {
    ModuleId::Clock, ModuleId::Keyboard, ModuleId::KeyboardPreset,
    ModuleId::AuxPreamp, ModuleId::OutputSection, ModuleId::GravityGenerator,
};

void ApplyConversions(dsplibv1::UnitModule& ioModule, ModuleId inOwner)
{
    for (const EngineParameter& parameter : kEngineParameters) {
        if (parameter.owner != inOwner) {
            continue;
        }
        const ParameterConversion& conversion = parameter.conversion;
        switch (conversion.kind) {
        case ConversionKind::None:
            break;
        case ConversionKind::Stepped:
            ioModule.SetParameterStepCount(parameter.index, conversion.positions);
            break;
        case ConversionKind::Linear:
        case ConversionKind::Polynomial:
        case ConversionKind::Exponential:
            ioModule.SetParameterRange(parameter.index, UnitRecordKind(conversion.kind), conversion.start,
                                       conversion.end, conversion.shape);
            break;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------------------------

Halvern::Halvern() : Module("Halvern", kInputCount, kOutputCount)
{
    for (int32_t position = 0; position < 85; ++position) {
        mDestinationTable[position] = ModDestinationParameter(position);
        mDestinationFlags[position] = ModDestinationFlag(position);
    }
    for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
        mSources[i].selector = static_cast<int32_t>(kFirstFunctionGeneratorNumber + kFunctionGeneratorStride * i +
                                                     index::fg::kDestination);
    }
    for (uint32_t i = 0; i < kGravitySelectorCount; ++i) {
        mSources[kFunctionGeneratorCount + i].selector =
            static_cast<int32_t>(kFirstGravityNumber + index::gravity::kDestXFirst + i);
    }
    mScheduler = std::make_unique<Scheduler>();

    mModuleOrder.reserve(kModuleOrderCapacity);
    for (uint32_t i = 0; i < 4; ++i) {
        mGravityTable[i] = index::gravity::kDestXFirst + i;
        mGravityTable[4 + i] = index::gravity::kAmountXFirst + i;
    }
    mRandom.seed(std::mt19937::default_seed);

    mTuningClient = std::make_unique<MtsClient>();
    mPresetLoading = 0;

    BuildModules();
    BuildWiring();
    CollectResetTargets();
    SetUpModuleParameters();
}

Halvern::~Halvern()
{
    // The tuning client first (deregistered from the library), then the lists, the voice
    // modules and the single modules; the scheduler, and with it its worker, goes last.
    mTuningClient.reset();
    for (auto& list : mInputs) {
        list.clear();
    }
    for (auto& list : mOutputs) {
        list.clear();
    }
    for (auto& list : mVoiceInputs) {
        list.clear();
    }
    for (auto& list : mVoiceOutputs) {
        list.clear();
    }
    for (auto& module : mVoiceModules) {
        module.reset();
    }
    for (auto& module : mModules) {
        module.reset();
    }
    mScheduler.reset();
}

void Halvern::BuildModules()
{
    for (ModuleId id : kVoiceModuleIds) {
        mPerVoice[Id(id)] = 1;
    }

    auto keyboard = std::make_unique<Keyboard>(mTuningClient.get());
    mKeyboard = keyboard.get();
    mModules[Id(ModuleId::Keyboard)] = std::move(keyboard);
    mModules[Id(ModuleId::AuxPreamp)] = std::make_unique<AuxPreAmp>();
    mModules[Id(ModuleId::AuxEnvelopeDetector)] = std::make_unique<AuxEnvelopeDetector>();
    auto preset = std::make_unique<KeyboardPreset>();
    mKeyboardPreset = preset.get();
    mModules[Id(ModuleId::KeyboardPreset)] = std::move(preset);
    mModules[Id(ModuleId::Clock)] = std::make_unique<Clock>();
    mModules[Id(ModuleId::Noise)] = std::make_unique<Noise>();
    auto gravity = std::make_unique<GravityGenerator>();
    mGravity = gravity.get();
    mModules[Id(ModuleId::GravityGenerator)] = std::move(gravity);
    auto voltageSequencer = std::make_unique<VoltageSequencer>();
    mVoltageSequencer = voltageSequencer.get();
    mModules[Id(ModuleId::VoltageSequencer)] = std::move(voltageSequencer);
    auto noteSequencer = std::make_unique<NoteSequencer>();
    mNoteSequencer = noteSequencer.get();
    mModules[Id(ModuleId::NoteSequencer)] = std::move(noteSequencer);
    mModules[Id(ModuleId::OutputSection)] = std::make_unique<OutputSection>();
    for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
        mModules[Id(ModuleId::FunctionGenerator1) + i] = std::make_unique<dsplibv1::FunctionGenerator>(mRandom);
    }

    for (uint32_t v = 0; v < kVoices; ++v) {
        auto slot = [v](ModuleId id) { return VoiceSlot(id, v); };
        mVoiceModules[slot(ModuleId::Sequencer)] = std::make_unique<Sequencer>();
        mVoiceModules[slot(ModuleId::Envelope)] = std::make_unique<EnvelopeGenerator>();
        mVoiceModules[slot(ModuleId::Pulser)] = std::make_unique<Pulser>();
        mVoiceModules[slot(ModuleId::RandomVoltage)] = std::make_unique<RandomGenerator>();
        mVoiceModules[slot(ModuleId::ModulationOscillator)] = std::make_unique<ModulationOscillator>();
        mVoiceModules[slot(ModuleId::ComplexOscillatorPartOne)] = std::make_unique<ComplexOscPartOne>();
        mVoiceModules[slot(ModuleId::ComplexOscillatorPartTwo)] = std::make_unique<ComplexOscPartTwo>();
        mVoiceModules[slot(ModuleId::ModulatorPartOne)] = std::make_unique<ModulatorPartOne>();
        mVoiceModules[slot(ModuleId::ModulatorPartTwo)] = std::make_unique<ModulatorPartTwo>();
        mVoiceModules[slot(ModuleId::Inverter)] = std::make_unique<Inverter>();
        mVoiceModules[slot(ModuleId::Gate2InputSelector)] = std::make_unique<Gate2InputSelector>();
        mVoiceModules[slot(ModuleId::Gate1)] = std::make_unique<LowPassGate>();
        mVoiceModules[slot(ModuleId::Gate2)] = std::make_unique<LowPassGate>();
        mVoiceModules[slot(ModuleId::MixMute)] = std::make_unique<MixMute>();
    }
}

void Halvern::BuildWiring()
{
    auto S = [this](uint32_t i) { return mInstrumentBuffers[i].data(); };
    float* const silent = S(0);

    // Patch sources that exist once, and once per voice.
    mSingleSources.fill(nullptr);
    mSingleSources[static_cast<uint32_t>(PatchSource::None)] = silent;
    mSingleSources[static_cast<uint32_t>(PatchSource::Pressure)] = S(6);
    mSingleSources[static_cast<uint32_t>(PatchSource::Wheel)] = S(7);
    mSingleSources[static_cast<uint32_t>(PatchSource::AuxEnvFollowerOut)] = S(4);
    mSingleSources[static_cast<uint32_t>(PatchSource::PresetVoltage)] = S(5);
    for (auto& perVoice : mVoiceSources) {
        perVoice.fill(nullptr);
    }
    for (uint32_t v = 0; v < kVoices; ++v) {
        auto B = [this, v](VoiceBuffer b) { return mVoiceBuffers[v][b].data(); };
        auto set = [this, v](PatchSource s, float* buffer) { mVoiceSources[static_cast<uint32_t>(s)][v] = buffer; };
        set(PatchSource::SequencerOut, B(eA0));
        set(PatchSource::EnvelopeOut, B(eA4));
        set(PatchSource::PulserOut, B(eA2));
        set(PatchSource::RandomVoltageOut1, B(eR0));
        set(PatchSource::RandomVoltageOut2, B(eR1));
        set(PatchSource::RandomVoltageOut3, B(eR2));
        set(PatchSource::RandomVoltageOut4, B(eR3));
        set(PatchSource::Velocity, B(eB13));
        set(PatchSource::KeyFollow, B(eB12));
        set(PatchSource::InverterOut, B(eB15));
        set(PatchSource::ModCV, B(eB5));
        set(PatchSource::KeyboardPulse, B(eB14));
    }

    // Single modules.
    auto& keyboardIn = mInputs[Id(ModuleId::Keyboard)];
    keyboardIn.assign(Keyboard::kInputCount, silent);
    auto& keyboardOut = mOutputs[Id(ModuleId::Keyboard)];
    keyboardOut = {S(6), S(7)};
    for (uint32_t v = 0; v < kVoices; ++v) {
        keyboardOut.push_back(mVoiceBuffers[v][eB13].data());
        keyboardOut.push_back(mVoiceBuffers[v][eB12].data());
        keyboardOut.push_back(mVoiceBuffers[v][eB14].data());
    }
    mInputs[Id(ModuleId::AuxEnvelopeDetector)] = {S(3)};
    mOutputs[Id(ModuleId::AuxEnvelopeDetector)] = {S(4)};
    mInputs[Id(ModuleId::AuxPreamp)] = {S(1), S(9), S(10)};
    mOutputs[Id(ModuleId::AuxPreamp)] = {S(2), S(3)};
    mOutputs[Id(ModuleId::KeyboardPreset)] = {S(5)};
    mOutputs[Id(ModuleId::Clock)] = {S(8)};
    mOutputs[Id(ModuleId::Noise)] = {S(9)};
    mOutputs[Id(ModuleId::VoltageSequencer)] = {S(11)};
    // The note sequencer plays through the keyboard event list and has no signal output, so
    // its buffer (S12) stays unconnected: a list longer than its output count would make the
    // framework refuse every block.
    if constexpr (NoteSequencer::kOutputCount > 0) {
        mOutputs[Id(ModuleId::NoteSequencer)] = {S(12)};
    }
    // The output section's lists are set every block (voice mix in; block outputs and S10 out).

    // Per-voice modules.
    for (uint32_t v = 0; v < kVoices; ++v) {
        auto B = [this, v](VoiceBuffer b) { return mVoiceBuffers[v][b].data(); };
        auto wire = [this, v](ModuleId id, BufferList inputs, BufferList outputs) {
            mVoiceInputs[VoiceSlot(id, v)] = std::move(inputs);
            mVoiceOutputs[VoiceSlot(id, v)] = std::move(outputs);
        };
        wire(ModuleId::Gate2, {B(eB10), silent}, {B(eB9)});
        wire(ModuleId::Gate2InputSelector, {B(eB8), B(eB4), B(eB9)}, {B(eB10)});
        wire(ModuleId::Gate1, {B(eB8), silent}, {B(eB8)});
        wire(ModuleId::ModulatorPartTwo, {B(eB4), S(2), B(eB0), B(eB6), B(eB7)}, {B(eB8), B(eB9)});
        wire(ModuleId::ComplexOscillatorPartTwo, {B(eB2), B(eB1), silent}, {B(eB0)});
        wire(ModuleId::ComplexOscillatorPartOne, {B(eB12), silent, B(eB3)}, {B(eB1), B(eB2)});
        wire(ModuleId::ModulatorPartOne, {B(eB4), silent}, {B(eB3), B(eB6), B(eB7)});
        wire(ModuleId::ModulationOscillator, {B(eB12), silent}, {B(eB4), B(eB5)});
        wire(ModuleId::Pulser, {B(eB14), B(eA1), S(8), silent}, {B(eA2), B(eA3)});
        wire(ModuleId::Inverter, {silent}, {B(eB15)});
        wire(ModuleId::RandomVoltage, {B(eB14), B(eA3), B(eA1)}, {B(eR0), B(eR1), B(eR2), B(eR3)});
        wire(ModuleId::Envelope, {B(eB14), B(eA3), B(eA1)}, {B(eA4)});
        wire(ModuleId::Sequencer, {B(eB14), B(eA3), S(8)}, {B(eA0), B(eA1)});
        wire(ModuleId::MixMute, {B(eB8), B(eB9), B(eB14)}, {B(eB11)});
    }

    // Which input of a module a patch cable replaces.
    mPatchInputIndex.fill(-1);
    mPatchInputIndex[Id(ModuleId::Gate2)] = 1;
    mPatchInputIndex[Id(ModuleId::Gate1)] = 1;
    mPatchInputIndex[Id(ModuleId::ComplexOscillatorPartTwo)] = 2;
    mPatchInputIndex[Id(ModuleId::ComplexOscillatorPartOne)] = 1;
    mPatchInputIndex[Id(ModuleId::ModulatorPartOne)] = 1;
    mPatchInputIndex[Id(ModuleId::ModulationOscillator)] = 1;
    mPatchInputIndex[Id(ModuleId::Pulser)] = 3;
    mPatchInputIndex[Id(ModuleId::Inverter)] = 0;
}

void Halvern::CollectResetTargets()
{
    mResetTargets.clear();
    auto add = [this](dsplibv1::UnitModule* module, std::string_view name) {
        if (module == nullptr) {
            return;
        }
        for (uint32_t i = 0; i < module->GetParameterCount(); ++i) {
            if (module->GetParameterRecord(i).mName == name) {
                mResetTargets.emplace_back(module, i);
                return;
            }
        }
    };
    for (const ResetTarget& target : kResetTargets) {
        if (IsPerVoice(Id(target.module))) {
            for (uint32_t v = 0; v < kVoices; ++v) {
                add(GetVoiceModule(target.module, v), target.name);
            }
        } else {
            add(GetModule(target.module), target.name);
        }
    }
}

void Halvern::SetUpModuleParameters()
{
    ApplyConversions(*mScheduler, ModuleId::Scheduler);
    for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
        const auto id = static_cast<ModuleId>(Id(ModuleId::FunctionGenerator1) + i);
        ApplyConversions(*mModules[Id(id)], id);
    }
    for (uint32_t v = 0; v < kVoices; ++v) {
        for (ModuleId id : kSetUpVoiceOrder) {
            ApplyConversions(*mVoiceModules[VoiceSlot(id, v)], id);
        }
    }
    for (ModuleId id : kSetUpSingleOrder) {
        ApplyConversions(*mModules[Id(id)], id);
    }
    ApplyConversions(*mVoltageSequencer, ModuleId::VoltageSequencer);
    ApplyConversions(*mNoteSequencer, ModuleId::NoteSequencer);

    // The voltage sequencer's pad choice: five positions, holding "no pad"; every step of its
    // one track is a one-step note.
    mVoltageSequencer->SetParameterStepCount(VoltageSequencer::kVoltagePad, 5);
    mVoltageSequencer->SetParameter(VoltageSequencer::kVoltagePad, 1.0f);
    std::array<float, StepSequencerData::kMaxSteps> ones;
    ones.fill(1.0f);
    mVoltageSequencer->SetMatrix(ones.data(), static_cast<uint32_t>(sizeof(ones)));
}

// ---------------------------------------------------------------------------------------------
// Module operations
// ---------------------------------------------------------------------------------------------

dsplibv1::UnitModule* Halvern::GetModule(ModuleId inId) const noexcept
{
    const uint32_t id = Id(inId);
    return id < kModuleSlots ? mModules[id].get() : nullptr;
}

dsplibv1::UnitModule* Halvern::GetVoiceModule(ModuleId inId, uint32_t inVoice) const noexcept
{
    const uint32_t id = Id(inId);
    return (id < kModuleSlots && inVoice < kVoices) ? mVoiceModules[VoiceSlot(inId, inVoice)].get() : nullptr;
}

const std::vector<float*>& Halvern::GetInputs(ModuleId inId) const noexcept
{
    return mInputs[std::min(Id(inId), kModuleSlots - 1)];
}

const std::vector<float*>& Halvern::GetVoiceInputs(ModuleId inId, uint32_t inVoice) const noexcept
{
    return mVoiceInputs[std::min(VoiceSlot(inId, std::min(inVoice, kVoices - 1)), kVoiceSlots - 1)];
}

const std::vector<float*>& Halvern::GetVoiceOutputs(ModuleId inId, uint32_t inVoice) const noexcept
{
    return mVoiceOutputs[std::min(VoiceSlot(inId, std::min(inVoice, kVoices - 1)), kVoiceSlots - 1)];
}

void Halvern::OnSampleRateChange(float inRate)
{
    mRate = inRate;
    for (ModuleId id : kVoiceModuleIds) {
        for (uint32_t v = 0; v < kVoices; ++v) {
            if (auto* module = GetVoiceModule(id, v)) {
                module->SetSampleRate(inRate);
            }
        }
    }
    for (auto& module : mModules) {
        if (module) {
            module->SetSampleRate(inRate);
        }
    }
    mScheduler->SetSampleRate(inRate);
}

void Halvern::OnReset()
{
    for (ModuleId id : kVoiceModuleIds) {
        for (uint32_t v = 0; v < kVoices; ++v) {
            if (auto* module = GetVoiceModule(id, v)) {
                module->Reset();
            }
        }
    }
    for (auto& module : mModules) {
        if (module) {
            module->Reset();
        }
    }
    mScheduler->Reset();
    for (auto& [module, index] : mResetTargets) {
        module->SetParameterValue(index, 0.0f);
    }
}

void Halvern::Release()
{
    for (ModuleId id : kVoiceModuleIds) {
        for (uint32_t v = 0; v < kVoices; ++v) {
            if (auto* module = GetVoiceModule(id, v)) {
                module->Release();
            }
        }
    }
    for (auto& module : mModules) {
        if (module) {
            module->Release();
        }
    }
}

void Halvern::GetParameterName(uint32_t inNumber, dsplibv1::NameBuffer& outName)
{
    const EngineParameter* parameter = FindEngineParameter(inNumber);
    if (parameter == nullptr) {
        return;
    }
    if (!parameter->prefix.empty()) {
        outName.Append(parameter->prefix);
        outName.Append("_");
    }
    outName.Append(parameter->name);
}

// ---------------------------------------------------------------------------------------------
// Block processing
// ---------------------------------------------------------------------------------------------

bool Halvern::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    const int32_t frames = ioData.mSampleCount;
    if (frames < 0) {
        return false;
    }
    // Later modules divide by the tempo: keep the last usable one.
    if (std::isfinite(ioData.mTempo) && ioData.mTempo > 0.0f) {
        mTempo = ioData.mTempo;
    }
    mPlaying = ioData.mPlaying;

    float* output0 = (ioData.mOutputCount > 0 && ioData.mOutputs != nullptr) ? ioData.mOutputs[0] : nullptr;
    float* output1 = (ioData.mOutputCount > 1 && ioData.mOutputs != nullptr) ? ioData.mOutputs[1] : nullptr;
    const float* input = (ioData.mInputCount > 0 && ioData.mInputs != nullptr) ? ioData.mInputs[0] : nullptr;

    if (static_cast<uint32_t>(frames) <= kBufferSize) {
        return ProcessPiece(ioData.mEvents, output0, output1, input, frames, ioData.mSongPosition);
    }

    // The signal buffers hold kBufferSize frames: a longer block runs as consecutive pieces,
    // each with the events that fall into it (offsets made relative to the piece).
    bool result = true;
    const double beatsPerFrame = (mPlaying != 0 && mRate > 0.0f) ? mTempo / 60.0 / mRate : 0.0;
    for (int32_t start = 0; start < frames; start += static_cast<int32_t>(kBufferSize)) {
        const int32_t count = std::min(frames - start, static_cast<int32_t>(kBufferSize));
        const bool first = start == 0;
        const bool last = start + count >= frames;
        mPieceEvents.Clear();
        if (ioData.mEvents != nullptr) {
            const uint32_t eventCount = std::min(ioData.mEvents->mCount, dsplibv1::EventList::kCapacity);
            for (uint32_t e = 0; e < eventCount && mPieceEvents.mCount < dsplibv1::EventList::kCapacity; ++e) {
                const dsplibv1::MidiEvent& event = ioData.mEvents->mEvents[e];
                const bool inPiece = (event.mOffset >= start || first) && (event.mOffset < start + count || last);
                if (inPiece) {
                    dsplibv1::MidiEvent& copy = mPieceEvents.mEvents[mPieceEvents.mCount++];
                    copy = event;
                    copy.mOffset = std::clamp(event.mOffset - start, 0, count - 1);
                }
            }
        }
        const float songPosition = ioData.mSongPosition + static_cast<float>(beatsPerFrame * start);
        const bool pieceResult =
            ProcessPiece(&mPieceEvents, output0 ? output0 + start : nullptr,
                         output1 ? output1 + start : nullptr, input ? input + start : nullptr, count, songPosition);
        if (!pieceResult) {
            result = false;
            break;
        }
    }
    return result;
}

bool Halvern::Run(dsplibv1::UnitModule* inModule, BufferList& inInputs, BufferList& inOutputs,
                  const dsplibv1::EventList* inEvents, dsplibv1::EventList* inOutputEvents)
{
    if (!mRunFlag) {
        return false;
    }
    if (inModule == nullptr) {
        mRunFlag = false;
        return false;
    }
    dsplibv1::ModuleProcessData data = BlockData(inInputs, inOutputs, inEvents, inOutputEvents);
    mRunFlag = inModule->Process(data);
    return mRunFlag;
}

dsplibv1::ModuleProcessData Halvern::BlockData(BufferList& inInputs, BufferList& inOutputs,
                                               const dsplibv1::EventList* inEvents,
                                               dsplibv1::EventList* inOutputEvents) const noexcept
{
    dsplibv1::ModuleProcessData data;
    data.mInputs = inInputs.empty() ? nullptr : inInputs.data();
    data.mInputCount = static_cast<uint32_t>(inInputs.size());
    data.mOutputs = inOutputs.empty() ? nullptr : inOutputs.data();
    data.mOutputCount = static_cast<uint32_t>(inOutputs.size());
    data.mEvents = inEvents;
    data.mOutputEvents = inOutputEvents;
    data.mSampleCount = mFrames;
    data.mTempo = mTempo;
    data.mPlaying = mPlaying;
    data.mSongPosition = mSongPosition;
    return data;
}

bool Halvern::ProcessPiece(const dsplibv1::EventList* inEvents, float* inOutput0, float* inOutput1,
                           const float* inInput, int32_t inFrames, float inSongPosition)
{
    mFrames = inFrames;
    mSongPosition = inSongPosition;
    float* output0 = inOutput0 != nullptr ? inOutput0 : mDiscard.data();
    float* output1 = inOutput1 != nullptr ? inOutput1 : mDiscard.data();

    // 1. Silence until the output section writes.
    std::fill_n(output0, inFrames, 0.0f);
    std::fill_n(output1, inFrames, 0.0f);

    // 2. Whether a tuning master is connected.
    mNormalisedValues[kMtsHasMasterNumber] = (mTuningClient && mTuningClient->HasMaster()) ? 1.0f : 0.0f;

    // 3. The external input.
    float* external = mInstrumentBuffers[1].data();
    if (inInput != nullptr) {
        std::copy_n(inInput, inFrames, external);
    } else {
        std::fill_n(external, inFrames, 0.0f);
    }

    // 4-5. The scheduler, and a new module order when one is ready.
    mRunFlag = true;
    {
        dsplibv1::ModuleProcessData data;
        data.mTempo = mTempo;
        mRunFlag = mScheduler->Process(data);
    }
    if (mScheduler->AdoptOrder()) {
        AdoptModuleOrder();
    }

    // 6. Modulation totals start at 0 every block.
    for (ModulationSource& source : mSources) {
        source.total = 0.0f;
    }

    // 7-8. Voltage sequencer, and the pad it chose handed to the keyboard preset.
    Run(mVoltageSequencer, mInputs[Id(ModuleId::VoltageSequencer)], mOutputs[Id(ModuleId::VoltageSequencer)],
        inEvents);
    FollowVoltagePad();

    // 9. Note sequencer: writes the notes the keyboard plays into the keyboard event list.
    Run(mNoteSequencer, mInputs[Id(ModuleId::NoteSequencer)], mOutputs[Id(ModuleId::NoteSequencer)], inEvents,
        &mKeyboardEvents);

    // 10-11. Keyboard preset and keyboard.
    Run(mKeyboardPreset, mInputs[Id(ModuleId::KeyboardPreset)], mOutputs[Id(ModuleId::KeyboardPreset)], nullptr);
    mKeyboard->SetParameterValue(index::keyboard::kAddv,
                                 mKeyboardPreset->GetParameterValue(index::preset::kAddToMainVoltageToKeyboard));
    Run(mKeyboard, mInputs[Id(ModuleId::Keyboard)], mOutputs[Id(ModuleId::Keyboard)], &mKeyboardEvents);
    mKeyboardEvents.Clear();

    // 12. What triggers the gravity generator.
    TakeGravityTrigger();

    // 13-14. Function generators and their modulation.
    for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
        const uint32_t id = Id(ModuleId::FunctionGenerator1) + i;
        Run(mModules[id].get(), mInputs[id], mOutputs[id], inEvents);
    }
    AddFunctionGeneratorContributions();

    // 15. Voices that run.
    const uint32_t voices = static_cast<uint32_t>(
        std::clamp(Truncate(mKeyboard->GetParameterValue(index::keyboard::kPolyphony) + 1.0f), 1, 4));
    mRan.fill(0);

    // 16. The modules of the adopted order.
    for (int32_t id : mModuleOrder) {
        if (id == static_cast<int32_t>(ModuleId::KeyboardPreset) || id == static_cast<int32_t>(ModuleId::Keyboard)) {
            continue;
        }
        if (id < 0 || static_cast<uint32_t>(id) >= kModuleSlots) {
            return false;
        }
        const uint32_t m = static_cast<uint32_t>(id);
        if (mPerVoice[m] != 0) {
            // The voices of one module kind run together (side by side where the kind can).
            std::array<dsplibv1::UnitModule*, kVoices> modules{};
            std::array<dsplibv1::ModuleProcessData, kVoices> data{};
            for (uint32_t v = 0; v < voices; ++v) {
                const uint32_t slot = m * kVoices + v;
                dsplibv1::UnitModule* module = mVoiceModules[slot].get();
                if (module == nullptr || mVoiceInputs[slot].size() != module->GetInputCount() ||
                    mVoiceOutputs[slot].size() != module->GetOutputCount()) {
                    return false;
                }
                if (m == Id(ModuleId::ComplexOscillatorPartOne) || m == Id(ModuleId::ModulationOscillator)) {
                    mVoiceInputs[slot][0] = mVoiceBuffers[v][eB12].data();
                }
                modules[v] = module;
                data[v] = BlockData(mVoiceInputs[slot], mVoiceOutputs[slot], inEvents, nullptr);
            }
            if (mRunFlag) {
                mRunFlag = dsplibv1::UnitModule::ProcessVoices(modules.data(), data.data(), voices);
            }
        } else {
            if (mModules[m] == nullptr) {
                return false;
            }
            Run(mModules[m].get(), mInputs[m], mOutputs[m], nullptr);
        }
        mRan[m] = 1;
        if (mRan[Id(ModuleId::Pulser)] != 0 && mRan[Id(ModuleId::Sequencer)] != 0 &&
            mRan[Id(ModuleId::GravityGenerator)] == 0) {
            RunGravity();
        }
    }

    // 17-18. Voice mix stages and the mix of the running voices.
    for (uint32_t v = 0; v < voices; ++v) {
        const uint32_t slot = VoiceSlot(ModuleId::MixMute, v);
        Run(mVoiceModules[slot].get(), mVoiceInputs[slot], mVoiceOutputs[slot], nullptr);
    }
    std::fill_n(mVoiceMix.data(), inFrames, 0.0f);
    for (uint32_t v = 0; v < voices; ++v) {
        const float* voice = mVoiceBuffers[v][eB11].data();
        for (int32_t i = 0; i < inFrames; ++i) {
            mVoiceMix[i] += voice[i];
        }
    }

    // 19. The output section writes the block's output and S10.
    float* const auxReturn = mInstrumentBuffers[10].data();
    float* sectionInputs[1] = {mVoiceMix.data()};
    float* sectionOutputs[3] = {output0, output1, auxReturn};
    bool result = false;
    if (mRunFlag) {
        dsplibv1::ModuleProcessData data;
        data.mInputs = sectionInputs;
        data.mInputCount = 1;
        data.mOutputs = sectionOutputs;
        data.mOutputCount = 3;
        data.mSampleCount = inFrames;
        data.mTempo = mTempo;
        data.mPlaying = mPlaying;
        data.mSongPosition = 0.0f;
        result = mModules[Id(ModuleId::OutputSection)]->Process(data);
        mRunFlag = result;
    }

    // 20. S10 is scaled by the number of voices.
    const float scale = 1.0f / (mKeyboard->GetParameterValue(index::keyboard::kPolyphony) + 1.0f);
    if (std::isfinite(scale)) {
        for (int32_t i = 0; i < inFrames; ++i) {
            auxReturn[i] *= scale;
        }
    }
    return result;
}

void Halvern::FollowVoltagePad()
{
    const float pad = mVoltageSequencer->GetParameterValue(VoltageSequencer::kVoltagePad);
    if (pad == VoltageSequencer::kNoPad || pad == mKeyboardPreset->GetParameterValue(index::preset::kPad)) {
        return;
    }
    mKeyboardPreset->SetParameterValue(index::preset::kPad, pad);
    const float position = mVoltageSequencer->GetParameter(VoltageSequencer::kVoltagePad);
    if (mOutputPackets.Push(kKeyboardPresetPadNumber, position)) {
        mPacketOverflowLogged = false;
        return;
    }
    ++mDroppedPackets;
    // Logged once per run of drops: a host that stops collecting packets must not turn every
    // block into a log write on the audio thread.
    if (!mPacketOverflowLogged) {
        mPacketOverflowLogged = true;
        VLOG("audio_engine", LOG_ERROR, "OutputPacketManager buffer full : " << __FILE__ << ":" << __LINE__);
    }
}

void Halvern::TakeGravityTrigger()
{
    const int32_t source = Truncate(mGravity->GetParameterValue(index::gravity::kTrigSource));
    const uint32_t master = static_cast<uint32_t>(
        std::clamp(Truncate(mKeyboard->GetParameterValue(index::keyboard::kMasterVoice)), 0, 3));
    float value = -1.0f;
    switch (source) {
    case 0:
        value = mKeyboard->GetParameterValue(index::keyboard::kNoteTriggered);
        break;
    case 1:
        value = GetVoiceModule(ModuleId::Pulser, master)->GetParameterValue(index::pulser::kOutTrigger);
        break;
    case 2:
        value = GetVoiceModule(ModuleId::Sequencer, master)->GetParameterValue(index::sequencer::kOutTrigger);
        break;
    default:
        return;
    }
    if (value >= 0.0f) {
        mGravity->SetParameterValue(index::gravity::kTriggerStatus, value);
    }
}

void Halvern::RunGravity()
{
    const uint32_t id = Id(ModuleId::GravityGenerator);
    Run(mGravity, mInputs[id], mOutputs[id], nullptr);
    AddGravityContributions();
    mKeyboard->SetParameterValue(index::keyboard::kGateOff,
                                 mGravity->GetParameterValue(index::gravity::kImpactGateTrigOut));
    ApplyModulationTotals();
    mRan[id] = 1;
}

bool Halvern::AdoptModuleOrder()
{
    const auto& sources = mScheduler->GetAdoptedSources();
    std::copy(sources.begin(), sources.end(), mAdoptedPatch.begin());
    // The order list has room for every module identifier: assigning never allocates.
    const auto& order = mScheduler->GetAdoptedOrder();
    const size_t count = std::min(order.size(), mModuleOrder.capacity());
    mModuleOrder.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count));

    for (uint32_t d = 0; d < Scheduler::kDestinationCount; ++d) {
        const int32_t m = mScheduler->GetDestinationModule(d);
        const int32_t s = mAdoptedPatch[d];
        if (m < 0 || static_cast<uint32_t>(m) >= kModuleSlots || s < 0 ||
            static_cast<uint32_t>(s) >= Scheduler::kSourceCount) {
            continue;
        }
        const int32_t sm = mScheduler->GetSourceModule(static_cast<uint32_t>(s));
        const bool keyboardSource = sm == static_cast<int32_t>(ModuleId::Keyboard);
        const bool single = keyboardSource
                                ? (s == static_cast<int32_t>(PatchSource::Pressure) ||
                                   s == static_cast<int32_t>(PatchSource::Wheel))
                                : !IsPerVoice(static_cast<uint32_t>(sm));
        for (uint32_t v = 0; v < kVoices; ++v) {
            float* buffer = single ? mSingleSources[s] : mVoiceSources[s][v];
            if (buffer == nullptr) {
                buffer = mInstrumentBuffers[0].data();
            }
            if (m == static_cast<int32_t>(ModuleId::Keyboard)) {
                auto& inputs = mInputs[Id(ModuleId::Keyboard)];
                if (d == static_cast<uint32_t>(PatchDestination::ArpeggioIn)) {
                    inputs[2 * v] = buffer;
                } else if (d == static_cast<uint32_t>(PatchDestination::PortamentoIn)) {
                    inputs[2 * v + 1] = buffer;
                }
                continue;
            }
            const int32_t input = mPatchInputIndex[static_cast<uint32_t>(m)];
            auto& inputs = mVoiceInputs[static_cast<uint32_t>(m) * kVoices + v];
            if (input >= 0 && static_cast<size_t>(input) < inputs.size()) {
                inputs[static_cast<size_t>(input)] = buffer;
            }
        }
    }
    return true;
}

int32_t Halvern::Truncate(float inValue) noexcept
{
    // Converting a NaN or out-of-range float to an integer is undefined: such values count as 0.
    if (!(inValue > -2147483520.0f && inValue < 2147483520.0f)) {
        return 0;
    }
    return static_cast<int32_t>(inValue);
}

} // namespace Volmane::HalvernEngine
