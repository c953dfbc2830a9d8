#pragma once
// Base of every instrument module: a name, fixed channel counts, a table of named parameters
// with change tracking, and the virtual operations the instrument calls in a fixed order:
//   construction, SetParameterRange / SetParameterStepCount;
//   SetSampleRate (OnSampleRateChange, Reset, UpdateTiming);
//   Reset on an engine reset;
//   SetParameter per change from the host or the controller;
//   Process once per block (OnParametersChanged, SetBlockSize, channel check, OnProcess, then
//   the changed flags are cleared);
//   Release when the engine frees its resources.
// Everything except construction and destruction runs on the audio thread: nothing here
// allocates, locks or throws there.

#include "basictools/mapping/PotardMappingUtils.h"
#include "engine/dsplibv1/ModuleProcessData.h"
#include "engine/dsplibv1/NameBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Volmane::dsplibv1 {

class Module {
public:
    Module(const std::string& inName, uint32_t inInputs, uint32_t inOutputs);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    virtual ~Module();
    // OnSampleRateChange(rate), then Reset().
    virtual void SetSampleRate(float inRate);
    // Frees resources held for processing; most modules give it an empty body.
    virtual void Release() = 0;
    // OnReset().
    virtual void Reset();
    virtual bool SetParameter(uint32_t inIndex, float inNormalised) = 0;
    virtual float GetParameter(uint32_t inIndex) = 0;
    virtual void GetParameterName(uint32_t inIndex, NameBuffer& outName) = 0;
    // False when the record offers more channels than the module has; otherwise OnProcess.
    virtual bool Process(ModuleProcessData& ioData);
    virtual uint32_t GetInputCount();
    virtual uint32_t GetOutputCount();
    virtual void OnSampleRateChange(float inRate) = 0;
    virtual void OnReset() = 0;
    virtual bool OnProcess(ModuleProcessData& ioData) = 0;

    const std::string& GetName() const noexcept { return mName; }

protected:
    bool ChannelsFit(const ModuleProcessData& inData) const noexcept {
        return inData.mInputCount <= mInputCount && inData.mOutputCount <= mOutputCount;
    }

    std::string mName; // prefix of every parameter name
    uint32_t mInputCount;
    uint32_t mOutputCount;
};

// Parameter kinds of a unit module.
enum ParameterKindId : int32_t {
    ePlainParameter = 0,   // value = normalised
    eSteppedParameter = 1, // positions 0..N
    // 2 to 11: mapped through the potard mapping of holder kind (kind - 1)
    eLinearMappedParameter = 2,
    ePolynomialMappedParameter = 3,
    eInvPolynomialMappedParameter = 4,
    eExponentialMappedParameter = 5,
    eBipolarExpMappedParameter = 6,
    eBipolarPolynomialMappedParameter = 7,
    eBipolarVariableCenterMappedParameter = 8,
    eAudioTaperMappedParameter = 9,
    eEnveloppeTimeMappedParameter = 10,
    eMixerTimeMappedParameter = 11,
};

struct ParameterRecord {
    std::string mName;
    int32_t mKind = ePlainParameter;
    float mRangeStart = 0.0f;
    float mRangeEnd = 1.0f; // end of the mapped range, or N for a stepped parameter
    MappingTools::PotardMappingHolder mMapping;
    float mValue = 0.0f;      // what the module reads while processing
    float mNormalised = 0.0f; // last normalised value, 0..1
    int32_t mNormalisedStale = 0; // 1 when mValue was written without its normalised form
};

class UnitModule : public Module {
public:
    UnitModule(const std::string& inName, uint32_t inInputs, uint32_t inOutputs,
               const std::vector<std::string>& inParameterNames);
    ~UnitModule() override;

