#include "wrapperlib/src/VolmaneProcessor/PresetPreviewPlayer.h"

#include "wrapperlib/src/VolmaneProcessor/SpscRing.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace Volmane::WrapperLib {

// One preview stream: the decoder (a reader source that owns its reader) run ahead on a
// time-slice thread into a ring of stereo frames that the audio thread reads without waiting.
class PresetPreviewPlayer::Source : public juce::TimeSliceClient {
public:
    static constexpr int kChunk = 2048;

    Source(juce::AudioFormatReader* inReader, juce::TimeSliceThread& inThread)
        : mReader(inReader), mReaderSource(inReader, true), mThread(inThread), mRing(kBufferedFrames),
          mChunk(2, kChunk)
    {
    }
    ~Source() override { mThread.removeTimeSliceClient(this); }

    // Message thread, before the audio thread sees the source.
    void Prepare(int32_t inBlockSize, double inSampleRate)
    {
        mThread.removeTimeSliceClient(this);
        mReaderSource.prepareToPlay(std::max(inBlockSize, 1), inSampleRate);
        mThread.addTimeSliceClient(this);
    }

    // The time-slice thread: decodes while the ring has room for a chunk.
    int useTimeSlice() override
    {
        const juce::int64 length = mReader->lengthInSamples;
        while (mRing.FreeSpace() >= static_cast<size_t>(kChunk)) {
            const juce::int64 position = mReaderSource.getNextReadPosition();
            if (position >= length)
                return 100; // the end: nothing more to decode
            const int frames = static_cast<int>(std::min<juce::int64>(kChunk, length - position));
            juce::AudioSourceChannelInfo info(&mChunk, 0, frames);
            mReaderSource.getNextAudioBlock(info);
            const float* left = mChunk.getReadPointer(0);
            const float* right = mChunk.getReadPointer(1);
            for (int i = 0; i < frames; ++i)
                mRing.TryPush({left[i], right[i]});
        }
        return 5;
    }

    // Audio thread: n frames; what is not decoded yet is silence.
    void Read(float* outLeft, float* outRight, int32_t inCount) noexcept
    {
        for (int32_t i = 0; i < inCount; ++i) {
            Frame frame;
            if (!mRing.TryPop(frame))
                frame = {};
            outLeft[i] = frame.mLeft;
            outRight[i] = frame.mRight;
        }
    }

    int32_t Buffered() const noexcept { return static_cast<int32_t>(mRing.Size()); }

private:
    struct Frame {
        float mLeft = 0.0f;
        float mRight = 0.0f;
    };
    juce::AudioFormatReader* mReader; // owned by the reader source
    juce::AudioFormatReaderSource mReaderSource;
    juce::TimeSliceThread& mThread;
    SpscRing<Frame> mRing;
    juce::AudioBuffer<float> mChunk;
};

void PresetPreviewPlayer::ReleaseTimer::timerCallback()
{
    if (mOwner.ReleaseSources())
        stopTimer();
}

PresetPreviewPlayer::PresetPreviewPlayer()
    : mCurrentThread(std::make_unique<juce::TimeSliceThread>("Streaming Thread")),
      mNextThread(std::make_unique<juce::TimeSliceThread>("Streaming Temp Thread"))
{
}

PresetPreviewPlayer::~PresetPreviewPlayer()
{
    mReleaseTimer.stopTimer();
    // Sources leave their threads first, then the threads stop.
    mCurrentThread->stopThread(-1);
    mNextThread->stopThread(-1);
    mCurrent.reset();
    mNext.reset();
}

void PresetPreviewPlayer::Prepare(int32_t inBlockSize, double inSampleRate)
{
    mBlockSize = std::max(inBlockSize, 0);
    mSampleRate = inSampleRate;
    for (std::vector<float>& channel : mMix)
        channel.assign(static_cast<size_t>(mBlockSize), 0.0f);
    mRampLength = static_cast<int32_t>(std::floor(inSampleRate * kRampTime));
    mGainCurrent = mGainTarget;
    mStepsLeft = 0;
    if (mNext)
        mNext->Prepare(mBlockSize, mSampleRate);
}

