#pragma once
// Four voices side by side: the per-voice circuit models run one sample of all four voices at
// once in the processor's four-lane registers. The types are the compiler's vector extensions,
// so the per-sample formulas keep their scalar shape (operators, a scalar operand is spread over
// the lanes). Every function here gives, lane by lane, exactly the result of its scalar
// counterpart (the same operations in the same order): running four voices together does not
// change their sound by a single bit.
//
// A branch of the scalar code becomes a selection: both sides are computed where any lane needs
// them and each lane keeps its own side. Lanes that hold no voice compute alongside; their
// results are never stored.

#include "engine/dsplibv1/FastMath.h"
#include "engine/dsplibv1/InstructionSet.h"
#include "engine/dsplibv1/ModuleProcessData.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <xmmintrin.h>

// A function the block loops of the four-lane kernels inline whole, so that it is compiled with
// them for both instruction sets (see RunLaneKernel).
#define VOLMANE_LANE_INLINE __attribute__((always_inline))

namespace Volmane::dsplibv1 {

inline constexpr uint32_t kLaneCount = 4;

typedef float Lanes __attribute__((vector_size(16)));
typedef int32_t LaneInts __attribute__((vector_size(16)));
typedef int32_t LaneMask __attribute__((vector_size(16))); // all bits set where true
typedef double LanesD __attribute__((vector_size(32)));
typedef int64_t LaneMaskD __attribute__((vector_size(32)));

namespace lanes {

VOLMANE_LANE_INLINE inline Lanes Splat(float inX) noexcept { return Lanes{inX, inX, inX, inX}; }
VOLMANE_LANE_INLINE inline LaneInts SplatInt(int32_t inX) noexcept { return LaneInts{inX, inX, inX, inX}; }
VOLMANE_LANE_INLINE inline LanesD SplatD(double inX) noexcept { return LanesD{inX, inX, inX, inX}; }

// Each lane takes a where the mask is set and b elsewhere.
VOLMANE_LANE_INLINE inline Lanes Select(LaneMask inMask, Lanes inA, Lanes inB) noexcept { return inMask ? inA : inB; }
VOLMANE_LANE_INLINE inline LaneInts Select(LaneMask inMask, LaneInts inA, LaneInts inB) noexcept { return inMask ? inA : inB; }
VOLMANE_LANE_INLINE inline LanesD Select(LaneMaskD inMask, LanesD inA, LanesD inB) noexcept { return inMask ? inA : inB; }

VOLMANE_LANE_INLINE inline LaneMask AllLanes() noexcept { return SplatInt(-1); }
VOLMANE_LANE_INLINE inline LaneMask NoLane() noexcept { return SplatInt(0); }

VOLMANE_LANE_INLINE inline bool Any(LaneMask inMask) noexcept {
    return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(inMask))) != 0;
}
VOLMANE_LANE_INLINE inline bool All(LaneMask inMask) noexcept {
    return _mm_movemask_ps(_mm_castsi128_ps(reinterpret_cast<__m128i>(inMask))) == 0xF;
}
VOLMANE_LANE_INLINE inline bool Any(LaneMaskD inMask) noexcept {
    return (inMask[0] | inMask[1] | inMask[2] | inMask[3]) != 0;
}

// A double-lane mask from a float-lane mask and back.
VOLMANE_LANE_INLINE inline LaneMaskD Widen(LaneMask inMask) noexcept { return __builtin_convertvector(inMask, LaneMaskD); }
VOLMANE_LANE_INLINE inline LaneMask Narrow(LaneMaskD inMask) noexcept { return __builtin_convertvector(inMask, LaneMask); }

VOLMANE_LANE_INLINE inline LanesD ToDouble(Lanes inX) noexcept { return __builtin_convertvector(inX, LanesD); }
VOLMANE_LANE_INLINE inline Lanes ToFloat(LanesD inX) noexcept { return __builtin_convertvector(inX, Lanes); }
// Toward zero, like a static_cast of a float that fits.
VOLMANE_LANE_INLINE inline LaneInts Truncate(Lanes inX) noexcept { return __builtin_convertvector(inX, LaneInts); }
VOLMANE_LANE_INLINE inline Lanes ToFloat(LaneInts inX) noexcept { return __builtin_convertvector(inX, Lanes); }

