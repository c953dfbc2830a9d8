#pragma once
// The colour fill a drawable part or a widget uses instead of a plain colour: linear, radial or
// angular (a clockwise conic sweep around a centre). It is read from GUI description
// attributes (P + "gradient-color", "gradient-size", "mirror-gradient", "gradient-direction",
// "gradient-type", "radial-gradient"), compared with a previous value to avoid needless
// repaints, and turned at paint time into a fill for the rectangle being painted.
//
// Points are relative to the painted rectangle (0 = left or top edge, 1 = right or bottom).
// Linear and radial fills are the framework's; the framework has no angular fill, so
// FillWithGradient paints it here, pixel by pixel, from the framework's colour table:
// S = atan2(P2.x - P1.x, P1.y - P2.y) (0 = P2 straight above P1, growing clockwise); a pixel at
// integer column and row (px, py) takes entry round((N - 1) * a / 2pi) of the N-entry table,
// a = atan2(px - P1.x, P1.y - py) - S wrapped into [0, 2pi). The sweep starts at P2's direction
// with the first stop and ends there after a full turn with the last one.
//
// Syntax errors throw CException with the messages of the readers below.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "basictools/BasicShared.h"
#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib {

enum class GradientType : int32_t {
    Linear = 0,
    Radial = 1,
    Angular = 2,
};

struct GradientStop {
    float position = 0.0f; // 0 to 1
    juce::Colour colour;
};

// x0, y0, x1, y1.
using GradientDirection = std::array<float, 4>;

struct Gradient {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 1.0f; // "down"
    std::vector<GradientStop> colours;
    float size = 1.0f;
    bool mirror = false;
    GradientType type = GradientType::Linear;

    void SetDirection(const GradientDirection& inDirection)
    {
        x0 = inDirection[0];
        y0 = inDirection[1];
        x1 = inDirection[2];
        y1 = inDirection[3];
    }
    // The one gradient with the default values, for drawables that fill with a gradient and
    // define none.
    static const Gradient& Default();
};

// Differs in a point, the size, mirror, the type, or the stops: one stop on each side compares
// only the two colours; otherwise the counts and every position and colour must match.
bool operator!=(const Gradient& inA, const Gradient& inB);
inline bool operator==(const Gradient& inA, const Gradient& inB)
{
    return !(inA != inB);
}

// "" for no stops; one colour alone; else the stops as "rel_pos,color;rel_pos,color;...".
// With a context, colours are the description's colour expressions; without one, colour names,
// "white" and hexadecimal forms. Throws "Bad syntax for gradient-color attribute. Expected
// \"rel_pos,color;rel_pos,color;...\"" for a part without a comma, and "gradient-color
// attribute malformed. You must define at least 2 positions & colors. First position must be
// 0.0 and last one must be 1.0." for fewer than two stops or wrong end positions.
std::vector<GradientStop> ParseGradientColour(const std::string& inText, const BasicShared* inContext);
// "up", "down", "left", "right" (exact case), or four comma-separated expressions x0, y0, x1,
// y1; anything else throws "[Gradient] GradientDirection must explicit x0, y0, x1 & y1
// coordinates for component " + title.
GradientDirection ParseGradientDirection(const std::string& inText, const std::string& inTitle);
// The stops as ParseGradientColour reads them: positions with six decimals, colours as
// AARRGGBB in upper case.
std::string StopsToText(const std::vector<GradientStop>& inStops);
// The four coordinates with six decimals, joined by ",".
std::string DirectionToText(const Gradient& inGradient);

// The node (or its style node) has one of the gradient attributes with the prefix.
bool HasGradientAttributes(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const std::string& inPrefix);
// Reads the gradient attributes into ioGradient, keeping the fields whose attribute is absent.
// An unknown "gradient-type" throws "Unknown gradient-type value. Authorized values are:
// linear, radial & angular.".
void ReadGradient(Gradient& ioGradient, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                  const BasicShared& inContext, const std::string& inTitle, const std::string& inPrefix);
// Nothing without gradient attributes; else a default gradient read by ReadGradient, returned
// only once every attribute was read.
std::optional<Gradient> GradientFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                        const BasicShared& inContext, const std::string& inPrefix);

// A gradient placed on a rectangle: the framework's gradient (points and stops; isRadial for a
// radial one) with its kind.
struct GradientFill {
    juce::ColourGradient gradient;
    GradientType type = GradientType::Linear;
};

// The fill of the gradient on the rectangle. No stops: the fallback colour from 90 % to 110 %
// of its brightness; one stop: from the fallback colour to the stop's.
GradientFill ToColourGradient(const Gradient& inGradient, juce::Rectangle<float> inRect, juce::Colour inFallback);

// The last angular sweep a drawable part painted: computing one costs an arctangent per pixel,
// so a part that paints the same gradient over the same pixels again reuses it.
struct AngularSweepCache {
    juce::Image image;
    juce::Rectangle<int> pixels;
    float scale = 0.0f;
    juce::ColourGradient gradient;
};

// Fills the path (in the context's current coordinates) with the gradient; an angular sweep is
// kept in and reused from the cache when one is given.
void FillWithGradient(juce::Graphics& g, const juce::Path& inPath, const GradientFill& inFill,
                      AngularSweepCache* ioCache = nullptr);
void FillWithGradient(juce::Graphics& g, juce::Rectangle<float> inRect, const GradientFill& inFill,
                      AngularSweepCache* ioCache = nullptr);

// What a drawable part fills with: its colour, or its gradient placed on the shape's rectangle
// with the colour as fallback. A transparent colour without gradient fills nothing.
class PartFill {
public:
    PartFill(bool inUseGradient, const Gradient& inGradient, juce::Rectangle<float> inRect, juce::Colour inColour,
             AngularSweepCache* ioCache = nullptr);

    bool IsVisible() const { return mUseGradient || mColour.getAlpha() != 0; }
    // Nothing for an empty path or an empty clip.
    void Fill(juce::Graphics& g, const juce::Path& inPath) const;
    void Fill(juce::Graphics& g, juce::Rectangle<float> inRect) const;

private:
    bool mUseGradient;
    juce::Colour mColour;
    GradientFill mGradient;
    AngularSweepCache* mCache;
};

} // namespace Volmane::JuceVolmaneLib
