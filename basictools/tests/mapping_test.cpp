#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "basictools/CException.h"
#include "basictools/mapping/PotardMappingUtils.h"
#include "testsupport/AllocationCounter.h"

using namespace Volmane::MappingTools;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The message part of a CException text (before "(file:line)").
template <class F>
std::string ThrownMessage(F&& f)
{
    try {
        f();
    } catch (const Volmane::CException& e) {
        const std::string what = e.what();
        const size_t open = what.rfind('(');
        EXPECT_NE(what.find(".cpp:"), std::string::npos) << what; // carries its location
        return what.substr(0, open);
    }
    return "<no exception>";
}

const std::string kMalformedTail =
    " - Expected: Type(Order,Center), where order is a float and type can be X,InvX,Exp,BipolarExp,BipolarX";

const float kEnv[21] = {0.f,         0.00027507564f, 0.0010502888f, 0.0021755984f, 0.0035509765f,
                        0.005501513f, 0.008077221f,  0.01192828f,   0.017554827f,  0.025682062f,
                        0.037835404f, 0.049538624f,  0.07797144f,   0.09225037f,   0.1501913f,
                        0.19727924f,  0.29808196f,   0.37982947f,   0.5333717f,    0.6857886f,
                        1.f};
const float kMix[10] = {0.f,         0.0014065391f, 0.0041949414f, 0.008587291f, 0.019222703f,
                        0.03842073f, 0.09179519f,   0.28584823f,   0.55262184f,  1.f};

} // namespace

// ---- Factories ----

struct FactoryCase {
    unsigned kind;
    const char* text;
    size_t alternative; // index in PotardMappingVariant
    float order, center;
    float x, mapped;
    bool absolute;
};

TEST(PotardMappingFactory, EveryKindByNumberAndByText)
{
    const float potA = (std::exp(4.429489f * 0.5f) - 1.f) * 0.012064393f;
    const float exp5 = (std::exp(2.5f) - 1.f) / (std::exp(5.f) - 1.f);
    const FactoryCase cases[] = {
        {0, "linear", 0, 0, 0, 0.3f, 0.3f, false},
        {1, "linear", 0, 0, 0, 0.7f, 0.7f, false},
        {2, "X(2)", 2, 2, 0, 0.5f, 0.25f, false},
        {3, "InvX(2)", 3, 2, 0, 0.5f, 0.75f, false},
        {4, "Exp(5)", 4, 5, 0, 0.5f, exp5, false},
        {5, "BipolarExp(5)", 5, 5, 0, 0.75f, (exp5 + 1.f) * 0.5f, false},
        {5, "BipolarExp(5)", 5, 5, 0, 0.25f, (1.f - exp5) * 0.5f, false},
        {6, "BipolarX(2)", 6, 2, 0, 0.75f, 0.625f, false},
        {6, "BipolarX(2)", 6, 2, 0, 0.25f, 0.375f, false},
        {7, "BipolarVariableCenterInvPow(2,0.25)", 7, 2, 0.25f, 0.125f, 0.0625f, false},
        {7, "BipolarVariableCenterInvPow(2,0.25)", 7, 2, 0.25f, 0.625f, 0.8125f, false},
        {8, "PotA", 4, 4.429489f, 0, 0.5f, potA, false},
        {9, "EnveloppeTime", 8, 0, 0, 0.5f, kEnv[10], false},
        {10, "MixerTime", 9, 0, 0, 5.f / 9.f, kMix[5], false},
        {11, "VuMeter", 10, 0, 0, 1.f, 1.f, false},
        {11, "VuMeter", 10, 0, 0, 0.99f, 0.f, false},
        {12, "Harmonic(4)", 11, 4, 0, 0.f, 0.25f, true},
        {13, "reverse", 1, 0, 0, 0.2f, 0.8f, false},
        {14, "PiecewiseLinear(0.5)", 12, 0.5f, 0, 0.375f, 0.25f, false},
        {14, "PiecewiseLinear(0.5)", 12, 0.5f, 0, 0.875f, 0.75f, false},
        {15, "Inverse(20,20000)", 13, 20, 20000, 0.f, 1.f, false},
        {15, "Inverse(20,20000)", 13, 20, 20000, 1.f, 0.f, false},
        {16, "StToFreq(8.175799,128)", 14, 8.175799f, 128, 1.f, 8.175799f * std::exp2(127.f / 12.f), true},
    };
    for (const FactoryCase& c : cases) {
        SCOPED_TRACE(c.text);
        const PotardMappingVariant byNumber = MakePotardMapping(c.kind, c.order, c.center);
        const PotardMappingVariant byText = ParsePotardMapping(c.text);
        for (const PotardMappingVariant* v : {&byNumber, &byText}) {
            EXPECT_EQ(v->index(), c.alternative);
            const IPotardMapping* m = GetMapping(*v);
            ASSERT_NE(m, nullptr);
            EXPECT_FLOAT_EQ(m->GetOrder(), c.order);
            EXPECT_FLOAT_EQ(m->GetCenter(), c.center);
            EXPECT_NEAR(m->Map(c.x), c.mapped, 1e-6f * std::max(1.f, std::fabs(c.mapped)));
            EXPECT_EQ(m->IsAbsolute(), c.absolute);
        }
    }
}

