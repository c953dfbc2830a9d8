#include "engine/dsplibv1/Generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Volmane::dsplibv1 {

namespace {

const char* const kBaseParameterNames[IGenerator::kBaseParameterCount] = {
    "OnOff", "Mode", "MidiSync", "RateUnSynced", "RateSynced", "IsRunning"};

std::vector<std::string> GeneratorParameterNames(const std::vector<std::string>& inOwnNames)
{
    std::vector<std::string> names;
    names.reserve(IGenerator::kBaseParameterCount + inOwnNames.size());
    for (const char* name : kBaseParameterNames) {
        names.emplace_back(name);
    }
    names.insert(names.end(), inOwnNames.begin(), inOwnNames.end());
    return names;
}

// A parameter value as an integer; values that are not finite count as 0.
int32_t TruncateValue(float inValue) noexcept
{
    if (!std::isfinite(inValue)) {
        return 0;
    }
    if (inValue >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (inValue <= -2147483520.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(inValue);
}

constexpr uint8_t kNoteOff = 0x80;
constexpr uint8_t kNoteOn = 0x90;

} // namespace

float IGenerator::SyncedLength(float inRateSynced) noexcept
{
    const int32_t index = TruncateValue(inRateSynced);
    if (index <= 0) {
        return kSyncedLengths[0];
    }
    if (index >= static_cast<int32_t>(kSyncedLengthCount)) {
        return kSyncedLengths[kSyncedLengthCount - 1];
    }
    return kSyncedLengths[static_cast<size_t>(index)];
}

bool IGenerator::IsValidTempo(float inTempo) noexcept { return std::isfinite(inTempo) && inTempo > 0.0f; }

uint64_t IGenerator::PackMidiEvent(const MidiEvent& inEvent) noexcept
{
    return static_cast<uint64_t>(static_cast<uint32_t>(inEvent.mOffset)) |
           (static_cast<uint64_t>(inEvent.mData[0]) << 32) | (static_cast<uint64_t>(inEvent.mData[1]) << 40) |
           (static_cast<uint64_t>(inEvent.mData[2]) << 48);
}

IGenerator::IGenerator(const std::string& inName, uint32_t, uint32_t inOutputs,
                       const std::vector<std::string>& inOwnNames)
    : UnitModule(inName, 0, inOutputs, GeneratorParameterNames(inOwnNames))
{
}

IGenerator::~IGenerator() = default;

void IGenerator::Release() {}

void IGenerator::OnSampleRateChange(float inRate)
{
    mSampleRate = inRate;
    UpdatePeriod();
    mBeatFactor = inRate > 0.0f && std::isfinite(inRate) ? 1.0 / 60.0 / static_cast<double>(inRate) : 0.0;
    mBeatsPerSample = static_cast<double>(mTempo) * mBeatFactor;
}

void IGenerator::OnReset()
{
    mRunState = 0;
    mRestartPending = 0;
}

bool IGenerator::OnProcess(ModuleProcessData& ioData)
{
    if (ioData.mEvents != nullptr) {
        const uint32_t count = std::min(ioData.mEvents->mCount, EventList::kCapacity);
        for (uint32_t i = 0; i < count; ++i) {
            const MidiEvent& event = ioData.mEvents->mEvents[i];
            if (event.mType == 1) {
                OnMidiEvent(PackMidiEvent(event));
            }
        }
    }
    // A tempo that is not finite and positive never reaches the timing: the last valid one stays.
    if (ioData.mTempo != mTempo && IsValidTempo(ioData.mTempo)) {
        OnTempoChange(ioData.mTempo);
        mTempo = ioData.mTempo;
        mBeatsPerSample = static_cast<double>(mTempo) * mBeatFactor;
    }
    const uint8_t playing = ioData.mPlaying != 0 ? 1 : 0;
    if (playing != mTransportPlaying) {
        OnTransportChange(playing != 0);
        mTransportPlaying = playing;
    }
    if (ioData.mSongPosition != mLastSongPosition && std::isfinite(ioData.mSongPosition)) {
        OnSongPositionChange(ioData.mSongPosition);
        mLastSongPosition = ioData.mSongPosition;
    }
    if (mRestartPending != 0) {
        Restart();
        mRestartPending = 0;
    }
    Generate(ioData);
    return true;
}

bool IGenerator::OnParametersChanged(ModuleProcessData&)
{
    if (mAnyChanged == 0) {
        return true;
    }
    if (mChanged[kOnOff] != 0) {
        const bool on = mParameters[kOnOff].mValue >= 0.5f;
        if (on && ShouldRun()) {
            SetParameter(kIsRunning, 1.0f);
        } else {
            SetParameter(kIsRunning, 0.0f);
            if (!on) {
                Restart();
            }
        }
    }
    if (mChanged[kMode] != 0) {
        const int32_t mode = TruncateValue(mParameters[kMode].mValue);
        mRunState = mode;
        if (mTriggerMode != 0) {
            // Triggered generators: 0 always runs, 1 never runs, 2 runs while keys are held.
            switch (mode) {
            case 0: mRunState = eRunAlwaysTriggered; break;
            case 1: mRunState = eRunNever; break;
            case 2: mRunState = eRunWhileKeysHeld; break;
            default: break;
            }
        }
        if (mRunState == eRunAlways || mRunState == eRunNever) {
            ClearHeldKeys();
        }
        bool run = ShouldRun();
        if (mTriggerMode == 1 && mRunState == eRunWithTransport) {
            run = mTransportPlaying != 0;
        }
        if (mRestartPending == 0 && run) {
            SetParameter(kIsRunning, 1.0f);
        } else {
            mRestartPending = 1;
            SetParameter(kIsRunning, run ? 1.0f : 0.0f);
        }
    }
    if (mChanged[kMidiSync] != 0) {
        mSynced = mParameters[kMidiSync].mValue >= 0.5f ? 1 : 0;
        UpdatePeriod();
    }
    if (mChanged[kRateUnSynced] != 0) {
        UpdatePeriod();
    }
    if (mChanged[kRateSynced] != 0) {
        UpdatePeriod();
    }
    return true;
}

bool IGenerator::ShouldRun()
{
    switch (mRunState) {
    case eRunWhileKeysHeld: return mHeldKeyCount > 0;
    case eRunFromKey: return mHeldKeyCount > 0 || IsRunningValue();
    case eRunAlways:
    case eRunAlwaysTriggered: return true;
    case eRunWithTransport: return IsRunningValue();
    default: return false;
    }
}

void IGenerator::OnMidiEvent(uint64_t inPacked)
{
    if (mRunState != eRunWhileKeysHeld && mRunState != eRunFromKey) {
        return;
    }
    const auto status = static_cast<uint8_t>((inPacked >> 32) & 0xF0u);
    const auto key = static_cast<uint8_t>((inPacked >> 40) & 0xFFu);
    const auto velocity = static_cast<uint8_t>((inPacked >> 48) & 0xFFu);
    // A key number above 127 is not a MIDI note: it moves no key (the run flag is still refreshed).
    if (key < mHeldKeys.size()) {
        if (status == kNoteOn && velocity > 0) {
            const uint8_t oldCount = mHeldKeyCount;
            if (mHeldKeys[key] == 0) {
                ++mHeldKeyCount;
            }
            mHeldKeys[key] = 1;
            const bool start = oldCount == 0 && (mRunState == eRunWhileKeysHeld ||
                                                 (mRunState == eRunFromKey && IsRunningValue()));
            mRestartPending = (mRestartPending == 1 || start) ? 1 : 0;
        } else if (status == kNoteOff || status == kNoteOn) {
            if (mHeldKeys[key] != 0) {
                --mHeldKeyCount;
            }
            mHeldKeys[key] = 0;
        }
    }
    SetParameter(kIsRunning, ShouldRun() ? 1.0f : 0.0f);
}

void IGenerator::OnTempoChange(float inNewTempo)
{
    if (mSynced != 0 && IsValidTempo(inNewTempo)) {
        mPeriod = mPeriod * mTempo / inNewTempo;
    }
}

void IGenerator::OnTransportChange(bool inPlaying)
{
    if (inPlaying) {
        Restart();
    }
    if (mRunState == eRunFromKey && !inPlaying) {
        SetParameter(kIsRunning, 0.0f);
    } else if (mRunState == eRunWithTransport) {
        if (inPlaying) {
            SetParameter(kIsRunning, 1.0f);
        } else {
            Restart();
            SetParameter(kIsRunning, 0.0f);
        }
    }
}

void IGenerator::OnSongPositionChange(float) {}

void IGenerator::UpdatePeriod()
{
    if (mSynced != 0) {
        // mTempo is always finite and positive (see OnProcess).
        mPeriod = 240.0f / mTempo * SyncedLength(mParameters[kRateSynced].mValue) * mSampleRate;
    } else {
        // A rate of zero or below, or not finite, leaves the period as it was.
        const float rate = mParameters[kRateUnSynced].mValue;
        if (std::isfinite(rate) && rate > 0.0f) {
            mPeriod = mSampleRate / rate;
        }
    }
}

void IGenerator::SetTriggerMode(int32_t inMode) { mTriggerMode = inMode; }

void IGenerator::ClearHeldKeys() noexcept
{
    mHeldKeys.fill(0);
    mHeldKeyCount = 0;
}

} // namespace Volmane::dsplibv1
