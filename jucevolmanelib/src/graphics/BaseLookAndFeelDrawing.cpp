// What BaseLookAndFeel draws in place of the framework: scroll bars, buttons, tick boxes,
// text-editor outlines, tree-view boxes, bubbles, popup menus and menu bars, comboboxes, the bar
// slider, the corner resizer, window title bars and close buttons.
#include <algorithm>
#include <cmath>

#include "basictools/CLog.h"
#include "jucevolmanelib/src/graphics/AColour.h"
#include "jucevolmanelib/src/graphics/BaseLookAndFeel.h"

namespace Volmane::JuceVolmaneLib {

void BaseLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& inScrollBar, int x, int y, int width, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool, bool)
{
    const float thickness = static_cast<float>(isScrollbarVertical ? width : height);
    const float indent = thickness * GetNumericConstant("scrollbar-thumbindent") * 0.1f;
    const float corner = GetNumericConstant("scrollbar-roundedcorner");
    const float trackCorner = thickness * corner * 0.1f;
    const float thumbCorner = (thickness - 2.0f * indent) * corner * 0.1f;

    juce::Path track, thumb;
    if (thumbSize > 0) {
        track.addRoundedRectangle(static_cast<float>(x), static_cast<float>(y), static_cast<float>(width),
                                  static_cast<float>(height), trackCorner);
        if (isScrollbarVertical)
            thumb.addRoundedRectangle(x + indent, thumbStartPosition + indent, width - 2.0f * indent,
                                      thumbSize - 2.0f * indent, thumbCorner);
        else
            thumb.addRoundedRectangle(thumbStartPosition + indent, y + indent, thumbSize - 2.0f * indent,
                                      height - 2.0f * indent, thumbCorner);
    }
    const juce::Colour background = inScrollBar.findColour(juce::ScrollBar::backgroundColourId);
    if (background.getAlpha() != 0) {
        g.setColour(background);
        g.fillPath(track);
    }
    g.setColour(inScrollBar.findColour(juce::ScrollBar::thumbColourId));
    g.fillPath(thumb);
}

int BaseLookAndFeel::getMinimumScrollbarThumbSize(juce::ScrollBar& inScrollBar)
{
    return std::min(inScrollBar.getHeight(), 2 * inScrollBar.getWidth());
}

int BaseLookAndFeel::getDefaultScrollbarWidth()
{
    return 5;
}

void BaseLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& inButton, const juce::Colour&,
                                           bool shouldDrawButtonAsHighlighted, bool)
{
    const float width = static_cast<float>(inButton.getWidth());
    const float height = static_cast<float>(inButton.getHeight());
    g.setColour(juce::Colour(shouldDrawButtonAsHighlighted ? 0xFF111116u : 0xFF1B1B20u));
    g.fillRoundedRectangle(1.0f, 1.0f, width - 2.0f, height - 2.0f, 2.0f);
    if (shouldDrawButtonAsHighlighted) {
        g.setColour(juce::Colour(0xFF00BCFAu));
        g.drawRoundedRectangle(0.0f, 0.0f, width, height, 1.0f, 1.0f);
    }
    g.setColour(juce::Colours::black);
}

void BaseLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& inButton, bool, bool shouldDrawButtonAsDown)
{
    juce::Colour colour;
    if (!inButton.isEnabled())
        colour = juce::Colour(0xFF808080u);
    else
        colour = inButton.findColour(shouldDrawButtonAsDown ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    g.setColour(colour);
    g.setFont(getTextButtonFont(inButton, inButton.getHeight()));
    g.drawFittedText(inButton.getButtonText(), 4, 4, inButton.getWidth() - 8, inButton.getHeight() - 8,
                     juce::Justification::centred, 1);
}

void BaseLookAndFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& inButton,
                                       bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    if (mFrameworkToggleDrawing) {
        juce::LookAndFeel_V2::drawToggleButton(g, inButton, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }
    const float side = std::min(static_cast<float>(inButton.getHeight()), 20.0f);
    drawTickBox(g, inButton, 0.0f, 0.0f, side, side, inButton.getToggleState(), inButton.isEnabled(),
                shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
    g.setColour(juce::Colours::white);
    if (!inButton.isEnabled())
        g.setOpacity(0.5f);
    const int textX = static_cast<int>(side) + 8;
    g.drawFittedText(inButton.getButtonText(), textX, 0, inButton.getWidth() - textX - 2, inButton.getHeight(),
                     juce::Justification::centredLeft, 1);
}

void BaseLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& inComponent, float x, float y, float w, float h,
                                  bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                                  bool shouldDrawButtonAsDown)
{
    if (mFrameworkToggleDrawing) {
        juce::LookAndFeel_V2::drawTickBox(g, inComponent, x, y, w, h, ticked, isEnabled, shouldDrawButtonAsHighlighted,
                                          shouldDrawButtonAsDown);
        return;
    }
    g.setColour(juce::Colour(0xFF2A2A2Au));
    g.fillRoundedRectangle(x, y, w, h, 5.0f);
    if (ticked) {
        const juce::Path tick = getTickShape(1.0f);
        g.setColour(AColour::GetInstance()->GetColour("flintel-blue"));
        g.fillPath(tick, tick.getTransformToScaleToFit(juce::Rectangle<float>(x + w / 2 - 7.0f, y + h / 2 - 5.0f, 13.0f, 11.0f), true));
    }
}

void BaseLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& inEditor)
{
    if (!inEditor.isEnabled())
        return;
    juce::Colour colour, shadow;
    if (inEditor.hasKeyboardFocus(true) && !inEditor.isReadOnly()) {
        colour = inEditor.findColour(juce::TextEditor::focusedOutlineColourId);
        const juce::Colour base = inEditor.findColour(juce::TextEditor::shadowColourId);
        shadow = base.withAlpha(static_cast<uint8_t>(std::min(255.0, std::round(base.getAlpha() * 0.75))));
    } else {
        colour = inEditor.findColour(juce::TextEditor::outlineColourId);
        shadow = inEditor.findColour(juce::TextEditor::shadowColourId);
    }
    g.setColour(colour);
    g.drawRect(0, 0, width, height, 1);
    g.setOpacity(1.0f);
    juce::LookAndFeel_V2::drawBevel(g, 0, 0, width, height + 2, 3, shadow, shadow);
}

void BaseLookAndFeel::drawTreeviewPlusMinusBox(juce::Graphics& g, const juce::Rectangle<float>& inArea,
                                               juce::Colour inColour, bool isOpen, bool)
{
    const int ix = static_cast<int>(inArea.getX()), iy = static_cast<int>(inArea.getY());
    const int iw = static_cast<int>(inArea.getWidth()), ih = static_cast<int>(inArea.getHeight());
    g.setColour(inColour);
    g.drawRoundedRectangle(inArea.getX(), static_cast<float>(iy + (ih - iw) / 2), static_cast<float>(iw),
                           static_cast<float>(ih), 5.0f, 1.0f);
    g.fillRect(ix + iw / 2 - 4, iy + ih / 2 - 1, 8, 2);
    if (!isOpen)
        g.fillRect(ix + iw / 2 - 1, iy + ih / 2 - 4, 2, 8);
}

void BaseLookAndFeel::drawBubble(juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>& inTip,
                                 const juce::Rectangle<float>& inBody)
{
    juce::Path bubble;
    bubble.addBubble(inBody.reduced(2.0f), inBody, inTip, 5.0f,
                     std::min({inBody.getWidth() * 0.3f, inBody.getHeight() * 0.3f, 15.0f}));
    g.setColour(juce::Colours::white);
    g.fillPath(bubble);
    g.setColour(juce::Colour(0xFF969696u));
    g.strokePath(bubble, juce::PathStrokeType(1.33f));
}

void BaseLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& inWindow, const juce::Rectangle<int>& inTextArea,
                                   juce::TextLayout& inLayout)
{
    juce::LookAndFeel_V2::drawAlertBox(g, inWindow, inTextArea, inLayout);
}

int BaseLookAndFeel::getAlertBoxWindowFlags()
{
    // No task-bar entry and no drop shadow.
    return juce::ComponentPeer::windowIsSemiTransparent;
}

int BaseLookAndFeel::getAlertWindowButtonHeight()
{
    return 20;
}

void BaseLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void BaseLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& inArea, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& inText, const juce::String& inShortcutKeyText,
                                        const juce::Drawable* inIcon, const juce::Colour* inTextColour)
{
    const int x = inArea.getX(), y = inArea.getY(), w = inArea.getWidth(), h = inArea.getHeight();
    if (isSeparator) {
        const int margin = static_cast<int>(0.1 * w);
        g.setColour(findColour(kPopupMenuSeparatorColourId));
        g.fillRect(x + margin, y + h / 2, std::max(0, w - 2 * margin), std::max(1, static_cast<int>(0.1 * h)));
        return;
    }

    juce::Colour colour = inTextColour != nullptr ? *inTextColour : findColour(juce::PopupMenu::textColourId);
    const int rx = x + 1, ry = y + 1, rw = std::max(0, w - 2), rh = std::max(0, h - 2);
    if (isHighlighted) {
        const int inset = static_cast<int>(0.015 * w);
        const juce::Rectangle<int> highlight(rx + inset, ry, std::max(0, rw - 2 * inset), rh);
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        const float corner = GetNumericConstant("popupmenu-rounded-corner-size");
        if (corner > 0.0f)
            g.fillRoundedRectangle(highlight.toFloat(), static_cast<float>(rh) * corner);
        else
            g.fillRect(highlight);
        colour = findColour(juce::PopupMenu::highlightedTextColourId);
    }
    g.setColour(colour);
    if (!isActive)
        g.setOpacity(0.3f);

    const float fontHeight = std::clamp(static_cast<float>(h) * 0.71428573f, 0.1f, 10000.0f);
    const juce::Font font = getPopupMenuFont().withHeight(fontHeight);
    g.setFont(font);

    const int iconWidth = std::min(rw, (5 * rh) / 4);
    const int textX = rx + iconWidth;
    int textWidth = rw - iconWidth;
    const int inset = rh / 4;
    const juce::Rectangle<int> iconBox(rx + inset, ry + inset, std::max(0, iconWidth - 2 * inset), std::max(0, rh - 2 * inset));

    if (inIcon != nullptr) {
        if (const auto* text = dynamic_cast<const juce::DrawableText*>(inIcon)) {
            std::unique_ptr<juce::Drawable> copy = text->createCopy();
            auto* textCopy = static_cast<juce::DrawableText*>(copy.get());
            const float side = static_cast<float>(std::max(0, iconBox.getWidth()));
            textCopy->setColour(colour);
            textCopy->setBoundingBox(juce::Parallelogram<float>(juce::Rectangle<float>(0.0f, 0.0f, side, side)));
            textCopy->setFontHeight(side);
            const juce::Rectangle<float> square(static_cast<float>(iconBox.getX()),
                                                iconBox.getY() + (iconBox.getHeight() - side) / 2.0f, side, side);
            textCopy->drawWithin(g, square, juce::RectanglePlacement::centred, 1.0f);
        } else {
            std::unique_ptr<juce::Drawable> copy = inIcon->createCopy();
            copy->replaceColour(juce::Colours::black, colour);
            copy->drawWithin(g, iconBox.toFloat(),
                             juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
        }
    } else if (isTicked) {
        const std::string& tickIcon = GetTextConstant("popupmenu-tick-icon");
        if (!tickIcon.empty()) {
            g.setFont(GetSymbolFont().withHeight(std::max(fontHeight, 0.1f)));
            g.drawFittedText(juce::String::fromUTF8(tickIcon.c_str()), iconBox, juce::Justification::centredLeft, 1);
            g.setFont(font);
        } else {
            const juce::Path tick = getTickShape(1.0f);
            g.fillPath(tick, tick.getTransformToScaleToFit(iconBox.toFloat(), true));
        }
    }

    if (hasSubMenu) {
        const std::string& subMenuIcon = GetTextConstant("popupmenu-submenu-icon");
        if (!subMenuIcon.empty()) {
            g.setFont(GetSymbolFont().withHeight(fontHeight));
            g.drawFittedText(juce::String::fromUTF8(subMenuIcon.c_str()), textX, ry,
                             std::max(0, juce::roundToInt(static_cast<float>(textWidth) * 0.97f)), rh,
                             juce::Justification::centredRight, 1);
            g.setFont(font);
        } else {
            const float arrow = 0.6f * getPopupMenuFont().getAscent();
            const int removed = std::min(textWidth, static_cast<int>(arrow));
            const float left = static_cast<float>(textX + textWidth - removed);
            const float middle = static_cast<float>(ry + rh / 2);
            textWidth -= removed;
            juce::Path triangle;
            triangle.addTriangle(left, middle - arrow / 2.0f, left, middle + arrow / 2.0f, left + 0.6f * arrow, middle);
            g.fillPath(triangle);
        }
    }

    const int textAreaWidth = textWidth - std::min(3, textWidth);
    g.drawFittedText(inText, textX, ry, textAreaWidth, rh, juce::Justification::centredLeft, 1);
    if (inShortcutKeyText.isNotEmpty()) {
        juce::Font shortcutFont = font;
        shortcutFont.setHeight(std::clamp(font.getHeight() * 0.75f, 0.1f, 10000.0f));
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(inShortcutKeyText, textX, ry, textAreaWidth, rh, juce::Justification::centredRight, true);
    }
}

juce::Font BaseLookAndFeel::getPopupMenuFont()
{
    return mPopupMenuFont;
}

void BaseLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll(juce::Colour(0xFF1C1C1Cu));
}

void BaseLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int buttonY, int, int buttonH,
                                   juce::ComboBox& inBox)
{
    const float padding = GetNumericConstant("combo-txt-padding");
    g.setColour(inBox.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(padding, padding, width - 2.0f * padding, height - 2.0f * padding,
                           GetNumericConstant("combo-roundedcorner"));
    if (!inBox.isEnabled())
        return;

    const float H = static_cast<float>(buttonH), Y = static_cast<float>(buttonY);
    juce::Path arrow;
    if (GetNumericConstant("combo-two-triangles") != 0.0f) {
        const float quarter = 0.45f - 0.2f;
        arrow.addTriangle(0.5f * H, Y + quarter * H, 0.7f * H, Y + 0.45f * H, 0.3f * H, Y + 0.45f * H);
    }
    arrow.addTriangle(0.5f * H, Y + 0.75f * H, 0.7f * H, Y + 0.55f * H, 0.3f * H, Y + 0.55f * H);
    g.setColour(inBox.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrow);
}

juce::Font BaseLookAndFeel::getComboBoxFont(juce::ComboBox& inBox)
{
    return juce::Font(std::min(static_cast<float>(inBox.getHeight()) * 0.85f, 17.0f));
}

void BaseLookAndFeel::positionComboBoxText(juce::ComboBox& inBox, juce::Label& inLabel)
{
    inLabel.setBounds(15, 1, inBox.getWidth() - 15, inBox.getHeight() - 2);
    inLabel.setFont(getComboBoxFont(inBox));
}

void BaseLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                       juce::Slider& inSlider)
{
    if (style != juce::Slider::LinearBar) {
        juce::LookAndFeel_V2::drawLinearSlider(g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, inSlider);
        return;
    }
    g.setColour(inSlider.findColour(juce::Slider::thumbColourId));
    g.fillRect(x, y, static_cast<int>(sliderPos) - x, height);
}

void BaseLookAndFeel::drawCornerResizer(juce::Graphics& g, int w, int h, bool, bool)
{
    const float bottom = static_cast<float>(h - 2);
    for (int k = 0; k < 3; ++k) {
        const float a = static_cast<float>(w - 4 - 4 * k);
        const float d = static_cast<float>(2 + 4 * k);
        g.setColour(juce::Colour(0xFF555555u));
        g.drawLine(a, bottom, a + d, bottom - d);
        g.setColour(juce::Colour(0xFFD3D3D3u));
        g.drawLine(a - 1.0f, bottom, a + d, bottom - d - 1.0f);
    }
}

void BaseLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& inWindow, juce::Graphics& g, int w, int h,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image* inIcon, bool)
{
    g.setColour(juce::Colour(0xFF111015u));
    g.fillRect(0, 0, w, h);
    const int iconHeight = 20;
    g.setFont(getAlertWindowFont().withHeight(static_cast<float>(iconHeight)));

    int textX = titleSpaceX, textWidth = titleSpaceW;
    if (inIcon != nullptr && inIcon->isValid() && inIcon->getHeight() > 0) {
        const int iconWidth = inIcon->getWidth() * iconHeight / inIcon->getHeight() + 4;
        g.setOpacity(inWindow.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin(*inIcon, titleSpaceX, (h - iconHeight) / 2, iconWidth, iconHeight,
                          juce::RectanglePlacement::centred, false);
        textX = 2 * titleSpaceX + iconWidth;
        textWidth = titleSpaceW - iconWidth - titleSpaceX;
    }
    g.setFont(GetRegularFont().boldened().withHeight(15.0f));
    g.setColour(juce::Colours::white);
    g.drawText(inWindow.getName(), textX, (h - iconHeight) / 2, textWidth, iconHeight, juce::Justification::centredLeft, true);
}

juce::Button* BaseLookAndFeel::createDocumentWindowButton(int buttonType)
{
    if (buttonType != juce::DocumentWindow::closeButton)
        return juce::LookAndFeel_V3::createDocumentWindowButton(buttonType);
    auto* button = new juce::DrawableButton("Close", juce::DrawableButton::ImageFitted);
    button->setEdgeIndent(3);
    button->setImages(mCloseGlyphs[0].get(), mCloseGlyphs[1].get(), mCloseGlyphs[2].get());
    return button;
}

void BaseLookAndFeel::drawTooltip(juce::Graphics&, const juce::String&, int, int)
{
    // Tooltips are drawn by the editor's own tooltip views; say once that this one was asked.
    if (!mTooltipErrorLogged) {
        mTooltipErrorLogged = true;
        VLOG("gui", LOG_ERROR, "A reactiver si c'est necessaire");
    }
}

} // namespace Volmane::JuceVolmaneLib
