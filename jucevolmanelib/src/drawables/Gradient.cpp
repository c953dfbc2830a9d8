#include "jucevolmanelib/src/drawables/Gradient.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::string ColourText(juce::Colour inColour)
{
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08X", static_cast<unsigned>(inColour.getARGB()));
    return buffer;
}

// The framework asserts on positions outside 0..1 and then clamps them itself.
void AddStop(juce::ColourGradient& ioGradient, double inPosition, juce::Colour inColour)
{
    ioGradient.addColour(std::clamp(inPosition, 0.0, 1.0), inColour);
}

void FillAngular(juce::Graphics& g, const juce::Path& inPath, const juce::ColourGradient& inGradient)
{
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const juce::Rectangle<float> area = inPath.getBounds().getIntersection(g.getClipBounds().toFloat());
    if (area.isEmpty() || scale <= 0.0f)
        return;
    // The sweep is computed on the device pixel grid, as the framework's own gradients are.
    const juce::Rectangle<int> pixels = (area * scale).getSmallestIntegerContainer();
    juce::HeapBlock<juce::PixelARGB> table;
    const int entries = inGradient.createLookupTable(juce::AffineTransform::scale(scale), table);
    const juce::Point<double> centre = (inGradient.point1 * scale).toDouble();
    const juce::Point<double> towards = (inGradient.point2 * scale).toDouble();
    const double start = std::atan2(towards.x - centre.x, centre.y - towards.y);
    const double toIndex = static_cast<double>(entries - 1) / kTwoPi;

    juce::Image image(juce::Image::ARGB, pixels.getWidth(), pixels.getHeight(), false);
    {
        const juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < pixels.getHeight(); ++row) {
            const double dy = centre.y - static_cast<double>(pixels.getY() + row);
            auto* line = reinterpret_cast<juce::PixelARGB*>(data.getLinePointer(row));
            for (int column = 0; column < pixels.getWidth(); ++column) {
                double a = std::atan2(static_cast<double>(pixels.getX() + column) - centre.x, dy) - start;
                if (a < 0.0)
                    a += kTwoPi;
                const long index = std::clamp(std::lround(a * toIndex), 0L, static_cast<long>(entries - 1));
                line[column] = table[index];
            }
        }
    }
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
        return ColourText(inStops.front().colour);
    std::string text;
    for (const GradientStop& stop : inStops) {
        if (!text.empty())
            text += ';';
        text += XMLUtils::detail::FormatFixed(stop.position) + "," + ColourText(stop.colour);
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

void FillWithGradient(juce::Graphics& g, const juce::Path& inPath, const GradientFill& inFill)
{
    if (inPath.isEmpty() || g.getClipBounds().isEmpty())
        return;
    if (inFill.type == GradientType::Angular) {
        FillAngular(g, inPath, inFill.gradient);
        return;
    }
    g.setGradientFill(inFill.gradient);
    g.fillPath(inPath);
}

void FillWithGradient(juce::Graphics& g, juce::Rectangle<float> inRect, const GradientFill& inFill)
{
    if (inFill.type == GradientType::Angular) {
        juce::Path path;
        path.addRectangle(inRect);
        FillWithGradient(g, path, inFill);
        return;
    }
    g.setGradientFill(inFill.gradient);
    g.fillRect(inRect);
}

PartFill::PartFill(bool inUseGradient, const Gradient& inGradient, juce::Rectangle<float> inRect, juce::Colour inColour)
    : mUseGradient(inUseGradient), mColour(inColour)
{
    if (mUseGradient)
        mGradient = ToColourGradient(inGradient, inRect, inColour);
}

void PartFill::Fill(juce::Graphics& g, const juce::Path& inPath) const
{
    if (!IsVisible() || inPath.isEmpty() || g.getClipBounds().isEmpty())
        return;
    if (mUseGradient) {
        FillWithGradient(g, inPath, mGradient);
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
        FillWithGradient(g, inRect, mGradient);
        return;
    }
    g.setColour(mColour);
    g.fillRect(inRect);
}

} // namespace Volmane::JuceVolmaneLib