TEST(PotardMappingFactory, TextDefaultsAndIgnoredShapeValues)
{
    struct Case {
        const char* text;
        size_t alternative;
        float order, center;
    };
    const Case cases[] = {
        {"X", 2, 1.f, 0.f},                             // no "(": order 1
        {"BipolarVariableCenterInvPow(3)", 7, 3.f, 0.5f}, // no comma: center 0.5
        {"BipolarVariableCenterInvPow", 7, 1.f, 0.5f},
        {"Exp( 5)", 4, 5.f, 0.f},                       // leading spaces of a number are skipped
        {"X(2.5abc)", 2, 2.5f, 0.f},                    // reading stops where the number does
        {"X(1,2,3)", 2, 1.f, 0.f},                      // order before the last comma: "1,2" reads 1
        {"PotA(3)", 4, 4.429489f, 0.f},                 // shape values of PotA are ignored
        {"EnveloppeTime(junk", 8, 0.f, 0.f},            // ...and not even read
        {"Harmonic(3))", 11, 3.f, 0.f},                 // type is the text before the last "("
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PotardMappingVariant v = ParsePotardMapping(c.text);
        EXPECT_EQ(v.index(), c.alternative);
        EXPECT_FLOAT_EQ(GetMapping(v)->GetOrder(), c.order);
        EXPECT_FLOAT_EQ(GetMapping(v)->GetCenter(), c.center);
    }
    // PotA(3) is exactly the audio taper.
    EXPECT_EQ(GetMapping(ParsePotardMapping("PotA(3)"))->Map(0.5f), GetMapping(ParsePotardMapping("PotA"))->Map(0.5f));
    EXPECT_NEAR(GetMapping(ParsePotardMapping("PotA"))->Map(0.5f), 0.0984f, 0.0001f);
}

TEST(PotardMappingFactory, ErrorTexts)
{
    const std::string rangeCross = "Inverse Mapping range should not cross 0 value";
    const std::string maxBelow = "Max value must be bigger than min value";
    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"Exp (5)", "Potard Mapping not found Exp (5)"},
        {"exp(5)", "Potard Mapping not found exp(5)"},
        {"Foo", "Potard Mapping not found Foo"},
        {"", "Potard Mapping not found "},
        {"Exp(x)", "Not well formed mapping tag Exp(x)" + kMalformedTail},
        {"Exp()", "Not well formed mapping tag Exp()" + kMalformedTail},
        {"Exp(", "Not well formed mapping tag Exp(" + kMalformedTail},
        {"Exp(1e99)", "Not well formed mapping tag Exp(1e99)" + kMalformedTail},
        {"X(2,)", "Not well formed mapping tag X(2,)" + kMalformedTail},
        {"Unknown(x)", "Not well formed mapping tag Unknown(x)" + kMalformedTail}, // numbers first
        {"Inverse(-1,1)", rangeCross},
        {"Inverse(0,1)", rangeCross},
        {"Inverse(1,0)", rangeCross},
        {"Inverse(10,1)", maxBelow},
        {"Inverse(20)", maxBelow}, // the maximum is the default center 0.5
        {"Inverse(-1,-10)", maxBelow},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThrownMessage([&] { ParsePotardMapping(c.text); }), c.message) << c.text;

    EXPECT_EQ(ThrownMessage([] { MakePotardMapping(17, 1, 1); }), "Potard Mapping not found.");
    EXPECT_EQ(ThrownMessage([] { MakePotardMapping(15, 10, 1); }), maxBelow);
    EXPECT_NO_THROW(ParsePotardMapping("Inverse(-10,-1)"));
}

