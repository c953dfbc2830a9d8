// Engine parameters 716 to 875 reach the output section's two insert slots: names through the
// instrument, values in and out, the slots prepared and run by the instrument, and no
// allocation when a block switches effect types or the host sends "Panic".

#include "engine/instrument/Halvern.h"
#include "engine/instrument/modules/OutputSection.h"
#include "engine/instrument/tests/InstrumentTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "testsupport/AllocationCounter.h"

namespace Volmane::HalvernEngine {
namespace {

using testing::BlockChannels;
using testing::MakeInstrument;
using testing::ProcessBlock;
using testing::WaitForFirstOrder;

constexpr uint32_t kFirst = 716;
constexpr uint32_t kLast = 875;
constexpr uint32_t kPanic = 876;

float Step(int inPosition)
{
    return (static_cast<float>(inPosition) + 0.5f) / 11.0f;
}

class InsertFxRouting : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sInstrument = MakeInstrument().release(); }
    static void TearDownTestSuite()
    {
        delete sInstrument;
        sInstrument = nullptr;
    }

    static Halvern& H() { return *sInstrument; }
    static InsertFx& Slot(uint32_t inPosition)
    {
        return static_cast<OutputSection*>(H().GetModule(ModuleId::OutputSection))->GetInsertSlot(inPosition);
    }
    static std::string EngineName(uint32_t inNumber)
    {
        char text[300];
        dsplibv1::NameBuffer name(text, sizeof(text));
        H().GetParameterName(inNumber, name);
        return name.GetText();
    }
    static std::string SlotName(uint32_t inNumber)
    {
        char text[300];
        dsplibv1::NameBuffer name(text, sizeof(text));
        Slot((inNumber - kFirst) / 80).GetParameterName((inNumber - kFirst) % 80, name);
        return name.GetText();
    }

    static Halvern* sInstrument;
};

Halvern* InsertFxRouting::sInstrument = nullptr;

TEST_F(InsertFxRouting, EngineNamesAreTheSlotsNames)
{
    std::set<std::string> names;
    for (uint32_t n = kFirst; n <= kLast; ++n) {
        const std::string name = EngineName(n);
        EXPECT_EQ(name, SlotName(n)) << n;
        EXPECT_EQ(name.rfind(n < 796 ? "FX1_" : "FX2_", 0), 0u) << name;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 160u);
    struct Case {
        uint32_t number;
        const char* name;
    };
    const Case cases[] = {
        {716, "FX1_Type"},
        {717, "FX1_Active"},
        {718, "FX1_moog-modular-chorus_type"},
        {725, "FX1_delay_time1"},
        {744, "FX1_analog-dual-phaser_feedback2"},
        {785, "FX1_AlgoReverb_RoomSize"},
        {792, "FX1_TS808_drive"},
        {795, "FX1_Dry/Wet"},
        {796, "FX2_Type"},
        {805, "FX2_delay_time1"},
        {875, "FX2_Dry/Wet"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EngineName(c.number), c.name);
    }
}

TEST_F(InsertFxRouting, ValuesReachTheSlotAndAreReadBack)
{
    for (uint32_t n = kFirst; n <= kLast; ++n) {
        const float value = static_cast<float>((n * 37) % 101) / 100.0f;
        ASSERT_TRUE(H().SetParameter(n, value)) << n;
        const InsertFx& slot = Slot((n - kFirst) / 80);
        EXPECT_EQ(slot.GetParameterRecord((n - kFirst) % 80).mNormalised, value) << n;
        EXPECT_EQ(H().GetParameter(n), value) << n;
    }
    // Values outside 0..1 are refused and change nothing.
    for (float bad : {-0.1f, 1.5f, std::nanf("")}) {
        EXPECT_FALSE(H().SetParameter(725, bad));
    }
    EXPECT_EQ(Slot(0).GetParameterRecord(9).mNormalised, static_cast<float>((725 * 37) % 101) / 100.0f);
    ASSERT_TRUE(H().SetParameter(796, 1.0f));
    EXPECT_EQ(Slot(1).GetParameterValue(InsertFx::kType), 10.0f);
}

TEST_F(InsertFxRouting, SlotsArePreparedAndRunByTheInstrument)
{
    EXPECT_EQ(Slot(0).GetPreparedRate(), testing::kSampleRate);
    EXPECT_EQ(Slot(1).GetPreparedRate(), testing::kSampleRate);
    ASSERT_TRUE(WaitForFirstOrder(H()));
    ASSERT_TRUE(H().SetParameter(716, Step(InsertFx::ePhaser)));
    ASSERT_TRUE(H().SetParameter(717, 1.0f));
    ASSERT_TRUE(H().SetParameter(716 + InsertFx::kPhaserFeedback1, 0.3f));
    ASSERT_TRUE(H().SetParameter(716 + InsertFx::kPhaserFeedback2, 0.9f));
    ASSERT_TRUE(H().SetParameter(796, Step(InsertFx::eDelay)));
    ASSERT_TRUE(H().SetParameter(797, 1.0f));
    BlockChannels channels(1000); // longer than a piece and than the slots' scratch channels
    ASSERT_TRUE(ProcessBlock(H(), 1000, 120.0f, nullptr, &channels));
    EXPECT_EQ(Slot(0).GetCurrentType(), InsertFx::ePhaser);
    EXPECT_EQ(Slot(1).GetCurrentType(), InsertFx::eDelay);
    // The phaser's second feedback follows its first, and the instrument answers the slot's value.
    EXPECT_EQ(H().GetParameter(716 + InsertFx::kPhaserFeedback2), 0.3f);
    for (int32_t i = 0; i < 1000; ++i) {
        ASSERT_TRUE(std::isfinite(channels.left[i]) && std::isfinite(channels.right[i])) << i;
    }
}

// With both slots running kernels, switching types every block and "Panic" allocate nothing.
TEST_F(InsertFxRouting, SwitchingTypesAndPanicAllocateNothing)
{
    ASSERT_TRUE(WaitForFirstOrder(H()));
    BlockChannels channels(192);
    H().SetParameter(717, 1.0f);
    H().SetParameter(797, 1.0f);
    H().SetParameter(795, 0.5f);
    H().SetParameter(875, 0.5f);
    ProcessBlock(H(), 192, 120.0f, nullptr, &channels);

    testsupport::ScopedAllocationCounter allocations;
    for (int block = 0; block < 120; ++block) {
        H().SetParameter(716, Step(block % 11));
        H().SetParameter(796, Step((block * 7 + 3) % 11));
        H().SetParameter(716 + 2 + static_cast<uint32_t>(block % 77), 0.25f + 0.005f * static_cast<float>(block));
        if (block % 10 == 9) {
            H().SetParameter(kPanic, 1.0f);
            H().SetParameter(kPanic, 0.0f);
        }
        ProcessBlock(H(), 192, 120.0f, nullptr, &channels);
    }
    EXPECT_EQ(allocations.Count(), 0);
}

} // namespace
} // namespace Volmane::HalvernEngine
