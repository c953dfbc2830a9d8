#pragma once
// The output section's convolution reverb: convolves its input with an impulse response
// without latency (a head in the time domain on the audio thread, longer partitions by FFT
// on worker threads), with a smoothed pre-delay in front and an equal-power wet/dry mix.
// Above 48 kHz the convolution can run at the host rate divided by 2, 4, 6 or 8: each
// channel is decimated before the engine and interpolated after it.
//
// A new impulse is prepared off the audio thread (synchronously in Prepare, or on the
// "Resource worker" when a shaping parameter moves), handed to the audio thread through the
// resource manager's job queue, and then replaces the running convolver at once, crossfades
// with it, or takes over after it has faded out ("ImpulseFadeBehaviour").
//
// Threads: UpdateParameters, Process and Reset run on the audio thread and never allocate,
// lock, wait or throw; the audio thread only swaps shared pointers, and the resource worker
// frees replaced convolvers. Prepare and Release run on another thread, never at the same
// time as a block. Nothing throws out of Prepare, Release or the jobs: failures are logged
// under "audio_engine" and the reverb keeps what it runs.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/dsp/ProcessData.h"
#include "engine/dsp/Smoother.h"
#include "engine/dsp/UnitModule.h"
#include "engine/dsp/convolution/AlignedBuffer.h"
#include "engine/dsp/convolution/ConvolutionEngine.h"
#include "engine/dsp/convolution/DelayLine.h"
#include "engine/dsp/reverb/ResamplingFilter.h"
#include "engine/dsp/reverb/ResourceManager.h"

namespace Volmane::dsp {

class ConvolutionReverb : public UnitModule {
public:
    enum ParameterIndex : uint32_t {
        eWet = 0,
        eIRGain = 1,
        ePreDelayMs = 2,
        eDecay = 3,
        eStretch = 4,
        eLengthFactor = 5,
        eEngineCrossfadeDuration = 6,
        eImpulseUpdateBehaviour = 7,
        eImpulseUpdatePollingTime = 8,
        eImpulseFadeBehaviour = 9,
        eParameterCount = 10,
    };
    enum ImpulseUpdateBehaviour : int32_t { eUpdateOnChange = 0, eUpdateOnPoll = 1 };
    enum ImpulseFadeBehaviour : int32_t { eCrossfade = 0, eFadeOutFadeIn = 1 };

    using ImpulseVector = std::vector<float>;

    // The impulse's own decay slope (dB per second) from onsetSeconds on.
    struct IrDecayData {
        float decayDbPerSecond = 0.0f;
        float onsetSeconds = 0.0f;
    };

    // Shaping of a loaded impulse.
    struct ImpulseShape {
        float gainDb = 0.0f;       // "IRGain"
        float decay = 1.0f;        // "Decay"
        float stretch = 1.0f;      // "Stretch"
        float lengthFactor = 1.0f; // "LengthFactor"
        bool operator==(const ImpulseShape&) const = default;
    };

    // A partition layout: head length and partition groups.
    struct ConvoEngineConfig {
        std::size_t headLength = 0;
        std::vector<PartitionSpec> partitions;
    };

    // Delivers an impulse: fills left (not empty), may fill right (same length; empty means
    // mono), sets rate, may set the decay description; false when it has none. It may throw:
    // the load is then logged and dropped.
    using ImpulseCallback = std::function<bool(const std::string& name, ImpulseVector& left, ImpulseVector& right,
                                               float& rate, std::optional<IrDecayData>& decay)>;
    using EngineConfigBuilder = std::function<ConvoEngineConfig(std::size_t impulseLength, std::size_t blockSize, float rate)>;

    class Convolver;

    static constexpr std::size_t kMaxImpulseName = 256;
    static constexpr std::size_t kJobStorage = 328;
    static constexpr std::size_t kQueueCapacity = 10;
    static constexpr std::size_t kDefaultHeadLength = 2048;
    // The default partition table: size, count, worker.
    static const std::array<PartitionSpec, 4> kDefaultPartitions;

    explicit ConvolutionReverb(const std::string& name);
    ~ConvolutionReverb() override;

