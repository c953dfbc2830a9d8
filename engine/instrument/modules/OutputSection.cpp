#include "engine/instrument/modules/OutputSection.h"

#include "engine/instrument/modules/ModuleSupport.h"
#include "engine/parameters/EngineParameters.h"

#include <algorithm>
#include <cstring>

namespace Volmane::HalvernEngine {

OutputSection::OutputSection()
    : UnitModule("OutputSection", kInputCount, kOutputCount, ParameterNameList(kOutputSectionParameterNames))
{
}

void OutputSection::Release() {}

void OutputSection::OnSampleRateChange(float inRate)
{
    PrepareInsertSlots(inRate);
}

void OutputSection::OnReset()
{
    ResetInsertSlots();
}

bool OutputSection::OnProcess(dsplibv1::ModuleProcessData& ioData)
{
    WriteSilence(ioData);
    if (ioData.mOutputs != nullptr && ioData.mOutputCount >= 3) {
        RunInsertSlots(ioData, ioData.mOutputs[2], ioData.mOutputs[0], ioData.mOutputs[1]);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Insert-effect slots
// ---------------------------------------------------------------------------------------------

void OutputSection::PrepareInsertSlots(float inRate)
{
    for (InsertFx& slot : mInsertSlots) {
        slot.SetSampleRate(inRate);
    }
}

void OutputSection::ResetInsertSlots() noexcept
{
    for (InsertFx& slot : mInsertSlots) {
        slot.Reset();
    }
}

void OutputSection::RunInsertSlots(const dsplibv1::ModuleProcessData& inBlock, float* inMono, float* outLeft,
                                   float* outRight) noexcept
{
    if (inMono == nullptr || outLeft == nullptr || outRight == nullptr) {
        return;
    }
    const auto runSlot = [&inBlock](InsertFx& ioSlot, float* const* inInputs, float* const* outOutputs,
                                    int32_t inFrames) {
        dsplibv1::ModuleProcessData block;
        block.mInputs = inInputs;
        block.mInputCount = 2;
        block.mOutputs = outOutputs;
        block.mOutputCount = 2;
        block.mSampleCount = inFrames;
        block.mTempo = inBlock.mTempo;
        block.mPlaying = inBlock.mPlaying;
        block.mSongPosition = 0.0f;
        if (!ioSlot.Process(block)) {
            // A slot that skips its block must not leave stale samples behind.
            for (int c = 0; c < 2; ++c) {
                if (inInputs[c] != outOutputs[c]) {
                    std::memmove(outOutputs[c], inInputs[c], static_cast<size_t>(inFrames) * sizeof(float));
                }
            }
        }
    };
    // The scratch channels hold kInsertScratchFrames: a longer block runs in pieces.
    const int32_t frames = inBlock.mSampleCount;
    for (int32_t start = 0; start < frames; start += kInsertScratchFrames) {
        const int32_t count = std::min(frames - start, kInsertScratchFrames);
        float* const firstInputs[2] = {inMono + start, inMono + start};
        float* const middle[2] = {mInsertScratchLeft.data(), mInsertScratchRight.data()};
        float* const lastOutputs[2] = {outLeft + start, outRight + start};
        runSlot(mInsertSlots[0], firstInputs, middle, count);
        runSlot(mInsertSlots[1], middle, lastOutputs, count);
    }
}

} // namespace Volmane::HalvernEngine
