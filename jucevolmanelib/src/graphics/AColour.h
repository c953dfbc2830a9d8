#pragma once
// The editor's named UI colours, and the colour grammar of every colour attribute of the GUI
// description.
//
// The registry holds a fixed set of 23 names with default values; the application's
// look-and-feel file may change their values (never add names), and code reads them by name.
//
// The grammar, tried in this order on a colour text T:
//   mix(A,B,amount)      A blended towards B (both colour texts of this grammar) by the amount,
//                        clamped to 0..1; the first comma group is greedy.
//   NAME/percentage      the colour constant NAME with its alpha scaled by the percentage,
//                        clamped to 0..100.
//   otherwise            a colour constant (NAME, ${NAME} or {NAME}, also after text-constant
//                        substitution), a colour name ("red", trimmed and any case; grey
//                        spellings only; "white" only in exactly that spelling) or hexadecimal
//                        RRGGBB / AARRGGBB after an optional "#", "0x" or "0X".
// Texts over 512 bytes are refused before any pattern runs.
//
// Runs on the GUI message thread; only the creation of the instance is locked.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <juce_graphics/juce_graphics.h>

#include "basictools/CSingleton.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib {

class AColour : public CSingleton<AColour> {
public:
    struct ParsedColour {
        juce::Colour colour;
        bool valid = false;
    };

    // Longest colour text the grammar reads.
    static constexpr size_t kMaxColourTextLength = 512;

    AColour();
    ~AColour() override;
    AColour(const AColour&) = delete;
    AColour& operator=(const AColour&) = delete;

    // The current value of a name; an unknown name logs "Colour " + name + " not found." in
    // "gui" and gives opaque red. Never throws.
    juce::Colour GetColour(std::string_view inName) const;
    // Replaces the value of a known name; an unknown name throws "Colour " + name + " not
    // defined." and changes nothing.
    void SetColour(const std::string& inName, juce::Colour inColour);
    // Every name with its current value, in name order.
    const std::map<std::string, juce::Colour, std::less<>>& GetColours() const { return mColours; }

    // A colour name, "white" or hexadecimal; invalid (never thrown) otherwise.
    static ParsedColour ParseColourText(std::string_view inText);
    // The same; invalid text throws "Attribute color malformed " + text.
    static juce::Colour ParseColourTextOrThrow(const std::string& inText);
    // The colour constant a text names (NAME, ${NAME} or {NAME}).
    static std::optional<juce::Colour> LookupColourConstant(const BasicShared& inConstants,
                                                            std::string_view inText);
    // The whole grammar; throws CException for a text it does not read.
    static juce::Colour ParseColourExpression(const BasicShared& inConstants, const std::string& inText);
    // The colour of an optional colour attribute that the caller found; a null attribute throws
    // "Attribute color empty - should be tested before calling function".
    static juce::Colour ColourFromAttribute(const XMLUtils::Attribute* inAttribute,
                                            const BasicShared& inConstants);
    // The colour of a mandatory attribute (on the node, else on its style node); absent: throws
    // [context + ": "] + "Attribute (" + name + ") required not defined".
    static juce::Colour GetRequiredColourAttribute(std::string_view inName, const XMLUtils::Node* inNode,
                                                   const XMLUtils::Node* inStyle,
                                                   const BasicShared& inConstants,
                                                   std::string_view inContext = {});
    // The text read as an unsigned hexadecimal number (leading white space, a sign and "0x"
    // allowed; a minus negates modulo 2^32; reading stops at the first other character) taken as
    // AARRGGBB; transparent white (00FFFFFF) without a digit or beyond 32 bits.
    static juce::Colour ParseHexColour(std::string_view inText);
    // The colour as eight upper-case hexadecimal digits, AARRGGBB, without a prefix: how colour
    // values are shown and written back as text.
    static std::string HexText(juce::Colour inColour);

private:
    std::map<std::string, juce::Colour, std::less<>> mColours;
};

} // namespace Volmane::JuceVolmaneLib
