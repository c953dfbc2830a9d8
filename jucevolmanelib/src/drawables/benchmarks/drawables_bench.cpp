// Painting a panel of 100 components in software at scale 1: each a rounded drawable with a
// linear, radial or angular gradient, a border and a label, with a drop shadow and, every
// third one, an inner shadow. Measured: a repaint with the effects' caches filled (the steady
// state), a repaint after every cache was dropped (the first paint, or after a resize), and the
// same panel without effects.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "jucevolmanelib/src/drawables/tests/DrawableTestHost.h"
#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"

using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::TestTools;

namespace {

constexpr int kColumns = 10;
constexpr int kRows = 10;

class Panel {
public:
    explicit Panel(bool inEffects) : mImage(juce::Image::ARGB, 20 + kColumns * 96, 20 + kRows * 54, true)
    {
        const char* const stops[] = {"0,#FF2A4D69;0.5,#FF4B86B4;1,#FFADCBE3", "0,#FF63474D;1,#FFAA767C",
                                     "0,#FFFF0000;0.33,#FF00FF00;0.66,#FF0000FF;1,#FFFF0000"};
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto host = std::make_unique<TestHost>("component " + std::to_string(i));
            host->setBounds(20 + (i % kColumns) * 96, 20 + (i / kColumns) * 54, 80, 40);
            host->SetRoundedCorners(ADrawable::eAllSides);
            host->SetRoundedCornersSize(6.0f);
            FilledDrawable& background = host->GetBackground();
            background.SetColour(juce::Colour(0xFF336699u));
            background.SetGradient(true);
            Gradient gradient;
            gradient.type = static_cast<GradientType>(i % 3);
            gradient.colours = ParseGradientColour(stops[i % 3], nullptr);
            gradient.SetDirection(i % 3 == 0 ? GradientDirection{0.0f, 0.0f, 0.0f, 1.0f}
                                             : GradientDirection{0.5f, 0.5f, 1.0f, 0.5f});
            background.SetGradientValue(gradient);
            host->SetBorder(true);
            host->GetBorder().SetThickness(1.0f);
            host->SetBorderColour(juce::Colour(0xFF101010u));
            host->SetText("Label " + std::to_string(i));
            host->SetTextColour(juce::Colours::white);
            host->GetTextPart().SetFontSize(13.0f);
            if (inEffects) {
                auto& stack = host->GetFXStack();
                stack = std::make_unique<ComponentFXStack>();
                ShadowParameters drop;
                drop.colour = juce::Colour(0x80000000u);
                drop.radius = 4.0f;
                drop.offsetY = 2;
                stack->Append(std::make_unique<ComponentDropShadow>(*host, drop));
                if (i % 3 == 0) {
                    ShadowParameters inner;
                    inner.colour = juce::Colour(0x60000000u);
                    inner.radius = 3.0f;
                    inner.offsetY = 1;
                    stack->Append(std::make_unique<ComponentInnerShadow>(*host, inner));
                }
            }
            mHosts.push_back(std::move(host));
        }
    }

    void Paint()
    {
        juce::Graphics g(mImage);
        g.fillAll(juce::Colour(0xFF202020u));
        for (const auto& host : mHosts) {
            juce::Graphics::ScopedSaveState state(g);
            g.setOrigin(host->getPosition());
            host->PaintAll(g);
        }
    }

    void DropCaches()
    {
        for (const auto& host : mHosts)
            if (host->GetFXStack())
                for (const auto& effect : host->GetFXStack()->GetEffects())
                    effect->DropCache();
    }

private:
    juce::Image mImage;
    std::vector<std::unique_ptr<TestHost>> mHosts;
};

void BM_PanelRepaint(benchmark::State& state)
{
    EnsureJuceGui();
    Panel panel(true);
    panel.Paint();
    for (auto _ : state)
        panel.Paint();
}
BENCHMARK(BM_PanelRepaint)->Unit(benchmark::kMillisecond);

void BM_PanelRepaintCachesDropped(benchmark::State& state)
{
    EnsureJuceGui();
    Panel panel(true);
    for (auto _ : state) {
        panel.DropCaches();
        panel.Paint();
    }
}
BENCHMARK(BM_PanelRepaintCachesDropped)->Unit(benchmark::kMillisecond);

void BM_PanelRepaintWithoutEffects(benchmark::State& state)
{
    EnsureJuceGui();
    Panel panel(false);
    for (auto _ : state)
        panel.Paint();
}
BENCHMARK(BM_PanelRepaintWithoutEffects)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
