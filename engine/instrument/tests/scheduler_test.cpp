// The scheduler against its real worker thread: patches go in through the module's parameter
// interface (normalised values through the stepped conversion the instrument sets up), the
// "audio thread" is the test thread running blocks, and orders come back through AdoptOrder.

#include "engine/instrument/Scheduler.h"

#include "engine/dsplibv1/NameBuffer.h"
#include "engine/parameters/EngineParameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Volmane::HalvernEngine::Scheduler;
using Volmane::HalvernEngine::PatchDestination;
using Volmane::HalvernEngine::PatchSource;
using namespace std::chrono_literals;

using Order = std::vector<int32_t>;
using Sources = std::array<int32_t, Scheduler::kDestinationCount>;

constexpr uint32_t D(PatchDestination d) { return static_cast<uint32_t>(d); }
constexpr int32_t S(PatchSource s) { return static_cast<int32_t>(s); }

const Order kNoPatchOrder = {18, 15, 19, 14, 10, 13, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 2};

std::string Names(const Order& order) {
    std::string text;
    for (const int32_t m : order) {
        text += (text.empty() ? "" : ", ") + std::string(Scheduler::GetModuleName(m));
    }
    return text;
}

// The conversion the instrument gives the ten destinations at set-up.
void SetUpDestinations(Scheduler& scheduler) {
    for (uint32_t d = 0; d < Scheduler::kDestinationCount; ++d) {
        const auto* parameter = Volmane::HalvernEngine::FindEngineParameter(
            Volmane::HalvernEngine::PatchDestinationParameter(static_cast<PatchDestination>(d)));
        ASSERT_NE(parameter, nullptr);
        ASSERT_EQ(parameter->conversion.kind, Volmane::HalvernEngine::ConversionKind::Stepped);
        ASSERT_TRUE(scheduler.SetParameterStepCount(d, parameter->conversion.positions));
    }
}

// The normalised value in the middle of source s's band.
float Normalised(int32_t source) {
    return (static_cast<float>(source) + 0.5f) / static_cast<float>(Scheduler::kSourceCount);
}

// One block as the instrument runs it: the scheduler's processing, then the adoption.
bool RunBlock(Scheduler& scheduler) {
    Volmane::dsplibv1::ModuleProcessData data;
    EXPECT_TRUE(scheduler.Process(data));
    return scheduler.AdoptOrder();
}

