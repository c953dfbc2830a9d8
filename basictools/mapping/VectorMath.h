#pragma once
// Four-wide single-precision exp, log and pow for the block conversions of the mappings.
// The polynomials are the Cephes single-precision ones: results agree with expf/logf to a
// few units in the last place. Internal to the mapping sources.
#if defined(__SSE2__)
#include <emmintrin.h>

namespace Volmane::MappingTools::vmath {

using F4 = __m128;

inline F4 Set(float v) { return _mm_set1_ps(v); }
inline F4 Load(const float* p) { return _mm_loadu_ps(p); }
inline void Store(float* p, F4 v) { _mm_storeu_ps(p, v); }
inline F4 Add(F4 a, F4 b) { return _mm_add_ps(a, b); }
inline F4 Sub(F4 a, F4 b) { return _mm_sub_ps(a, b); }
inline F4 Mul(F4 a, F4 b) { return _mm_mul_ps(a, b); }
inline F4 Div(F4 a, F4 b) { return _mm_div_ps(a, b); }
// Lanes of a where mask is set, else lanes of b.
inline F4 Select(F4 mask, F4 a, F4 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// e^x, the argument clamped to +-88.3762626647949 (the float range).
inline F4 Exp(F4 x)
{
    x = _mm_min_ps(x, Set(88.3762626647949f));
    x = _mm_max_ps(x, Set(-88.3762626647949f));

    // n = round(x / ln 2), computed as floor(x * log2(e) + 0.5).
    F4 fx = Add(Mul(x, Set(1.44269504088896341f)), Set(0.5f));
    F4 truncated = _mm_cvtepi32_ps(_mm_cvttps_epi32(fx));
    F4 tooBig = _mm_and_ps(_mm_cmpgt_ps(truncated, fx), Set(1.f));
    fx = Sub(truncated, tooBig);

    // r = x - n ln 2, with ln 2 split in two for accuracy.
    x = Sub(x, Mul(fx, Set(0.693359375f)));
    x = Sub(x, Mul(fx, Set(-2.12194440e-4f)));

    const F4 z = Mul(x, x);
    F4 y = Set(1.9875691500e-4f);
    y = Add(Mul(y, x), Set(1.3981999507e-3f));
    y = Add(Mul(y, x), Set(8.3334519073e-3f));
    y = Add(Mul(y, x), Set(4.1665795894e-2f));
    y = Add(Mul(y, x), Set(1.6666665459e-1f));
    y = Add(Mul(y, x), Set(5.0000001201e-1f));
    y = Add(Mul(y, z), x);
    y = Add(y, Set(1.f));

    // Scale by 2^n through the exponent bits.
    __m128i n = _mm_cvttps_epi32(fx);
    n = _mm_add_epi32(n, _mm_set1_epi32(0x7f));
    n = _mm_slli_epi32(n, 23);
    return Mul(y, _mm_castsi128_ps(n));
}

// Natural logarithm; x <= 0 gives NaN.
inline F4 Log(F4 x)
{
    const F4 invalid = _mm_cmple_ps(x, _mm_setzero_ps());
    x = _mm_max_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x00800000))); // smallest normal

    // x = m * 2^e with m in [0.5, 1).
    __m128i bits = _mm_srli_epi32(_mm_castps_si128(x), 23);
    x = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(~0x7f800000)));
    x = _mm_or_ps(x, Set(0.5f));
    bits = _mm_sub_epi32(bits, _mm_set1_epi32(0x7f));
    F4 e = Add(_mm_cvtepi32_ps(bits), Set(1.f));

    // Below sqrt(1/2) use 2m - 1 and e - 1, else m - 1, so the polynomial sees |r| < 0.42.
    const F4 small = _mm_cmplt_ps(x, Set(0.707106781186547524f));
    const F4 extra = _mm_and_ps(x, small);
    x = Sub(x, Set(1.f));
    e = Sub(e, _mm_and_ps(Set(1.f), small));
    x = Add(x, extra);

    const F4 z = Mul(x, x);
    F4 y = Set(7.0376836292e-2f);
    y = Add(Mul(y, x), Set(-1.1514610310e-1f));
    y = Add(Mul(y, x), Set(1.1676998740e-1f));
    y = Add(Mul(y, x), Set(-1.2420140846e-1f));
    y = Add(Mul(y, x), Set(1.4249322787e-1f));
    y = Add(Mul(y, x), Set(-1.6668057665e-1f));
    y = Add(Mul(y, x), Set(2.0000714765e-1f));
    y = Add(Mul(y, x), Set(-2.4999993993e-1f));
    y = Add(Mul(y, x), Set(3.3333331174e-1f));
    y = Mul(Mul(y, x), z);

    y = Add(y, Mul(e, Set(-2.12194440e-4f)));
    y = Sub(y, Mul(z, Set(0.5f)));
    x = Add(x, y);
    x = Add(x, Mul(e, Set(0.693359375f)));
    return _mm_or_ps(x, invalid); // all bits set: NaN
}

// base^p through exp(p log(base)): a base of exactly 0 gives 0, a negative base NaN.
inline F4 Pow(F4 base, F4 p)
{
    const F4 result = Exp(Mul(p, Log(base)));
    return _mm_andnot_ps(_mm_cmpeq_ps(base, _mm_setzero_ps()), result);
}

// Applies a four-wide kernel to the whole groups of four and the scalar form to the rest.
template <class Kernel4, class Scalar>
inline void ApplyBlock(float* values, int count, Kernel4 kernel4, Scalar scalar)
{
    int i = 0;
    for (; i + 4 <= count; i += 4)
        Store(values + i, kernel4(Load(values + i)));
    for (; i < count; ++i)
        values[i] = scalar(values[i]);
}

} // namespace Volmane::MappingTools::vmath

#define VOLMANE_VMATH_SSE2 1
#endif
