// The instrument's modules as built by the instrument: names, channels, parameter tables,
// set-up conversions, the indices the instrument reads, and the inverter's transfer.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/modules/Inverter.h"
#include "engine/instrument/modules/VoltageSequencer.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace Volmane::HalvernEngine {
namespace {

using testing::MakeInstrument;

struct ModuleCase {
    ModuleId id;
    bool perVoice;
    const char* name;
    uint32_t inputs;
    uint32_t outputs;
    uint32_t parameters;
};

const ModuleCase kModuleCases[] = {
    {ModuleId::OutputSection, false, "OutputSection", 1, 3, 5},
    {ModuleId::Gate2, true, "LowPassGate", 2, 1, 12},
    {ModuleId::Gate2InputSelector, true, "Gate2InputSelector", 3, 1, 3},
    {ModuleId::Gate1, true, "LowPassGate", 2, 1, 12},
    {ModuleId::ModulatorPartTwo, true, "ModulatorPartTwo", 5, 2, 2},
    {ModuleId::ComplexOscillatorPartTwo, true, "ComplexOscPartTwo", 3, 1, 8},
    {ModuleId::ComplexOscillatorPartOne, true, "ComplexOscPartOne", 3, 2, 10},
    {ModuleId::ModulatorPartOne, true, "ModulatorPartOne", 2, 3, 5},
    {ModuleId::ModulationOscillator, true, "ModulationOscillator", 2, 2, 12},
    {ModuleId::Pulser, true, "Pulser", 4, 2, 9},
    {ModuleId::Inverter, true, "Inverter", 1, 1, 0},
    {ModuleId::RandomVoltage, true, "RandomGenerator", 3, 4, 2},
    {ModuleId::Envelope, true, "EnvelopeGenerator", 3, 1, 9},
    {ModuleId::Sequencer, true, "Sequencer", 3, 2, 29},
    {ModuleId::Keyboard, false, "Keyboard", 8, 14, 19},
    {ModuleId::AuxEnvelopeDetector, false, "AuxEnvelopeDetector", 1, 1, 0},
    {ModuleId::AuxPreamp, false, "AuxPreAmp", 3, 2, 1},
    {ModuleId::KeyboardPreset, false, "KeyboardPreset", 0, 1, 13},
    {ModuleId::Clock, false, "Clock", 0, 1, 3},
    {ModuleId::Noise, false, "Noise", 0, 1, 0},
    {ModuleId::FunctionGenerator1, false, "FunctionGenerator", 0, 0, 96},
    {ModuleId::FunctionGenerator5, false, "FunctionGenerator", 0, 0, 96},
    {ModuleId::GravityGenerator, false, "GravityGenerator", 0, 0, 31},
    {ModuleId::VoltageSequencer, false, "VoltageSequencer", 0, 1, 19},
    {ModuleId::NoteSequencer, false, "NoteSequencer", 0, 0, 18},
    {ModuleId::MixMute, true, "MixMute", 3, 1, 4},
};

class InstrumentModules : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sInstrument = MakeInstrument().release(); }
    static void TearDownTestSuite()
    {
        delete sInstrument;
        sInstrument = nullptr;
    }
    static Halvern* sInstrument;
};
Halvern* InstrumentModules::sInstrument = nullptr;

TEST_F(InstrumentModules, EveryModuleHasItsNameChannelsAndTable)
{
    for (const ModuleCase& c : kModuleCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sInstrument->IsPerVoice(static_cast<uint32_t>(c.id)), c.perVoice);
        for (uint32_t v = 0; v < (c.perVoice ? 4u : 1u); ++v) {
            dsplibv1::UnitModule* module = c.perVoice ? sInstrument->GetVoiceModule(c.id, v) : sInstrument->GetModule(c.id);
            ASSERT_NE(module, nullptr);
            EXPECT_EQ(module->GetName(), c.name);
            EXPECT_EQ(module->GetInputCount(), c.inputs);
            EXPECT_EQ(module->GetOutputCount(), c.outputs);
            EXPECT_EQ(module->GetParameterCount(), c.parameters);
            if (c.perVoice) {
                EXPECT_EQ(sInstrument->GetModule(c.id), nullptr) << "a per-voice module has no single slot";
                // The wiring gives each module exactly its own channel counts.
                EXPECT_EQ(sInstrument->GetVoiceInputs(c.id, v).size(), c.inputs);
                EXPECT_EQ(sInstrument->GetVoiceOutputs(c.id, v).size(), c.outputs);
            } else {
                EXPECT_EQ(sInstrument->GetVoiceModule(c.id, 0), nullptr);
            }
        }
    }
    // Five distinct function generators, each a module of its own.
    EXPECT_NE(sInstrument->GetModule(ModuleId::FunctionGenerator1), sInstrument->GetModule(ModuleId::FunctionGenerator2));
}

