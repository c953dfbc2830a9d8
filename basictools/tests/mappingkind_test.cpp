// Handing mappings from one holder to another by kind.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "basictools/mapping/PotardMappingUtils.h"

using namespace Volmane::MappingTools;

namespace {

// The values of a mapping over a grid of positions.
std::vector<float> Curve(const PotardMappingHolder& inHolder)
{
    std::vector<float> values;
    for (int i = 0; i <= 20; ++i)
        values.push_back(inHolder.NormalizedToValue(static_cast<float>(i) / 20.f));
    return values;
}

PotardMappingHolder Holder(const PotardMappingVariant& inMapping, float inMin, float inMax)
{
    PotardMappingHolder holder;
    holder.SetMapping(inMapping);
    holder.mMin = inMin;
    holder.mMax = inMax;
    holder.mPrecision = 2;
    holder.mPrecisionFinetune = 3;
    return holder;
}

} // namespace

TEST(PotardMappingByKind, EveryBuiltInKindCopiesToTheSameCurve)
{
    const std::vector<PotardMappingVariant> mappings = {
        LinearPotardMapping(), ReversePotardMapping(), PolynomialPotardMapping(3.f), InvPolynomialPotardMapping(2.f),
        ExponentialPotardMapping(5.f), BipolarExpPotardMapping(4.f), BipolarPolynomialPotardMapping(3.f),
        BipolarVariableCenterInvPowPotardMapping(2.f, 0.3f), EnveloppeTimeMapping(), MixerTimeMapping(),
        VuMeterMapping(), HarmonicMapping(4.f), PiecewiseLinearPotardMapping(0.7f), InversePotardMapping(0.5f, 2.f),
        SemiToneToFreqMapping(27.5f, 88.f),
    };
    for (size_t i = 0; i < mappings.size(); ++i) {
        const PotardMappingHolder source = Holder(mappings[i], 20.f, 2000.f);
        EXPECT_EQ(GetPotardMappingKind(source.GetMappingVariant()), i + 1);
        // A destination of the same kind is rebuilt too; one of another kind is replaced.
        PotardMappingHolder same = Holder(mappings[i], 0.f, 1.f);
        same = source;
        PotardMappingHolder other = Holder(mappings[(i + 1) % mappings.size()], 0.f, 1.f);
        other = source;
        const PotardMappingHolder constructed(source);
        for (const PotardMappingHolder* copy : {static_cast<const PotardMappingHolder*>(&same), &std::as_const(other), &constructed}) {
            EXPECT_EQ(GetPotardMappingKind(copy->GetMappingVariant()), i + 1);
            EXPECT_EQ(Curve(*copy), Curve(source)) << "kind " << i + 1;
            EXPECT_EQ(copy->IsAbsolute(), source.IsAbsolute());
            EXPECT_EQ(copy->mPrecision, 2);
            EXPECT_EQ(copy->mPrecisionFinetune, 3);
            EXPECT_NE(&copy->GetActiveMapping(), &source.GetActiveMapping());
        }
    }
}

TEST(PotardMappingByKind, TableMappingsAreSharedNotOwned)
{
    auto table = std::make_unique<TablePotardMapping>(std::vector<float>{0.f, 10.f, 100.f});
    const PotardMappingVariant custom = static_cast<const IPotardMappingCustom*>(table.get());
    auto first = std::make_unique<PotardMappingHolder>();
    first->SetMapping(custom);
    EXPECT_EQ(GetPotardMappingKind(first->GetMappingVariant()), 16u);
    PotardMappingHolder second(*first);
    EXPECT_EQ(&second.GetActiveMapping(), table.get());
    EXPECT_EQ(&first->GetActiveMapping(), table.get());
    first.reset();
    EXPECT_EQ(second.NormalizedToValue(0.5f), 10.f); // the table outlives the holder
}

TEST(PotardMappingByKind, MovedFromHolderMapsLinearly)
{
    PotardMappingHolder source = Holder(SemiToneToFreqMapping(27.5f, 88.f), 0.f, 1.f);
    const std::vector<float> expected = Curve(source);
    PotardMappingHolder target;
    target = std::move(source);
    EXPECT_EQ(Curve(target), expected);
    EXPECT_EQ(GetPotardMappingKind(source.GetMappingVariant()), 1u);
    EXPECT_FALSE(source.IsAbsolute());
    EXPECT_EQ(source.NormalizedToValue(0.25f), 0.25f);

    PotardMappingHolder constructed(std::move(target));
    EXPECT_EQ(Curve(constructed), expected);
    EXPECT_EQ(GetPotardMappingKind(target.GetMappingVariant()), 1u);
}

TEST(PotardMappingByKind, AssignmentToItselfAndAMismatchedKindIndex)
{
    PotardMappingVariant destination = LinearPotardMapping();
    const PotardMappingVariant source = ExponentialPotardMapping(3.f);
    // The kind index the caller gives is the source's; a wrong one cannot build a wrong object.
    CreatePotardMappingByKind(0, destination, source);
    EXPECT_EQ(GetPotardMappingKind(destination), 5u);
    CreatePotardMappingByKind(4, destination, destination);
    EXPECT_EQ(GetPotardMappingKind(destination), 5u);
}
