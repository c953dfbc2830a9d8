#include "jucevolmanelib/src/graphics/BaseLookAndFeel.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/AFont.h"
#include "jucevolmanelib/src/graphics/TextChecks.h"

namespace Volmane::JuceVolmaneLib {

namespace {

// U+E905 of the symbol font: the close glyph.
const char* const kCloseGlyph = "\xee\xa4\x85";

// The alpha of the colour multiplied by the factor, rounded, at most 255.
juce::Colour ScaleAlpha(juce::Colour inColour, double inFactor)
{
    const double alpha = std::round(inColour.getAlpha() * inFactor);
    return inColour.withAlpha(static_cast<uint8_t>(std::clamp(alpha, 0.0, 255.0)));
}

// Red, green and blue multiplied by the factor and truncated; alpha unchanged.
juce::Colour ScaleRgb(juce::Colour inColour, float inFactor)
{
    return juce::Colour(static_cast<uint8_t>(inColour.getRed() * inFactor), static_cast<uint8_t>(inColour.getGreen() * inFactor),
                        static_cast<uint8_t>(inColour.getBlue() * inFactor), inColour.getAlpha());
}

} // namespace

const std::vector<std::pair<std::string, std::vector<int>>>& BaseLookAndFeel::LookAndFeelColourMap()
{
    static const std::vector<std::pair<std::string, std::vector<int>>> map = {
        {"popupmenu-bg", {juce::PopupMenu::backgroundColourId}},
        {"popupmenu-text", {juce::PopupMenu::textColourId}},
        {"popupmenu-active-bg", {juce::PopupMenu::highlightedBackgroundColourId}},
        {"popupmenu-active-text", {juce::PopupMenu::highlightedTextColourId}},
        {"popupmenu-header-color", {juce::PopupMenu::headerTextColourId}},
        {"popupmenu-separator-color", {kPopupMenuSeparatorColourId}},
        {"scrollbar-bg", {juce::ScrollBar::backgroundColourId}},
        {"scrollbar-thumb", {juce::ScrollBar::thumbColourId}},
        {"combobox-bg", {juce::ComboBox::backgroundColourId}},
        {"combobox-text", {juce::ComboBox::textColourId, juce::ComboBox::buttonColourId, juce::ComboBox::arrowColourId}},
    };
    return map;
}

const std::vector<int>& BaseLookAndFeel::CopiedColourIds()
{
    static const std::vector<int> ids = {
        juce::PopupMenu::backgroundColourId, juce::PopupMenu::headerTextColourId, juce::PopupMenu::textColourId,
        juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::highlightedTextColourId,
        juce::ScrollBar::backgroundColourId, juce::ScrollBar::thumbColourId, juce::TextButton::buttonColourId,
        juce::TextButton::textColourOffId, juce::TextButton::textColourOnId, juce::ComboBox::outlineColourId,
        juce::ComboBox::backgroundColourId, juce::ComboBox::textColourId, juce::ComboBox::buttonColourId,
        juce::ComboBox::arrowColourId, juce::Label::textColourId, juce::TextEditor::backgroundColourId,
        juce::TextEditor::outlineColourId, juce::TextEditor::focusedOutlineColourId, juce::TextEditor::shadowColourId,
        juce::TextEditor::highlightColourId, juce::TextEditor::highlightedTextColourId, juce::TextEditor::textColourId,
        juce::CaretComponent::caretColourId, juce::TooltipWindow::backgroundColourId, juce::TooltipWindow::textColourId,
        juce::TooltipWindow::outlineColourId, juce::Slider::textBoxOutlineColourId,
    };
    return ids;
}

BaseLookAndFeel::BaseLookAndFeel(const std::string& inName) : mName(inName)
{
    setUsingNativeAlertWindows(true);
    BaseLookAndFeel::InitDefaultColours();
    InsertDefaultConstants();
    BuildCloseGlyphs();
}

BaseLookAndFeel::BaseLookAndFeel(const std::string& inName, const juce::LookAndFeel& inSource) : BaseLookAndFeel(inName)
{
    for (const int id : CopiedColourIds())
        // The framework answers black (and asserts) for a colour the source never set.
        setColour(id, inSource.isColourSpecified(id) ? inSource.findColour(id) : juce::Colours::black);
    if (const auto* source = dynamic_cast<const BaseLookAndFeel*>(&inSource)) {
        mFrameworkToggleDrawing = source->mFrameworkToggleDrawing;
        mNumericConstants = source->mNumericConstants;
        mTextConstants = source->mTextConstants;
        mPopupMenuFont = source->mPopupMenuFont;
    }
}

BaseLookAndFeel::~BaseLookAndFeel()
{
    LeaveUsers();
}

void BaseLookAndFeel::LeaveUsers()
{
    // Without a message manager the framework is shut down and nothing uses a look-and-feel.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
    for (juce::Component::SafePointer<juce::Component>& user : mUsers)
        if (user != nullptr && &user->getLookAndFeel() == this)
            user->setLookAndFeel(nullptr);
    mUsers.clear();
    // Parents first: a child that still finds this look-and-feel then holds it itself.
    std::function<void(juce::Component&)> leave = [this, &leave](juce::Component& inComponent) {
        if (&inComponent.getLookAndFeel() == this)
            inComponent.setLookAndFeel(nullptr);
        for (juce::Component* child : inComponent.getChildren())
            leave(*child);
    };
    juce::Desktop& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (juce::Component* component = desktop.getComponent(i))
            leave(*component);
}

void BaseLookAndFeel::InstallOn(juce::Component& inComponent)
{
    mUsers.erase(std::remove_if(mUsers.begin(), mUsers.end(),
                                [&inComponent](const juce::Component::SafePointer<juce::Component>& inUser) {
                                    return inUser == nullptr || inUser.getComponent() == &inComponent;
                                }),
                 mUsers.end());
    mUsers.emplace_back(&inComponent);
    inComponent.setLookAndFeel(this);
}

void BaseLookAndFeel::InsertDefaultConstants()
{
    mNumericConstants = {
        {"combo-roundedcorner", 5.0f},
        {"combo-two-triangles", 0.0f},
        {"combo-txt-padding", 2.0f},
        {"scrollbar-roundedcorner", 0.0f},
        {"scrollbar-thumbindent", 2.0f},
        {"popupmenu-item-height", 32.0f},
        {"popupmenu-rounded-corner-size", 0.0f},
    };
    mTextConstants = {{"popupmenu-submenu-icon", ""}, {"popupmenu-tick-icon", ""}};
}

void BaseLookAndFeel::BuildCloseGlyphs()
{
    const juce::Font symbols = GetSymbolFont();
    const juce::Colour colours[3] = {juce::Colours::white, ScaleRgb(juce::Colours::white, 1.0f / 1.3f),
                                     ScaleRgb(juce::Colours::white, 1.0f / 1.6f)};
    for (size_t i = 0; i < 3; ++i) {
        auto glyph = std::make_unique<juce::DrawableText>();
        glyph->setText(juce::String::fromUTF8(kCloseGlyph));
        glyph->setFont(symbols, false);
        glyph->setBoundingBox(juce::Parallelogram<float>(juce::Rectangle<float>(0.0f, 0.0f, 60.0f, 60.0f)));
        glyph->setFontHeight(60.0f);
        glyph->setColour(colours[i]);
        mCloseGlyphs[i] = std::move(glyph);
    }
}

void BaseLookAndFeel::InitDefaultColours()
{
    const AColour& registry = *AColour::GetInstance();
    setColour(juce::PopupMenu::backgroundColourId, registry.GetColour("popupmenu-bg"));
    setColour(juce::PopupMenu::headerTextColourId, registry.GetColour("popupmenu-header-color"));
    setColour(juce::PopupMenu::textColourId, registry.GetColour("popupmenu-text"));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, registry.GetColour("popupmenu-active-bg"));
    setColour(juce::PopupMenu::highlightedTextColourId, registry.GetColour("popupmenu-active-text"));
    setColour(kPopupMenuSeparatorColourId, registry.GetColour("popupmenu-separator-color"));
    setColour(juce::ScrollBar::backgroundColourId, registry.GetColour("scrollbar-bg"));
    setColour(juce::ScrollBar::thumbColourId, registry.GetColour("scrollbar-thumb"));

