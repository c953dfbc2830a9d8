#pragma once
// Factories for the built-in mappings and the holder that keeps one mapping with its range.
#include <cstdint>
#include <string>
#include <variant>

#include "basictools/mapping/PotardMappings.h"
#include "basictools/mapping/TablePotardMapping.h"

namespace Volmane::MappingTools {

// One built-in mapping held by value, or a custom mapping (a table) that lives elsewhere.
// Alternative i holds the mapping of holder kind i + 1: the order is part of the
// copy-by-kind contract and must not change.
using PotardMappingVariant =
    std::variant<LinearPotardMapping, ReversePotardMapping, PolynomialPotardMapping,
                 InvPolynomialPotardMapping, ExponentialPotardMapping, BipolarExpPotardMapping,
                 BipolarPolynomialPotardMapping, BipolarVariableCenterInvPowPotardMapping,
                 EnveloppeTimeMapping, MixerTimeMapping, VuMeterMapping, HarmonicMapping,
                 PiecewiseLinearPotardMapping, InversePotardMapping, SemiToneToFreqMapping,
                 const IPotardMappingCustom*>;

// The mapping of a numeric kind 0 to 16 with its two shape values. Throws
// Volmane::CException "Potard Mapping not found." for a kind above 16.
PotardMappingVariant MakePotardMapping(unsigned int kind, float order, float center);

// The mapping of a text Type, Type(Order) or Type(Order,Center), e.g. "Exp(5)".
// Throws Volmane::CException for an unknown type or a malformed text.
PotardMappingVariant ParsePotardMapping(const std::string& text);

// The holder kind of a mapping: 1 (linear) to 15 for the built-in mappings in the order of
// PotardMappingVariant, 16 for a custom mapping held by address.
uint32_t GetPotardMappingKind(const PotardMappingVariant& inMapping) noexcept;

// Gives ioDestination a new mapping of the source's kind carrying the source's values (a custom
// mapping: its address only); the one way holders hand their mappings to one another.
// inKindIndex is the source's kind minus one (0 to 15); a kind index that does not name the
// source's kind is taken from the source. Never allocates, never throws.
void CreatePotardMappingByKind(uint32_t inKindIndex, PotardMappingVariant& ioDestination,
                               const PotardMappingVariant& inSource) noexcept;

// The mapping object inside a variant (the pointed-to one for a custom mapping; a null
// custom pointer yields nullptr).
const IPotardMapping* GetMapping(const PotardMappingVariant& mapping) noexcept;

class PotardMappingHolder {
public:
    // Linear over 0..1.
    PotardMappingHolder() noexcept;
    // MakePotardMapping(kind, order, 0.5) over min..max; kind 0 always gives the range 0..1.
    PotardMappingHolder(float min, float max, unsigned int kind, float order);

    PotardMappingHolder(const PotardMappingHolder& other) noexcept;
    PotardMappingHolder(PotardMappingHolder&& other) noexcept;
    PotardMappingHolder& operator=(const PotardMappingHolder& other) noexcept;
    PotardMappingHolder& operator=(PotardMappingHolder&& other) noexcept;
    ~PotardMappingHolder() = default;

    // Replaces the mapping (a built-in one or a non-owning pointer to a custom one).
    // A null custom pointer is replaced by the linear mapping.
    void SetMapping(const PotardMappingVariant& mapping) noexcept;
    const PotardMappingVariant& GetMappingVariant() const noexcept { return mMapping; }
    const IPotardMapping& GetActiveMapping() const noexcept { return *mActive; }
    bool IsAbsolute() const noexcept { return mAbsolute; }

    // Points the active mapping at the held one and refreshes the absolute flag.
    void Refresh() noexcept;

    // Position (reversed when set, clamped to 0..1) to value.
    float NormalizedToValue(float x) const noexcept;
    // Value to position, clamped to 0..1.
    float ValueToNormalized(float v) const noexcept;

private:
    const IPotardMapping* mActive = nullptr;
    PotardMappingVariant mMapping;

public:
    float mMin = 0.f;
    float mMax = 1.f;
    // "mapping-precision" and "mapping-precision-finetune"; -1 when unset.
    int32_t mPrecision = -1;
    int32_t mPrecisionFinetune = -1;

private:
    bool mAbsolute = false;

public:
    bool mReversed = false;
};

} // namespace Volmane::MappingTools
