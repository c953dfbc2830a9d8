#include "engine/dsp/effects/InsertFxSlot.h"

#include "engine/dsplibv1/NameBuffer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace Volmane::HalvernEngine {

namespace {

std::vector<std::string> SlotRecordNames()
{
    // The kernel records are named once the kernels exist (their own name tables).
    std::vector<std::string> names(InsertFx::kParameterCount);
    names[InsertFx::kType] = "Type";
    names[InsertFx::kActive] = "Active";
    names[InsertFx::kDryWet] = "Dry/Wet";
    return names;
}

// Integer position of a stepped record, limited to 0..inLast; NaN gives 0.
int32_t Position(float inValue, int32_t inLast) noexcept
{
    if (!(inValue >= 0.0f)) {
        return 0;
    }
    return inValue >= static_cast<float>(inLast) ? inLast : static_cast<int32_t>(inValue);
}

void CopyChannel(const float* inSource, float* outDestination, int32_t inCount) noexcept
{
    if (inSource != outDestination) {
        std::memmove(outDestination, inSource, static_cast<size_t>(inCount) * sizeof(float));
    }
}

} // namespace

InsertFx::Range InsertFx::RangeOf(int32_t inType) noexcept
{
    switch (inType) {
    case eFlanger:
        return {kFlangerFirst, 5};
    case ePhaser:
        return {kPhaserFirst, 14};
    case eChorus:
        return {kChorusFirst, 7};
    case eDelay:
        return {kDelayFirst, 12};
    case eDubDelay:
        return {kDubDelayFirst, 6};
    case eOverdrive:
        return {kOverdriveFirst, 3};
    case eDegrade:
        return {kDegradeFirst, 6};
    case eParamEq:
        return {kParamEqFirst, 10};
    case eCompressor:
        return {kCompressorFirst, 7};
    case eReverb:
        return {kReverbFirst, 7};
    default:
        return {0, 0};
    }
}

InsertFx::InsertFx(uint32_t inNumber)
    : UnitModule("FX" + std::to_string(inNumber), 2, 2, SlotRecordNames()),
      mDelay(std::make_unique<dsplibv1::DelayModule>()),
      mPhaser(std::make_unique<dsplibv1::PhaserModule>()),
      mChorus(std::make_unique<dsplibv1::ChorusModule>()),
      mParamEq(std::make_unique<dsplibv1::ParamEqModule>()),
      mFlanger(std::make_unique<dsplibv1::FlangerModule>()),
      mDubDelay(std::make_unique<dsplibv1::DubDelayModule>()),
      mCompressor(std::make_unique<dsplibv1::CompressorModule>()),
      mReverb(std::make_unique<dsplibv1::AlgoReverb>()),
      mDegrade(std::make_unique<dsplibv1::DegradeModule>()),
      mOverdrive1(std::make_unique<dsplibv1::OverdriveModule>()),
      mOverdrive2(std::make_unique<dsplibv1::OverdriveModule>())
{
    SetParameterStepCount(kType, kTypeCount);
    SetParameterStepCount(kActive, kTypeCount);

    // Kernel records carry the kernel's qualified name ("delay_time1"); the first overdrive
    // names the overdrive range.
    static constexpr int32_t kNamingOrder[] = {eDelay,   ePhaser,     eChorus, eParamEq, eFlanger,
                                               eDubDelay, eDegrade, eCompressor, eReverb, eOverdrive};
    char text[256];
    for (int32_t type : kNamingOrder) {
        const Range range = RangeOf(type);
        dsplibv1::UnitModule* kernel = GetKernel(type);
        for (uint32_t k = 0; k < range.count; ++k) {
            dsplibv1::NameBuffer name(text, sizeof(text));
            kernel->GetParameterName(k, name);
            mParameters[range.first + k].mName = name.GetText();
        }
    }
    mSmoothingTime = kRampTime;
}

InsertFx::~InsertFx() = default;

