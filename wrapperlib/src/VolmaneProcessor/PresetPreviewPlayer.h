#pragma once
// Plays the audio preview of a preset (an MP3 file or stream named by a URL or a path) on top of
// the instrument's output, so that the user hears a preset before loading it.
//
// Two sources take turns: the one being heard and the one just opened, each decoded ahead on a
// time-slice thread of its own into a lock-free ring; the audio thread swaps them when a new one
// is ready and only ever reads its ring, so it never waits for the decoder or takes a lock. The
// gain ramps in and out over 24 audio blocks (one step per block). Finished sources are
// released on the message thread by the player's release timer (every 50 ms while a preview
// runs).
//
// Threads: construction, Prepare (while no audio thread mixes), SetUrl, OpenStream, the release
// timer and destruction on the message thread; MixInto on the audio thread. They meet only
// through four atomic flags.
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Volmane::WrapperLib {

class PresetPreviewPlayer {
public:
    // The rate the previews are prepared with, whatever the host's.
    static constexpr double kPreviewSampleRate = 48000.0;
    static constexpr double kRampTime = 0.0005;
    static constexpr int32_t kBufferedFrames = 100000;
    static constexpr int kConnectionTimeoutMs = 5000;
    static constexpr int kReleasePeriodMs = 50;

    class Source;

    PresetPreviewPlayer();
    ~PresetPreviewPlayer();
    PresetPreviewPlayer(const PresetPreviewPlayer&) = delete;
    PresetPreviewPlayer& operator=(const PresetPreviewPlayer&) = delete;

    // The host's largest block and the rate; the gain jumps to its target. Call while no audio
    // thread mixes.
    void Prepare(int32_t inBlockSize, double inSampleRate = kPreviewSampleRate);
    // The preview to play: a URL ("file:", "http:") or a local path.
    void SetUrl(std::string inUrl) { mUrl = std::move(inUrl); }
    const std::string& GetUrl() const { return mUrl; }

    // true: opens the preview and fades it in (a stream that cannot be opened or read fades
    // the current one out); false: fades the current preview out. Starts the release timer.
    void OpenStream(bool inPlay);

    // Audio thread: adds the preview to the first two output channels (the average of both
    // preview channels to a single one).
    void MixInto(float* const* ioOutputs, int32_t inChannelCount, int32_t inSampleCount) noexcept;

    // The release duty: a next source no longer needed and a faded-out current source are
    // stopped and destroyed. Answers true when nothing is left to release (the timer stops).
    bool ReleaseSources();

    // State, for the owner and tests.
    bool IsAudible() const noexcept { return mAudible.load(); }
    bool IsSwapPending() const noexcept { return mSwapState.load() != kNoSwap; }
    bool IsFinished() const noexcept { return mFinished.load(); }
    bool HasCurrentSource() const noexcept { return mCurrent != nullptr; }
    bool HasNextSource() const noexcept { return mNext != nullptr; }
    // Frames decoded ahead by the source waiting for its turn, or else the current one.
    int32_t GetBufferedFrames() const noexcept;
    int32_t GetRampLength() const noexcept { return mRampLength; }
    float GetGain() const noexcept { return mGainCurrent; }
    int32_t GetBlockSize() const noexcept { return mBlockSize; }
    double GetSampleRate() const noexcept { return mSampleRate; }

private:
    class ReleaseTimer : public juce::Timer {
    public:
        explicit ReleaseTimer(PresetPreviewPlayer& inOwner) : mOwner(inOwner) {}
        void timerCallback() override;

    private:
        PresetPreviewPlayer& mOwner;
    };

    // The hand-over of the next source: the message thread sets it pending, the audio thread
    // claims it while it exchanges the sources, then clears it.
    enum SwapState : int32_t { kNoSwap = 0, kSwapPending = 1, kSwapping = 2 };
    // Message thread: waits out an exchange under way (a few pointer moves) and answers
    // whether a swap is still pending.
    bool SettleSwap() noexcept;
    void StartRamp(float inTarget) noexcept;
    float NextGain() noexcept;

    juce::MP3AudioFormat mFormat;
    std::unique_ptr<juce::TimeSliceThread> mCurrentThread;
    std::unique_ptr<juce::TimeSliceThread> mNextThread;
    std::unique_ptr<Source> mCurrent;
    std::unique_ptr<Source> mNext;
    std::atomic<int32_t> mSwapState{kNoSwap};
    std::atomic<bool> mAudible{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mFinished{false};
    std::vector<float> mMix[2];
    std::string mUrl;
    // The linear gain: current, target, steps left, step, ramp length in steps.
    float mGainCurrent = 0.0f;
    float mGainTarget = 0.0f;
    int32_t mStepsLeft = 0;
    float mStep = 0.0f;
    int32_t mRampLength = 0;
    int32_t mBlockSize = 0;
    double mSampleRate = 0.0;
    ReleaseTimer mReleaseTimer{*this};
};

} // namespace Volmane::WrapperLib
