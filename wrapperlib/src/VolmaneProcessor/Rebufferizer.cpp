#include "wrapperlib/src/VolmaneProcessor/Rebufferizer.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Volmane::WrapperLib {

using namespace Processor;

namespace {

constexpr uint32_t kCounterWrap = 0x80000000u;

// The values a piece of an engine block gets from one run of host points of one parameter
// (the points of a parameter lie together in the host list, in time order). The piece starts
// at host sample inStart, lasts inLength samples and begins at engine position inEnginePos.
// inBase answers the value the parameter had before the run's first point; inEmit receives
// each value the piece sends.
template <class Base, class Emit>
void SelectRunValues(const ParameterChange* inPoints, int32_t inCount, bool inSorted, int64_t inStart,
                     int64_t inLength, int64_t inEnginePos, bool inSmall, Base&& inBase, Emit&& inEmit)
{
    int32_t index = -1; // the last point, in list order, at or before the piece's start
    if (inSorted) {
        // Points in time order (as hosts send them): a binary search finds the same point.
        const ParameterChange* after = std::upper_bound(
            inPoints, inPoints + inCount, inStart,
            [](int64_t inOffset, const ParameterChange& inPoint) { return inOffset < inPoint.mSampleOffset; });
        index = static_cast<int32_t>(after - inPoints) - 1;
    } else {
        for (int32_t i = 0; i < inCount; ++i) {
            if (inPoints[i].mSampleOffset <= inStart)
                index = i;
        }
    }
    const ParameterChange& last = inPoints[inCount - 1];
    const int64_t lastOffset = last.mSampleOffset;

    // Several changes all at the start of the block: every one is sent, in order.
    if (inCount > 1 && inStart < inLength && inPoints[0].mSampleOffset == 0 && lastOffset == 0) {
        for (int32_t i = 0; i < inCount; ++i)
            inEmit(inPoints[i].mValue);
        return;
    }

    int64_t baseOffset = 0;
    float baseValue = 0.0f;
    if (index >= 0) {
        baseOffset = inPoints[index].mSampleOffset;
        baseValue = inPoints[index].mValue;
    } else {
        inBase(inPoints[0].mId, baseOffset, baseValue);
    }

    if (inStart == lastOffset) {
        inEmit(last.mValue);
    } else if (inStart == baseOffset) {
        inEmit(baseValue);
    } else if (lastOffset < inStart) {
        // The last point fell into the previous piece: its value has not been sent yet.
        if (inStart - inLength < lastOffset)
            inEmit(last.mValue);
    } else {
        const ParameterChange& next = inPoints[index + 1];
        if (next.mSampleOffset == baseOffset) {
            inEmit(next.mValue);
            return;
        }
        if (inSmall && baseOffset > inStart)
            baseOffset -= inEnginePos;
        if (next.mSampleOffset == baseOffset) {
            inEmit(next.mValue);
            return;
        }
        // The value on the straight line between the base and the next point at the piece's start.
        const float slope = (next.mValue - baseValue) / static_cast<float>(next.mSampleOffset - baseOffset);
        inEmit(slope * static_cast<float>(inStart - baseOffset) + baseValue);
    }
}

// Moves the entries of inSource (events, or parameter packets) that fall into the next inLength
// samples to the end of ioTarget (up to its capacity), at host position inHostPos. With shifting
// the others stay in the source, moved inLength samples earlier. inOffset names an entry's
// offset field.
template <class List, class Entries, class Offset>
void DeliverEntries(List& ioSource, Entries inSourceEntries, List& ioTarget, Entries inTargetEntries,
                    int32_t inCapacity, uint32_t inLength, uint32_t inHostPos, bool inShift, Offset inOffset) noexcept
{
    int32_t kept = 0;
    const auto length = static_cast<int32_t>(inLength);
    for (int32_t i = 0; i < ioSource.mCount; ++i) {
        auto entry = inSourceEntries[i];
        auto& offset = inOffset(entry);
        if (offset < length) {
            if (ioTarget.mCount < inCapacity) {
                offset += static_cast<int32_t>(inHostPos);
                inTargetEntries[ioTarget.mCount++] = entry;
            }
        } else if (inShift) {
            offset -= length;
            inSourceEntries[kept++] = entry;
        }
    }
    if (inShift)
        ioSource.mCount = kept;
}

void DeliverEvents(EngineMidiEventList& ioSource, EngineMidiEventList& ioTarget, int32_t inCapacity,
                   uint32_t inLength, uint32_t inHostPos, bool inShift) noexcept
{
    DeliverEntries(ioSource, ioSource.mEvents, ioTarget, ioTarget.mEvents, inCapacity, inLength, inHostPos, inShift,
                   [](EngineMidiEvent& ioEvent) -> int32_t& { return ioEvent.mOffset; });
}

void DeliverPackets(ParameterChangeList& ioSource, ParameterChangeList& ioTarget, uint32_t inLength,
                    uint32_t inHostPos, bool inShift) noexcept
{
    DeliverEntries(ioSource, ioSource.mChanges, ioTarget, ioTarget.mChanges, ProcessDataWithBuffers::kMaxOutputPackets,
                   inLength, inHostPos, inShift, [](ParameterChange& ioPacket) -> int32_t& { return ioPacket.mSampleOffset; });
}

template <class T>
void SizeChannels(std::vector<std::vector<T>>& ioSet, std::vector<T*>& ioPointers, int32_t inCount)
{
    const size_t count = inCount > 0 ? static_cast<size_t>(inCount) : 0;
    ioSet.assign(count, std::vector<T>(Rebufferizer::kChannelSize, T{}));
    ioPointers.resize(count);
    for (size_t i = 0; i < count; ++i)
        ioPointers[i] = ioSet[i].data();
}

} // namespace

