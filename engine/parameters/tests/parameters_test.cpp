#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace Volmane::HalvernEngine;

namespace {

std::vector<std::string> ReadGoldenNames()
{
    std::ifstream in(VOLMANE_SOURCE_DIR "/engine/parameters/tests/golden_names.txt");
    std::vector<std::string> names;
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        EXPECT_EQ(std::stoul(line.substr(0, tab)), names.size()) << line;
        names.push_back(line.substr(tab + 1));
    }
    return names;
}

} // namespace

TEST(EngineParameterNames, MatchTheGoldenList)
{
    const auto golden = ReadGoldenNames();
    ASSERT_EQ(golden.size(), kEngineParameterCount);
    for (uint32_t n = 0; n < kEngineParameterCount; ++n) {
        EXPECT_EQ(ReportedParameterName(n), golden[n]) << "number " << n;
        char buffer[256];
        EXPECT_EQ(WriteReportedParameterName(n, buffer, sizeof buffer), golden[n].size());
        EXPECT_STREQ(buffer, golden[n].c_str());
    }
}

TEST(EngineParameterNames, AreUniqueAndFitTheProcessorsBuffer)
{
    std::set<std::string> seen;
    for (uint32_t n = 0; n < kEngineParameterCount; ++n) {
        const std::string name = ReportedParameterName(n);
        EXPECT_FALSE(name.empty()) << n;
        EXPECT_LE(name.size(), 255u) << name;
        EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
    }
}

TEST(EngineParameterNames, NumbersPastTheLastHaveNoName)
{
    for (uint32_t n : {kEngineParameterCount, kEngineParameterCount + 1, 0xFFFFFFFFu}) {
        EXPECT_EQ(FindEngineParameter(n), nullptr);
        EXPECT_EQ(ReportedParameterName(n), "");
        char buffer[8] = "junk";
        EXPECT_EQ(WriteReportedParameterName(n, buffer, sizeof buffer), 0u);
        EXPECT_STREQ(buffer, "");
    }
}

TEST(EngineParameterNames, WriteCutsAtTheCapacityAndReportsTheFullLength)
{
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(WriteReportedParameterName(650, small, sizeof small), std::string("Clock_MidiSync").size());
    EXPECT_STREQ(small, "Clo");
    char one[1] = {'x'};
    EXPECT_EQ(WriteReportedParameterName(876, one, 1), 5u);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(WriteReportedParameterName(876, nullptr, 0), 5u);
}

struct GroupCase {
    uint32_t first, last;
    ModuleId owner;
    bool perVoice;
};

TEST(EngineParameterGroups, OwnerIndexAndVoiceFlagFollowTheGroupRanges)
{
    const GroupCase groups[] = {
        {0, 11, ModuleId::ModulationOscillator, true},
        {12, 16, ModuleId::ModulatorPartOne, true},
        {17, 18, ModuleId::ModulatorPartTwo, true},
        {19, 21, ModuleId::Gate2InputSelector, true},
        {22, 22, ModuleId::AuxPreamp, false},
        {23, 34, ModuleId::Gate1, true},
        {35, 46, ModuleId::Gate2, true},
        {47, 51, ModuleId::OutputSection, false},
        {52, 147, ModuleId::FunctionGenerator1, false},
        {148, 243, ModuleId::FunctionGenerator2, false},
        {244, 339, ModuleId::FunctionGenerator3, false},
        {340, 435, ModuleId::FunctionGenerator4, false},
        {436, 531, ModuleId::FunctionGenerator5, false},
        {532, 562, ModuleId::GravityGenerator, false},
        {563, 581, ModuleId::VoltageSequencer, false},
        {582, 599, ModuleId::NoteSequencer, false},
        {600, 609, ModuleId::ComplexOscillatorPartOne, true},
        {610, 617, ModuleId::ComplexOscillatorPartTwo, true},
        {618, 630, ModuleId::KeyboardPreset, false},
        {631, 649, ModuleId::Keyboard, false},
        {650, 652, ModuleId::Clock, false},
        {653, 662, ModuleId::Scheduler, false},
        {663, 671, ModuleId::Envelope, true},
        {672, 680, ModuleId::Pulser, true},
        {681, 709, ModuleId::Sequencer, true},
        {710, 711, ModuleId::RandomVoltage, true},
        {712, 715, ModuleId::MixMute, true},
        {716, 795, ModuleId::InsertFx, false},
        {796, 875, ModuleId::InsertFx, false},
        {876, 886, ModuleId::Instrument, false},
        {887, 888, ModuleId::Instrument, false},
        {889, 890, ModuleId::NoModule, false},
    };
    uint32_t next = 0;
    for (const auto& g : groups) {
        ASSERT_EQ(g.first, next) << "groups must be contiguous";
        for (uint32_t n = g.first; n <= g.last; ++n) {
            const EngineParameter& p = kEngineParameters[n];
            EXPECT_EQ(p.owner, g.owner) << n;
            EXPECT_EQ(p.index, n - g.first) << n;
            EXPECT_EQ(p.perVoice, g.perVoice) << n;
            if (g.perVoice) {
                EXPECT_EQ(kModules[static_cast<uint32_t>(p.owner)].array, ModuleArray::Voice) << n;
            }
        }
        next = g.last + 1;
    }
    EXPECT_EQ(next, kEngineParameterCount);
}

