#pragma once
// Assembly of RPN and NRPN messages from the controller values a host delivers through the
// MIDI-CC helper parameters: parameter number (controllers 101/100 for RPN, 99/98 for NRPN,
// MSB then LSB) and data entry (controllers 6 and 38). A message is complete when all four
// bytes are known; then the bytes are forgotten, so the next value needs its number again.
#include <cstdint>

namespace Volmane::WrapperLib {

struct MidiRpnMessage {
    uint16_t mNumber = 0; // (parameter MSB << 7) | LSB
    uint16_t mValue = 0;  // (data MSB << 7) | LSB, 14 bits
    bool mNrpn = false;
    int32_t mChannel = -1;
    bool mValid = false;
};

class MidiRPN {
public:
    static constexpr uint8_t kUnknown = 0xFF;

    enum class Step {
        eNotRpn,          // not a controller of the set
        eParameterNumber, // a parameter-number byte was taken (data bytes forgotten)
        eIncomplete,      // a data byte was taken; some byte is still unknown
        eMessage,         // a data byte completed a message
    };
    // One byte of controller 6, 38, 98, 99, 100 or 101 on a channel; a byte on another channel
    // than the held bytes' forgets the data bytes first.
    Step Receive(int32_t inController, int32_t inChannel, uint8_t inByte, MidiRpnMessage& outMessage);
    static bool IsRpnController(int32_t inController);

    // The message of the four bytes held: valid when all are below 0x80, which consumes them.
    MidiRpnMessage CreateMessage();

    uint8_t mParamMsb = kUnknown;
    uint8_t mParamLsb = kUnknown;
    uint8_t mDataMsb = kUnknown;
    uint8_t mDataLsb = kUnknown;
    int32_t mChannel = -1;
    bool mNrpn = false;
};

} // namespace Volmane::WrapperLib
