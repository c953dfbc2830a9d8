#include "engine/dsp/convolution/ConvolutionEngine.h"
#include "engine/dsplibv1/Denormals.h"
#include "engine/dsplibv1/InstructionSet.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include <immintrin.h>

namespace Volmane::dsp {

namespace {

constexpr uint64_t kNoWorker = PartitionSpec::kCallingThread;

uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Chosen once, when the library is loaded (InstructionSet.h).
const bool kHasAvx2Fma = dsplibv1::UseAvx2Fma();

// y[i] = sum over j < taps of reversed[j] * line[i + j], for i < n rounded up to the vector
// width (taps a multiple of 8; line and y long enough for the rounded count).
void FirSse(const float* reversed, uint64_t taps, const float* line, float* y, uint64_t n) noexcept
{
    uint64_t i = 0;
    for (; i + 16 <= n; i += 16) {
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        const float* x = line + i;
        for (uint64_t j = 0; j < taps; ++j) {
            const __m128 h = _mm_set1_ps(reversed[j]);
            a0 = _mm_add_ps(a0, _mm_mul_ps(h, _mm_loadu_ps(x + j)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(h, _mm_loadu_ps(x + j + 4)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(h, _mm_loadu_ps(x + j + 8)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(h, _mm_loadu_ps(x + j + 12)));
        }
        _mm_storeu_ps(y + i, a0);
        _mm_storeu_ps(y + i + 4, a1);
        _mm_storeu_ps(y + i + 8, a2);
        _mm_storeu_ps(y + i + 12, a3);
    }
    for (; i < n; i += 4) {
        // Four outputs: four partial sums over interleaved taps keep the adders busy.
        __m128 a0 = _mm_setzero_ps(), a1 = _mm_setzero_ps(), a2 = _mm_setzero_ps(), a3 = _mm_setzero_ps();
        const float* x = line + i;
        for (uint64_t j = 0; j < taps; j += 4) {
            a0 = _mm_add_ps(a0, _mm_mul_ps(_mm_set1_ps(reversed[j]), _mm_loadu_ps(x + j)));
            a1 = _mm_add_ps(a1, _mm_mul_ps(_mm_set1_ps(reversed[j + 1]), _mm_loadu_ps(x + j + 1)));
            a2 = _mm_add_ps(a2, _mm_mul_ps(_mm_set1_ps(reversed[j + 2]), _mm_loadu_ps(x + j + 2)));
            a3 = _mm_add_ps(a3, _mm_mul_ps(_mm_set1_ps(reversed[j + 3]), _mm_loadu_ps(x + j + 3)));
        }
        _mm_storeu_ps(y + i, _mm_add_ps(_mm_add_ps(a0, a1), _mm_add_ps(a2, a3)));
    }
}

__attribute__((target("avx2,fma"))) void FirAvx(const float* reversed, uint64_t taps, const float* line,
                                                 float* y, uint64_t n) noexcept
{
    uint64_t i = 0;
    for (; i + 32 <= n; i += 32) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
               a3 = _mm256_setzero_ps();
        const float* x = line + i;
        for (uint64_t j = 0; j < taps; ++j) {
            const __m256 h = _mm256_broadcast_ss(reversed + j);
            a0 = _mm256_fmadd_ps(h, _mm256_loadu_ps(x + j), a0);
            a1 = _mm256_fmadd_ps(h, _mm256_loadu_ps(x + j + 8), a1);
            a2 = _mm256_fmadd_ps(h, _mm256_loadu_ps(x + j + 16), a2);
            a3 = _mm256_fmadd_ps(h, _mm256_loadu_ps(x + j + 24), a3);
        }
        _mm256_storeu_ps(y + i, a0);
        _mm256_storeu_ps(y + i + 8, a1);
        _mm256_storeu_ps(y + i + 16, a2);
        _mm256_storeu_ps(y + i + 24, a3);
    }
    for (; i + 16 <= n; i += 16) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
               a3 = _mm256_setzero_ps();
        const float* x = line + i;
        for (uint64_t j = 0; j < taps; j += 2) {
            const __m256 h0 = _mm256_broadcast_ss(reversed + j);
            const __m256 h1 = _mm256_broadcast_ss(reversed + j + 1);
            a0 = _mm256_fmadd_ps(h0, _mm256_loadu_ps(x + j), a0);
            a1 = _mm256_fmadd_ps(h0, _mm256_loadu_ps(x + j + 8), a1);
            a2 = _mm256_fmadd_ps(h1, _mm256_loadu_ps(x + j + 1), a2);
            a3 = _mm256_fmadd_ps(h1, _mm256_loadu_ps(x + j + 9), a3);
        }
        _mm256_storeu_ps(y + i, _mm256_add_ps(a0, a2));
        _mm256_storeu_ps(y + i + 8, _mm256_add_ps(a1, a3));
    }
    for (; i < n; i += 8) {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
               a3 = _mm256_setzero_ps();
        const float* x = line + i;
        for (uint64_t j = 0; j < taps; j += 4) {
            a0 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + j), _mm256_loadu_ps(x + j), a0);
            a1 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + j + 1), _mm256_loadu_ps(x + j + 1), a1);
            a2 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + j + 2), _mm256_loadu_ps(x + j + 2), a2);
            a3 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + j + 3), _mm256_loadu_ps(x + j + 3), a3);
        }
        _mm256_storeu_ps(y + i, _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    }
}

