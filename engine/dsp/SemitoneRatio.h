#pragma once
// Frequency ratio of an interval in semitones, 2^(x/12), from a table of whole semitones from
// -120 to +192 with linear interpolation in between; beyond the table the end values hold.
// The table is built from the six-digit semitone step 1.059463, so entry 0 is exactly 1 and the
// top entry is 65534.88 rather than 65536. Real-time safe: a constant table, no library calls.

#include <array>
#include <cstddef>

namespace Volmane::dsp {

namespace semitone_detail {

inline constexpr int kLowest = -120;
inline constexpr int kHighest = 192;
inline constexpr std::size_t kCount = static_cast<std::size_t>(kHighest - kLowest + 1); // 313

consteval std::array<float, kCount> MakeTable() {
    constexpr double step = 1.059463;
    std::array<float, kCount> table{};
    double up = 1.0;
    for (int k = 0; k <= kHighest; ++k) {
        table[static_cast<std::size_t>(k - kLowest)] = static_cast<float>(up);
        up *= step;
    }
    double down = 1.0;
    for (int k = 0; k >= kLowest; --k) {
        table[static_cast<std::size_t>(k - kLowest)] = static_cast<float>(down);
        down /= step;
    }
    return table;
}

} // namespace semitone_detail

inline constexpr std::array<float, semitone_detail::kCount> kSemitoneRatioTable = semitone_detail::MakeTable();

inline float SemitoneRatio(float inSemitones) noexcept {
    using namespace semitone_detail;
    if (inSemitones > static_cast<float>(kHighest)) {
        return kSemitoneRatioTable[kCount - 1];
    }
    if (!(inSemitones >= static_cast<float>(kLowest))) { // below the table (or NaN)
        return kSemitoneRatioTable[0];
    }
    const float position = inSemitones - static_cast<float>(kLowest);
    auto index = static_cast<std::size_t>(position); // floor: position >= 0
    if (index >= kCount - 1) {
        return kSemitoneRatioTable[kCount - 1];
    }
    const float weight = position - static_cast<float>(index);
    return kSemitoneRatioTable[index] + (kSemitoneRatioTable[index + 1] - kSemitoneRatioTable[index]) * weight;
}

} // namespace Volmane::dsp
