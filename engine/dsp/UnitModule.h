#pragma once
// The second module family, driven directly by its owner (the output section drives the
// convolution reverb through it):
//   Initialise(rate, maxBlock) once per sample rate; Reset(hard) on a reset;
//   SetParameter / SetParameterValue from the parameter phase;
//   per block: UpdateParameters(record); when it answers true and the record's channel counts
//   do not exceed the module's, OnProcess(record); then SetAllChanged(false).
// Everything except construction and destruction runs on the audio thread: nothing here
// allocates, locks or throws there.

#include "basictools/mapping/PotardMappingUtils.h"
#include "engine/dsp/ProcessData.h"
#include "engine/dsplibv1/NameBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Volmane::dsp {

using dsplibv1::NameBuffer;

class Module {
public:
    explicit Module(const std::string& inName);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    virtual ~Module();
    // Prepare(rate, maxBlock), OnReset(true), then an update is pending.
    virtual void Initialise(float inRate, uint32_t inMaxBlock);
    // Frees what processing holds; empty here.
    virtual void Release();
    // OnReset(hard), then an update is pending.
    virtual void Reset(bool inHard);
    virtual bool SetParameter(uint32_t inIndex, float inNormalised) = 0;
    virtual float GetParameter(uint32_t inIndex) = 0;
    virtual void GetParameterName(uint32_t inIndex, NameBuffer& outName) = 0;
    virtual void Prepare(float inRate, uint32_t inMaxBlock) = 0;
    virtual void OnReset(bool inHard) = 0;
    virtual bool UpdateParameters(ProcessData& ioData) = 0;
    virtual void SetAllChanged(bool inOn);
    virtual bool OnProcess(ProcessData& ioData) = 0;

    const std::string& GetName() const noexcept { return mName; }
    uint32_t GetInputCount() const noexcept { return mInputCount; }
    uint32_t GetOutputCount() const noexcept { return mOutputCount; }
    bool ChannelsFit(const ProcessData& inData) const noexcept {
        return inData.mInputCount <= mInputCount && inData.mOutputCount <= mOutputCount;
    }
    bool NeedsUpdate() const noexcept { return mNeedsUpdate != 0; }
    void ClearNeedsUpdate() noexcept { mNeedsUpdate = 0; }

protected:
    std::string mName;
    uint32_t mInputCount = 2;
    uint32_t mOutputCount = 2;
    uint8_t mNeedsUpdate = 1;
};

// Parameter kinds of this family.
enum ParameterKindId : int32_t {
    ePlainParameter = 0,    // value = normalised
    eMappedParameter = 1,   // through the mapping over start..end
    eSteppedParameter = 18, // floor(normalised x step count) steps of |step size| from one end
};

// Which form of a parameter is out of date.
enum ParameterState : int32_t {
    eBothCurrent = 0,
    eValueStale = 1,      // the normalised value was written last
    eNormalisedStale = 2, // the value was written last
};

struct ParameterRecord {
    MappingTools::PotardMappingHolder mMapping;
    std::string mName;
    int32_t mKind = ePlainParameter;
    float mStepCount = 2.0f;
    float mStepSize = 1.0f; // its sign gives the direction
    float mRangeStart = 0.0f;
    float mRangeEnd = 1.0f;
    float mNormalised = 1.0f;
    float mValue = 1.0f;
    int32_t mState = eBothCurrent;
};

class UnitModule : public Module {
public:
    UnitModule(const std::string& inName, const std::vector<std::string>& inParameterNames);
    ~UnitModule() override;

    // As the base, then every parameter is marked changed.
    void Initialise(float inRate, uint32_t inMaxBlock) override;
    void Release() override;
    // As the base; a hard reset also marks every parameter changed.
    void Reset(bool inHard) override;
    // False (and nothing changed) for an index outside the table.
    bool SetParameter(uint32_t inIndex, float inNormalised) override;
    // The normalised value; -1 for an index outside the table.
    float GetParameter(uint32_t inIndex) override;
    void GetParameterName(uint32_t inIndex, NameBuffer& outName) override;
    // Writes inOn into every changed flag when any flag is set or inOn is true.
    void SetAllChanged(bool inOn) override;
    virtual bool SetParameterValue(uint32_t inIndex, float inValue);

    // Set-up (not on the audio thread): a linear mapping over start..end, value = start.
    bool SetParameterRange(uint32_t inIndex, float inStart, float inEnd);
    // Set-up: floor(normalised x step count) steps of |step size| from start (or down from end
    // when the step size is negative), limited to the range.
    bool SetParameterSteps(uint32_t inIndex, float inStart, float inEnd, float inStepCount, float inStepSize);

    // The plain value, computed from the normalised value first when that was written last.
    float GetParameterValue(uint32_t inIndex) noexcept;
    uint32_t GetParameterCount() const noexcept { return static_cast<uint32_t>(mParameters.size()); }
    bool IsParameterChanged(uint32_t inIndex) const noexcept {
        return inIndex < mChanged.size() && mChanged[inIndex] != 0;
    }
    bool IsAnyParameterChanged() const noexcept { return mAnyChanged != 0; }

protected:
    static float NormalisedToValue(const ParameterRecord& inRecord, float inNormalised) noexcept;
    static float ValueToNormalised(const ParameterRecord& inRecord, float inValue) noexcept;
    void MarkAllChanged() noexcept;

    std::vector<ParameterRecord> mParameters;
    std::vector<uint8_t> mChanged;
    uint8_t mAnyChanged = 0;
};

} // namespace Volmane::dsp