Rebufferizer::Rebufferizer()
    : mEngineBlock(std::make_unique<ProcessDataWithBuffers>()),
      mDelivery(std::make_unique<ProcessDataWithBuffers>()),
      mLastValues(std::make_unique<LastValue[]>(kLastValueCapacity)),
      mRuns(std::make_unique<Run[]>(ProcessDataWithBuffers::kMaxParameterChanges))
{
    mRunsOfId.reserve(ProcessDataWithBuffers::kMaxParameterChanges);
}

Rebufferizer::~Rebufferizer() = default;

void Rebufferizer::Configure(const Info_V6& inInfo, uint32_t inIdOffset)
{
    static_cast<Info_V4&>(mInfo) = static_cast<const Info_V4&>(inInfo);
    mInfo.mNbMidiOutputSlots = inInfo.mNbMidiOutputSlots;
    mInfo.mMinSampleRate = inInfo.mMinSampleRate;
    mInfo.mMaxSampleRate = inInfo.mMaxSampleRate;
    mBlockSize = inInfo.mBlockSize > 0 ? std::min<uint32_t>(static_cast<uint32_t>(inInfo.mBlockSize), kMaxBlockSize)
                                       : 0;

    SizeChannels(mOutputSet, mOutputPtrs, mInfo.mNbOutputs);
    SizeChannels(mFeedbackSet, mFeedbackPtrs, mInfo.mNbFeedbacks);
    SizeChannels(mInputSet, mInputPtrs, mInfo.mNbInputs);
    SizeChannels(mAuxSet, mAuxPtrs, mInfo.mNbAuxInputs);

    ProcessDataWithBuffers& block = *mEngineBlock;
    block.mInputs = mInputPtrs.empty() ? nullptr : mInputPtrs.data();
    block.mAuxInputs = mAuxPtrs.empty() ? nullptr : mAuxPtrs.data();
    block.mOutputs = mOutputPtrs.empty() ? nullptr : mOutputPtrs.data();
    block.mFeedbackStreams = mFeedbackPtrs.empty() ? nullptr : mFeedbackPtrs.data();
    ProcessDataWithBuffers& delivery = *mDelivery;
    delivery.mInputs = nullptr;
    delivery.mAuxInputs = nullptr;
    delivery.mNbInputs = 0;
    delivery.mNbAuxInputs = 0;
    delivery.mOutputs = block.mOutputs;
    delivery.mFeedbackStreams = block.mFeedbackStreams;

    if (mInfo.mNbMidiOutputSlots != 0) {
        // An engine asking for more slots than a record has gets the ones there are.
        const int32_t slots =
            std::clamp<int32_t>(mInfo.mNbMidiOutputSlots, 0, ProcessDataWithBuffers::kMaxMidiOutputSlots);
        block.mNbSlotMidiOutputs = slots;
        delivery.mNbSlotMidiOutputs = slots;
        block.ResetMidiOutputSlots(mInfo.mNbMidiOutputSlots);
        delivery.ResetMidiOutputSlots(slots);
    }
    mIdOffset = inIdOffset;
    Reset();
}

