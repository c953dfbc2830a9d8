// Parameter routing of the instrument: refused values, per-voice fan-out, couplings, data
// parameters and the modulation of chosen parameters.

#include "engine/instrument/Halvern.h"
#include "engine/instrument/HalvernIndices.h"
#include "engine/instrument/modules/GravityGenerator.h"
#include "engine/instrument/modules/NoteSequencer.h"
#include "engine/instrument/modules/VoltageSequencer.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Volmane::HalvernEngine {
namespace {

using testing::MakeInstrument;
using testing::ProcessBlock;
using testing::RunUntil;
using testing::StepPosition;
using testing::WaitForFirstOrder;

class Routing : public ::testing::Test {
protected:
    void SetUp() override { mInstrument = MakeInstrument(); }

    Halvern& H() { return *mInstrument; }
    dsplibv1::UnitModule* Voice(ModuleId id, uint32_t v) { return H().GetVoiceModule(id, v); }
    dsplibv1::UnitModule* Single(ModuleId id) { return H().GetModule(id); }
    dsplibv1::UnitModule* Generator(uint32_t i) { return H().GetModule(static_cast<ModuleId>(21 + i)); }
    static uint32_t GeneratorNumber(uint32_t i, uint32_t local) { return 52 + 96 * i + local; }

    // Generator i always running on a flat curve of two points at the given output: its
    // "OutputValue" from the next block on.
    void SetGeneratorOutput(uint32_t i, float output)
    {
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, 1), StepPosition(2, 3))); // Mode: always
        for (uint32_t p = 0; p < 2; ++p) {
            ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, 8 + p), float(p)));   // PointX
            ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, 24 + p), output));    // PointY
        }
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, 40), 0.5f));               // Tension1 = 0
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, 88), StepPosition(1, 16))); // two points
    }

    // Generator i running, aimed at a destination position with the given output.
    void RunGenerator(uint32_t i, uint32_t position, float output, float amountNormalised, bool bipolar)
    {
        ASSERT_TRUE(H().SetParameter(884, 1.0f));
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, index::fg::kOnOff), 1.0f));
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, index::fg::kAmount), amountNormalised));
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, index::fg::kBipolar), bipolar ? 1.0f : 0.0f));
        ASSERT_TRUE(H().SetParameter(GeneratorNumber(i, index::fg::kDestination), StepPosition(position, 85)));
        SetGeneratorOutput(i, output);
    }

    std::unique_ptr<Halvern> mInstrument;
};

TEST_F(Routing, RefusedValuesChangeNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(H().SetParameter(0, 0.25f));
    struct Case {
        uint32_t number;
        float value;
    };
    const Case cases[] = {{0, -0.01f}, {0, 1.01f}, {0, nan}, {0, std::numeric_limits<float>::infinity()},
                          {889, 0.5f}, {890, 0.5f}, {5000, 0.5f}};
    for (const Case& c : cases) {
        EXPECT_FALSE(H().SetParameter(c.number, c.value)) << c.number << " " << c.value;
        EXPECT_FALSE(H().RouteParameter(c.number, c.value)) << c.number << " " << c.value;
    }
    EXPECT_FLOAT_EQ(H().GetParameter(0), 0.25f);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(Voice(ModuleId::ModulationOscillator, v)->GetParameter(0), 0.25f);
    }
    EXPECT_EQ(H().GetParameter(889), -1.0f);
    EXPECT_EQ(H().GetParameter(5000), -1.0f);
}

TEST_F(Routing, RouteDoesNotWriteTheValueTable)
{
    ASSERT_TRUE(H().RouteParameter(13, 0.8f));
    EXPECT_EQ(H().GetNormalisedValues()[13], 0.0f);
    EXPECT_FLOAT_EQ(Voice(ModuleId::ModulatorPartOne, 1)->GetParameter(1), 0.8f);
    ASSERT_TRUE(H().SetParameter(13, 0.6f));
    EXPECT_FLOAT_EQ(H().GetNormalisedValues()[13], 0.6f);
}

