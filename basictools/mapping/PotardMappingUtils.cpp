#include "basictools/mapping/PotardMappingUtils.h"

#include <array>
#include <type_traits>
#include <utility>

#include "basictools/CException.h"

namespace Volmane::MappingTools {

PotardMappingVariant MakePotardMapping(unsigned int kind, float order, float center)
{
    switch (kind) {
    case 0:
    case 1:
        return LinearPotardMapping();
    case 2:
        return PolynomialPotardMapping(order);
    case 3:
        return InvPolynomialPotardMapping(order);
    case 4:
        return ExponentialPotardMapping(order);
    case 5:
        return BipolarExpPotardMapping(order);
    case 6:
        return BipolarPolynomialPotardMapping(order);
    case 7:
        return BipolarVariableCenterInvPowPotardMapping(order, center);
    case 8: // the audio taper
        return ExponentialPotardMapping(4.429489f, 0.012064393f);
    case 9:
        return EnveloppeTimeMapping();
    case 10:
        return MixerTimeMapping();
    case 11:
        return VuMeterMapping();
    case 12:
        return HarmonicMapping(order);
    case 13:
        return ReversePotardMapping();
    case 14:
        return PiecewiseLinearPotardMapping(order);
    case 15:
        return InversePotardMapping(order, center);
    case 16:
        return SemiToneToFreqMapping(order, center);
    default:
        VOLMANE_THROW("Potard Mapping not found.");
    }
}

namespace {

struct NamedKind {
    const char* name;
    unsigned int kind;
};

// Types read without shape values.
constexpr NamedKind kFixedTypes[] = {
    {"PotA", 8}, {"EnveloppeTime", 9}, {"MixerTime", 10}, {"VuMeter", 11}};

// Types read with shape values, in matching order.
constexpr NamedKind kShapedTypes[] = {
    {"linear", 1},     {"reverse", 13},          {"X", 2},         {"InvX", 3},
    {"Exp", 4},        {"BipolarExp", 5},        {"BipolarX", 6},  {"BipolarVariableCenterInvPow", 7},
    {"Harmonic", 12},  {"PiecewiseLinear", 14},  {"Inverse", 15},  {"StToFreq", 16}};

[[noreturn]] void ThrowMalformed(const std::string& text)
{
    VOLMANE_THROW("Not well formed mapping tag " + text +
                  " - Expected: Type(Order,Center), where order is a float and type can be "
                  "X,InvX,Exp,BipolarExp,BipolarX");
}

float ReadShapeValue(const std::string& number, const std::string& text)
{
    try {
        return std::stof(number);
    } catch (const std::exception&) {
        ThrowMalformed(text);
    }
}

} // namespace

PotardMappingVariant ParsePotardMapping(const std::string& text)
{
    const size_t open = text.rfind('(');
    const std::string type = open == std::string::npos ? text : text.substr(0, open);

    for (const NamedKind& fixed : kFixedTypes)
        if (type == fixed.name)
            return MakePotardMapping(fixed.kind, 0.f, 0.f);

    float order = 1.f;
    float center = 0.5f;
    if (open != std::string::npos) {
        // The characters after the "(" without the text's last one (its closing parenthesis).
        const size_t innerLength = text.size() - open >= 2 ? text.size() - open - 2 : 0;
        const std::string inner = text.substr(open + 1, innerLength);
        const size_t comma = inner.rfind(',');
        if (comma != std::string::npos) {
            order = ReadShapeValue(inner.substr(0, comma), text);
            center = ReadShapeValue(inner.substr(comma + 1), text);
        } else {
            order = ReadShapeValue(inner, text);
        }
    }

    for (const NamedKind& shaped : kShapedTypes)
        if (type == shaped.name)
            return MakePotardMapping(shaped.kind, order, center);

    VOLMANE_THROW("Potard Mapping not found " + text);
}

namespace {

using AssignByKind = void (*)(PotardMappingVariant&, const PotardMappingVariant&) noexcept;

template <size_t Kind>
void AssignKind(PotardMappingVariant& ioDestination, const PotardMappingVariant& inSource) noexcept
{
    static_assert(std::is_nothrow_copy_constructible_v<std::variant_alternative_t<Kind, PotardMappingVariant>>);
    // The destination's mapping is destroyed in place and the new one built in its storage.
    ioDestination.template emplace<Kind>(*std::get_if<Kind>(&inSource));
}

template <size_t... Kinds>
constexpr std::array<AssignByKind, sizeof...(Kinds)> MakeAssignTable(std::index_sequence<Kinds...>)
{
    return {&AssignKind<Kinds>...};
}

constexpr auto kAssignByKind = MakeAssignTable(std::make_index_sequence<std::variant_size_v<PotardMappingVariant>>());
static_assert(kAssignByKind.size() == 16);

} // namespace

uint32_t GetPotardMappingKind(const PotardMappingVariant& inMapping) noexcept
{
    return static_cast<uint32_t>(inMapping.index()) + 1;
}

void CreatePotardMappingByKind(uint32_t inKindIndex, PotardMappingVariant& ioDestination,
                               const PotardMappingVariant& inSource) noexcept
{
    if (&ioDestination == &inSource)
        return;
    const size_t kind = inKindIndex == inSource.index() ? inKindIndex : inSource.index();
    kAssignByKind[kind](ioDestination, inSource);
}

const IPotardMapping* GetMapping(const PotardMappingVariant& mapping) noexcept
{
    return std::visit(
        [](const auto& held) -> const IPotardMapping* {
            if constexpr (std::is_pointer_v<std::decay_t<decltype(held)>>)
                return held;
            else
                return &held;
        },
        mapping);
}

// ---- Holder ----

PotardMappingHolder::PotardMappingHolder() noexcept
{
    Refresh();
}

PotardMappingHolder::PotardMappingHolder(float min, float max, unsigned int kind, float order)
    : mMapping(MakePotardMapping(kind, order, 0.5f)), mMin(min), mMax(max)
{
    if (kind == 0) {
        mMin = 0.f;
        mMax = 1.f;
    }
    Refresh();
}

PotardMappingHolder::PotardMappingHolder(const PotardMappingHolder& other) noexcept
    : mMin(other.mMin),
      mMax(other.mMax),
      mPrecision(other.mPrecision),
      mPrecisionFinetune(other.mPrecisionFinetune),
      mReversed(other.mReversed)
{
    // Starts linear, then takes the source's mapping by kind.
    CreatePotardMappingByKind(GetPotardMappingKind(other.mMapping) - 1, mMapping, other.mMapping);
    Refresh();
}

PotardMappingHolder::PotardMappingHolder(PotardMappingHolder&& other) noexcept
    : PotardMappingHolder(std::as_const(other))
{
    other.SetMapping(LinearPotardMapping());
}

PotardMappingHolder& PotardMappingHolder::operator=(const PotardMappingHolder& other) noexcept
{
    if (this != &other) {
        CreatePotardMappingByKind(GetPotardMappingKind(other.mMapping) - 1, mMapping, other.mMapping);
        mMin = other.mMin;
        mMax = other.mMax;
        mPrecision = other.mPrecision;
        mPrecisionFinetune = other.mPrecisionFinetune;
        mReversed = other.mReversed;
        Refresh();
    }
    return *this;
}

PotardMappingHolder& PotardMappingHolder::operator=(PotardMappingHolder&& other) noexcept
{
    if (this != &other) {
        *this = std::as_const(other);
        other.SetMapping(LinearPotardMapping());
    }
    return *this;
}

void PotardMappingHolder::SetMapping(const PotardMappingVariant& mapping) noexcept
{
    CreatePotardMappingByKind(GetPotardMappingKind(mapping) - 1, mMapping, mapping);
    Refresh();
}

void PotardMappingHolder::Refresh() noexcept
{
    mActive = GetMapping(mMapping);
    if (mActive == nullptr) { // a custom mapping that is not there: behave as linear
        mMapping = LinearPotardMapping();
        mActive = GetMapping(mMapping);
    }
    mAbsolute = mActive->IsAbsolute();
}

namespace {
// Clamps to 0..1; NaN gives 0.
inline float ClampUnit(float x) noexcept
{
    if (!(x > 0.f))
        return 0.f;
    return x > 1.f ? 1.f : x;
}
} // namespace

float PotardMappingHolder::NormalizedToValue(float x) const noexcept
{
    if (mReversed)
        x = 1.f - x;
    x = ClampUnit(x);
    if (mAbsolute)
        return mActive->Map(x);
    return mActive->Map(x) * (mMax - mMin) + mMin;
}

float PotardMappingHolder::ValueToNormalized(float v) const noexcept
{
    if (!mAbsolute) {
        const float lo = mMin < mMax ? mMin : mMax;
        const float hi = mMin < mMax ? mMax : mMin;
        if (v < lo)
            v = lo;
        else if (v > hi)
            v = hi;
        const float range = mMax - mMin;
        v = (range != 0.f && range == range) ? (v - mMin) / range : 0.f;
    }
    float r = mActive->Unmap(v);
    if (mReversed)
        r = 1.f - r;
    return ClampUnit(r);
}

} // namespace Volmane::MappingTools