// Runs blocks (a short sleep between them) until an order is adopted; false after the deadline.
bool RunUntilAdopted(Scheduler& scheduler, std::chrono::milliseconds deadline = 10s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        if (RunBlock(scheduler)) {
            return true;
        }
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

std::unique_ptr<Scheduler> MakeScheduler() {
    auto scheduler = std::make_unique<Scheduler>();
    SetUpDestinations(*scheduler);
    scheduler->SetSampleRate(48000.0f); // marks every destination changed
    return scheduler;
}

void Patch(Scheduler& scheduler, uint32_t destination, int32_t source) {
    ASSERT_TRUE(scheduler.SetParameter(destination, Normalised(source)));
}

// The order a fresh scheduler computes for a whole patch, undisturbed.
Order ReferenceOrder(const Sources& sources) {
    auto scheduler = MakeScheduler();
    for (uint32_t d = 0; d < Scheduler::kDestinationCount; ++d) {
        Patch(*scheduler, d, sources[d]);
    }
    EXPECT_TRUE(RunUntilAdopted(*scheduler));
    EXPECT_EQ(scheduler->GetAdoptedSources(), sources);
    return scheduler->GetAdoptedOrder();
}

// Holds the worker inside one chosen computation until the test lets it go.
class ComputationGate {
public:
    explicit ComputationGate(uint32_t computation) : mHeld(computation) {}

    static void Observe(void* context, uint32_t computation) {
        auto* gate = static_cast<ComputationGate*>(context);
        if (computation != gate->mHeld) {
            return;
        }
        std::unique_lock<std::mutex> lock(gate->mMutex);
        gate->mEntered = true;
        gate->mCondition.notify_all();
        gate->mCondition.wait(lock, [gate] { return gate->mReleased; });
    }
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mMutex);
        return mCondition.wait_for(lock, 10s, [this] { return mEntered; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(mMutex);
        mReleased = true;
        mCondition.notify_all();
    }

private:
    const uint32_t mHeld;
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mEntered = false;
    bool mReleased = false;
};

// ---- The orders ----

struct OrderCase {
    const char* label;
    std::vector<std::pair<PatchDestination, PatchSource>> patch;
    Order expected;
};

class SchedulerOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(SchedulerOrderTest, ComputesTheOrderOfThePatch) {
    const OrderCase& c = GetParam();
    auto scheduler = MakeScheduler();
    Sources expectedSources{};
    for (const auto& [destination, source] : c.patch) {
        Patch(*scheduler, D(destination), S(source));
        expectedSources[D(destination)] = S(source);
    }

    ASSERT_TRUE(RunUntilAdopted(*scheduler));
    EXPECT_EQ(scheduler->GetAdoptedOrder(), c.expected)
        << "got:      " << Names(scheduler->GetAdoptedOrder()) << "\nexpected: " << Names(c.expected);
    EXPECT_EQ(scheduler->GetAdoptedSources(), expectedSources);
    // The reset's ten changes and the patch all arrived in one block: one computation.
    EXPECT_EQ(scheduler->GetComputationCount(), 1u);
    EXPECT_FALSE(scheduler->IsOrderPending());
}

INSTANTIATE_TEST_SUITE_P(
    Patches, SchedulerOrderTest,
    ::testing::Values(
        OrderCase{"NoPatch", {}, kNoPatchOrder},
        // Envelope -> Pulser -> Envelope (and with the sequencer a three-module loop).
        OrderCase{"EnvelopeIntoPulserPeriod",
                  {{PatchDestination::PulserPeriodIn, PatchSource::EnvelopeOut}},
                  {18, 15, 19, 14, 13, 10, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 2}},
        OrderCase{"AuxFollowerIntoGate2",
                  {{PatchDestination::Gate2In, PatchSource::AuxEnvFollowerOut}},
                  {18, 15, 19, 14, 10, 13, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 16, 2}},
        // The inverter then feeds nothing that is reached.
        OrderCase{"InverterIntoItself", {{PatchDestination::InverterIn, PatchSource::InverterOut}}, kNoPatchOrder},
        // A module feeding itself: a loop of one.
        OrderCase{"ModCvIntoModOscFrequency",
                  {{PatchDestination::ModOscFrequencyIn, PatchSource::ModCV}},
                  kNoPatchOrder}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.label); });

// Reachability over the fixed connections and one cable, for checking orders.
struct Graph {
    std::vector<std::pair<int32_t, int32_t>> connections;
    bool Reaches(int32_t from, int32_t to) const { // from feeds to, directly or not
        std::vector<int32_t> stack{from};
        std::vector<bool> seen(Scheduler::kModuleIdCapacity, false);
        while (!stack.empty()) {
            const int32_t m = stack.back();
            stack.pop_back();
            for (const auto& [p, n] : connections) {
                if (p == m && !seen[static_cast<size_t>(n)]) {
                    if (n == to) {
                        return true;
                    }
                    seen[static_cast<size_t>(n)] = true;
                    stack.push_back(n);
                }
            }
        }
        return false;
    }
};

// Every single cable: each module at most once, never the output section or "no module", the
// roots always in, exactly the modules upstream of a root, and every connection outside a
// feedback loop respected.
TEST(SchedulerOrders, EverySingleCableGivesAValidOrder) {
    const std::vector<std::pair<int32_t, int32_t>> fixed = {
        {2, 1},   {4, 1},   {3, 2},   {4, 3},   {5, 3},   {5, 4},   {17, 5},  {9, 5},  {8, 5},   {6, 5},
        {7, 6},   {8, 7},   {9, 8},   {17, 16}, {15, 7},  {15, 9},  {15, 10}, {14, 10}, {19, 10}, {15, 12},
        {10, 12}, {14, 12}, {15, 13}, {14, 13}, {10, 13}, {15, 14}, {10, 14}, {19, 14}, {18, 15}, {20, 17}};
    auto scheduler = MakeScheduler();
    ASSERT_TRUE(RunUntilAdopted(*scheduler));
    for (uint32_t d = 0; d < Scheduler::kDestinationCount; ++d) {
        for (int32_t s = 1; s < static_cast<int32_t>(Scheduler::kSourceCount); ++s) {
            SCOPED_TRACE(testing::Message() << "destination " << d << ", source " << s);
            for (uint32_t other = 0; other < Scheduler::kDestinationCount; ++other) {
                Patch(*scheduler, other, other == d ? s : 0);
            }
            ASSERT_TRUE(RunUntilAdopted(*scheduler));
            const Order& order = scheduler->GetAdoptedOrder();

            Graph graph{fixed};
            graph.connections.emplace_back(scheduler->GetSourceModule(static_cast<uint32_t>(s)),
                                           scheduler->GetDestinationModule(d));
            for (int32_t m = 1; m < static_cast<int32_t>(Scheduler::kScheduledModuleCount); ++m) {
                const bool expectedIn = m != 1 && (m == 13 || m == 12 || m == 2 || graph.Reaches(m, 13) ||
                                                   graph.Reaches(m, 12) || graph.Reaches(m, 2));
                EXPECT_EQ(std::count(order.begin(), order.end(), m), expectedIn ? 1 : 0) << "module " << m;
            }
            for (const auto& [p, n] : graph.connections) {
                const auto pi = std::find(order.begin(), order.end(), p);
                const auto ni = std::find(order.begin(), order.end(), n);
                if (pi == order.end() || ni == order.end() || graph.Reaches(n, p)) {
                    continue; // not scheduled, or a feedback connection that must be cut somewhere
                }
                EXPECT_LT(pi - order.begin(), ni - order.begin()) << p << " must run before " << n;
            }
        }
    }
}