TEST_F(Routing, PerVoiceAndSingleNumbers)
{
    struct Case {
        uint32_t number;
        ModuleId id;
        uint32_t index;
        bool perVoice;
    };
    const Case cases[] = {
        {0, ModuleId::ModulationOscillator, 0, true},  {16, ModuleId::ModulatorPartOne, 4, true},
        {21, ModuleId::Gate2InputSelector, 2, true},   {22, ModuleId::AuxPreamp, 0, false},
        {30, ModuleId::Gate1, 7, true},                {46, ModuleId::Gate2, 11, true},
        {51, ModuleId::OutputSection, 4, false},       {147, ModuleId::FunctionGenerator1, 95, false},
        {243, ModuleId::FunctionGenerator2, 95, false}, {560, ModuleId::GravityGenerator, 28, false},
        {575, ModuleId::VoltageSequencer, 12, false},  {599, ModuleId::NoteSequencer, 17, false},
        {608, ModuleId::ComplexOscillatorPartOne, 8, true}, {616, ModuleId::ComplexOscillatorPartTwo, 6, true},
        {624, ModuleId::KeyboardPreset, 6, false},     {633, ModuleId::Keyboard, 2, false},
        {651, ModuleId::Clock, 1, false},              {665, ModuleId::Envelope, 2, true},
        {674, ModuleId::Pulser, 2, true},              {689, ModuleId::Sequencer, 8, true},
        {710, ModuleId::RandomVoltage, 0, true},       {886, ModuleId::Keyboard, 18, false},
        {888, ModuleId::Keyboard, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_TRUE(H().SetParameter(c.number, 0.4f));
        if (c.perVoice) {
            for (uint32_t v = 0; v < 4; ++v) {
                EXPECT_FLOAT_EQ(Voice(c.id, v)->GetParameter(c.index), 0.4f);
            }
        } else {
            EXPECT_FLOAT_EQ(Single(c.id)->GetParameter(c.index), 0.4f);
        }
    }
    // The scheduler's patch destinations.
    ASSERT_TRUE(H().SetParameter(660, StepPosition(12, 17)));
    EXPECT_EQ(H().GetScheduler().GetParameterValue(7), 12.0f);
    // The insert-effect slots answer true and keep the value in the table.
    EXPECT_TRUE(H().SetParameter(800, 0.3f));
    EXPECT_FLOAT_EQ(H().GetParameter(800), 0.3f);
}

TEST_F(Routing, CombinedNumbersReachBothModules)
{
    ASSERT_TRUE(H().SetParameter(12, StepPosition(2, 3)));
    ASSERT_TRUE(H().SetParameter(712, 0.7f));
    ASSERT_TRUE(H().SetParameter(715, 0.2f));
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(Voice(ModuleId::ModulatorPartOne, v)->GetParameterValue(0), 2.0f);
        EXPECT_EQ(Voice(ModuleId::ModulatorPartTwo, v)->GetParameterValue(0), 2.0f);
        EXPECT_FLOAT_EQ(Voice(ModuleId::Gate1, v)->GetParameter(index::gate::kChannelAmount), 0.7f);
        EXPECT_FLOAT_EQ(Voice(ModuleId::MixMute, v)->GetParameter(index::mixMute::kChanA), 0.7f);
        EXPECT_FLOAT_EQ(Voice(ModuleId::Gate2, v)->GetParameter(index::gate::kChannelAmountMod), 0.2f);
        EXPECT_FLOAT_EQ(Voice(ModuleId::MixMute, v)->GetParameter(index::mixMute::kChanBModulation), 0.2f);
    }
}