TEST(EngineParameterGroups, ModulesWithoutParametersOwnNoNumber)
{
    for (const auto& p : kEngineParameters) {
        EXPECT_NE(p.owner, ModuleId::Inverter);
        EXPECT_NE(p.owner, ModuleId::AuxEnvelopeDetector);
        EXPECT_NE(p.owner, ModuleId::Noise);
    }
}

TEST(EngineParameterGroups, NameTablesMatchTheNumbers)
{
    for (uint32_t n = 0; n < 96; ++n)
        for (uint32_t g = 0; g < 5; ++g)
            EXPECT_EQ(kEngineParameters[52 + 96 * g + n].name, kFunctionGeneratorParameterNames[n]);
    for (uint32_t n = 0; n < 80; ++n) {
        EXPECT_EQ(kEngineParameters[716 + n].name, kInsertFxParameterNames[n]);
        EXPECT_EQ(kEngineParameters[796 + n].name, kInsertFxParameterNames[n]);
    }
    // The gate modules keep their own table; the engine reports the instrument's names.
    for (uint32_t n = 0; n < 12; ++n) {
        EXPECT_EQ(kEngineParameters[23 + n].name, "LowPassGate1_" + std::string(kLowPassGateParameterNames[n]));
        EXPECT_EQ(kEngineParameters[35 + n].name, "LowPassGate2_" + std::string(kLowPassGateParameterNames[n]));
    }
    EXPECT_EQ(kVoltageSequencerParameterNames[17], "VoltagePad");
    EXPECT_EQ(kNoteSequencerParameterNames[17], "eNoteVelocity");
    EXPECT_EQ(kInsertFxParameterNames[9], "delay_time1");
    EXPECT_EQ(kInsertFxParameterNames[79], "Dry/Wet");
}

TEST(ModuleIds, SlotsAndListNames)
{
    EXPECT_EQ(kModuleIdCount, 33u);
    EXPECT_EQ(static_cast<uint32_t>(ModuleId::ModulesNb), 21u);
    EXPECT_EQ(static_cast<uint32_t>(ModuleId::MixMute), 32u);
    EXPECT_EQ(VoiceSlot(ModuleId::MixMute, 3), 131u);
    EXPECT_EQ(kModules[17].listName, "AuxPreamp");
    EXPECT_EQ(kModules[17].className, "AuxPreAmp");
    EXPECT_EQ(kModules[21].listName, "ModulesNb");
    for (uint32_t id = 0; id < kModuleIdCount; ++id) {
        EXPECT_EQ(static_cast<uint32_t>(kModules[id].id), id);
        EXPECT_EQ(kModules[id].listName.empty(), id > 21) << id;
        const bool voice = (id >= 2 && id <= 14) || id == 32;
        EXPECT_EQ(kModules[id].array == ModuleArray::Voice, voice) << id;
    }
    EXPECT_EQ(FindModule(static_cast<ModuleId>(33)), nullptr);
}

TEST(PatchEnumerations, SourcesAndDestinations)
{
    EXPECT_EQ(kPatchSourceCount, 17u);
    EXPECT_EQ(static_cast<uint32_t>(PatchSource::KeyboardPulse), 16u);
    EXPECT_EQ(kPatchSourceNames[13], "AuxEnvFollowerOut");
    EXPECT_EQ(kPatchDestinationCount, 10u);
    EXPECT_EQ(PatchDestinationParameter(PatchDestination::PulserPeriodIn), 653u);
    EXPECT_EQ(PatchDestinationParameter(PatchDestination::ArpeggioIn), 662u);
    for (uint32_t d = 0; d < kPatchDestinationCount; ++d)
        EXPECT_EQ(kEngineParameters[653 + d].name, kSchedulerParameterNames[d]);
}