// std::max(a, b) and std::min(a, b), NaN behaviour included (the first argument is kept when
// the comparison is false).
// The processor's maximum answers its second operand unless the first is greater, so with the
// operands swapped it is (a < b) ? b : a in one instruction; the minimum likewise.
VOLMANE_LANE_INLINE inline Lanes Max(Lanes inA, Lanes inB) noexcept {
    return reinterpret_cast<Lanes>(_mm_max_ps(reinterpret_cast<__m128>(inB), reinterpret_cast<__m128>(inA)));
}
VOLMANE_LANE_INLINE inline Lanes Min(Lanes inA, Lanes inB) noexcept {
    return reinterpret_cast<Lanes>(_mm_min_ps(reinterpret_cast<__m128>(inB), reinterpret_cast<__m128>(inA)));
}
VOLMANE_LANE_INLINE inline LanesD Max(LanesD inA, LanesD inB) noexcept { return (inA < inB) ? inB : inA; }
VOLMANE_LANE_INLINE inline LanesD Min(LanesD inA, LanesD inB) noexcept { return (inB < inA) ? inB : inA; }
// std::min(std::max(x, low), high), which is also std::clamp(x, low, high) for low <= high.
VOLMANE_LANE_INLINE inline Lanes Clamp(Lanes inX, Lanes inLow, Lanes inHigh) noexcept { return Min(Max(inX, inLow), inHigh); }
VOLMANE_LANE_INLINE inline Lanes Clamp(Lanes inX, float inLow, float inHigh) noexcept { return Clamp(inX, Splat(inLow), Splat(inHigh)); }
VOLMANE_LANE_INLINE inline LanesD Clamp(LanesD inX, LanesD inLow, LanesD inHigh) noexcept { return Min(Max(inX, inLow), inHigh); }
VOLMANE_LANE_INLINE inline LanesD Clamp(LanesD inX, double inLow, double inHigh) noexcept {
    return Clamp(inX, SplatD(inLow), SplatD(inHigh));
}

VOLMANE_LANE_INLINE inline Lanes Abs(Lanes inX) noexcept {
    return reinterpret_cast<Lanes>(reinterpret_cast<LaneInts>(inX) & SplatInt(0x7FFFFFFF));
}
VOLMANE_LANE_INLINE inline LanesD Abs(LanesD inX) noexcept {
    typedef int64_t Int64s __attribute__((vector_size(32)));
    const int64_t keep = 0x7FFFFFFFFFFFFFFF;
    return reinterpret_cast<LanesD>(reinterpret_cast<Int64s>(inX) & Int64s{keep, keep, keep, keep});
}
VOLMANE_LANE_INLINE inline Lanes Sqrt(Lanes inX) noexcept { return reinterpret_cast<Lanes>(_mm_sqrt_ps(reinterpret_cast<__m128>(inX))); }
VOLMANE_LANE_INLINE inline LanesD Sqrt(LanesD inX) noexcept {
    const __m128d low = _mm_sqrt_pd(_mm_set_pd(inX[1], inX[0]));
    const __m128d high = _mm_sqrt_pd(_mm_set_pd(inX[3], inX[2]));
    return LanesD{_mm_cvtsd_f64(low), _mm_cvtsd_f64(_mm_unpackhi_pd(low, low)), _mm_cvtsd_f64(high),
                  _mm_cvtsd_f64(_mm_unpackhi_pd(high, high))};
}
// The processor's reciprocal estimate, the same per lane as for a single value.
VOLMANE_LANE_INLINE inline Lanes ReciprocalEstimate(Lanes inX) noexcept {
    return reinterpret_cast<Lanes>(_mm_rcp_ps(reinterpret_cast<__m128>(inX)));
}
VOLMANE_LANE_INLINE inline LaneMask IsNaN(Lanes inX) noexcept { return inX != inX; }