dsplibv1::UnitModule* InsertFx::GetKernel(int32_t inType, uint32_t inChannel) const noexcept
{
    switch (inType) {
    case eFlanger:
        return mFlanger.get();
    case ePhaser:
        return mPhaser.get();
    case eChorus:
        return mChorus.get();
    case eDelay:
        return mDelay.get();
    case eDubDelay:
        return mDubDelay.get();
    case eOverdrive:
        return inChannel == 0 ? mOverdrive1.get() : mOverdrive2.get();
    case eDegrade:
        return mDegrade.get();
    case eParamEq:
        return mParamEq.get();
    case eCompressor:
        return mCompressor.get();
    case eReverb:
        return mReverb.get();
    default:
        return nullptr;
    }
}

void InsertFx::OnSampleRateChange(float inRate)
{
    // Everything a kernel needs for this rate is obtained here, off the audio thread: a later
    // change of "Type" re-initialises the selected kernel within this storage.
    mSlotSampleRate = inRate;
    mDelay->OnSampleRateChange(inRate);
    mPhaser->OnSampleRateChange(inRate);
    mChorus->OnSampleRateChange(inRate);
    mParamEq->OnSampleRateChange(inRate);
    mFlanger->OnSampleRateChange(inRate);
    mDubDelay->OnSampleRateChange(inRate);
    mCompressor->OnSampleRateChange(inRate);
    mReverb->OnSampleRateChange(inRate); // rebuilds its lines only for a new rate
    mDegrade->OnSampleRateChange(inRate);
    mOverdrive1->OnSampleRateChange(inRate);
    mOverdrive2->OnSampleRateChange(inRate);
    UpdateTiming(inRate);
}

void InsertFx::OnReset()
{
    mDelay->Reset();
    mPhaser->Reset();
    mChorus->Reset();
    mParamEq->Reset();
    mFlanger->Reset();
    mDubDelay->Reset();
    mCompressor->Reset();
    mReverb->Reset();
    mDegrade->Reset();
    mOverdrive1->Reset();
    mOverdrive2->Reset();
}

void InsertFx::PrepareSelected() noexcept
{
    // Before the first SetSampleRate there is no rate to prepare for; the kernels decline
    // their blocks until then, and preparing the reverb for a rate of 0 would allocate.
    if (!(mSlotSampleRate > 0.0f)) {
        return;
    }
    switch (mCurrentType) {
    case eNone:
        break;
    case eOverdrive:
        mOverdrive1->OnSampleRateChange(mSlotSampleRate);
        mOverdrive2->OnSampleRateChange(mSlotSampleRate);
        break;
    case eReverb:
        // Prepared for this rate by OnSampleRateChange: the rate check finds nothing to do.
        mReverb->OnSampleRateChange(mSlotSampleRate);
        break;
    default:
        GetKernel(mCurrentType)->OnSampleRateChange(mSlotSampleRate);
        break;
    }
}

