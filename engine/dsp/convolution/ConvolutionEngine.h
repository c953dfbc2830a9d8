#pragma once
// Zero-latency partitioned convolution of one or two input channels with a two-channel
// impulse. The first samples of the impulse (the head) are filtered in the time domain inside
// the block that carries the input; the rest is cut into partition groups, each computed by a
// pair of FDLConvolvers (one per impulse channel), usually on a worker thread. A group whose
// segment starts S samples into the impulse is due S samples after its input, which is the
// time its worker has; the layout (head length and group sizes) is chosen to keep that slack
// positive.
//
// Threads: Prepare, Reset, Process and Release are never called concurrently with each other.
// Process never allocates, locks, waits or throws; it hands full partition blocks ("jobs") to
// the workers through lock-free rings and mixes the jobs they have finished. Ownership of a
// job passes through its atomic state.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "basictools/thread/WorkerThread.h"
#include "engine/dsp/UnitModule.h"
#include "engine/dsp/convolution/AlignedBuffer.h"
#include "engine/dsp/convolution/FDLConvolver.h"
#include "engine/dsp/convolution/StackFunction.h"
#include "engine/dsp/convolution/TaskRing.h"

namespace Volmane::dsp {

// One group of a layout: mPartitionCount partitions of mPartitionSize samples, computed by
// worker mThreadIndex (kCallingThread: on the thread that calls Process).
struct PartitionSpec {
    static constexpr uint64_t kCallingThread = ~uint64_t(0);

    uint64_t mPartitionSize = 0;
    uint64_t mPartitionCount = 0;
    uint64_t mThreadIndex = kCallingThread;
};

class ConvolutionEngine : public UnitModule {
public:
    class FDLThread;
    struct PartitionGroup;
    struct BlockJob;

    enum JobState : int32_t {
        eJobFree = 0,
        eJobFilling = 1,
        eJobFull = 2,
        eJobSubmitted = 3,
        eJobDone = 4,
    };

    // Run once at the start of every worker thread with the worker's index.
    using ThreadInit = std::function<void(uint64_t)>;
    // The worker tasks: a callable taking "cancelled".
    using Task = stlutils::stack_function<void(bool), 64>;

    // Stores the inputs only; nothing is built before Prepare. right may be empty (a mono
    // impulse, used for both channels); otherwise it is as long as left. Requirements on the
    // layout: headLength >= 1, distinct partition sizes that are powers of two, worker indices
    // 0 .. n-1 without gaps.
    ConvolutionEngine(std::span<const float> left, std::span<const float> right,
                      std::vector<PartitionSpec> specs, uint64_t headLength, ThreadInit threadInit = {});
    ~ConvolutionEngine() override;

    // Builds the head filter, the groups, the jobs and the workers for blocks of at most
    // blockSize frames (rate is not used: another rate needs a new engine) and starts the
    // workers ("ConvoEngine"). Not on the audio thread; throws std::system_error when a
    // thread cannot be created.
    void Prepare(float rate, uint32_t blockSize) override;
    // Forgets all input: queued work is cancelled, nothing started before the reset is mixed
    // afterwards, every group starts again from silence; work handed on after the reset runs.
    // It never waits for the workers: a group whose jobs are all still held by cancelled work
    // (its worker was behind) loses its first partition block after the reset, counted by
    // GetLostBlockCount like any other.
    void OnReset(bool hard) override;
    bool UpdateParameters(ProcessData&) override { return true; }
    // Convolves the block; true always. Outputs are overwritten. Blocks longer than the block
    // size given to Prepare are the caller's error.
    bool OnProcess(ProcessData& data) override;
    // Stops and joins every worker; later blocks compute every group on the calling thread.
    void Release() override;

    // When false, every group is computed on the calling thread (a group whose worker still
    // holds work of it stays with that worker until it has finished it).
    void SetUseWorkers(bool use) noexcept { mUseWorkers = use; }
    bool GetUseWorkers() const noexcept { return mUseWorkers; }

    uint64_t GetHeadTaps() const noexcept { return mHeadTaps; }
    uint64_t GetGroupCount() const noexcept { return mGroups.size(); }
    uint64_t GetWorkerCount() const noexcept { return mWorkerCount; }
    uint64_t GetJobCount() const noexcept { return mJobs.size(); }
    // Jobs handed to a worker and not yet finished or cancelled (monitoring).
    uint64_t GetJobsInFlight() const noexcept;
    // Partition blocks a group lost because no job or no ring slot was free (monitoring).
    uint64_t GetLostBlockCount() const noexcept { return mLostBlocks; }

private:
    struct HeadChannel;

    void ProcessBlock(ProcessData& data) noexcept;
    void BuildLayout();
    void BuildWorkers();
    void DestroyWorkers() noexcept;
    void Submit(BlockJob& job, PartitionGroup& group, uint32_t outputs) noexcept;
    void LoseBlock(PartitionGroup& group) noexcept;
    FDLThread* WorkerFor(const PartitionGroup& group) noexcept;

