// Parameter routing of the instrument: carries an engine number's normalised value to the
// module(s) that own it, with the couplings between modules, answers reads, takes the data
// parameters and runs the modulation of chosen parameters by the five function generators and
// the four gravity selectors.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/modules/GravityGenerator.h"
#include "engine/instrument/modules/Keyboard.h"
#include "engine/instrument/modules/KeyboardPreset.h"
#include "engine/instrument/modules/NoteSequencer.h"
#include "engine/instrument/modules/OutputSection.h"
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

bool IsNormalised(float inValue) noexcept
{
    return inValue >= 0.0f && inValue <= 1.0f; // false for NaN
}

float Clamp(float inValue, float inLow, float inHigh) noexcept
{
    // A NaN becomes the low end rather than passing on.
    return std::min(std::max(inLow, inValue), inHigh);
}

constexpr uint32_t kNoteSequencerTracks = NoteSequencer::kTrackCount;

// Engine numbers of the output section's insert slots: "FX1" 716 to 795, "FX2" 796 to 875.
constexpr uint32_t kFirstInsertFxNumber = 716;
constexpr uint32_t kLastInsertFxNumber = kFirstInsertFxNumber + OutputSection::kInsertSlotCount * InsertFx::kParameterCount - 1;
static_assert(kLastInsertFxNumber == 875);

// Slot 0 ("FX1") or 1 ("FX2") of the output section, which the instrument builds as an
// OutputSection in its slot.
InsertFx& InsertSlotOf(const Halvern& inInstrument, uint32_t inSlot) noexcept
{
    return static_cast<OutputSection*>(inInstrument.GetModule(ModuleId::OutputSection))->GetInsertSlot(inSlot);
}

constexpr uint32_t kGuiCommandBytes = GravityGenerator::kCommandByteCount;

} // namespace

int32_t Halvern::DestinationOf(int32_t inPosition) noexcept
{
    return ModDestinationParameter(inPosition);
}

uint8_t Halvern::FlagOf(int32_t inPosition) noexcept
{
    return ModDestinationFlag(inPosition);
}

// ---------------------------------------------------------------------------------------------
// Set and get
// ---------------------------------------------------------------------------------------------

bool Halvern::SetParameter(uint32_t inNumber, float inNormalised)
{
    if (!IsNormalised(inNormalised) || inNumber > kLastNumber) {
        return false;
    }
    mNormalisedValues[inNumber] = inNormalised;
    return RouteParameter(inNumber, inNormalised);
}

bool Halvern::SetEachVoice(ModuleId inId, uint32_t inIndex, float inNormalised)
{
    bool result = true;
    for (uint32_t v = 0; v < kVoices; ++v) {
        dsplibv1::UnitModule* module = GetVoiceModule(inId, v);
        result = (module != nullptr && module->SetParameter(inIndex, inNormalised)) && result;
    }
    return result;
}

void Halvern::ApplyGateCoupling(ModuleId inGate, ModuleId inTarget, uint32_t inTargetIndex)
{
    const dsplibv1::UnitModule* gate = GetVoiceModule(inGate, 0);
    const float mode = gate->GetParameterValue(index::gate::kMode) +
                       2.0f * gate->GetParameterValue(index::gate::kModeModulation);
    const int32_t quantised = mode < 0.5f ? 0 : (mode < 1.5f ? 1 : 2);
    const float enabled = quantised == 0 ? 1.0f : 0.0f;
    for (uint32_t v = 0; v < kVoices; ++v) {
        GetVoiceModule(inTarget, v)->SetParameterValue(inTargetIndex, enabled);
    }
}