void Rebufferizer::Reset()
{
    for (std::vector<float>& channel : mOutputSet)
        std::fill(channel.begin(), channel.end(), 0.0f);
    for (std::vector<int32_t>& channel : mFeedbackSet)
        std::fill(channel.begin(), channel.end(), 0);
    mFill = 0;
    mTempoLatch = 0.0f;
    mPositionLatch = 0.0f;
    mPlayingLatch = false;
}

void Rebufferizer::SetBlockSize(uint32_t inBlockSize) noexcept
{
    mBlockSize = std::min(inBlockSize, kMaxBlockSize);
    mInfo.mBlockSize = static_cast<int32_t>(mBlockSize);
    mFill = 0;
    mTempoLatch = 0.0f;
    mPositionLatch = 0.0f;
    mPlayingLatch = false;
}

void Rebufferizer::SetHostBlockSize(uint32_t inSize, bool inStrict) noexcept
{
    mHostBlockSize = inSize;
    mStrict = inStrict;
    if (inStrict)
        mFill = 0;
}

void Rebufferizer::SetBlockCounters(uint32_t inCounter, uint32_t inOldestKept) noexcept
{
    mCounter = inCounter;
    mOldestKept = inOldestKept;
}

void Rebufferizer::ReportFaults()
{
    mFaults.ReportNew([this](size_t inKind, int64_t inFirst, int64_t inSecond) {
        switch (inKind) {
        case kInputCount:
            VLOG("process", LOG_ERROR,
                 "Data input (" << inFirst << ") bigger than rebufferizer init (" << inSecond << ")");
            break;
        case kOutputCount:
            VLOG("process", LOG_ERROR,
                 "Data output (" << inFirst << ") bigger than rebufferizer init (" << inSecond << ")");
            break;
        case kFeedbackCount:
            VLOG("process", LOG_ERROR,
                 "Data feedback (" << inFirst << ") not equal to rebufferizer init (" << inSecond << ")");
            break;
        case kUnknownMidiSlot:
            VLOG("midi", LOG_ERROR, "Trying to access a midi output buffer for an unknown slot");
            break;
        default:
            break;
        }
    });
}

int32_t Rebufferizer::AppendLastValue(uint32_t inId, int32_t inPosition, float inValue, uint32_t inCounter,
                                      bool inInHostChanges) noexcept
{
    if (mLastValueCount >= kLastValueCapacity)
        return -1;
    LastValue& entry = mLastValues[mLastValueCount];
    entry.mId = inId;
    entry.mPosition = inPosition;
    entry.mValue = inValue;
    entry.mCounter = inCounter;
    entry.mInHostChanges = inInHostChanges;
    return static_cast<int32_t>(mLastValueCount++);
}

void Rebufferizer::ShareLastValue(uint32_t inId, int32_t inIndex) noexcept
{
    // A parameter whose points came in several runs has one entry for all of them.
    const auto found = mRunsOfId.find(inId);
    if (found == mRunsOfId.end())
        return;
    for (int32_t r = found->second.first; r >= 0; r = mRuns[r].mNextOfId)
        mRuns[r].mLastValue = inIndex;
}

