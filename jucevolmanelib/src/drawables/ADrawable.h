#pragma once
// The drawing of a GUI component: a background fill, a text, a border stroke and a foreground
// fill, shaped by rounded corners, border sides and a border offset. Every component carries
// one, and a component's description may declare more ("graphics" children: "drawable",
// "line", "drawable-image"). DrawableImage also paints an image of the image cache, stretched
// onto its bounds and clipped to its rounded shape.
//
// Parts follow the composite: setting its parent gives each part the same part of the parent
// composite as parent; its scale provider and repaint handler go to every part; its bounds
// become the parts' reference bounds (so the text part's bounds are relative to the drawable's
// own position, and the text is painted translated by it).
//
// Side and corner flags: top 1, bottom 2, left 4, right 8 (15 all). As "border-style" they
// choose the sides drawn; as "rounded-corners" a corner is rounded when either of its sides is
// in the flags.
//
// Attributes (registry "drawable"): the fill entries with "bg-" and "fg-", the text entries
// unprefixed, the stroke entries with "border-", then "title", "border", "border-style",
// "rounded-corners", "rounded-corners-size", "border-offset", "text", "ellipsize", "text-x",
// "text-y", "text-w", "text-h", "text-color", "text-justify", "text-display",
// "fitted-max-lines", "fitted-horizontal-squeeze", "fontsize", "font", "underline",
// "uppercase".
//
// Painting order: background, text, border, foreground (an image drawable: background, image,
// border, text, foreground).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jucevolmanelib/src/drawables/FilledDrawable.h"
#include "jucevolmanelib/src/drawables/StrokeDrawable.h"
#include "jucevolmanelib/src/drawables/TextDrawable.h"

namespace Volmane::JuceVolmaneLib {

class ADrawable : public IDrawable {
public:
    enum Side : int32_t {
        eTop = 1,
        eBottom = 2,
        eLeft = 4,
        eRight = 8,
        eAllSides = 15,
    };

    explicit ADrawable(std::string inTitle = {}) : IDrawable(std::move(inTitle)) {}
    ~ADrawable() override = default;
    // A deep copy of the parts and attributes, detached: no parent, handler or scale provider.
    ADrawable(const ADrawable&) = default;
    ADrawable& operator=(const ADrawable&) = default;

    const AttributeRegistry& GetAttributes() const override;
    void Paint(juce::Graphics& g) override;
    // The parts (each when the node has an attribute with the part's prefix), the corner,
    // border and text-display attributes, the bounds when asked; with the empty prefix also the
    // unprefixed gradient, "font", "fontsize", "ellipsize", "fitted-max-lines",
    // "fitted-horizontal-squeeze", "underline", "uppercase" and "text-spacing".
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;
    void SetReferenceBounds(juce::Rectangle<float> inReference) override;
    juce::Rectangle<float> SetBounds(juce::Rectangle<float> inBounds) override;
    void SetParent(IDrawable* inParent) override;
    void SetScaleProvider(const IScaleProvider* inProvider) override;
    void SetRepaintHandler(RepaintHandler* inHandler) override;

    // The fill shape.
    virtual DrawableShape GetShape() const { return GetFillShape(); }
    // The fill shape reduced by the border thickness.
    virtual DrawableShape GetInnerShape() const;
    virtual void SetText(const std::string& inText) { mText.SetText(inText); }
    virtual const std::string& GetText() const { return mText.GetText(); }
    virtual void SetTextColour(juce::Colour inColour) { mText.SetColour(inColour); }
    // With inApplySize also the text size: the font's height in points.
    virtual void SetFont(const juce::Font& inFont, bool inApplySize);

    // A number: 1 gives 15, other numbers 0; else 1 to inMaxLetters of a (15), t, b, l, r, in
    // any case. Throws "Bad corner flag for drawable " + name + ": \"" + text + "\"." or
    // "Unknown Corner flag '" + c + "' for drawable " + ... .
    static int32_t GetSidesFromAttribute(const std::string& inText, const std::string& inName, size_t inMaxLetters);