TEST_F(Routing, ModulatorModeZeroSetsBalExt)
{
    const struct {
        float x;
        float balExt;
    } cases[] = {{0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(H().SetParameter(17, c.x));
        for (uint32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(Voice(ModuleId::Gate2InputSelector, v)->GetParameterValue(index::selector::kBalExt), c.balExt);
            EXPECT_EQ(Voice(ModuleId::ModulatorPartOne, v)->GetParameterValue(0),
                      Voice(ModuleId::ModulatorPartTwo, v)->GetParameterValue(0));
        }
    }
}

TEST_F(Routing, GateModeCouplesToTheVcaGate)
{
    ASSERT_TRUE(H().SetParameter(24, 0.5f)); // ModeModulation at 0
    const struct {
        uint32_t position;
        float vcaGate;
    } cases[] = {{0, 1.0f}, {1, 0.0f}, {2, 0.0f}, {0, 1.0f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(H().SetParameter(23, StepPosition(c.position, 3)));
        for (uint32_t v = 0; v < 4; ++v) {
            EXPECT_EQ(Voice(ModuleId::ModulatorPartTwo, v)->GetParameterValue(index::modulatorTwo::kVcaGate1), c.vcaGate);
        }
    }
    // The mode modulation counts twice: mode 0 with modulation +0.5 is mode 1.
    ASSERT_TRUE(H().SetParameter(24, 0.75f));
    EXPECT_EQ(Voice(ModuleId::ModulatorPartTwo, 3)->GetParameterValue(index::modulatorTwo::kVcaGate1), 0.0f);

    // The second gate's mode couples to the selector's VCA; its mode modulation does not.
    ASSERT_TRUE(H().SetParameter(36, 0.5f));
    const float vcaBefore = Voice(ModuleId::Gate2InputSelector, 0)->GetParameterValue(index::selector::kVca);
    const float vcaGateBefore = Voice(ModuleId::ModulatorPartTwo, 0)->GetParameterValue(index::modulatorTwo::kVcaGate1);
    ASSERT_TRUE(H().SetParameter(36, 1.0f));
    EXPECT_EQ(Voice(ModuleId::Gate2InputSelector, 0)->GetParameterValue(index::selector::kVca), vcaBefore);
    EXPECT_EQ(Voice(ModuleId::ModulatorPartTwo, 0)->GetParameterValue(index::modulatorTwo::kVcaGate1), vcaGateBefore);
    ASSERT_TRUE(H().SetParameter(36, 0.5f));
    ASSERT_TRUE(H().SetParameter(35, 0.0f));
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(Voice(ModuleId::Gate2InputSelector, v)->GetParameterValue(index::selector::kVca), 1.0f);
    }
}

TEST_F(Routing, ModEnvelopesOnOffGatesTheGenerators)
{
    ASSERT_TRUE(H().SetParameter(52, 1.0f));
    EXPECT_EQ(H().GetParameter(52), 1.0f);
    EXPECT_EQ(Generator(0)->GetParameterValue(index::fg::kOnOff), 0.0f);
    ASSERT_TRUE(H().SetParameter(884, 1.0f));
    EXPECT_EQ(Generator(0)->GetParameterValue(index::fg::kOnOff), 1.0f);
    EXPECT_EQ(Generator(1)->GetParameterValue(index::fg::kOnOff), 0.0f); // its own switch is off
    ASSERT_TRUE(H().SetParameter(884, 0.0f));
    EXPECT_EQ(Generator(0)->GetParameterValue(index::fg::kOnOff), 0.0f);
}

TEST_F(Routing, SequencerTrackAndGateLengths)
{
    auto* notes = static_cast<NoteSequencer*>(Single(ModuleId::NoteSequencer));
    auto* voltages = static_cast<VoltageSequencer*>(Single(ModuleId::VoltageSequencer));
    const struct {
        float x;
        float length;
    } cases[] = {{0.0f, 1.0f}, {1.0f, 32.0f}, {0.5f, 16.5f}};
    for (const auto& c : cases) {
        ASSERT_TRUE(H().SetParameter(877, c.x));
        ASSERT_EQ(notes->GetData().GetTrackLengths().size(), 24u);
        for (float length : notes->GetData().GetTrackLengths()) {
            EXPECT_FLOAT_EQ(length, c.length);
        }
        ASSERT_EQ(voltages->GetData().GetTrackLengths().size(), 1u);
        EXPECT_FLOAT_EQ(voltages->GetData().GetTrackLengths()[0], c.length);
    }
    ASSERT_TRUE(H().SetParameter(878, 0.3f));
    for (float length : notes->GetData().GetGateLengths()) {
        EXPECT_FLOAT_EQ(length, 0.3f);
    }
    ASSERT_TRUE(H().SetParameter(594, 0.6f));
    for (float offset : notes->GetData().GetGateRandomOffsets()) {
        EXPECT_FLOAT_EQ(offset, 0.6f);
    }
    EXPECT_FLOAT_EQ(notes->GetParameter(12), 0.6f);
    // The instrument's sequencer switches reach both sequencers.
    ASSERT_TRUE(H().SetParameter(882, 1.0f));
    EXPECT_EQ(notes->GetParameterValue(index::stepSequencer::kOnOff), 1.0f);
    EXPECT_EQ(voltages->GetParameterValue(index::stepSequencer::kOnOff), 1.0f);
    ASSERT_TRUE(H().SetParameter(879, 1.0f));
    EXPECT_EQ(notes->GetParameterValue(index::stepSequencer::kRateSynced), 6.0f);
}

TEST_F(Routing, DataParameters)
{
    uint32_t size = 0;
    std::vector<uint8_t> bytes(4096, 0xAB);

    // "GravityStateData" read with another size: true, nothing written.
    size = 100;
    EXPECT_TRUE(H().GetDataParameter(549, bytes.data(), &size));
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(bytes[0], 0xAB);
    // Read of the absent layout.
    float layout[80];
    size = sizeof(layout);
    ASSERT_TRUE(H().GetDataParameter(549, layout, &size));
    EXPECT_EQ(size, 320u);
    for (float f : layout) {
        EXPECT_EQ(f, -1.0f);
    }
    // Other numbers cannot be read.
    size = 320;
    EXPECT_FALSE(H().GetDataParameter(534, bytes.data(), &size));
    EXPECT_EQ(size, 0u);

    struct Case {
        uint32_t number;
        uint32_t size;
        bool result;
    };
    const Case cases[] = {
        {534, 27, true},  {534, 29, false}, {549, 319, false}, {549, 321, false}, {581, 127, false},
        {581, 128, true}, {590, 3071, false}, {590, 3072, true}, {22, 4, false},   {0, 0, false},
    };
    for (const Case& c : cases) {
        uint32_t s = c.size;
        EXPECT_EQ(H().SetDataParameter(c.number, bytes.data(), &s), c.result) << c.number << " " << c.size;
    }
    // None of the refused or too-short records touched the layout.
    size = sizeof(layout);
    ASSERT_TRUE(H().GetDataParameter(549, layout, &size));
    for (float f : layout) {
        EXPECT_EQ(f, -1.0f);
    }

    // A command outside the group it names changes nothing; inside, it moves the mouth.
    const float wrongGroup[7] = {9, 1, 0, 0.1f, 0.2f, 0.3f, 0.4f};
    size = 28;
    EXPECT_TRUE(H().SetDataParameter(534, wrongGroup, &size));
    const float nanIndex[7] = {std::nanf(""), 1, 0, 0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_TRUE(H().SetDataParameter(534, nanIndex, &size));
    const float outside[7] = {16, 4, 0, 0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_TRUE(H().SetDataParameter(534, outside, &size));
    size = sizeof(layout);
    ASSERT_TRUE(H().GetDataParameter(549, layout, &size));
    for (float f : layout) {
        EXPECT_EQ(f, -1.0f);
    }
    const float wormHole[7] = {5, 1, 1, 0.1f, 0.2f, 0.3f, 0.4f};
    size = 28;
    EXPECT_TRUE(H().SetDataParameter(534, wormHole, &size));
    size = sizeof(layout);
    ASSERT_TRUE(H().GetDataParameter(549, layout, &size));
    // Wormhole 5, mouth 1: after the walls (16 floats) and wormhole 4 (8 floats), 4 in.
    EXPECT_FLOAT_EQ(layout[16 + 8 + 4], 0.2f);
    EXPECT_FLOAT_EQ(layout[16 + 8 + 5], 0.2f);
    EXPECT_FLOAT_EQ(layout[16 + 8 + 6], 0.6f);
    EXPECT_FLOAT_EQ(layout[16 + 8 + 7], 0.4f);
    EXPECT_EQ(layout[16 + 8], -1.0f); // mouth 0 untouched
    // The mouth goes to the obstacle as it is: a mouth it does not have moves nothing (a wall
    // has mouth 0 only, a wormhole mouths 0 and 1).
    const float badMouths[][7] = {
        {6, 1, 2, 0.1f, 0.2f, 0.3f, 0.4f},           {6, 1, -1, 0.1f, 0.2f, 0.3f, 0.4f},
        {6, 1, std::nanf(""), 0.1f, 0.2f, 0.3f, 0.4f}, {1, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f},
    };
    float before[80];
    std::memcpy(before, layout, sizeof(before));
    for (const auto& command : badMouths) {
        size = 28;
        EXPECT_TRUE(H().SetDataParameter(534, command, &size));
        size = sizeof(layout);
        ASSERT_TRUE(H().GetDataParameter(549, layout, &size));
        EXPECT_EQ(std::memcmp(before, layout, sizeof(layout)), 0) << "mouth " << command[2] << " of " << command[0];
    }

    // The layout round-trips bit for bit.
    float stored[80];
    for (int i = 0; i < 80; ++i) {
        stored[i] = 0.01f * static_cast<float>(i);
    }
    size = 320;
    ASSERT_TRUE(H().SetDataParameter(549, stored, &size));
    size = 320;
    ASSERT_TRUE(H().GetDataParameter(549, layout, &size));
    EXPECT_EQ(std::memcmp(stored, layout, sizeof(layout)), 0);

    // "OctaveState" fills the voltage sequencer's step pads.
    float pads[32];
    for (int i = 0; i < 32; ++i) {
        pads[i] = 0.25f * static_cast<float>(i % 5);
    }
    size = 128;
    ASSERT_TRUE(H().SetDataParameter(581, pads, &size));
    auto* voltages = static_cast<VoltageSequencer*>(Single(ModuleId::VoltageSequencer));
    EXPECT_EQ(std::memcmp(voltages->GetStepPads().data(), pads, sizeof(pads)), 0);
    // Null data is refused rather than read.
    size = 128;
    EXPECT_FALSE(H().SetDataParameter(581, nullptr, &size));
    EXPECT_FALSE(H().SetDataParameter(581, pads, nullptr));
}

TEST_F(Routing, PolyphonyChangeResetsTheModulationInputs)
{
    ASSERT_TRUE(H().SetParameter(682, 0.9f)); // Sequencer Level1Modulation
    ASSERT_TRUE(H().SetParameter(48, 1.0f));  // OutputSection ReverberationModulation
    EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, 3)->GetParameterValue(1), 0.8f);
    ASSERT_TRUE(H().SetParameter(635, 1.0f));
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(Voice(ModuleId::Sequencer, v)->GetParameterValue(1), 0.0f);
        EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, v)->GetParameter(1), 0.5f);
    }
    EXPECT_EQ(Single(ModuleId::OutputSection)->GetParameterValue(1), 0.0f);
    EXPECT_EQ(Single(ModuleId::Keyboard)->GetParameterValue(index::keyboard::kPolyphony), 3.0f);
    // A panic does the same.
    ASSERT_TRUE(H().SetParameter(682, 0.9f));
    ASSERT_TRUE(H().SetParameter(876, 1.0f));
    EXPECT_EQ(Voice(ModuleId::Sequencer, 0)->GetParameterValue(1), 0.0f);
}