void Rebufferizer::CollectRuns(const ParameterChangeList& inChanges) noexcept
{
    // Only the parameters of the call before are forgotten (clearing visits every bucket).
    for (int32_t r = 0; r < mRunCount; ++r)
        mRunsOfId.erase(mRuns[r].mId);
    mRunCount = 0;
    const int32_t count = inChanges.mChanges ? std::min(inChanges.mCount, ProcessDataWithBuffers::kMaxParameterChanges)
                                             : 0;
    int32_t begin = 0;
    while (begin < count) {
        int32_t end = begin + 1;
        bool sorted = true;
        while (end < count && inChanges.mChanges[end].mId == inChanges.mChanges[begin].mId) {
            sorted = sorted && inChanges.mChanges[end - 1].mSampleOffset <= inChanges.mChanges[end].mSampleOffset;
            ++end;
        }
        const int32_t run = mRunCount++;
        mRuns[run] = {&inChanges.mChanges[begin], end - begin, sorted, -1, -1, inChanges.mChanges[begin].mId};
        auto [entry, first] = mRunsOfId.try_emplace(inChanges.mChanges[begin].mId, run, run);
        if (!first) {
            mRuns[entry->second.second].mNextOfId = run;
            entry.value().second = run;
        }
        begin = end;
    }
    // Which remembered parameters have points in this call, and their entries.
    for (uint32_t i = 0; i < mLastValueCount; ++i) {
        LastValue& entry = mLastValues[i];
        const auto found = mRunsOfId.find(entry.mId);
        entry.mInHostChanges = found != mRunsOfId.end();
        if (entry.mInHostChanges)
            ShareLastValue(entry.mId, static_cast<int32_t>(i));
    }
}

void Rebufferizer::BaseValue(Run& ioRun, uint32_t inId, const ParameterChangeList* inEmitted, Client& inClient,
                             int64_t& outOffset, float& outValue) noexcept
{
    // The value the parameter was last given, where it was given...
    if (ioRun.mLastValue >= 0) {
        outOffset = mLastValues[ioRun.mLastValue].mPosition;
        outValue = mLastValues[ioRun.mLastValue].mValue;
        return;
    }
    // ...or, in a small host block, sent to this engine block already...
    if (inEmitted) {
        for (int32_t i = inEmitted->mCount - 1; i >= 0; --i) {
            if (inEmitted->mChanges[i].mId == inId) {
                outOffset = inEmitted->mChanges[i].mSampleOffset;
                outValue = inEmitted->mChanges[i].mValue;
                return;
            }
        }
    }
    // ...else the engine's own, remembered from now on.
    outValue = inClient.GetEngineValue(inId);
    outOffset = 0;
    ShareLastValue(inId, AppendLastValue(inId, 0, outValue, mCounter, true));
}

void Rebufferizer::DistributeParameterChanges(int64_t inStart, int64_t inLength, int64_t inEnginePos, bool inSmall,
                                              Client& inClient) noexcept
{
    ParameterChangeList& changes = mEngineBlock->mParameterChanges;
    for (int32_t r = 0; r < mRunCount; ++r) {
        Run& run = mRuns[r];
        const uint32_t id = run.mPoints[0].mId;
        auto base = [&](uint32_t inId, int64_t& outOffset, float& outValue) {
            BaseValue(run, inId, inSmall ? &changes : nullptr, inClient, outOffset, outValue);
        };
        auto emit = [&](float inValue) {
            if (changes.mCount < ProcessDataWithBuffers::kMaxParameterChanges)
                changes.mChanges[changes.mCount++] = {id, static_cast<int32_t>(inEnginePos), inValue};
        };
        SelectRunValues(run.mPoints, run.mCount, run.mSorted, inStart, inLength, inEnginePos, inSmall, base, emit);
    }
}