// ---- Formulas ----

TEST(PotardMapping, RoundTripsThroughUnmap)
{
    const char* texts[] = {"linear",        "reverse",       "X(3)",          "X(0.5)",
                           "InvX(2.5)",     "Exp(5)",        "Exp(-3)",       "BipolarExp(4)",
                           "BipolarX(3)",   "BipolarVariableCenterInvPow(2,0.3)", "PotA",
                           "EnveloppeTime", "MixerTime",     "Harmonic(4)",   "PiecewiseLinear(0.2)",
                           "Inverse(20,20000)", "Inverse(-8,-2)", "StToFreq(8.175799,128)"};
    for (const char* text : texts) {
        const PotardMappingVariant v = ParsePotardMapping(text);
        const IPotardMapping& m = *GetMapping(v);
        for (int i = 0; i <= 32; ++i) {
            const float x = i / 32.f;
            EXPECT_NEAR(m.Unmap(m.Map(x)), x, 2e-5f) << text << " at " << x;
        }
    }
}

TEST(PotardMapping, EnvelopeAndMixerCurvesPassThroughTheirPoints)
{
    const EnveloppeTimeMapping env;
    for (int i = 0; i <= 20; ++i) {
        EXPECT_NEAR(env.Map(i / 20.f), kEnv[i], 1e-6f) << i;
        EXPECT_NEAR(env.Unmap(kEnv[i]), i / 20.f, 1e-6f) << i;
    }
    EXPECT_NEAR(env.Map(0.025f), (kEnv[0] + kEnv[1]) / 2, 1e-7f);
    const MixerTimeMapping mix;
    for (int i = 0; i <= 9; ++i) {
        EXPECT_NEAR(mix.Map(i / 9.f), kMix[i], 1e-6f) << i;
        EXPECT_NEAR(mix.Unmap(kMix[i]), i / 9.f, 1e-6f) << i;
    }
    for (const IPotardMapping* m : {static_cast<const IPotardMapping*>(&env), static_cast<const IPotardMapping*>(&mix)}) {
        EXPECT_EQ(m->Map(1.5f), 1.f);
        EXPECT_EQ(m->Map(-0.5f), 0.f);
        EXPECT_EQ(m->Map(kNaN), 0.f);
        EXPECT_EQ(m->Map(0.99999994f), m->Map(0.99999994f)); // last segment, no read past the table
        EXPECT_EQ(m->Unmap(2.f), 1.f);
        EXPECT_EQ(m->Unmap(-1.f), 0.f);
        EXPECT_EQ(m->Unmap(kNaN), 0.f);
    }
}

TEST(PotardMapping, VuMeterScaleIsContinuousAndRising)
{
    const VuMeterMapping vu;
    EXPECT_EQ(vu.Unmap(0.f), 0.f);
    EXPECT_NEAR(vu.Unmap(1.f), 0.95f, 1e-6f);
    EXPECT_NEAR(vu.Unmap(1.f / 3.f), 0.5f, 1e-5f); // b = 0.1
    EXPECT_NEAR(vu.Unmap(2.f), 1.f, 1e-6f);        // below the last segment: S = 0
    float previous = vu.Unmap(0.f);
    for (int i = 1; i <= 1200; ++i) {
        const float r = vu.Unmap(i / 1000.f);
        EXPECT_GE(r, previous - 1e-6f) << i;
        EXPECT_LT(r - previous, 0.01f) << i; // the segments meet
        previous = r;
    }
}

TEST(PotardMapping, SampleValues)
{
    const PotardMappingVariant exp5 = ParsePotardMapping("Exp(5)");
    EXPECT_EQ(GetMapping(exp5)->Map(0.f), 0.f);
    EXPECT_FLOAT_EQ(GetMapping(exp5)->Map(1.f), 1.f);
    EXPECT_FLOAT_EQ(GetMapping(exp5)->Unmap(1.f), 1.f);

    const HarmonicMapping h(4.f);
    const float positions[] = {0.f, 0.5f, 1.f};
    const float values[] = {0.25f, 1.f, 4.f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(h.Map(positions[i]), values[i]);
        EXPECT_FLOAT_EQ(h.Unmap(values[i]), positions[i]);
    }
    const SemiToneToFreqMapping st(8.175799f, 128.f);
    EXPECT_NEAR(st.Map(1.f), 8.175799 * std::pow(2.0, 127.0 / 12.0), 12543.85 * 2e-6);
    EXPECT_FLOAT_EQ(st.Map(0.f), 8.175799f);
    EXPECT_FLOAT_EQ(st.GetCenter(), 128.f);
}