// ---- Requests and hand-over ----

TEST(SchedulerHandOver, NothingIsAdoptedBeforeAnOrderIsReady) {
    Scheduler scheduler;
    EXPECT_EQ(scheduler.GetState(), Scheduler::eIdle);
    EXPECT_FALSE(scheduler.IsOrderPending());
    EXPECT_FALSE(scheduler.AdoptOrder());
    EXPECT_TRUE(scheduler.GetAdoptedOrder().empty());

    // Without a parameter change no block requests anything.
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(RunBlock(scheduler));
    EXPECT_EQ(scheduler.GetComputationCount(), 0u);
    EXPECT_FALSE(scheduler.IsOrderPending());
}

TEST(SchedulerHandOver, SeveralChangesInOneBlockMakeOneComputation) {
    auto scheduler = MakeScheduler();
    ASSERT_TRUE(RunUntilAdopted(*scheduler));
    ASSERT_EQ(scheduler->GetComputationCount(), 1u);

    Patch(*scheduler, D(PatchDestination::PulserPeriodIn), S(PatchSource::EnvelopeOut));
    Patch(*scheduler, D(PatchDestination::Gate2In), S(PatchSource::AuxEnvFollowerOut));
    Patch(*scheduler, D(PatchDestination::ArpeggioIn), S(PatchSource::KeyboardPulse));
    EXPECT_FALSE(scheduler->IsOrderPending()); // recorded only by the next block
    EXPECT_FALSE(RunBlock(*scheduler));
    EXPECT_TRUE(scheduler->IsOrderPending());
    ASSERT_TRUE(RunUntilAdopted(*scheduler));

    EXPECT_EQ(scheduler->GetComputationCount(), 2u);
    Sources expected{};
    expected[D(PatchDestination::PulserPeriodIn)] = S(PatchSource::EnvelopeOut);
    expected[D(PatchDestination::Gate2In)] = S(PatchSource::AuxEnvFollowerOut);
    expected[D(PatchDestination::ArpeggioIn)] = S(PatchSource::KeyboardPulse);
    EXPECT_EQ(scheduler->GetAdoptedSources(), expected);
    EXPECT_EQ(scheduler->GetAdoptedOrder(),
              (Order{18, 15, 19, 14, 13, 10, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 16, 2}))
        << Names(scheduler->GetAdoptedOrder());
    // The same value again is no change: no further request.
    Patch(*scheduler, D(PatchDestination::Gate2In), S(PatchSource::AuxEnvFollowerOut));
    EXPECT_FALSE(RunBlock(*scheduler));
    EXPECT_FALSE(scheduler->IsOrderPending());
}