    // The rounded, inset rectangle the background and foreground fill (inRect replaces the
    // bounds when given).
    DrawableShape GetFillShape(std::optional<juce::Rectangle<float>> inRect = std::nullopt) const;
    // The border's path, half the thickness inside the rectangle: closed for all four sides,
    // else the drawn sides only.
    DrawableShape GetBorderShape(std::optional<juce::Rectangle<float>> inRect = std::nullopt,
                                 std::optional<float> inThickness = std::nullopt) const;
    // On, with sides, a positive thickness and something opaque to stroke with.
    bool IsBorderVisible() const;
    // Fills GetShape() in a colour (no gradient); nothing for a transparent colour.
    void FillShapeWithColour(juce::Graphics& g, juce::Colour inColour) const;
    // Strokes the border path computed for the rectangle (the bounds when it is empty) in a
    // colour and thickness, with the border's gradient flag, gradient and dash length.
    void StrokeBorderWithColour(juce::Graphics& g, juce::Colour inColour, float inThickness,
                                juce::Rectangle<float> inRect) const;

    bool HasBorder() const;
    void SetBorder(bool inBorder);
    int32_t GetBorderStyle() const;
    void SetBorderStyle(int32_t inSides);
    int32_t GetRoundedCorners() const;
    void SetRoundedCorners(int32_t inCorners);
    float GetRoundedCornersSize() const;
    void SetRoundedCornersSize(float inSize);
    float GetBorderOffset() const;
    void SetBorderOffset(float inOffset);
    bool IsTextDisplayed() const;
    void SetTextDisplay(bool inDisplay);
    void SetBackgroundColour(juce::Colour inColour) { mBackground.SetColour(inColour); }
    void SetBorderColour(juce::Colour inColour) { mBorder.SetColour(inColour); }

    FilledDrawable& GetBackground() { return mBackground; }
    const FilledDrawable& GetBackground() const { return mBackground; }
    StrokeDrawable& GetBorder() { return mBorder; }
    const StrokeDrawable& GetBorder() const { return mBorder; }
    TextDrawable& GetTextPart() { return mText; }
    const TextDrawable& GetTextPart() const { return mText; }
    FilledDrawable& GetForeground() { return mForeground; }
    const FilledDrawable& GetForeground() const { return mForeground; }
    // The drawable itself or one of its four parts.
    bool IsOwnPart(const IDrawable& inDrawable) const;

    static const AttributeRegistry& GetDrawableAttributes();

protected:
    void PaintBackground(juce::Graphics& g, const DrawableShape& inFill) const { mBackground.FillShape(g, inFill); }
    void PaintText(juce::Graphics& g);
    void PaintBorder(juce::Graphics& g) const;
    void PaintForeground(juce::Graphics& g, const DrawableShape& inFill) const { mForeground.FillShape(g, inFill); }

private:
    FilledDrawable mBackground;
    StrokeDrawable mBorder;
    TextDrawable mText;
    FilledDrawable mForeground;
    std::optional<float> mRoundedCornersSize;
    std::optional<int32_t> mRoundedCorners;
    std::optional<bool> mBorderOn;
    std::optional<bool> mTextDisplay;
    std::optional<float> mBorderOffset;
    std::optional<int32_t> mBorderStyle;
};

class DrawableImage : public ADrawable {
public:
    explicit DrawableImage(std::string inTitle = {}) : ADrawable(std::move(inTitle)) {}
    ~DrawableImage() override = default;
    DrawableImage(const DrawableImage&) = default;
    DrawableImage& operator=(const DrawableImage&) = default;

    void Paint(juce::Graphics& g) override;
    // As a drawable, then "bg-image": an empty text clears the image; a name found in the
    // resources becomes the image; a name not found leaves the image as it was.
    void InitFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const BasicShared& inShared,
                     const std::string& inPrefix, bool inReadBounds) override;

    const std::string& GetImageName() const { return mImageName; }
    void SetImageName(const std::string& inName) { mImageName = inName; }

private:
    void PaintImage(juce::Graphics& g) const;

    std::string mImageName;
};

// One child of a component's "graphics" node: tag "drawable", "line" or "drawable-image", named
// by its "title" (required; constants applied), laid out in the reference (normally the
// component's local bounds) and read with its own bounds. Another tag throws "Unknown drawable
// type : " + tag + " for drawable " + title. The drawable has no parent; the component makes
// itself its repaint handler and keeps it with its extra drawables.
std::unique_ptr<IDrawable> CreateGraphicsDrawable(const XMLUtils::Node* inChild, const XMLUtils::Node* inStyle,
                                                  const BasicShared& inShared, juce::Rectangle<float> inReference);

} // namespace Volmane::JuceVolmaneLib