bool Halvern::RouteParameter(uint32_t inNumber, float inNormalised)
{
    if (!IsNormalised(inNormalised) || inNumber > kLastNumber) {
        return false;
    }
    const uint32_t n = inNumber;
    float x = inNormalised;

    if (n <= 11) {
        return SetEachVoice(ModuleId::ModulationOscillator, n, x);
    }
    if (n == 12) {
        const bool two = SetEachVoice(ModuleId::ModulatorPartTwo, index::modulatorTwo::kMode, x);
        const bool one = SetEachVoice(ModuleId::ModulatorPartOne, index::modulatorOne::kMode, x);
        return two && one;
    }
    if (n <= 16) {
        return SetEachVoice(ModuleId::ModulatorPartOne, n - 12, x);
    }
    if (n == 17) {
        bool result = true;
        for (uint32_t v = 0; v < kVoices; ++v) {
            result = GetVoiceModule(ModuleId::ModulatorPartOne, v)->SetParameter(index::modulatorOne::kMode, x) &&
                     result;
            result = GetVoiceModule(ModuleId::Gate2InputSelector, v)
                         ->SetParameter(index::selector::kBalExt, x == 0.0f ? 1.0f : 0.0f) &&
                     result;
        }
        return SetEachVoice(ModuleId::ModulatorPartTwo, index::modulatorTwo::kMode, x) && result;
    }
    if (n == 18) {
        return SetEachVoice(ModuleId::ModulatorPartTwo, index::modulatorTwo::kVcaGate1, x);
    }
    if (n <= 21) {
        return SetEachVoice(ModuleId::Gate2InputSelector, n - 19, x);
    }
    if (n == 22) {
        return GetModule(ModuleId::AuxPreamp)->SetParameter(0, x);
    }
    if (n <= 34) {
        const bool result = SetEachVoice(ModuleId::Gate1, n - 23, x);
        if (n == 23 || n == 24) {
            ApplyGateCoupling(ModuleId::Gate1, ModuleId::ModulatorPartTwo, index::modulatorTwo::kVcaGate1);
        }
        return result;
    }
    if (n <= 46) {
        const bool result = SetEachVoice(ModuleId::Gate2, n - 35, x);
        if (n == 35) {
            ApplyGateCoupling(ModuleId::Gate2, ModuleId::Gate2InputSelector, index::selector::kVca);
        }
        return result;
    }
    if (n <= 51) {
        return GetModule(ModuleId::OutputSection)->SetParameter(n - 47, x);
    }
    if (n <= kLastFunctionGeneratorNumber) {
        const uint32_t generator = (n - kFirstFunctionGeneratorNumber) / kFunctionGeneratorStride;
        const uint32_t local = (n - kFirstFunctionGeneratorNumber) % kFunctionGeneratorStride;
        dsplibv1::UnitModule* module = mModules[Id(ModuleId::FunctionGenerator1) + generator].get();
        if (local == index::fg::kOnOff && mNormalisedValues[kModEnvelopesOnOffNumber] < 0.5f) {
            x = 0.0f; // the generators stay off while "ModEnvelopes_OnOff" is off
        }
        const bool accepted = module->SetParameter(local, x);
        if (local == index::fg::kDestination) {
            const bool registered =
                RegisterDestination(static_cast<int32_t>(n), module->GetParameterValue(index::fg::kDestination));
            return accepted && registered;
        }
        return accepted;
    }
    if (n <= 562) {
        const uint32_t local = n - kFirstGravityNumber;
        if (local == index::gravity::kOnOff && x < 0.5f) {
            for (uint32_t i = 0; i < kGravitySelectorCount; ++i) {
                ApplyDestinationChange(85, mLastPositions[kFunctionGeneratorCount + i]);
            }
        }
        const bool accepted = mGravity->SetParameter(local, x);
        if (local >= index::gravity::kDestXFirst && local < index::gravity::kDestXFirst + kGravitySelectorCount) {
            const bool registered = RegisterDestination(static_cast<int32_t>(n), mGravity->GetParameterValue(local));
            return accepted && registered;
        }
        return accepted;
    }
    if (n <= 581) {
        return mVoltageSequencer->SetParameter(n - kFirstVoltageSequencerNumber, x);
    }
    if (n <= 599) {
        if (n == kNoteGateLengthRandomNumber) {
            std::array<float, kNoteSequencerTracks> offsets;
            offsets.fill(x);
            mNoteSequencer->SetGateRandomOffsets(offsets.data(), static_cast<uint32_t>(sizeof(offsets)));
        }
        return mNoteSequencer->SetParameter(n - kFirstNoteSequencerNumber, x);
    }
    if (n <= 609) {
        return SetEachVoice(ModuleId::ComplexOscillatorPartOne, n - 600, x);
    }
    if (n <= 617) {
        return SetEachVoice(ModuleId::ComplexOscillatorPartTwo, n - 610, x);
    }
    if (n <= 630) {
        return mKeyboardPreset->SetParameter(n - 618, x);
    }
    if (n <= 649) {
        if (n == kPolyphonyNumber) {
            Reset(); // voices change: every module starts again from a clean state
        }
        return mKeyboard->SetParameter(n - 631, x);
    }
    if (n <= 652) {
        return GetModule(ModuleId::Clock)->SetParameter(n - 650, x);
    }
    if (n <= 662) {
        return mScheduler->SetParameter(n - 653, x);
    }
    if (n <= 671) {
        return SetEachVoice(ModuleId::Envelope, n - 663, x);
    }
    if (n <= 680) {
        return SetEachVoice(ModuleId::Pulser, n - 672, x);
    }
    if (n <= 709) {
        return SetEachVoice(ModuleId::Sequencer, n - 681, x);
    }
    if (n <= 711) {
        return SetEachVoice(ModuleId::RandomVoltage, n - 710, x);
    }
    if (n == 712) {
        const bool gate = SetEachVoice(ModuleId::Gate1, index::gate::kChannelAmount, x);
        return SetEachVoice(ModuleId::MixMute, index::mixMute::kChanA, x) && gate;
    }
    if (n == 713) {
        const bool gate = SetEachVoice(ModuleId::Gate2, index::gate::kChannelAmount, x);
        return SetEachVoice(ModuleId::MixMute, index::mixMute::kChanB, x) && gate;
    }
    if (n == 714) {
        const bool gate = SetEachVoice(ModuleId::Gate1, index::gate::kChannelAmountMod, x);
        return SetEachVoice(ModuleId::MixMute, index::mixMute::kChanAModulation, x) && gate;
    }
    if (n == 715) {
        const bool gate = SetEachVoice(ModuleId::Gate2, index::gate::kChannelAmountMod, x);
        return SetEachVoice(ModuleId::MixMute, index::mixMute::kChanBModulation, x) && gate;
    }
    if (n <= kLastInsertFxNumber) {
        const uint32_t local = n - kFirstInsertFxNumber;
        return InsertSlotOf(*this, local / InsertFx::kParameterCount).SetParameter(local % InsertFx::kParameterCount, x);
    }
    switch (n) {
    case 876: // "Panic"
        if (x > 0.0f) {
            Reset();
        }
        return true;
    case 877: { // "Sequencer_TrackLength"
        const float length = 1.0f + 31.0f * x;
        std::array<float, kNoteSequencerTracks> lengths;
        lengths.fill(length);
        mNoteSequencer->SetTrackLengths(lengths.data(), static_cast<uint32_t>(sizeof(lengths)));
        mVoltageSequencer->SetTrackLengths(&length, static_cast<uint32_t>(sizeof(length)));
        return true;
    }
    case 878: { // "Sequencer_GateLength"
        std::array<float, kNoteSequencerTracks> lengths;
        lengths.fill(x);
        mNoteSequencer->SetGateLengths(lengths.data(), static_cast<uint32_t>(sizeof(lengths)));
        return true;
    }
    case 879:
    case 880:
    case 881:
    case 882:
    case 883: {
        // "Sequencer_RateSynced", "_RateUnsynced", "_MIDISync", "_OnOff", "_Mode" of both.
        static constexpr uint32_t kLocal[] = {
            index::stepSequencer::kRateSynced, index::stepSequencer::kRateUnSynced,
            index::stepSequencer::kMidiSync, index::stepSequencer::kOnOff, index::stepSequencer::kMode,
        };
        const uint32_t local = kLocal[n - 879];
        mNoteSequencer->SetParameter(local, x);
        mVoltageSequencer->SetParameter(local, x);
        return true;
    }
    case 884:
        SetModEnvelopesOnOff(x);
        return true;
    case 885:
        SetPresetLoading(x);
        return true;
    case 886:
        mKeyboard->SetParameter(index::keyboard::kMasterTune, x);
        return true;
    case 887: // "MTS_HasMaster" is written by the block
        return true;
    case 888:
        mKeyboard->SetParameter(index::keyboard::kContinuousTuning, x);
        return true;
    default:
        return false;
    }
}

