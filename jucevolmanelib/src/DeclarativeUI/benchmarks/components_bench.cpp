// The component base on an editor-sized tree: configuring 100 components from their nodes (the
// common attributes, as the builder does), re-laying them out when their parent is resized,
// painting them in software (background, border, label, one drop shadow in three), and a
// parameter change posted from another thread (the host's automation) delivered to a view.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basictools/Resources.h"
#include "basictools/xml/XmlTextDocument.h"
#include "basictools/xml/xml_tools.h"
#include "jucevolmanelib/src/DeclarativeUI/IViewControlled.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "jucevolmanelib/src/testtools/JuceTestEnvironment.h"
#include "jucevolmanelib/src/testtools/RenderHelpers.h"

using namespace Volmane::JuceVolmaneLib;
using namespace Volmane::JuceVolmaneLib::DeclarativeUI;

namespace {

constexpr int kColumns = 10;
constexpr int kRows = 10;

class Builder : public UIBuilder {
public:
    Builder() : UIBuilder(nullptr, nullptr, 0) {}
    IParameterController* CreateParameterController(int32_t, SmartComponent*, IViewControlled*) override { return nullptr; }
    void ChangeParameterIndex(IParameterController*, int32_t) override {}
};

std::string NodeText(int inIndex)
{
    std::string text = "<c title='Knob" + std::to_string(inIndex) + "' x='" + std::to_string(20 + (inIndex % kColumns) * 96) +
                       "' y='" + std::to_string(20 + (inIndex / kColumns) * 54) +
                       "' w='80' h='40' bg-color='FF336699' border='1' border-thickness='1' border-color='FF101010' "
                       "rounded-corners='1' rounded-corners-size='6' text='Label " +
                       std::to_string(inIndex) + "' text-color='white' fontsize='13' hover-bg-color='FF4477AA'";
    if (inIndex % 3 == 0)
        text += " fx1='drop-shadow' fx1-drop-shadow='1' fx1-drop-shadow-color='80000000' fx1-drop-shadow-radius='4' "
                "fx1-drop-shadow-offset='0,2'";
    return text + "/>";
}

// A panel of 100 configured components.
class Panel {
public:
    Panel()
    {
        root.setBounds(0, 0, 20 + kColumns * 96, 20 + kRows * 54);
        for (int i = 0; i < kColumns * kRows; ++i)
            documents.push_back(xml_tools::ParseString(NodeText(i), false));
    }

    void Configure()
    {
        root.DeleteAllChildren();
        for (int i = 0; i < kColumns * kRows; ++i) {
            auto component = std::make_unique<SmartComponent>("Knob" + std::to_string(i));
            builder.ResetReferenceConstants();
            root.addAndMakeVisible(component.get());
            component->AttachToRenderer();
            SmartComponent::GetSmartComponentAttribute(documents[static_cast<size_t>(i)]->GetFirstNode(), component.get(),
                                                       builder.GetShared());
            root.AddChild(std::move(component));
        }
    }

    Builder builder;
    SmartComponent root{"Root"};
    std::vector<std::unique_ptr<Volmane::XmlTextDocument>> documents;
};

void BM_ConfigureHundredComponents(benchmark::State& state)
{
    TestTools::EnsureJuceGui();
    Panel panel;
    for (auto _ : state)
        panel.Configure();
    state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_ConfigureHundredComponents)->Unit(benchmark::kMillisecond);

void BM_RelayoutHundredComponents(benchmark::State& state)
{
    TestTools::EnsureJuceGui();
    Panel panel;
    panel.Configure();
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        panel.root.setSize(wide ? 1200 : 980, wide ? 700 : 560);
    }
}
BENCHMARK(BM_RelayoutHundredComponents)->Unit(benchmark::kMicrosecond);

void BM_PaintHundredComponents(benchmark::State& state)
{
    TestTools::EnsureJuceGui();
    Panel panel;
    panel.Configure();
    for (auto _ : state)
        benchmark::DoNotOptimize(TestTools::RenderComponent(panel.root));
}
BENCHMARK(BM_PaintHundredComponents)->Unit(benchmark::kMillisecond);

class CountingView : public SmartComponent, public IViewControlled {
public:
    CountingView() : SmartComponent("View"), IViewControlled(this) {}
    void UpdateViewFromModel(int32_t) override { ++updates; }
    int updates = 0;
};

// One change posted from a host thread and delivered on the message thread: the round trip.
void BM_HostChangeReachesTheView(benchmark::State& state)
{
    TestTools::EnsureJuceGui();
    CountingView view;
    const std::shared_ptr<ViewUpdateMailbox> mailbox = view.GetViewUpdates();
    for (auto _ : state) {
        const int before = view.updates;
        std::thread host([&] { mailbox->Post(7); });
        host.join();
        TestTools::PumpMessagesUntil([&] { return view.updates > before; });
    }
}
BENCHMARK(BM_HostChangeReachesTheView)->Unit(benchmark::kMicrosecond);

// Posting alone, as the host's thread pays it (a burst coalesces into one message).
void BM_PostFromHostThread(benchmark::State& state)
{
    TestTools::EnsureJuceGui();
    CountingView view;
    const std::shared_ptr<ViewUpdateMailbox> mailbox = view.GetViewUpdates();
    int id = 0;
    for (auto _ : state)
        mailbox->Post(id++ % 64);
    TestTools::PumpPendingMessages();
}
BENCHMARK(BM_PostFromHostThread);

} // namespace

BENCHMARK_MAIN();