TEST(ModDestinations, TableAndFlags)
{
    ASSERT_EQ(kModDestinationPositionCount, 85u);
    EXPECT_EQ(ModDestinationParameter(0), -1);
    EXPECT_EQ(ModDestinationParameter(85), -1);
    EXPECT_EQ(ModDestinationParameter(-3), -1);
    EXPECT_EQ(ModDestinationFlag(0), 0);
    EXPECT_EQ(ModDestinationParameter(1), 703);
    EXPECT_EQ(ModDestinationParameter(47), 144);
    EXPECT_EQ(ModDestinationParameter(72), 880);
    EXPECT_EQ(ModDestinationParameter(84), 544);
    EXPECT_EQ(static_cast<int32_t>(ModDestinationPosition::GravityGenerator_LoopRateSynced), 84);
    std::set<int32_t> seen;
    for (int32_t position = 1; position < 85; ++position) {
        const int32_t n = ModDestinationParameter(position);
        ASSERT_GE(n, 0);
        ASSERT_LT(n, static_cast<int32_t>(kEngineParameterCount));
        EXPECT_TRUE(seen.insert(n).second) << position;
        const std::string name = ReportedParameterName(static_cast<uint32_t>(n));
        const bool modulation = name.size() > 10 && name.ends_with("Modulation");
        EXPECT_EQ(ModDestinationFlag(position), position <= 46 ? 1 : 0) << position;
        EXPECT_EQ(modulation, position <= 46) << name;
    }
    EXPECT_EQ(ReportedParameterName(ModDestinationParameter(52)), "ModEnvelope_1_FunctionGenerator_RateUnSynced");
    EXPECT_EQ(ReportedParameterName(ModDestinationParameter(75)), "NoteSequencer_TrackGateLengthRandom");
}

TEST(QuantisedOffsets, StatedProperties)
{
    const auto& a = ComplexOscPartOneQuantisedOffsets;
    const auto& b = ModulationOscillatorQuantisedOffsets;
    ASSERT_EQ(a.size(), 73u);
    ASSERT_EQ(b.size(), 73u);
    for (size_t k = 0; k < 73; ++k) {
        for (const auto* table : {&a, &b}) {
            EXPECT_GT((*table)[k], 0.f);
            EXPECT_LT((*table)[k], 1.f);
            if (k > 0) {
                EXPECT_GT((*table)[k], (*table)[k - 1]) << k;
            }
        }
        EXPECT_EQ(a[k] == b[k], k == 10 || k == 12 || k == 18) << k;
    }
    EXPECT_EQ(a[10], 0.10975f);
    EXPECT_EQ(a[12], 0.13425f);
    EXPECT_EQ(a[18], 0.21375f);
    EXPECT_EQ(a[0], 0.00075f);
    EXPECT_EQ(a[72], 0.983f);
    EXPECT_EQ(b[72], 0.9875f);
    // The quantised parameters step through exactly the table.
    for (uint32_t n : {4u, 604u}) {
        EXPECT_EQ(kEngineParameters[n].conversion.kind, ConversionKind::Stepped);
        EXPECT_EQ(kEngineParameters[n].conversion.positions, kQuantisedOffsetCount);
    }
    const float last = ConvertNormalised(kEngineParameters[4].conversion, 1.f);
    EXPECT_EQ(b[static_cast<size_t>(last)], 0.9875f);
}

struct ConversionCase {
    uint32_t number;
    ConversionKind kind;
    float at0, atHalf, at1;
};

TEST(Conversions, OneParameterOfEachKind)
{
    const double e = std::expm1(2.5) / std::expm1(5.0);
    const ConversionCase cases[] = {
        {49, ConversionKind::None, 0.f, 0.5f, 1.f},              // ReverberationType: not set up
        {645, ConversionKind::None, 0.f, 0.5f, 1.f},             // PressureMod: not set up
        {143, ConversionKind::Stepped, 0.f, 42.f, 84.f},          // Destination, 85 positions
        {6, ConversionKind::Stepped, 0.f, 1.f, 2.f},              // Waveform, 3 positions
        {653, ConversionKind::Stepped, 0.f, 8.f, 16.f},           // patch sources
        {1, ConversionKind::Linear, -1.f, 0.f, 1.f},
        {649, ConversionKind::Linear, 0.90909094f, 1.f, 1.0909091f}, // MasterTune
        {541, ConversionKind::Linear, 0.5f, 2.25f, 4.f},          // ProjStartSpeed
        {55, ConversionKind::Polynomial, 0.1f, 0.721875f, 20.f},  // RateUnSynced, exponent 5
        {543, ConversionKind::Polynomial, 0.025f, 0.14375f, 0.5f},
        {547, ConversionKind::Exponential, 0.002f, static_cast<float>(0.002 + e * 0.998), 1.f},
    };
    for (const auto& c : cases) {
        const ParameterConversion& conv = kEngineParameters[c.number].conversion;
        ASSERT_EQ(conv.kind, c.kind) << c.number;
        EXPECT_FLOAT_EQ(ConvertNormalised(conv, 0.f), c.at0) << c.number;
        EXPECT_FLOAT_EQ(ConvertNormalised(conv, 0.5f), c.atHalf) << c.number;
        EXPECT_FLOAT_EQ(ConvertNormalised(conv, 1.f), c.at1) << c.number;
    }
    // MasterTune's midpoint is exactly 1 in single precision.
    EXPECT_EQ(ConvertNormalised(kEngineParameters[649].conversion, 0.5f), 1.f);
}