float Halvern::GetParameter(uint32_t inNumber)
{
    if (inNumber > kLastNumber) {
        return -1.0f;
    }
    const uint32_t n = inNumber;
    switch (n) {
    case 27:
        return GetVoiceModule(ModuleId::Gate1, 0)->GetParameter(index::gate::kLedOut);
    case 39:
        return GetVoiceModule(ModuleId::Gate2, 0)->GetParameter(index::gate::kLedOut);
    case 532:
    case 533:
    case 537:
    case 561:
        return mGravity->GetParameter(n - kFirstGravityNumber);
    case 568:
    case 569:
    case 570:
        return mVoltageSequencer->GetParameter(n - kFirstVoltageSequencerNumber);
    case 587:
    case 588:
    case 589:
        return mNoteSequencer->GetParameter(n - kFirstNoteSequencerNumber);
    case 626:
    case 630:
        return mKeyboardPreset->GetParameter(n - 618);
    case 671:
        return GetVoiceModule(ModuleId::Envelope, 0)->GetParameter(index::envelope::kLedOut);
    case 678:
        return GetVoiceModule(ModuleId::Pulser, 0)->GetParameter(index::pulser::kLedOut);
    case 711:
        return GetVoiceModule(ModuleId::RandomVoltage, 0)->GetParameter(index::random::kLedOut);
    default:
        break;
    }
    if (n >= kFirstInsertFxNumber && n <= kLastInsertFxNumber) {
        // The slots' own values: the dual phaser's second feedback follows its first.
        const uint32_t local = n - kFirstInsertFxNumber;
        return InsertSlotOf(*this, local / InsertFx::kParameterCount).GetParameter(local % InsertFx::kParameterCount);
    }
    if (n >= 704 && n <= 708) {
        return GetVoiceModule(ModuleId::Sequencer, 0)->GetParameter(index::sequencer::kFirstLedOut + (n - 704));
    }
    if (n >= kFirstFunctionGeneratorNumber && n <= kLastFunctionGeneratorNumber) {
        const uint32_t local = (n - kFirstFunctionGeneratorNumber) % kFunctionGeneratorStride;
        if (local == index::fg::kFeedbackNextPoint || local == index::fg::kFeedbackPositionInSegment) {
            const uint32_t generator = (n - kFirstFunctionGeneratorNumber) / kFunctionGeneratorStride;
            return mModules[Id(ModuleId::FunctionGenerator1) + generator]->GetParameter(local);
        }
    }
    return mNormalisedValues[n];
}

