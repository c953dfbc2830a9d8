#pragma once
// A graphics context that remembers what was drawn, in order, so that a test can check the
// geometry and colours of a drawing without comparing pixels. It keeps the transform, clip,
// fill, opacity and font state the way a renderer does (saveState / restoreState included)
// and can pass every call on to another context, for example a software renderer on an image,
// so that one drawing is both recorded and rendered.
//
//     TestTools::RecordingGraphicsContext recorder({0, 0, 200, 100});
//     juce::Graphics g(recorder);
//     lookAndFeel.drawScrollbar(g, ...);
//     const auto& ops = recorder.Ops();
//
// Text arrives as one DrawGlyph operation per visible glyph (whitespace draws nothing): the
// glyph number, the font and the glyph's baseline position. Strokes arrive as FillPath of the
// stroked outline, as the framework draws them.
#include <functional>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace Volmane::JuceVolmaneLib::TestTools {

struct DrawOp {
    enum class Kind {
        FillRect,     // rect (replaceContents for the integer form)
        FillRectList, // rects
        FillPath,     // path with pathTransform
        DrawImage,    // image with imageTransform
        DrawLine,     // line
        DrawGlyph,    // glyph, font, glyphTransform
        BeginLayer,   // layerOpacity
        EndLayer,
    };

    Kind kind = Kind::FillRect;
    // The state in force: the fill (colour or gradient or image), the opacity, the transform from
    // drawing coordinates to device coordinates and the clip in device coordinates.
    juce::FillType fill;
    float opacity = 1.0f;
    juce::AffineTransform transform;
    juce::Rectangle<int> deviceClip;
    juce::Font font;

    juce::Rectangle<float> rect;
    bool replaceContents = false;
    juce::RectangleList<float> rects;
    juce::Path path;
    juce::AffineTransform pathTransform;
    juce::Image image;
    juce::AffineTransform imageTransform;
    juce::Line<float> line;
    int glyph = 0;
    juce::AffineTransform glyphTransform;
    float layerOpacity = 1.0f;

    // The colour of a plain-colour fill with the opacity applied.
    juce::Colour Colour() const { return fill.colour.withMultipliedAlpha(opacity); }
    bool IsColourFill() const { return fill.isColour(); }
    // The operation's area in drawing coordinates (before the context's transform), for the
    // kinds that have one; an empty rectangle otherwise.
    juce::Rectangle<float> Bounds() const;
    // The same area in device coordinates.
    juce::Rectangle<float> DeviceBounds() const;
    // The glyph's baseline origin in drawing coordinates.
    juce::Point<float> GlyphOrigin() const;
    std::string Describe() const;
};

class RecordingGraphicsContext : public juce::LowLevelGraphicsContext {
public:
    // area: the device area the drawing may touch (the initial clip). forward: a context that
    // receives every call as well (not owned), or null.
    explicit RecordingGraphicsContext(juce::Rectangle<int> inArea, juce::LowLevelGraphicsContext* inForward = nullptr);
    ~RecordingGraphicsContext() override;

    const std::vector<DrawOp>& Ops() const { return mOps; }
    std::vector<DrawOp> OpsOfKind(DrawOp::Kind inKind) const;
    // Every operation but the layer markers.
    std::vector<DrawOp> DrawingOps() const;
    void Clear() { mOps.clear(); }
    // One line per operation, for failure messages.
    std::string Describe() const;

    // juce::LowLevelGraphicsContext
    bool isVectorDevice() const override { return false; }
    void setOrigin(juce::Point<int> inOrigin) override;
    void addTransform(const juce::AffineTransform& inTransform) override;
    float getPhysicalPixelScaleFactor() override;
    bool clipToRectangle(const juce::Rectangle<int>& inRect) override;
    bool clipToRectangleList(const juce::RectangleList<int>& inRects) override;
    void excludeClipRectangle(const juce::Rectangle<int>& inRect) override;
    void clipToPath(const juce::Path& inPath, const juce::AffineTransform& inTransform) override;
    void clipToImageAlpha(const juce::Image& inImage, const juce::AffineTransform& inTransform) override;
    bool clipRegionIntersects(const juce::Rectangle<int>& inRect) override;
    juce::Rectangle<int> getClipBounds() const override;
    bool isClipEmpty() const override;
    void saveState() override;
    void restoreState() override;
    void beginTransparencyLayer(float inOpacity) override;
    void endTransparencyLayer() override;
    void setFill(const juce::FillType& inFill) override;
    void setOpacity(float inOpacity) override;
    void setInterpolationQuality(juce::Graphics::ResamplingQuality inQuality) override;
    void fillRect(const juce::Rectangle<int>& inRect, bool inReplaceExistingContents) override;
    void fillRect(const juce::Rectangle<float>& inRect) override;
    void fillRectList(const juce::RectangleList<float>& inRects) override;
    void fillPath(const juce::Path& inPath, const juce::AffineTransform& inTransform) override;
    void drawImage(const juce::Image& inImage, const juce::AffineTransform& inTransform) override;
    void drawLine(const juce::Line<float>& inLine) override;
    void setFont(const juce::Font& inFont) override;
    const juce::Font& getFont() override;
    void drawGlyph(int inGlyph, const juce::AffineTransform& inTransform) override;

private:
    struct State {
        juce::AffineTransform transform;
        juce::Rectangle<int> clip; // device coordinates
        juce::FillType fill{juce::Colours::black};
        float opacity = 1.0f;
        juce::Font font;
    };

    DrawOp& Record(DrawOp::Kind inKind);
    // Intersects the clip with a rectangle in drawing coordinates.
    bool ClipTo(juce::Rectangle<float> inRect);

    State mState;
    std::vector<State> mSaved;
    std::vector<DrawOp> mOps;
    juce::LowLevelGraphicsContext* mForward;
};

} // namespace Volmane::JuceVolmaneLib::TestTools
