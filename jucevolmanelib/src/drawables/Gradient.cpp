#include "jucevolmanelib/src/drawables/Gradient.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/drawables/AttributeReaders.h"
#include "jucevolmanelib/src/graphics/AColour.h"

namespace Volmane::JuceVolmaneLib {

namespace {

constexpr double kTwoPi = 6.283185307179586;

const char* const kGradientAttributeNames[] = {"gradient-color", "gradient-direction", "gradient-size",
                                               "gradient-type",  "mirror-gradient",    "radial-gradient"};

// The non-empty parts of a text cut at a separator.
std::vector<std::string> SplitNonEmpty(const std::string& inText, const char* inSeparator)
{
    std::vector<std::string> parts;
    stlutils::SplitString(inText, parts, inSeparator);
    return parts;
}

juce::Colour ReadStopColour(const std::string& inText, const BasicShared* inContext)
{
    if (inContext != nullptr)
        return AColour::ParseColourExpression(*inContext, inText);
    return AColour::ParseColourTextOrThrow(inText);
}

// The framework asserts on positions outside 0..1 and then clamps them itself.
void AddStop(juce::ColourGradient& ioGradient, double inPosition, juce::Colour inColour)
{
    ioGradient.addColour(std::clamp(inPosition, 0.0, 1.0), inColour);
}

// atan2(y, x) within about 1e-5 radians and without branches, so that a row of pixels is
// computed several at a time: the sweep needs its angle only to pick one entry of a colour
// table whose entries are at least 1e-3 radians apart.
inline float FastAtan2(float y, float x)
{
    const float ax = std::fabs(x);
    const float ay = std::fabs(y);
    const float larger = std::max(ax, ay);
    const float smaller = std::min(ax, ay);
    const float z = smaller / std::max(larger, 1e-30f);
    const float z2 = z * z;
    float angle = z * (0.99997726f +
                       z2 * (-0.33262347f + z2 * (0.19354346f + z2 * (-0.11643287f + z2 * (0.05265332f + z2 * -0.01172120f)))));
    angle = ay > ax ? 1.57079637f - angle : angle;
    angle = x < 0.0f ? 3.14159274f - angle : angle;
    return y < 0.0f ? -angle : angle;
}

// The sweep of the gradient over the device pixels of an area.
juce::Image RenderSweep(const juce::ColourGradient& inGradient, juce::Rectangle<int> inPixels, float inScale)
{
    juce::HeapBlock<juce::PixelARGB> table;
    const int entries = inGradient.createLookupTable(juce::AffineTransform::scale(inScale), table);
    const juce::Point<float> centre = inGradient.point1 * inScale;
    const juce::Point<float> towards = inGradient.point2 * inScale;
    const float start = FastAtan2(towards.x - centre.x, centre.y - towards.y);
    const float toIndex = static_cast<float>(entries - 1) / static_cast<float>(kTwoPi);
    const int last = entries - 1;

    juce::Image image(juce::Image::ARGB, inPixels.getWidth(), inPixels.getHeight(), false);
    std::vector<float> dx(static_cast<size_t>(inPixels.getWidth()));
    for (int column = 0; column < inPixels.getWidth(); ++column)
        dx[static_cast<size_t>(column)] = static_cast<float>(inPixels.getX() + column) - centre.x;
    std::vector<int> indices(dx.size());
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    const float twoPi = static_cast<float>(kTwoPi);
    for (int row = 0; row < inPixels.getHeight(); ++row) {
        const float dy = centre.y - static_cast<float>(inPixels.getY() + row);
        // The angles of the row first (a loop the compiler can run several pixels wide), then
        // the colours.
        for (size_t i = 0; i < dx.size(); ++i) {
            float a = FastAtan2(dx[i], dy) - start;
            a = a < 0.0f ? a + twoPi : a;
            // a is not negative: adding one half and truncating rounds to nearest.
            const int index = static_cast<int>(a * toIndex + 0.5f);
            indices[i] = index < last ? index : last;
        }
        auto* line = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(row));
        for (size_t i = 0; i < indices.size(); ++i)
            line[i] = table[indices[i]];
    }
    return image;
}

void FillAngular(juce::Graphics& g, const juce::Path& inPath, const juce::ColourGradient& inGradient,
                 AngularSweepCache* ioCache)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale <= 0.0f || !inPath.getBounds().intersects(g.getClipBounds().toFloat()))
        return;
    // The sweep is computed on the device pixel grid, as the framework's own gradients are,
    // over the whole path so that a kept sweep serves every later clip.
    const juce::Rectangle<int> pixels = (inPath.getBounds() * scale).getSmallestIntegerContainer();
    if (pixels.isEmpty())
        return;
    juce::Image image;
    if (ioCache != nullptr && ioCache->image.isValid() && ioCache->pixels == pixels && ioCache->scale == scale &&
        ioCache->gradient == inGradient) {
        image = ioCache->image;
    } else {
        image = RenderSweep(inGradient, pixels, scale);
        if (ioCache != nullptr)
            *ioCache = {image, pixels, scale, inGradient};
    }
    // The image drawn through the path as a clip: covered like any fill, with the image's pixels
    // on the device grid.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(inPath);
    g.setOpacity(1.0f);
    g.drawImageTransformed(image, juce::AffineTransform::translation(static_cast<float>(pixels.getX()),
                                                                     static_cast<float>(pixels.getY()))
                                      .scaled(1.0f / scale));
}

} // namespace