// Per-lane table reads (the processor has no four-lane gather in its base instruction set).
VOLMANE_LANE_INLINE inline Lanes Gather(const float* inTable, LaneInts inIndex) noexcept {
    return Lanes{inTable[inIndex[0]], inTable[inIndex[1]], inTable[inIndex[2]], inTable[inIndex[3]]};
}

// Calls a scalar function lane by lane, for rare work (a coefficient update) that has no
// four-lane form.
template <class F> VOLMANE_LANE_INLINE inline Lanes PerLane(Lanes inX, F&& inFunction) noexcept {
    return Lanes{inFunction(inX[0]), inFunction(inX[1]), inFunction(inX[2]), inFunction(inX[3])};
}

// ---- The fast formulas, lane by lane identical to FastLog2 and FastExp2 -------------------------

// The mantissa's bits are set by floating-point logic instructions: integer ones between
// floating-point operations cost the processor extra cycles to pass the values over.
VOLMANE_LANE_INLINE inline Lanes FastLog2(Lanes inX) noexcept {
    const LaneInts bits = reinterpret_cast<LaneInts>(inX);
    const Lanes exponent = ToFloat(((bits >> 23) & SplatInt(0xFF)) - SplatInt(127));
    const __m128 field = _mm_and_ps(reinterpret_cast<__m128>(inX), reinterpret_cast<__m128>(SplatInt(0x007FFFFF)));
    const Lanes mantissa = reinterpret_cast<Lanes>(_mm_or_ps(field, reinterpret_cast<__m128>(SplatInt(0x3F800000))));
    return ((0.16404256f * mantissa - 1.0988653f) * mantissa + 3.148298f) * mantissa + exponent - 2.2134752f;
}

// The whole part is rounded down in floating point (the truncation, less one where it rounded
// up: exact at these magnitudes) rather than through integers and back. Lanes outside the range
// compute on their own value (their integer arithmetic wraps harmlessly) and are replaced by the
// selection at the end.
VOLMANE_LANE_INLINE inline Lanes FastExp2(Lanes inY) noexcept {
    typedef uint32_t LaneWords __attribute__((vector_size(16)));
    const LaneMask low = inY < -126.0f;
    const LaneMask inRange = inY < 128.0f;
    const LaneWords truncated = reinterpret_cast<LaneWords>(Truncate(inY));
    const Lanes rounded = ToFloat(reinterpret_cast<LaneInts>(truncated));
    const LaneMask roundedUp = rounded > inY;
    const Lanes whole = rounded - reinterpret_cast<Lanes>(_mm_and_ps(reinterpret_cast<__m128>(roundedUp),
                                                                      reinterpret_cast<__m128>(Splat(1.0f))));
    const Lanes fraction = inY - whole;
    const Lanes power = reinterpret_cast<Lanes>((truncated + reinterpret_cast<LaneWords>(roundedUp) + 127u) << 23);
    const Lanes result = power + power * fraction * ((0.07944154f * fraction + 0.22741129f) * fraction + 0.6931472f);
    const Lanes beyond = low ? Splat(0.0f) : (IsNaN(inY) ? inY : Splat(std::numeric_limits<float>::infinity()));
    return (inRange & ~low) ? result : beyond;
}

// The inputs bit for bit, so that a NaN or a negative zero counts as itself.
VOLMANE_LANE_INLINE inline LaneMask SameBits(Lanes inA, Lanes inB) noexcept {
    return reinterpret_cast<LaneInts>(inA) == reinterpret_cast<LaneInts>(inB);
}

} // namespace lanes

