#include "engine/instrument/modules/StepSequencerData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Volmane::HalvernEngine {

StepSequencerData::StepSequencerData(uint32_t inTrackCount)
    : mTrackCount(inTrackCount),
      mMatrix(static_cast<size_t>(inTrackCount) * kMaxSteps, 0.0f),
      mGateLengths(inTrackCount, 1.0f),
      mGateRandomOffsets(inTrackCount, 0.0f),
      mTrackLengths(inTrackCount, static_cast<float>(kMaxSteps))
{
}

bool StepSequencerData::Copy(std::vector<float>& outTarget, const void* inData, uint32_t inBytes) noexcept
{
    if (inData == nullptr || inBytes != outTarget.size() * sizeof(float)) {
        return false;
    }
    std::memcpy(outTarget.data(), inData, inBytes);
    return true;
}

bool StepSequencerData::SetMatrix(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mMatrix, inData, inBytes);
}

bool StepSequencerData::SetGateLengths(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mGateLengths, inData, inBytes);
}

bool StepSequencerData::SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mGateRandomOffsets, inData, inBytes);
}

bool StepSequencerData::SetTrackLengths(const void* inData, uint32_t inBytes) noexcept
{
    return Copy(mTrackLengths, inData, inBytes);
}

void StepSequencerData::FillTrackLengths(float inLength) noexcept
{
    std::fill(mTrackLengths.begin(), mTrackLengths.end(), inLength);
}

uint32_t StepSequencerData::TrackSteps(uint32_t inTrack) const noexcept
{
    if (inTrack >= mTrackCount) {
        return 0;
    }
    const float length = mTrackLengths[inTrack];
    if (!(length >= 1.0f)) {
        return 0;
    }
    return static_cast<uint32_t>(std::min(length, static_cast<float>(kMaxSteps)));
}

} // namespace Volmane::HalvernEngine

