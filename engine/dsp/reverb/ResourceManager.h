#pragma once
// Does for the convolution reverb what must not happen on the audio thread:
//  - it keeps a reference to every resource (convolver) the reverb builds and frees each one
//    on its own "Resource worker" thread once nobody else holds it, so that the audio thread
//    only ever drops references and never runs a convolver's destructor;
//  - it carries jobs from the audio thread to the worker (reload requests) and from the
//    loading thread back to the audio thread (installs), through two lock-free rings of
//    QueueCapacity jobs whose callables live in JobStorage bytes of inline storage.
//
// Threads: PostToWorker is called by one producer (the audio thread), the worker consumes;
// PostToAudio by the loading thread (the worker, or the reverb's Prepare), RunAudioJobs by the
// audio thread (or Prepare while no block runs). MakeResource and the worker share the
// resource list under a mutex the audio thread never takes.
//
// A job that throws on the worker is logged under "audio_engine" and the worker goes on:
// nothing a job does can end the host's process. Audio jobs must not throw.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "basictools/CLog.h"
#include "basictools/stlutils/StringUtils.h"
#include "engine/dsp/convolution/StackFunction.h"
#include "engine/dsp/convolution/TaskRing.h"

namespace Volmane::dsp {

template <std::size_t JobStorage, std::size_t QueueCapacity>
class ResourceManager {
public:
    // A job takes one bool: cancelled.
    using Job = stlutils::stack_function<void(bool), JobStorage>;

    class ResourceBase {
    public:
        virtual ~ResourceBase() = default;
        // Strong references to the held object; 0 when it holds none.
        virtual long UseCount() const noexcept = 0;
    };

    template <class T>
    class Resource final : public ResourceBase {
    public:
        explicit Resource(std::shared_ptr<T> object) noexcept : mObject(std::move(object)) {}
        long UseCount() const noexcept override { return mObject.use_count(); }

    private:
        std::shared_ptr<T> mObject;
    };

    static constexpr const char* kWorkerName = "Resource worker";

    ResourceManager() = default;
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Stops the worker; the jobs still queued are destroyed without running; then every
    // resource is released on the destroying thread.
    ~ResourceManager()
    {
        StopWorker();
        // Queues go before the resources (members are destroyed in reverse order).
    }

    // Starts the worker when it is not running. False (logged) when the platform refuses
    // the thread; the manager then keeps its resources until a later start succeeds.
    bool StartWorker() noexcept
    {
        if (mWorker.joinable())
            return true;
        {
            std::lock_guard<std::mutex> lock(mSleepMutex);
            mStop = false;
        }
        try {
            mWorker = std::thread([this] { WorkerLoop(); });
        } catch (const std::exception& e) {
            LogFailure("cannot start the thread: ", e.what());
            return false;
        }
        return true;
    }

    // Asks the worker to end and waits for it (after the job it is running). Harmless when
    // no worker runs. Called from the worker itself it throws std::system_error.
    void StopWorker()
    {
        if (!mWorker.joinable())
            return;
        if (mWorker.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                    "ResourceManager::StopWorker from its own worker");
        {
            std::lock_guard<std::mutex> lock(mSleepMutex);
            mStop = true;
        }
        mWake.notify_all();
        mWorker.join();
    }

    bool IsWorkerRunning() const noexcept { return mWorker.joinable(); }

    // Builds a T (object and reference count in one allocation) and registers a second
    // reference, which the worker drops once it is the last one. Errors of T's construction
    // propagate and nothing is registered. Not on the audio thread.
    template <class T, class... Args>
    std::shared_ptr<T> MakeResource(Args&&... args)
    {
        std::shared_ptr<T> object = std::make_shared<T>(std::forward<Args>(args)...);
        auto resource = std::make_unique<Resource<T>>(object);
        std::lock_guard<std::mutex> lock(mMutex);
        mResources.push_back(std::move(resource));
        return object;
    }

    // Queue a job; false when the ring is full (the job stays with the caller). Never waits,
    // never allocates.
    bool PostToWorker(Job&& job) noexcept { return mWorkerQueue.Push(std::move(job)); }
    bool PostToAudio(Job&& job) noexcept { return mAudioQueue.Push(std::move(job)); }

    // Runs every queued audio job on the calling thread. A job's slot is free again before
    // the job runs.
    void RunAudioJobs() noexcept
    {
        Job job;
        while (mAudioQueue.Pop(job)) {
            job(false);
            job.reset();
        }
    }

    // Resources still registered (monitoring and tests).
    std::size_t GetResourceCount()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mResources.size();
    }

    // No job waits for the worker (monitoring and tests; a job being run is not counted).
    bool IsWorkerQueueEmpty() const noexcept { return mWorkerQueue.Empty(); }

    void SetSleepMs(uint64_t milliseconds) noexcept { mSleepMs.store(std::max<uint64_t>(1, milliseconds)); }

private:
    void WorkerLoop() noexcept
    {
        SetCurrentThreadName(kWorkerName);
        while (!StopRequested()) {
            try {
                FreeUnused();
            } catch (const std::exception& e) {
                LogFailure("freeing resources failed: ", e.what());
            }
            RunWorkerJobs();
            std::unique_lock<std::mutex> lock(mSleepMutex);
            mWake.wait_for(lock, std::chrono::milliseconds(mSleepMs.load()), [this] { return mStop; });
        }
    }

    static void LogFailure(const char* what, const char* reason) noexcept
    {
        try {
            VLOG("audio_engine", LOG_ERROR, kWorkerName << ": " << what << reason);
        } catch (...) {
        }
    }

    bool StopRequested()
    {
        std::lock_guard<std::mutex> lock(mSleepMutex);
        return mStop;
    }

    // Drops every resource only the manager still holds, outside the lock (destroying a
    // convolver joins its threads; a load must not wait for that).
    void FreeUnused()
    {
        std::vector<std::unique_ptr<ResourceBase>> unused;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            std::size_t kept = 0;
            for (std::unique_ptr<ResourceBase>& resource : mResources) {
                if (resource && resource->UseCount() > 1)
                    mResources[kept++] = std::move(resource);
                else if (resource)
                    unused.push_back(std::move(resource));
            }
            mResources.resize(kept);
        }
        unused.clear();
    }

    void RunWorkerJobs() noexcept
    {
        Job job;
        while (mWorkerQueue.Pop(job)) {
            try {
                job(false);
            } catch (const std::exception& e) {
                LogFailure("job failed: ", e.what());
            } catch (...) {
                LogFailure("job failed: ", "unknown error");
            }
            job.reset();
        }
    }

    std::vector<std::unique_ptr<ResourceBase>> mResources;
    std::mutex mMutex;
    stlutils::TaskRing<Job, QueueCapacity + 1> mWorkerQueue;
    stlutils::TaskRing<Job, QueueCapacity + 1> mAudioQueue;
    // The worker sleeps between cycles on this; StopWorker wakes it at once.
    std::mutex mSleepMutex;
    std::condition_variable mWake;
    bool mStop = false;
    std::atomic<uint64_t> mSleepMs{10};
    std::thread mWorker;
};

} // namespace Volmane::dsp
