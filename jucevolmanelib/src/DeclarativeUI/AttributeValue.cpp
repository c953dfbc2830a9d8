#include "jucevolmanelib/src/DeclarativeUI/AttributeValue.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "jucevolmanelib/src/Utils/XMLUtils.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr double kTwoTo63 = 9223372036854775808.0;
constexpr double kTwoTo64 = 18446744073709551616.0;

// "%f" whatever the process locale.
std::string Fixed(double inValue)
{
    return XMLUtils::detail::FormatFixed(inValue);
}

[[noreturn]] void Mismatch(const char* inKind, const std::string& inDisplay, const char* inEnding)
{
    throw std::invalid_argument(std::string(inKind) + " attribute '" + inDisplay + "' " + inEnding);
}

[[noreturn]] void DoesNotFit(const std::string& inNumber, const char* inEnding)
{
    throw std::out_of_range("Attribute value '" + inNumber + "' doesn't fit in " + inEnding);
}

// A whole text read as a number in the "C" locale; nothing when it is not one.
bool ReadNumber(const std::string& inText, double& outValue)
{
    const char* begin = inText.data();
    const char* end = begin + inText.size();
    if (begin != end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, outValue, std::chars_format::general);
    return begin != end && result.ec == std::errc() && result.ptr == end;
}

} // namespace

AttributeValue AttributeValue::Ref(const std::string& inText)
{
    AttributeValue value;
    value.mValue.emplace<eTextRef>(inText);
    return value;
}

int32_t AttributeValue::GetKind() const
{
    switch (GetAlternative()) {
    case eBool: return 0;
    case eInt: return 1;
    case eUnsigned: return 2;
    case eReal: return 3;
    case eText:
    case eTextRef: return 4;
    case eColour: return 5;
    }
    return 0;
}

std::string AttributeValue::GetDisplayText() const
{
    switch (GetAlternative()) {
    case eBool: return std::get<bool>(mValue) ? "1" : "0";
    case eInt: return std::to_string(std::get<int64_t>(mValue));
    case eUnsigned: return std::to_string(std::get<uint64_t>(mValue));
    case eReal: return Fixed(std::get<double>(mValue));
    case eText:
    case eTextRef: return AsText();
    case eColour: return AColour::HexText(std::get<juce::Colour>(mValue));
    }
    return {};
}

bool AttributeValue::AsBool() const
{
    switch (GetAlternative()) {
    case eBool: return std::get<bool>(mValue);
    case eInt: return std::get<int64_t>(mValue) != 0;
    case eUnsigned: return std::get<uint64_t>(mValue) != 0;
    case eReal: {
        const double v = std::get<double>(mValue);
        return !(v == 0.0 || std::isnan(v));
    }
    case eText:
    case eTextRef: Mismatch("std::string", GetDisplayText(), "can't convert to bool.");
    case eColour: Mismatch("Colour", GetDisplayText(), "can't convert to bool");
    }
    return false;
}

int64_t AttributeValue::AsInt64() const
{
    switch (GetAlternative()) {
    case eBool: return std::get<bool>(mValue) ? 1 : 0;
    case eInt: return std::get<int64_t>(mValue);
    case eUnsigned: {
        const uint64_t v = std::get<uint64_t>(mValue);
        if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            DoesNotFit(std::to_string(v), "an int64.");
        return static_cast<int64_t>(v);
    }
    case eReal: {
        const double v = std::get<double>(mValue);
        if (!(v >= -kTwoTo63 && v < kTwoTo63))
            DoesNotFit(Fixed(v), "an int64.");
        return static_cast<int64_t>(v);
    }
    case eText:
    case eTextRef: Mismatch("std::string", GetDisplayText(), "can't implicitly convert to int. Use ToInt()");
    case eColour: Mismatch("Colour", GetDisplayText(), "can't convert to int");
    }
    return 0;
}