    setColour(juce::TextButton::buttonColourId, juce::Colour(0xFF111111));
    setColour(juce::TextButton::textColourOffId, juce::Colour(0xFFFFFFFF));
    setColour(juce::TextButton::textColourOnId, juce::Colour(0xFF99B9E7));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0x00000000));
    setColour(juce::Label::textColourId, juce::Colour(0xFFD3D3D3));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xFF000000));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xFF808080));
    setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xFFD3D3D3));
    setColour(juce::TextEditor::shadowColourId, juce::Colour(0xFF555555));
    setColour(juce::TextEditor::highlightColourId, juce::Colour(0xFFFFFFFF));
    setColour(juce::TextEditor::highlightedTextColourId, juce::Colour(0xFF000000));
    setColour(juce::TextEditor::textColourId, juce::Colour(0xFFFFFFFF));
    setColour(juce::CaretComponent::caretColourId, juce::Colour(0xFFFFFFFF));
    setColour(juce::TooltipWindow::backgroundColourId, juce::Colour(0xFF103D6A));
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xFFD3D3D3));
    setColour(juce::TooltipWindow::outlineColourId, juce::Colour(0xFF9AE6FF));
    setColour(juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000));
}

float BaseLookAndFeel::GetNumericConstant(const std::string& inKey) const
{
    const auto found = mNumericConstants.find(inKey);
    if (found == mNumericConstants.end())
        VOLMANE_THROW("Attribute " + inKey + " not initialized on lookandfeel CTOR");
    return found->second;
}