    // Stores the impulse name (UTF-8) and latches the current "IRGain", "Decay", "Stretch" and
    // "LengthFactor" for the next load; loads nothing. A name longer than 256 bytes is refused
    // (false, logged) and nothing is stored.
    bool SetImpulseName(const char* name, std::size_t length);
    void SetImpulseCallback(ImpulseCallback callback);
    // Handed to every convolution engine built afterwards (run once at the start of each of its
    // worker threads).
    void SetThreadInit(ConvolutionEngine::ThreadInit threadInit);

    // Sizes the per-block buffers for blocks of at most blockSize frames (a multiple of 4),
    // loads the impulse on this thread and installs it before returning. Jobs of earlier
    // Prepares still queued or running are dropped.
    void Prepare(float rate, uint32_t blockSize) override;
    // Settles every fade (the newest convolver becomes current), clears the pre-delay and
    // snaps the smoothers.
    void OnReset(bool full) override;
    // Applies changed parameters; may request a reload on the resource worker. True always.
    bool UpdateParameters(ProcessData& block) override;
    // One block. Mono (second output null), stereo (two inputs and outputs) or mono to stereo.
    bool OnProcess(ProcessData& block) override;
    // Stops the resource worker and the convolution workers of every held convolver.
    void Release() override;

    // Monitoring and tests (audio thread, or no block running).
    std::weak_ptr<Convolver> GetCurrentConvolver() const noexcept { return mCurrent; }
    bool HasNextConvolver() const noexcept { return static_cast<bool>(mNext); }
    bool HasQueuedConvolver() const noexcept { return static_cast<bool>(mQueued); }
    bool IsFading() const noexcept { return !mCrossfade.IsSettled() || mCrossfade.GetTarget() != 1.0f; }
    uint64_t GetDownsampling() const noexcept { return mDownsampling.load(); }
    std::size_t GetResourceCount() { return mResourceManager.GetResourceCount(); }
    // Reloads handed to the resource worker so far, and whether any still waits there.
    uint64_t GetReloadRequestCount() const noexcept { return mReloadRequests; }
    bool IsReloadQueueEmpty() const noexcept { return mResourceManager.IsWorkerQueueEmpty(); }
    bool IsResourceWorkerRunning() const noexcept { return mResourceManager.IsWorkerRunning(); }

    // The pieces of a load, exposed for tests.
    // Layout: a head of max(headLength, 2 x blockSize) (the whole impulse when it is no longer
    // than headLength), then the table's partitions in order until the impulse is covered,
    // the last group growing when the table runs out.
    static ConvoEngineConfig BuildEngineConfig(std::size_t impulseLength, std::size_t blockSize,
                                               std::size_t headLength, std::span<const PartitionSpec> table);
    // 0 (full rate), 2, 4, 6 or 8: the first factor that brings rate to maxRate or below and
    // divides it, provided blockSize is a multiple of 4 x factor.
    static int32_t ChooseResamplingFactor(float rate, uint64_t blockSize, bool allow, float maxRate);
    // Length, decay, conversion to convolutionRate x stretch, mono to two channels, gain.
    // Returns the conversion ratio q. Throws std::bad_alloc when the converter cannot open.
    static float ShapeImpulse(ImpulseVector& left, ImpulseVector& right, float impulseRate, float convolutionRate,
                              const ImpulseShape& shape, const std::optional<IrDecayData>& decay);
    // Converts one channel by q with a fresh high-quality libresample converter.
    static void ResampleChannel(ImpulseVector& channel, float q);
    // The reverb's own impulse callback: reads a sound file (1 or 2 channels, at most 100 s)
    // from the product's own folders only.
    static bool LoadImpulseFile(const std::string& name, ImpulseVector& left, ImpulseVector& right, float& rate);

private:
    struct WorkBuffers;

