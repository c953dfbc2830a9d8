#pragma once
// Turns host blocks of any size into complete engine blocks of the engine's block size.
//
// Input audio is gathered into engine-block buffers; the host's sample-accurate automation is
// sampled at the start of each piece of an engine block (interpolated between its points);
// MIDI lands on the engine sample it falls on; outputs (audio, feedback streams, events, MIDI
// output slots, output parameter packets) go back to the host record with their offsets
// translated. In general mode the output reaches the host one engine block late; in direct
// mode (the host promised a fixed block size that is a multiple of the engine block) it is
// delivered at once.
//
// Process runs on the thread that holds the handler's slot (the audio thread or a slot worker)
// and allocates nothing: all storage is made at construction and configuration.
#include "wrapperlib/src/VolmaneProcessor/AudioFaultFlags.h"
#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"

#include "processorsdk/ProcessorInterface.h"

#include <tsl/robin_map.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Volmane::WrapperLib {

class Rebufferizer {
public:
    // The handler side: the engine-block operation and the engine's current value of a
    // parameter (handler identifiers).
    class Client {
    public:
        virtual bool ProcessEngineBlock(ProcessDataWithBuffers& ioBlock) noexcept = 0;
        virtual float GetEngineValue(uint32_t inId) noexcept = 0;

    protected:
        ~Client() = default;
    };

    static constexpr uint32_t kChannelSize = 4096;  // samples per channel buffer
    static constexpr uint32_t kMaxBlockSize = 4095; // largest engine block
    static constexpr uint32_t kLastValueCapacity = 16384;

    Rebufferizer();
    ~Rebufferizer();
    Rebufferizer(const Rebufferizer&) = delete;
    Rebufferizer& operator=(const Rebufferizer&) = delete;

    // Takes the channel counts, block size, level and MIDI output slots from the engine's
    // information, sizes the channel sets, points both records at them and resets.
    void Configure(const Processor::Info_V6& inInfo, uint32_t inIdOffset);
    // Silence in every output and feedback buffer, an empty engine block, latches cleared.
    void Reset();

    // One host block. False (nothing processed) when the record's channel counts do not match
    // the configuration or no block size is set.
    bool Process(ProcessDataWithBuffers& ioHost, Client& inClient) noexcept;

    // The engine block size N, with the block restarted (fill 0, latches cleared).
    void SetBlockSize(uint32_t inBlockSize) noexcept;
    uint32_t GetBlockSize() const noexcept { return mBlockSize; }
    void SetHostBlockSize(uint32_t inSize, bool inStrict) noexcept;
    void SwitchStrictOff() noexcept { mStrict = false; }
    uint32_t GetHostBlockSize() const noexcept { return mHostBlockSize; }
    bool IsStrict() const noexcept { return mStrict; }
    // Samples already gathered into the engine block under way.
    uint32_t GetFill() const noexcept { return mFill; }
    // Engine blocks completed by the last Process call (the mixer's time-per-sample figure).
    uint32_t GetBlocksThisCall() const noexcept { return mBlocksThisCall; }
    const Processor::Info_V6& GetInfo() const noexcept { return mInfo; }

    // The block counter and the oldest counter still kept in the last-value queue. Setting
    // them lets a test reach the counter wrap without running 2^31 blocks.
    uint32_t GetBlockCounter() const noexcept { return mCounter; }
    uint32_t GetOldestKept() const noexcept { return mOldestKept; }
    void SetBlockCounters(uint32_t inCounter, uint32_t inOldestKept) noexcept;
    uint32_t GetLastValueCount() const noexcept { return mLastValueCount; }

    // Reports, once per kind, the record checks and unknown MIDI output slots that failed on
    // the audio thread. Call from a thread that may log.
    void ReportFaults();

private:
    struct LastValue {
        uint32_t mId = static_cast<uint32_t>(-1);
        int32_t mPosition = 0;
        float mValue = 0.0f;
        uint32_t mCounter = 0;
        bool mInHostChanges = false; // the id has points in the current host record
    };
    enum Fault : size_t { kInputCount, kOutputCount, kFeedbackCount, kUnknownMidiSlot, kFaultKinds };

    struct Run {
        const Processor::ParameterChange* mPoints;
        int32_t mCount;
        bool mSorted;         // offsets never decrease
        int32_t mLastValue;   // the parameter's entry of the last-value queue, -1 without one
        int32_t mNextOfId;    // the next run of the same parameter, -1 when none
        uint32_t mId;
    };

    void ShareLastValue(uint32_t inId, int32_t inIndex) noexcept;
    void CollectRuns(const Processor::ParameterChangeList& inChanges) noexcept;
    // The new entry's index, -1 when the queue is full.
    int32_t AppendLastValue(uint32_t inId, int32_t inPosition, float inValue, uint32_t inCounter,
                            bool inInHostChanges) noexcept;
    // Where a run's straight line starts when no point of it lies at or before the piece.
    void BaseValue(Run& ioRun, uint32_t inId, const Processor::ParameterChangeList* inEmitted, Client& inClient,
                   int64_t& outOffset, float& outValue) noexcept;
    void DistributeParameterChanges(int64_t inStart, int64_t inLength, int64_t inEnginePos, bool inSmall,
                                    Client& inClient) noexcept;
    void UpdateLastValues(int64_t inStart, int64_t inLength, int64_t inEnginePos, bool inSmall,
                          Client& inClient) noexcept;
    void DeliverOutputs(ProcessDataWithBuffers& ioSource, ProcessDataWithBuffers& ioHost, uint32_t inLength,
                        uint32_t inHostPos, uint32_t inEnginePos, bool inShift) noexcept;
    void MoveOutputsToDelivery() noexcept;

    Processor::Info_V6 mInfo;
    std::vector<std::vector<float>> mInputSet, mAuxSet, mOutputSet;
    std::vector<std::vector<int32_t>> mFeedbackSet;
    std::vector<float*> mInputPtrs, mAuxPtrs, mOutputPtrs;
    std::vector<int32_t*> mFeedbackPtrs;
    std::unique_ptr<ProcessDataWithBuffers> mEngineBlock; // E: the engine block being filled
    std::unique_ptr<ProcessDataWithBuffers> mDelivery;    // D: outputs waiting for the host
    std::unique_ptr<LastValue[]> mLastValues;
    uint32_t mLastValueCount = 0;
    std::unique_ptr<Run[]> mRuns; // the host record's runs of points of one parameter
    int32_t mRunCount = 0;
    // Per parameter of the host record: its first and last run (room made at construction).
    tsl::robin_map<uint32_t, std::pair<int32_t, int32_t>> mRunsOfId;

    uint32_t mBlockSize = 0;
    uint32_t mFill = 0;
    float mTempoLatch = 0.0f;
    float mPositionLatch = 0.0f;
    bool mPlayingLatch = false;
    uint32_t mIdOffset = 0;
    uint32_t mHostBlockSize = 0;
    bool mStrict = false;
    uint32_t mBlocksThisCall = 0;
    uint32_t mCounter = 1;
    uint32_t mOldestKept = 0;

    AudioFaultFlags<kFaultKinds> mFaults;
};

} // namespace Volmane::WrapperLib
