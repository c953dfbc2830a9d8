#pragma once
// Base of the system's worker threads (CRTP): a thread that sleeps until it is woken and
// then runs the worker's Execute, until it is stopped.
//
//     class Collector : public Volmane::WorkerThread<Collector> {
//     public:
//         ~Collector() override { Stop(); }   // stop before the members Execute uses go
//         void Execute();                      // one pass of work; must not throw
//     };
//
// T provides Execute() (reachable from this base: public, or befriend WorkerThread<T>).
// A worker that needs its own loop provides Run() instead, built on the protected members
// below; the default Run() is the loop described at Run.
//
// A worker whose own Run sleeps on something other than m_cv (say, an atomic word that the
// audio thread may signal without a lock) tells the base how to reach it, by providing
// (reachable from this base):
//     void SignalThread() noexcept;  // wakes the sleeping thread: it runs a pass or, with
//                                    // m_stop set, ends; used by Wake and Stop
//     void BeforeStart() noexcept;   // optional: clears the signal before a new thread starts
//
// A worker on the default loop may provide (reachable from this base):
//     void BeforeWaiting();          // optional: called under m_mutex each time the loop is
//                                    // about to wait for a wake, so that whoever watches the
//                                    // worker (a test) knows it is idle rather than guessing
// Start, Stop and Wake are the base's alone (they are not virtual): T must not declare its
// own, which a caller holding a WorkerThread<T>& and the base's destructor would bypass.
// Start refuses such a T at compile time.
//
// T's destructor must call Stop() itself: once it has run, T's members are gone. The
// base's destructor still stops a thread left running, but then without the last Execute
// pass, which would touch a destroyed T.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

#include "basictools/stlutils/StringUtils.h"

namespace Volmane {

template <class T>
class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    virtual ~WorkerThread()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_destroying = true;
        }
        Stop();
    }

    // Stops a running thread first, then starts a new one that names itself `name` (cut to
    // what the platform keeps) and runs the worker's loop. When the thread cannot be
    // created, std::system_error is thrown and no thread is kept.
    void Start(const std::string& name)
    {
        static_assert(IsBaseMember<decltype(&T::Start)> && IsBaseMember<decltype(&T::Stop)> &&
                          IsBaseMember<decltype(&T::Wake)>,
                      "a worker customises Start, Stop and Wake through SignalThread and BeforeStart");
        Stop();
        m_stop.store(false);
        if constexpr (requires(T& worker) { worker.BeforeStart(); })
            static_cast<T*>(this)->BeforeStart();
        m_thread = std::thread([this, threadName = name]() {
            SetCurrentThreadName(threadName);
            static_cast<T*>(this)->Run();
        });
    }

    // Asks the thread for one more Execute pass (or whatever T's SignalThread does). The
    // default takes the mutex, so that a wake can never fall between the thread's test of
    // the flag and its wait. Code that must not lock (the audio thread) sets m_wake and
    // notifies m_cv itself, accepting that such a wake may only be seen at the next one.
    void Wake() noexcept(HasOwnSignal())
    {
        Signal();
    }

    // Ends the thread and waits for it; nothing happens when no thread runs. A thread that
    // was waiting runs one last Execute pass before it ends. Called from the worker thread
    // itself, it throws std::system_error (resource_deadlock_would_occur) and changes
    // nothing.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        if (m_thread.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                    "WorkerThread::Stop called from its own thread");
        m_stop.store(true);
        Signal();
        m_thread.join();
        // A thread stopped before it reached its loop leaves the stop's wake unused: it must not
        // give the next thread a pass nobody asked for.
        m_wake.store(false);
    }

    bool IsRunning() const { return m_thread.joinable(); }

protected:
    // The default loop: under the mutex, end when the stop flag is set, else wait until the
    // wake flag is set, clear it, release the mutex, run Execute, take the mutex again.
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop.load()) {
            if constexpr (requires(T& worker) { worker.BeforeWaiting(); })
                static_cast<T*>(this)->BeforeWaiting();
            m_cv.wait(lock, [this] { return m_wake.load(); });
            m_wake.store(false);
            if (m_destroying)
                return;
            lock.unlock();
            static_cast<T*>(this)->Execute();
            lock.lock();
        }
    }

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::atomic<bool> m_wake{false};

private:
    template <class Member>
    struct MemberClass;
    template <class R, class C>
    struct MemberClass<R C::*> {
        using Type = C;
    };
    // True when the member T names is this base's own, not one T declares.
    template <class Member>
    static constexpr bool IsBaseMember = std::is_same_v<typename MemberClass<Member>::Type, WorkerThread>;

    static constexpr bool HasOwnSignal()
    {
        return requires(T& worker) { worker.SignalThread(); };
    }

    void Signal() noexcept(HasOwnSignal())
    {
        if constexpr (HasOwnSignal()) {
            static_cast<T*>(this)->SignalThread();
        } else {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_wake.store(true);
            m_cv.notify_one();
        }
    }

    bool m_destroying = false; // guarded by m_mutex
};

} // namespace Volmane
