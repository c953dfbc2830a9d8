#include "engine/dsp/UnitModule.h"

#include <algorithm>
#include <cmath>

namespace Volmane::dsp {

// ---- Module ----

Module::Module(const std::string& inName) : mName(inName) {}

Module::~Module() = default;

void Module::Initialise(float inRate, uint32_t inMaxBlock) {
    Prepare(inRate, inMaxBlock);
    OnReset(true);
    mNeedsUpdate = 1;
}

void Module::Release() {}

void Module::Reset(bool inHard) {
    OnReset(inHard);
    mNeedsUpdate = 1;
}

void Module::SetAllChanged(bool) {}

// ---- UnitModule ----

UnitModule::UnitModule(const std::string& inName, const std::vector<std::string>& inParameterNames)
    : Module(inName) {
    mParameters.resize(inParameterNames.size());
    for (size_t i = 0; i < inParameterNames.size(); ++i) {
        mParameters[i].mName = inParameterNames[i];
    }
    mChanged.assign(inParameterNames.size(), 0);
}

UnitModule::~UnitModule() = default;

void UnitModule::Initialise(float inRate, uint32_t inMaxBlock) {
    Module::Initialise(inRate, inMaxBlock);
    MarkAllChanged();
}

void UnitModule::Release() {}

void UnitModule::Reset(bool inHard) {
    Module::Reset(inHard);
    if (inHard) {
        MarkAllChanged();
    }
}

float UnitModule::NormalisedToValue(const ParameterRecord& inRecord, float inNormalised) noexcept {
    switch (inRecord.mKind) {
    case ePlainParameter:
        return inNormalised;
    case eSteppedParameter: {
        const float positions = std::floor(inNormalised * inRecord.mStepCount);
        const float distance =
            std::min(positions * std::fabs(inRecord.mStepSize), inRecord.mRangeEnd - inRecord.mRangeStart);
        return inRecord.mStepSize >= 0.0f ? inRecord.mRangeStart + distance : inRecord.mRangeEnd - distance;
    }
    default:
        return inRecord.mMapping.NormalizedToValue(inNormalised);
    }
}

float UnitModule::ValueToNormalised(const ParameterRecord& inRecord, float inValue) noexcept {
    switch (inRecord.mKind) {
    case ePlainParameter:
        return inValue;
    case eSteppedParameter: {
        const float span = inRecord.mRangeEnd - inRecord.mRangeStart;
        if (span == 0.0f) {
            return 0.0f; // a single position
        }
        return inRecord.mStepSize >= 0.0f ? (inValue - inRecord.mRangeStart) / span
                                          : (inRecord.mRangeEnd - inValue) / span;
    }
    default:
        return inRecord.mMapping.ValueToNormalized(inValue);
    }
}

bool UnitModule::SetParameter(uint32_t inIndex, float inNormalised) {
    if (inIndex >= mParameters.size()) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (!mChanged[inIndex]) {
        if (record.mState == eNormalisedStale) {
            record.mNormalised = ValueToNormalised(record, record.mValue);
            record.mState = eBothCurrent;
        }
        if (inNormalised != record.mNormalised) {
            mChanged[inIndex] = 1;
            mAnyChanged = 1;
        } else {
            mChanged[inIndex] = 0;
        }
    }
    record.mNormalised = inNormalised;
    record.mState = eValueStale;
    return true;
}

bool UnitModule::SetParameterValue(uint32_t inIndex, float inValue) {
    if (inIndex >= mParameters.size()) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (!mChanged[inIndex]) {
        if (record.mState == eValueStale) {
            record.mValue = NormalisedToValue(record, record.mNormalised);
            record.mState = eBothCurrent;
        }
        if (inValue != record.mValue) {
            mChanged[inIndex] = 1;
            mAnyChanged = 1;
        } else {
            mChanged[inIndex] = 0;
        }
    }
    record.mValue = inValue;
    record.mState = eNormalisedStale;
    return true;
}

float UnitModule::GetParameter(uint32_t inIndex) {
    if (inIndex >= mParameters.size()) {
        return -1.0f;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (record.mState == eNormalisedStale) {
        record.mNormalised = ValueToNormalised(record, record.mValue);
        record.mState = eBothCurrent;
    }
    return record.mNormalised;
}

float UnitModule::GetParameterValue(uint32_t inIndex) noexcept {
    if (inIndex >= mParameters.size()) {
        return 0.0f;
    }
    ParameterRecord& record = mParameters[inIndex];
    if (record.mState == eValueStale) {
        record.mValue = NormalisedToValue(record, record.mNormalised);
        record.mState = eBothCurrent;
    }
    return record.mValue;
}

void UnitModule::GetParameterName(uint32_t inIndex, NameBuffer& outName) {
    if (inIndex >= mParameters.size()) {
        return;
    }
    outName.AppendParameterName(mName, mParameters[inIndex].mName);
}

void UnitModule::SetAllChanged(bool inOn) {
    if (mAnyChanged || inOn) {
        std::fill(mChanged.begin(), mChanged.end(), static_cast<uint8_t>(inOn ? 1 : 0));
    }
    mAnyChanged = inOn ? 1 : 0;
}

bool UnitModule::SetParameterRange(uint32_t inIndex, float inStart, float inEnd) {
    if (inIndex >= mParameters.size()) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    record.mKind = eMappedParameter;
    record.mRangeStart = inStart;
    record.mRangeEnd = inEnd;
    record.mMapping = MappingTools::PotardMappingHolder(inStart, inEnd, 1u, 0.0f);
    record.mValue = inStart;
    record.mNormalised = 0.0f;
    record.mState = eBothCurrent;
    return true;
}

bool UnitModule::SetParameterSteps(uint32_t inIndex, float inStart, float inEnd, float inStepCount, float inStepSize) {
    if (inIndex >= mParameters.size()) {
        return false;
    }
    ParameterRecord& record = mParameters[inIndex];
    record.mKind = eSteppedParameter;
    record.mRangeStart = inStart;
    record.mRangeEnd = inEnd;
    record.mStepCount = inStepCount;
    record.mStepSize = inStepSize;
    record.mNormalised = 0.0f;
    record.mValue = NormalisedToValue(record, 0.0f);
    record.mState = eBothCurrent;
    return true;
}

void UnitModule::MarkAllChanged() noexcept {
    std::fill(mChanged.begin(), mChanged.end(), uint8_t{1});
    mAnyChanged = 1;
}

} // namespace Volmane::dsp