void Rebufferizer::UpdateLastValues(int64_t inStart, int64_t inLength, int64_t inEnginePos, bool inSmall,
                                    Client& inClient) noexcept
{
    for (int32_t r = 0; r < mRunCount; ++r) {
        Run& run = mRuns[r];
        const uint32_t id = run.mPoints[0].mId;
        auto base = [&](uint32_t inId, int64_t& outOffset, float& outValue) {
            BaseValue(run, inId, nullptr, inClient, outOffset, outValue);
        };
        auto store = [&](float inValue) {
            if (run.mLastValue >= 0) {
                mLastValues[run.mLastValue].mValue = inValue;
                mLastValues[run.mLastValue].mPosition = static_cast<int32_t>(inEnginePos);
            } else {
                ShareLastValue(id, AppendLastValue(id, static_cast<int32_t>(inEnginePos), inValue, mCounter - 1, true));
            }
        };
        SelectRunValues(run.mPoints, run.mCount, run.mSorted, inStart, inLength, inEnginePos, inSmall, base, store);
    }
}

void Rebufferizer::DeliverOutputs(ProcessDataWithBuffers& ioSource, ProcessDataWithBuffers& ioHost,
                                  uint32_t inLength, uint32_t inHostPos, uint32_t inEnginePos, bool inShift) noexcept
{
    const size_t bytes = static_cast<size_t>(inLength) * sizeof(float);
    if (ioHost.mOutputs && ioSource.mOutputs) {
        for (int32_t i = 0; i < ioHost.mNbOutputs && i < static_cast<int32_t>(mOutputPtrs.size()); ++i) {
            if (ioHost.mOutputs[i])
                std::memcpy(ioHost.mOutputs[i] + inHostPos, ioSource.mOutputs[i] + inEnginePos, bytes);
        }
    }
    if (ioHost.mFeedbackStreams && ioSource.mFeedbackStreams) {
        for (int32_t i = 0; i < ioHost.mNbFeedbackStreams && i < static_cast<int32_t>(mFeedbackPtrs.size()); ++i) {
            if (ioHost.mFeedbackStreams[i])
                std::memcpy(ioHost.mFeedbackStreams[i] + inHostPos, ioSource.mFeedbackStreams[i] + inEnginePos, bytes);
        }
    }
    if (ioHost.mMidiOutput.mEvents && ioSource.mMidiOutput.mEvents) {
        DeliverEvents(ioSource.mMidiOutput, ioHost.mMidiOutput,
                                       ProcessDataWithBuffers::kMaxOutputEvents, inLength, inHostPos, inShift);
    }
    for (int32_t slot = 0; slot < ioHost.mNbSlotMidiOutputs; ++slot) {
        EngineMidiEventList* source = ioSource.GetMidiOutputSlot(slot);
        EngineMidiEventList* target = ioHost.GetMidiOutputSlot(slot);
        if (source && target) {
            DeliverEvents(*source, *target, ProcessDataWithBuffers::kMaxSlotMidiEvents, inLength,
                                           inHostPos, inShift);
        }
    }
    if (ioHost.mOutputParameters.mChanges && ioSource.mOutputParameters.mChanges)
        DeliverPackets(ioSource.mOutputParameters, ioHost.mOutputParameters, inLength, inHostPos, inShift);
}

void Rebufferizer::MoveOutputsToDelivery() noexcept
{
    ProcessDataWithBuffers& block = *mEngineBlock;
    ProcessDataWithBuffers& delivery = *mDelivery;
    for (int32_t i = 0; i < block.mMidiOutput.mCount; ++i) {
        if (delivery.mMidiOutput.mCount >= ProcessDataWithBuffers::kMaxOutputEvents)
            break;
        delivery.mMidiOutput.mEvents[delivery.mMidiOutput.mCount++] = block.mMidiOutput.mEvents[i];
    }
    block.mMidiOutput.mCount = 0;
    for (int32_t slot = 0; slot < block.mNbSlotMidiOutputs; ++slot) {
        EngineMidiEventList* source = block.GetMidiOutputSlot(slot);
        if (!source)
            break;
        EngineMidiEventList* target = delivery.GetMidiOutputSlot(slot);
        if (!target) {
            mFaults.Raise(kUnknownMidiSlot, slot);
            source->mCount = 0;
            continue;
        }
        for (int32_t i = 0; i < source->mCount && target->mCount < ProcessDataWithBuffers::kMaxSlotMidiEvents; ++i)
            target->mEvents[target->mCount++] = source->mEvents[i];
        source->mCount = 0;
    }
    const int32_t packets =
        std::clamp<int32_t>(block.mOutputParameters.mCount, 0, ProcessDataWithBuffers::kMaxOutputPackets);
    if (packets > 0) {
        std::memcpy(delivery.mOutputParameters.mChanges, block.mOutputParameters.mChanges,
                    static_cast<size_t>(packets) * sizeof(ParameterChange));
    }
    delivery.mOutputParameters.mCount = packets;
}

