#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "basictools/thread/WorkerThread.h"

namespace {

using namespace std::chrono_literals;

// Counts passes in a record that outlives the worker, so passes after destruction show. It also
// counts the times the worker's loop was about to wait for a wake, with the name of the thread
// that waited: a test synchronises on those instead of sleeping.
struct Record {
    std::mutex mutex;
    std::condition_variable cv;
    int passes = 0;
    std::vector<std::string> names;
    std::vector<std::string> waiters;

    bool WaitForPasses(int count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return passes >= count; });
    }
    // Until a thread named name has been about to wait count times.
    bool WaitForWaits(int count, const std::string& name)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, 10s, [&] { return std::count(waiters.begin(), waiters.end(), name) >= count; });
    }
    int Passes()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return passes;
    }
};

class Counter : public Volmane::WorkerThread<Counter> {
public:
    explicit Counter(Record& record, bool stopInDestructor = true)
        : m_record(record), m_stopInDestructor(stopInDestructor)
    {
    }
    ~Counter() override
    {
        if (m_stopInDestructor)
            Stop();
    }

    void Execute()
    {
        std::lock_guard<std::mutex> lock(m_record.mutex);
        ++m_record.passes;
        m_record.names.push_back(m_label);
        m_record.cv.notify_all();
    }

    // Under the worker's own mutex, right before its wait: the wait (and a wake that ends it) is
    // certain to follow.
    void BeforeWaiting()
    {
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard<std::mutex> lock(m_record.mutex);
        m_record.waiters.emplace_back(name);
        m_record.cv.notify_all();
    }

private:
    Record& m_record;
    bool m_stopInDestructor;
    std::string m_label = "a text long enough to live on the heap";
};

std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

TEST(WorkerThread, WakeRunsExecuteOncePerWake)
{
    Record record;
    Counter worker(record);
    worker.Start("counter");
    ASSERT_TRUE(record.WaitForWaits(1, "counter"));
    EXPECT_EQ(record.Passes(), 0) << "no pass before the first wake";
    worker.Wake();
    ASSERT_TRUE(record.WaitForPasses(1));
    worker.Wake();
    ASSERT_TRUE(record.WaitForPasses(2));
    // Each wake seen after the worker went back to its wait: a third wait follows the second
    // pass, with no pass of its own.
    ASSERT_TRUE(record.WaitForWaits(3, "counter"));
    EXPECT_EQ(record.Passes(), 2);
}

TEST(WorkerThread, ThreadNamesItselfCutToFifteenBytes)
{
    Record record;
    Counter worker(record);
    worker.Start("A rather long worker name");
    worker.Wake();
    ASSERT_TRUE(record.WaitForPasses(1)); // the name is set before the loop runs
    const auto names = ThreadNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "A rather long w"), names.end());
}

class SelfStopper : public Volmane::WorkerThread<SelfStopper> {
public:
    ~SelfStopper() override { Stop(); }
    void Execute()
    {
        try {
            Stop();
            m_error = std::error_code();
        } catch (const std::system_error& e) {
            m_error = e.code();
        }
        m_done.store(true);
    }
    std::error_code m_error = std::make_error_code(std::errc::invalid_argument);
    std::atomic<bool> m_done{false};
};

TEST(WorkerThread, StopFromTheWorkerItselfThrowsDeadlock)
{
    SelfStopper worker;
    worker.Start("self stopper");
    worker.Wake();
    for (int i = 0; i < 500 && !worker.m_done.load(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(worker.m_done.load());
    EXPECT_EQ(worker.m_error, std::make_error_code(std::errc::resource_deadlock_would_occur));
    EXPECT_TRUE(worker.IsRunning());
    worker.Stop(); // from another thread it works
    EXPECT_FALSE(worker.IsRunning());
}

TEST(WorkerThread, StoppingAWaitingWorkerRunsOneLastPass)
{
    Record record;
    Counter worker(record);
    worker.Stop(); // no thread: nothing happens
    EXPECT_FALSE(worker.IsRunning());
    worker.Start("gc");
    ASSERT_TRUE(record.WaitForWaits(1, "gc"));
    worker.Stop();
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(record.Passes(), 1);
    worker.Stop();
    EXPECT_EQ(record.Passes(), 1);
}

TEST(WorkerThread, RestartsAndIsDestroyedCleanlyWhileWaiting)
{
    Record record;
    {
        Counter worker(record);
        worker.Start("first");
        worker.Start("second"); // a running thread is stopped first
        EXPECT_TRUE(worker.IsRunning());
        // Stopping "first" may have run its last pass: only the new thread's own wait says that
        // the new thread runs (and has named itself).
        ASSERT_TRUE(record.WaitForWaits(1, "second"));
        const auto names = ThreadNames();
        EXPECT_EQ(std::count(names.begin(), names.end(), "first"), 0);
        EXPECT_EQ(std::count(names.begin(), names.end(), "second"), 1);
        const int before = record.Passes();
        worker.Wake();
        ASSERT_TRUE(record.WaitForPasses(before + 1));
        ASSERT_TRUE(record.WaitForWaits(2, "second")); // back in its wait
        std::lock_guard<std::mutex> lock(record.mutex);
        record.passes = 0;
    } // the worker's destructor stops it: the waiting thread runs its last pass
    EXPECT_EQ(record.Passes(), 1);
}

TEST(WorkerThread, BaseDestructorStopsWithoutTouchingTheDestroyedWorker)
{
    Record record;
    {
        Counter worker(record, false); // forgets to stop in its destructor
        worker.Start("forgetful");
        worker.Wake();
        ASSERT_TRUE(record.WaitForPasses(1));
        ASSERT_TRUE(record.WaitForWaits(2, "forgetful")); // waiting again when destroyed
    }
    EXPECT_EQ(record.Passes(), 1);
}

TEST(WorkerThread, FailedThreadCreationThrowsAndKeepsNoThread)
{
    pthread_attr_t saved;
    ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    // A stack no machine can map makes thread creation fail.
    ASSERT_EQ(pthread_attr_setstacksize(&huge, size_t(1) << 46), 0);
    ASSERT_EQ(pthread_setattr_default_np(&huge), 0);

    Record record;
    Counter worker(record);
    bool threw = false;
    try {
        worker.Start("never");
    } catch (const std::system_error&) {
        threw = true;
    }
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&huge);
    pthread_attr_destroy(&saved);
    EXPECT_TRUE(threw);
    EXPECT_FALSE(worker.IsRunning());
    worker.Stop();

    worker.Start("works again");
    worker.Wake();
    EXPECT_TRUE(record.WaitForPasses(1));
}

} // namespace