TEST_F(Routing, SourceLeavingADestinationGivesBackItsNeutral)
{
    ASSERT_TRUE(H().SetParameter(703, 0.9f)); // StagesModulation
    RunGenerator(0, 1, 1.0f, 1.0f, false);
    ProcessBlock(H(), 32);
    EXPECT_EQ(H().GetLastPosition(0), 1);
    EXPECT_EQ(H().GetModulationSource(0).destination, 703);
    EXPECT_EQ(H().GetModulationSource(0).flag, 1);
    ASSERT_TRUE(H().SetParameter(GeneratorNumber(0, index::fg::kDestination), 0.0f));
    EXPECT_EQ(H().GetModulationSource(0).destination, -1);
    ProcessBlock(H(), 32);
    EXPECT_EQ(H().GetLastPosition(0), 0);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, v)->GetParameter(22), 0.5f);
    }
    EXPECT_FLOAT_EQ(H().GetNormalisedValues()[703], 0.9f);
}

TEST_F(Routing, SwitchingTheGeneratorsOffReleasesAtOnce)
{
    ASSERT_TRUE(H().SetParameter(144 + 96, 0.25f)); // generator 2's Amount, stored value
    RunGenerator(0, 48, 1.0f, 1.0f, false);          // position 48: generator 2's Amount
    ProcessBlock(H(), 32);
    ASSERT_EQ(H().GetLastPosition(0), 48);
    Generator(1)->SetParameter(index::fg::kAmount, 0.9f);
    ASSERT_TRUE(H().SetParameter(884, 0.0f));
    EXPECT_EQ(H().GetLastPosition(0), 85);
    EXPECT_FLOAT_EQ(Generator(1)->GetParameter(index::fg::kAmount), 0.25f);
}

