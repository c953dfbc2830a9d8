#include "wrapperlib/src/VST3/GuiLibrary.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
// Internal to the framework (not in juce_events.h): the descriptors of its Linux event loop.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "basictools/CLog.h"
#include "basictools/platform/Platform.h"
#include "jucevolmanelib/src/graphics/ALookAndFeel.h"
#include "jucevolmanelib/src/graphics/VolmaneImageManager.h"

namespace Volmane::WrapperLib {

namespace {

// Wakes the loop at least this often, so that a descriptor whose data the framework already
// read into its own queue (Xlib does) is never left waiting for a wake that does not come.
constexpr int kPollTimeoutMs = 50;

// The module's own message loop, run on a thread of its own.
class PrivateMessageThread : public juce::LinuxEventLoopInternal::Listener {
public:
    PrivateMessageThread() : mWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~PrivateMessageThread() override
    {
        if (mWake >= 0)
            ::close(mWake);
    }

    // Starts the thread and returns once it is the message thread.
    void Start()
    {
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
        std::promise<void> started;
        std::future<void> ready = started.get_future();
        mThread = std::thread([this, &started] { Run(started); });
        ready.wait();
    }

    // Stops and joins the thread; the calling thread becomes the message thread.
    void Stop()
    {
        mStop.store(true);
        Wake();
        if (mThread.joinable()) {
            if (mThread.get_id() == std::this_thread::get_id()) {
                // The last user went away inside the loop itself: it cannot wait for its own end.
                CLog::LogText("gui", LOG_ERROR, "GUI library released on its own message thread");
                mThread.detach();
            } else {
                mThread.join();
            }
        }
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
    }

    bool IsRunning() const { return mThread.joinable() && !mStop.load(); }

    // The framework added or removed a descriptor: the loop rebuilds its set.
    void fdCallbacksChanged() override { Wake(); }

private:
    void Wake()
    {
        if (mWake >= 0) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(mWake, &one, sizeof(one));
        }
    }

    void Run(std::promise<void>& ioStarted)
    {
        platform::SetThreadName("Volmane GUI");
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        ioStarted.set_value();
        std::vector<pollfd> polled;
        while (!mStop.load()) {
            const std::vector<int> registered = juce::LinuxEventLoopInternal::getRegisteredFds();
            polled.clear();
            polled.push_back({mWake, POLLIN, 0});
            for (const int fd : registered)
                polled.push_back({fd, POLLIN, 0});
            const int ready = ::poll(polled.data(), static_cast<nfds_t>(polled.size()), kPollTimeoutMs);
            if (mStop.load())
                break;
            if (ready > 0 && (polled[0].revents & POLLIN) != 0) {
                uint64_t count = 0;
                [[maybe_unused]] const ssize_t read = ::read(mWake, &count, sizeof(count));
            }
            for (size_t i = 1; ready > 0 && i < polled.size(); ++i) {
                if ((polled[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(polled[i].fd);
            }
            // Xlib may already have read X events into its own queue, which wakes no poll.
            for (const int fd : registered)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
        }
    }

    int mWake;
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

std::mutex gMutex;
int32_t gUsers = 0;                              // guarded by gMutex
std::unique_ptr<PrivateMessageThread> gLoop;      // guarded by gMutex
std::atomic<bool> gPrivateThread{false};

std::mutex gInstancesMutex;
std::set<const void*> gRunningInstances; // guarded by gInstancesMutex

void RunCaught(const std::function<void()>& inFunction)
{
    try {
        inFunction();
    } catch (const std::exception& e) {
        VLOG("internal", LOG_ERROR, "exception on the message thread: " << e.what());
    } catch (...) {
        CLog::LogText("internal", LOG_ERROR, "unknown exception on the message thread");
    }
}

} // namespace

void GuiLibrary::Acquire()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gUsers++ == 0) {
        juce::initialiseJuce_GUI();
        gLoop = std::make_unique<PrivateMessageThread>();
        gLoop->Start();
        gPrivateThread.store(true);
    }
}

void GuiLibrary::Release()
{
    std::lock_guard<std::mutex> lock(gMutex);
    if (gUsers <= 0) {
        CLog::LogText("gui", LOG_ERROR, "GUI library released more often than acquired");
        return;
    }
    if (--gUsers == 0) {
        gPrivateThread.store(false);
        if (gLoop) {
            gLoop->Stop();
            gLoop.reset();
        }
        juce::shutdownJuce_GUI();
    }
}

int32_t GuiLibrary::GetUserCount()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gUsers;
}

bool GuiLibrary::IsMessageThread()
{
    const juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    return manager == nullptr || manager->isThisTheMessageThread();
}

bool GuiLibrary::HasPrivateThread()
{
    return gPrivateThread.load();
}

void GuiLibrary::CallOnMessageThread(const std::function<void()>& inFunction)
{
    juce::MessageManager* manager = juce::MessageManager::getInstanceWithoutCreating();
    if (manager == nullptr || manager->isThisTheMessageThread()) {
        RunCaught(inFunction);
        return;
    }
    manager->callFunctionOnMessageThread(
        [](void* inContext) -> void* {
            RunCaught(*static_cast<const std::function<void()>*>(inContext));
            return nullptr;
        },
        const_cast<std::function<void()>*>(&inFunction));
}

void GuiLibrary::RegisterRunningInstance(const void* inInstance)
{
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    gRunningInstances.insert(inInstance);
    if (gRunningInstances.size() == 1)
        CLog::LogText("gui", LOG_NOTICE, "JUCE INITIALIZE GUI");
    else
        VLOG("gui", LOG_ERROR, "JUCE already initialized, " << gRunningInstances.size() << " running.");
}

void GuiLibrary::ReleaseRunningInstance(const void* inInstance)
{
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    if (gRunningInstances.erase(inInstance) == 0)
        return;
    if (!gRunningInstances.empty()) {
        VLOG("gui", LOG_ERROR, "JUCE shutdowned asked, still " << gRunningInstances.size() << " running.");
        return;
    }
    VLOG("gui", LOG_NOTICE, "JUCE SHUTDOWN GUI " << gRunningInstances.size() << " instance");
    // The look-and-feel also takes its colours and fonts with it; both singletons hold
    // framework objects, so they go while the framework still runs.
    JuceVolmaneLib::ALookAndFeel::DestroyInstance();
    JuceVolmaneLib::VolmaneImageManager::DestroyInstance();
}

int32_t GuiLibrary::GetRunningInstanceCount()
{
    std::lock_guard<std::mutex> lock(gInstancesMutex);
    return static_cast<int32_t>(gRunningInstances.size());
}

} // namespace Volmane::WrapperLib
