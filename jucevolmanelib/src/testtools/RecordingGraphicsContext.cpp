#include "jucevolmanelib/src/testtools/RecordingGraphicsContext.h"

#include <cmath>
#include <sstream>

namespace Volmane::JuceVolmaneLib::TestTools {

namespace {

const char* KindName(DrawOp::Kind inKind)
{
    switch (inKind) {
    case DrawOp::Kind::FillRect: return "FillRect";
    case DrawOp::Kind::FillRectList: return "FillRectList";
    case DrawOp::Kind::FillPath: return "FillPath";
    case DrawOp::Kind::DrawImage: return "DrawImage";
    case DrawOp::Kind::DrawLine: return "DrawLine";
    case DrawOp::Kind::DrawGlyph: return "DrawGlyph";
    case DrawOp::Kind::BeginLayer: return "BeginLayer";
    case DrawOp::Kind::EndLayer: return "EndLayer";
    }
    return "?";
}

} // namespace

juce::Rectangle<float> DrawOp::Bounds() const
{
    switch (kind) {
    case Kind::FillRect: return rect;
    case Kind::FillRectList: return rects.getBounds();
    case Kind::FillPath: return path.getBoundsTransformed(pathTransform);
    case Kind::DrawImage: return image.getBounds().toFloat().transformedBy(imageTransform);
    case Kind::DrawLine: return juce::Rectangle<float>(line.getStart(), line.getEnd());
    case Kind::DrawGlyph: {
        juce::Path outline;
        if (auto typeface = font.getTypefacePtr())
            typeface->getOutlineForGlyph(glyph, outline);
        return outline.getBoundsTransformed(
            juce::AffineTransform::scale(font.getHeight() * font.getHorizontalScale(), font.getHeight())
                .followedBy(glyphTransform));
    }
    case Kind::BeginLayer:
    case Kind::EndLayer: break;
    }
    return {};
}

juce::Rectangle<float> DrawOp::DeviceBounds() const
{
    return Bounds().transformedBy(transform);
}

juce::Point<float> DrawOp::GlyphOrigin() const
{
    return juce::Point<float>(0.0f, 0.0f).transformedBy(glyphTransform);
}

std::string DrawOp::Describe() const
{
    std::ostringstream out;
    out << KindName(kind);
    if (kind == Kind::BeginLayer) {
        out << " opacity " << layerOpacity;
        return out.str();
    }
    if (kind == Kind::EndLayer)
        return out.str();
    const juce::Rectangle<float> b = Bounds();
    out << " [" << b.getX() << ", " << b.getY() << ", " << b.getWidth() << ", " << b.getHeight() << "]";
    if (fill.isColour())
        out << " colour " << Colour().toDisplayString(true);
    else if (fill.isGradient())
        out << " gradient";
    else
        out << " image fill";
    if (kind == Kind::DrawGlyph)
        out << " glyph " << glyph << " height " << font.getHeight();
    if (!transform.isIdentity())
        out << " (transformed)";
    return out.str();
}

RecordingGraphicsContext::RecordingGraphicsContext(juce::Rectangle<int> inArea, juce::LowLevelGraphicsContext* inForward)
    : mForward(inForward)
{
    mState.clip = inArea;
}

RecordingGraphicsContext::~RecordingGraphicsContext() = default;

std::vector<DrawOp> RecordingGraphicsContext::OpsOfKind(DrawOp::Kind inKind) const
{
    std::vector<DrawOp> found;
    for (const DrawOp& op : mOps)
        if (op.kind == inKind)
            found.push_back(op);
    return found;
}

std::vector<DrawOp> RecordingGraphicsContext::DrawingOps() const
{
    std::vector<DrawOp> found;
    for (const DrawOp& op : mOps)
        if (op.kind != DrawOp::Kind::BeginLayer && op.kind != DrawOp::Kind::EndLayer)
            found.push_back(op);
    return found;
}

std::string RecordingGraphicsContext::Describe() const
{
    std::string text;
    for (const DrawOp& op : mOps)
        text += op.Describe() + "\n";
    return text;
}

DrawOp& RecordingGraphicsContext::Record(DrawOp::Kind inKind)
{
    DrawOp& op = mOps.emplace_back();
    op.kind = inKind;
    op.fill = mState.fill;
    op.opacity = mState.opacity;
    op.transform = mState.transform;
    op.deviceClip = mState.clip;
    op.font = mState.font;
    return op;
}

bool RecordingGraphicsContext::ClipTo(juce::Rectangle<float> inRect)
{
    const juce::Rectangle<int> device = inRect.transformedBy(mState.transform).getSmallestIntegerContainer();
    mState.clip = mState.clip.getIntersection(device);
    return !mState.clip.isEmpty();
}

void RecordingGraphicsContext::setOrigin(juce::Point<int> inOrigin)
{
    mState.transform = juce::AffineTransform::translation(inOrigin.toFloat()).followedBy(mState.transform);
    if (mForward)
        mForward->setOrigin(inOrigin);
}

void RecordingGraphicsContext::addTransform(const juce::AffineTransform& inTransform)
{
    mState.transform = inTransform.followedBy(mState.transform);
    if (mForward)
        mForward->addTransform(inTransform);
}

float RecordingGraphicsContext::getPhysicalPixelScaleFactor()
{
    if (mForward)
        return mForward->getPhysicalPixelScaleFactor();
    return std::sqrt(std::abs(mState.transform.getDeterminant()));
}

bool RecordingGraphicsContext::clipToRectangle(const juce::Rectangle<int>& inRect)
{
    const bool any = ClipTo(inRect.toFloat());
    if (mForward)
        return mForward->clipToRectangle(inRect);
    return any;
}

bool RecordingGraphicsContext::clipToRectangleList(const juce::RectangleList<int>& inRects)
{
    const bool any = ClipTo(inRects.getBounds().toFloat());
    if (mForward)
        return mForward->clipToRectangleList(inRects);
    return any;
}

void RecordingGraphicsContext::excludeClipRectangle(const juce::Rectangle<int>& inRect)
{
    // The recorded clip stays a bounding rectangle; the forward context keeps the exact region.
    if (mForward)
        mForward->excludeClipRectangle(inRect);
}

void RecordingGraphicsContext::clipToPath(const juce::Path& inPath, const juce::AffineTransform& inTransform)
{
    ClipTo(inPath.getBoundsTransformed(inTransform));
    if (mForward)
        mForward->clipToPath(inPath, inTransform);
}

void RecordingGraphicsContext::clipToImageAlpha(const juce::Image& inImage, const juce::AffineTransform& inTransform)
{
    ClipTo(inImage.getBounds().toFloat().transformedBy(inTransform));
    if (mForward)
        mForward->clipToImageAlpha(inImage, inTransform);
}

bool RecordingGraphicsContext::clipRegionIntersects(const juce::Rectangle<int>& inRect)
{
    if (mForward)
        return mForward->clipRegionIntersects(inRect);
    return inRect.toFloat().transformedBy(mState.transform).intersects(mState.clip.toFloat());
}

juce::Rectangle<int> RecordingGraphicsContext::getClipBounds() const
{
    if (mForward)
        return mForward->getClipBounds();
    return mState.clip.toFloat().transformedBy(mState.transform.inverted()).getSmallestIntegerContainer();
}

bool RecordingGraphicsContext::isClipEmpty() const
{
    if (mForward)
        return mForward->isClipEmpty();
    return mState.clip.isEmpty();
}

void RecordingGraphicsContext::saveState()
{
    mSaved.push_back(mState);
    if (mForward)
        mForward->saveState();
}

void RecordingGraphicsContext::restoreState()
{
    if (!mSaved.empty()) {
        mState = mSaved.back();
        mSaved.pop_back();
    }
    if (mForward)
        mForward->restoreState();
}

void RecordingGraphicsContext::beginTransparencyLayer(float inOpacity)
{
    Record(DrawOp::Kind::BeginLayer).layerOpacity = inOpacity;
    mSaved.push_back(mState);
    if (mForward)
        mForward->beginTransparencyLayer(inOpacity);
}

void RecordingGraphicsContext::endTransparencyLayer()
{
    if (!mSaved.empty()) {
        mState = mSaved.back();
        mSaved.pop_back();
    }
    Record(DrawOp::Kind::EndLayer);
    if (mForward)
        mForward->endTransparencyLayer();
}

void RecordingGraphicsContext::setFill(const juce::FillType& inFill)
{
    mState.fill = inFill;
    if (mForward)
        mForward->setFill(inFill);
}

void RecordingGraphicsContext::setOpacity(float inOpacity)
{
    mState.opacity = inOpacity;
    if (mForward)
        mForward->setOpacity(inOpacity);
}

void RecordingGraphicsContext::setInterpolationQuality(juce::Graphics::ResamplingQuality inQuality)
{
    if (mForward)
        mForward->setInterpolationQuality(inQuality);
}

void RecordingGraphicsContext::fillRect(const juce::Rectangle<int>& inRect, bool inReplaceExistingContents)
{
    DrawOp& op = Record(DrawOp::Kind::FillRect);
    op.rect = inRect.toFloat();
    op.replaceContents = inReplaceExistingContents;
    if (mForward)
        mForward->fillRect(inRect, inReplaceExistingContents);
}

void RecordingGraphicsContext::fillRect(const juce::Rectangle<float>& inRect)
{
    Record(DrawOp::Kind::FillRect).rect = inRect;
    if (mForward)
        mForward->fillRect(inRect);
}

void RecordingGraphicsContext::fillRectList(const juce::RectangleList<float>& inRects)
{
    Record(DrawOp::Kind::FillRectList).rects = inRects;
    if (mForward)
        mForward->fillRectList(inRects);
}

void RecordingGraphicsContext::fillPath(const juce::Path& inPath, const juce::AffineTransform& inTransform)
{
    DrawOp& op = Record(DrawOp::Kind::FillPath);
    op.path = inPath;
    op.pathTransform = inTransform;
    if (mForward)
        mForward->fillPath(inPath, inTransform);
}

void RecordingGraphicsContext::drawImage(const juce::Image& inImage, const juce::AffineTransform& inTransform)
{
    DrawOp& op = Record(DrawOp::Kind::DrawImage);
    op.image = inImage;
    op.imageTransform = inTransform;
    if (mForward)
        mForward->drawImage(inImage, inTransform);
}

void RecordingGraphicsContext::drawLine(const juce::Line<float>& inLine)
{
    Record(DrawOp::Kind::DrawLine).line = inLine;
    if (mForward)
        mForward->drawLine(inLine);
}

void RecordingGraphicsContext::setFont(const juce::Font& inFont)
{
    mState.font = inFont;
    if (mForward)
        mForward->setFont(inFont);
}

const juce::Font& RecordingGraphicsContext::getFont()
{
    return mState.font;
}

void RecordingGraphicsContext::drawGlyph(int inGlyph, const juce::AffineTransform& inTransform)
{
    DrawOp& op = Record(DrawOp::Kind::DrawGlyph);
    op.glyph = inGlyph;
    op.glyphTransform = inTransform;
    if (mForward)
        mForward->drawGlyph(inGlyph, inTransform);
}

} // namespace Volmane::JuceVolmaneLib::TestTools