// The results of the last two evaluations of a pure function of kInputs lane vectors (a circuit
// stage whose inputs settle while a key is held), with their inputs. An evaluation whose inputs
// match one of them bit for bit has their results: the same operations on the same values give
// the same bits.
template <class Result, int kInputs> struct Memo {
    Lanes mInputs[2][kInputs];
    Result mResults[2];
    bool mValid[2] = {false, false};
    int mNewest = 1;

    template <class... In> VOLMANE_LANE_INLINE Result* Find(In... inInputs) noexcept {
        static_assert(sizeof...(In) == kInputs);
        for (int k = 0; k < 2; ++k) {
            const Lanes* known = mInputs[k];
            LaneMask same = lanes::AllLanes();
            int j = 0;
            ((same &= lanes::SameBits(inInputs, known[j++])), ...);
            if (mValid[k] && lanes::All(same)) {
                return &mResults[k];
            }
        }
        return nullptr;
    }

    // The slot of a new evaluation (in place of the older one), its inputs recorded.
    template <class... In> VOLMANE_LANE_INLINE Result& Next(In... inInputs) noexcept {
        mNewest ^= 1;
        Lanes* known = mInputs[mNewest];
        int j = 0;
        ((known[j++] = inInputs), ...);
        mValid[mNewest] = true;
        return mResults[mNewest];
    }

    void Clear() noexcept { mValid[0] = mValid[1] = false; }
};

// Runs a kernel's block loop (a lambda marked VOLMANE_LANE_INLINE, with everything it calls
// inlined the same way) compiled twice: for the base instruction set and for processors with
// AVX2, where the double lanes fit one register and every instruction has three operands. Which
// one runs is chosen when the library is loaded (InstructionSet.h); asking is an inline load of
// one byte, cheap enough for every block. Neither uses fused multiply-add, so both give the same
// results bit for bit. (Virtual functions cannot be compiled twice, hence the indirection.) The
// choice is an ordinary branch rather than an indirect function resolved by the dynamic loader:
// such a resolver runs before ThreadSanitizer's runtime is set up, and no environment could
// steer it.
template <class Loop> __attribute__((target("avx2"))) void RunLaneKernelAvx2(Loop& inLoop) {
    inLoop();
}
template <class Loop> void RunLaneKernelBase(Loop& inLoop) {
    inLoop();
}
template <class Loop> void RunLaneKernel(Loop& inLoop) {
    if (UseAvx2()) {
        RunLaneKernelAvx2(inLoop);
    } else {
        RunLaneKernelBase(inLoop);
    }
}

// The voice a lane carries: lanes beyond the voices of the block repeat the last voice, so that
// they compute on real values; their results are never stored.
inline uint32_t VoiceOfLane(uint32_t inLane, uint32_t inCount) noexcept {
    return inLane < inCount ? inLane : inCount - 1;
}

// The voices of voices [inFirst, inFirst + 4) that inTakes accepts (a voice with nothing to do
// skips its block, as it would alone), in lane order, with the lanes beyond them carrying the
// last one. Answers how many were taken.
template <class Voice, class Base, class Takes>
uint32_t TakeVoices(Base* const* inModules, ModuleProcessData* ioData, uint32_t inFirst, uint32_t inCount,
                    Takes&& inTakes, Voice* (&outVoices)[kLaneCount], ModuleProcessData* (&outData)[kLaneCount]) noexcept {
    uint32_t count = 0;
    for (uint32_t v = inFirst; v < inCount && v < inFirst + kLaneCount; ++v) {
        Voice* const voice = static_cast<Voice*>(inModules[v]);
        if (inTakes(*voice, ioData[v])) {
            outVoices[count] = voice;
            outData[count] = &ioData[v];
            ++count;
        }
    }
    for (uint32_t lane = count; count > 0 && lane < kLaneCount; ++lane) {
        outVoices[lane] = outVoices[VoiceOfLane(lane, count)];
        outData[lane] = outData[VoiceOfLane(lane, count)];
    }
    return count;
}

// One member of each lane's voice into the lanes (inVoices holds a voice for every lane), and
// back into the voices of the first inCount lanes.
template <class Voice, class Value> Lanes LoadLanes(Voice* const* inVoices, Value Voice::*inMember) noexcept
{
    Lanes lanes;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        lanes[lane] = inVoices[lane]->*inMember;
    }
    return lanes;
}

