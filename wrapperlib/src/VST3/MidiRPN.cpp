#include "wrapperlib/src/VST3/MidiRPN.h"

namespace Volmane::WrapperLib {

bool MidiRPN::IsRpnController(int32_t inController)
{
    return inController == 6 || inController == 38 || (inController >= 98 && inController <= 101);
}

MidiRPN::Step MidiRPN::Receive(int32_t inController, int32_t inChannel, uint8_t inByte, MidiRpnMessage& outMessage)
{
    if (!IsRpnController(inController))
        return Step::eNotRpn;
    if (mChannel != inChannel) {
        mDataMsb = kUnknown;
        mDataLsb = kUnknown;
        mChannel = inChannel;
    }
    switch (inController) {
    case 98:
    case 99:
    case 100:
    case 101:
        (inController == 99 || inController == 101 ? mParamMsb : mParamLsb) = inByte;
        mNrpn = inController <= 99;
        mDataMsb = kUnknown;
        mDataLsb = kUnknown;
        return Step::eParameterNumber;
    default:
        (inController == 6 ? mDataMsb : mDataLsb) = inByte;
        outMessage = CreateMessage();
        return outMessage.mValid ? Step::eMessage : Step::eIncomplete;
    }
}

MidiRpnMessage MidiRPN::CreateMessage()
{
    MidiRpnMessage message;
    if (mParamMsb >= 0x80 || mParamLsb >= 0x80 || mDataMsb >= 0x80 || mDataLsb >= 0x80)
        return message;
    message.mNumber = static_cast<uint16_t>((mParamMsb << 7) | mParamLsb);
    message.mValue = static_cast<uint16_t>((mDataMsb << 7) | mDataLsb);
    message.mNrpn = mNrpn;
    message.mChannel = mChannel;
    message.mValid = true;
    mParamMsb = mParamLsb = mDataMsb = mDataLsb = kUnknown;
    mNrpn = false;
    return message;
}

} // namespace Volmane::WrapperLib
