#include "engine/dsp/EmphasisFilter.h"

#include "engine/tables/EngineTables.h"

#include <bit>
#include <cstring>

namespace Volmane::dsp {

void EmphasisFir::ClearHistory() noexcept {
    for (float& h : mHistory) {
        h = 0.0f;
    }
    mRingIndex = 0;
}

void EmphasisFir::FollowSwitch() noexcept {
    if (mSwitch == nullptr || std::bit_cast<uint32_t>(*mSwitch) == std::bit_cast<uint32_t>(mSwitchValue)) {
        return;
    }
    mSwitchValue = *mSwitch;
    const bool on = !(mSwitchValue < 0.5f);
    if (on != mEnabled) {
        mEnabled = on;
        if (on) {
            ClearHistory();
        }
    }
}

void EmphasisFir::Prepare() noexcept {
    ClearHistory();
    if (mSwitch != nullptr) {
        mSwitchValue = *mSwitch;
        mEnabled = !(mSwitchValue < 0.5f);
    }
}

void EmphasisFir::ProcessBlock(const float* inInput, float* outOutput, int32_t inCount) noexcept {
    FollowSwitch();
    if (inCount <= 0) {
        return;
    }
    if (!mEnabled) {
        if (outOutput != inInput) {
            std::memmove(outOutput, inInput, static_cast<size_t>(inCount) * sizeof(float));
        }
        return;
    }
    const auto& c = tables::EmphasisFirCoefficients;
    // h(k): the input k samples back; h(8) is the oldest cell, the one at the ring index.
    auto h = [this](int32_t inBack) { return mHistory[(mRingIndex + 8 - inBack) & 7]; };
    for (int32_t i = 0; i < inCount; ++i) {
        const float x = inInput[i];
        float y = (x + h(8)) * c[4];
        y += (h(1) + h(7)) * c[3];
        y += (h(2) + h(6)) * c[2];
        y += (h(3) + h(5)) * c[1];
        y += h(4) * c[0];
        outOutput[i] = y;
        mHistory[mRingIndex] = x;
        mRingIndex = (mRingIndex + 1) & 7;
    }
}

} // namespace Volmane::dsp
