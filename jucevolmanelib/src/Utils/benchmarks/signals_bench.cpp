// What an emission costs through a direct connection and through an adapter, and what making
// a connection costs.
#include <benchmark/benchmark.h>

#include <string>

#include "jucevolmanelib/src/Utils/SignalConnector.h"
#include "jucevolmanelib/src/Utils/Signals.h"

using namespace Volmane::JuceVolmaneLib::DeclarativeUI;

namespace {

class Source : public Signals {
public:
    Source()
    {
        RegisterSignal<void(int)>("value", &value);
        RegisterSignal<void(std::string, int, int)>("cell", &cell);
    }
    SignalOf<e_void_int> value;
    SignalOf<e_void_string_int_int> cell;
};

class Destination : public Slots {
public:
    Destination()
    {
        RegisterSlot<void(int)>("Set", [this](int v) { sum += v; });
        RegisterSlot<void(int, int)>("SetPair", [this](int a, int b) { sum += a - b; });
    }
    long sum = 0;
};

void DirectEmission(benchmark::State& state)
{
    Source source;
    Destination destination;
    SignalConnector(&source, &destination).SplitSlotExpression("value", "Set");
    int n = 0;
    for (auto _ : state)
        source.value(++n);
    benchmark::DoNotOptimize(destination.sum);
}
BENCHMARK(DirectEmission);

void AdapterEmission(benchmark::State& state)
{
    Source source;
    Destination destination;
    SignalConnector(&source, &destination).SplitSlotExpression("cell", "SetPair($3, $2)");
    const std::string text = "a text longer than the short-string buffer";
    int n = 0;
    for (auto _ : state) {
        ++n;
        source.cell(text, n, n + 1);
    }
    benchmark::DoNotOptimize(destination.sum);
}
BENCHMARK(AdapterEmission);

void ConnectAndDisconnectWithAdapter(benchmark::State& state)
{
    Source source;
    Destination destination;
    const SignalConnector connector(&source, &destination);
    for (auto _ : state) {
        connector.SplitSlotExpression("cell", "SetPair($3, 5)");
        connector.Disconnect("cell", "SetPair");
    }
}
BENCHMARK(ConnectAndDisconnectWithAdapter);

} // namespace

BENCHMARK_MAIN();
