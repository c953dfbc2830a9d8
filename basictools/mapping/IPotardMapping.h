#pragma once
// Conversion between the normalised position of a control (0 to 1) and the value it stands for.
// Map, Unmap and MapBlock run on the audio thread: they never allocate, lock or throw.

namespace Volmane::MappingTools {

class IPotardMapping {
public:
    virtual ~IPotardMapping() = default;

    // Position x to mapped value.
    virtual float Map(float x) const noexcept = 0;
    // Mapped value v back to a position.
    virtual float Unmap(float v) const noexcept = 0;
    // First shape value (0 for kinds without one).
    virtual float GetOrder() const noexcept = 0;
    // Second shape value (0 for kinds without one).
    virtual float GetCenter() const noexcept = 0;
    // Map applied in place to count values.
    virtual void MapBlock(float* values, int count) const noexcept = 0;
    // True when Map yields final values that are not scaled onto a range.
    virtual bool IsAbsolute() const noexcept = 0;

protected:
    IPotardMapping() = default;
    IPotardMapping(const IPotardMapping&) = default;
    IPotardMapping& operator=(const IPotardMapping&) = default;
};

// A mapping that knows its own value range (a named table of the parameter descriptions).
class IPotardMappingCustom : public IPotardMapping {
public:
    virtual float GetMinValue() const noexcept = 0;
    virtual float GetMaxValue() const noexcept = 0;

protected:
    IPotardMappingCustom() = default;
    IPotardMappingCustom(const IPotardMappingCustom&) = default;
    IPotardMappingCustom& operator=(const IPotardMappingCustom&) = default;
};

} // namespace Volmane::MappingTools