// destination[i] += source[i], i < n.
void AddSamples(float* destination, const float* source, uint64_t n) noexcept
{
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(destination + i, _mm_add_ps(_mm_loadu_ps(destination + i), _mm_loadu_ps(source + i)));
    for (; i < n; ++i)
        destination[i] += source[i];
}

} // namespace

// ---- head filter ----

// The direct-form FIR of one output channel. The filter is run with its taps padded with
// zeros to a multiple of 8; the line holds the last (padded taps - 1) input samples followed
// by the block being filtered.
struct ConvolutionEngine::HeadChannel {
    AlignedBuffer mReversed; // padded taps, last tap first
    AlignedBuffer mLine;     // history + block + vector overhang
    AlignedBuffer mOutput;   // block rounded up to the vector width
    uint64_t mTaps = 0;      // padded
    bool mActive = false;

    void Build(const float* impulse, uint64_t count, uint64_t capacity, uint64_t maxBlock)
    {
        const uint64_t padded = RoundUp(std::max<uint64_t>(capacity, 1), 8);
        AlignedBuffer reversed(padded);
        for (uint64_t k = 0; k < count; ++k)
            reversed[padded - 1 - k] = impulse[k];
        const uint64_t block = RoundUp(std::max<uint64_t>(maxBlock, 1), 32);
        AlignedBuffer line(padded - 1 + block + 32);
        AlignedBuffer output(block);
        mReversed = std::move(reversed);
        mLine = std::move(line);
        mOutput = std::move(output);
        mTaps = padded;
        mActive = true;
    }

    void Clear() noexcept
    {
        if (mActive)
            std::memset(mLine.data(), 0, (mTaps - 1) * sizeof(float));
    }

    void Process(const float* input, float* output, uint64_t n) noexcept
    {
        float* line = mLine.data();
        const uint64_t history = mTaps - 1;
        std::memcpy(line + history, input, n * sizeof(float));
        if (kHasAvx2Fma)
            FirAvx(mReversed.data(), mTaps, line, mOutput.data(), n);
        else
            FirSse(mReversed.data(), mTaps, line, mOutput.data(), n);
        std::memcpy(output, mOutput.data(), n * sizeof(float));
        std::memmove(line, line + n, history * sizeof(float));
    }
};

// ---- groups and jobs ----

void ConvolutionEngine::PartitionGroup::Sync(uint32_t skippedBlocks) noexcept
{
    const uint32_t resets = mResetRequests.load(std::memory_order_acquire);
    if (resets != mAppliedResets) {
        mChannel[0].Reset();
        mChannel[1].Reset();
        mAppliedResets = resets;
    }
    for (; skippedBlocks > 0; --skippedBlocks) {
        mChannel[0].SkipBlock();
        mChannel[1].SkipBlock();
    }
}

void ConvolutionEngine::BlockJob::ReleaseJob() noexcept
{
    mFill = 0;
    mDueTime = ~uint64_t(0);
    mDiscard.store(false);
    mState.store(eJobFree);
}

namespace {

// Computes one job of a group on a worker; cancelled (queued before a reset) it only gives the
// job back. A reset that comes while it runs makes it give up at the next check.
struct ComputeJobTask {
    ConvolutionEngine::PartitionGroup* group;
    const std::atomic<uint64_t>* cancelledBefore; // the worker's cancel count
    ConvolutionEngine::BlockJob* job;
    uint32_t channels;
    uint32_t skippedBefore; // blocks the group lost between the previous job and this one
    uint64_t number;        // this task's number on its worker

