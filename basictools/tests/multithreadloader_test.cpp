#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/MultiThreadLoader.h"
#include "testsupport/LogCapture.h"
#include "testsupport/TempFolder.h"

using Volmane::MultiThreadLoader;
using namespace std::chrono_literals;

namespace {

// Each test uses its own paths: the registry lives as long as the process.
std::string UniquePath(const char* name)
{
    static std::atomic<int> counter{0};
    return std::string("/virtual/") + name + "_" + std::to_string(counter++) + ".xml";
}

// Reads a real file, counting every reading; optionally slow, failing or blocked.
class CountingLoader : public MultiThreadLoader {
public:
    explicit CountingLoader(std::atomic<int>& readings) : mReadings(readings) {}
    int32_t ReadContent(void* inContext) override
    {
        ++mReadings;
        mSeenPath = mPath;
        mSeenContext = inContext;
        if (mGate)
            mGate->wait();
        std::this_thread::sleep_for(mDelay);
        std::ifstream in(mPath);
        std::string word;
        in >> word;
        if (word == "throw-std")
            throw std::runtime_error("bad node");
        if (word == "throw-other")
            throw 42;
        return word == "ok" ? 1 : 2;
    }

    std::atomic<int>& mReadings;
    std::chrono::milliseconds mDelay{0};
    std::shared_future<void>* mGate = nullptr;
    std::string mSeenPath;
    void* mSeenContext = nullptr;
};

class LoaderTest : public testing::Test {
protected:
    std::string File(const std::string& name, const std::string& content)
    {
        return mDir.Write(name, content).string();
    }
    testsupport::TempFolder mDir{"loader_test"};
};

TEST_F(LoaderTest, ConcurrentLoadsOfOnePathReadItOnce)
{
    const std::string path = File("description.xml", "ok");
    std::atomic<int> readings{0};
    constexpr int THREADS = 8;
    std::vector<int32_t> states(THREADS, -1);
    std::atomic<int> waiting{THREADS};
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i) {
        threads.emplace_back([&, i] {
            CountingLoader loader(readings); // one loader object per thread
            loader.mDelay = 20ms;
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            states[i] = loader.Load(path, nullptr);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(readings.load(), 1);
    for (int32_t state : states)
        EXPECT_EQ(state, 1);
    EXPECT_EQ(MultiThreadLoader::GetLoadState(path), 1);
}

TEST_F(LoaderTest, ReaderSeesPathAndContextAndItsAnswerIsKept)
{
    const std::string path = File("broken.xml", "garbage");
    std::atomic<int> readings{0};
    CountingLoader first(readings);
    int context = 7;
    EXPECT_EQ(first.Load(path, &context), 2);
    EXPECT_EQ(first.mSeenPath, path);
    EXPECT_EQ(first.mSeenContext, &context);

    // Fixing the file does not help: a path that failed stays failed.
    File("broken.xml", "ok");
    CountingLoader second(readings);
    EXPECT_EQ(second.Load(path, nullptr), 2);
    EXPECT_EQ(readings.load(), 1);
    EXPECT_EQ(MultiThreadLoader::GetLoadState(UniquePath("never")), 0);
}

TEST_F(LoaderTest, ThrowingReaderLeavesStateTwoAndIsLogged)
{
    testsupport::LogCapture log("LogInRelease 1\ndescription debug\n");

    const struct {
        const char* content;
        std::string message;
    } cases[] = {
        {"throw-std", " : bad node"},
        {"throw-other", ""},
    };
    for (const auto& c : cases) {
        const std::string path = File(std::string(c.content) + ".xml", c.content);
        std::atomic<int> readings{0};
        CountingLoader loader(readings);
        EXPECT_EQ(loader.Load(path, nullptr), 2) << c.content;
        EXPECT_EQ(loader.Load(path, nullptr), 2) << c.content;
        EXPECT_EQ(readings.load(), 1) << c.content;
        EXPECT_EQ(MultiThreadLoader::GetLoadState(path), 2) << c.content;
        const std::string expected = "| description | error   | [XML] Error on parse file " + path + c.message + "\n";
        int found = 0;
        for (const std::string& line : log.Lines())
            if (line.size() >= expected.size() && line.compare(line.size() - expected.size(), expected.size(), expected) == 0)
                ++found;
        EXPECT_EQ(found, 1) << c.content;
    }
}

// A reading of one path neither blocks readings of other paths nor status queries.
TEST_F(LoaderTest, DifferentPathsLoadInParallelAndQueriesDoNotWait)
{
    const std::string slow = File("slow.xml", "ok");
    const std::string fast = File("fast.xml", "ok");
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<int> readings{0};

    auto slowLoad = std::async(std::launch::async, [&] {
        CountingLoader loader(readings);
        loader.mGate = &gate;
        return loader.Load(slow, nullptr);
    });
    while (readings.load() == 0)
        std::this_thread::yield();

    auto fastLoad = std::async(std::launch::async, [&] {
        CountingLoader loader(readings);
        return loader.Load(fast, nullptr);
    });
    auto query = std::async(std::launch::async, [&] { return MultiThreadLoader::GetLoadState(slow); });
    const bool fastDone = fastLoad.wait_for(5s) == std::future_status::ready;
    const bool queryDone = query.wait_for(5s) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(fastDone);
    ASSERT_TRUE(queryDone);
    EXPECT_EQ(fastLoad.get(), 1);
    EXPECT_EQ(query.get(), 0); // still being read
    EXPECT_EQ(slowLoad.get(), 1);
    EXPECT_EQ(MultiThreadLoader::GetLoadState(slow), 1);
}

} // namespace
