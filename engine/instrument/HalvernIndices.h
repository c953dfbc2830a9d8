#pragma once
// Engine numbers and module parameter indices that the instrument's block and routing logic
// reads directly. Each index is the position of the named parameter in its module's table.

#include <cstdint>

namespace Volmane::HalvernEngine {

inline constexpr uint32_t kFirstFunctionGeneratorNumber = 52;
inline constexpr uint32_t kFunctionGeneratorStride = 96;
inline constexpr uint32_t kLastFunctionGeneratorNumber = 531;
inline constexpr uint32_t kFirstGravityNumber = 532;
inline constexpr uint32_t kGravityCommandNumber = 534;   // "GUICommand"
inline constexpr uint32_t kGravityStateNumber = 549;     // "GravityStateData"
inline constexpr uint32_t kOctaveStateNumber = 581;      // "OctaveState"
inline constexpr uint32_t kMatrixStateNumber = 590;      // "MatrixState"
inline constexpr uint32_t kFirstVoltageSequencerNumber = 563;
inline constexpr uint32_t kFirstNoteSequencerNumber = 582;
inline constexpr uint32_t kNoteGateLengthRandomNumber = 594;
inline constexpr uint32_t kKeyboardPresetPadNumber = 626;
inline constexpr uint32_t kPolyphonyNumber = 635;
inline constexpr uint32_t kModEnvelopesOnOffNumber = 884;
inline constexpr uint32_t kMtsHasMasterNumber = 887;

namespace index {

namespace fg {
inline constexpr uint32_t kOnOff = 0;
inline constexpr uint32_t kIsRunning = 5;
inline constexpr uint32_t kOutputValue = 87;
inline constexpr uint32_t kDestination = 91;
inline constexpr uint32_t kAmount = 92;
inline constexpr uint32_t kBipolar = 93;
inline constexpr uint32_t kFeedbackNextPoint = 94;
inline constexpr uint32_t kFeedbackPositionInSegment = 95;
} // namespace fg

namespace gravity {
inline constexpr uint32_t kProjectileX = 0;
inline constexpr uint32_t kProjectileY = 1;
inline constexpr uint32_t kTrigSource = 4;
inline constexpr uint32_t kIsRunning = 5;
inline constexpr uint32_t kImpactGateTrigOut = 16;
inline constexpr uint32_t kDestXFirst = 19; // then DestXSecond, DestYFirst, DestYSecond
inline constexpr uint32_t kAmountXFirst = 23; // then AmountXSecond, AmountYFirst, AmountYSecond
inline constexpr uint32_t kOnOff = 27;
inline constexpr uint32_t kWormHoleActivated = 29;
inline constexpr uint32_t kTriggerStatus = 30;
} // namespace gravity

namespace keyboard {
inline constexpr uint32_t kMasterVoice = 0;
inline constexpr uint32_t kPolyphony = 4;
inline constexpr uint32_t kAddv = 5;
inline constexpr uint32_t kNoteTriggered = 15;
inline constexpr uint32_t kGateOff = 16;
inline constexpr uint32_t kContinuousTuning = 17;
inline constexpr uint32_t kMasterTune = 18;
} // namespace keyboard

namespace preset {
inline constexpr uint32_t kPad = 8;
inline constexpr uint32_t kAddToMainVoltageToKeyboard = 11;
inline constexpr uint32_t kLedOut = 12;
} // namespace preset

namespace gate {
inline constexpr uint32_t kMode = 0;
inline constexpr uint32_t kModeModulation = 1;
inline constexpr uint32_t kChannelAmount = 2;
inline constexpr uint32_t kChannelAmountMod = 3;
inline constexpr uint32_t kLedOut = 4;
} // namespace gate

namespace sequencer {
inline constexpr uint32_t kFirstLedOut = 23; // LedOut1..LedOut5
inline constexpr uint32_t kOutTrigger = 28;
} // namespace sequencer

namespace pulser {
inline constexpr uint32_t kLedOut = 6;
inline constexpr uint32_t kOutTrigger = 8;
} // namespace pulser

namespace envelope {
inline constexpr uint32_t kLedOut = 8;
} // namespace envelope

namespace random {
inline constexpr uint32_t kLedOut = 1;
} // namespace random

namespace modulatorOne {
inline constexpr uint32_t kMode = 0;
} // namespace modulatorOne

namespace modulatorTwo {
inline constexpr uint32_t kMode = 0;
inline constexpr uint32_t kVcaGate1 = 1;
} // namespace modulatorTwo

namespace selector {
inline constexpr uint32_t kVca = 1;
inline constexpr uint32_t kBalExt = 2;
} // namespace selector

namespace mixMute {
inline constexpr uint32_t kChanA = 0;
inline constexpr uint32_t kChanB = 1;
inline constexpr uint32_t kChanAModulation = 2;
inline constexpr uint32_t kChanBModulation = 3;
} // namespace mixMute

namespace stepSequencer {
inline constexpr uint32_t kOnOff = 0;
inline constexpr uint32_t kMode = 1;
inline constexpr uint32_t kMidiSync = 2;
inline constexpr uint32_t kRateUnSynced = 3;
inline constexpr uint32_t kRateSynced = 4;
inline constexpr uint32_t kIsRunning = 5;
inline constexpr uint32_t kCurrentStep = 6;
inline constexpr uint32_t kPositionInStep = 7;
} // namespace stepSequencer

} // namespace index

} // namespace Volmane::HalvernEngine
