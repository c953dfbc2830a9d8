#include "engine/dsp/convolution/ConvolutionEngine.h"

#include <exception>

#include <xmmintrin.h>

#include "basictools/CLog.h"

namespace Volmane::dsp {

namespace {

void LogTaskFailure(const char* what) noexcept
{
    try {
        VLOG("audio_engine", LOG_ERROR, "ConvoEngine worker: a task failed: " << what);
    } catch (...) {
        // Logging must not take the worker down either.
    }
}

} // namespace

ConvolutionEngine::FDLThread::~FDLThread()
{
    // Joins the thread, which runs what is queued first; tasks left in a ring without a
    // thread are destroyed with the ring, unrun.
    Stop();
}

void ConvolutionEngine::FDLThread::BeforeStart() noexcept
{
    mSignal.store(0, std::memory_order_relaxed);
}

void ConvolutionEngine::FDLThread::SignalThread() noexcept
{
    // The worker sleeps on this word (a futex on Linux): a wake between its test and its
    // sleep is seen by the sleep itself, so none is lost, and the waker never blocks.
    mSignal.store(1, std::memory_order_release);
    mSignal.notify_one();
}

bool ConvolutionEngine::FDLThread::Post(Task&& task) noexcept
{
    if (!mTasks.Push(std::move(task)))
        return false;
    ++mPosted;
    return true;
}

void ConvolutionEngine::FDLThread::CancelQueued() noexcept
{
    mCancelledBefore.store(mPosted, std::memory_order_release);
}

bool ConvolutionEngine::FDLThread::RunOneCancelled() noexcept
{
    Task task;
    if (!mTasks.Pop(task))
        return false;
    ++mTaken;
    RunTask(task, true);
    return true;
}

void ConvolutionEngine::FDLThread::RunTask(Task& task, bool cancelled) noexcept
{
    // An exception must not leave a worker thread (that would end the host's process): it is
    // logged and the worker goes on with the next task.
    try {
        task(cancelled);
    } catch (const std::exception& error) {
        LogTaskFailure(error.what());
    } catch (...) {
        LogTaskFailure("unknown exception");
    }
    task.reset();
}

void ConvolutionEngine::FDLThread::Drain() noexcept
{
    Task task;
    while (mTasks.Pop(task)) {
        // The task's number against the latest cancel: queued before it, the task is cancelled.
        const bool cancelled = mTaken < mCancelledBefore.load(std::memory_order_acquire);
        ++mTaken;
        RunTask(task, cancelled);
    }
}

void ConvolutionEngine::FDLThread::Run()
{
#if defined(__SSE__) || defined(__x86_64__)
    // Flush-to-zero and denormals-are-zero: decaying reverb tails must not fall into
    // denormal arithmetic on the workers.
    _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    if (mThreadInit) {
        try {
            mThreadInit(mIndex);
        } catch (const std::exception& error) {
            LogTaskFailure(error.what());
        } catch (...) {
            LogTaskFailure("unknown exception in the thread start");
        }
    }
    for (;;) {
        mSignal.wait(0, std::memory_order_acquire);
        // Taking the word (a read-modify-write) sees the latest wake and every post made before
        // it; a post after this point sets the word again.
        mSignal.exchange(0, std::memory_order_acq_rel);
        Drain();
        if (m_stop.load())
            return;
    }
}

} // namespace Volmane::dsp
