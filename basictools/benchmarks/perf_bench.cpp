// Cost of recording one measure on the audio thread.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <vector>

#include "basictools/perf/PerfLogger.h"

namespace {

// A recorder with its own buffer index, so no report thread runs during the measurement.
struct Bench {
    explicit Bench(bool enabled) : recorder({"process", "slot0"}, enabled, &index) {}
    std::atomic<uint32_t> index{0};
    PerfRecorder recorder;
};

void RecordDuration(benchmark::State& state)
{
    Bench b(true);
    int64_t ns = 1000;
    for (auto _ : state) {
        b.recorder.Record(1, ns);
        ns = (ns + 7919) & 0xFFFFF;
    }
}
BENCHMARK(RecordDuration);

void RecordLoad(benchmark::State& state)
{
    Bench b(true);
    b.recorder.SetBudget(0, 1333333);
    int64_t ns = 1000;
    for (auto _ : state) {
        b.recorder.Record(0, ns);
        ns = (ns + 7919) & 0xFFFFF;
    }
}
BENCHMARK(RecordLoad);

void RecordWithHistogram(benchmark::State& state)
{
    Bench b(true);
    Volmane::PerfLoggerConf conf;
    conf.m_histoNbBars = 20;
    b.recorder.EnableHistogram(1, conf);
    int64_t ns = 1000;
    for (auto _ : state) {
        b.recorder.Record(1, ns);
        ns = (ns + 7919) & 0xFFFFF;
    }
}
BENCHMARK(RecordWithHistogram);

void RecordDisabled(benchmark::State& state)
{
    Bench b(false);
    for (auto _ : state)
        b.recorder.Record(1, 1000);
}
BENCHMARK(RecordDisabled);

// Start and stop around nothing: two tick-counter reads plus the record.
void StartStop(benchmark::State& state)
{
    Bench b(true);
    for (auto _ : state) {
        b.recorder.Start(1);
        benchmark::DoNotOptimize(b.recorder.Stop(1));
    }
}
BENCHMARK(StartStop);

} // namespace

BENCHMARK_MAIN();