bool Rebufferizer::Process(ProcessDataWithBuffers& ioHost, Client& inClient) noexcept
{
    ProcessDataWithBuffers& block = *mEngineBlock;
    ProcessDataWithBuffers& delivery = *mDelivery;
    const int32_t level = mInfo.mInterfaceLevel;

    // 1. The record must fit the configuration; the audio thread only raises the fault.
    if (ioHost.mNbInputs > mInfo.mNbInputs) {
        mFaults.Raise(kInputCount, ioHost.mNbInputs, mInfo.mNbInputs);
        return false;
    }
    if (ioHost.mNbOutputs > mInfo.mNbOutputs) {
        mFaults.Raise(kOutputCount, ioHost.mNbOutputs, mInfo.mNbOutputs);
        return false;
    }
    if (ioHost.mNbFeedbackStreams != mInfo.mNbFeedbacks) {
        mFaults.Raise(kFeedbackCount, ioHost.mNbFeedbackStreams, mInfo.mNbFeedbacks);
        return false;
    }
    const uint32_t blockSize = mBlockSize;
    if (blockSize == 0 || ioHost.mNbSamples < 0)
        return false;

    // 2. Direct mode: the host keeps its promised block size, a multiple of the engine block.
    const auto hostSize = static_cast<uint32_t>(ioHost.mNbSamples);
    const bool direct = mStrict && hostSize == mHostBlockSize && mHostBlockSize % blockSize == 0;
    const bool small = hostSize < blockSize;

    // 3. The record's header, counts and transport into both engine-side records.
    for (ProcessDataWithBuffers* record : {&block, &delivery}) {
        record->mBlockInfo = ioHost.mBlockInfo;
        record->mNbOutputs = ioHost.mNbOutputs;
        record->mNbFeedbackStreams = ioHost.mNbFeedbackStreams;
        record->mNbSlotMidiOutputs =
            level >= 6 ? std::clamp<int32_t>(ioHost.mNbSlotMidiOutputs, 0, ProcessDataWithBuffers::kMaxMidiOutputSlots)
                       : 0;
        if (level >= 3) {
            record->mBlockInfoV3 = ioHost.mBlockInfoV3;
            record->mSongPosition = ioHost.mSongPosition;
        }
        record->mNbSamples = static_cast<int32_t>(blockSize);
    }
    block.mNbInputs = ioHost.mNbInputs;
    const int32_t auxCount =
        level >= 4 && ioHost.mAuxInputs ? std::clamp<int32_t>(ioHost.mNbAuxInputs, 0, mInfo.mNbAuxInputs) : 0;
    block.mNbAuxInputs = auxCount;
    // Channels the host did not give are not handed on: an engine that looks at the pointers
    // alone must not take the buffers for a signal.
    block.mInputs = ioHost.mNbInputs > 0 && !mInputPtrs.empty() ? mInputPtrs.data() : nullptr;
    block.mAuxInputs = auxCount > 0 ? mAuxPtrs.data() : nullptr;

    // 4. Transport: from the header below level 3, from the level-3 record above.
    float tempo = 0.0f;
    bool playing = false;
    float basePosition = 0.0f;
    float step = 0.0f; // quarter notes per sample
    if (level >= 3) {
        tempo = ioHost.mBlockInfoV3.mTempo;
        playing = ioHost.mBlockInfoV3.mPlaying != 0;
        basePosition = ioHost.mSongPosition;
        const float rate = ioHost.mBlockInfoV3.mSampleRate;
        step = rate > 0.0f ? (0.016666668f / rate) * tempo : 0.0f;
    } else {
        tempo = ioHost.mBlockInfo.mTempo;
        playing = (ioHost.mBlockInfo.mPlaying & 0xff) != 0;
    }

    // Once per call: the host's runs of points, and which remembered parameters have points here.
    CollectRuns(ioHost.mParameterChanges);

    // 5.
    mBlocksThisCall = 0;
    uint32_t pos = 0;
    uint32_t remaining = hostSize;
    uint32_t lastPiece = blockSize;

    // 6. One piece per round.
    while (remaining > 0) {
        // a. A new engine block latches the transport.
        if (mFill == 0) {
            mTempoLatch = tempo;
            mPositionLatch = playing ? static_cast<float>(pos) * step + basePosition : 0.0f;
            mPlayingLatch = playing;
        }
        // b. Upkeep of the last-value queue.
        if (mLastValueCount > 0 && mLastValues[0].mPosition == -1 && mOldestKept != mCounter - 1) {
            // A fresh engine block: the automated parameters without points in this call keep
            // the value they were last given.
            ParameterChangeList& changes = block.mParameterChanges;
            for (uint32_t i = 0; i < mLastValueCount; ++i) {
                const LastValue& entry = mLastValues[i];
                if (entry.mCounter <= mOldestKept || entry.mInHostChanges)
                    continue;
                if (changes.mCount >= ProcessDataWithBuffers::kMaxParameterChanges)
                    break;
                changes.mChanges[changes.mCount++] = {entry.mId, std::max(entry.mPosition, 0), entry.mValue};
            }
            mOldestKept = mCounter - 1;
        } else if (mBlocksThisCall == 0) {
            const uint32_t keep = small ? blockSize / hostSize + 1 : 2;
            if (mOldestKept < mCounter && keep < mCounter && mOldestKept < mCounter - keep)
                mOldestKept = mCounter - keep;
        }
        // c.
        if (small)
            ++mCounter;
        // d.
        const uint32_t space = blockSize - mFill;
        const uint32_t length = std::min(remaining, space);
        const bool partial = remaining < space;
        // e. Input audio into the engine block.
        const size_t bytes = static_cast<size_t>(length) * sizeof(float);
        if (ioHost.mInputs) {
            for (int32_t i = 0; i < ioHost.mNbInputs; ++i) {
                if (ioHost.mInputs[i])
                    std::memcpy(mInputPtrs[i] + mFill, ioHost.mInputs[i] + pos, bytes);
            }
        }
        for (int32_t i = 0; i < auxCount; ++i) {
            if (ioHost.mAuxInputs[i])
                std::memcpy(mAuxPtrs[i] + mFill, ioHost.mAuxInputs[i] + pos, bytes);
        }
        // f. Parameters, sampled at the start of the piece.
        if (partial ? (block.mParameterChanges.mCount == 0 || small) : (mFill == 0 || small))
            DistributeParameterChanges(pos, length, mFill, small, inClient);
        // g. MIDI on the engine sample it falls on; late events on the block's last sample.
        if (ioHost.mMidiInput.mEvents) {
            EngineMidiEventList& midi = block.mMidiInput;
            const int32_t hostEvents = std::min(ioHost.mMidiInput.mCount, ProcessDataWithBuffers::kMaxMidiEvents);
            for (int32_t i = 0; i < hostEvents && midi.mCount < ProcessDataWithBuffers::kMaxMidiEvents; ++i) {
                EngineMidiEvent event = ioHost.mMidiInput.mEvents[i];
                const int64_t offset = event.mOffset;
                if (offset >= pos && offset < static_cast<int64_t>(pos) + length) {
                    event.mOffset = static_cast<int32_t>(mFill + (offset - pos));
                } else if (offset >= hostSize && pos + length >= hostSize) {
                    event.mOffset = static_cast<int32_t>(mFill + (hostSize - pos) - 1);
                } else {
                    continue;
                }
                midi.mEvents[midi.mCount++] = event;
            }
        }
        if (partial) {
            // h. The engine block stays open until the next call.
            DeliverOutputs(delivery, ioHost, length, pos, mFill, true);
            mFill += length;
            pos += length;
            lastPiece = length;
            remaining = 0;
        } else {
            // i. The engine block is complete.
            if (!direct)
                DeliverOutputs(delivery, ioHost, space, pos, mFill, true);
            if (level >= 3) {
                block.mBlockInfoV3.mTempo = mTempoLatch;
                block.mSongPosition = mPositionLatch;
                block.mBlockInfoV3.mPlaying = mPlayingLatch ? 1 : 0;
            }
            block.mBlockInfo.mTempo = mTempoLatch;
            block.mBlockInfo.mPlaying = mPlayingLatch ? 1 : 0;
            if (mPlayingLatch && mFill != 0 && remaining == hostSize &&
                std::fabs(static_cast<float>(mFill) * step + mPositionLatch - basePosition) >= 0.00001f) {
                // The host's position jumped inside the engine block.
                block.mRestartOffset = static_cast<int32_t>(mFill);
                block.mRestartPosition = basePosition;
            } else {
                block.mRestartOffset = 0;
                block.mRestartPosition = mPositionLatch;
            }
            inClient.ProcessEngineBlock(block);
            ++mBlocksThisCall;
            if (!small)
                ++mCounter;
            block.mParameterChanges.mCount = 0;
            block.mMidiInput.mCount = 0;
            if (direct) {
                DeliverOutputs(block, ioHost, space, pos, mFill, false);
                // Everything of this block has been handed over.
                block.mMidiOutput.mCount = 0;
                for (int32_t slot = 0; slot < block.mNbSlotMidiOutputs; ++slot)
                    block.mSlotMidiOutputs[slot].mCount = 0;
            } else {
                MoveOutputsToDelivery();
            }
            pos += space;
            remaining -= space;
            mFill = 0;
        }
        // j. The queue's positions follow the piece.
        if (mLastValueCount > 0) {
            const int32_t shift = static_cast<int32_t>(pos) - static_cast<int32_t>(lastPiece) + 1;
            for (uint32_t i = 0; i < mLastValueCount; ++i)
                mLastValues[i].mPosition += shift;
            UpdateLastValues(static_cast<int64_t>(pos) - 1, static_cast<int64_t>(lastPiece) - 1,
                             static_cast<int64_t>(mFill) - 1, small, inClient);
            for (uint32_t i = 0; i < mLastValueCount; ++i)
                mLastValues[i].mPosition = static_cast<int32_t>(mFill) - 1;
        }
    }

    // 7. Forget what is too old, keeping the order; keep the counters away from their wrap.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < mLastValueCount; ++i) {
        if (mLastValues[i].mCounter > mOldestKept)
            mLastValues[kept++] = mLastValues[i];
    }
    mLastValueCount = kept;
    // The runs' entries moved with the compaction.
    for (int32_t r = 0; r < mRunCount; ++r)
        mRuns[r].mLastValue = -1;
    for (uint32_t i = 0; i < mLastValueCount; ++i)
        ShareLastValue(mLastValues[i].mId, static_cast<int32_t>(i));
    if (mOldestKept >= kCounterWrap) {
        for (uint32_t i = 0; i < mLastValueCount; ++i)
            mLastValues[i].mCounter -= mOldestKept;
        mCounter -= mOldestKept;
        mOldestKept = 0;
    }
    // 8.
    UpdateLastValues(static_cast<int64_t>(pos) - 1, static_cast<int64_t>(lastPiece) - 1,
                     static_cast<int64_t>(mFill) - 1, small, inClient);
    return true;
}

} // namespace Volmane::WrapperLib
