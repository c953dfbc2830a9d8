#pragma once
// The editor's look-and-feel: the framework's LookAndFeel_V3 with tunable numbers, icon texts
// and colours read from a "lookandfeel" element, its own drawing of scroll bars, buttons, tick
// boxes, popup menus, comboboxes, bar sliders, window title bars and more, the fonts of the
// editor, and glow drawing for widgets.
//
// The look-and-feel XML (children of "lookandfeel", in document order, each taking effect at
// once):
//   <colour name="..." value="..."/>     a colour of the grammar of AColour, handed to the
//                                        colour callback
//   <constants name="..." value="..."/>  one of the numeric constants below (decimal number at
//                                        the start of the value, 0 when none)
//   <string name="..." value="..."/>     one of the text constants below
//   <user_togglebutton/>                 toggle buttons and tick boxes drawn by this class
//   <xmlfile filename="..."/>            the "lookandfeel" element of another file of the
//                                        resources (a file that is not there is only logged; an
//                                        include of a file already being read is refused)
//
// Numeric constants: "combo-roundedcorner" (5), "combo-two-triangles" (0), "combo-txt-padding"
// (2), "scrollbar-roundedcorner" (0, tenths of the bar's thickness), "scrollbar-thumbindent" (2,
// tenths), "popupmenu-item-height" (32), "popupmenu-rounded-corner-size" (0, fraction of the item
// height). Text constants: "popupmenu-submenu-icon", "popupmenu-tick-icon" (empty: the built-in
// arrow and tick).
//
// Before it goes, a look-and-feel leaves the framework's default, the components it was
// installed on with InstallOn (wherever they are) and every component on the desktop that uses
// it, so that no component uses a deleted look-and-feel. Runs on the GUI message thread.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "jucevolmanelib/src/Utils/XMLUtils.h"

namespace Volmane::JuceVolmaneLib {

class BaseLookAndFeel : public juce::LookAndFeel_V3 {
public:
    using ColourCallback = std::function<void(const std::string& inName, juce::Colour inColour)>;

    // The framework's colour identifier of popup-menu separators (the system's own).
    static constexpr int kPopupMenuSeparatorColourId = 0x2000500;
    // The ten registry colours a look-and-feel file may set, with the framework identifiers each
    // drives.
    static const std::vector<std::pair<std::string, std::vector<int>>>& LookAndFeelColourMap();
    // The framework colours a copy takes from its source, in order.
    static const std::vector<int>& CopiedColourIds();

    explicit BaseLookAndFeel(const std::string& inName);
    // A copy of the source's colours (those of CopiedColourIds; black where the source set
    // none) and, when the source is a BaseLookAndFeel, of its toggle drawing, constants and
    // popup-menu font.
    BaseLookAndFeel(const std::string& inName, const juce::LookAndFeel& inSource);
    ~BaseLookAndFeel() override;
    BaseLookAndFeel(const BaseLookAndFeel&) = delete;
    BaseLookAndFeel& operator=(const BaseLookAndFeel&) = delete;

