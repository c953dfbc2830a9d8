// Painting: hand-built component trees rendered without a window and compared with golden
// images (tests/golden; VOLMANE_REGENERATE_GOLDEN=1 rewrites them), and the framework hooks
// the component emulates (painted bounds beyond the component, clipping children to the
// outline, painting from a cached image) shown by their drawn result.
#include "jucevolmanelib/src/DeclarativeUI/tests/ComponentTestKit.h"

namespace component_test {
namespace {

// A widget that ends its painting with the disabled veil, as widget classes do.
class VeiledWidget : public SmartComponent {
public:
    using SmartComponent::SmartComponent;
    void PaintComponent(juce::Graphics& g) override
    {
        SmartComponent::PaintComponent(g);
        PaintDisabledVeil(g);
    }
};

// A component that paints from a cached image of itself.
class CachedPanel : public SmartComponent {
public:
    explicit CachedPanel(const std::string& inName) : SmartComponent(inName)
    {
        SetCacheMode(true);
        SetCacheDirty(true);
    }
};

constexpr const char* kLabel = "font='Inter-Regular.ttf' fontsize='16' text-color='FF1E1E24'";

class RenderTest : public ComponentTest {
protected:
    void SetUp() override
    {
        ComponentTest::SetUp();
        root->setBounds(0, 0, 160, 80);
        root->SetBackgroundColour(juce::Colour(0xFFF0F0F0u));
    }

