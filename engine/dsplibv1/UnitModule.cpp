#include "engine/dsplibv1/UnitModule.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsplibv1 {

// ---- Module ----

Module::Module(const std::string& inName, uint32_t inInputs, uint32_t inOutputs)
    : mName(inName), mInputCount(inInputs), mOutputCount(inOutputs) {}

Module::~Module() = default;

void Module::SetSampleRate(float inRate) {
    OnSampleRateChange(inRate);
    Reset();
}

void Module::Reset() { OnReset(); }

bool Module::Process(ModuleProcessData& ioData) {
    if (!ChannelsFit(ioData)) {
        return false;
    }
    return OnProcess(ioData);
}

uint32_t Module::GetInputCount() { return mInputCount; }

uint32_t Module::GetOutputCount() { return mOutputCount; }

// ---- UnitModule ----

UnitModule::UnitModule(const std::string& inName, uint32_t inInputs, uint32_t inOutputs,
                       const std::vector<std::string>& inParameterNames)
    : Module(inName, inInputs, inOutputs) {
    mParameters.resize(inParameterNames.size());
    for (size_t i = 0; i < inParameterNames.size(); ++i) {
        mParameters[i].mName = inParameterNames[i];
    }
    mChanged.assign(inParameterNames.size(), 0);
}

UnitModule::~UnitModule() = default;

void UnitModule::SetSampleRate(float inRate) {
    OnSampleRateChange(inRate);
    Reset();
    UpdateTiming(inRate);
}

void UnitModule::Reset() {
    OnReset();
    MarkAllChanged();
}

float UnitModule::ComputeNormalised(const ParameterRecord& inRecord) const noexcept {
    switch (inRecord.mKind) {
    case ePlainParameter:
        return inRecord.mValue;
    case eSteppedParameter:
        // A stepped parameter without positions above 0 has only the normalised position 0.
        return inRecord.mRangeEnd > 0.0f ? inRecord.mValue / inRecord.mRangeEnd : 0.0f;
    default:
        return inRecord.mMapping.ValueToNormalized(inRecord.mValue);
    }
}

float UnitModule::ComputeValue(const ParameterRecord& inRecord, float inNormalised) const noexcept {
    switch (inRecord.mKind) {
    case ePlainParameter:
        return inNormalised;
    case eSteppedParameter: {
        // N + 1 equal bands over 0..1; 1.0 gives N.
        const float steps = inRecord.mRangeEnd;
        return std::min(std::floor(inNormalised * (steps + 1.0f)), steps);
    }
    default:
        return inRecord.mMapping.NormalizedToValue(inNormalised);
    }
}

bool UnitModule::SetParameter(uint32_t inIndex, float inNormalised) {
    if (inIndex >= mParameters.size()) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (mChanged[inIndex]) {
        mAnyChanged = 1;
    } else {
        float current = record.mNormalised;
        if (record.mNormalisedStale == 1) {
            current = ComputeNormalised(record);
            record.mNormalised = current;
            record.mNormalisedStale = 0;
        }
        if (inNormalised != current) {
            mChanged[inIndex] = 1;
            mAnyChanged = 1;
        } else {
            mChanged[inIndex] = 0;
        }
    }
    record.mNormalised = inNormalised;
    record.mValue = ComputeValue(record, inNormalised);
    record.mNormalisedStale = 0;
    return true;
}