    bool CancelledSince() const noexcept { return cancelledBefore->load(std::memory_order_acquire) > number; }

    void operator()(bool cancelled) const noexcept
    {
        bool done = false;
        if (!cancelled) {
            group->Sync(skippedBefore);
            const uint64_t L = job->mSize;
            bool pulled = true;
            for (uint32_t ch = 0; ch < channels; ++ch) {
                if (CancelledSince())
                    continue;
                FDLConvolver& convolver = group->mChannel[ch];
                convolver.PushAbortable({job->mChannel[ch], L}, cancelledBefore, number);
                job->mDueTime = convolver.GetTimestamp();
                if (!CancelledSince())
                    pulled = convolver.Pull(L, job->mChannel[ch]) && pulled;
            }
            // A job whose output could not be taken must not be mixed: its buffer still holds input.
            done = !CancelledSince() && pulled;
        }
        if (done)
            job->mState.store(ConvolutionEngine::eJobDone);
        else
            job->ReleaseJob();
        group->mInFlight.fetch_sub(1);
    }
};

struct ResetGroupTask {
    ConvolutionEngine::PartitionGroup* group;

    void operator()(bool) const noexcept
    {
        group->Sync(0);
        group->mInFlight.fetch_sub(1);
    }
};

} // namespace

// ---- engine ----

ConvolutionEngine::ConvolutionEngine(std::span<const float> left, std::span<const float> right,
                                     std::vector<PartitionSpec> specs, uint64_t headLength, ThreadInit threadInit)
    : UnitModule("ConvolutionEngine", {}), mThreadInit(std::move(threadInit))
{
    mLayout.headLength = headLength;
    mLayout.left.assign(left.begin(), left.end());
    mLayout.right.assign(right.begin(), right.end());
    mLayout.specs = std::move(specs);
}

ConvolutionEngine::~ConvolutionEngine()
{
    // Workers first: a stopping worker runs what is queued, which uses groups and jobs.
    DestroyWorkers();
}

void ConvolutionEngine::DestroyWorkers() noexcept
{
    mWorkers.reset();
    mWorkerCount = 0;
    mWorkerOfSize.clear();
    for (PartitionGroup& group : mGroups)
        group.mWorker = kNoWorker;
}

void ConvolutionEngine::BuildLayout()
{
    mHeadCapacity = mLayout.headLength;
    mMonoImpulse = mLayout.right.empty();
    mHeadTaps = std::min<uint64_t>(mLayout.left.size(), mHeadCapacity);

    auto head = std::make_unique<HeadChannel[]>(2);
    if (mHeadCapacity > 0) {
        head[0].Build(mLayout.left.data(), mHeadTaps, mHeadCapacity, mBlockSize);
        const std::vector<float>& right = mMonoImpulse ? mLayout.left : mLayout.right;
        head[1].Build(right.data(), std::min<uint64_t>(mHeadTaps, right.size()), mHeadCapacity, mBlockSize);
    }
    mHead = std::move(head);

    mGroups = std::vector<PartitionGroup>(mLayout.specs.size());
    uint64_t offset = mHeadTaps;
    const std::span<const float> left(mLayout.left);
    const std::span<const float> right(mMonoImpulse ? mLayout.left : mLayout.right);
    for (size_t i = 0; i < mLayout.specs.size(); ++i) {
        const PartitionSpec& spec = mLayout.specs[i];
        PartitionGroup& group = mGroups[i];
        group.mSize = spec.mPartitionSize;
        group.mOffset = offset;
        group.mChannel[0] = FDLConvolver(left, spec.mPartitionSize, spec.mPartitionCount, offset);
        group.mChannel[1] = FDLConvolver(right, spec.mPartitionSize, spec.mPartitionCount, offset);
        offset += spec.mPartitionSize * spec.mPartitionCount;
    }
    BuildWorkers();
}

