// The attributes every component element of a GUI description may carry, read in one fixed
// order: where the component lies and how large it is, its drawables, how it looks and behaves,
// its look-and-feel and effects, the class's own attributes, and its extra drawables.
#include <cmath>
#include <cstdlib>
#include <locale>
#include <map>
#include <sstream>

#include "basictools/CException.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilderUtils.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/TextChecks.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

// A plain number, read as far as it goes ("1/2" reads 1, text without a number 0), with a
// point for decimals whatever the host's locale says.
double PlainNumber(const std::string& inText)
{
    std::istringstream in(inText);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return in.fail() ? 0.0 : value;
}

using XMLUtils::Attribute;
using XMLUtils::Node;

constexpr double kUnset = -1.0;
constexpr const char* kPreviousConstants[] = {"PXB", "PXE", "PXC", "PYB", "PYE", "PYC"};

// "%f" whatever the process locale: a host may have chosen one with a decimal comma.
std::string Fixed(double inValue)
{
    return XMLUtils::detail::FormatFixed(inValue);
}

const std::map<std::string, int32_t>& AlignSelfKeywords()
{
    static const std::map<std::string, int32_t> keywords = {
        {"auto-align", 0}, {"flex-start", 1}, {"flex-end", 2}, {"center", 3}, {"stretch", 4},
    };
    return keywords;
}

// What the readers of one node share: the node, its style, the registry and the title.
struct Reader {
    const Node* node;
    const Node* style;
    SShared& shared;
    std::string title;

    const Attribute* Find(std::string_view inName) const { return XMLUtils::FindAttribute(inName, node, style); }
    bool Has(std::string_view inName) const { return Find(inName) != nullptr; }
    std::string Raw(std::string_view inName) const { return XMLUtils::GetAttributeValueOr(inName, node, style, {}); }
    // The value with the string constants applied.
    std::string Text(std::string_view inName) const { return shared.SubstituteConstants(Raw(inName)); }
    // The expression as written, evaluated over the double constants.
    double Number(std::string_view inName) const
    {
        return ArithmeticExpression::Evaluate(Raw(inName), shared.GetDoubleConstants());
    }
    bool PlainBool(std::string_view inName, bool inDefault) const
    {
        return XMLUtils::GetBoolAttributeOr(inName, node, style, inDefault);
    }
    bool ConstantBool(std::string_view inName, bool inDefault) const
    {
        return XMLUtils::GetBoolConstantAttributeOr(inName, node, style, inDefault, &shared.GetDoubleConstants());
    }
    int32_t Int(std::string_view inName, int32_t inDefault) const
    {
        return XMLUtils::GetIntAttribute(inName, node, style, inDefault, &shared.GetDoubleConstants());
    }
    float Float(std::string_view inName, float inDefault) const
    {
        return XMLUtils::GetFloatAttribute(inName, node, style, inDefault, &shared.GetDoubleConstants());
    }
    juce::Colour Colour(std::string_view inName) const { return AColour::ColourFromAttribute(Find(inName), shared); }
    // A list of numbers: the value substituted, split at ",", each part evaluated; empty when
    // absent.
    std::vector<double> NumberList(std::string_view inName) const
    {
        std::vector<double> values;
        for (const std::string& part : shared.GetListAttribute(inName, node, style, ","))
            values.push_back(ArithmeticExpression::Evaluate(part, shared.GetDoubleConstants()));
        return values;
    }
};

double ConstantOrZero(const SShared& inShared, const std::string& inName)
{
    const auto& constants = inShared.GetDoubleConstants();
    const auto found = constants.find(inName);
    return found != constants.end() ? found->second : 0.0;
}

} // namespace

// --- Flex items ----------------------------------------------------------------------------------

void SmartComponent::GetFlexItemAttributes(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, SShared& inShared)
{
    const auto* parent = dynamic_cast<const SmartComponent*>(getParentComponent());
    if (parent == nullptr || !parent->IsFlexContainer())
        return;
    const Reader r{inNode, inStyle, inShared, getName().toStdString()};
    FlexItem item;
    item.order = r.Int("flex-order", 0);
    item.flex = r.Int("flex", -1);
    item.minWidth = r.Int("min-width", 0);
    item.maxWidth = r.Int("max-width", -1);
    item.minHeight = r.Int("min-height", 0);
    item.maxHeight = r.Int("max-height", -1);
    item.marginLeft = r.Int("flex-margin-left", 0);
    item.marginRight = r.Int("flex-margin-right", 0);
    item.marginTop = r.Int("flex-margin-top", 0);
    item.marginBottom = r.Int("flex-margin-bottom", 0);
    item.forceScaleResize = r.ConstantBool("force-scale-resize", true);
    const std::string align = r.Has("align-self") ? r.Text("align-self") : std::string("auto-align");
    const auto found = AlignSelfKeywords().find(align);
    if (found == AlignSelfKeywords().end())
        VOLMANE_THROW(align + ": '" + align + "' doesn't exist.");
    item.alignSelf = found->second;
    mFlexItem = item;
}

