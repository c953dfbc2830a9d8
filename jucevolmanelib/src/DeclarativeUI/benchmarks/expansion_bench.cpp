// Reading and expanding a GUI description of about 2,000 components built with loops, templates
// and predefined styles, as the editor does every time it opens: file reading and parsing,
// constants, styles, templates, the control-node expansion of the whole component tree, and
// each component's style look-up and a few attribute readings.
#include <benchmark/benchmark.h>

#include <string>

#include "basictools/Resources.h"
#include "jucevolmanelib/src/DeclarativeUI/UIBuilder.h"
#include "testsupport/TempFolder.h"

namespace {

using Volmane::JuceVolmaneLib::DeclarativeUI::SShared;
using Volmane::JuceVolmaneLib::DeclarativeUI::SmartComponent;
using Volmane::JuceVolmaneLib::DeclarativeUI::UIBuilder;

// Builds nothing but reads every component node as a factory would.
class ReadingBuilder : public UIBuilder {
public:
    ReadingBuilder() : UIBuilder(nullptr, nullptr, 0) {}
    Volmane::JuceVolmaneLib::IParameterController* CreateParameterController(int32_t, SmartComponent*,
                                                                             Volmane::JuceVolmaneLib::DeclarativeUI::IViewControlled*) override
    {
        return nullptr;
    }
    void ChangeParameterIndex(Volmane::JuceVolmaneLib::IParameterController*, int32_t) override {}

    bool BuildComponentNode(Node* inNode, SmartComponent* inParent, int32_t inDepth) override
    {
        SShared& shared = GetShared();
        const Node* style = shared.GetNodeStyle(inNode);
        const auto* numbers = &shared.GetDoubleConstants();
        checksum += XMLUtils::GetIntAttribute("x", inNode, style, 0, numbers);
        checksum += XMLUtils::GetIntAttribute("width", inNode, style, 0, numbers);
        checksum += static_cast<int64_t>(XMLUtils::GetStringAttribute(shared, "title", inNode, style, "").size());
        ++components;
        return BuildChildren(inNode, inParent, inDepth);
    }

    int64_t checksum = 0;
    int components = 0;
};

// 8 sections, each a panel of 5 rows of 25 cells, each cell a template instance of a knob and a
// label: 8 + 8 * 5 * 25 * 2 = 2,008 components.
std::string Description()
{
    return R"(<rootnode syntax_version="2">
  <constants>
    <double name="CELL_W" value="48"/>
    <double name="CELL_H" value="64"/>
    <string name="PREFIX" value="Section"/>
    <color name="ACCENT" value="FF2080C0"/>
  </constants>
  <predefined-styles>
    <predefined-style title="base" width="CELL_W" height="CELL_H" font-size="12" color="ACCENT"/>
    <for src="S" from="1" to="16">
      <predefined-style title="section${S}:base" x="S * 10"/>
    </for>
    <predefined-style title="knob:base" width="CELL_W - 8" image="knob.png"/>
    <predefined-style title="label:base" height="14" text-justify="centred"/>
  </predefined-styles>
  <templates>
    <template id="Cell">
      <attribute type="index" name="col"/>
      <attribute type="index" name="row"/>
      <attribute type="string" name="section"/>
      <knob title="${section} knob ${row}.${col}" predefined-style="knob" x="col * CELL_W" y="row * CELL_H"/>
      <label title="${section} label ${row}.${col}" predefined-style="label" x="col * CELL_W" y="row * CELL_H + 50"/>
    </template>
    <template id="Row">
      <attribute type="index" name="row"/>
      <attribute type="string" name="section"/>
      <for src="C" from="0" to="24"><template:Cell col="C" row="row" section="${section}"/></for>
    </template>
  </templates>
  <components>
    <for src="S" from="1" to="8">
      <panel title="${PREFIX} ${S}" predefined-style="section${S}">
        <for src="R" from="0" to="4">
          <if constant="R ge 0"><template:Row row="R" section="s${S}"/></if>
        </for>
      </panel>
    </for>
  </components>
</rootnode>)";
}

void BM_ExpandDescription(benchmark::State& state)
{
    testsupport::TempFolder folder("expansion_bench");
    const std::string path = folder.Write("bench_gui.xml", Description()).string();
    Volmane::Resources::GetInstance()->SetResourcesFolder(folder.String());
    int components = 0;
    for (auto _ : state) {
        ReadingBuilder builder;
        if (!builder.BuildUIFromXML(path, nullptr)) {
            state.SkipWithError(builder.GetLastError().c_str());
            break;
        }
        components = builder.components;
        benchmark::DoNotOptimize(builder.checksum);
    }
    state.counters["components"] = components;
}
BENCHMARK(BM_ExpandDescription)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