class ModulationWithOrder : public Routing {
protected:
    void SetUp() override
    {
        Routing::SetUp();
        ASSERT_TRUE(WaitForFirstOrder(H()));
    }
};

TEST_F(ModulationWithOrder, GeneratorOffsetsAStoredValueClampedToOne)
{
    ASSERT_TRUE(H().SetParameter(144, 0.75f)); // Amount 0.5
    RunGenerator(0, 47, 1.0f, 0.75f, true);    // its own Amount, bipolar, output 1
    ProcessBlock(H(), 32);
    EXPECT_FLOAT_EQ(H().GetModulationSource(0).total, 0.5f);
    EXPECT_FLOAT_EQ(Generator(0)->GetParameter(index::fg::kAmount), 1.0f);
    EXPECT_FLOAT_EQ(H().GetNormalisedValues()[144], 0.75f); // modulation never writes the table
    EXPECT_FLOAT_EQ(H().GetParameter(144), 0.75f);
}

TEST_F(ModulationWithOrder, SourcesOnOneDestinationSum)
{
    RunGenerator(0, 1, 0.5f, 1.0f, false);
    RunGenerator(1, 1, 0.25f, 1.0f, false);
    ProcessBlock(H(), 32);
    EXPECT_FLOAT_EQ(H().GetModulationSource(0).total, 0.75f);
    EXPECT_FLOAT_EQ(H().GetModulationSource(1).total, 0.75f);
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, v)->GetParameter(22), 0.875f);
    }
    // Past the end of the range the replaced input stays at its end instead of being refused.
    SetGeneratorOutput(0, 1.0f);
    SetGeneratorOutput(1, 1.0f);
    ProcessBlock(H(), 32);
    EXPECT_FLOAT_EQ(H().GetModulationSource(0).total, 2.0f);
    EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, 0)->GetParameter(22), 1.0f);
}

