#include "wrapperlib/src/VolmaneProcessor/ProcessDataWithBuffers.h"

#include "basictools/CLog.h"

namespace Volmane::WrapperLib {

using namespace Processor;

struct ProcessDataWithBuffers::Storage {
    DataMessage mDataChanges[kMaxDataChanges];
    EngineMidiEvent mMidiInput[kMaxMidiEvents];
    EngineMidiEvent mMidiOutput[kMaxOutputEvents];
    EngineMidiEvent mSlotMidiOutputs[kMaxMidiOutputSlots][kMaxSlotMidiEvents];
    ParameterChange mParameterChanges[kMaxParameterChanges];
    ParameterChange mOutputParameters[kMaxOutputPackets];
};

ProcessDataWithBuffers::ProcessDataWithBuffers() : mStorage(std::make_unique<Storage>())
{
    for (DataMessage& message : mStorage->mDataChanges)
        message.mId = -1;
    for (ParameterChange& change : mStorage->mParameterChanges)
        change.mId = static_cast<uint32_t>(-1);

    mBlockInfo.mSampleRate = 44100.0f;
    mBlockInfo.mTempo = 120.0f;
    mBlockInfoV3.mSampleRate = 44100.0f;
    mBlockInfoV3.mTempo = 120.0f;

    mMidiInput = {0, mStorage->mMidiInput};
    mParameterChanges = {0, mStorage->mParameterChanges};
    mDataChanges = {0, mStorage->mDataChanges};
    mOutputParameters = {0, mStorage->mOutputParameters};
    mOutputMessages = {0, nullptr};
    mMidiOutput = {0, mStorage->mMidiOutput};
    for (int32_t slot = 0; slot < kMaxMidiOutputSlots; ++slot)
        mSlotLists[slot] = {0, mStorage->mSlotMidiOutputs[slot]};
    mSlotMidiOutputs = mSlotLists;
    mNbSlotMidiOutputs = 0;
}

ProcessDataWithBuffers::~ProcessDataWithBuffers() = default;

void ProcessDataWithBuffers::ResetMidiOutputSlots(int32_t inCount)
{
    if (inCount > kMaxMidiOutputSlots) {
        VLOG("midi", LOG_ERROR,
             "The engine requires " << inCount
                                    << " slot midi outputs, but ProcessDataWithBuffers supports a maximum of "
                                    << kMaxMidiOutputSlots);
    }
    const int32_t used = inCount < 0 ? 0 : (inCount > kMaxMidiOutputSlots ? kMaxMidiOutputSlots : inCount);
    for (int32_t slot = 0; slot < used; ++slot)
        mSlotLists[slot].mCount = 0;
}

EngineMidiEventList* ProcessDataWithBuffers::GetMidiOutputSlot(int32_t inSlot) noexcept
{
    if (inSlot < 0 || inSlot >= mNbSlotMidiOutputs || inSlot >= kMaxMidiOutputSlots || !mSlotMidiOutputs)
        return nullptr;
    return &mSlotMidiOutputs[inSlot];
}

} // namespace Volmane::WrapperLib
