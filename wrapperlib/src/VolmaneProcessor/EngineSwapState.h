#pragma once
// The controller's record of an engine hand-over, read and written by the mixer every block.
// The controller owns it and advances it between blocks (it starts a swap, lowers the fade
// gains by the block's length, ends a swap at gain 0); the mixer renders by it, moves the
// per-slot states it is told to and raises the fades it is told to raise.
#include "wrapperlib/src/VolmaneProcessor/HeldNotes.h"

#include <cstdint>

namespace Volmane::WrapperLib {

struct EngineSwapState {
    enum Kind : int32_t { kNone = 0, kSwitchAtFirstNote = 1, kPlayBoth = 2 };
    enum SlotSwap : int32_t { kNormal = 0, kHeld = 1, kBoth = 2, kFinished = 3 };

    int32_t mSwapKind = kNone;
    // Per slot: 1 the current engine only takes parameters while the old one sounds; 2 both
    // sound and the old one fades out; 3 the controller marked the fade finished.
    int32_t mSlotSwap[3] = {};
    // Set by the controller when a slot's engines were exchanged in this block, and when the
    // old engine finished.
    uint8_t mExchanged[3] = {};
    uint8_t mOldFinished = 0;
    // Per slot: the fade's gain at the start of the block, and its state (0 none, 1 or 2
    // fading with mFadeStep1 or mFadeStep2 per sample).
    float mFadeGain[3] = {};
    int32_t mFadeState[3] = {};
    float mFadeStep1 = 0.0f;
    float mFadeStep2 = 0.0f;
    // Part slot 2 runs on the mixer's worker thread.
    bool mParallelParts = false;
    // Set by the mixer: at the end of the block every slot held (1) starts sounding (2).
    bool mPromote = false;
    // An engine that reports a pending asynchronous reload does not count as reached.
    bool mWaitForAsyncLoad = false;
    uint8_t mReached[3] = {};
    uint8_t mReloading[3] = {};
    // The notes still held on the old main engine.
    HeldNotes mHeldNotes;
    // 1 once a parameter marked as a transition trigger reached an engine.
    int32_t mTriggerSeen = 0;
    // The host's family; 4 is the family of hosts whose offline rendering still reads engine
    // values back.
    int32_t mHostFamily = 0;
};

} // namespace Volmane::WrapperLib