    void LoadImpulse(const char* name, std::size_t length, bool force, float rate, const ImpulseShape& shape, bool fade,
                     uint64_t generation);
    // LoadImpulse with every failure logged.
    void LoadImpulseLogged(const char* name, std::size_t length, bool force, float rate, const ImpulseShape& shape,
                           bool fade, uint64_t generation) noexcept;
    void Install(bool fade, std::shared_ptr<Convolver> convolver, uint64_t generation) noexcept;
    bool RequestReload() noexcept;
    void ProcessPiece(ProcessData& block, uint32_t offset, uint32_t n) noexcept;
    void RunConvolver(Convolver& convolver, float* const* wet, int outputMode, uint32_t n,
                      const ProcessData& block) noexcept;
    void UpdateDryWetTargets(bool snap) noexcept;
    void UpdateCrossfadeTime() noexcept;
    void UpdatePollPeriod() noexcept;

    std::atomic<float> mSampleRate{0.0f};
    std::atomic<uint64_t> mBlockSize{0};
    EngineConfigBuilder mMakeEngineConfig;
    ImpulseCallback mImpulseCallback;
    ConvolutionEngine::ThreadInit mThreadInit;
    std::shared_ptr<Convolver> mCurrent;
    std::shared_ptr<Convolver> mNext;
    std::shared_ptr<Convolver> mQueued;
    bool mReloadPending = false;
    bool mReloadRetry = false;
    uint64_t mReloadRequests = 0;
    uint64_t mSamplesSincePoll = 0;
    uint64_t mPollPeriod = 1;

    // Per-block buffers, each `mStride` floats, in one aligned allocation.
    AlignedBuffer mWorkBuffer;
    uint32_t mStride = 0;
    float* mInput[2] = {nullptr, nullptr};
    float* mWetA[2] = {nullptr, nullptr};
    float* mWetB[2] = {nullptr, nullptr};
    float* mLowInput[2] = {nullptr, nullptr};
    float* mLowRate[2] = {nullptr, nullptr};
    float* mFadeGains = nullptr;
    float* mPreDelayTimes = nullptr;
    float* mWetGains = nullptr;
    float* mDryGains = nullptr;

    SmootherSRL mCrossfade;
    std::string mImpulsePath; // UTF-8 name of the impulse last loaded
    std::array<char, kMaxImpulseName> mImpulseName{};
    std::size_t mImpulseNameLength = 0;
    DelayLineBase<float> mPreDelay[2];
    SmootherLPF mPreDelaySmoother{0.2};
    std::mutex mLoadMutex;
    ImpulseShape mRequested;
    std::atomic<bool> mAllowDownsampling{true};
    std::atomic<float> mMaxProcessingRate{48000.0f};
    // Factor of the last load (monitoring); each convolver carries its own.
    std::atomic<uint64_t> mDownsampling{0};
    SmootherLPF mDrySmoother{0.002};
    SmootherLPF mWetSmoother{0.002};
    ImpulseShape mApplied{0.0f, 0.0f, 0.0f, 0.0f};
    float mAppliedRate = 0.0f; // rate of the last load
    // Bumped by every Prepare: loads and installs of an earlier one are dropped.
    std::atomic<uint64_t> mGeneration{0};
    // Last member: its worker runs jobs that use everything above, and it is stopped first.
    ResourceManager<kJobStorage, kQueueCapacity> mResourceManager;
};

// One convolution engine plus, for a reduced rate, one resampling filter a channel. Built on
// a loading thread, run on the audio thread, destroyed on the resource worker.
class ConvolutionReverb::Convolver {
public:
    // factor 0: full rate; 2, 4, 6, 8: the engine runs at the rate divided by factor. Any
    // other factor throws std::out_of_range.
    Convolver(std::span<const float> left, std::span<const float> right, std::vector<PartitionSpec> specs,
              uint64_t headLength, int32_t factor, ConvolutionEngine::ThreadInit threadInit);
    ~Convolver();
    Convolver(const Convolver&) = delete;
    Convolver& operator=(const Convolver&) = delete;

    ConvolutionEngine& GetEngine() noexcept { return mEngine; }
    const ConvolutionEngine& GetEngine() const noexcept { return mEngine; }
    // 0 or the factor the engine's rate is divided by.
    int32_t GetFactor() const noexcept { return mFactor; }
    ResamplingFilter* GetFilter(int channel) noexcept { return mFilters[channel].get(); }

private:
    ConvolutionEngine mEngine;
    std::unique_ptr<ResamplingFilter> mFilters[2];
    int32_t mFactor = 0;
};

} // namespace Volmane::dsp