const Gradient& Gradient::Default()
{
    static const Gradient kDefault;
    return kDefault;
}

bool operator!=(const Gradient& inA, const Gradient& inB)
{
    if (inA.x0 != inB.x0 || inA.y0 != inB.y0 || inA.x1 != inB.x1 || inA.y1 != inB.y1 || inA.size != inB.size ||
        inA.mirror != inB.mirror || inA.type != inB.type)
        return true;
    const auto& a = inA.colours;
    const auto& b = inB.colours;
    // A single stop paints at the end point whatever its position.
    if (a.size() == 1 && b.size() == 1)
        return a[0].colour != b[0].colour;
    if (a.size() != b.size())
        return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].colour != b[i].colour)
            return true;
    return false;
}

std::vector<GradientStop> ParseGradientColour(const std::string& inText, const BasicShared* inContext)
{
    std::vector<GradientStop> stops;
    if (inText.empty())
        return stops;
    if (inText.find(';') == std::string::npos) {
        stops.push_back({1.0f, ReadStopColour(inText, inContext)});
        return stops;
    }
    const ArithmeticExpression::NumericConstants none;
    const ArithmeticExpression::NumericConstants& constants = inContext != nullptr ? inContext->GetDoubleConstants() : none;
    for (const std::string& part : SplitNonEmpty(inText, ";")) {
        const size_t comma = part.find(',');
        if (comma == std::string::npos)
            VOLMANE_THROW("Bad syntax for gradient-color attribute. Expected \"rel_pos,color;rel_pos,color;...\"");
        const double position = ArithmeticExpression::Evaluate(std::string_view(part).substr(0, comma), constants);
        stops.push_back({static_cast<float>(position), ReadStopColour(part.substr(comma + 1), inContext)});
    }
    if (stops.size() < 2 || stops.front().position != 0.0f || stops.back().position != 1.0f)
        VOLMANE_THROW("gradient-color attribute malformed. You must define at least 2 positions & colors. First "
                      "position must be 0.0 and last one must be 1.0.");
    return stops;
}

GradientDirection ParseGradientDirection(const std::string& inText, const std::string& inTitle)
{
    if (inText == "up")
        return {0.0f, 1.0f, 0.0f, 0.0f};
    if (inText == "down")
        return {0.0f, 0.0f, 0.0f, 1.0f};
    if (inText == "left")
        return {1.0f, 0.0f, 0.0f, 0.0f};
    if (inText == "right")
        return {0.0f, 0.0f, 1.0f, 0.0f};
    const std::vector<std::string> parts = SplitNonEmpty(inText, ",");
    if (parts.size() != 4)
        VOLMANE_THROW("[Gradient] GradientDirection must explicit x0, y0, x1 & y1 coordinates for component " + inTitle);
    const ArithmeticExpression::NumericConstants none;
    GradientDirection direction{};
    for (size_t i = 0; i < 4; ++i)
        direction[i] = static_cast<float>(ArithmeticExpression::Evaluate(parts[i], none));
    return direction;
}

std::string StopsToText(const std::vector<GradientStop>& inStops)
{
    if (inStops.empty())
        return {};
    if (inStops.size() == 1)
        return AColour::HexText(inStops.front().colour);
    std::string text;
    for (const GradientStop& stop : inStops) {
        if (!text.empty())
            text += ';';
        text += XMLUtils::detail::FormatFixed(stop.position) + "," + AColour::HexText(stop.colour);
    }
    return text;
}

std::string DirectionToText(const Gradient& inGradient)
{
    using XMLUtils::detail::FormatFixed;
    return FormatFixed(inGradient.x0) + "," + FormatFixed(inGradient.y0) + "," + FormatFixed(inGradient.x1) + "," +
           FormatFixed(inGradient.y1);
}

bool HasGradientAttributes(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, const std::string& inPrefix)
{
    for (const char* name : kGradientAttributeNames)
        if (XMLUtils::FindPrefixedAttribute(name, inPrefix, inNode, inStyle) != nullptr)
            return true;
    return false;
}

