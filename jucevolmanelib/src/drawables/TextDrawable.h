#pragma once
// One text painted inside its bounds: font and size, colour, justification, case, single-line,
// multi-line or fitted layout with an optional "..." cut, rotation, horizontal mirroring,
// underline, character spacing and a soft glow. Every composite drawable owns one as its text
// part, and widgets measure and paint their labels through it. Nothing is cached: the layout is
// made again at every paint and every measure.
//
// Texts are UTF-8; every cut happens between whole characters (glyphs), and a text that is not
// valid UTF-8 is shown with replacement characters instead of being misread. Case changes
// touch only the ASCII letters.
//
// Attributes (registry "text-drawable"): "text", "text-ellipsize", "text-font" (exchanged as a
// font name), "text-fontsize" (a length), "text-color", "text-justify" (the framework's flags;
// 36 = centred), "text-rotate" (radians), "text-rotate-style" (0 centre, 1 top-left),
// "text-multiline" and "text-fitted" (views of the layout mode), "text-fitted-max-lines",
// "text-fitted-max-amount", "text-auto-reduce-fontsize", "text-uppercase", "text-lowercase" and
// "text-titlecase" (views of the case), "text-char-spacing", "text-glow", "text-underline",
// "text-flip-horizontally".
#include <cstdint>
#include <optional>
#include <string>

#include "jucevolmanelib/src/drawables/IDrawable.h"

namespace Volmane::JuceVolmaneLib {

class TextDrawable : public IDrawable {
public:
    enum LayoutMode : int32_t {
        eSingleLine = 0,
        eMultiLine = 1,
        eFitted = 2,
    };
    enum Case : int32_t {
        eAsWritten = 0,
        eUpperCase = 1,
        eLowerCase = 2,
        eTitleCase = 3,
    };
    static constexpr int32_t kCentred = 36;

    explicit TextDrawable(std::string inTitle = {}) : IDrawable(std::move(inTitle)) {}
    ~TextDrawable() override = default;
    TextDrawable(const TextDrawable&) = default;
    TextDrawable& operator=(const TextDrawable&) = default;

    const AttributeRegistry& GetAttributes() const override;
    void Paint(juce::Graphics& g) override;
    // prefix + each text attribute (absent: unset, except where the text says unchanged), then,
    // with inReadBounds, the bounds from prefix + "text-x", "text-y", "text-w", "text-h".
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;

    // The resolved font at the resolved size, with the spacing as extra kerning and the
    // underline.
    juce::Font GetEffectiveFont() const;
    // The resolved text after the case change.
    std::string GetDisplayedText() const;
    // Empty text, a size not above 0 or a transparent colour.
    bool IsInvisible() const;
    // Lays the text out in the bounds as the layout mode says.
    void LayoutText(juce::GlyphArrangement& ioGlyphs, const std::string& inText, bool inAllowEllipsis) const;
    // The laid-out text's box, whitespace included; (0, 0, 0, 0) for an empty text.
    juce::Rectangle<float> GetTextBounds(const std::string& inText, bool inAllowEllipsis) const;

    // A number (decimal, "0x" hexadecimal, leading-zero octal) is taken as the flags; else one
    // or two of the letters l, r, j (horizontal), t, b (vertical) and c, any case, with the
    // missing axis centred.
    static int32_t GetJustificationFromAttribute(const std::string& inText, const std::string& inName);
    // The case change of the ASCII letters, byte by byte.
    static std::string ApplyCase(const std::string& inText, int32_t inCase);

    const std::string& GetText() const;
    void SetText(const std::string& inText);
    bool IsEllipsized() const;
    void SetEllipsize(bool inEllipsize);
    juce::Font GetFont() const;
    void SetFont(const juce::Font& inFont);
    float GetFontSize() const;
    void SetFontSize(float inSize);
    juce::Colour GetColour() const;
    juce::Colour& GetColour(juce::Colour& outColour) const { return outColour = GetColour(); }
    bool HasOwnColour() const { return mColour.has_value(); }
    void SetColour(juce::Colour inColour);
    int32_t GetJustification() const;
    void SetJustification(int32_t inFlags);
    float GetRotation() const;
    void SetRotation(float inRadians);
    int32_t GetRotationStyle() const;
    void SetRotationStyle(int32_t inStyle);
    int32_t GetLayoutMode() const;
    void SetLayoutMode(int32_t inMode);
    int32_t GetFittedMaxLines() const;
    void SetFittedMaxLines(int32_t inLines);
    float GetFittedMaxAmount() const;
    void SetFittedMaxAmount(float inAmount);
    bool IsAutoReduceFontSize() const;
    void SetAutoReduceFontSize(bool inReduce);
    int32_t GetCase() const;
    void SetCase(int32_t inCase);
    float GetCharSpacing() const;
    void SetCharSpacing(float inSpacing);
    bool IsGlow() const;
    void SetGlow(bool inGlow);
    bool IsUnderlined() const;
    void SetUnderline(bool inUnderline);
    bool IsFlippedHorizontally() const;
    void SetFlipHorizontally(bool inFlip);

    static const AttributeRegistry& GetTextAttributes();

private:
    void LayoutMultiLine(juce::GlyphArrangement& ioGlyphs, const juce::String& inText, const juce::Font& inFont,
                         juce::Rectangle<float> inArea, int32_t inJustification, bool inEllipsis) const;

    std::optional<std::string> mText;
    std::optional<bool> mEllipsize;
    std::optional<juce::Font> mFont;
    std::optional<float> mFontSize;
    std::optional<bool> mUnderline;
    std::optional<bool> mFlipHorizontally;
    std::optional<float> mCharSpacing;
    std::optional<juce::Colour> mColour;
    std::optional<bool> mGlow;
    std::optional<int32_t> mJustification;
    std::optional<int32_t> mCase;
    std::optional<float> mRotation;
    std::optional<int32_t> mRotationStyle;
    std::optional<int32_t> mLayoutMode;
    std::optional<int32_t> mFittedMaxLines;
    std::optional<float> mFittedMaxAmount;
    std::optional<bool> mAutoReduceFontSize;
};

// The text as the framework's string; invalid UTF-8 sequences become replacement characters.
juce::String ToDisplayString(const std::string& inText);

} // namespace Volmane::JuceVolmaneLib