void PresetPreviewPlayer::OpenStream(bool inPlay)
{
    mReleaseTimer.startTimer(kReleasePeriodMs);
    if (!inPlay) {
        mStopRequested.store(true);
        return;
    }
    // 1. A path is a local file; anything else a URL.
    const juce::String text(juce::CharPointer_UTF8(mUrl.c_str()));
    const juce::URL url = juce::File::isAbsolutePath(text) ? juce::URL(juce::File(text)) : juce::URL(text);
    int status = -1;
    std::unique_ptr<juce::InputStream> stream =
        url.createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                  .withConnectionTimeoutMs(kConnectionTimeoutMs)
                                  .withStatusCode(&status));
    // 2.
    if (!stream) {
        mStopRequested.store(true);
        return;
    }
    // 3. The format deletes the stream when it cannot read it.
    juce::AudioFormatReader* reader = mFormat.createReaderFor(stream.release(), true);
    if (!reader) {
        VLOG("web", LOG_ERROR, "Cannot read audio stream from url " << mUrl << " | Error code: " << status);
        mStopRequested.store(true);
        return;
    }
    // 4. A source still waiting for its turn is taken back and replaced.
    int32_t pending = kSwapPending;
    if (!mSwapState.compare_exchange_strong(pending, kNoSwap))
        SettleSwap();
    if (mNext) {
        mNextThread->stopThread(-1);
        mNext.reset();
    }
    mNextThread->startThread();
    auto source = std::make_unique<Source>(reader, *mNextThread);
    source->Prepare(mBlockSize, mSampleRate);
    mNext = std::move(source);
    mSwapState.store(kSwapPending, std::memory_order_release);
}

bool PresetPreviewPlayer::SettleSwap() noexcept
{
    int32_t state = mSwapState.load(std::memory_order_acquire);
    while (state == kSwapping) {
        std::this_thread::yield();
        state = mSwapState.load(std::memory_order_acquire);
    }
    return state == kSwapPending;
}

bool PresetPreviewPlayer::ReleaseSources()
{
    const bool pending = SettleSwap();
    if (!pending && mNext) {
        mNextThread->stopThread(-1);
        mNext.reset();
    }
    if (mFinished.load(std::memory_order_acquire)) {
        mCurrentThread->stopThread(-1);
        mCurrent.reset();
        mFinished.store(false, std::memory_order_release);
        return !pending;
    }
    return !pending && !mCurrent && !mNext;
}

int32_t PresetPreviewPlayer::GetBufferedFrames() const noexcept
{
    if (mSwapState.load() == kSwapPending && mNext)
        return mNext->Buffered();
    return mCurrent ? mCurrent->Buffered() : 0;
}

void PresetPreviewPlayer::StartRamp(float inTarget) noexcept
{
    if (mGainTarget == inTarget)
        return;
    mGainTarget = inTarget;
    if (mRampLength > 0) {
        mStepsLeft = mRampLength;
        mStep = (inTarget - mGainCurrent) / static_cast<float>(mRampLength);
    } else {
        mGainCurrent = inTarget;
        mStepsLeft = 0;
    }
}

float PresetPreviewPlayer::NextGain() noexcept
{
    if (mStepsLeft <= 0) {
        mGainCurrent = mGainTarget;
        return mGainTarget;
    }
    --mStepsLeft;
    mGainCurrent = mStepsLeft == 0 ? mGainTarget : mGainCurrent + mStep;
    return mGainCurrent;
}

void PresetPreviewPlayer::MixInto(float* const* ioOutputs, int32_t inChannelCount, int32_t inSampleCount) noexcept
{
    // 1. A new source is ready: it becomes the current one. While a faded-out source waits for
    // the message thread to release it, the exchange waits too.
    int32_t pending = kSwapPending;
    if (!mFinished.load(std::memory_order_acquire) &&
        mSwapState.compare_exchange_strong(pending, kSwapping, std::memory_order_acq_rel)) {
        std::swap(mCurrent, mNext);
        std::swap(mCurrentThread, mNextThread);
        StartRamp(1.0f);
        mSwapState.store(kNoSwap, std::memory_order_release);
    }
    // 2.
    if (mStopRequested.exchange(false, std::memory_order_acq_rel))
        StartRamp(0.0f);
    // A finished source belongs to the message thread until it has released it.
    if (mFinished.load(std::memory_order_acquire))
        return;
    // 3.
    if (mCurrent && ioOutputs && inChannelCount > 0 && inSampleCount > 0) {
        mAudible.store(true, std::memory_order_relaxed);
        const float gain = NextGain();
        const auto capacity = static_cast<int32_t>(mMix[0].size());
        for (int32_t done = 0; capacity > 0 && done < inSampleCount;) {
            const int32_t count = std::min(capacity, inSampleCount - done);
            float* left = mMix[0].data();
            float* right = mMix[1].data();
            mCurrent->Read(left, right, count);
            if (inChannelCount >= 2) {
                for (int32_t i = 0; i < count; ++i) {
                    ioOutputs[0][done + i] += gain * left[i];
                    ioOutputs[1][done + i] += gain * right[i];
                }
            } else {
                for (int32_t i = 0; i < count; ++i)
                    ioOutputs[0][done + i] += 0.5f * gain * (left[i] + right[i]);
            }
            done += count;
        }
    }
    // 4.
    if (mAudible.load(std::memory_order_relaxed) && mGainCurrent == 0.0f) {
        mAudible.store(false, std::memory_order_relaxed);
        mFinished.store(true, std::memory_order_release);
    }
}

} // namespace Volmane::WrapperLib