TEST_F(InstrumentModules, RecordsCarryTheEngineNamesOfTheirNumbers)
{
    // Every engine number owned by a module record names that record.
    for (uint32_t n = 0; n < kEngineParameterCount; ++n) {
        const EngineParameter& p = kEngineParameters[n];
        if (n >= 23 && n <= 46) {
            continue; // the gates report the instrument's prefixed names, checked below
        }
        dsplibv1::UnitModule* module = nullptr;
        if (p.owner == ModuleId::Scheduler) {
            module = &sInstrument->GetScheduler();
        } else if (p.owner != ModuleId::NoModule && p.owner != ModuleId::InsertFx && p.owner != ModuleId::Instrument) {
            module = p.perVoice ? sInstrument->GetVoiceModule(p.owner, 3) : sInstrument->GetModule(p.owner);
        }
        if (module == nullptr) {
            continue;
        }
        ASSERT_LT(p.index, module->GetParameterCount()) << n;
        EXPECT_EQ(module->GetParameterRecord(p.index).mName, p.name) << n;
    }
    EXPECT_EQ(sInstrument->GetVoiceModule(ModuleId::Gate1, 0)->GetParameterRecord(0).mName, "Mode");
}

TEST_F(InstrumentModules, IndicesTheInstrumentReadsNameTheRightParameters)
{
    struct IndexCase {
        dsplibv1::UnitModule* module;
        uint32_t index;
        const char* name;
    };
    auto voice = [](ModuleId id) { return sInstrument->GetVoiceModule(id, 0); };
    auto single = [](ModuleId id) { return sInstrument->GetModule(id); };
    const IndexCase cases[] = {
        {single(ModuleId::FunctionGenerator1), index::fg::kOnOff, "OnOff"},
        {single(ModuleId::FunctionGenerator1), index::fg::kIsRunning, "IsRunning"},
        {single(ModuleId::FunctionGenerator1), index::fg::kOutputValue, "OutputValue"},
        {single(ModuleId::FunctionGenerator1), index::fg::kDestination, "Destination"},
        {single(ModuleId::FunctionGenerator1), index::fg::kAmount, "Amount"},
        {single(ModuleId::FunctionGenerator1), index::fg::kBipolar, "Bipolar"},
        {single(ModuleId::FunctionGenerator1), index::fg::kFeedbackNextPoint, "FeedbackNextPoint"},
        {single(ModuleId::FunctionGenerator1), index::fg::kFeedbackPositionInSegment, "FeedbackPositionInSegment"},
        {single(ModuleId::GravityGenerator), index::gravity::kProjectileX, "ProjectileX"},
        {single(ModuleId::GravityGenerator), index::gravity::kProjectileY, "ProjectileY"},
        {single(ModuleId::GravityGenerator), index::gravity::kTrigSource, "TrigSource"},
        {single(ModuleId::GravityGenerator), index::gravity::kIsRunning, "IsRunning"},
        {single(ModuleId::GravityGenerator), index::gravity::kImpactGateTrigOut, "ImpactGateTrigOut"},
        {single(ModuleId::GravityGenerator), index::gravity::kDestXFirst, "DestXFirst"},
        {single(ModuleId::GravityGenerator), index::gravity::kDestXFirst + 3, "DestYSecond"},
        {single(ModuleId::GravityGenerator), index::gravity::kAmountXFirst, "AmountXFirst"},
        {single(ModuleId::GravityGenerator), index::gravity::kAmountXFirst + 3, "AmountYSecond"},
        {single(ModuleId::GravityGenerator), index::gravity::kOnOff, "OnOff"},
        {single(ModuleId::GravityGenerator), index::gravity::kTriggerStatus, "TriggerStatus"},
        {single(ModuleId::Keyboard), index::keyboard::kMasterVoice, "MasterVoice"},
        {single(ModuleId::Keyboard), index::keyboard::kPolyphony, "Polyphony"},
        {single(ModuleId::Keyboard), index::keyboard::kAddv, "Addv"},
        {single(ModuleId::Keyboard), index::keyboard::kNoteTriggered, "NoteTriggered"},
        {single(ModuleId::Keyboard), index::keyboard::kGateOff, "GateOff"},
        {single(ModuleId::Keyboard), index::keyboard::kContinuousTuning, "__ContinuousTuning"},
        {single(ModuleId::Keyboard), index::keyboard::kMasterTune, "MasterTune"},
        {single(ModuleId::KeyboardPreset), index::preset::kPad, "Pad"},
        {single(ModuleId::KeyboardPreset), index::preset::kAddToMainVoltageToKeyboard, "AddToMainVoltageToKeyboard"},
        {single(ModuleId::VoltageSequencer), VoltageSequencer::kVoltagePad, "VoltagePad"},
        {voice(ModuleId::Gate1), index::gate::kModeModulation, "ModeModulation"},
        {voice(ModuleId::Gate1), index::gate::kChannelAmountMod, "ChannelAmountMod"},
        {voice(ModuleId::Gate1), index::gate::kLedOut, "LedOut"},
        {voice(ModuleId::Sequencer), index::sequencer::kFirstLedOut, "LedOut1"},
        {voice(ModuleId::Sequencer), index::sequencer::kOutTrigger, "OutTrigger"},
        {voice(ModuleId::Pulser), index::pulser::kOutTrigger, "OutTrigger"},
        {voice(ModuleId::Pulser), index::pulser::kLedOut, "LedOut"},
        {voice(ModuleId::Envelope), index::envelope::kLedOut, "LedOut"},
        {voice(ModuleId::RandomVoltage), index::random::kLedOut, "LedOut"},
        {voice(ModuleId::ModulatorPartTwo), index::modulatorTwo::kVcaGate1, "VCAGate1"},
        {voice(ModuleId::Gate2InputSelector), index::selector::kVca, "Vca"},
        {voice(ModuleId::Gate2InputSelector), index::selector::kBalExt, "BalExt"},
        {voice(ModuleId::MixMute), index::mixMute::kChanBModulation, "ChanBModulation"},
    };
    for (const IndexCase& c : cases) {
        EXPECT_EQ(c.module->GetParameterRecord(c.index).mName, c.name);
    }
}

