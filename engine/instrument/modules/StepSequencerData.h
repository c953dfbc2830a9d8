#pragma once
// The step sequencers' common part.
//
// StepSequencerData: the data a step sequencer receives as whole records: its note matrix
// (tracks x 32 steps, each cell a note length in steps) and the per-track gate lengths, random
// gate offsets and track lengths. A record is taken only when its size is exactly the expected
// one. Memory is set aside at construction; the setters copy without allocating.
//
// dsplibv1::Sequencer: a multi-track step sequencer on the generator base. Every track steps
// through its row of the matrix, either from its own clock (free or tempo-synced) or from the
// host's song position; a cell of value v >= 1 starts a note that sounds through v - 1 further
// steps and ends at the gate position of its last step. Notes come out through NoteOn/NoteOff,
// which here append MIDI events to the block's output event list and which derived sequencers
// replace. A shared step counter restarts the sequence after a number of steps (the length of
// track 0, or a count of its own in polyrhythm mode).

#include "engine/dsplibv1/Generator.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {

class StepSequencerData {
public:
    static constexpr uint32_t kMaxSteps = 32;

    explicit StepSequencerData(uint32_t inTrackCount);

    uint32_t GetTrackCount() const noexcept { return mTrackCount; }
    uint32_t GetTrackDataSize() const noexcept { return mTrackCount * static_cast<uint32_t>(sizeof(float)); }
    uint32_t GetMatrixDataSize() const noexcept { return GetTrackDataSize() * kMaxSteps; }

    // False, changing nothing, unless inBytes is the matrix (or the track) data size.
    bool SetMatrix(const void* inData, uint32_t inBytes) noexcept;
    bool SetGateLengths(const void* inData, uint32_t inBytes) noexcept;
    bool SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept;
    bool SetTrackLengths(const void* inData, uint32_t inBytes) noexcept;
    // Gives every track the same length (tracks aligned when polyrhythm is switched off).
    void FillTrackLengths(float inLength) noexcept;

    const std::vector<float>& GetMatrix() const noexcept { return mMatrix; }
    const std::vector<float>& GetGateLengths() const noexcept { return mGateLengths; }
    // The offsets as last received; the sequencer draws the offsets it plays with afresh.
    const std::vector<float>& GetGateRandomOffsets() const noexcept { return mGateRandomOffsets; }
    const std::vector<float>& GetTrackLengths() const noexcept { return mTrackLengths; }

    // Cell (track, step), 0 outside the matrix.
    float Cell(uint32_t inTrack, int32_t inStep) const noexcept
    {
        return (inTrack < mTrackCount && inStep >= 0 && static_cast<uint32_t>(inStep) < kMaxSteps)
                   ? mMatrix[inTrack * kMaxSteps + static_cast<uint32_t>(inStep)]
                   : 0.0f;
    }
    // Track inTrack's length as a step count 0..32 (0 for a length below 1 or not a number).
    uint32_t TrackSteps(uint32_t inTrack) const noexcept;

private:
    static bool Copy(std::vector<float>& outTarget, const void* inData, uint32_t inBytes) noexcept;

    uint32_t mTrackCount;
    std::vector<float> mMatrix;            // row per track, 32 cells each, 0 at construction
    std::vector<float> mGateLengths;       // 1.0 at construction
    std::vector<float> mGateRandomOffsets; // 0 at construction
    std::vector<float> mTrackLengths;      // 32 at construction
};

} // namespace Volmane::HalvernEngine

namespace Volmane::dsplibv1 {

class Sequencer : public IGenerator {
public:
    static constexpr uint32_t kMaxSteps = HalvernEngine::StepSequencerData::kMaxSteps;

    // The sequencer's parameters, after the six of the generator base.
    enum SequencerParameter : uint32_t {
        kCurrentStep = 6,           // written: the step of the last track stepped
        kPositionInStep = 7,        // written: the position 0..1 within that step
        kMatrixState = 8,           // the matrix as a data parameter (handled by the instrument)
        kCurrentStepData = 9,       // not read
        kPositionInStepData = 10,   // not read
        kTrackGateLength = 11,      // its range clamps every gate length
        kTrackGateLengthRandom = 12, // scale of the random gate offsets
        kTrackLength = 13,          // not read (lengths arrive through SetTrackLengths)
        kTrackSwing = 14,           // not read
        kPolyrhythm = 15,           // on above 0
        kNbStepsBeforeReset = 16,   // the step limit while polyrhythm is on
        kFirstOwnParameter = 17,
    };
    static const std::array<const char*, 11> kSequencerParameterNames;

    // Step lengths in whole notes, indexed by "RateSynced".
    static constexpr std::array<float, 7> kStepLengths = {1.0f / 4.0f,  1.0f / 6.0f,  1.0f / 8.0f, 1.0f / 12.0f,
                                                          1.0f / 16.0f, 1.0f / 24.0f, 1.0f / 32.0f};
    static float StepLength(float inRateSynced) noexcept;

    static constexpr uint8_t kDefaultVelocity = 100;
    static constexpr uint8_t kNoteOnStatus = 0x90;
    static constexpr uint8_t kNoteOffStatus = 0x80;

    // The inputs argument is not used. The parameter table is the generator's six names, the
    // sequencer's eleven, then inOwnNames.
    Sequencer(const std::string& inName, uint32_t inInputs, uint32_t inOutputs, uint32_t inTracks, int32_t inUnused,
              const std::vector<std::string>& inOwnNames);
    ~Sequencer() override;