void ConvolutionEngine::BuildWorkers()
{
    DestroyWorkers();
    std::set<uint64_t> indices;
    for (const PartitionSpec& spec : mLayout.specs) {
        if (spec.mThreadIndex != kNoWorker) {
            indices.insert(spec.mThreadIndex);
            mWorkerOfSize[spec.mPartitionSize] = spec.mThreadIndex;
        }
    }
    const uint64_t count = indices.size();
    mWorkers = std::make_unique<FDLThread[]>(count);
    mWorkerCount = count;
    for (uint64_t i = 0; i < count; ++i) {
        mWorkers[i].mIndex = i;
        mWorkers[i].mThreadInit = mThreadInit;
    }
    for (PartitionGroup& group : mGroups) {
        auto found = mWorkerOfSize.find(group.mSize);
        // An index outside the array (a layout with gaps) is computed on the calling thread.
        group.mWorker = (found != mWorkerOfSize.end() && found->second < count) ? found->second : kNoWorker;
    }
}

void ConvolutionEngine::Prepare(float /*rate*/, uint32_t blockSize)
{
    mBlockSize = blockSize;
    for (uint64_t i = 0; i < mWorkerCount; ++i)
        mWorkers[i].Stop();
    BuildLayout();

    mJobs = std::vector<BlockJob>();
    uint64_t total = 0;
    std::vector<uint64_t> perGroup;
    uint64_t start = mHeadTaps;
    for (const PartitionGroup& group : mGroups) {
        const uint64_t L = group.mSize;
        const float quotient = static_cast<float>(mBlockSize + start) / static_cast<float>(L);
        const uint64_t count = std::max<uint64_t>(2 * static_cast<uint64_t>(std::ceil(quotient)), 4);
        perGroup.push_back(count);
        total += count;
        start += L * group.mChannel[0].GetPartitionCount();
    }
    mJobs = std::vector<BlockJob>(total);
    mGroupJobs.assign(mGroups.size(), {0, 0});
    uint64_t next = 0;
    for (size_t g = 0; g < mGroups.size(); ++g) {
        const uint64_t L = mGroups[g].mSize;
        const uint64_t rounded = RoundUp(L, 4);
        mGroupJobs[g] = {next, next + perGroup[g]};
        for (uint64_t j = 0; j < perGroup[g]; ++j) {
            BlockJob& job = mJobs[next++];
            job.mBuffer = AlignedBuffer(2 * rounded);
            job.mChannel[0] = job.mBuffer.data();
            job.mChannel[1] = job.mBuffer.data() + rounded;
            job.mSize = L;
            job.ReleaseJob();
        }
    }

    mTime = 0;
    mLostBlocks = 0;
    for (uint64_t i = 0; i < mWorkerCount; ++i)
        mWorkers[i].Start("ConvoEngine");
    mFreshlyPrepared = true;
}

void ConvolutionEngine::Release()
{
    DestroyWorkers();
}

ConvolutionEngine::FDLThread* ConvolutionEngine::WorkerFor(const PartitionGroup& group) noexcept
{
    if (group.mWorker == kNoWorker || group.mWorker >= mWorkerCount)
        return nullptr;
    FDLThread& worker = mWorkers[group.mWorker];
    if (!worker.IsRunning())
        return nullptr;
    // A group whose worker still holds work of it stays there, so that two threads never
    // compute it at once.
    if (!mUseWorkers && group.mInFlight.load() == 0)
        return nullptr;
    return &worker;
}

uint64_t ConvolutionEngine::GetJobsInFlight() const noexcept
{
    uint64_t count = 0;
    for (const BlockJob& job : mJobs)
        count += job.mState.load() == eJobSubmitted ? 1 : 0;
    return count;
}

void ConvolutionEngine::LoseBlock(PartitionGroup& group) noexcept
{
    // The group's convolvers skip this block, in its place among the blocks they compute,
    // so that later blocks still land at their time.
    ++group.mSkippedBlocks;
    ++mLostBlocks;
}

void ConvolutionEngine::Submit(BlockJob& job, PartitionGroup& group, uint32_t outputs) noexcept
{
    job.mState.store(eJobSubmitted);
    if (FDLThread* worker = WorkerFor(group)) {
        group.mInFlight.fetch_add(1);
        const uint64_t number = worker->GetNextTaskNumber();
        if (worker->Post(Task(ComputeJobTask{&group, &worker->GetCancelledBefore(), &job, outputs,
                                             group.mSkippedBlocks, number}))) {
            group.mSkippedBlocks = 0;
            worker->Wake();
            return;
        }
        // Full ring: the job comes back and the group skips its block.
        group.mInFlight.fetch_sub(1);
        job.ReleaseJob();
        LoseBlock(group);
        return;
    }
    group.Sync(group.mSkippedBlocks);
    group.mSkippedBlocks = 0;
    const uint64_t L = job.mSize;
    bool pulled = true;
    for (uint32_t ch = 0; ch < outputs; ++ch) {
        FDLConvolver& convolver = group.mChannel[ch];
        convolver.Push({job.mChannel[ch], L});
        job.mDueTime = convolver.GetTimestamp();
        pulled = convolver.Pull(L, job.mChannel[ch]) && pulled;
    }
    if (pulled)
        job.mState.store(eJobDone);
    else
        job.ReleaseJob();
}

