// Reading the product's parameter description, which every plug-in instance does when the host
// creates it (the first instance of a process reads the file; here every iteration does).
#include <benchmark/benchmark.h>

#include "halvernv/tests/ProductDescription.h"

static void BM_ReadProductDescription(benchmark::State& state)
{
    for (auto _ : state) {
        halvernv_test::ProductReading reading;
        if (reading.Read() != 1) {
            state.SkipWithError("the product description did not read");
            break;
        }
        benchmark::DoNotOptimize(reading.Table().GetVstParamDescriptors().data());
    }
}
BENCHMARK(BM_ReadProductDescription)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