    void OnReset() override;
    bool OnParametersChanged(ModuleProcessData& ioData) override;
    void Generate(ModuleProcessData& ioData) override;
    void Restart() override;
    // Samples per step: synced 240 / tempo x step length x rate, else 15 / "RateUnSynced" x rate
    // ("RateUnSynced" counts sixteenths per minute). An unusable result keeps the last period.
    void UpdatePeriod() override;

    // Whole-record data: false, changing nothing, unless the size matches.
    virtual bool SetMatrix(const void* inData, uint32_t inBytes) noexcept;
    virtual bool SetGateLengths(const void* inData, uint32_t inBytes) noexcept;
    virtual bool SetGateRandomOffsets(const void* inData, uint32_t inBytes) noexcept;
    virtual bool SetTrackLengths(const void* inData, uint32_t inBytes) noexcept;
    virtual bool SetTrackSwings(const void* inData, uint32_t inBytes) noexcept;

    virtual void AdvanceTrack(uint32_t inTrack, float inStep, float inPosition, bool inForce);
    virtual void StartStep(uint32_t inTrack, float inStep, bool inKeep);
    virtual void NoteOn(uint32_t inTrack, float inStep, ModuleProcessData& ioData);
    virtual void NoteOff(uint32_t inTrack, float inStep, ModuleProcessData& ioData);
    // Hands the block's MIDI on to the output list, unless the matrix plays and the sequencer is on.
    virtual void PassEvents(ModuleProcessData& ioData);
    virtual bool OnSequenceReset(uint32_t inSamplesLeft);
    virtual void RandomizeGate(uint32_t inTrack);
    virtual void StopTrack(ModuleProcessData& ioData, uint32_t inTrack);

    const HalvernEngine::StepSequencerData& GetData() const noexcept { return mData; }
    uint32_t GetTrackCount() const noexcept { return mTrackCount; }
    int32_t GetStepLimit() const noexcept { return mStepLimit; }
    int32_t GetStepsSinceReset() const noexcept { return mStepsSinceReset; }
    int32_t GetActiveCells() const noexcept { return mActiveCells; }
    int32_t GetBaseNote() const noexcept { return mBaseNote; }
    bool IsPolyrhythm() const noexcept { return mPolyrhythm != 0; }
    bool HasSeenInput() const noexcept { return mInputSeen != 0; }
    float GetCurrentStep(uint32_t inTrack) const noexcept { return At(mCurrentStep, inTrack); }
    float GetPositionInStep(uint32_t inTrack) const noexcept { return At(mPositionInStep, inTrack); }
    float GetGateRandomOffset(uint32_t inTrack) const noexcept { return At(mGateRandomOffset, inTrack); }
    int32_t GetNoteStepsLeft(uint32_t inTrack) const noexcept
    {
        return inTrack < mTrackCount ? mNoteStepsLeft[inTrack] : -1;
    }

protected:
    static float At(const std::vector<float>& inValues, uint32_t inTrack) noexcept
    {
        return inTrack < inValues.size() ? inValues[inTrack] : 0.0f;
    }
    // The latest step at or before the current one (wrapping to the end of the row at step 0)
    // whose cell holds a note; 0 when none does.
    int32_t FindSoundingStep(uint32_t inTrack) const noexcept;
    // The restart step count: the length of track 0, or the polyrhythm count; never below 1.
    int32_t ComputeStepLimit() const noexcept;
    bool BelowStepLimit(int32_t inSteps) const noexcept
    {
        return static_cast<uint32_t>(inSteps) < static_cast<uint32_t>(mStepLimit);
    }
    bool IsOn() const noexcept { return mParameters[kOnOff].mValue >= 0.5f; }

    int32_t mBaseNote = 0; // the key that transposes the notes
    uint8_t mVelocity = kDefaultVelocity;
    int32_t mStepLimit = -1; // compared as unsigned: -1 never limits
    int32_t mStepsSinceReset = -1;
    std::vector<uint8_t> mHeld; // per track
    int32_t mMaxSteps = static_cast<int32_t>(kMaxSteps);
    uint32_t mTrackCount;
    HalvernEngine::StepSequencerData mData; // matrix, gate lengths, received offsets, track lengths
    uint8_t mClearHeldPending = 0;
    std::vector<float> mCurrentStep;      // -1
    std::vector<float> mSampleCounter;    // 0
    std::vector<float> mPositionInStep;   // 0
    std::vector<float> mGateRandomOffset; // 0, the offsets in play
    std::vector<float> mSwingAmount;      // 0
    std::vector<int32_t> mNoteStepsLeft;  // -1: no note
    std::vector<float> mLastStartedStep;  // -1
    std::vector<uint8_t> mParity;         // 1
    uint8_t mPolyrhythm = 0;
    uint32_t mRandom0 = 0x67452301u;
    uint32_t mRandom1 = 0xEFCDAB89u;
    int32_t mActiveCells = 0;
    double mBeatPosition = 0.0; // quarter notes
    std::vector<uint8_t> mNoteOnPending;
    std::vector<uint8_t> mNoteOffPending;
    uint8_t mLengthsChanged = 0;
    uint8_t mInputSeen = 0;
};

} // namespace Volmane::dsplibv1