TEST(Conversions, SteppedBandsAndClamping)
{
    const ParameterConversion five{ConversionKind::Stepped, 5, 0.f, 4.f, 0.f};
    EXPECT_EQ(ConvertNormalised(five, 0.19f), 0.f);
    EXPECT_EQ(ConvertNormalised(five, 0.2f), 1.f);
    EXPECT_EQ(ConvertNormalised(five, 0.99f), 4.f);
    EXPECT_EQ(ConvertNormalised(five, 1.5f), 4.f);
    EXPECT_EQ(ConvertNormalised(five, -0.5f), 0.f);
    EXPECT_EQ(ConvertNormalised(five, std::nanf("")), 0.f);
    for (uint32_t n : {574u, 593u}) { // TrackGateLength of both sequencers
        const auto& conv = kEngineParameters[n].conversion;
        for (float x : {-1.f, 0.f, 0.25f, 1.f, 2.f}) {
            const float v = ConvertNormalised(conv, x);
            EXPECT_GE(v, 0.01f);
            EXPECT_LE(v, 0.99f);
        }
    }
}

TEST(Conversions, RepeatedGroupsShareTheirConversions)
{
    auto same = [](uint32_t a, uint32_t b) {
        const auto& x = kEngineParameters[a].conversion;
        const auto& y = kEngineParameters[b].conversion;
        return x.kind == y.kind && x.positions == y.positions && x.start == y.start && x.end == y.end &&
               x.shape == y.shape;
    };
    for (uint32_t k = 0; k < 96; ++k)
        for (uint32_t g = 1; g < 5; ++g)
            EXPECT_TRUE(same(52 + k, 52 + 96 * g + k)) << k;
    for (uint32_t k = 0; k < 12; ++k)
        EXPECT_TRUE(same(23 + k, 35 + k)) << k;
    for (uint32_t k = 0; k < 13; ++k)
        EXPECT_TRUE(same(563 + k, 582 + k)) << k;
    // The vactrol settings and the sequencers' data parameters keep their own conversions.
    for (uint32_t n : {32u, 33u, 34u, 44u, 45u, 46u, 576u, 595u, 643u, 644u, 648u})
        EXPECT_EQ(kEngineParameters[n].conversion.kind, ConversionKind::None) << n;
    for (uint32_t n = 716; n < kEngineParameterCount; ++n)
        EXPECT_EQ(kEngineParameters[n].conversion.kind, ConversionKind::None) << n;
    EXPECT_EQ(kEngineParameters[599].conversion.kind, ConversionKind::Linear);
}

TEST(LoadTimeConstants, FloorsStagesAndReverbNames)
{
    EXPECT_EQ(ModulatorPartOneFloor, 3.222393e-05f);
    EXPECT_EQ(LowPassGateFloor, 3.8203554e-05f);
    EXPECT_EQ(ModulatorPartTwoFloor, 7.9943675e-05f);
    EXPECT_EQ(ComplexOscPartTwoFloor, 7.9943675e-05f);
    EXPECT_NE(&ModulatorPartTwoFloor, &ComplexOscPartTwoFloor);
    ASSERT_EQ(ConvolutionStages.size(), 4u);
    const ConvolutionStage expected[] = {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 8, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(ConvolutionStages[i].first, expected[i].first);
        EXPECT_EQ(ConvolutionStages[i].second, expected[i].second);
        EXPECT_EQ(ConvolutionStages[i].third, expected[i].third);
    }
    EXPECT_EQ(kConvolutionReverbParameterNames.size(), 10u);
    EXPECT_EQ(kConvolutionReverbParameterNames[0], "Wet");
    EXPECT_EQ(kConvolutionReverbParameterNames[2], "PreDelayMs");
    EXPECT_EQ(kAlgoReverbParameterNames.size(), 7u);
    EXPECT_EQ(kAlgoReverbParameterNames[1], "PreDelay");
    EXPECT_EQ(kAlgoReverbParameterNames[6], "Dry/Wet");
}