void ConvolutionEngine::OnReset(bool /*hard*/)
{
    if (mFreshlyPrepared) {
        mFreshlyPrepared = false;
        mTime = 0;
        if (mHead) {
            mHead[0].Clear();
            mHead[1].Clear();
        }
        return;
    }
    // Work queued before the reset is cancelled first: a worker that sees a group's reset
    // request below then also sees its queued jobs cancelled. The cancel takes no ring slot, so
    // it holds however full the rings are, and work queued after it runs normally.
    for (uint64_t i = 0; i < mWorkerCount; ++i) {
        FDLThread& worker = mWorkers[i];
        if (worker.IsRunning()) {
            worker.CancelQueued();
        } else {
            while (worker.RunOneCancelled()) {
            }
        }
    }
    // Every group, whoever computes it, starts again from silence before its next block.
    for (PartitionGroup& group : mGroups) {
        group.mResetRequests.fetch_add(1);
        group.mLostFill = 0;
        group.mSkippedBlocks = 0;
    }
    for (size_t g = 0; g < mGroups.size(); ++g) {
        PartitionGroup& group = mGroups[g];
        if (group.mWorker == kNoWorker || group.mWorker >= mWorkerCount || !mWorkers[group.mWorker].IsRunning())
            continue;
        group.mInFlight.fetch_add(1);
        if (!mWorkers[group.mWorker].Post(Task(ResetGroupTask{&group})))
            group.mInFlight.fetch_sub(1); // the group resets itself at its next job anyway
    }
    for (uint64_t i = 0; i < mWorkerCount; ++i) {
        if (mWorkers[i].IsRunning())
            mWorkers[i].Wake();
    }
    for (BlockJob& job : mJobs) {
        job.mDiscard.store(true);
        if (job.mState.load() != eJobSubmitted)
            job.ReleaseJob();
    }
    mTime = 0;
    if (mHead) {
        mHead[0].Clear();
        mHead[1].Clear();
    }
}

bool ConvolutionEngine::OnProcess(ProcessData& data)
{
    const dsplibv1::ScopedFlushDenormals denormals;
    const uint64_t F = data.mSampleCount > 0 ? static_cast<uint64_t>(data.mSampleCount) : 0;
    if (F == 0)
        return true;
    if (F > mBlockSize && mBlockSize > 0) {
        // Longer than prepared for: run it in prepared-size pieces rather than overrun the
        // head filter's buffers.
        float* inputs[2] = {nullptr, nullptr};
        float* outputs[2] = {nullptr, nullptr};
        ProcessData piece = data;
        piece.mInputs = inputs;
        piece.mOutputs = outputs;
        for (uint64_t pos = 0; pos < F; pos += mBlockSize) {
            for (uint32_t ch = 0; ch < 2; ++ch) {
                inputs[ch] = (data.mInputs && ch < data.mInputCount && data.mInputs[ch]) ? data.mInputs[ch] + pos : nullptr;
                outputs[ch] = (data.mOutputs && ch < data.mOutputCount && data.mOutputs[ch]) ? data.mOutputs[ch] + pos : nullptr;
            }
            piece.mSampleCount = static_cast<int32_t>(std::min<uint64_t>(mBlockSize, F - pos));
            ProcessBlock(piece);
        }
        return true;
    }
    ProcessBlock(data);
    return true;
}