namespace Volmane::dsplibv1 {

namespace {

// The largest note length a cell may ask for: far beyond any sequence, small enough to count.
constexpr float kLongestNote = 1.0e6f;

int32_t CellNoteSteps(float inValue) noexcept
{
    return static_cast<int32_t>(std::min(inValue, kLongestNote));
}

float LargestOf(const std::vector<float>& inValues) noexcept
{
    float largest = -std::numeric_limits<float>::infinity();
    for (float value : inValues) {
        largest = std::max(largest, value);
    }
    return largest;
}

} // namespace

const std::array<const char*, 11> Sequencer::kSequencerParameterNames = {
    "CurrentStep",     "PositionInStep", "MatrixState", "CurrentStepData", "PositionInStepData", "TrackGateLength",
    "TrackGateLengthRandom", "TrackLength", "TrackSwing", "Polyrhythm", "NbStepsBeforeReset"};

static std::vector<std::string> SequencerOwnNames(const std::vector<std::string>& inOwnNames)
{
    std::vector<std::string> names(Sequencer::kSequencerParameterNames.begin(),
                                   Sequencer::kSequencerParameterNames.end());
    names.insert(names.end(), inOwnNames.begin(), inOwnNames.end());
    return names;
}

float Sequencer::StepLength(float inRateSynced) noexcept
{
    const float last = static_cast<float>(kStepLengths.size() - 1);
    const size_t index = inRateSynced >= 1.0f ? static_cast<size_t>(std::min(inRateSynced, last)) : 0;
    return kStepLengths[index];
}

Sequencer::Sequencer(const std::string& inName, uint32_t inInputs, uint32_t inOutputs, uint32_t inTracks,
                     int32_t /*inUnused*/, const std::vector<std::string>& inOwnNames)
    : IGenerator(inName, inInputs, inOutputs, SequencerOwnNames(inOwnNames)),
      mHeld(inTracks, 0),
      mTrackCount(inTracks),
      mData(inTracks),
      mCurrentStep(inTracks, -1.0f),
      mSampleCounter(inTracks, 0.0f),
      mPositionInStep(inTracks, 0.0f),
      mGateRandomOffset(inTracks, 0.0f),
      mSwingAmount(inTracks, 0.0f),
      mNoteStepsLeft(inTracks, -1),
      mLastStartedStep(inTracks, -1.0f),
      mParity(inTracks, 1),
      mNoteOnPending(inTracks, 0),
      mNoteOffPending(inTracks, 0)
{
}

Sequencer::~Sequencer() = default;

// ---------------------------------------------------------------------------------------------
// Data
// ---------------------------------------------------------------------------------------------

bool Sequencer::SetMatrix(const void* inData, uint32_t inBytes) noexcept
{
    if (!mData.SetMatrix(inData, inBytes)) {
        return false;
    }
    int32_t active = 0;
    for (uint32_t t = 0; t < mTrackCount; ++t) {
        const uint32_t steps = mData.TrackSteps(t);
        for (uint32_t s = 0; s < steps; ++s) {
            if (mData.Cell(t, static_cast<int32_t>(s)) > 0.0f) {
                ++active;
            }
        }
    }
    mActiveCells = active;
    return true;
}

bool Sequencer::SetGateLengths(const void* inData, uint32_t inBytes) noexcept
{
    return mData.SetGateLengths(inData, inBytes);
}

bool Sequencer::SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept
{
    if (!mData.SetGateRandomOffsets(inData, inBytes)) {
        return false;
    }
    // The received offsets only ask for fresh ones: every track draws its own.
    for (uint32_t t = 0; t < mTrackCount; ++t) {
        RandomizeGate(t);
    }
    return true;
}

bool Sequencer::SetTrackLengths(const void* inData, uint32_t inBytes) noexcept
{
    if (!mData.SetTrackLengths(inData, inBytes)) {
        return false;
    }
    mStepLimit = ComputeStepLimit();
    mLengthsChanged = 1;
    return true;
}

bool Sequencer::SetTrackSwings(const void* inData, uint32_t inBytes) noexcept
{
    if (inData == nullptr || inBytes != mData.GetTrackDataSize()) {
        return false;
    }
    std::memcpy(mSwingAmount.data(), inData, inBytes);
    return true;
}

int32_t Sequencer::ComputeStepLimit() const noexcept
{
    int32_t limit = 0;
    if (mPolyrhythm != 0) {
        // "NbStepsBeforeReset" arrives as a normalised 0..1: the same 1..32 steps as a track length.
        const float x = mParameters[kNbStepsBeforeReset].mValue;
        const float clamped = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
        limit = static_cast<int32_t>(1.0f + 31.0f * clamped);
    } else {
        limit = static_cast<int32_t>(mData.TrackSteps(0));
    }
    // A limit of 0 would restart before every step and divide the positional stepping by zero.
    return std::max(limit, 1);
}

void Sequencer::RandomizeGate(uint32_t inTrack)
{
    if (inTrack >= mTrackCount) {
        return;
    }
    mRandom0 ^= mRandom1;
    mRandom1 += mRandom0;
    mGateRandomOffset[inTrack] = (static_cast<float>(mRandom1) * 2.3283064e-10f - 0.5f) *
                                 mParameters[kTrackGateLengthRandom].mValue;
}

int32_t Sequencer::FindSoundingStep(uint32_t inTrack) const noexcept
{
    if (inTrack >= mTrackCount) {
        return 0;
    }
    const float current = mCurrentStep[inTrack];
    const float x = current > 0.0f ? current : static_cast<float>(mData.TrackSteps(inTrack));
    int32_t n = static_cast<int32_t>(x - 1.0f);
    n = std::min(n, static_cast<int32_t>(kMaxSteps) - 1);
    while (n > 0 && !(mData.Cell(inTrack, n) > 0.0f)) {
        --n;
    }
    return std::max(n, 0);
}

// ---------------------------------------------------------------------------------------------
// Generator hooks
// ---------------------------------------------------------------------------------------------

void Sequencer::UpdatePeriod()
{
    float period = 0.0f;
    if (mSynced != 0) {
        period = 240.0f / mTempo * StepLength(mParameters[kRateSynced].mValue) * mSampleRate;
    } else {
        period = 15.0f / mParameters[kRateUnSynced].mValue * mSampleRate;
    }
    // A rate of 0 (or a rate or tempo that is no number) would give no usable step length.
    if (std::isfinite(period) && period > 0.0f) {
        mPeriod = period;
    }
}

bool Sequencer::OnParametersChanged(ModuleProcessData& ioData)
{
    if (IsParameterChanged(kPolyrhythm)) {
        mPolyrhythm = mParameters[kPolyrhythm].mValue > 0.0f ? 1 : 0;
        if (mPolyrhythm == 0) {
            // Every track continues from the furthest one.
            const float step = LargestOf(mCurrentStep);
            const float position = LargestOf(mPositionInStep);
            std::fill(mCurrentStep.begin(), mCurrentStep.end(), step);
            std::fill(mPositionInStep.begin(), mPositionInStep.end(), position);
            mData.FillTrackLengths(LargestOf(mData.GetTrackLengths()));
        }
        mStepLimit = ComputeStepLimit();
        mLengthsChanged = 1;
    } else if (IsParameterChanged(kNbStepsBeforeReset)) {
        mStepLimit = ComputeStepLimit();
        mLengthsChanged = 1;
    }
    return IGenerator::OnParametersChanged(ioData);
}

void Sequencer::OnReset()
{
    const bool followsPlayingHost =
        (mRunState == eRunAlways || mRunState == eRunWithTransport) && mSynced != 0 && mTransportPlaying != 0;
    if (!followsPlayingHost) {
        Restart();
        if (mRunState == eRunFromKey) {
            SetParameterValue(kIsRunning, 0.0f);
        }
    }
    mInputSeen = 0;
}

void Sequencer::Restart()
{
    mStepsSinceReset = -1;
    std::fill(mSampleCounter.begin(), mSampleCounter.end(), mPeriod - 1.0f);
    std::fill(mCurrentStep.begin(), mCurrentStep.end(), -1.0f);
    std::fill(mNoteStepsLeft.begin(), mNoteStepsLeft.end(), -1);
    std::fill(mLastStartedStep.begin(), mLastStartedStep.end(), -1.0f);
    std::fill(mParity.begin(), mParity.end(), 1);
    SetParameter(kCurrentStep, 0.0f);
    SetParameter(kPositionInStep, 0.0f);
}

bool Sequencer::OnSequenceReset(uint32_t /*inSamplesLeft*/)
{
    return true;
}

// ---------------------------------------------------------------------------------------------
// Notes
// ---------------------------------------------------------------------------------------------

void Sequencer::NoteOn(uint32_t inTrack, float /*inStep*/, ModuleProcessData& ioData)
{
    if (ioData.mOutputEvents == nullptr || mInputSeen == 0) {
        return;
    }
    const auto key = static_cast<uint8_t>(static_cast<int32_t>(mTrackCount) + mBaseNote - static_cast<int32_t>(inTrack) - 1);
    if (key > 127) {
        return;
    }
    ioData.mOutputEvents->Push(kNoteOnStatus, key, mVelocity);
}

void Sequencer::NoteOff(uint32_t inTrack, float /*inStep*/, ModuleProcessData& ioData)
{
    if (ioData.mOutputEvents == nullptr) {
        return;
    }
    const auto key = static_cast<uint8_t>(static_cast<int32_t>(mTrackCount) + mBaseNote - static_cast<int32_t>(inTrack) - 1);
    if (key > 127) {
        return;
    }
    ioData.mOutputEvents->Push(kNoteOffStatus, key, mVelocity);
}

void Sequencer::StopTrack(ModuleProcessData& ioData, uint32_t inTrack)
{
    NoteOff(inTrack, At(mCurrentStep, inTrack), ioData);
}

void Sequencer::PassEvents(ModuleProcessData& ioData)
{
    if (ioData.mEvents == nullptr || ioData.mEvents->mCount == 0 || ioData.mOutputEvents == nullptr) {
        return;
    }
    mInputSeen = 1;
    if (mActiveCells != 0 && IsOn()) {
        return; // the matrix plays: the player's keys only transpose it
    }
    const uint32_t count = std::min(ioData.mEvents->mCount, EventList::kCapacity);
    for (uint32_t e = 0; e < count; ++e) {
        const MidiEvent& event = ioData.mEvents->mEvents[e];
        ioData.mOutputEvents->Push(event.mData[0], event.mData[1], event.mData[2],
                                   static_cast<uint32_t>(event.mOffset));
    }
}

// ---------------------------------------------------------------------------------------------
// Stepping
// ---------------------------------------------------------------------------------------------

void Sequencer::StartStep(uint32_t inTrack, float inStep, bool inKeep)
{
    if (inTrack >= mTrackCount) {
        return;
    }
    const uint32_t t = inTrack;
    if (t == 0 && mStepsSinceReset < std::numeric_limits<int32_t>::max()) {
        ++mStepsSinceReset;
    }
    const float value = mData.Cell(t, static_cast<int32_t>(inStep));

    if (inStep == 0.0f && mData.Cell(t, FindSoundingStep(t)) > 0.0f) {
        mNoteOffPending[t] = 1;
        mHeld[t] = 0;
        mClearHeldPending = 0;
        mNoteStepsLeft[t] = -1;
    }
    if (value > 0.0f) {
        if (mNoteStepsLeft[t] > 0 && mHeld[t] != 0) {
            --mNoteStepsLeft[t];
            return;
        }
        if (!inKeep) {
            mNoteOffPending[t] = mData.Cell(t, FindSoundingStep(t)) > 0.0f ? 1 : 0;
        }
        if (BelowStepLimit(mStepsSinceReset)) {
            mNoteOnPending[t] = 1;
            mHeld[t] = 1;
            mClearHeldPending = 1;
        }
        if (mNoteStepsLeft[t] <= 0) {
            mNoteStepsLeft[t] = CellNoteSteps(value);
        }
    }
    const int32_t m = mNoteStepsLeft[t];
    if (m > 0) {
        mNoteStepsLeft[t] = m - 1;
        mHeld[t] = 1;
    } else if (m == 0) {
        mNoteOffPending[t] = 1;
        mNoteStepsLeft[t] = -1;
    }
}

void Sequencer::AdvanceTrack(uint32_t inTrack, float inStep, float inPosition, bool inForce)
{
    if (inTrack >= mTrackCount) {
        return;
    }
    const uint32_t t = inTrack;
    const float step = std::max(inStep, 0.0f);
    const bool isNew = step != mCurrentStep[t];
    mPositionInStep[t] = inPosition;
    mCurrentStep[t] = step;
    if (isNew || inForce) {
        StartStep(t, step, inForce);
    }
    if (mNoteStepsLeft[t] == 0) {
        const ParameterRecord& range = mParameters[kTrackGateLength];
        const float wanted = mData.GetGateLengths()[t] + mGateRandomOffset[t];
        // fmin/fmax rather than clamp: a gate that is no number still ends within the range.
        const float gate = std::fmax(range.mRangeStart, std::fmin(wanted, range.mRangeEnd));
        if (inPosition >= gate) {
            mNoteOffPending[t] = 1;
            mNoteStepsLeft[t] = -1;
        }
    }
}

void Sequencer::Generate(ModuleProcessData& ioData)
{
    PassEvents(ioData);
    if (!IsOn() || !ShouldRun()) {
        return;
    }

    if (mLengthsChanged != 0) {
        const auto limit = static_cast<float>(static_cast<uint32_t>(mStepLimit));
        for (uint32_t t = 0; t < mTrackCount; ++t) {
            const float current = mCurrentStep[t];
            if (mNoteStepsLeft[t] >= 0 && (current > limit || current > mData.GetTrackLengths()[t])) {
                StopTrack(ioData, t);
            }
        }
        mLengthsChanged = 0;
    }

    const bool positional = (mRunState == eRunAlways || mRunState == eRunWithTransport) && mSynced != 0;
    const bool playing = ioData.mPlaying != 0;
    double beat = playing ? static_cast<double>(ioData.mSongPosition) : mBeatPosition + mBeatsPerSample;
    if (!(beat >= 0.0) || !std::isfinite(beat)) {
        return;
    }

    const int32_t frames = std::max(ioData.mSampleCount, 0);
    bool stepped = false;
    float lastStep = 0.0f;
    float lastPosition = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        bool force = false;
        if (mStepsSinceReset != -1 && !BelowStepLimit(mStepsSinceReset)) {
            Restart();
            if (!OnSequenceReset(static_cast<uint32_t>(frames - i))) {
                return;
            }
            force = true;
        }
        if (mClearHeldPending != 0) {
            std::fill(mHeld.begin(), mHeld.end(), 0);
            mClearHeldPending = 0;
        }
        const double length = StepLength(mParameters[kRateSynced].mValue);

        for (uint32_t t = 0; t < mTrackCount; ++t) {
            const uint32_t steps = mData.TrackSteps(t);
            if (steps == 0) {
                continue;
            }
            float step = 0.0f;
            float position = 0.0f;
            if (positional && playing) {
                // Steps since the song's start, wrapped as a 32-bit count would wrap.
                const double count = std::fmod(std::trunc((0.25 / length) * beat), 4294967296.0);
                uint32_t s = static_cast<uint32_t>(count) % static_cast<uint32_t>(mStepLimit);
                if (mPolyrhythm != 0 || s >= steps) {
                    s %= steps; // also keeps a step limit longer than the row inside the row
                }
                step = static_cast<float>(s);
                position = static_cast<float>(std::fmod(beat * 0.25, length) / length);
            } else {
                mSampleCounter[t] += 1.0f;
                step = mCurrentStep[t];
                if (mSampleCounter[t] >= mPeriod) {
                    mSampleCounter[t] = 0.0f;
                    const uint32_t next = static_cast<uint32_t>(static_cast<int32_t>(mCurrentStep[t] + 1.0f)) % steps;
                    if (static_cast<float>(next) == mCurrentStep[t]) {
                        force = true; // a one-step track starts its step again
                    }
                    step = static_cast<float>(next);
                }
                position = mPeriod > 0.0f ? mSampleCounter[t] / mPeriod : 0.0f;
            }
            AdvanceTrack(t, step, position, force);
            stepped = true;
            lastStep = mCurrentStep[t];
            lastPosition = position;
        }

        for (uint32_t t = 0; t < mTrackCount; ++t) {
            if (mNoteOffPending[t] != 0) {
                NoteOff(t, static_cast<float>(FindSoundingStep(t)), ioData);
                mGateRandomOffset[t] = 0.0f;
                mNoteOffPending[t] = 0;
            }
        }
        if (BelowStepLimit(mStepsSinceReset)) {
            for (uint32_t t = 0; t < mTrackCount; ++t) {
                if (mNoteOnPending[t] != 0) {
                    NoteOn(t, mCurrentStep[t], ioData);
                    RandomizeGate(t);
                    mNoteOnPending[t] = 0;
                }
            }
        }
        mBeatPosition = beat;
        beat += mBeatsPerSample;
    }

    // A key of the player transposes the notes that sound.
    if (ioData.mEvents != nullptr) {
        const uint32_t count = std::min(ioData.mEvents->mCount, EventList::kCapacity);
        for (uint32_t e = 0; e < count; ++e) {
            const MidiEvent& event = ioData.mEvents->mEvents[e];
            const int32_t key = event.mData[1];
            if (event.mData[0] != kNoteOnStatus || key == mBaseNote) {
                continue;
            }
            for (uint32_t t = 0; t < mTrackCount; ++t) {
                if (mNoteStepsLeft[t] >= 0) {
                    NoteOff(t, mCurrentStep[t], ioData);
                }
            }
            mBaseNote = key;
            for (uint32_t t = 0; t < mTrackCount; ++t) {
                if (mNoteStepsLeft[t] >= 0) {
                    NoteOn(t, mCurrentStep[t], ioData);
                }
            }
        }
    }

    SetParameterValue(kPositionInStep, stepped ? lastPosition : 0.0f);
    if (lastStep != -1.0f) {
        SetParameterValue(kCurrentStep, stepped ? lastStep : 0.0f);
    }
}

} // namespace Volmane::dsplibv1