TEST(InstrumentSetUp, ConversionsAndStartValues)
{
    auto instrument = MakeInstrument();
    Halvern& h = *instrument;
    auto valueOf = [&](uint32_t n) {
        const EngineParameter& p = kEngineParameters[n];
        dsplibv1::UnitModule* m = p.owner == ModuleId::Scheduler ? &h.GetScheduler()
                                  : p.perVoice                   ? h.GetVoiceModule(p.owner, 2)
                                                                 : h.GetModule(p.owner);
        return m->GetParameterValue(p.index);
    };
    // Start of the range until a value arrives.
    EXPECT_FLOAT_EQ(valueOf(541), 0.5f);         // ProjStartSpeed
    EXPECT_FLOAT_EQ(valueOf(649), 0.90909094f);  // MasterTune
    EXPECT_FLOAT_EQ(valueOf(574), 0.01f);        // TrackGateLength
    EXPECT_FLOAT_EQ(valueOf(580), 4.0f);         // VoltagePad holds "no pad"

    struct Case {
        uint32_t number;
        float normalised;
        float value;
    };
    const Case cases[] = {
        {143, 1.0f, 84.0f},          // Destination: 85 positions, 1.0 gives 84
        {649, 0.5f, 1.0f},           // MasterTune centre is exactly 1
        {4, 1.0f, 72.0f},            // FrequencyOffsetQuantized
        {574, 0.0f, 0.01f},          // TrackGateLength never below 0.01
        {574, 1.0f, 0.99f},
        {645, 0.3f, 0.3f},           // PressureMod keeps the identity
        {49, 0.7f, 0.7f},            // ReverberationType keeps the identity
        {653, 1.0f, 16.0f},          // a patch destination: 17 positions
        {55, 1.0f, 20.0f},           // RateUnSynced polynomial 0.1..20
        {547, 1.0f, 1.0f},           // ImpactGateLength exponential 0.002..1
        {547, 0.0f, 0.002f},
        {635, 1.0f, 3.0f},           // Polyphony
        {580, 0.5f, 2.0f},           // VoltagePad: five positions
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(h.SetParameter(c.number, c.normalised)) << c.number;
        EXPECT_NEAR(valueOf(c.number), c.value, 1e-6f) << c.number;
    }
}