void ConvolutionEngine::ProcessBlock(ProcessData& data) noexcept
{
    const uint64_t F = static_cast<uint64_t>(data.mSampleCount);

    const float* inputs[2] = {nullptr, nullptr};
    float* outputs[2] = {nullptr, nullptr};
    for (uint32_t ch = 0; ch < 2; ++ch) {
        if (data.mInputs && ch < data.mInputCount)
            inputs[ch] = data.mInputs[ch];
        if (data.mOutputs && ch < data.mOutputCount)
            outputs[ch] = data.mOutputs[ch];
    }
    const uint32_t outputCount = outputs[1] ? 2u : (outputs[0] ? 1u : 0u);

    // 1. Head, in the time domain: it replaces the outputs' content.
    bool written[2] = {false, false};
    if (mHeadCapacity > 0 && mHead) {
        const uint32_t headInputs = inputs[1] ? 2u : 1u;
        for (uint32_t ch = 0; ch < headInputs; ++ch) {
            if (inputs[ch] && outputs[ch]) {
                mHead[ch].Process(inputs[ch], outputs[ch], F);
                written[ch] = true;
            }
        }
        if (headInputs == 1 && outputs[1] && inputs[0]) {
            if (mMonoImpulse && written[0])
                std::memcpy(outputs[1], outputs[0], F * sizeof(float));
            else
                mHead[1].Process(inputs[0], outputs[1], F);
            written[1] = true;
        }
    }
    for (uint32_t ch = 0; ch < 2; ++ch) {
        if (outputs[ch] && !written[ch])
            std::memset(outputs[ch], 0, F * sizeof(float));
    }

    // 2. Partition groups: fill jobs, hand over the full ones.
    for (size_t g = 0; g < mGroups.size(); ++g) {
        PartitionGroup& group = mGroups[g];
        const uint64_t L = group.mSize;
        const auto [first, last] = mGroupJobs[g];
        uint64_t pos = 0;
        while (pos < F) {
            BlockJob* job = nullptr;
            if (group.mLostFill == 0) {
                for (uint64_t j = first; j < last && !job; ++j) {
                    if (mJobs[j].mState.load() == eJobFilling)
                        job = &mJobs[j];
                }
                for (uint64_t j = first; j < last && !job; ++j) {
                    if (mJobs[j].mState.load() == eJobFree)
                        job = &mJobs[j];
                }
                for (uint64_t j = first; j < last && !job; ++j) {
                    // A job finished too late to be heard (or discarded) is taken back now
                    // rather than at the mixing below.
                    BlockJob& done = mJobs[j];
                    if (done.mState.load() == eJobDone &&
                        (done.mDiscard.load() || done.mDueTime + done.mSize <= mTime)) {
                        done.ReleaseJob();
                        job = &done;
                    }
                }
            }
            if (!job) {
                // No job free (workers far behind): this partition block is lost whole, and
                // the group skips it, so that its later output keeps its place in time.
                const uint64_t m = std::min(F - pos, L - group.mLostFill);
                group.mLostFill += m;
                if (group.mLostFill == L) {
                    group.mLostFill = 0;
                    LoseBlock(group);
                }
                pos += m;
                continue;
            }
            if (job->mState.load() == eJobFree)
                job->mDiscard.store(false);
            const uint64_t m = std::min(F - pos, L - job->mFill);
            for (uint32_t ch = 0; ch < 2; ++ch) {
                if (inputs[ch])
                    std::memcpy(job->mChannel[ch] + job->mFill, inputs[ch] + pos, m * sizeof(float));
            }
            if (outputs[1] && !inputs[1] && inputs[0])
                std::memcpy(job->mChannel[1] + job->mFill, inputs[0] + pos, m * sizeof(float));
            job->mFill += m;
            job->mState.store(job->mFill == L ? eJobFull : eJobFilling);
            if (job->mFill == L)
                Submit(*job, group, outputCount);
            pos += m;
        }
    }

    // 3. Mixing of the finished jobs whose output window meets this block.
    const uint64_t T0 = mTime;
    const uint64_t T1 = T0 + F;
    for (BlockJob& job : mJobs) {
        if (job.mState.load() != eJobDone)
            continue;
        if (job.mDiscard.load()) {
            job.ReleaseJob();
            continue;
        }
        const uint64_t D = job.mDueTime;
        const uint64_t L = job.mSize;
        if (T0 <= D && D < T1) {
            const uint64_t n = std::min(T1 - D, L);
            for (uint32_t ch = 0; ch < outputCount; ++ch) {
                if (outputs[ch])
                    AddSamples(outputs[ch] + (D - T0), job.mChannel[ch], n);
            }
        } else if (T0 >= D && T0 < D + L) {
            const uint64_t n = std::min(D + L - T0, F);
            for (uint32_t ch = 0; ch < outputCount; ++ch) {
                if (outputs[ch])
                    AddSamples(outputs[ch], job.mChannel[ch] + (T0 - D), n);
            }
        }
        if (D + L <= T1)
            job.ReleaseJob();
    }

    mTime = T1;
}

} // namespace Volmane::dsp
