// Bursts through the controller services over the product's own parameter description: a host
// automation burst of 10,000 values through setParamNormalized (with the undo snapshot kept and
// the preset marked modified), and 10,000 MIDI controller values assigned to parameters, each
// recorded by the undo history.
#include <benchmark/benchmark.h>

#include <map>

#include "halvernv/tests/ProductDescription.h"
#include "jucevolmanelib/src/Preset/PresetManager.h"
#include "wrapperlib/src/VST3/tests/ControllerTestSupport.h"

using namespace controller_test;

namespace {

constexpr int kBurst = 10000;

struct Product {
    Product()
    {
        if (mReading.Read() != 1)
            throw std::runtime_error("the product description does not read");
        mController = std::make_unique<TestController>(mReading.Array());
        // The history's clock stands still within a burst (it takes milliseconds) and moves on
        // between bursts, past every window.
        mController->SetUndoSystem(std::make_unique<UndoSystem>([this] { return mNow; }, nullptr));
        mController->Register(0, halvernv_test::kSlot);
        mController->SetInitialised(true);
        mController->SetPresetManager(&mPresets);
        mController->SetMidiAssignmentSource(&mMidi);
        const std::vector<ParamDescriptor>& host = mReading.Table().GetVstParamDescriptors();
        const uint32_t first = mController->GetFirstMidiHelperId();
        for (uint32_t i = 0; i < host.size() && i < first; ++i)
            if (host[i].IsAutomatable() && host[i].mDefaultValue.IsFloat() && host[i].mVstFlags == eVstCanAutomate)
                mAutomatable.push_back(i);
        mMidi.mListAssigned = false;
        for (int32_t controller = 1; controller <= 100; ++controller)
            mMidi.Assign(controller, 0, mAutomatable[static_cast<size_t>(controller) % mAutomatable.size()]);
    }

    halvernv_test::ProductReading mReading;
    int64_t mNow = 0;
    FakePresetController mPresetController;
    Volmane::JuceVolmaneLib::PresetManager mPresets{&mPresetController};
    // Controllers 1 to 100 of channel 0 drive the automatable parameters.
    FakeMidi mMidi;
    std::unique_ptr<TestController> mController;
    std::vector<uint32_t> mAutomatable;
};

Product& TheProduct()
{
    static Product product;
    return product;
}

void BM_HostAutomationBurst(benchmark::State& ioState)
{
    Product& product = TheProduct();
    TestController& controller = *product.mController;
    int round = 0;
    for (auto _ : ioState) {
        ++round;
        for (int i = 0; i < kBurst; ++i) {
            const uint32_t id = product.mAutomatable[static_cast<size_t>(i) % product.mAutomatable.size()];
            const double value = static_cast<double>((i * 7 + round) % 1000) / 1000.0;
            benchmark::DoNotOptimize(controller.setParamNormalized(id, value));
        }
    }
    ioState.counters["changes"] = kBurst;
    ioState.counters["parameters"] = static_cast<double>(product.mAutomatable.size());
}
BENCHMARK(BM_HostAutomationBurst)->Unit(benchmark::kMillisecond);

void BM_MidiControllerBurstRecordedForUndo(benchmark::State& ioState)
{
    Product& product = TheProduct();
    TestController& controller = *product.mController;
    const uint32_t first = controller.GetFirstMidiHelperId();
    product.mNow += 10'000'000'000;
    int round = 0;
    for (auto _ : ioState) {
        ++round;
        for (int i = 0; i < kBurst; ++i) {
            const int32_t cc = 1 + i % 100;
            const double value = static_cast<double>((i / 100 + round) % 127) / 127.0;
            benchmark::DoNotOptimize(controller.setParamNormalized(first + static_cast<uint32_t>(cc), value));
        }
        ioState.PauseTiming();
        ioState.counters["steps"] = static_cast<double>(controller.GetUndoHistory().GetChangeCount(0));
        controller.GetUndoHistory().Clear();
        product.mNow += 10'000'000'000;
        ioState.ResumeTiming();
    }
    ioState.counters["changes"] = kBurst;
}
BENCHMARK(BM_MidiControllerBurstRecordedForUndo)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