    uint64_t mHeadCapacity = 0;
    bool mMonoImpulse = false;
    uint64_t mHeadTaps = 0;
    std::unique_ptr<HeadChannel[]> mHead; // two channels
    std::vector<PartitionGroup> mGroups;
    uint64_t mBlockSize = 0;
    std::vector<BlockJob> mJobs;
    // Range [first, last) of each group's jobs in mJobs (they are appended group by group).
    std::vector<std::pair<uint64_t, uint64_t>> mGroupJobs;
    uint64_t mTime = 0;
    std::unordered_map<uint64_t, uint64_t> mWorkerOfSize;
    std::unique_ptr<FDLThread[]> mWorkers;
    ThreadInit mThreadInit;
    uint64_t mWorkerCount = 0;
    bool mUseWorkers = true;
    bool mFreshlyPrepared = false;
    uint64_t mLostBlocks = 0;

    struct Layout {
        uint64_t headLength = 0;
        std::vector<float> left;
        std::vector<float> right;
        std::vector<PartitionSpec> specs;
    } mLayout;
};

// One segment of the impulse with its two convolvers (left and right impulse channel).
struct ConvolutionEngine::PartitionGroup {
    FDLConvolver mChannel[2];
    uint64_t mSize = 0;        // L
    uint64_t mOffset = 0;      // start of the segment in the impulse
    uint64_t mWorker = PartitionSpec::kCallingThread;

    // Resets asked for (engine's thread) and applied (by whoever computes the group): the
    // group's next computation resets its convolvers first, whichever thread runs it, so a
    // reset is never missed even when its own task could not be queued.
    std::atomic<uint32_t> mResetRequests{0};
    uint32_t mAppliedResets = 0;
    // Blocks lost since the last job handed on (engine's thread); they travel with the next
    // job, so that the convolvers skip them in their place.
    uint32_t mSkippedBlocks = 0;
    // Tasks of this group queued on or running in its worker.
    std::atomic<uint32_t> mInFlight{0};
    // Input samples of a partition block being lost (engine's thread only).
    uint64_t mLostFill = 0;

    // Applies a pending reset, then skips the given lost blocks; run by the thread that
    // computes the group, before it pushes a job.
    void Sync(uint32_t skippedBlocks) noexcept;
};

// One partition-sized block of input on its way through a group; the same buffer receives
// the output when the block is computed.
struct ConvolutionEngine::BlockJob {
    AlignedBuffer mBuffer;     // 2 x Lr floats, Lr = L rounded up to a multiple of 4
    float* mChannel[2] = {nullptr, nullptr};
    uint64_t mDueTime = ~uint64_t(0);
    std::atomic<int32_t> mState{eJobFree};
    uint64_t mFill = 0;
    uint64_t mSize = 0;
    std::atomic<bool> mDiscard{false};

    // Fill 0, due time -1, discard cleared, then the state free (last).
    void ReleaseJob() noexcept;
};

// A convolution worker: drains its ring of tasks whenever it is woken. Tasks queued before the
// latest CancelQueued run cancelled. Waking it never takes a lock, so the audio thread may do
// it; a wake can never be lost (the worker sleeps on an atomic word, not on a flag tested before
// a condition wait).
class ConvolutionEngine::FDLThread : public WorkerThread<ConvolutionEngine::FDLThread> {
public:
    static constexpr std::size_t kRingCapacity = 11; // 10 usable slots

    FDLThread() = default;
    ~FDLThread() override;

    // Start(name) (from the base) starts, after stopping a running thread, the thread named
    // name, which sets flush-to-zero and denormals-are-zero, runs mThreadInit once, then serves
    // the ring. Stop() wakes it to run what is queued, then joins it. Wake() is the lock-free
    // wake-up after a post.

    // Queues a task; false when the ring is full (the task is left with the caller).
    bool Post(Task&& task) noexcept;
    // Every task queued so far runs cancelled, whenever the worker reaches it; tasks posted
    // afterwards run normally. Needs no slot of the ring, so a full ring cannot refuse it (a
    // refused cancel would cancel the first tasks posted after it). Same thread as Post.
    void CancelQueued() noexcept;
    // The number the next posted task gets: tasks count from 0 in the order they are queued. A
    // task numbered n is cancelled once GetCancelledBefore() exceeds n.
    uint64_t GetNextTaskNumber() const noexcept { return mPosted; }
    const std::atomic<uint64_t>& GetCancelledBefore() const noexcept { return mCancelledBefore; }
    // Runs the oldest queued task cancelled on the calling thread; false when none is queued.
    // Only while no thread serves the ring.
    bool RunOneCancelled() noexcept;

    // The thread body.
    void Run();

    ThreadInit mThreadInit;
    uint64_t mIndex = 0;

private:
    friend class WorkerThread<FDLThread>;
    // How the base's Wake, Stop and Start reach this thread.
    void SignalThread() noexcept;
    void BeforeStart() noexcept;

    void Drain() noexcept;
    void RunTask(Task& task, bool cancelled) noexcept;

    stlutils::TaskRing<Task, kRingCapacity> mTasks;
    std::atomic<uint32_t> mSignal{0};
    uint64_t mPosted = 0;                           // tasks queued (the posting thread's)
    std::atomic<uint64_t> mCancelledBefore{0};      // tasks numbered below run cancelled
    uint64_t mTaken = 0;                            // tasks taken from the ring (the serving thread's)
};

} // namespace Volmane::dsp