// ---------------------------------------------------------------------------------------------
// Data parameters
// ---------------------------------------------------------------------------------------------

bool Halvern::GetDataParameter(uint32_t inNumber, void* outData, uint32_t* ioSize)
{
    if (ioSize == nullptr) {
        return false;
    }
    if (inNumber != kGravityStateNumber) {
        *ioSize = 0;
        return false;
    }
    if (*ioSize != GravityGenerator::kLayoutByteCount) {
        return true; // another size: nothing to fill
    }
    if (outData == nullptr) {
        return false;
    }
    float layout[GravityGenerator::kLayoutFloatCount];
    mGravity->GetLayout(layout);
    std::memcpy(outData, layout, sizeof(layout));
    *ioSize = GravityGenerator::kLayoutByteCount;
    return true;
}

bool Halvern::SetDataParameter(uint32_t inNumber, const void* inData, uint32_t* ioSize)
{
    if (ioSize == nullptr) {
        return false;
    }
    const uint32_t size = *ioSize;
    switch (inNumber) {
    case kGravityCommandNumber: {
        if (size < kGuiCommandBytes) {
            return true; // too short to be a command: ignored
        }
        if (size > kGuiCommandBytes || inData == nullptr) {
            return false;
        }
        // The gravity generator checks that the obstacle lies in the group the command names
        // and hands the truncated mouth to the obstacle: a mouth the obstacle does not have
        // (2, -1, no number) leaves its points as they are.
        float command[GravityGenerator::kCommandFloatCount];
        std::memcpy(command, inData, sizeof(command));
        mGravity->ApplyCommand(command);
        return true;
    }
    case kGravityStateNumber: {
        if (size != GravityGenerator::kLayoutByteCount || inData == nullptr) {
            return false;
        }
        float layout[GravityGenerator::kLayoutFloatCount];
        std::memcpy(layout, inData, sizeof(layout));
        mGravity->SetLayout(layout);
        return true;
    }
    case kOctaveStateNumber:
        return mVoltageSequencer->SetStepPads(inData, size);
    case kMatrixStateNumber:
        return mNoteSequencer->SetMatrix(inData, size);
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Modulation
// ---------------------------------------------------------------------------------------------

bool Halvern::RegisterDestination(int32_t inSelector, float inPositionValue)
{
    const int32_t position = Truncate(inPositionValue);
    bool matched = false;
    for (ModulationSource& source : mSources) {
        if (source.selector == inSelector) {
            source.destination = DestinationOf(position);
            source.flag = FlagOf(position);
            matched = true;
        }
    }
    return matched;
}

void Halvern::ApplyDestinationChange(int32_t inPosition, int32_t& ioLast)
{
    if (inPosition == ioLast) {
        return;
    }
    const int32_t previous = DestinationOf(ioLast);
    if (previous >= 0) {
        // The parameter the source leaves gets back its neutral or its stored value.
        const float value = FlagOf(ioLast) == 1 ? 0.5f : mNormalisedValues[static_cast<uint32_t>(previous)];
        RouteParameter(static_cast<uint32_t>(previous), value);
    }
    ioLast = inPosition;
}

void Halvern::AddContribution(int32_t inPosition, float inAmount) noexcept
{
    const int32_t destination = DestinationOf(inPosition);
    for (ModulationSource& source : mSources) {
        if (source.destination == destination) {
            source.total += inAmount;
        }
    }
}

void Halvern::AddFunctionGeneratorContributions()
{
    for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
        const dsplibv1::UnitModule* generator = mModules[Id(ModuleId::FunctionGenerator1) + i].get();
        if (generator->GetParameterValue(index::fg::kOnOff) == 0.0f ||
            generator->GetParameterValue(index::fg::kIsRunning) == 0.0f) {
            continue;
        }
        const int32_t position = Truncate(generator->GetParameterValue(index::fg::kDestination));
        if (position != 0) {
            const float value = generator->GetParameterValue(index::fg::kOutputValue);
            float amount = generator->GetParameterValue(index::fg::kBipolar) < 0.5f ? value : 2.0f * value - 1.0f;
            amount = Clamp(amount * generator->GetParameterValue(index::fg::kAmount), -1.0f, 1.0f);
            if (DestinationOf(position) >= 0) {
                AddContribution(position, amount);
            }
        }
        ApplyDestinationChange(position, mLastPositions[i]);
    }
}

void Halvern::AddGravityContributions()
{
    if (mGravity->GetParameterValue(index::gravity::kOnOff) == 0.0f ||
        mGravity->GetParameterValue(index::gravity::kIsRunning) == 0.0f) {
        return;
    }
    for (uint32_t i = 0; i < kGravitySelectorCount; ++i) {
        const int32_t position = Truncate(mGravity->GetParameterValue(mGravityTable[i]));
        if (position != 0) {
            const float amount = mGravity->GetParameterValue(mGravityTable[4 + i]);
            const float projectile = i < 2 ? mGravity->GetParameter(index::gravity::kProjectileX)
                                           : 1.0f - mGravity->GetParameter(index::gravity::kProjectileY);
            if (DestinationOf(position) >= 0) {
                AddContribution(position, Clamp(amount * projectile, -1.0f, 1.0f));
            }
        }
        ApplyDestinationChange(position, mLastPositions[kFunctionGeneratorCount + i]);
    }
}

void Halvern::ApplyModulationTotals()
{
    for (const ModulationSource& source : mSources) {
        if (source.destination < 0) {
            continue;
        }
        const auto destination = static_cast<uint32_t>(source.destination);
        // Replaced modulation inputs take the sources' sum around their centre; other
        // parameters are offset from their stored value. Both stay within 0..1: two sources
        // on one destination can sum past either end.
        const float value = source.flag == 1 ? Clamp((source.total + 1.0f) * 0.5f, 0.0f, 1.0f)
                                             : Clamp(mNormalisedValues[destination] + source.total, 0.0f, 1.0f);
        RouteParameter(destination, value);
    }
}

void Halvern::SetModEnvelopesOnOff(float inNormalised)
{
    const bool on = inNormalised >= 0.5f;
    if (!on) {
        for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
            ApplyDestinationChange(85, mLastPositions[i]);
        }
    }
    for (uint32_t i = 0; i < kFunctionGeneratorCount; ++i) {
        const uint32_t onOffNumber = kFirstFunctionGeneratorNumber + kFunctionGeneratorStride * i + index::fg::kOnOff;
        const bool generatorOn = on && mNormalisedValues[onOffNumber] >= 0.5f;
        mModules[Id(ModuleId::FunctionGenerator1) + i]->SetParameter(index::fg::kOnOff, generatorOn ? 1.0f : 0.0f);
    }
}

void Halvern::SetPresetLoading(float inNormalised)
{
    const uint8_t loading = inNormalised >= 0.5f ? 1 : 0;
    if (loading == mPresetLoading) {
        return;
    }
    mPresetLoading = loading;
    if (loading == 0) {
        // The patch set while loading requests its module order now, not a block later.
        RunSchedulerOnce();
    }
}

void Halvern::RunSchedulerOnce()
{
    dsplibv1::ModuleProcessData data;
    data.mTempo = mTempo;
    mScheduler->Process(data);
}

} // namespace Volmane::HalvernEngine