const std::string& BaseLookAndFeel::GetTextConstant(const std::string& inKey) const
{
    const auto found = mTextConstants.find(inKey);
    if (found == mTextConstants.end())
        VOLMANE_THROW("Attribute " + inKey + " not initialized on lookandfeel <string>");
    return found->second;
}

bool BaseLookAndFeel::InitFromXML(const XMLUtils::Node* inNode, const BasicShared& inConstants)
{
    return InitFromXML(inNode, inConstants, [this](const std::string& inName, juce::Colour inColour) {
        for (const auto& [name, ids] : LookAndFeelColourMap()) {
            if (name == inName) {
                for (const int id : ids)
                    setColour(id, inColour);
                return;
            }
        }
        VOLMANE_THROW("Colour " + inName + " is not a part of the colors available for look'n'feel customization.");
    });
}

bool BaseLookAndFeel::InitFromXML(const XMLUtils::Node* inNode, const BasicShared& inConstants,
                                  const ColourCallback& inColourCallback)
{
    if (inNode == nullptr)
        return true;
    for (const XMLUtils::Node* child = inNode->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element)
            continue;
        const std::string_view element = XMLUtils::NameOf(child);
        if (element == "colour") {
            const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
            inColourCallback(name, AColour::GetRequiredColourAttribute("value", child, nullptr, inConstants));
        } else if (element == "constants") {
            const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
            const std::string value = XMLUtils::GetRequiredAttributeValue("value", child);
            const auto found = mNumericConstants.find(name);
            if (found == mNumericConstants.end())
                VOLMANE_THROW("Attribute " + name + " not initialized on lookandfeel CTOR");
            found->second = static_cast<float>(ReadLeadingDecimal(value).value_or(0.0));
        } else if (element == "string") {
            const std::string name = XMLUtils::GetRequiredAttributeValue("name", child);
            const std::string value = XMLUtils::GetRequiredAttributeValue("value", child);
            const auto found = mTextConstants.find(name);
            if (found == mTextConstants.end())
                VOLMANE_THROW("Attribute " + name + " not initialized on lookandfeel <string>");
            found->second = value;
        } else if (element == "user_togglebutton") {
            mFrameworkToggleDrawing = false;
        } else if (element == "xmlfile") {
            LoadLookAndFeelFile(child, inConstants, inColourCallback);
        } else {
            VOLMANE_THROW("[XML] Invalid Node in LookAndFeel: " + std::string(element));
        }
    }
    return true;
}

void BaseLookAndFeel::LoadLookAndFeelFile(const XMLUtils::Node* inNode, const BasicShared& inConstants,
                                          const ColourCallback& inColourCallback)
{
    const std::string relative = XMLUtils::GetRequiredAttribute(inConstants, "filename", inNode);
    Resources* resources = Resources::GetInstance();
    resources->Initialise();
    std::string folder;
    const bool found = resources->FindFile(relative, folder, false);
    const std::string path = found ? folder + relative : std::string();
    VLOG("gui", LOG_INFO, "Read xmlfilecomponent " << path);
    if (!found)
        return;

    // A file that includes itself, directly or through others, would be read without end.
    std::error_code error;
    const std::string canonical = std::filesystem::weakly_canonical(path, error).string();
    if (std::find(mIncludeChain.begin(), mIncludeChain.end(), canonical) != mIncludeChain.end())
        VOLMANE_THROW("[XML] Cyclic xmlfile include in LookAndFeel: " + path);
    mIncludeChain.push_back(canonical);
    struct PopOnExit {
        std::vector<std::string>& chain;
        ~PopOnExit() { chain.pop_back(); }
    } popOnExit{mIncludeChain};

    xml_tools::Document document;
    std::string text;
    xml_tools::ParseFile(path, document, text);
    const XMLUtils::Node* root = document.first_node("rootnode");
    if (root == nullptr)
        VOLMANE_THROW("Node (rootnode in file " + path + ") required not defined ");
    if (const XMLUtils::Node* lookAndFeel = root->first_node("lookandfeel"))
        InitFromXML(lookAndFeel, inConstants, ColourCallback(inColourCallback));
}