TEST(PotardMapping, DegenerateShapesGiveNonFiniteValuesNotErrors)
{
    EXPECT_FALSE(std::isfinite(PolynomialPotardMapping(0.f).Unmap(2.f)));
    EXPECT_FALSE(std::isfinite(ExponentialPotardMapping(0.f).Map(0.5f)));
    EXPECT_FALSE(std::isfinite(HarmonicMapping(1.f).Unmap(2.f)));
    // The holder turns a NaN position into 0.
    PotardMappingHolder holder;
    holder.SetMapping(ExponentialPotardMapping(0.f));
    EXPECT_EQ(holder.ValueToNormalized(0.5f), 0.f);
}

// ---- Table ----

TEST(TablePotardMapping, InterpolatesAndInverts)
{
    const TablePotardMapping t({1.f, 2.f, 4.f});
    EXPECT_FLOAT_EQ(t.Map(0.f), 1.f);
    EXPECT_FLOAT_EQ(t.Map(0.25f), 1.5f);
    EXPECT_FLOAT_EQ(t.Map(0.75f), 3.f);
    EXPECT_FLOAT_EQ(t.Map(1.f), 4.f);
    EXPECT_FLOAT_EQ(t.Unmap(3.f), 0.75f);
    EXPECT_FLOAT_EQ(t.Unmap(2.f), 0.5f);
    EXPECT_EQ(t.Unmap(0.5f), 0.f);
    EXPECT_EQ(t.Unmap(5.f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(t.GetMinValue(), 1.f);
    EXPECT_EQ(t.GetMaxValue(), 4.f);
    // Out-of-range positions stay at the ends instead of reading outside the table.
    EXPECT_FLOAT_EQ(t.Map(7.f), 4.f);
    EXPECT_FLOAT_EQ(t.Map(-1.f), 1.f);

    PotardMappingHolder holder;
    holder.SetMapping(&t);
    EXPECT_TRUE(holder.IsAbsolute());
    EXPECT_EQ(holder.ValueToNormalized(5.f), 1.f);
    EXPECT_FLOAT_EQ(holder.NormalizedToValue(0.25f), 1.5f);
}

TEST(TablePotardMapping, RejectsBadTables)
{
    struct Case {
        std::vector<float> table;
        const char* message;
    };
    const Case cases[] = {
        {{}, "TablePotardMapping: empty table."},
        {{1.f, 1.f}, "TablePotardMapping: table is not striclty increasing."},
        {{1.f, 3.f, 2.f}, "TablePotardMapping: table is not striclty increasing."},
        {{1.f, kNaN}, "TablePotardMapping: table is not striclty increasing."},
    };
    for (const Case& c : cases) {
        try {
            TablePotardMapping t(c.table);
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    const TablePotardMapping single({3.f});
    EXPECT_EQ(single.Map(0.7f), 3.f);
    EXPECT_EQ(single.Unmap(3.f), 0.f);
}

// ---- Block conversion ----

TEST(PotardMapping, MapBlockMatchesMapIncludingTheTail)
{
    const TablePotardMapping table({0.f, 1.f, 10.f, 100.f});
    std::vector<PotardMappingVariant> mappings;
    for (unsigned kind = 0; kind <= 14; ++kind)
        mappings.push_back(MakePotardMapping(kind, kind == 14 ? 0.3f : 2.5f, 0.4f));
    mappings.push_back(MakePotardMapping(4, -6.f, 0.f));
    mappings.push_back(MakePotardMapping(5, 7.f, 0.f));
    mappings.push_back(MakePotardMapping(15, 20.f, 20000.f));
    mappings.push_back(MakePotardMapping(16, 8.175799f, 128.f));
    mappings.push_back(&table);

    constexpr int kCount = 23; // five whole groups of four and a tail of three
    for (const PotardMappingVariant& v : mappings) {
        const IPotardMapping& m = *GetMapping(v);
        float block[kCount];
        for (int i = 0; i < kCount; ++i)
            block[i] = i / float(kCount - 1);
        block[5] = 0.5f; // the exact centre of the bipolar forms
        float expected[kCount];
        for (int i = 0; i < kCount; ++i)
            expected[i] = m.Map(block[i]);
        m.MapBlock(block, kCount);
        for (int i = 0; i < kCount; ++i)
            EXPECT_NEAR(block[i], expected[i], 2e-6f * std::max(1.f, std::fabs(expected[i])))
                << "alternative " << v.index() << " order " << m.GetOrder() << " at " << i;
    }
}

TEST(PotardMapping, BlockPowerOfZeroBaseIsZero)
{
    float values[4] = {0.f, 0.f, 1.f, 0.25f};
    PolynomialPotardMapping(3.f).MapBlock(values, 4);
    EXPECT_EQ(values[0], 0.f);
    EXPECT_EQ(values[1], 0.f);
    EXPECT_NEAR(values[2], 1.f, 1e-6f);
    EXPECT_NEAR(values[3], 0.015625f, 1e-8f);
    float inv[4] = {1.f, 1.f, 1.f, 1.f};
    InvPolynomialPotardMapping(2.f).MapBlock(inv, 4);
    for (float r : inv)
        EXPECT_EQ(r, 1.f);
}

// ---- Holder ----

TEST(PotardMappingHolder, Conversions)
{
    // Kind 0 ignores the range.
    const PotardMappingHolder kind0(5.f, 10.f, 0, 1.f);
    EXPECT_EQ(kind0.NormalizedToValue(0.5f), 0.5f);
    EXPECT_EQ(kind0.ValueToNormalized(0.25f), 0.25f);

    PotardMappingHolder inverse(20.f, 20000.f, 1, 1.f);
    inverse.SetMapping(ParsePotardMapping("Inverse(20,20000)"));
    EXPECT_FLOAT_EQ(inverse.NormalizedToValue(0.f), 20000.f);
    EXPECT_FLOAT_EQ(inverse.NormalizedToValue(1.f), 20.f);
    EXPECT_NEAR(inverse.NormalizedToValue(0.5f), 1.f / ((1.f / 20 + 1.f / 20000) / 2), 0.01f);

    PotardMappingHolder exp(20.f, 20000.f, 4, 3.f);
    for (int i = 0; i <= 10; ++i)
        EXPECT_NEAR(exp.ValueToNormalized(exp.NormalizedToValue(i / 10.f)), i / 10.f, 1e-5f);
    EXPECT_EQ(exp.NormalizedToValue(-3.f), 20.f);
    EXPECT_EQ(exp.NormalizedToValue(kNaN), 20.f);
    EXPECT_FLOAT_EQ(exp.NormalizedToValue(4.f), 20000.f);
    EXPECT_EQ(exp.ValueToNormalized(1.f), 0.f);      // clamped into the range
    EXPECT_EQ(exp.ValueToNormalized(1e9f), 1.f);
    EXPECT_EQ(exp.ValueToNormalized(kNaN), 0.f);

    PotardMappingHolder reversed(2.f, 4.f, 1, 1.f);
    reversed.mReversed = true;
    EXPECT_EQ(reversed.ValueToNormalized(2.f), 1.f);
    EXPECT_EQ(reversed.NormalizedToValue(0.f), 4.f);
    EXPECT_FLOAT_EQ(reversed.NormalizedToValue(0.25f), 3.5f);

    // A falling range (min above max) and an empty one.
    PotardMappingHolder falling(10.f, 0.f, 1, 1.f);
    EXPECT_FLOAT_EQ(falling.NormalizedToValue(0.25f), 7.5f);
    EXPECT_FLOAT_EQ(falling.ValueToNormalized(7.5f), 0.25f);
    PotardMappingHolder empty(3.f, 3.f, 1, 1.f);
    EXPECT_EQ(empty.ValueToNormalized(3.f), 0.f);

    // Absolute mappings skip the range.
    const PotardMappingHolder harmonic(100.f, 200.f, 12, 4.f);
    EXPECT_TRUE(harmonic.IsAbsolute());
    EXPECT_FLOAT_EQ(harmonic.NormalizedToValue(1.f), 4.f);
    EXPECT_FLOAT_EQ(harmonic.ValueToNormalized(0.25f), 0.f);
}

TEST(PotardMappingHolder, DefaultsFromConstruction)
{
    const PotardMappingHolder h(1.f, 2.f, 16, 8.f);
    EXPECT_EQ(h.mPrecision, -1);
    EXPECT_EQ(h.mPrecisionFinetune, -1);
    EXPECT_FALSE(h.mReversed);
    EXPECT_TRUE(h.IsAbsolute());
    EXPECT_FLOAT_EQ(h.GetActiveMapping().GetCenter(), 0.5f); // steps = the fixed center 0.5
    const PotardMappingHolder d;
    EXPECT_EQ(d.GetMappingVariant().index(), 0u);
    EXPECT_EQ(d.mMin, 0.f);
    EXPECT_EQ(d.mMax, 1.f);
    EXPECT_THROW(PotardMappingHolder(1.f, 2.f, 99, 1.f), Volmane::CException);
}

TEST(PotardMappingHolder, CopiesAndMovesPointAtTheirOwnMapping)
{
    auto original = std::make_unique<PotardMappingHolder>(20.f, 20000.f, 4, 3.f);
    original->mPrecision = 2;
    original->mPrecisionFinetune = 4;
    original->mReversed = true;
    const float expected = original->NormalizedToValue(0.3f);

    PotardMappingHolder copy(*original);
    PotardMappingHolder assigned;
    assigned = *original;
    original.reset(); // a copy that still pointed into the original would now read freed memory

    for (const PotardMappingHolder* h : {&copy, &assigned}) {
        EXPECT_EQ(h->NormalizedToValue(0.3f), expected);
        EXPECT_EQ(&h->GetActiveMapping(), GetMapping(h->GetMappingVariant()));
        EXPECT_EQ(h->mPrecision, 2);
        EXPECT_EQ(h->mPrecisionFinetune, 4);
        EXPECT_TRUE(h->mReversed);
    }

    PotardMappingHolder moved(std::move(copy));
    EXPECT_EQ(moved.NormalizedToValue(0.3f), expected);
    EXPECT_EQ(copy.GetMappingVariant().index(), 0u); // the source is left linear
    EXPECT_EQ(&copy.GetActiveMapping(), GetMapping(copy.GetMappingVariant()));

    PotardMappingHolder moveAssigned;
    moveAssigned = std::move(assigned);
    EXPECT_EQ(moveAssigned.NormalizedToValue(0.3f), expected);
    EXPECT_EQ(assigned.GetMappingVariant().index(), 0u);

    PotardMappingHolder& self = moveAssigned;
    moveAssigned = self;
    moveAssigned = std::move(self);
    EXPECT_EQ(moveAssigned.NormalizedToValue(0.3f), expected);

    // A custom mapping is shared, not copied.
    const TablePotardMapping table({0.f, 5.f});
    PotardMappingHolder custom;
    custom.SetMapping(&table);
    const PotardMappingHolder customCopy(custom);
    EXPECT_EQ(&customCopy.GetActiveMapping(), &table);
    // A missing custom mapping falls back to linear.
    custom.SetMapping(static_cast<const IPotardMappingCustom*>(nullptr));
    EXPECT_EQ(custom.GetMappingVariant().index(), 0u);
    EXPECT_EQ(custom.NormalizedToValue(0.5f), 0.5f);
}

TEST(PotardMapping, RealTimePathsDoNotAllocate)
{
    const TablePotardMapping table({0.f, 1.f, 3.f});
    std::vector<PotardMappingHolder> holders;
    for (unsigned kind = 0; kind <= 16; ++kind)
        holders.emplace_back(20.f, 20000.f, kind, kind == 15 ? 0.1f : 2.f);
    holders.emplace_back().SetMapping(&table);
    float block[16];

    float sink = 0.f;
    testsupport::ScopedAllocationCounter allocations;
    for (const PotardMappingHolder& h : holders) {
        for (int i = 0; i < 16; ++i)
            block[i] = i / 15.f;
        h.GetActiveMapping().MapBlock(block, 16);
        sink += block[3] + h.NormalizedToValue(0.4f) + h.ValueToNormalized(300.f) +
                h.GetActiveMapping().Unmap(0.2f);
    }
    allocations.Pause();
    EXPECT_EQ(allocations.Count(), 0);
    EXPECT_FALSE(std::isinf(sink) && sink < 0); // keeps the work from being optimised away
}
