// The attribute table of every component (read and written by name at run time by dynamic
// lists, animations and component templates), and the copying of drawables.
#include <rapidxml.hpp>

#include "basictools/CException.h"
#include "jucevolmanelib/src/DeclarativeUI/SmartComponent.h"

namespace Volmane::JuceVolmaneLib::DeclarativeUI {

namespace {

using C = SmartComponent;

const juce::Colour kTransparentWhite(SmartComponent::kNoColour);

AttributeDescriptor Int(int32_t inDefault, std::function<int32_t(const C&)> inGet, std::function<void(C&, int32_t)> inSet)
{
    return MakeAttribute<C>(eInt, AttributeValue(inDefault), [inGet](const C& c) { return inGet(c); },
                            [inSet](C& c, const AttributeValue& v) { inSet(c, v.AsInt()); });
}

AttributeDescriptor Bool(bool inDefault, std::function<bool(const C&)> inGet, std::function<void(C&, bool)> inSet)
{
    return MakeAttribute<C>(eBool, AttributeValue(inDefault), [inGet](const C& c) { return inGet(c); },
                            [inSet](C& c, const AttributeValue& v) { inSet(c, v.AsBool()); });
}

AttributeDescriptor Real(double inDefault, std::function<float(const C&)> inGet, std::function<void(C&, float)> inSet)
{
    return MakeAttribute<C>(eDouble, AttributeValue(inDefault), [inGet](const C& c) { return inGet(c); },
                            [inSet](C& c, const AttributeValue& v) { inSet(c, v.AsFloat()); });
}

AttributeDescriptor Colour(std::function<juce::Colour(const C&)> inGet, std::function<void(C&, juce::Colour)> inSet)
{
    return MakeAttribute<C>(eColour, AttributeValue(kTransparentWhite), [inGet](const C& c) { return inGet(c); },
                            [inSet](C& c, const AttributeValue& v) { inSet(c, v.AsColour()); });
}

AttributeDescriptor Text(std::function<std::string(const C&)> inGet, std::function<void(C&, const std::string&)> inSet)
{
    return MakeAttribute<C>(eString, AttributeValue(std::string()), [inGet](const C& c) { return inGet(c); },
                            [inSet](C& c, const AttributeValue& v) { inSet(c, v.AsText()); });
}

// A flex-item field as an int entry.
AttributeDescriptor Flex(int32_t inDefault, int32_t SmartComponent::FlexItem::*inField)
{
    return Int(
        inDefault, [inField](const C& c) { return c.GetFlexItem().*inField; },
        [inField](C& c, int32_t v) { c.GetFlexItem().*inField = v; });
}

bool InterceptsSelf(const C& c)
{
    bool self = true;
    bool children = true;
    c.getInterceptsMouseClicks(self, children);
    return self;
}

bool InterceptsChildren(const C& c)
{
    bool self = true;
    bool children = true;
    c.getInterceptsMouseClicks(self, children);
    return children;
}

} // namespace

void SmartComponent::AddImageAttribute(AttributeRegistry& ioRegistry, const std::string& inName)
{
    AttributeDescriptor descriptor;
    descriptor.type = eString;
    descriptor.defaultValue = AttributeValue(std::string());
    descriptor.getter = [inName](const AttributesHolder& h) {
        return AttributeValue(static_cast<const SmartComponent&>(h).GetImageName(inName));
    };
    descriptor.setter = [inName](AttributesHolder& h, const AttributeValue& v) {
        static_cast<SmartComponent&>(h).SetImageByName(inName, v.AsText(), true);
    };
    descriptor.flags = eAttributeImage;
    ioRegistry.Add(inName, std::move(descriptor));
}

const AttributeRegistry& SmartComponent::GetAttributes() const
{
    return GetSmartComponentAttributes();
}

const AttributeRegistry& SmartComponent::GetSmartComponentAttributes()
{
    static const AttributeRegistry registry = [] {
        AttributeRegistry r("smartcomponent", ADrawable::GetDrawableAttributes());
        r.Merge("hover-", [](AttributesHolder& h) -> AttributesHolder& { return static_cast<C&>(h).mHoverDrawable; },
                ADrawable::GetDrawableAttributes());
        r.Merge("disable-", [](AttributesHolder& h) -> AttributesHolder& { return static_cast<C&>(h).mDisabledDrawable; },
                ADrawable::GetDrawableAttributes());

        AttributeDescriptor title = Text([](const C& c) { return c.getName().toStdString(); },
                                         [](C& c, const std::string& v) {
                                             c.setName(juce::String::fromUTF8(v.c_str()));
                                             c.SetTitle(v);
                                         });
        title.flags = eAttributeNotCopied;
        r.Add("title", std::move(title));
        r.Add("x", Int(0, [](const C& c) { return c.getX(); }, [](C& c, int32_t v) { c.setTopLeftPosition(v, c.getY()); }));
        r.Add("y", Int(0, [](const C& c) { return c.getY(); }, [](C& c, int32_t v) { c.setTopLeftPosition(c.getX(), v); }));
        r.Add("w", Int(0, [](const C& c) { return c.getWidth(); }, [](C& c, int32_t v) { c.SetWidth(v); }));
        r.Add("h", Int(0, [](const C& c) { return c.getHeight(); }, [](C& c, int32_t v) { c.SetHeight(v); }));
        AddImageAttribute(r, "bg-image");
        AddImageAttribute(r, "bg-image-hover");
        AddImageAttribute(r, "disable-bg-image");
        r.Add("bg-image-margin-x", Real(0.0, [](const C& c) { return c.mImageMarginX; },
                                        [](C& c, float v) { c.SetImageMargins(v, c.mImageMarginY); }));
        r.Add("bg-image-margin-y", Real(0.0, [](const C& c) { return c.mImageMarginY; },
                                        [](C& c, float v) { c.SetImageMargins(c.mImageMarginX, v); }));
        r.Add("bg-image-corners", Bool(false, [](const C& c) { return c.mClipImageToShape; },
                                       [](C& c, bool v) { c.mClipImageToShape = v; c.repaint(); }));
        r.Add("hover-color", Colour([](const C& c) { return c.GetHoverColour(); },
                                    [](C& c, juce::Colour v) { c.SetHoverColour(v); }));
        r.Add("disable", Bool(false, [](const C& c) { return !c.isEnabled(); }, [](C& c, bool v) { c.setEnabled(!v); }));
        r.Add("tooltip", Text([](const C& c) { return c.mTooltipText; }, [](C& c, const std::string& v) { c.mTooltipText = v; }));
        r.Add("react-to-mouse-when-disabled", Bool(false, [](const C& c) { return c.mReactToMouseWhenDisabled; },
                                                   [](C& c, bool v) { c.mReactToMouseWhenDisabled = v; }));
        r.Add("bg-disable-color", Colour([](const C& c) { return c.mDisabledDrawable.GetBackground().GetColour(); },
                                         [](C& c, juce::Colour v) { c.mDisabledDrawable.SetBackgroundColour(v); }));
        r.Add("text-disable-color", Colour([](const C& c) { return c.mDisabledDrawable.GetTextPart().GetColour(); },
                                           [](C& c, juce::Colour v) { c.mDisabledDrawable.SetTextColour(v); }));
        r.Add("border-disable-color", Colour([](const C& c) { return c.mDisabledDrawable.GetBorder().GetColour(); },
                                             [](C& c, juce::Colour v) { c.mDisabledDrawable.SetBorderColour(v); }));
        r.Add("url", Text([](const C& c) { return c.mUrl; }, [](C& c, const std::string& v) { c.SetUrl(v); }));
        r.Add("tooltip-delay-ms", Int(350, [](const C& c) { return c.mTooltip.delayMs; },
                                      [](C& c, int32_t v) { c.mTooltip.delayMs = v; }));
        r.Add("check-bounds", Bool(true, [](const C& c) { return c.mCheckBounds; }, [](C& c, bool v) { c.mCheckBounds = v; }));
        r.Add("should-save-bounds", Bool(true, [](const C& c) { return c.ShouldSaveBounds(); },
                                         [](C& c, bool v) { c.SetShouldSaveBounds(v); }));
        r.Add("alpha-hit-test", Bool(true, [](const C& c) { return !c.mAlphaHitTestOff; },
                                     [](C& c, bool v) { c.mAlphaHitTestOff = !v; }));
        r.Add("alpha-hit-test-threshold", Real(64.0 / 255.0, [](const C& c) { return c.mAlphaHitTestThreshold; },
                                               [](C& c, float v) { c.mAlphaHitTestThreshold = v; }));
        r.Add("intercept-mouse", Bool(true, InterceptsSelf,
                                      [](C& c, bool v) { c.setInterceptsMouseClicks(v, InterceptsChildren(c)); }));
        r.Add("allow-click-on-children", Bool(false, InterceptsChildren,
                                              [](C& c, bool v) { c.setInterceptsMouseClicks(InterceptsSelf(c), v); }));
        r.Add("hide", Bool(false, [](const C& c) { return !c.isVisible(); }, [](C& c, bool v) { c.CloseOrOpen(v ? 1 : 0); }));
        r.Add("is-resizing", Bool(true, [](const C& c) { return c.mScalingMode == eScalingProportional; },
                                  [](C& c, bool v) { c.mScalingMode = v ? eScalingProportional : eScalingNone; }));
        r.Add("using-scale", Bool(false, [](const C& c) { return c.mScalingMode == eScalingByScale; },
                                  [](C& c, bool v) {
                                      if (v)
                                          c.mScalingMode = eScalingByScale;
                                  }));
        r.Add("using-desktop-scale", Bool(false, [](const C& c) { return c.mScalingMode == eScalingByDesktopScale; },
                                          [](C& c, bool v) {
                                              if (v)
                                                  c.mScalingMode = eScalingByDesktopScale;
                                          }));
        r.Add("save-buffer-to-image", Bool(false, [](const C& c) { return c.getCachedComponentImage() != nullptr; },
                                           [](C& c, bool v) { c.setBufferedToImage(v); }));
        r.Add("is-opaque", Bool(false, [](const C& c) { return c.isOpaque(); }, [](C& c, bool v) { c.setOpaque(v); }));
        r.Add("fit-height-to-text", Bool(false, [](const C& c) { return c.mFitHeightToText; },
                                         [](C& c, bool v) { c.SetFitHeightToText(v); }));
        r.Add("fit-width-to-text", Bool(false, [](const C& c) { return c.mFitWidthToText; },
                                        [](C& c, bool v) { c.SetFitWidthToText(v); }));
        r.Add("padding-for-fit-to-text", Int(0, [](const C& c) { return c.mFitPadding; },
                                             [](C& c, int32_t v) { c.mFitPadding = v; }));
        r.Add("flex", Flex(-1, &FlexItem::flex));
        r.Add("flex-order", Flex(0, &FlexItem::order));
        r.Add("flex-margin-left", Flex(0, &FlexItem::marginLeft));
        r.Add("flex-margin-right", Flex(0, &FlexItem::marginRight));
        r.Add("flex-margin-top", Flex(0, &FlexItem::marginTop));
        r.Add("flex-margin-bottom", Flex(0, &FlexItem::marginBottom));
        r.Add("min-width", Flex(0, &FlexItem::minWidth));
        r.Add("max-width", Flex(-1, &FlexItem::maxWidth));
        r.Add("min-height", Flex(0, &FlexItem::minHeight));
        r.Add("max-height", Flex(-1, &FlexItem::maxHeight));
        r.Add("align-self", Flex(0, &FlexItem::alignSelf));
        r.Add("force-scale-resize", Bool(true, [](const C& c) { return c.mFlexItem.forceScaleResize; },
                                         [](C& c, bool v) { c.mFlexItem.forceScaleResize = v; }));
        r.Add("bring-to-front-on-click", Bool(false, [](const C& c) { return c.isBroughtToFrontOnMouseClick(); },
                                              [](C& c, bool v) { c.setBroughtToFrontOnMouseClick(v); }));
        r.Add("juceRepaintOnMouseActivity", Bool(false, [](const C& c) { return c.mRepaintOnMouseActivity; },
                                                 [](C& c, bool v) { c.SetRepaintsOnMouseActivity(v); }));
        return r;
    }();
    return registry;
}

juce::Colour SmartComponent::GetHoverColour() const
{
    return mHoverDrawable.GetBackground().GetColour();
}

void SmartComponent::SetHoverColour(juce::Colour inColour)
{
    if (inColour == juce::Colour(kNoColour)) {
        // Unsetting is reading the fill again from a node without its attributes: the hover
        // fill then falls back to the normal-state drawable's.
        static const rapidxml::xml_node<char> empty(rapidxml::node_element);
        const XMLUtils::ConstantTable noConstants;
        mHoverDrawable.GetBackground().InitFromXML(&empty, nullptr, noConstants, "bg-", false);
        SetRepaintsOnMouseActivity(false);
        repaint();
        return;
    }
    mHoverDrawable.SetBackgroundColour(inColour);
    SetRepaintsOnMouseActivity(true);
}

std::unique_ptr<IDrawable> SmartComponent::CopyDrawable(const IDrawable* inSource)
{
    if (inSource == nullptr)
        return nullptr;
    // The copy constructors leave the copy detached: no parent, repaint handler or scale
    // provider of the source.
    if (const auto* image = dynamic_cast<const DrawableImage*>(inSource))
        return std::make_unique<DrawableImage>(*image);
    if (const auto* drawable = dynamic_cast<const ADrawable*>(inSource))
        return std::make_unique<ADrawable>(*drawable);
    if (const auto* line = dynamic_cast<const DrawableLine*>(inSource))
        return std::make_unique<DrawableLine>(*line);
    throw CException("Can't copy drawable " + inSource->GetTitle() + ": Unknown drawable type.",
                     "Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent::CopyDrawable", __LINE__);
}

} // namespace Volmane::JuceVolmaneLib::DeclarativeUI
