#pragma once
// The value of a named attribute of a drawable, a component or a slider feature: a boolean, a
// number, a text or a colour, passed between the attribute getters and setters. It converts
// itself to the type the receiving setter wants and refuses, with a precise message, every
// conversion that would lose meaning: std::invalid_argument when the kind cannot convert at all,
// std::out_of_range when a number does not fit. Nothing is ever clamped or rounded into range.
//
//     AttributeValue v(2.9);   int i = v;      // 2
//     AttributeValue t(std::string("x")); int j = t;  // throws "std::string attribute 'x' can't
//                                                     //  implicitly convert to int. Use ToInt()"
//
// The implicit conversions (and their named As forms) refuse texts; the explicit ToInt,
// ToUnsigned, ToDouble and ToColour also read a text (a whole decimal number in the "C" locale,
// a colour name or hexadecimal form), and ToString writes any value in its display form.
// Display forms: booleans "0"/"1", integers in decimal, reals as "%f" (2.500000) whatever the
// process locale, colours as eight upper-case hexadecimal digits AARRGGBB.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include <juce_graphics/juce_graphics.h>

namespace Volmane::JuceVolmaneLib {

class AttributeValue {
public:
    // The alternatives, in their fixed order (an attribute's kind is derived from it).
    enum Alternative : int32_t {
        eBool = 0,
        eInt = 1,
        eUnsigned = 2,
        eReal = 3,
        eText = 4,
        eTextRef = 5,
        eColour = 6,
    };

    AttributeValue() : mValue(false) {}
    AttributeValue(bool inValue) : mValue(inValue) {}
    // Every signed integral type is widened to 64 bits.
    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    AttributeValue(T inValue) : mValue(static_cast<int64_t>(inValue))
    {
    }
    // Every unsigned integral type (but bool) is widened to 64 bits.
    template <class T,
              std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, bool>, int> = 0>
    AttributeValue(T inValue) : mValue(static_cast<uint64_t>(inValue))
    {
    }
    AttributeValue(float inValue) : mValue(static_cast<double>(inValue)) {}
    AttributeValue(double inValue) : mValue(inValue) {}
    // An owned text.
    AttributeValue(std::string inText) : mValue(std::move(inText)) {}
    AttributeValue(const char* inText) : mValue(std::string(inText)) {}
    // A reference to a text that outlives the value (a member of the holder, a static name).
    static AttributeValue Ref(const std::string& inText);
    AttributeValue(juce::Colour inColour) : mValue(inColour) {}

    Alternative GetAlternative() const { return static_cast<Alternative>(mValue.index()); }
    bool IsText() const { return GetAlternative() == eText || GetAlternative() == eTextRef; }
    // The kind number of an attribute definition made from this value: 0 bool, 1 int,
    // 2 unsigned, 3 real, 4 text (owned or referenced), 5 colour.
    int32_t GetKind() const;
    // The text between the quotes of the conversion messages.
    std::string GetDisplayText() const;

    // The conversions the attribute setters use (the As forms name them).
    operator bool() const { return AsBool(); }
    operator int() const { return AsInt(); }
    operator long() const { return AsInt64(); }
    operator long long() const { return AsInt64(); }
    operator unsigned() const { return AsUnsigned(); }
    operator unsigned long() const { return AsUInt64(); }
    operator unsigned long long() const { return AsUInt64(); }
    operator double() const { return AsDouble(); }
    operator float() const { return AsFloat(); }
    operator const std::string&() const { return AsText(); }
    operator std::string_view() const { return AsText(); }
    operator juce::Colour() const { return AsColour(); }

    bool AsBool() const;
    int64_t AsInt64() const;
    uint64_t AsUInt64() const;
    // Through the 64-bit conversion, then the 32-bit range.
    int32_t AsInt() const;
    uint32_t AsUnsigned() const;
    double AsDouble() const;
    // Through the double, then the float range.
    float AsFloat() const;
    // A text as it is (for a referenced text, the referenced string itself); any other kind
    // throws.
    const std::string& AsText() const;
    // The colour; any other kind throws.
    juce::Colour AsColour() const;

    // The explicit conversions the messages recommend: as the As forms, and a text is read (a
    // whole decimal number in the "C" locale; for ToColour a colour name or hexadecimal form;
    // anything else throws std::invalid_argument naming the text). ToString writes any value in
    // its display form.
    int32_t ToInt() const;
    uint32_t ToUnsigned() const;
    double ToDouble() const;
    juce::Colour ToColour() const;
    std::string ToString() const { return GetDisplayText(); }

    // The left value's alternative decides: the right value is converted to it (so a number
    // compared with a text throws the conversion's message).
    bool operator==(const AttributeValue& inOther) const;
    bool operator!=(const AttributeValue& inOther) const { return !(*this == inOther); }

private:
    using Variant =
        std::variant<bool, int64_t, uint64_t, double, std::string, std::reference_wrapper<const std::string>, juce::Colour>;
    // The text read as a whole number in the "C" locale; anything else throws.
    double TextAsNumber() const;

    Variant mValue;
};

namespace DeclarativeUI {
// The components and drawables name it from their own namespace.
using AttributeValue = Volmane::JuceVolmaneLib::AttributeValue;
} // namespace DeclarativeUI

} // namespace Volmane::JuceVolmaneLib