TEST(SchedulerHandOver, ChangesDuringAComputationAreComputedAgainAndNeverMixed) {
    auto scheduler = MakeScheduler();
    ComputationGate gate(1);
    scheduler->SetComputationObserver(&ComputationGate::Observe, &gate);

    EXPECT_FALSE(RunBlock(*scheduler)); // the reset's changes: computation 1 (no cable)
    ASSERT_TRUE(gate.WaitEntered());

    // Two later blocks change the patch while computation 1 runs.
    Patch(*scheduler, D(PatchDestination::PulserPeriodIn), S(PatchSource::EnvelopeOut));
    EXPECT_FALSE(RunBlock(*scheduler));
    Patch(*scheduler, D(PatchDestination::Gate2In), S(PatchSource::AuxEnvFollowerOut));
    EXPECT_FALSE(RunBlock(*scheduler));
    EXPECT_EQ(scheduler->GetState(), Scheduler::eRequested);
    gate.Release();

    // The first adoption already carries the newest patch: the outdated result was dropped,
    // and both late blocks together cost one more computation.
    ASSERT_TRUE(RunUntilAdopted(*scheduler));
    EXPECT_EQ(scheduler->GetComputationCount(), 2u);
    Sources expected{};
    expected[D(PatchDestination::PulserPeriodIn)] = S(PatchSource::EnvelopeOut);
    expected[D(PatchDestination::Gate2In)] = S(PatchSource::AuxEnvFollowerOut);
    EXPECT_EQ(scheduler->GetAdoptedSources(), expected);
    EXPECT_EQ(scheduler->GetAdoptedOrder(), ReferenceOrder(expected)) << Names(scheduler->GetAdoptedOrder());
    EXPECT_FALSE(scheduler->IsOrderPending());
}

TEST(SchedulerHandOver, AReadyOrderIsNotAdoptedOnceThePatchHasMovedOn) {
    auto scheduler = MakeScheduler();
    EXPECT_FALSE(RunBlock(*scheduler)); // request computation 1
    // Wait (without running blocks, so without adopting) until the order is ready.
    for (int i = 0; i < 10000 && scheduler->GetState() != Scheduler::eReady; ++i) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(scheduler->GetState(), Scheduler::eReady);

    // The block that changes the patch must not take the order computed for the old one.
    Patch(*scheduler, D(PatchDestination::PulserPeriodIn), S(PatchSource::EnvelopeOut));
    EXPECT_FALSE(RunBlock(*scheduler));
    ASSERT_TRUE(RunUntilAdopted(*scheduler));
    EXPECT_EQ(scheduler->GetAdoptedSources()[D(PatchDestination::PulserPeriodIn)], S(PatchSource::EnvelopeOut));
    EXPECT_EQ(scheduler->GetAdoptedOrder(),
              (Order{18, 15, 19, 14, 13, 10, 12, 20, 17, 9, 8, 7, 6, 5, 4, 3, 2}));
}