uint64_t AttributeValue::AsUInt64() const
{
    switch (GetAlternative()) {
    case eBool: return std::get<bool>(mValue) ? 1 : 0;
    case eInt: {
        const int64_t v = std::get<int64_t>(mValue);
        if (v < 0)
            DoesNotFit(std::to_string(v), "an uint64.");
        return static_cast<uint64_t>(v);
    }
    case eUnsigned: return std::get<uint64_t>(mValue);
    case eReal: {
        const double v = std::get<double>(mValue);
        if (!(v >= 0.0 && v < kTwoTo64))
            DoesNotFit(Fixed(v), "an uint64.");
        return static_cast<uint64_t>(v);
    }
    case eText:
    case eTextRef: Mismatch("std::string", GetDisplayText(), "can't implicitly convert to unsigned. Use ToUnsigned()");
    case eColour: Mismatch("Colour", GetDisplayText(), "can't convert to int");
    }
    return 0;
}

int32_t AttributeValue::AsInt() const
{
    const int64_t v = AsInt64();
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
        DoesNotFit(std::to_string(v), "an int.");
    return static_cast<int32_t>(v);
}

uint32_t AttributeValue::AsUnsigned() const
{
    const uint64_t v = AsUInt64();
    if (v > std::numeric_limits<uint32_t>::max())
        DoesNotFit(std::to_string(v), "an unsigned.");
    return static_cast<uint32_t>(v);
}

double AttributeValue::AsDouble() const
{
    switch (GetAlternative()) {
    case eBool: return std::get<bool>(mValue) ? 1.0 : 0.0;
    case eInt: return static_cast<double>(std::get<int64_t>(mValue));
    case eUnsigned: return static_cast<double>(std::get<uint64_t>(mValue));
    case eReal: return std::get<double>(mValue);
    case eText:
    case eTextRef: Mismatch("std::string", GetDisplayText(), "can't implicitly convert to double. Use ToDouble()");
    case eColour: Mismatch("Colour", GetDisplayText(), "can't convert to double");
    }
    return 0.0;
}

float AttributeValue::AsFloat() const
{
    const double v = AsDouble();
    const double largest = static_cast<double>(std::numeric_limits<float>::max());
    if (!(v >= -largest && v <= largest))
        DoesNotFit(Fixed(v), "a float.");
    return static_cast<float>(v);
}

const std::string& AttributeValue::AsText() const
{
    switch (GetAlternative()) {
    case eText: return std::get<std::string>(mValue);
    case eTextRef: return std::get<std::reference_wrapper<const std::string>>(mValue).get();
    case eColour: Mismatch("Colour", GetDisplayText(), "can't implicitly convert to string. Use ToString().");
    default: Mismatch("Number", GetDisplayText(), "can't implicitly convert to string. Use ToString().");
    }
}

juce::Colour AttributeValue::AsColour() const
{
    switch (GetAlternative()) {
    case eColour: return std::get<juce::Colour>(mValue);
    case eText:
    case eTextRef: Mismatch("std::string", GetDisplayText(), "can't implicitly convert to Colour. Use ToColour()");
    default: Mismatch("Number", GetDisplayText(), "can't convert to juce::Colour.");
    }
}

double AttributeValue::TextAsNumber() const
{
    double value = 0.0;
    if (!ReadNumber(AsText(), value))
        Mismatch("std::string", AsText(), "is not a number.");
    return value;
}

int32_t AttributeValue::ToInt() const
{
    return IsText() ? AttributeValue(TextAsNumber()).AsInt() : AsInt();
}

uint32_t AttributeValue::ToUnsigned() const
{
    return IsText() ? AttributeValue(TextAsNumber()).AsUnsigned() : AsUnsigned();
}

double AttributeValue::ToDouble() const
{
    return IsText() ? TextAsNumber() : AsDouble();
}

juce::Colour AttributeValue::ToColour() const
{
    if (!IsText())
        return AsColour();
    const AColour::ParsedColour parsed = AColour::ParseColourText(AsText());
    if (!parsed.valid)
        Mismatch("std::string", AsText(), "is not a colour.");
    return parsed.colour;
}

bool AttributeValue::operator==(const AttributeValue& inOther) const
{
    switch (GetAlternative()) {
    case eBool: return AsBool() == inOther.AsBool();
    case eInt: return AsInt64() == inOther.AsInt64();
    case eUnsigned: return AsUInt64() == inOther.AsUInt64();
    case eReal: return AsDouble() == inOther.AsDouble();
    case eText:
    case eTextRef: return AsText() == inOther.AsText();
    case eColour: return AsColour().getARGB() == inOther.AsColour().getARGB();
    }
    return false;
}

} // namespace Volmane::JuceVolmaneLib