// --- Look-and-feel -----------------------------------------------------------------------------------

void SmartComponent::ReadLookAndFeel(const XMLUtils::Node* inNode, const XMLUtils::Node* inStyle, SShared& inShared)
{
    auto childNamed = [](const Node* inParent) -> const Node* {
        if (inParent == nullptr)
            return nullptr;
        for (const Node* child = inParent->first_node(); child != nullptr; child = child->next_sibling())
            if (child->type() == rapidxml::node_element && XMLUtils::NameOf(child) == "lookandfeel")
                return child;
        return nullptr;
    };
    const Node* element = childNamed(inNode);
    if (element == nullptr)
        element = childNamed(inStyle);
    if (element == nullptr)
        return;
    // Made from the look-and-feel in effect (the nearest set on the component or an ancestor,
    // else the framework's default) before the previous own one goes.
    auto lookAndFeel = std::make_unique<BaseLookAndFeel>(getName().toStdString(), getLookAndFeel());
    lookAndFeel->InitFromXML(element, inShared);
    mLookAndFeel.Install(*this, std::move(lookAndFeel));
}

// --- The attribute reading ------------------------------------------------------------------------

void SmartComponent::GetSmartComponentAttribute(const XMLUtils::Node* inNode, SmartComponent* inComponent,
                                                SShared& inShared)
{
    if (inComponent == nullptr)
        VOLMANE_THROW("No component to read the attributes of");
    SmartComponent& c = *inComponent;
    const std::string title = c.getName().toStdString();

    // 1. The predefined style.
    const Node* style = inShared.GetNodeStyle(inNode);
    const Reader r{inNode, style, inShared, title};

    // 2. Reference geometry.
    juce::Component* parent = c.getParentComponent();
    auto* smartParent = dynamic_cast<SmartComponent*>(parent);
    if (parent != nullptr) {
        inShared.SetDoubleConstant("PW", parent->getWidth());
        inShared.SetDoubleConstant("PH", parent->getHeight());
    }
    if (smartParent != nullptr && smartParent->GetChildCount() > 0) {
        const SmartComponent* previous = smartParent->FindChildComponent(smartParent->GetLastChildTitle(), false, 0);
        if (previous == nullptr)
            VOLMANE_THROW("Error when getting previous component of component " + title);
        const int x = previous->getX();
        const int y = previous->getY();
        const int w = previous->getWidth();
        const int h = previous->getHeight();
        inShared.SetDoubleConstant("PXB", x);
        inShared.SetDoubleConstant("PXE", x + w);
        inShared.SetDoubleConstant("PXC", x + w / 2);
        inShared.SetDoubleConstant("PYB", y);
        inShared.SetDoubleConstant("PYE", y + h);
        inShared.SetDoubleConstant("PYC", y + h / 2);
    }

    // 3. Flex items.
    c.GetFlexItemAttributes(inNode, style, inShared);

    // 4. Default size, and the background image.
    double x = kUnset;
    double y = kUnset;
    double defaultWidth = kUnset;
    double defaultHeight = kUnset;
    if (!r.Has("bg-image")) {
        defaultWidth = c.getWidth();
        defaultHeight = c.getHeight();
    } else {
        const std::string value = r.Text("bg-image");
        if (!c.SetImageByName("bg-image", value, true))
            VOLMANE_THROW("Can't find background image " + r.Raw("bg-image") + " for component " + title);
        c.SizeToImage("bg-image");
        c.SetImageByName("bg-image-hover", value, true);
        if (value.size() >= 4 && value.compare(value.size() - 4, 4, ".svg") == 0) {
            if (const std::shared_ptr<juce::Drawable> svg =
                    VolmaneImageManager::GetInstance()->GetDrawable(c.GetImageName("bg-image"))) {
                const juce::Rectangle<float> bounds = svg->getDrawableBounds();
                defaultWidth = bounds.getWidth();
                defaultHeight = bounds.getHeight();
            }
        } else {
            int width = 0;
            int height = 0;
            if (c.GetImageSizeFromAttribute("bg-image", width, height)) {
                defaultWidth = width;
                defaultHeight = height;
            }
        }
    }
    const double imageWidth = defaultWidth;
    const double imageHeight = defaultHeight;

    // 5. Relative position after the previous component.
    const bool offsetX = r.Has("offset-x");
    const bool offsetY = r.Has("offset-y");
    if (offsetX || offsetY) {
        const double pxb = ConstantOrZero(inShared, "PXB");
        const double pxe = ConstantOrZero(inShared, "PXE");
        const double pyb = ConstantOrZero(inShared, "PYB");
        const double pye = ConstantOrZero(inShared, "PYE");
        x = offsetX ? pxe + r.Number("offset-x") : pxb;
        y = offsetY ? pye + r.Number("offset-y") : pyb;
        defaultWidth = pxe - pxb;
        defaultHeight = pye - pyb;
    }

    // 6. Centring and absolute position.
    const bool centredX = r.Has("center-x") && !offsetX && !r.Has("x");
    const bool centredY = r.Has("center-y") && !offsetY && !r.Has("y");
    if (centredX)
        x = r.Number("center-x");
    if (centredY)
        y = r.Number("center-y");
    if (x == kUnset && !r.Has("x"))
        VOLMANE_THROW(XMLUtils::RequiredAttributeMessage(title, "x"));
    if (r.Has("x"))
        x = r.Number("x");
    if (y == kUnset && !r.Has("y"))
        VOLMANE_THROW(XMLUtils::RequiredAttributeMessage(title, "y"));
    if (r.Has("y"))
        y = r.Number("y");

    // 7. Size.
    const double pw = ConstantOrZero(inShared, "PW");
    const double ph = ConstantOrZero(inShared, "PH");
    inShared.SetDoubleConstant("FILL", centredX ? 2.0 * std::min(x, pw - x) : pw - x);
    double width = defaultWidth;
    bool widthByScale = false;
    if (defaultWidth == kUnset && !r.Has("w"))
        VOLMANE_THROW(XMLUtils::RequiredAttributeMessage(title, "w"));
    if (r.Has("w")) {
        if (r.Raw("w") == "scale")
            widthByScale = true;
        else
            width = r.Number("w");
    }
    inShared.SetDoubleConstant("FILL", centredY ? 2.0 * std::min(y, ph - y) : ph - y);
    const bool imageSized = imageWidth > 0.0 && imageHeight > 0.0;
    const std::string onlyWithImage = title + ": 'scale' is available only when using an image to deduce the size.";
    double height = defaultHeight;
    if (defaultHeight == kUnset && !r.Has("h"))
        VOLMANE_THROW(XMLUtils::RequiredAttributeMessage(title, "h"));
    if (r.Has("h") && r.Raw("h") == "scale") {
        if (!imageSized)
            VOLMANE_THROW(onlyWithImage);
        if (widthByScale)
            VOLMANE_THROW(title + ": can't use 'scale' for both w and h.");
        height = imageHeight * width / imageWidth;
    } else if (r.Has("h")) {
        height = r.Number("h");
    }
    if (height <= 0.0)
        VOLMANE_THROW("Height is negative or null for component " + title + " (h=" + Fixed(height) + ")");
    if (widthByScale) {
        if (!imageSized)
            VOLMANE_THROW(onlyWithImage);
        width = imageWidth * height / imageHeight;
    }
    if (width <= 0.0)
        VOLMANE_THROW("Width is negative or null for component " + title + " (w=" + Fixed(width) + ")");
    if (centredX)
        x -= width / 2.0;
    if (centredY)
        y -= height / 2.0;

    // 8. Flags.
    if (r.Has("check-bounds"))
        c.mCheckBounds = r.PlainBool("check-bounds", true);
    if (r.Has("should-save-bounds"))
        c.SetShouldSaveBounds(r.PlainBool("should-save-bounds", true));

    // 9. Scaling mode.
    if (r.Has("is-resizing") || r.Has("using-desktop-scale") || r.Has("using-scale")) {
        const bool desktop = r.PlainBool("using-desktop-scale", false);
        const bool scale = r.ConstantBool("using-scale", false);
        if (scale && desktop)
            VOLMANE_THROW(title + ": Can't use both 'using-scale' and 'using-desktop-scale'");
        if (scale)
            c.mScalingMode = eScalingByScale;
        else if (desktop)
            c.mScalingMode = eScalingByDesktopScale;
        else if (r.Has("is-resizing") && r.Number("is-resizing") > 0.0)
            c.mScalingMode = eScalingProportional;
        else
            c.mScalingMode = eScalingNone;
    }

    // 10. Buffering and opacity.
    if (r.Has("save-buffer-to-image"))
        c.setBufferedToImage(r.PlainBool("save-buffer-to-image", false));
    if (r.Has("is-opaque"))
        c.setOpaque(r.PlainBool("is-opaque", false));

    // 11. Bounds check.
    if (inShared.mCheckBounds && c.mCheckBounds && parent != nullptr) {
        if (x < 0.0)
            VOLMANE_THROW("Position X is negative for component " + title + " (x=" + Fixed(x) + ")");
        if (y < 0.0)
            VOLMANE_THROW("Position Y is negative for component " + title + " (y=" + Fixed(y) + ")");
        if (x + width > parent->getWidth())
            VOLMANE_THROW("Horizontal Bounds Failure: " + title + " (x:" + Fixed(x) + ",w:" + Fixed(width) +
                          ",right:" + Fixed(x + width) + ")" + " Parent : " + parent->getName().toStdString() +
                          " (w:" + std::to_string(parent->getWidth()) + ")" + "\n");
        if (y + height > parent->getHeight())
            VOLMANE_THROW("Vertical Bounds Failure: " + title + " (y:" + Fixed(y) + ",h:" + Fixed(height) +
                          ",bot:" + Fixed(y + height) + ")" + " Parent : " + parent->getName().toStdString() +
                          " (h:" + std::to_string(parent->getHeight()) + ")" + "\n");
    }

    // 12. The bounds.
    const juce::Rectangle<int> bounds(XMLUtils::TruncateToInt32(x, "x"), XMLUtils::TruncateToInt32(y, "y"),
                                      XMLUtils::TruncateToInt32(width, "w"), XMLUtils::TruncateToInt32(height, "h"));
    c.mInitialBounds = bounds;
    c.setBounds(bounds);
    inShared.SetDoubleConstant("THIS_W", c.getWidth());
    inShared.SetDoubleConstant("THIS_H", c.getHeight());

    // 13. The component's own drawable and its state drawables.
    c.UpdateDrawableBounds();
    c.ADrawable::InitFromXML(inNode, style, inShared, std::string(), false);
    if (XMLUtils::HasAttributeWithPrefix("hover-", inNode, style)) {
        c.mHoverDrawable.InitFromXML(inNode, style, inShared, "hover-", false);
        c.SetRepaintsOnMouseActivity(true);
    }
    if (XMLUtils::HasAttributeWithPrefix("disable-", inNode, style))
        c.mDisabledDrawable.InitFromXML(inNode, style, inShared, "disable-", false);

    // 14. Excluded region.
    if (r.Has("excluded-region")) {
        const std::vector<std::string> parts = r.shared.GetListAttribute("excluded-region", r.node, r.style, ",");
        if (parts.size() != 4)
            VOLMANE_THROW("Excluded region must explicit x, y, w & h coordinates for component " + title);
        const auto& constants = inShared.GetDoubleConstants();
        const double rw = ArithmeticExpression::Evaluate(parts[2], constants);
        const double rh = ArithmeticExpression::Evaluate(parts[3], constants);
        const double rx = parts[0] == "c" ? (width - rw) * 0.5 : ArithmeticExpression::Evaluate(parts[0], constants);
        const double ry = parts[1] == "c" ? (height - rh) * 0.5 : ArithmeticExpression::Evaluate(parts[1], constants);
        c.mExcludedRegion = {static_cast<float>(rx / width), static_cast<float>(ry / height),
                             static_cast<float>(rw / width), static_cast<float>(rh / height)};
    }

    // 15. Extended painting bounds.
    if (r.Has("extend-painting-bounds-by")) {
        const std::vector<double> ltrb = r.NumberList("extend-painting-bounds-by");
        if (!ltrb.empty()) {
            if (ltrb.size() != 4)
                VOLMANE_THROW("Extended painting bounds must explicit l, t, r & b offsets for component " + title);
            c.SetExtendedPaintingBounds({-ltrb[0] / width, -ltrb[1] / height, (width + ltrb[0] + ltrb[2]) / width,
                                         (height + ltrb[1] + ltrb[3]) / height});
        }
    }

    // 16. Mouse, images, colours, tooltips, visibility, clipping, noise and text fitting.
    if (r.Has("alpha-hit-test"))
        c.mAlphaHitTestOff = !r.PlainBool("alpha-hit-test", true);
    if (r.Has("alpha-hit-test-threshold"))
        c.mAlphaHitTestThreshold = static_cast<float>(PlainNumber(r.Raw("alpha-hit-test-threshold")));
    if (r.Has("intercept-mouse") && !r.ConstantBool("intercept-mouse", true))
        c.setInterceptsMouseClicks(false, r.ConstantBool("allow-click-on-children", false));
    const char* hoverKey = r.Has("hover-bg-image") ? "hover-bg-image" : (r.Has("bg-image-hover") ? "bg-image-hover" : nullptr);
    if (hoverKey != nullptr && !c.SetImageByName("bg-image-hover", r.Text(hoverKey), true))
        VOLMANE_THROW("Can't find background image hover " + r.Raw(hoverKey) + " for component " + title);
    c.mClipImageToShape = r.ConstantBool("bg-image-corners", false);
    if (const float margin = r.Float("bg-image-margin-x", 0.0f); margin < static_cast<float>(width))
        c.mImageMarginX = margin;
    if (const float margin = r.Float("bg-image-margin-y", 0.0f); margin < static_cast<float>(height))
        c.mImageMarginY = margin;
    if (r.Has("hover-color"))
        c.mHoverDrawable.SetBackgroundColour(r.Colour("hover-color"));
    if (r.Has("bg-disable-color"))
        c.mDisabledDrawable.SetBackgroundColour(r.Colour("bg-disable-color"));
    if (r.Has("text-disable-color"))
        c.mDisabledDrawable.SetTextColour(r.Colour("text-disable-color"));
    if (r.Has("border-disable-color"))
        c.mDisabledDrawable.SetBorderColour(r.Colour("border-disable-color"));
    if (r.Has("disable-color"))
        c.mDisableColour = r.Colour("disable-color");
    if (r.Has("opengl-overlay-color"))
        c.mOpenGLOverlayColour = r.Colour("opengl-overlay-color");
    if (r.Has("disable"))
        c.setEnabled(!XMLUtils::ParseBoolAttribute(r.Find("disable"), XMLUtils::NameOf(inNode), inShared));
    if (r.Has("react-to-mouse-when-disabled"))
        c.mReactToMouseWhenDisabled = r.ConstantBool("react-to-mouse-when-disabled", false);
    if (r.Has("url"))
        c.SetUrl(r.Text("url"));
    c.SetRotation(r.Float("rotate", 0.0f));
    if (r.Has("tooltip"))
        c.mTooltipText = r.Text("tooltip");
    c.mTooltip.delayMs = r.Int("tooltip-delay-ms", 350);
    c.mTooltip.offsetX = r.Int("tooltip-offset-x", 1);
    c.mTooltip.offsetXLeft = r.Int("tooltip-offset-x-left", 1);
    c.mTooltip.offsetY = r.Int("tooltip-offset-y", 1);
    c.mTooltip.onLeft = r.ConstantBool("tooltip-on-left", false);
    if (r.Has("tooltip-container")) {
        const std::string container = r.Text("tooltip-container");
        SmartComponent* found = inShared.FindComponent(container);
        if (found == nullptr)
            VOLMANE_THROW("The tooltip container " + container + " has not been found.");
        c.mTooltipContainer = found;
    }
    if (r.Has("hide") && static_cast<float>(r.Number("hide")) > 0.0f)
        c.Close();
    if (r.PlainBool("clip-children", false)) {
        if (r.Has("excluded-region"))
            VOLMANE_THROW(title + ": excluded-region and clip-children are incompatible");
        c.SetClipChildren(true, r.PlainBool("clip-inside-borders", false));
    } else {
        c.mClipChildren = false;
    }
    c.setBroughtToFrontOnMouseClick(r.PlainBool("bring-to-front-on-click", false));
    if (inShared.mHosted && r.PlainBool("hide-if-hosted", false))
        c.Close();
    if (inShared.mHosted && r.PlainBool("disable-if-hosted", false))
        c.setEnabled(false);
    if (r.ConstantBool("bg-noise", false)) {
        c.mNoiseTextureOn = true;
        c.SetImageByName("bg-noise-texture", XMLUtils::GetRequiredAttribute(inShared, "bg-noise-texture", inNode, style),
                         true);
        c.mNoiseTextureAlpha = r.Float("bg-noise-alpha", 1.0f);
    }
    const bool fitHeight = r.ConstantBool("fit-height-to-text", false);
    const bool fitWidth = r.ConstantBool("fit-width-to-text", false);
    const bool multiLine = c.GetTextPart().GetLayoutMode() == TextDrawable::eMultiLine;
    if (fitHeight && fitWidth)
        VOLMANE_THROW(title + ": fit-height-to-text and fit-width-to-text are incompatible");
    if (fitHeight) {
        if (c.GetTextPart().IsEllipsized())
            VOLMANE_THROW(title + ": fit-height-to-text=\"1\" is not compatible with ellipsize=\"1\"");
        c.SetFitHeightToText(true);
        if (multiLine) {
            c.mFitPadding = r.Int("padding-for-fit-to-text", 0);
            c.FitHeightToText(c.GetText(), 0);
        }
    } else if (fitWidth) {
        if (multiLine)
            VOLMANE_THROW(title + ": fit-width-to-text and text-multiline are incompatible");
        c.SetFitWidthToText(true);
        c.mFitPadding = r.Int("padding-for-fit-to-text", 0);
        c.FitWidthToText();
    }

    // 17. Popup position.
    if (r.Has("popup-position")) {
        const std::string value = r.Text("popup-position");
        if (!value.empty()) {
            std::vector<std::string> parts;
            stlutils::SplitString(value, parts, ",");
            if (parts.size() != 2)
                VOLMANE_THROW("Poupup position must be defined as a string \"x,y\" for component " + title);
            if (!IsIntegerText(parts[0]) || !IsIntegerText(parts[1]))
                VOLMANE_THROW("x and y position for popup must be integers for component " + title);
            c.mPopupPosition = {std::stoi(parts[0]), std::stoi(parts[1])};
        }
    }

    // 18. Own look-and-feel and effects.
    c.ReadLookAndFeel(inNode, style, inShared);
    if (std::unique_ptr<ComponentFXStack> effects = ComponentFXStack::CreateFromXML(c, inNode, style, inShared)) {
        c.mEffects = std::move(effects);
        c.UpdatePaintingClip();
    }

    // 19. The class's own attributes.
    c.ReadSpecificAttributes(inNode, style, inShared);

    // 20.
    inShared.RemoveDoubleConstant("THIS_W");
    inShared.RemoveDoubleConstant("THIS_H");

    // 21. Extra drawables, sized against the component.
    const Node* graphics = nullptr;
    for (const Node* child = inNode->first_node(); child != nullptr; child = child->next_sibling())
        if (child->type() == rapidxml::node_element && XMLUtils::NameOf(child) == "graphics") {
            graphics = child;
            break;
        }
    if (graphics == nullptr)
        return;
    inShared.SetDoubleConstant("PW", width);
    inShared.SetDoubleConstant("PH", height);
    for (const char* name : kPreviousConstants)
        inShared.RemoveDoubleConstant(name);
    inShared.RemoveDoubleConstant("FILL");
    const juce::Rectangle<float> reference = c.getLocalBounds().toFloat();
    for (const Node* child = graphics->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        std::unique_ptr<IDrawable> drawable =
            CreateGraphicsDrawable(child, inShared.GetNodeStyle(child), inShared, reference);
        drawable->SetRepaintHandler(&c);
        drawable->SetScaleProvider(c.FindScaleProvider());
        c.mExtraDrawables.push_back(std::move(drawable));
    }
}

void SmartComponent::SetClipChildren(bool inClip, bool inInsideBorders)
{
    mClipChildren = inClip;
    if (inClip)
        mClipInsideBorders = inInsideBorders;
    repaint();
}

void SmartComponent::SetImageMargins(float inX, float inY)
{
    mImageMarginX = inX;
    mImageMarginY = inY;
    repaint();
}

void SmartComponent::SetNoiseTexture(bool inOn, float inAlpha)
{
    mNoiseTextureOn = inOn;
    mNoiseTextureAlpha = inAlpha;
    repaint();
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