template <class Voice> LaneMask LoadLaneMask(Voice* const* inVoices, bool Voice::*inMember) noexcept
{
    LaneMask mask;
    for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
        mask[lane] = inVoices[lane]->*inMember ? -1 : 0;
    }
    return mask;
}

template <class Voice>
void StoreLanes(Voice* const* inVoices, uint32_t inCount, float Voice::*inMember, Lanes inLanes) noexcept
{
    for (uint32_t lane = 0; lane < inCount && lane < kLaneCount; ++lane) {
        inVoices[lane]->*inMember = inLanes[lane];
    }
}

template <class Voice>
void StoreLaneMask(Voice* const* inVoices, uint32_t inCount, bool Voice::*inMember, LaneMask inMask) noexcept
{
    for (uint32_t lane = 0; lane < inCount && lane < kLaneCount; ++lane) {
        inVoices[lane]->*inMember = inMask[lane] != 0;
    }
}

// Frames a kernel moves between the voices' channels and its lanes at a time (blocks are
// usually shorter: one chunk).
inline constexpr int32_t kLaneChunk = 64;

namespace lanes {

// Four frames of four lanes turned into four lanes of four frames (and back: it is its own inverse).
VOLMANE_LANE_INLINE inline void Transpose(Lanes& ioRow0, Lanes& ioRow1, Lanes& ioRow2, Lanes& ioRow3) noexcept {
    const Lanes low01 = __builtin_shuffle(ioRow0, ioRow1, LaneMask{0, 4, 1, 5});
    const Lanes high01 = __builtin_shuffle(ioRow0, ioRow1, LaneMask{2, 6, 3, 7});
    const Lanes low23 = __builtin_shuffle(ioRow2, ioRow3, LaneMask{0, 4, 1, 5});
    const Lanes high23 = __builtin_shuffle(ioRow2, ioRow3, LaneMask{2, 6, 3, 7});
    ioRow0 = __builtin_shuffle(low01, low23, LaneMask{0, 1, 4, 5});
    ioRow1 = __builtin_shuffle(low01, low23, LaneMask{2, 3, 6, 7});
    ioRow2 = __builtin_shuffle(high01, high23, LaneMask{0, 1, 4, 5});
    ioRow3 = __builtin_shuffle(high01, high23, LaneMask{2, 3, 6, 7});
}

VOLMANE_LANE_INLINE inline Lanes LoadFour(const float* inFrom) noexcept {
    Lanes value;
    std::memcpy(&value, inFrom, sizeof value);
    return value;
}

VOLMANE_LANE_INLINE inline void StoreFour(float* outTo, Lanes inValue) noexcept { std::memcpy(outTo, &inValue, sizeof inValue); }

} // namespace lanes

// One input channel of each voice. A voice without the channel reads the default value.
struct LaneInput {
    const float* mChannel[kLaneCount] = {};
    float mDefault = 0.0f;

    // Frames [inStart, inStart + inCount) of every lane, one lane vector per frame
    // (inCount <= kLaneChunk).
    VOLMANE_LANE_INLINE void Read(int32_t inStart, int32_t inCount, Lanes* outFrames) const noexcept {
        float fill[kLaneChunk];
        const float* from[kLaneCount];
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            if (mChannel[lane] != nullptr) {
                from[lane] = mChannel[lane] + inStart;
            } else {
                for (int32_t i = 0; i < inCount; ++i) {
                    fill[i] = mDefault;
                }
                from[lane] = fill;
            }
        }
        int32_t i = 0;
        for (; i + 4 <= inCount; i += 4) {
            Lanes r0 = lanes::LoadFour(from[0] + i), r1 = lanes::LoadFour(from[1] + i),
                  r2 = lanes::LoadFour(from[2] + i), r3 = lanes::LoadFour(from[3] + i);
            lanes::Transpose(r0, r1, r2, r3);
            outFrames[i] = r0;
            outFrames[i + 1] = r1;
            outFrames[i + 2] = r2;
            outFrames[i + 3] = r3;
        }
        for (; i < inCount; ++i) {
            outFrames[i] = Lanes{from[0][i], from[1][i], from[2][i], from[3][i]};
        }
    }
};