    juce::Image Render() { return TestTools::RenderComponent(*root); }
    void ExpectGolden(const std::string& inName) { ExpectMatchesGolden(Render(), inName, mScratch.String()); }
    juce::Colour Pixel(const juce::Image& inImage, int inX, int inY) { return inImage.getPixelAt(inX, inY); }
};

TEST_F(RenderTest, FillBorderAndText)
{
    Add(std::string("<c title='Panel' x='10' y='10' w='140' h='60' bg-color='FF3A7BD5' border='1' border-thickness='3' "
                    "border-color='FF0B2545' rounded-corners='1' rounded-corners-size='10' text='Cutoff' ") +
        kLabel + "/>");
    ExpectGolden("fill_border_text");
}

TEST_F(RenderTest, Hover)
{
    SmartComponent* panel = Add(std::string("<c title='Panel' x='10' y='10' w='140' h='60' bg-color='FF3A7BD5' "
                                            "hover-bg-color='FFF4A259' hover-text-color='FFFFFFFF' text='Hover' ") +
                                kLabel + "/>");
    panel->SetHoverState(true);
    ExpectGolden("hover");
    panel->SetHoverState(false);
    EXPECT_EQ(Pixel(Render(), 20, 20), juce::Colour(0xFF3A7BD5u));
}

TEST_F(RenderTest, DisabledVeil)
{
    Add<VeiledWidget>(*root, std::string("<c title='Panel' x='10' y='10' w='140' h='60' bg-color='FF3A7BD5' text='Off' "
                                         "disable='1' disable-color='B0FFFFFF' bg-disable-color='FF808080' ") +
                                 kLabel + "/>");
    ExpectGolden("disabled_veil");
    // Without the veil colour (the sentinel) nothing is laid over.
    SmartComponent* plain = Add<VeiledWidget>(*root, "<c title='Plain' x='0' y='0' w='5' h='5' bg-color='FF000000' "
                                                     "disable='1' disable-color='00FFFFFF'/>");
    EXPECT_EQ(Pixel(Render(), 2, 2), juce::Colour(0xFF000000u));
    (void) plain;
}

TEST_F(RenderTest, SvgTintedWithTheTextColour)
{
    Write("shape.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40' viewBox='0 0 40 40'>"
                       "<path d='M20 2 L38 38 L2 38 Z' fill='#000000'/><circle cx='20' cy='26' r='6' fill='#FFFFFF'/></svg>");
    SmartComponent* icon =
        Add("<c title='Icon' x='10' y='10' w='140' h='60' bg-color='FF202020' bg-image='shape.svg' text-color='FF4CC9F0'/>");
    ExpectGolden("svg_tint");
    // The shared drawing is given its black back after painting.
    const std::shared_ptr<juce::Drawable> drawable = VolmaneImageManager::GetInstance()->GetDrawable(icon->GetImageName("bg-image"));
    ASSERT_NE(drawable, nullptr);
    EXPECT_FALSE(drawable->replaceColour(juce::Colour(0xFF4CC9F0u), juce::Colours::red));
    EXPECT_TRUE(drawable->replaceColour(juce::Colour(0xFF000000u), juce::Colour(0xFF000000u)));
    // The size of an SVG background comes from its drawing.
    EXPECT_EQ(Add("<c title='Sized' x='0' y='0' bg-image='shape.svg'/>")->getBounds(), juce::Rectangle<int>(0, 0, 36, 36)); // the drawing's own bounds
}

TEST_F(RenderTest, NoiseTexture)
{
    // A deterministic 8 × 8 texture of light and dark cells.
    juce::Image noise(juce::Image::ARGB, 8, 8, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            noise.setPixelAt(x, y, ((x * 3 + y * 5) % 4) < 2 ? juce::Colour(0xFFFFFFFFu) : juce::Colour(0xFF000000u));
    Write("noise.png", TestTools::EncodePng(noise));
    Add("<c title='Panel' x='10' y='10' w='140' h='60' bg-color='FF3A7BD5' rounded-corners='1' rounded-corners-size='12' "
        "bg-noise='1' bg-noise-texture='noise.png' bg-noise-alpha='0.25' bg-image-corners='1'/>");
    ExpectGolden("noise");
}

TEST_F(RenderTest, Rotation)
{
    Add(std::string("<c title='Panel' x='50' y='20' w='60' h='40' bg-color='FF3A7BD5' rotate='30' text='Turn' ") + kLabel +
        "/>");
    ExpectGolden("rotation");
}

TEST_F(RenderTest, ExcludedRegion)
{
    SmartComponent* panel = Add("<c title='Panel' x='10' y='10' w='140' h='60' bg-color='FF3A7BD5' excluded-region='c,c,60,20'/>");
    ExpectGolden("excluded_region");
    const juce::Image image = Render();
    EXPECT_EQ(Pixel(image, 80, 40), juce::Colour(0xFFF0F0F0u)); // the root shows through
    EXPECT_EQ(Pixel(image, 20, 40), juce::Colour(0xFF3A7BD5u));
    (void) panel;
}

// --- The emulated framework hooks -----------------------------------------------------------------

TEST_F(RenderTest, EffectsPaintBeyondTheBoundsUpToThePaintedArea)
{
    root->SetBackgroundColour(juce::Colour(0xFFFFFFFFu));
    SmartComponent* panel = Add("<c title='Panel' x='40' y='20' w='80' h='40' bg-color='FF3A7BD5' "
                                "fx1='drop-shadow' fx1-drop-shadow='1' fx1-drop-shadow-color='FF000000' fx1-drop-shadow-radius='6' "
                                "fx1-drop-shadow-offset='8,8' fx1-use-cache='0'/>");
    EXPECT_TRUE(panel->isPaintingUnclipped());
    const juce::Rectangle<int> painted = panel->GetPaintedBounds();
    EXPECT_TRUE(painted.contains(juce::Rectangle<int>(40, 20, 80, 40)));
    EXPECT_GT(painted.getRight(), 120);
    const juce::Image image = Render();
    // The shadow shows below and to the right of the panel, outside its bounds.
    EXPECT_LT(Pixel(image, 124, 64).getBrightness(), 0.95f);
    EXPECT_EQ(Pixel(image, 20, 10), juce::Colour(0xFFFFFFFFu));

    // Extended painting bounds replace the bounds and limit what the component paints.
    SmartComponent* limited = Add("<c title='Limited' x='40' y='20' w='80' h='40' bg-color='FF3A7BD5' "
                                  "extend-painting-bounds-by='0,0,2,2'/>");
    EXPECT_EQ(limited->GetPaintedBounds(), juce::Rectangle<int>(40, 20, 82, 42));
}

TEST_F(RenderTest, RepaintsCoverThePaintedArea)
{
    FakePeer& peer = ShowRoot();
    SmartComponent* panel = Add("<c title='Panel' x='40' y='20' w='80' h='40' bg-color='FF3A7BD5' "
                                "fx1='drop-shadow' fx1-drop-shadow='1' fx1-drop-shadow-radius='6' "
                                "fx1-drop-shadow-offset='8,8'/>");
    const juce::Rectangle<int> painted = panel->GetPaintedBounds();
    peer.repainted.clear();
    panel->RepaintPaintedArea();
    ASSERT_FALSE(peer.repainted.empty());
    EXPECT_TRUE(peer.repainted.back().contains(painted));
    // A move repaints where the shadow was and where it goes.
    peer.repainted.clear();
    panel->setTopLeftPosition(10, 10);
    juce::RectangleList<int> covered;
    for (const juce::Rectangle<int>& area : peer.repainted)
        covered.add(area);
    EXPECT_TRUE(covered.containsRectangle(painted));
    EXPECT_TRUE(covered.containsRectangle(panel->GetPaintedBounds()));
}

TEST_F(RenderTest, ChildrenAreClippedToTheOutlineOfAClippingParent)
{
    root->SetBackgroundColour(juce::Colour(0xFFFFFFFFu));
    SmartComponent* clipping = Add("<c title='Clip' x='10' y='10' w='60' h='60' rounded-corners='1' rounded-corners-size='20' "
                                   "clip-children='1'/>");
    Add<SmartComponent>(*clipping, "<c title='Fill' x='0' y='0' w='60' h='60' bg-color='FFFF0000'/>");
    SmartComponent* open = Add("<c title='Open' x='90' y='10' w='60' h='60' rounded-corners='1' rounded-corners-size='20'/>");
    SmartComponent* openFill = Add<SmartComponent>(*open, "<c title='Fill' x='0' y='0' w='60' h='60' bg-color='FFFF0000'/>");
    const juce::Image image = Render();
    EXPECT_EQ(Pixel(image, 11, 11), juce::Colour(0xFFFFFFFFu)); // the clipped corner
    EXPECT_EQ(Pixel(image, 40, 40), juce::Colour(0xFFFF0000u));
    EXPECT_EQ(Pixel(image, 91, 11), juce::Colour(0xFFFF0000u)); // no clipping there
    // The hit test follows the clip.
    SmartComponent* clippedFill = clipping->FindChildComponent("Fill");
    EXPECT_FALSE(clippedFill->hitTest(1, 1));
    EXPECT_TRUE(clippedFill->hitTest(30, 30));
    EXPECT_TRUE(openFill->hitTest(1, 1));
}

TEST_F(RenderTest, ACachedComponentPaintsItsCacheUntilItIsDirty)
{
    CachedPanel* cached = Add<CachedPanel>(*root, "<c title='Cached' x='10' y='10' w='60' h='60' bg-color='FF3A7BD5'/>");
    SmartComponent* child = Add<SmartComponent>(*cached, "<c title='Child' x='10' y='10' w='20' h='20' bg-color='FF00AA00'/>");
    juce::Image image = Render();
    EXPECT_TRUE(cached->GetCachedImage().isValid());
    EXPECT_EQ(Pixel(image, 15, 15), juce::Colour(0xFF3A7BD5u));
    EXPECT_EQ(Pixel(image, 25, 25), juce::Colour(0xFF00AA00u));
    EXPECT_TRUE(child->IsDrawnFromCache()); // the child skips its own painting
    // A change shows only once the cache is marked dirty.
    cached->SetBackgroundColour(juce::Colour(0xFFAA0000u));
    child->SetBackgroundColour(juce::Colour(0xFF0000AAu));
    image = Render();
    EXPECT_EQ(Pixel(image, 15, 15), juce::Colour(0xFF3A7BD5u));
    EXPECT_EQ(Pixel(image, 25, 25), juce::Colour(0xFF00AA00u));
    cached->SetCacheDirty(true);
    image = Render();
    EXPECT_EQ(Pixel(image, 15, 15), juce::Colour(0xFFAA0000u));
    EXPECT_EQ(Pixel(image, 25, 25), juce::Colour(0xFF0000AAu));
}

TEST_F(RenderTest, TheOpenGLPathWalksTheVisibleChildrenThroughTheRenderer)
{
    SmartComponent* panel = Add("<c title='Panel' x='10' y='20' w='100' h='50' opengl-overlay-color='80FF0000'/>");
    SmartComponent* gl = Add<SmartComponent>(*panel, "<c title='GL' x='5' y='5' w='10' h='10'/>");
    Add<SmartComponent>(*panel, "<c title='Hidden' x='0' y='0' w='1' h='1' hide='1'/>");
    gl->SetOpenGLRendered(true);
    gl->UpdateRendererFlags();
    EXPECT_TRUE(renderer.readback);
    EXPECT_TRUE(panel->NeedsOpenGLRendering());
    renderer.target = root.get();
    renderer.targetHeight = 80;
    panel->RenderOpenGL({10, 20});
    EXPECT_EQ(renderer.calls, (std::vector<std::string>{"clip 15 45 10 10", "flush", "flush", "unclip", "overlay 80FF0000 100x50"}));
    // Without a renderer nothing is drawn.
    renderer.calls.clear();
    panel->SetRenderer(nullptr);
    panel->RenderOpenGL({0, 0});
    EXPECT_TRUE(renderer.calls.empty());
    gl->TriggerOpenGLRepaint();
    EXPECT_EQ(renderer.repaints, 0); // not showing
}

} // namespace
} // namespace component_test
