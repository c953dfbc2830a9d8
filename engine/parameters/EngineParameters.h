#pragma once
// The engine's parameter numbering: which module owns each of the 891 engine numbers,
// the name reported for it, the conversion the instrument gives the module record at
// set-up, the module ids, patch enumerations, modulation destinations, the quantised
// offset tables and the other constants fixed when the library loads.
//
// The tables themselves are generated at build time from engine/parameters/data/;
// everything here is constant data and allocation-free lookups, safe on the audio thread
// (except ReportedParameterName, which returns a std::string).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/parameters/GeneratedParameterEnums.h"

namespace Volmane::HalvernEngine {

// How a normalised value 0..1 becomes the value a module record holds.
enum class ConversionKind : uint8_t {
    None,        // the set-up gives none: the record keeps its constructor's conversion
    Stepped,     // min(floor(x * positions), positions - 1)
    Linear,      // start + x * (end - start)
    Polynomial,  // start + x^shape * (end - start)
    Exponential, // start + (e^(shape * x) - 1) / (e^shape - 1) * (end - start)
};

struct ParameterConversion {
    ConversionKind kind = ConversionKind::None;
    uint32_t positions = 0; // stepped only
    float start = 0.f;      // stepped: 0
    float end = 0.f;        // stepped: positions - 1
    float shape = 0.f;      // polynomial exponent or exponential curvature
};

// Which of the instrument's module arrays holds the module of an id.
enum class ModuleArray : uint8_t { None, Mono, Voice };

struct ModuleInfo {
    ModuleId id;
    std::string_view listName;  // entry of the module-name list (ids 0 to 21), else empty
    std::string_view className; // class placed in the slot, empty for NoModule
    ModuleArray array;
};

struct EngineParameter {
    ModuleId owner;      // NoModule for the processor's own numbers
    uint16_t index;      // record index within the owner (or the owner's name table)
    bool perVoice;       // the owner exists once per voice
    std::string_view prefix; // written before "_" in the reported name; empty: reported bare
    std::string_view name;   // name in the owner's table
    ParameterConversion conversion;
};

struct ConvolutionStage {
    uint64_t first;
    uint64_t second;
    uint64_t third;
};

} // namespace Volmane::HalvernEngine

#include "engine/parameters/GeneratedParameterTables.h"

namespace Volmane::HalvernEngine {

// Entry of engine number n, or null above the last number.
constexpr const EngineParameter* FindEngineParameter(uint32_t n) noexcept
{
    return n < kEngineParameterCount ? &kEngineParameters[n] : nullptr;
}

constexpr const ModuleInfo* FindModule(ModuleId id) noexcept
{
    const auto i = static_cast<uint32_t>(id);
    return i < kModuleIdCount ? &kModules[i] : nullptr;
}

// Slot of a module in the instrument's voice array.
constexpr uint32_t VoiceSlot(ModuleId id, uint32_t voice) noexcept
{
    return static_cast<uint32_t>(id) * kVoiceCount + voice;
}

// Engine number behind a modulation destination position; -1 for position 0 and for
// positions outside 0..84.
constexpr int32_t ModDestinationParameter(int32_t position) noexcept
{
    return position > 0 && position < static_cast<int32_t>(kModDestinationPositionCount)
               ? kModDestinationParameters[static_cast<size_t>(position)]
               : -1;
}

// 1 when the destination is a modulation input that the sources replace, 0 otherwise
// (and for positions outside 0..84).
constexpr uint8_t ModDestinationFlag(int32_t position) noexcept
{
    return position >= 0 && position < static_cast<int32_t>(kModDestinationPositionCount)
               ? kModDestinationFlags[static_cast<size_t>(position)]
               : 0;
}

constexpr uint32_t PatchDestinationParameter(PatchDestination d) noexcept
{
    return kFirstPatchDestinationParameter + static_cast<uint32_t>(d);
}

// Writes the reported name of engine number n into out (capacity bytes including the
// terminating NUL), cutting it when it does not fit, and answers the full length of the
// name (0 for numbers without a name). With capacity 0 nothing is written.
inline size_t WriteReportedParameterName(uint32_t n, char* out, size_t capacity) noexcept
{
    const EngineParameter* p = FindEngineParameter(n);
    size_t written = 0;
    size_t total = 0;
    auto append = [&](std::string_view text) {
        total += text.size();
        if (capacity == 0)
            return;
        const size_t room = capacity - 1 - written;
        const size_t count = std::min(room, text.size());
        std::memcpy(out + written, text.data(), count);
        written += count;
        out[written] = '\0';
    };
    if (capacity > 0)
        out[0] = '\0';
    if (!p)
        return 0;
    if (!p->prefix.empty()) {
        append(p->prefix);
        append("_");
    }
    append(p->name);
    return total;
}

// The reported name of engine number n; empty for numbers above the last.
inline std::string ReportedParameterName(uint32_t n)
{
    const EngineParameter* p = FindEngineParameter(n);
    if (!p)
        return {};
    std::string name;
    name.reserve(p->prefix.size() + 1 + p->name.size());
    if (!p->prefix.empty()) {
        name.append(p->prefix);
        name.push_back('_');
    }
    name.append(p->name);
    return name;
}

// The value a record with conversion c holds for the normalised value x (clamped to
// 0..1 first). ConversionKind::None answers x itself, the identity conversion.
inline float ConvertNormalised(const ParameterConversion& c, float x) noexcept
{
    if (!(x >= 0.f)) // also catches NaN
        x = 0.f;
    if (x > 1.f)
        x = 1.f;
    switch (c.kind) {
    case ConversionKind::None:
        return x;
    case ConversionKind::Stepped: {
        if (c.positions == 0)
            return 0.f;
        const float step = std::floor(x * static_cast<float>(c.positions));
        return std::min(step, static_cast<float>(c.positions - 1));
    }
    case ConversionKind::Linear:
        return c.start + x * (c.end - c.start);
    case ConversionKind::Polynomial:
        return c.start + std::pow(x, c.shape) * (c.end - c.start);
    case ConversionKind::Exponential:
        if (c.shape == 0.f) // the curve's limit is the straight line
            return c.start + x * (c.end - c.start);
        return c.start + std::expm1(c.shape * x) / std::expm1(c.shape) * (c.end - c.start);
    }
    return x;
}

// The record kind the module framework uses for a conversion (0 plain, 1 stepped,
// 2 linear, 3 polynomial, 5 exponential).
constexpr int32_t UnitRecordKind(ConversionKind kind) noexcept
{
    switch (kind) {
    case ConversionKind::None:
        return 0;
    case ConversionKind::Stepped:
        return 1;
    case ConversionKind::Linear:
        return 2;
    case ConversionKind::Polynomial:
        return 3;
    case ConversionKind::Exponential:
        return 5;
    }
    return 0;
}

} // namespace Volmane::HalvernEngine