TEST_F(ModulationWithOrder, GravitySelectorsDriveTheirDestinations)
{
    ASSERT_TRUE(H().SetParameter(559, 1.0f));                   // gravity on
    ASSERT_TRUE(H().SetParameter(535, StepPosition(2, 3)));     // TrigMode: free, running at once
    ASSERT_TRUE(H().SetParameter(551, StepPosition(2, 85)));    // DestXFirst: Pulse1Modulation (692)
    ASSERT_TRUE(H().SetParameter(555, 1.0f));                   // AmountXFirst 1
    EXPECT_EQ(H().GetModulationSource(5).destination, 692);
    dsplibv1::UnitModule* gravity = Single(ModuleId::GravityGenerator);
    for (int block = 0; block < 3; ++block) {
        ProcessBlock(H(), 32);
        // The projectile moves; the source carries its published x position (amount 1) and the
        // replaced input takes it around its centre.
        const float x = gravity->GetParameter(index::gravity::kProjectileX);
        EXPECT_GT(x, 0.0f);
        EXPECT_FLOAT_EQ(H().GetParameter(532), x);
        EXPECT_FLOAT_EQ(H().GetModulationSource(5).total, x);
        EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, 2)->GetParameter(11), (x + 1.0f) * 0.5f);
    }
    // Switching the generator off releases the destination at once.
    ASSERT_TRUE(H().SetParameter(559, 0.0f));
    EXPECT_FLOAT_EQ(Voice(ModuleId::Sequencer, 2)->GetParameter(11), 0.5f);
    EXPECT_EQ(H().GetLastPosition(5), 85);
}

} // namespace
} // namespace Volmane::HalvernEngine