TEST(InstrumentNames, ReportedNames)
{
    auto instrument = MakeInstrument();
    struct Case {
        uint32_t number;
        const char* name;
    };
    const Case cases[] = {
        {0, "ModulationOscillator_FrequencyAmount"},
        {22, "AuxPreAmp_InputSrc"},
        {23, "Halvern_LowPassGate1_Mode"},
        {35, "Halvern_LowPassGate2_Mode"},
        {52, "ModEnvelope_1_FunctionGenerator_OnOff"},
        {531, "ModEnvelope_5_FunctionGenerator_FeedbackPositionInSegment"},
        {653, "Scheduler_PulserPeriodIn"},
        {716, "FX1_Type"},
        {796, "FX2_Type"},
        {876, "Panic"},
        {877, "Halvern_Sequencer_TrackLength"},
        {884, "Halvern_ModEnvelopes_OnOff"},
        {886, "Master_Tune"},
        {887, "MTS_HasMaster"},
        {891, ""},
    };
    for (const Case& c : cases) {
        char text[256];
        dsplibv1::NameBuffer buffer(text, sizeof(text));
        instrument->GetParameterName(c.number, buffer);
        EXPECT_STREQ(buffer.GetText(), c.name) << c.number;
    }
    // The engine numbers the instrument's block logic reads directly.
    const Case numbers[] = {
        {kFirstFunctionGeneratorNumber, "ModEnvelope_1_FunctionGenerator_OnOff"},
        {kFirstFunctionGeneratorNumber + kFunctionGeneratorStride, "ModEnvelope_2_FunctionGenerator_OnOff"},
        {kLastFunctionGeneratorNumber, "ModEnvelope_5_FunctionGenerator_FeedbackPositionInSegment"},
        {kGravityCommandNumber, "GravityGenerator_GUICommand"},
        {kGravityStateNumber, "GravityGenerator_GravityStateData"},
        {kModEnvelopesOnOffNumber, "Halvern_ModEnvelopes_OnOff"},
        {kMtsHasMasterNumber, "MTS_HasMaster"},
    };
    for (const Case& c : numbers) {
        char text[256];
        dsplibv1::NameBuffer name(text, sizeof(text));
        instrument->GetParameterName(c.number, name);
        EXPECT_STREQ(name.GetText(), c.name) << c.number;
    }
    for (auto [number, suffix] : {std::pair<uint32_t, const char*>{kOctaveStateNumber, "OctaveState"},
                                  {kMatrixStateNumber, "MatrixState"},
                                  {kNoteGateLengthRandomNumber, "GateLengthRandom"},
                                  {kKeyboardPresetPadNumber, "Pad"},
                                  {kPolyphonyNumber, "Polyphony"},
                                  {kFirstGravityNumber, "GravityGenerator_"},
                                  {kFirstVoltageSequencerNumber, "VoltageSequencer_"},
                                  {kFirstNoteSequencerNumber, "NoteSequencer_"}}) {
        char text[256];
        dsplibv1::NameBuffer name(text, sizeof(text));
        instrument->GetParameterName(number, name);
        const std::string reported = name.GetText();
        EXPECT_NE(reported.find(suffix), std::string::npos) << number << " is " << reported;
    }

    // A small buffer cuts the name and still counts all of it.
    char small[8];
    dsplibv1::NameBuffer buffer(small, sizeof(small));
    instrument->GetParameterName(22, buffer);
    EXPECT_STREQ(small, "AuxPreA");
    EXPECT_EQ(buffer.GetRequestedLength(), std::string("AuxPreAmp_InputSrc").size());
}

TEST(Inverter, OutputIsOffsetMinusInputWithinLimits)
{
    Inverter inverter;
    inverter.SetSampleRate(48000.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    float in[] = {0.0f, 13.65f, 10.0f, -1.35f, -5.0f, 30.0f, inf, -inf, nan};
    const float expected[] = {13.65f, 0.0f, 3.65f, 15.0f, 15.0f, -15.0f, -15.0f, 15.0f, -15.0f};
    float out[9] = {};
    float* inputs[1] = {in};
    float* outputs[1] = {out};
    dsplibv1::ModuleProcessData data;
    data.mInputs = inputs;
    data.mInputCount = 1;
    data.mOutputs = outputs;
    data.mOutputCount = 1;
    data.mSampleCount = 9;
    ASSERT_TRUE(inverter.Process(data));
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(out[i], expected[i], 1e-6f) << i;
    }
    // More channels than it has: refused by the framework.
    float* twoOutputs[2] = {out, out};
    data.mOutputs = twoOutputs;
    data.mOutputCount = 2;
    EXPECT_FALSE(inverter.Process(data));
}

} // namespace
} // namespace Volmane::HalvernEngine