    // Reads a "lookandfeel" element with this look-and-feel's colour callback (only the ten
    // names of LookAndFeelColourMap; they set this look-and-feel's framework colours). True;
    // a null element changes nothing. Throws CException on bad content; what earlier children
    // changed stays.
    virtual bool InitFromXML(const XMLUtils::Node* inNode, const BasicShared& inConstants);
    // The reader itself, with the given colour callback.
    virtual bool InitFromXML(const XMLUtils::Node* inNode, const BasicShared& inConstants,
                             const ColourCallback& inColourCallback);
    // "fontawesome-webfont.ttf"; a plain font of height 15 when it cannot be loaded.
    virtual juce::Font GetIconFont();
    // "Inter-Regular.ttf" at the height "popupmenu-item-height"; the default font at that height
    // when it cannot be loaded.
    virtual juce::Font GetRegularFont();
    // "Volmane.ttf"; a plain font of height 15 when it cannot be loaded.
    virtual juce::Font GetSymbolFont();
    virtual void SetPopupMenuFont(const juce::Font& inFont);
    // The glow, then the path stroked (mitered, butt ends) in the colour.
    virtual void StrokePathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inStrokeWidth, float inGlowWidth,
                                    juce::Colour inColour);
    // The gradient glow, then the path stroked with the gradient.
    virtual void StrokePathWithGlowGradient(juce::Graphics& g, const juce::Path& inPath, float inStrokeWidth,
                                            float inGlowWidth, const juce::ColourGradient& inGradient);
    // The glow, then the path stroked in the colour with the stroke type.
    virtual void StrokePathTypeWithGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth,
                                        juce::Colour inColour, const juce::PathStrokeType& inStrokeType);
    // The glow, then the path filled in the colour.
    virtual void FillPathWithGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth, juce::Colour inColour);
    // Four strokes (curved joints, rounded ends) of widths glow × 1, 0.8, 0.65, 0.4 with the
    // colour's alpha × 0.02, 0.04, 0.06, 0.1.
    virtual void DrawGlow(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth, juce::Colour inColour);
    // Four strokes of widths glow × 0.4, 0.65, 0.8, 1 filled with the gradient whose stop alphas
    // are multiplied by 0.2, 0.5, 0.6, 0.8 before each stroke, the products accumulating.
    virtual void DrawGlowGradient(juce::Graphics& g, const juce::Path& inPath, float inGlowWidth,
                                  juce::ColourGradient inGradient);
    virtual void InitDefaultColours();

    // Installs this look-and-feel on the component and remembers the component, so that it is
    // taken off again before this look-and-feel goes.
    void InstallOn(juce::Component& inComponent);

    // The popup-menu font: the regular font with its height multiplied by the scale.
    void UpdatePopupMenuFontScale(float inScale);
    // Reads the "lookandfeel" element of the file an "xmlfile" element names.
    void LoadLookAndFeelFile(const XMLUtils::Node* inNode, const BasicShared& inConstants,
                             const ColourCallback& inColourCallback);

    const std::string& GetName() const { return mName; }
    bool UsesFrameworkToggleDrawing() const { return mFrameworkToggleDrawing; }
    // A numeric constant; an unknown key throws "Attribute " + key + " not initialized on
    // lookandfeel CTOR".
    float GetNumericConstant(const std::string& inKey) const;
    // A text constant; an unknown key throws "Attribute " + key + " not initialized on
    // lookandfeel <string>".
    const std::string& GetTextConstant(const std::string& inKey) const;
    const juce::Font& GetStoredPopupMenuFont() const { return mPopupMenuFont; }
    // The three images of the window close button: normal, mouse over, pressed.
    const juce::DrawableText& GetCloseGlyph(int inIndex) const { return *mCloseGlyphs[static_cast<size_t>(inIndex)]; }

    // juce::LookAndFeel_V3 (the drawing of this class; see BaseLookAndFeelDrawing.cpp).
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getMinimumScrollbarThumbSize(juce::ScrollBar&) override;
    int getDefaultScrollbarWidth() override;
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawButtonText(juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                        bool shouldDrawButtonAsDown) override;
    void drawToggleButton(juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                          bool shouldDrawButtonAsDown) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawTextEditorOutline(juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTreeviewPlusMinusBox(juce::Graphics&, const juce::Rectangle<float>& area, juce::Colour backgroundColour,
                                  bool isOpen, bool isMouseOver) override;
    void drawBubble(juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                    const juce::Rectangle<float>& body) override;
    void drawAlertBox(juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                      juce::TextLayout&) override;
    int getAlertBoxWindowFlags() override;
    int getAlertWindowButtonHeight() override;
    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;
    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;
    void positionComboBoxText(juce::ComboBox&, juce::Label&) override;
    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;
    void drawCornerResizer(juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
    void drawTooltip(juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    void InsertDefaultConstants();
    void BuildCloseGlyphs();
    // Clears this look-and-feel from the framework's default, from the components it was
    // installed on and from every component on the desktop that uses it.
    void LeaveUsers();

    bool mFrameworkToggleDrawing = true;
    std::map<std::string, float> mNumericConstants;
    std::map<std::string, std::string> mTextConstants;
    juce::Font mPopupMenuFont;
    std::string mName;
    std::unique_ptr<juce::DrawableText> mCloseGlyphs[3];
    // The canonical paths of the look-and-feel files being read, outermost first.
    std::vector<std::string> mIncludeChain;
    bool mTooltipErrorLogged = false;
    std::vector<juce::Component::SafePointer<juce::Component>> mUsers;
};

// A component's private look-and-feel, owned with the component it is installed on: it is
// taken off that component before it is deleted. The owner calls Reset in its destructor's
// body, while it is still whole (taking a look-and-feel off a component tells the component).
class OwnedLookAndFeel {
public:
    OwnedLookAndFeel() = default;
    ~OwnedLookAndFeel() { Reset(); }
    OwnedLookAndFeel(const OwnedLookAndFeel&) = delete;
    OwnedLookAndFeel& operator=(const OwnedLookAndFeel&) = delete;

    // Installs the look-and-feel on the component (replacing, and deleting, the one held before).
    void Install(juce::Component& inComponent, std::unique_ptr<BaseLookAndFeel> inLookAndFeel);
    // Takes the look-and-feel off its component and deletes it.
    void Reset();
    BaseLookAndFeel* Get() const { return mLookAndFeel.get(); }

private:
    juce::Component::SafePointer<juce::Component> mComponent;
    std::unique_ptr<BaseLookAndFeel> mLookAndFeel;
};

} // namespace Volmane::JuceVolmaneLib