// One output channel of each voice; only the lanes that carry a voice (the first mCount) and
// have the channel are written.
struct LaneOutput {
    float* mChannel[kLaneCount] = {};
    uint32_t mCount = 0;

    // One lane vector per frame into frames [inStart, inStart + inCount) (inCount <= kLaneChunk).
    VOLMANE_LANE_INLINE void Write(int32_t inStart, int32_t inCount, const Lanes* inFrames) const noexcept {
        float scratch[kLaneChunk];
        float* to[kLaneCount];
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            to[lane] = lane < mCount && mChannel[lane] != nullptr ? mChannel[lane] + inStart : scratch;
        }
        int32_t i = 0;
        for (; i + 4 <= inCount; i += 4) {
            Lanes r0 = inFrames[i], r1 = inFrames[i + 1], r2 = inFrames[i + 2], r3 = inFrames[i + 3];
            lanes::Transpose(r0, r1, r2, r3);
            lanes::StoreFour(to[0] + i, r0);
            lanes::StoreFour(to[1] + i, r1);
            lanes::StoreFour(to[2] + i, r2);
            lanes::StoreFour(to[3] + i, r3);
        }
        for (; i < inCount; ++i) {
            for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
                to[lane][i] = inFrames[i][lane];
            }
        }
    }
};

// Every input and output channel of a kernel's lanes.
template <uint32_t kInputs, uint32_t kOutputs> struct LaneChannels {
    LaneInput mInputs[kInputs];
    LaneOutput mOutputs[kOutputs];

    // Lane inLane reads and writes the channels of inData; of the outputs only those of the
    // first inCount lanes are written.
    void Connect(uint32_t inLane, const ModuleProcessData& inData, uint32_t inCount) noexcept {
        for (uint32_t c = 0; c < kInputs; ++c) {
            mInputs[c].mChannel[inLane] =
                inData.mInputs != nullptr && c < inData.mInputCount ? inData.mInputs[c] : nullptr;
        }
        for (uint32_t c = 0; c < kOutputs; ++c) {
            mOutputs[c].mChannel[inLane] =
                inData.mOutputs != nullptr && c < inData.mOutputCount ? inData.mOutputs[c] : nullptr;
            mOutputs[c].mCount = inCount;
        }
    }
};

// The oversampling filter of the circuit models with four voices in its lanes.
class LaneOversamplingFilter {
    using F = OversamplingFilter;

public:
    Lanes Process(Lanes inSample) noexcept {
        const Lanes y = F::kB0 * inSample + mState[0];
        mState[0] = F::kB1 * inSample - F::kA1 * y + mState[1];
        mState[1] = F::kB2 * inSample - F::kA2 * y + mState[2];
        mState[2] = F::kB3 * inSample - F::kA3 * y + mState[3];
        mState[3] = F::kB4 * inSample - F::kA4 * y;
        return y;
    }

    // The states of the voices' filters into the lanes, and back for the first inCount lanes.
    template <class GetFilter> void Load(GetFilter&& inFilter) noexcept {
        for (uint32_t lane = 0; lane < kLaneCount; ++lane) {
            const OversamplingFilter& filter = inFilter(lane);
            for (int k = 0; k < 4; ++k) {
                mState[k][lane] = filter.mState[k];
            }
        }
    }
    template <class GetFilter> void Store(GetFilter&& inFilter, uint32_t inCount) const noexcept {
        for (uint32_t lane = 0; lane < inCount && lane < kLaneCount; ++lane) {
            OversamplingFilter& filter = inFilter(lane);
            for (int k = 0; k < 4; ++k) {
                filter.mState[k] = mState[k][lane];
            }
        }
    }

    Lanes mState[4] = {};
};

} // namespace Volmane::dsplibv1