    // OnSampleRateChange(rate), Reset(), UpdateTiming(rate).
    void SetSampleRate(float inRate) override;
    // OnReset(), then every parameter is marked changed.
    void Reset() override;
    // Stores the normalised value and the value it maps to, marking the parameter changed when
    // it differs from the current normalised value (or was already marked). True, except for an
    // index outside the table, which changes nothing.
    bool SetParameter(uint32_t inIndex, float inNormalised) override;
    // The normalised value, recomputed first when stale; -1 for an index outside the table.
    float GetParameter(uint32_t inIndex) override;
    // Module name, "_" when the module name is not empty, parameter name.
    void GetParameterName(uint32_t inIndex, NameBuffer& outName) override;
    bool Process(ModuleProcessData& ioData) override;
    // One block of up to four modules of one kind, one per voice (inModules[v] with ioData[v]).
    // A kind that runs its voices side by side gets them together after each has handled its
    // parameters; the other kinds run one after the other through Process. False when a voice
    // fails (the voices after a failing one do not run).
    static bool ProcessVoices(UnitModule* const* inModules, ModuleProcessData* ioData, uint32_t inCount);
    uint32_t GetInputCount() override;
    uint32_t GetOutputCount() override;

    // Reacts to the parameters marked changed before the block; false skips the block.
    // Modules without parameter handling keep this body, which answers true.
    virtual bool OnParametersChanged(ModuleProcessData& ioData);
    // Stores the rate; block fraction = block size / rate / smoothing time.
    virtual void UpdateTiming(float inRate);
    // Stores a new block size and refreshes the timing.
    virtual void SetBlockSize(uint32_t inSamples);

    // Set-up, after construction (not on the audio thread).
    bool SetParameterRange(uint32_t inIndex, int32_t inKind, float inStart, float inEnd, float inShape);
    bool SetParameterStepCount(uint32_t inIndex, uint64_t inPositions);

    // How a module publishes a result in one of its own parameters: the value is written, the
    // parameter is marked changed when it was already marked or the value differs, and the
    // normalised form is recomputed only when asked for.
    void SetParameterValue(uint32_t inIndex, float inValue) noexcept;

    uint32_t GetParameterCount() const noexcept { return static_cast<uint32_t>(mParameters.size()); }
    float GetParameterValue(uint32_t inIndex) const noexcept {
        return inIndex < mParameters.size() ? mParameters[inIndex].mValue : 0.0f;
    }
    bool IsParameterChanged(uint32_t inIndex) const noexcept {
        return inIndex < mChanged.size() && mChanged[inIndex] != 0;
    }
    bool IsAnyParameterChanged() const noexcept { return mAnyChanged != 0; }
    const ParameterRecord& GetParameterRecord(uint32_t inIndex) const { return mParameters.at(inIndex); }
    float GetSampleRate() const noexcept { return mSampleRate; }
    uint32_t GetBlockSize() const noexcept { return mBlockSize; }
    float GetBlockFraction() const noexcept { return mBlockFraction; }

protected:
    // Kinds that process several voices at once answer true and override OnProcessVoices.
    virtual bool RunsVoicesSideBySide() const noexcept { return false; }
    // The block of every voice, called on the first module with all of them (of this kind, at
    // most four, parameters handled, channels checked). The default runs OnProcess of each.
    virtual bool OnProcessVoices(UnitModule* const* inModules, ModuleProcessData* ioData, uint32_t inCount);

    // The value of a parameter as a normalised position (no side effect on the record).
    float ComputeNormalised(const ParameterRecord& inRecord) const noexcept;
    float ComputeValue(const ParameterRecord& inRecord, float inNormalised) const noexcept;
    void ClearChangedFlags() noexcept;
    void MarkAllChanged() noexcept;

    std::vector<ParameterRecord> mParameters;
    std::vector<uint8_t> mChanged;
    uint8_t mAnyChanged = 0;
    float mSmoothingTime = 0.05f; // seconds
    uint32_t mBlockSize = 0;
    float mBlockFraction = 0.0f; // block size / sample rate / smoothing time
    float mSampleRate = 0.0f;
};

} // namespace Volmane::dsplibv1

namespace Volmane::HalvernEngine {

// The instrument's own intermediate base (scheduler, gravity generator).
class HalvernUnitModule : public dsplibv1::UnitModule {
public:
    using dsplibv1::UnitModule::UnitModule;
};

} // namespace Volmane::HalvernEngine