// An "audio thread" changing the patch in most blocks while the worker computes: every order
// it adopts is the order of the sources adopted with it, and the last adoption matches the
// last patch.
TEST(SchedulerHandOver, HammeredPatchAdoptsOnlyConsistentOrders) {
    const uint32_t destinations[] = {D(PatchDestination::PulserPeriodIn), D(PatchDestination::Gate2In),
                                     D(PatchDestination::ModOscModulationIn)};
    const std::vector<int32_t> choices[] = {
        {S(PatchSource::None), S(PatchSource::EnvelopeOut), S(PatchSource::RandomVoltageOut2)},
        {S(PatchSource::None), S(PatchSource::AuxEnvFollowerOut)},
        {S(PatchSource::None), S(PatchSource::ModCV), S(PatchSource::InverterOut)}};

    std::map<Sources, Order> adopted; // every distinct patch adopted, with its order
    auto scheduler = MakeScheduler();
    std::mt19937 random(1234);
    for (int block = 0; block < 3000; ++block) {
        if (random() % 4 != 0) {
            const uint32_t which = random() % 3;
            const auto& options = choices[which];
            Patch(*scheduler, destinations[which], options[random() % options.size()]);
        }
        if (RunBlock(*scheduler)) {
            const auto [it, inserted] = adopted.emplace(scheduler->GetAdoptedSources(), scheduler->GetAdoptedOrder());
            if (!inserted) {
                EXPECT_EQ(it->second, scheduler->GetAdoptedOrder()) << "same patch, different order";
            }
        }
        if (block % 8 == 0) {
            std::this_thread::sleep_for(200us);
        }
    }
    const Sources last = scheduler->GetRequestedSources();
    for (int i = 0; i < 10000 && scheduler->IsOrderPending(); ++i) {
        RunBlock(*scheduler);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_FALSE(scheduler->IsOrderPending());
    EXPECT_EQ(scheduler->GetAdoptedSources(), last);
    adopted.emplace(scheduler->GetAdoptedSources(), scheduler->GetAdoptedOrder());

    for (const auto& [sources, order] : adopted) {
        EXPECT_EQ(order, ReferenceOrder(sources)) << Names(order);
    }
}

TEST(SchedulerLifecycle, DestructionWaitsForTheComputationUnderWay) {
    auto scheduler = MakeScheduler();
    ComputationGate gate(1);
    scheduler->SetComputationObserver(&ComputationGate::Observe, &gate);
    EXPECT_FALSE(RunBlock(*scheduler));
    ASSERT_TRUE(gate.WaitEntered());

    std::atomic<bool> destroyed{false};
    std::thread destroyer([&] {
        scheduler.reset();
        destroyed.store(true);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(destroyed.load()) << "the scheduler went away under its own computation";
    gate.Release();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
}

TEST(SchedulerLifecycle, WorkerThreadIsNamed) {
    Scheduler scheduler;
    // The platform keeps 15 bytes of a thread name.
    const std::string expected = std::string("Quillon Scheduler").substr(0, 15);
    bool found = false;
    for (int attempt = 0; attempt < 500 && !found; ++attempt) {
        DIR* tasks = opendir("/proc/self/task");
        ASSERT_NE(tasks, nullptr);
        while (dirent* entry = readdir(tasks)) {
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == expected) {
                found = true;
            }
        }
        closedir(tasks);
        if (!found) {
            std::this_thread::sleep_for(2ms);
        }
    }
    EXPECT_TRUE(found);
}

// ---- Parameters ----

TEST(SchedulerParameters, NamesMatchTheEngineNumbers) {
    Scheduler scheduler;
    ASSERT_EQ(scheduler.GetParameterCount(), Scheduler::kDestinationCount);
    EXPECT_EQ(scheduler.GetInputCount(), 0u);
    EXPECT_EQ(scheduler.GetOutputCount(), 0u);
    for (uint32_t d = 0; d < Scheduler::kDestinationCount; ++d) {
        char text[64] = {};
        Volmane::dsplibv1::NameBuffer buffer(text, sizeof(text));
        scheduler.GetParameterName(d, buffer);
        EXPECT_EQ(std::string(text), Volmane::HalvernEngine::ReportedParameterName(
                                         Volmane::HalvernEngine::PatchDestinationParameter(static_cast<PatchDestination>(d))));
    }
}

TEST(SchedulerParameters, RecordsTheCableOfEachChangedDestination) {
    auto scheduler = MakeScheduler();
    Patch(*scheduler, D(PatchDestination::ArpeggioIn), S(PatchSource::Pressure));
    Patch(*scheduler, D(PatchDestination::ComplexOscTimbreIn), S(PatchSource::SequencerOut));
    // 1.0 is the last position, not one past it.
    ASSERT_TRUE(scheduler->SetParameter(D(PatchDestination::Gate1In), 1.0f));
    RunBlock(*scheduler);

    const auto& cables = scheduler->GetPatchConnections();
    EXPECT_EQ(cables[D(PatchDestination::ArpeggioIn)], (Scheduler::Connection{15, 15}));
    EXPECT_EQ(cables[D(PatchDestination::ComplexOscTimbreIn)], (Scheduler::Connection{14, 6}));
    EXPECT_EQ(cables[D(PatchDestination::Gate1In)], (Scheduler::Connection{15, 4}));
    EXPECT_EQ(cables[D(PatchDestination::PulserPeriodIn)], (Scheduler::Connection{0, 10}));
    EXPECT_EQ(scheduler->GetRequestedSources()[D(PatchDestination::Gate1In)], S(PatchSource::KeyboardPulse));
}

TEST(SchedulerParameters, AValueBeyondTheSourcesIsHeldToTheLastSource) {
    auto scheduler = MakeScheduler();
    // A destination given a wider conversion than the stepped one must not index past the
    // source table.
    ASSERT_TRUE(scheduler->SetParameterRange(D(PatchDestination::InverterIn), 2, 0.0f, 100.0f, 1.0f));
    ASSERT_TRUE(scheduler->SetParameter(D(PatchDestination::InverterIn), 1.0f));
    ASSERT_TRUE(RunUntilAdopted(*scheduler));
    EXPECT_EQ(scheduler->GetAdoptedSources()[D(PatchDestination::InverterIn)], S(PatchSource::KeyboardPulse));
}

} // namespace