bool InsertFx::OnParametersChanged(dsplibv1::ModuleProcessData&)
{
    mActive = Position(GetParameterValue(kActive), static_cast<int32_t>(kTypeCount - 1)) != 0;

    // Dry/wet weight: one step of at most the block fraction per block (40 ms for a full
    // swing); the very first value is taken at once.
    float target = GetParameterValue(kDryWet);
    target = target >= 0.0f ? std::min(target, 1.0f) : 0.0f; // NaN gives 0
    if (mDryWet != target) {
        const float step = mBlockFraction;
        // Steps summed in float fall a few ulps short of the target: a remainder within a
        // thousandth of a step is taken with the last step, so a full swing takes exactly
        // 1 / step blocks (40 at 48 kHz in 48-frame blocks) instead of one more tiny one.
        const float reach = step * (1.0f + 1.0f / 1024.0f);
        if (mDryWet < 0.0f) {
            mDryWet = target;
        } else if (target - mDryWet > reach) {
            mDryWet += step;
        } else if (target - mDryWet < -reach) {
            mDryWet -= step;
        } else {
            mDryWet = target;
        }
    }

    const bool typeMarked = IsParameterChanged(kType);
    if (typeMarked) {
        mCurrentType = Position(GetParameterValue(kType), static_cast<int32_t>(kTypeCount - 1));
        PrepareSelected();
    }

    const Range range = RangeOf(mCurrentType);
    if (mCurrentType != eNone && mCurrentType != eReverb) {
        if (GetKernel(mCurrentType, 0)->GetParameterCount() != range.count ||
            GetKernel(mCurrentType, 1)->GetParameterCount() != range.count) {
            return false;
        }
    }

    // The phaser's second feedback follows the first.
    if (mCurrentType == ePhaser && GetParameter(kPhaserFeedback2) != GetParameter(kPhaserFeedback1)) {
        SetParameter(kPhaserFeedback2, GetParameter(kPhaserFeedback1));
    }

    for (uint32_t j = range.first; j < range.first + range.count; ++j) {
        if (!typeMarked && mChanged[j] == 0) {
            continue;
        }
        const uint32_t local = j - range.first;
        const float value = mParameters[j].mValue;
        GetKernel(mCurrentType, 0)->SetParameter(local, value);
        if (mCurrentType == eOverdrive) {
            GetKernel(mCurrentType, 1)->SetParameter(local, value);
        }
    }
    return true;
}

bool InsertFx::RunKernel(dsplibv1::UnitModule& ioKernel, float* const* inInputs, float* const* outOutputs,
                         uint32_t inChannels, const dsplibv1::ModuleProcessData& inBlock) noexcept
{
    dsplibv1::ModuleProcessData block = inBlock;
    block.mInputs = inInputs;
    block.mInputCount = inChannels;
    block.mOutputs = outOutputs;
    block.mOutputCount = inChannels;
    // Parameter changes, block size, processing, change marks cleared.
    return ioKernel.Process(block);
}

bool InsertFx::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    if (ioData.mInputCount < 2 || ioData.mOutputCount < 2 || ioData.mInputs == nullptr ||
        ioData.mOutputs == nullptr) {
        return false;
    }
    float* const inputs[2] = {ioData.mInputs[0], ioData.mInputs[1]};
    float* const outputs[2] = {ioData.mOutputs[0], ioData.mOutputs[1]};
    if (inputs[0] == nullptr || inputs[1] == nullptr || outputs[0] == nullptr || outputs[1] == nullptr) {
        return false;
    }
    const int32_t n = ioData.mSampleCount;
    if (n <= 0) {
        return true;
    }
    SetBlockSize(static_cast<uint32_t>(n));

    if (!mActive || mCurrentType == eNone) {
        CopyChannel(inputs[0], outputs[0], n);
        CopyChannel(inputs[1], outputs[1], n);
        return true;
    }

    // Which channels the kernel wrote. A kernel that declines its block (no tempo, not
    // prepared) writes nothing: its channels then pass the input through rather than mixing
    // the input with whatever the outputs held before.
    bool written[2];
    if (mCurrentType == eOverdrive) {
        written[0] = RunKernel(*mOverdrive1, &inputs[0], &outputs[0], 1, ioData);
        written[1] = RunKernel(*mOverdrive2, &inputs[1], &outputs[1], 1, ioData);
    } else {
        written[0] = written[1] = RunKernel(*GetKernel(mCurrentType), inputs, outputs, 2, ioData);
    }

    const float w = mDryWet;
    for (int c = 0; c < 2; ++c) {
        const float* in = inputs[c];
        float* out = outputs[c];
        if (!written[c] || !(w > 0.0f)) {
            CopyChannel(in, out, n); // dry only, bit for bit
        } else if (w < 1.0f) {
            const float dry = 1.0f - w;
            for (int32_t i = 0; i < n; ++i) {
                out[i] = dry * in[i] + w * out[i];
            }
        }
        // w = 1: the kernel's output as it stands.
    }
    return true;
}

} // namespace Volmane::HalvernEngine
