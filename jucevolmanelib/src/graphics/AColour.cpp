#include "jucevolmanelib/src/graphics/AColour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
// GCC 12 warns of uninitialised members inside its own <regex> in sanitizer builds: not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/stlutils/utils.h"
#include "jucevolmanelib/src/graphics/TextChecks.h"

namespace Volmane::JuceVolmaneLib {

namespace {

const std::pair<const char*, uint32_t> kDefaultColours[] = {
    {"combobox-text", 0xFFFFFFFF},
    {"combobox-bg", 0xFF050505},
    {"popupmenu-bg", 0xFF2E3033},
    {"popupmenu-active-bg", 0xFF1B1C1F},
    {"popupmenu-text", 0xFFF0F0F0},
    {"popupmenu-active-text", 0xFFFFFFFF},
    {"popupmenu-separator-color", 0xFFF0F0F0},
    {"popupmenu-header-color", 0xFFF0F0F0},
    {"scrollbar-bg", 0x00FFFFFF},
    {"scrollbar-thumb", 0xFF878584},
    {"label-passive", 0xFF7AACDE},
    {"label-active-blue", 0xFFBFDFFF},
    {"label-active-orange", 0xFFFF9900},
    {"bg-darkblue", 0xFF0F1D2A},
    {"flintel-darkgrey", 0xFF1A1A1A},
    {"flintel-grey", 0xFFD1D1D1},
    {"flintel-blue", 0xFF008FF7},
    {"sc-default-text", 0xFF000000},
    {"sc-hover", 0x00FFFFFF},
    {"window-bg", 0xFF27272D},
    {"window-title-text", 0xFFB3B3B3},
    {"window-title-text-inactive", 0xFFB3B3B3},
    {"window-title-bg", 0xFF111015},
};

// The colour names the grammar reads: the CSS colour keywords with the grey spellings only. The
// framework also takes the "gray" spellings, and matches names by a hash of the text alone, so
// every name is checked against this list before the framework gives its value.
const std::unordered_set<std::string>& ColourNames()
{
    static const std::unordered_set<std::string> names = {
        "aliceblue", "antiquewhite", "aqua", "aquamarine", "azure", "beige", "bisque", "black",
        "blanchedalmond", "blue", "blueviolet", "brown", "burlywood", "cadetblue", "chartreuse",
        "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "cyan", "darkblue", "darkcyan",
        "darkgoldenrod", "darkgreen", "darkgrey", "darkkhaki", "darkmagenta", "darkolivegreen",
        "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen", "darkslateblue",
        "darkslategrey", "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgrey",
        "dodgerblue", "firebrick", "floralwhite", "forestgreen", "fuchsia", "gainsboro", "ghostwhite",
        "gold", "goldenrod", "green", "greenyellow", "grey", "honeydew", "hotpink", "indianred",
        "indigo", "ivory", "khaki", "lavender", "lavenderblush", "lawngreen", "lemonchiffon",
        "lightblue", "lightcoral", "lightcyan", "lightgoldenrodyellow", "lightgreen", "lightgrey",
        "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategrey",
        "lightsteelblue", "lightyellow", "lime", "limegreen", "linen", "magenta", "maroon",
        "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple", "mediumseagreen",
        "mediumslateblue", "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue",
        "mintcream", "mistyrose", "moccasin", "navajowhite", "navy", "oldlace", "olive", "olivedrab",
        "orange", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise",
        "palevioletred", "papayawhip", "peachpuff", "peru", "pink", "plum", "powderblue", "purple",
        "rebeccapurple", "red", "rosybrown", "royalblue", "saddlebrown", "salmon", "sandybrown",
        "seagreen", "seashell", "sienna", "silver", "skyblue", "slateblue", "slategrey", "snow",
        "springgreen", "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "violet", "wheat",
        "white", "whitesmoke", "yellow", "yellowgreen"};
    return names;
}

bool IsHexDigit(char inCharacter)
{
    return (inCharacter >= '0' && inCharacter <= '9') || (inCharacter >= 'a' && inCharacter <= 'f')
           || (inCharacter >= 'A' && inCharacter <= 'F');
}

int HexValue(char inCharacter)
{
    if (inCharacter >= '0' && inCharacter <= '9')
        return inCharacter - '0';
    if (inCharacter >= 'a' && inCharacter <= 'f')
        return inCharacter - 'a' + 10;
    return inCharacter - 'A' + 10;
}

// The decimal number at the start of the text; the standard conversion's exception when there
// is none.
double ReadDecimal(std::string_view inText)
{
    const std::optional<double> value = ReadLeadingDecimal(inText);
    if (!value)
        throw std::invalid_argument("stod");
    return *value;
}

const std::regex& MixPattern()
{
    static const std::regex pattern(R"(mix\((.*),(.*),([+-]?([0-9]*[.])?[0-9]+)\))", std::regex::ECMAScript);
    return pattern;
}

} // namespace

AColour::AColour()
{
    for (const auto& [name, argb] : kDefaultColours)
        mColours.emplace(name, juce::Colour(argb));
}

AColour::~AColour() = default;

juce::Colour AColour::GetColour(std::string_view inName) const
{
    const auto found = mColours.find(inName);
    if (found != mColours.end())
        return found->second;
    CLog::LogErrorWhereTextAndString("gui", stlutils::FileNameFromPath(__FILE__, "/\\"), __LINE__, "GetColour", "Colour ",
                                     std::string(inName) + " not found.");
    return juce::Colour(0xFFFF0000);
}

void AColour::SetColour(const std::string& inName, juce::Colour inColour)
{
    const auto found = mColours.find(inName);
    if (found == mColours.end())
        VOLMANE_THROW("Colour " + inName + " not defined.");
    found->second = inColour;
}

AColour::ParsedColour AColour::ParseColourText(std::string_view inText)
{
    // 1. A colour name, compared trimmed and in lower case; white is the framework's "not found".
    const juce::String name = juce::String(std::string(inText)).trim().toLowerCase();
    if (ColourNames().count(name.toStdString()) != 0) {
        const juce::Colour named = juce::Colours::findColourForName(name, juce::Colours::white);
        if (named != juce::Colours::white)
            return {named, true};
    }
    // 2. White only in exactly this spelling.
    if (inText == "white")
        return {juce::Colours::white, true};
    // 3. Six (RRGGBB, opaque) or eight (AARRGGBB) hexadecimal digits after "#", "0x" or "0X".
    std::string_view digits = inText;
    if (!digits.empty() && digits.front() == '#')
        digits.remove_prefix(1);
    else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    if ((digits.size() != 6 && digits.size() != 8) || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
        return {};
    uint32_t value = 0;
    for (char c : digits)
        value = (value << 4) | static_cast<uint32_t>(HexValue(c));
    if (digits.size() == 6)
        value |= 0xFF000000u;
    return {juce::Colour(value), true};
}

juce::Colour AColour::ParseColourTextOrThrow(const std::string& inText)
{
    const ParsedColour parsed = ParseColourText(inText);
    if (!parsed.valid)
        VOLMANE_THROW("Attribute color malformed " + inText);
    return parsed.colour;
}

std::optional<juce::Colour> AColour::LookupColourConstant(const BasicShared& inConstants, std::string_view inText)
{
    if (const std::optional<uint32_t> argb = inConstants.FindColourConstant(inText))
        return juce::Colour(*argb);
    return std::nullopt;
}

juce::Colour AColour::ParseColourExpression(const BasicShared& inConstants, const std::string& inText)
{
    if (inText.empty())
        VOLMANE_THROW("Attribute color empty");
    // The mix pattern backtracks over the whole text: a long text is refused before it runs.
    if (inText.size() > kMaxColourTextLength)
        VOLMANE_THROW("Attribute color malformed " + inText.substr(0, 64) + "... (" + std::to_string(inText.size())
                      + " bytes; a colour has at most " + std::to_string(kMaxColourTextLength) + ")");

    if (inText.find("mix") != std::string::npos) {
        std::smatch match;
        if (!std::regex_match(inText, match, MixPattern()))
            VOLMANE_THROW("Attribute color malformed " + inText + ". Expecting color formated as mix(colorA,colorB,amountOfB).");
        const juce::Colour a = ParseColourExpression(inConstants, match[1].str());
        const juce::Colour b = ParseColourExpression(inConstants, match[2].str());
        const double amount = std::clamp(ReadDecimal(match[3].str()), 0.0, 1.0);
        return a.interpolatedWith(b, static_cast<float>(amount));
    }

    if (inText.find('/') != std::string::npos) {
        // Empty pieces (doubled, leading or trailing slashes) are dropped.
        std::vector<std::string> pieces;
        stlutils::SplitString(inText, pieces, "/");
        if (pieces.size() != 2)
            VOLMANE_THROW("Attribute color malformed " + inText + ". Expecting color formated as COLOR_NAME/alpha_value.");
        std::optional<juce::Colour> constant = LookupColourConstant(inConstants, pieces[0]);
        if (!constant)
            constant = LookupColourConstant(inConstants, inConstants.SubstituteConstantsLenient(pieces[0]));
        if (!constant)
            VOLMANE_THROW(pieces[0] + " is not a valid color constant name.");
        const double percentage = std::clamp(ReadDecimal(pieces[1]), 0.0, 100.0);
        const double alpha = std::round(constant->getAlpha() * percentage * 0.01);
        return constant->withAlpha(static_cast<uint8_t>(std::min(alpha, 255.0)));
    }

    if (const std::optional<juce::Colour> constant = LookupColourConstant(inConstants, inText))
        return *constant;
    if (const std::optional<juce::Colour> constant =
            LookupColourConstant(inConstants, inConstants.SubstituteConstantsLenient(inText)))
        return *constant;
    const ParsedColour parsed = ParseColourText(inText);
    if (parsed.valid)
        return parsed.colour;
    return ParseColourTextOrThrow(inConstants.SubstituteConstants(inText));
}

juce::Colour AColour::ColourFromAttribute(const XMLUtils::Attribute* inAttribute, const BasicShared& inConstants)
{
    if (inAttribute == nullptr)
        VOLMANE_THROW("Attribute color empty - should be tested before calling function");
    return ParseColourExpression(inConstants, std::string(XMLUtils::ValueOf(inAttribute)));
}

juce::Colour AColour::GetRequiredColourAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                 const XMLUtils::Node* inStyle,
                                                 const BasicShared& inConstants, std::string_view inContext)
{
    const XMLUtils::Attribute* attribute = XMLUtils::FindAttribute(inName, inNode, inStyle);
    if (attribute == nullptr)
        VOLMANE_THROW(XMLUtils::RequiredAttributeMessage(inContext, inName));
    return ColourFromAttribute(attribute, inConstants);
}

juce::Colour AColour::ParseHexColour(std::string_view inText)
{
    const juce::Colour unset(0x00FFFFFFu);
    size_t i = 0;
    while (i < inText.size() && std::isspace(static_cast<unsigned char>(inText[i])))
        ++i;
    bool negative = false;
    if (i < inText.size() && (inText[i] == '+' || inText[i] == '-')) {
        negative = inText[i] == '-';
        ++i;
    }
    if (i + 2 < inText.size() && inText[i] == '0' && (inText[i + 1] == 'x' || inText[i + 1] == 'X')
        && IsHexDigit(inText[i + 2]))
        i += 2;
    if (i >= inText.size() || !IsHexDigit(inText[i]))
        return unset;
    uint64_t value = 0;
    for (; i < inText.size() && IsHexDigit(inText[i]); ++i) {
        value = (value << 4) | static_cast<uint64_t>(HexValue(inText[i]));
        if (value > 0xFFFFFFFFull)
            return unset;
    }
    const uint32_t argb = static_cast<uint32_t>(value);
    return juce::Colour(negative ? static_cast<uint32_t>(0u - argb) : argb);
}

std::string AColour::HexText(juce::Colour inColour)
{
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(inColour.getARGB()));
    return buffer;
}

} // namespace Volmane::JuceVolmaneLib