void ReadGradient(Gradient& ioGradient, const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                  const BasicShared& inContext, const std::string& inTitle, const std::string& inPrefix)
{
    if (auto text = GetOptionalTextAttribute("gradient-color", inNode, inStyle, inContext, inPrefix))
        ioGradient.colours = ParseGradientColour(*text, &inContext);
    ioGradient.size = XMLUtils::GetFloatAttribute(inPrefix + "gradient-size", inNode, inStyle, ioGradient.size,
                                                  &inContext.GetDoubleConstants());
    if (auto mirror = GetOptionalBoolAttribute("mirror-gradient", inNode, inStyle, inContext, inPrefix))
        ioGradient.mirror = *mirror;
    if (auto text = GetOptionalTextAttribute("gradient-direction", inNode, inStyle, inContext, inPrefix))
        ioGradient.SetDirection(ParseGradientDirection(*text, inTitle));
    const std::optional<std::string> type = GetOptionalTextAttribute("gradient-type", inNode, inStyle, inContext, inPrefix);
    if (type && !type->empty()) {
        if (*type == "linear")
            ioGradient.type = GradientType::Linear;
        else if (*type == "radial")
            ioGradient.type = GradientType::Radial;
        else if (*type == "angular")
            ioGradient.type = GradientType::Angular;
        else
            VOLMANE_THROW("Unknown gradient-type value. Authorized values are: linear, radial & angular.");
    } else if (auto radial = GetOptionalBoolAttribute("radial-gradient", inNode, inStyle, inContext, inPrefix)) {
        ioGradient.type = *radial ? GradientType::Radial : GradientType::Linear;
    }
}

std::optional<Gradient> GradientFromXML(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle,
                                        const BasicShared& inContext, const std::string& inPrefix)
{
    if (!HasGradientAttributes(inNode, inStyle, inPrefix))
        return std::nullopt;
    Gradient gradient;
    ReadGradient(gradient, inNode, inStyle, inContext, std::string(), inPrefix);
    return gradient;
}

GradientFill ToColourGradient(const Gradient& inGradient, juce::Rectangle<float> inRect, juce::Colour inFallback)
{
    GradientFill fill;
    fill.type = inGradient.type;
    juce::ColourGradient& result = fill.gradient;
    result.isRadial = inGradient.type == GradientType::Radial;

    std::vector<GradientStop> stops;
    if (inGradient.colours.empty()) {
        stops.push_back({0.0f, inFallback.withMultipliedBrightness(0.9f)});
        stops.push_back({1.0f, inFallback.withMultipliedBrightness(1.1f)});
    } else if (inGradient.colours.size() == 1) {
        stops.push_back({0.0f, inFallback});
        stops.push_back({1.0f, inGradient.colours.front().colour});
    } else {
        stops = inGradient.colours;
    }

    const juce::Point<float> a(inRect.getX() + inRect.getWidth() * inGradient.x0,
                               inRect.getY() + inRect.getHeight() * inGradient.y0);
    const juce::Point<float> b(inRect.getX() + inRect.getWidth() * inGradient.x1,
                               inRect.getY() + inRect.getHeight() * inGradient.y1);
    if (!inGradient.mirror) {
        for (const GradientStop& stop : stops)
            AddStop(result, stop.position, stop.colour);
        result.point1 = b + (a - b) * inGradient.size;
        result.point2 = b;
    } else {
        // Each stop twice, symmetric about the middle, so that the start point A lies midway
        // and carries the first stop's colour.
        for (auto stop = stops.rbegin(); stop != stops.rend(); ++stop) {
            const double half = static_cast<double>(inGradient.size) * (1.0 - stop->position) / 2.0;
            AddStop(result, half, stop->colour);
            AddStop(result, 1.0 - half, stop->colour);
        }
        result.point1 = a * 2.0f - b;
        result.point2 = b;
    }
    return fill;
}

void FillWithGradient(juce::Graphics& g, const juce::Path& inPath, const GradientFill& inFill,
                      AngularSweepCache* ioCache)
{
    if (inPath.isEmpty() || g.getClipBounds().isEmpty())
        return;
    if (inFill.type == GradientType::Angular) {
        FillAngular(g, inPath, inFill.gradient, ioCache);
        return;
    }
    g.setGradientFill(inFill.gradient);
    g.fillPath(inPath);
}

void FillWithGradient(juce::Graphics& g, juce::Rectangle<float> inRect, const GradientFill& inFill,
                      AngularSweepCache* ioCache)
{
    if (inFill.type == GradientType::Angular) {
        juce::Path path;
        path.addRectangle(inRect);
        FillWithGradient(g, path, inFill, ioCache);
        return;
    }
    g.setGradientFill(inFill.gradient);
    g.fillRect(inRect);
}

PartFill::PartFill(bool inUseGradient, const Gradient& inGradient, juce::Rectangle<float> inRect, juce::Colour inColour,
                   AngularSweepCache* ioCache)
    : mUseGradient(inUseGradient), mColour(inColour), mCache(ioCache)
{
    if (mUseGradient)
        mGradient = ToColourGradient(inGradient, inRect, inColour);
}

void PartFill::Fill(juce::Graphics& g, const juce::Path& inPath) const
{
    if (!IsVisible() || inPath.isEmpty() || g.getClipBounds().isEmpty())
        return;
    if (mUseGradient) {
        FillWithGradient(g, inPath, mGradient, mCache);
        return;
    }
    g.setColour(mColour);
    g.fillPath(inPath);
}

void PartFill::Fill(juce::Graphics& g, juce::Rectangle<float> inRect) const
{
    if (!IsVisible())
        return;
    if (mUseGradient) {
        FillWithGradient(g, inRect, mGradient, mCache);
        return;
    }
    g.setColour(mColour);
    g.fillRect(inRect);
}

} // namespace Volmane::JuceVolmaneLib