float UnitModule::GetParameter(uint32_t inIndex) {
    if (inIndex >= mParameters.size()) {
        return -1.0f;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (record.mNormalisedStale == 1) {
        record.mNormalised = ComputeNormalised(record);
        record.mNormalisedStale = 0;
    }
    return record.mNormalised;
}

void UnitModule::GetParameterName(uint32_t inIndex, NameBuffer& outName) {
    if (inIndex >= mParameters.size()) {
        return;
    }
    outName.AppendParameterName(mName, mParameters[inIndex].mName);
}

bool UnitModule::Process(ModuleProcessData& ioData) {
    if (!OnParametersChanged(ioData)) {
        return false;
    }
    SetBlockSize(ioData.mSampleCount > 0 ? static_cast<uint32_t>(ioData.mSampleCount) : 0u);
    const bool result = ChannelsFit(ioData) && OnProcess(ioData);
    if (mAnyChanged) {
        ClearChangedFlags();
    }
    return result;
}

bool UnitModule::ProcessVoices(UnitModule* const* inModules, ModuleProcessData* ioData, uint32_t inCount) {
    if (inCount == 0) {
        return true;
    }
    if (inCount == 1 || inCount > 4 || !inModules[0]->RunsVoicesSideBySide()) {
        for (uint32_t v = 0; v < inCount; ++v) {
            if (!inModules[v]->Process(ioData[v])) {
                return false;
            }
        }
        return true;
    }
    bool fit = true;
    for (uint32_t v = 0; v < inCount; ++v) {
        UnitModule& module = *inModules[v];
        if (!module.OnParametersChanged(ioData[v])) {
            return false;
        }
        module.SetBlockSize(ioData[v].mSampleCount > 0 ? static_cast<uint32_t>(ioData[v].mSampleCount) : 0u);
        fit = fit && module.ChannelsFit(ioData[v]) && ioData[v].mSampleCount == ioData[0].mSampleCount;
    }
    const bool result = fit && inModules[0]->OnProcessVoices(inModules, ioData, inCount);
    for (uint32_t v = 0; v < inCount; ++v) {
        if (inModules[v]->mAnyChanged) {
            inModules[v]->ClearChangedFlags();
        }
    }
    return result;
}

bool UnitModule::OnProcessVoices(UnitModule* const* inModules, ModuleProcessData* ioData, uint32_t inCount) {
    for (uint32_t v = 0; v < inCount; ++v) {
        if (!inModules[v]->OnProcess(ioData[v])) {
            return false;
        }
    }
    return true;
}

uint32_t UnitModule::GetInputCount() { return mInputCount; }

uint32_t UnitModule::GetOutputCount() { return mOutputCount; }

bool UnitModule::OnParametersChanged(ModuleProcessData&) { return true; }

void UnitModule::UpdateTiming(float inRate) {
    mSampleRate = inRate;
    const float denominator = inRate * mSmoothingTime;
    mBlockFraction = denominator > 0.0f ? static_cast<float>(mBlockSize) / inRate / mSmoothingTime : 0.0f;
}

void UnitModule::SetBlockSize(uint32_t inSamples) {
    if (inSamples != mBlockSize) {
        mBlockSize = inSamples;
        UpdateTiming(mSampleRate);
    }
}

bool UnitModule::SetParameterRange(uint32_t inIndex, int32_t inKind, float inStart, float inEnd, float inShape) {
    if (inIndex >= mParameters.size()) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    record.mKind = inKind;
    record.mRangeStart = inStart;
    record.mRangeEnd = inEnd;
    if (inKind >= eLinearMappedParameter && inKind <= eMixerTimeMappedParameter) {
        record.mMapping = MappingTools::PotardMappingHolder(inStart, inEnd, static_cast<unsigned int>(inKind - 1), inShape);
    } else {
        record.mMapping = MappingTools::PotardMappingHolder();
    }
    record.mValue = inStart;
    record.mNormalised = 0.0f;
    record.mNormalisedStale = 0;
    return true;
}

bool UnitModule::SetParameterStepCount(uint32_t inIndex, uint64_t inPositions) {
    if (inIndex >= mParameters.size() || inPositions == 0) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    record.mKind = eSteppedParameter;
    record.mRangeEnd = static_cast<float>(inPositions - 1);
    return true;
}

void UnitModule::SetParameterValue(uint32_t inIndex, float inValue) noexcept {
    if (inIndex >= mParameters.size()) {
        return;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (mChanged[inIndex] || inValue != record.mValue) {
        mChanged[inIndex] = 1;
        mAnyChanged = 1;
    } else {
        mChanged[inIndex] = 0;
    }
    record.mValue = inValue;
    record.mNormalisedStale = 1;
}

void UnitModule::ClearChangedFlags() noexcept {
    std::fill(mChanged.begin(), mChanged.end(), uint8_t{0});
    mAnyChanged = 0;
}

void UnitModule::MarkAllChanged() noexcept {
    std::fill(mChanged.begin(), mChanged.end(), uint8_t{1});
    mAnyChanged = 1;
}

} // namespace Volmane::dsplibv1
