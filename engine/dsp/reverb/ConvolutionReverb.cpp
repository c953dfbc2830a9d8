#include "engine/dsp/reverb/ConvolutionReverb.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "basictools/CLog.h"
#include "engine/dsplibv1/Denormals.h"
#include "engine/tables/ResamplingFilterSpec.h"

namespace Volmane::dsp {

namespace {

constexpr float kHalfPi = 1.5707964f;

const std::vector<std::string>& ParameterNames()
{
    static const std::vector<std::string> names = {
        "Wet",   "IRGain",       "PreDelayMs",           "Decay",
        "Stretch", "LengthFactor", "EngineCrossfadeDuration", "ImpulseUpdateBehaviour",
        "ImpulseUpdatePollingTime", "ImpulseFadeBehaviour"};
    return names;
}

float DbToGain(float db) noexcept
{
    return std::pow(10.0f, 0.05f * db);
}

// Copies of the four shaping parameters of a load job.
struct LoadRequest {
    std::array<char, ConvolutionReverb::kMaxImpulseName> name;
    std::size_t length;
    ConvolutionReverb::ImpulseShape shape;
    float rate;
    uint64_t generation;
};

} // namespace

const std::array<PartitionSpec, 4> ConvolutionReverb::kDefaultPartitions = {
    {{1024, 4, 0}, {4096, 8, 0}, {32768, 8, 1}, {65536, 8, 1}}};

// ---- Convolver ----

ConvolutionReverb::Convolver::Convolver(std::span<const float> left, std::span<const float> right,
                                        std::vector<PartitionSpec> specs, uint64_t headLength, int32_t factor,
                                        ConvolutionEngine::ThreadInit threadInit)
    : mEngine(left, right, std::move(specs), headLength, std::move(threadInit)), mFactor(factor)
{
    if (factor != 0) {
        mFilters[0] = std::make_unique<ResamplingFilter>(factor, tables::GetResamplingFilterSpec(factor));
        mFilters[1] = std::make_unique<ResamplingFilter>(factor, tables::GetResamplingFilterSpec(factor));
    }
}

ConvolutionReverb::Convolver::~Convolver() = default;

// ---- construction ----

ConvolutionReverb::ConvolutionReverb(const std::string& name) : UnitModule(name, ParameterNames())
{
    mInputCount = 2;
    mOutputCount = 2;
    // Ranges first, then the values.
    SetParameterRange(eIRGain, -40.0f, 40.0f);
    SetParameterRange(ePreDelayMs, 0.0f, 1000.0f);
    SetParameterRange(eStretch, 0.1f, 2.0f);
    SetParameterSteps(eImpulseUpdateBehaviour, 0.0f, 1.0f, 2.0f, 1.0f);
    SetParameterRange(eImpulseUpdatePollingTime, 100.0f, 1000.0f);
    SetParameterSteps(eImpulseFadeBehaviour, 0.0f, 1.0f, 2.0f, 1.0f);
    SetParameter(eWet, 0.0f);
    SetParameterValue(eIRGain, 0.0f);
    SetParameter(ePreDelayMs, 0.0f);
    SetParameter(eDecay, 1.0f);
    SetParameterValue(eStretch, 1.0f);
    SetParameterValue(eLengthFactor, 1.0f);
    SetParameter(eEngineCrossfadeDuration, 1.0f);
    SetParameterValue(eImpulseUpdatePollingTime, 500.0f);
    SetAllChanged(false);

    mMakeEngineConfig = [](std::size_t length, std::size_t blockSize, float) {
        return BuildEngineConfig(length, blockSize, kDefaultHeadLength, kDefaultPartitions);
    };
    mImpulseCallback = [](const std::string& impulseName, ImpulseVector& left, ImpulseVector& right, float& rate,
                          std::optional<IrDecayData>&) { return LoadImpulseFile(impulseName, left, right, rate); };

    mCrossfade.SetRange(1.0f);
    mCrossfade.SetUpdateInterval(1);
    mCrossfade.Set(0.0f, 0.0f);
    UpdateCrossfadeTime();

    // The worker is tried again at every Prepare if the platform refuses it now.
    mResourceManager.StartWorker();
}

ConvolutionReverb::~ConvolutionReverb()
{
    try {
        Release();
    } catch (...) {
    }
    mCurrent.reset();
    mNext.reset();
    mQueued.reset();
}

bool ConvolutionReverb::SetImpulseName(const char* name, std::size_t length)
{
    if (length > kMaxImpulseName || (length > 0 && !name)) {
        VLOG("audio_engine", LOG_ERROR, "impulse name refused: " << length << " bytes, at most " << kMaxImpulseName);
        return false;
    }
    if (length > 0)
        std::memcpy(mImpulseName.data(), name, length);
    mImpulseNameLength = length;
    mRequested = {GetParameterValue(eIRGain), GetParameterValue(eDecay), GetParameterValue(eStretch),
                  GetParameterValue(eLengthFactor)};
    return true;
}

void ConvolutionReverb::SetImpulseCallback(ImpulseCallback callback)
{
    std::lock_guard<std::mutex> lock(mLoadMutex);
    mImpulseCallback = std::move(callback);
}

void ConvolutionReverb::SetThreadInit(ConvolutionEngine::ThreadInit threadInit)
{
    std::lock_guard<std::mutex> lock(mLoadMutex);
    mThreadInit = std::move(threadInit);
}

// ---- set-up ----

void ConvolutionReverb::Prepare(float rate, uint32_t blockSize)
{
    // Loads and installs still on their way were made for the previous set-up.
    const uint64_t generation = mGeneration.fetch_add(1) + 1;
    mSampleRate.store(rate);
    mBlockSize.store(blockSize);

    constexpr uint32_t kBufferCount = 14;
    const uint32_t stride = blockSize == 0 ? 4u : ((blockSize - 1) & ~3u) + 4u;
    const std::size_t floats = std::size_t(kBufferCount) * stride;
    mWorkBuffer = AlignedBuffer(floats);
    mStride = stride;
    float* base = mWorkBuffer.data();
    float** buffers[kBufferCount] = {&mInput[0],    &mInput[1],   &mWetA[0],          &mWetA[1],          &mFadeGains,
                                     &mWetB[0],     &mWetB[1],    &mPreDelayTimes,    &mLowRate[0],       &mLowRate[1],
                                     &mWetGains,    &mDryGains,   &mLowInput[0],      &mLowInput[1]};
    for (uint32_t i = 0; i < kBufferCount; ++i)
        *buffers[i] = base + std::size_t(i) * stride;

    mCurrent.reset();
    mNext.reset();
    mQueued.reset();

    if (!mResourceManager.IsWorkerRunning())
        mResourceManager.StartWorker();

    const std::array<char, kMaxImpulseName> name = mImpulseName;
    LoadImpulseLogged(name.data(), mImpulseNameLength, true, rate, mRequested, false, generation);
    mResourceManager.RunAudioJobs();

    mCrossfade.SetRate(rate);
    mCrossfade.SetUpdateInterval(1);
    mCrossfade.UpdateStep();

    const int32_t lineLength = static_cast<int32_t>(1000.0f * 0.001f * rate) + 5;
    mPreDelay[0].Resize(lineLength);
    mPreDelay[1].Resize(lineLength);

    for (SmootherLPF* smoother : {&mPreDelaySmoother, &mDrySmoother, &mWetSmoother}) {
        smoother->SetRate(rate);
        smoother->SetUpdateInterval(1);
        smoother->UpdateCoefficients();
    }
    UpdatePollPeriod();
    mSamplesSincePoll = 0;
}

void ConvolutionReverb::Release()
{
    mResourceManager.StopWorker();
    for (const std::shared_ptr<Convolver>* held : {&mCurrent, &mNext, &mQueued}) {
        if (*held)
            (*held)->GetEngine().Release();
    }
}

void ConvolutionReverb::OnReset(bool full)
{
    if (mQueued)
        std::swap(mQueued, mCurrent);
    else if (mNext)
        std::swap(mNext, mCurrent);
    if (mCurrent) {
        ConvolutionEngine& engine = mCurrent->GetEngine();
        engine.Reset(full);
        for (int ch = 0; ch < 2; ++ch) {
            if (ResamplingFilter* filter = mCurrent->GetFilter(ch))
                filter->Reset();
        }
    }
    // The resource manager still holds these: dropping them here frees nothing.
    mNext.reset();
    mQueued.reset();
    mCrossfade.Jump(1.0f);
    mPreDelay[0].Clear();
    mPreDelay[1].Clear();
    mPreDelaySmoother.Jump(mSampleRate.load() * GetParameterValue(ePreDelayMs) * 0.001f);
    UpdateDryWetTargets(true);
}

// ---- parameters ----

void ConvolutionReverb::UpdateCrossfadeTime() noexcept
{
    const float seconds = GetParameterValue(eEngineCrossfadeDuration);
    mCrossfade.SetTime(seconds > 1e-12f ? seconds : 1e-12f);
    mCrossfade.UpdateStep();
}

void ConvolutionReverb::UpdatePollPeriod() noexcept
{
    const double frames = double(GetParameterValue(eImpulseUpdatePollingTime)) * 0.001 * double(mSampleRate.load());
    // At least one frame: the period is a divisor.
    mPollPeriod = frames >= 1.0 ? static_cast<uint64_t>(frames) : 1u;
}

void ConvolutionReverb::UpdateDryWetTargets(bool snap) noexcept
{
    const float w = GetParameter(eWet);
    const float dry = std::cos(w * kHalfPi);
    const float wet = std::sin(w * kHalfPi);
    if (snap) {
        mDrySmoother.Jump(dry);
        mWetSmoother.Jump(wet);
    } else {
        mDrySmoother.SetTarget(dry);
        mWetSmoother.SetTarget(wet);
    }
}

bool ConvolutionReverb::UpdateParameters(ProcessData& block)
{
    const int32_t behaviour = static_cast<int32_t>(GetParameterValue(eImpulseUpdateBehaviour));
    mSamplesSincePoll += block.mSampleCount > 0 ? static_cast<uint64_t>(block.mSampleCount) : 0u;

    if (IsParameterChanged(eImpulseUpdatePollingTime))
        UpdatePollPeriod();

    bool reloadDue = false;
    float* requested[4] = {&mRequested.gainDb, &mRequested.decay, &mRequested.stretch, &mRequested.lengthFactor};
    const uint32_t shaping[4] = {eIRGain, eDecay, eStretch, eLengthFactor};
    for (int i = 0; i < 4; ++i) {
        if (!IsParameterChanged(shaping[i]))
            continue;
        const float value = GetParameterValue(shaping[i]);
        if (value == *requested[i])
            continue;
        *requested[i] = value;
        if (behaviour == eUpdateOnPoll)
            mReloadPending = true;
        else
            reloadDue = true;
    }

    if (IsParameterChanged(ePreDelayMs))
        mPreDelaySmoother.SetTarget(mSampleRate.load() * GetParameterValue(ePreDelayMs) * 0.001f);

    if (behaviour == eUpdateOnPoll && mSamplesSincePoll > mPollPeriod) {
        mSamplesSincePoll %= mPollPeriod;
        if (mReloadPending) {
            mReloadPending = false;
            reloadDue = true;
        }
    }
    // A request the full queue refused is asked again at the next block, so that the last
    // change of a parameter is never lost.
    if (reloadDue || mReloadRetry)
        mReloadRetry = !RequestReload();

    if (IsParameterChanged(eEngineCrossfadeDuration))
        UpdateCrossfadeTime();
    if (IsParameterChanged(eWet))
        UpdateDryWetTargets(false);
    return true;
}

bool ConvolutionReverb::RequestReload() noexcept
{
    LoadRequest request{mImpulseName, mImpulseNameLength, mRequested, mSampleRate.load(), mGeneration.load()};
    ConvolutionReverb* self = this;
    const bool posted = mResourceManager.PostToWorker([self, request](bool cancelled) {
        if (!cancelled) {
            self->LoadImpulseLogged(request.name.data(), request.length, true, request.rate, request.shape, true,
                                    request.generation);
        }
    });
    mReloadRequests += posted ? 1u : 0u;
    return posted;
}

void ConvolutionReverb::Install(bool fade, std::shared_ptr<Convolver> convolver, uint64_t generation) noexcept
{
    // A convolver made for an earlier Prepare (another rate or block size) is never used.
    if (generation != mGeneration.load() || !convolver)
        return;
    if (!fade) {
        mCurrent = std::move(convolver);
        mCrossfade.Jump(1.0f);
        mNext.reset();
        mQueued.reset();
        return;
    }
    switch (static_cast<int32_t>(GetParameterValue(eImpulseFadeBehaviour))) {
    case eCrossfade:
        if (!mNext) {
            mNext = std::move(convolver);
            mCrossfade.Set(0.0f, 1.0f);
        } else {
            mQueued = std::move(convolver);
        }
        break;
    case eFadeOutFadeIn:
        mNext = std::move(convolver);
        if (mCrossfade.GetTarget() == 1.0f)
            mCrossfade.SetTarget(0.0f);
        break;
    default:
        break;
    }
    // The job's own reference goes with the job (the resource manager keeps another).
}

// ---- processing ----

bool ConvolutionReverb::OnProcess(ProcessData& block)
{
    const dsplibv1::ScopedFlushDenormals denormals;
    mResourceManager.RunAudioJobs();
    const uint32_t n = block.mSampleCount > 0 ? static_cast<uint32_t>(block.mSampleCount) : 0u;
    if (n == 0 || !block.mInputs || !block.mOutputs || block.mInputCount < 1 || block.mOutputCount < 1 ||
        !block.mInputs[0] || !block.mOutputs[0])
        return true;
    if (mStride == 0) {
        // Not prepared: nothing to convolve with.
        for (uint32_t ch = 0; ch < std::min<uint32_t>(block.mOutputCount, 2); ++ch) {
            if (block.mOutputs[ch])
                std::memset(block.mOutputs[ch], 0, n * sizeof(float));
        }
        return true;
    }
    // Longer blocks than prepared for run in prepared-size pieces.
    const uint64_t prepared = mBlockSize.load();
    const uint32_t piece = prepared > 0 ? static_cast<uint32_t>(std::min<uint64_t>(prepared, mStride)) : mStride;
    for (uint32_t offset = 0; offset < n; offset += piece)
        ProcessPiece(block, offset, std::min(piece, n - offset));
    return true;
}

void ConvolutionReverb::ProcessPiece(ProcessData& block, uint32_t offset, uint32_t n) noexcept
{
    const float* in[2] = {block.mInputs[0] + offset, nullptr};
    float* out[2] = {block.mOutputs[0] + offset, nullptr};
    if (block.mInputCount >= 2 && block.mInputs[1])
        in[1] = block.mInputs[1] + offset;
    if (block.mOutputCount >= 2 && block.mOutputs[1])
        out[1] = block.mOutputs[1] + offset;
    const int inputs = in[1] ? 2 : 1;
    // 0 mono, 1 stereo, 2 mono to stereo.
    const int outputMode = !out[1] ? 0 : (inputs == 2 ? 1 : 2);
    const int wetChannels = outputMode == 0 ? 1 : 2;

    const bool useWorkers = block.mSynchronous == 0;
    for (const std::shared_ptr<Convolver>* held : {&mCurrent, &mNext, &mQueued}) {
        if (*held)
            (*held)->GetEngine().SetUseWorkers(useWorkers);
    }

    for (int ch = 0; ch < wetChannels; ++ch) {
        std::memset(mWetA[ch], 0, n * sizeof(float));
        std::memset(mWetB[ch], 0, n * sizeof(float));
    }

    // Pre-delay. Below two frames the line is bypassed for the whole block (and still fed).
    mPreDelaySmoother.FillBlock(mPreDelayTimes, n);
    if (mPreDelayTimes[0] < 2.0f || mPreDelayTimes[n - 1] < 2.0f) {
        for (int ch = 0; ch < inputs; ++ch) {
            std::memcpy(mInput[ch], in[ch], n * sizeof(float));
            for (uint32_t i = 0; i < n; ++i)
                mPreDelay[ch].Write(in[ch][i]);
        }
    } else {
        for (uint32_t i = 0; i < n; ++i) {
            const float d = mPreDelayTimes[i];
            const int32_t k = static_cast<int32_t>(d);
            const float x = d - static_cast<float>(k);
            for (int ch = 0; ch < inputs; ++ch) {
                mInput[ch][i] = mPreDelay[ch].Read(k, x);
                mPreDelay[ch].Write(in[ch][i]);
            }
        }
    }

    // Wet signal of the current convolver (or the scaled pre-delayed input without one).
    if (!mCurrent) {
        const float gain = DbToGain(GetParameterValue(eIRGain));
        for (uint32_t i = 0; i < n; ++i)
            mWetA[0][i] = mInput[0][i] * gain;
        if (outputMode == 1) {
            for (uint32_t i = 0; i < n; ++i)
                mWetA[1][i] = mInput[1][i] * gain;
        } else if (outputMode == 2) {
            std::memcpy(mWetA[1], mWetA[0], n * sizeof(float));
        }
    } else {
        RunConvolver(*mCurrent, mWetA, outputMode, n, block);
    }

    // Fades.
    const int32_t fadeBehaviour = static_cast<int32_t>(GetParameterValue(eImpulseFadeBehaviour));
    if (fadeBehaviour == eCrossfade) {
        if (!mCrossfade.IsSettled() && mNext) {
            RunConvolver(*mNext, mWetB, outputMode, n, block);
            mCrossfade.FillBlock(mFadeGains, n);
            for (int ch = 0; ch < wetChannels; ++ch) {
                float* a = mWetA[ch];
                const float* b = mWetB[ch];
                for (uint32_t i = 0; i < n; ++i)
                    a[i] = a[i] + (b[i] - a[i]) * mFadeGains[i];
            }
        }
        if (mNext && mCrossfade.IsSettled()) {
            mCurrent = std::move(mNext); // the old one is freed by the resource worker
            mNext.reset();
            if (mQueued) {
                mNext = std::move(mQueued);
                mQueued.reset();
                mCrossfade.Set(0.0f, 1.0f);
            }
        }
    } else if (fadeBehaviour == eFadeOutFadeIn) {
        if (!mCrossfade.IsSettled() || mCrossfade.GetTarget() != 1.0f) {
            mCrossfade.FillBlock(mFadeGains, n);
            for (int ch = 0; ch < wetChannels; ++ch) {
                float* a = mWetA[ch];
                for (uint32_t i = 0; i < n; ++i)
                    a[i] *= mFadeGains[i];
            }
            if (mCrossfade.IsSettled() && mCrossfade.GetTarget() == 0.0f) {
                // Faded out: the new convolver fades in (without one, the current comes back).
                if (mNext) {
                    mCurrent = std::move(mNext);
                    mNext.reset();
                }
                mCrossfade.SetTarget(1.0f);
            }
        }
    }

    // Equal-power mix; the dry path takes the block's input, not the pre-delayed copy.
    mWetSmoother.FillBlock(mWetGains, n);
    mDrySmoother.FillBlock(mDryGains, n);
    const float* wet = mWetGains;
    const float* dry = mDryGains;
    for (uint32_t i = 0; i < n; ++i)
        out[0][i] = in[0][i] * dry[i] + mWetA[0][i] * wet[i];
    if (outputMode != 0) {
        const float* source = outputMode == 1 ? in[1] : in[0];
        for (uint32_t i = 0; i < n; ++i)
            out[1][i] = source[i] * dry[i] + mWetA[1][i] * wet[i];
    }
}

void ConvolutionReverb::RunConvolver(Convolver& convolver, float* const* wet, int outputMode, uint32_t n,
                                     const ProcessData& block) noexcept
{
    const int32_t factor = convolver.GetFactor();
    const bool reduced = factor > 0;
    const uint32_t frames = reduced ? n / static_cast<uint32_t>(factor) : n;

    // Each convolver decimates with its own filter, so that its filter state is current
    // when it takes over from another.
    float* engineIn[2] = {mInput[0], nullptr};
    if (outputMode == 1)
        engineIn[1] = mInput[1];
    if (reduced) {
        convolver.GetFilter(0)->Decimate(mInput[0], mLowInput[0], frames);
        engineIn[0] = mLowInput[0];
        if (outputMode == 1) {
            convolver.GetFilter(1)->Decimate(mInput[1], mLowInput[1], frames);
            engineIn[1] = mLowInput[1];
        }
    }
    if (outputMode == 2)
        engineIn[1] = engineIn[0];
    float* engineOut[2] = {reduced ? mLowRate[0] : wet[0], nullptr};
    if (outputMode != 0)
        engineOut[1] = reduced ? mLowRate[1] : wet[1];

    ProcessData record = block;
    record.mInputs = engineIn;
    record.mInputCount = 2;
    record.mOutputs = engineOut;
    record.mOutputCount = 2;
    record.mSampleCount = static_cast<int32_t>(frames);

    ConvolutionEngine& engine = convolver.GetEngine();
    if (engine.UpdateParameters(record) && engine.ChannelsFit(record)) {
        engine.OnProcess(record);
        engine.ClearNeedsUpdate();
        engine.SetAllChanged(false);
    }

    if (reduced) {
        convolver.GetFilter(0)->Interpolate(mLowRate[0], wet[0], frames);
        if (outputMode != 0)
            convolver.GetFilter(1)->Interpolate(mLowRate[1], wet[1], frames);
        // A block that is not a multiple of the factor leaves its last frames dry of reverb.
        const uint32_t covered = frames * static_cast<uint32_t>(factor);
        for (int ch = 0; ch < (outputMode == 0 ? 1 : 2); ++ch) {
            if (covered < n)
                std::memset(wet[ch] + covered, 0, (n - covered) * sizeof(float));
        }
    }
}

} // namespace Volmane::dsp