// The font service's font of the name, or the fallback (the failure logged) when it cannot load.
static juce::Font FontOr(const std::string& inName, const juce::Font& inFallback)
{
    try {
        return AFont::GetInstance()->GetFont(inName);
    } catch (const std::exception& e) {
        VLOG("description", LOG_ERROR, e.what());
        return inFallback;
    }
}

juce::Font BaseLookAndFeel::GetIconFont()
{
    return FontOr("fontawesome-webfont.ttf", juce::Font(15.0f));
}

juce::Font BaseLookAndFeel::GetRegularFont()
{
    const float height = GetNumericConstant("popupmenu-item-height");
    juce::Font font = FontOr("Inter-Regular.ttf", juce::Font());
    font.setHeight(height);
    return font;
}

juce::Font BaseLookAndFeel::GetSymbolFont()
{
    return FontOr("Volmane.ttf", juce::Font(15.0f));
}

void BaseLookAndFeel::SetPopupMenuFont(const juce::Font& inFont)
{
    if (inFont == mPopupMenuFont)
        return;
    mPopupMenuFont = inFont;
}

void BaseLookAndFeel::UpdatePopupMenuFontScale(float inScale)
{
    juce::Font font = GetRegularFont();
    font.setHeight(font.getHeight() * inScale);
    SetPopupMenuFont(font);
}

void BaseLookAndFeel::DrawGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth, juce::Colour inColour)
{
    static constexpr float kWidths[4] = {1.0f, 0.8f, 0.65f, 0.4f};
    static constexpr double kAlphas[4] = {0.02, 0.04, 0.06, 0.1};
    for (int i = 0; i < 4; ++i) {
        g.setColour(ScaleAlpha(inColour, kAlphas[i]));
        g.strokePath(inPath, juce::PathStrokeType(inGlowWidth * kWidths[i], juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

void BaseLookAndFeel::DrawGlowGradient(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth,
                                       juce::ColourGradient inGradient)
{
    static constexpr float kWidths[4] = {0.4f, 0.65f, 0.8f, 1.0f};
    static constexpr double kAlphas[4] = {0.2, 0.5, 0.6, 0.8};
    for (int i = 0; i < 4; ++i) {
        for (int stop = 0; stop < inGradient.getNumColours(); ++stop)
            inGradient.setColour(stop, ScaleAlpha(inGradient.getColour(stop), kAlphas[i]));
        g.setGradientFill(inGradient);
        g.strokePath(inPath, juce::PathStrokeType(inGlowWidth * kWidths[i], juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
    }
}

void BaseLookAndFeel::StrokePathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inStrokeWidth,
                                         float inGlowWidth, juce::Colour inColour)
{
    DrawGlow(g, inPath, inGlowWidth, inColour);
    g.setColour(inColour);
    g.strokePath(inPath, juce::PathStrokeType(inStrokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void BaseLookAndFeel::StrokePathWithGlowGradient(juce::Graphics& g, const juce::Path& inPath, float inStrokeWidth,
                                                 float inGlowWidth, const juce::ColourGradient& inGradient)
{
    DrawGlowGradient(g, inPath, inGlowWidth, inGradient);
    g.setGradientFill(inGradient);
    g.strokePath(inPath, juce::PathStrokeType(inStrokeWidth, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void BaseLookAndFeel::StrokePathTypeWithGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth,
                                             juce::Colour inColour, const juce::PathStrokeType& inStrokeType)
{
    DrawGlow(g, inPath, inGlowWidth, inColour);
    g.setColour(inColour);
    g.strokePath(inPath, inStrokeType);
}

void BaseLookAndFeel::FillPathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth, juce::Colour inColour)
{
    DrawGlow(g, inPath, inGlowWidth, inColour);
    g.setColour(inColour);
    g.fillPath(inPath);
}

void OwnedLookAndFeel::Install(juce::Component& inComponent, std::unique_ptr<BaseLookAndFeel> inLookAndFeel)
{
    Reset();
    mComponent = &inComponent;
    mLookAndFeel = std::move(inLookAndFeel);
    if (mLookAndFeel != nullptr)
        mLookAndFeel->InstallOn(inComponent);
}

void OwnedLookAndFeel::Reset()
{
    if (mComponent != nullptr && mLookAndFeel != nullptr && &mComponent->getLookAndFeel() == mLookAndFeel.get())
        mComponent->setLookAndFeel(nullptr);
    mComponent = nullptr;
    mLookAndFeel.reset();
}

} // namespace Volmane::JuceVolmaneLib
