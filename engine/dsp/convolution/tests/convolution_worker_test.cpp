#include "engine/dsp/convolution/ConvolutionEngine.h"
#include "engine/dsp/convolution/StackFunction.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <xmmintrin.h>

using namespace Volmane::dsp;
using Volmane::stlutils::stack_function;
using Task = ConvolutionEngine::Task;
using Worker = ConvolutionEngine::FDLThread;

namespace {

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Holds a worker inside its thread start until opened.
struct Gate {
    std::atomic<bool> open{false};
    void Wait() const
    {
        while (!open.load())
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
};

} // namespace

TEST(StackFunction, CopiesMovesAndReleasesItsCapture)
{
    auto counter = std::make_shared<int>(0);
    {
        stack_function<void(bool), 64> f([counter](bool cancelled) { *counter += cancelled ? 10 : 1; });
        EXPECT_EQ(counter.use_count(), 2);
        stack_function<void(bool), 64> copy(f);
        EXPECT_EQ(counter.use_count(), 3);
        stack_function<void(bool), 64> moved(std::move(copy));
        copy.reset();
        EXPECT_EQ(counter.use_count(), 3); // the moved-from copy released its (empty) reference
        moved(false);
        f(true);
        EXPECT_EQ(*counter, 11);
        stack_function<void(bool), 64> empty;
        EXPECT_TRUE(empty.empty());
        moved = empty;
        EXPECT_TRUE(moved.empty());
        EXPECT_EQ(counter.use_count(), 2);
    }
    EXPECT_EQ(counter.use_count(), 1);
}

TEST(FDLThread, TenTasksWaitAndTheEleventhIsRefused)
{
    Gate gate;
    Worker worker;
    worker.mThreadInit = [&gate](uint64_t) { gate.Wait(); };
    worker.Start("ConvoEngine");
    std::mutex mutex;
    std::vector<int> order;
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(worker.Post(Task([&mutex, &order, i](bool cancelled) {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(cancelled ? -1 : i);
        })));
    }
    EXPECT_FALSE(worker.Post(Task([](bool) { FAIL() << "a refused task ran"; })));
    worker.Wake();
    gate.open = true;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 10;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(FDLThread, AThrowingTaskIsContainedAndTheWorkerGoesOn)
{
    Worker worker;
    worker.Start("ConvoEngine");
    std::atomic<int> ran{0};
    ASSERT_TRUE(worker.Post(Task([](bool) { throw std::runtime_error("boom"); })));
    ASSERT_TRUE(worker.Post(Task([](bool) { throw 42; })));
    ASSERT_TRUE(worker.Post(Task([&ran](bool) { ++ran; })));
    worker.Wake();
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 1; }));
    // still serving
    ASSERT_TRUE(worker.Post(Task([&ran](bool) { ++ran; })));
    worker.Wake();
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 2; }));
}

TEST(FDLThread, TasksQueuedBeforeACancelRunCancelledAndLaterOnesNormally)
{
    Gate gate;
    Worker worker;
    worker.mThreadInit = [&gate](uint64_t) { gate.Wait(); };
    worker.Start("ConvoEngine");
    std::mutex mutex;
    std::vector<int> order; // task number, negative when cancelled
    auto task = [&](int number) {
        return Task([&mutex, &order, number](bool cancelled) {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(cancelled ? -number : number);
        });
    };
    EXPECT_EQ(worker.GetNextTaskNumber(), 0u);
    ASSERT_TRUE(worker.Post(task(1)));
    worker.CancelQueued();
    ASSERT_TRUE(worker.Post(task(2)));
    for (int i = 3; i <= 9; ++i) {
        ASSERT_TRUE(worker.Post(task(i)));
    }
    // The cancel takes no slot: the tenth task still fits, and it runs normally.
    worker.CancelQueued();
    EXPECT_EQ(worker.GetCancelledBefore().load(), 9u);
    ASSERT_TRUE(worker.Post(task(10)));
    EXPECT_FALSE(worker.Post(task(11)));
    EXPECT_EQ(worker.GetNextTaskNumber(), 10u);
    worker.Wake();
    gate.open = true;
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 10;
    }));
    ASSERT_TRUE(worker.Post(task(12)));
    worker.Wake();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return order.size() == 11;
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{-1, -2, -3, -4, -5, -6, -7, -8, -9, 10, 12}));
}

TEST(FDLThread, StopRunsWhatIsQueuedAndWorkersFlushDenormals)
{
    Gate gate;
    Worker worker;
    std::atomic<unsigned> csr{0};
    worker.mThreadInit = [&](uint64_t) {
        csr = _mm_getcsr();
        gate.Wait();
    };
    worker.Start("ConvoEngine");
    std::atomic<int> ran{0};
    for (int i = 0; i < 5; ++i)
        worker.Post(Task([&ran](bool) { ++ran; }));
    gate.open = true;
    worker.Stop();
    EXPECT_EQ(ran.load(), 5);
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(csr.load() & 0x8040u, 0x8040u);
    worker.Stop(); // stopping a stopped worker does nothing
}

TEST(FDLThread, WakeUpsAreNeverLost)
{
    // Many short post/wake rounds: a lost wake-up would leave a task unrun and time out.
    Worker worker;
    worker.Start("ConvoEngine");
    std::atomic<int> ran{0};
    for (int i = 0; i < 20000; ++i) {
        while (!worker.Post(Task([&ran](bool) { ++ran; })))
            std::this_thread::yield();
        worker.Wake();
        if (i % 64 == 0) {
            ASSERT_TRUE(WaitFor([&] { return ran.load() == i + 1; })) << i;
        }
    }
    ASSERT_TRUE(WaitFor([&] { return ran.load() == 20000; }));
}
