#pragma once
// The engine's constant tables: the same for every engine instance, never written, ready at
// load without any set-up, read by any thread without locks. The values come from
// engine/tables/data (generated into GeneratedTables.h and the long tables' sources).

#include "engine/tables/GeneratedTables.h"
#include "engine/tables/TableTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Volmane::tables {

// ---- Built-in impulse of the convolution reverb -------------------------------------------------
// One mono room impulse at 44100 Hz, 4 seconds, full scale +-1.0: sample k lies at k / 44100 s.
// Sample 13 holds the largest magnitude (-0.999969), sample 12 the largest positive value.
inline constexpr std::size_t kBuiltInImpulseLength = 176400;
inline constexpr double kBuiltInImpulseSampleRate = 44100.0;
alignas(16) extern const std::array<float, kBuiltInImpulseLength> BuiltInImpulse;

// ---- Antiderivative of the complex oscillator's folding curve ------------------------------------
// Entry k holds F(x_k) at x_k = (k - 2047.5) / 136.5: x from -15 (entry 0) to +15 (entry 4095),
// 136.5 entries per unit, x = 0 halfway between entries 2047 and 2048. The reader clamps its input
// to +-14.5, interpolates linearly at p = 136.5 x + 2047.5 and takes the slope of F between
// successive inputs (or the midpoint slope from neighbouring differences when they are closer
// than 0.001), so it reads entries 67 to 4027 only.
inline constexpr std::size_t kFoldAntiderivativeLength = 4096;
inline constexpr float kFoldEntriesPerUnit = 136.5f;
inline constexpr float kFoldCentre = 2047.5f;
alignas(16) extern const std::array<float, kFoldAntiderivativeLength> FoldAntiderivativeTable;

// ---- Tempo ratios (GeneratedTables.h) --------------------------------------------------------------
// ArpeggioRateTable (11, steps per beat), ClockRateTable (11, pulses per beat), PulserRateTable
// (13, pulses per beat), GravityCycleTable (8, bars per cycle), FunctionGeneratorCycleTable (17,
// cycle length in bars), SequencerStepTable (7, step length in bars). A beat is a quarter note, a
// bar four beats. The clock, gravity generator, function generator and sequencer index theirs by
// their selector truncated to an integer; the arpeggiator and the pulser round a rate value and
// then step the index so that the rate stays within kMinimumRatePerSecond..kMaximumRatePerSecond.
static_assert(ArpeggioRateTable.size() == 11 && ClockRateTable.size() == 11);
static_assert(PulserRateTable.size() == 13 && GravityCycleTable.size() == 8);
static_assert(FunctionGeneratorCycleTable.size() == 17 && SequencerStepTable.size() == 7);
inline constexpr float kMaximumRatePerSecond = 40.0f;
inline constexpr float kMinimumRatePerSecond = 0.13657902f;
inline constexpr float kArpeggioRateScale = 0.73260075f; // 10 / 13.65
inline constexpr float kPulserRateScale = 0.87912089f;   // 12 / 13.65

// ---- Emphasis filter taps (GeneratedTables.h) --------------------------------------------------------
// EmphasisFirCoefficients (5): the symmetric 9-tap FIR's taps, centre first; they sum to 1.
static_assert(EmphasisFirCoefficients.size() == 5);

// ---- Algorithmic reverb delay lengths (GeneratedTables.h) --------------------------------------------
// ReverbAllpassLengths (6) and ReverbCombLengths (10), in samples at 44100 Hz.
static_assert(ReverbAllpassLengths.size() == 6 && ReverbCombLengths.size() == 10);
inline constexpr int32_t kReverbStereoSpread = 23; // extra samples (at 44100 Hz) of the second channel

// Line length of one reverb delay at sample rate r: max(1, floor(L * (r / 44100))) for the first
// channel and max(1, floor((L + 23) * (r / 44100))) for the second, in double precision.
inline int32_t ReverbLineLength(int16_t inLength, double inSampleRate, bool inSecondChannel) noexcept {
    const double length = static_cast<double>(inLength) + (inSecondChannel ? kReverbStereoSpread : 0);
    const double scaled = length * (inSampleRate / 44100.0);
    if (!(scaled >= 1.0)) {
        return 1;
    }
    return scaled >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(scaled);
}

// ---- Oversampling filters (GeneratedTables.h) ---------------------------------------------------------
// OversamplingCoefficients2x, OversamplingCoefficients4x: fourth-order low-passes of the
// oversampled circuit models (TableTypes.h).

// ---- Names under which the engine modules know some of these tables --------------------------------
inline constexpr const auto& WavefolderTable = FoldAntiderivativeTable;
inline constexpr const auto& EmphasisCoefficients = EmphasisFirCoefficients;
inline constexpr const auto& GravityLoopBars = GravityCycleTable;
inline constexpr const auto& PulserRates = PulserRateTable;
inline constexpr const auto& ArpeggioRates = ArpeggioRateTable;
inline constexpr const auto& FunctionGeneratorBars = FunctionGeneratorCycleTable;

} // namespace Volmane::tables
