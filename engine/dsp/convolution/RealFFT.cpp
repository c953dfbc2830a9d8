#include "engine/dsp/convolution/RealFFT.h"
#include "engine/dsplibv1/InstructionSet.h"

#include <complex>
#include <cstring>

#include <immintrin.h>

namespace Volmane::dsp {

void RealFFT::SetSize(uint64_t size)
{
    if (size == mSize)
        return;
    // Build the new state aside, so that a failure leaves the transform as it was.
    FFTWorkspace workspace;
    workspace.Resize(size);
    AlignedBuffer work(size + 2);
    mWorkspace = std::move(workspace);
    mWork = std::move(work);
    mSize = size;
}

void RealFFT::Forward(const float* source, float* destination) noexcept
{
    mWorkspace.Forward(source, reinterpret_cast<std::complex<float>*>(destination));
}

void RealFFT::ForwardInPlace(float* buffer) noexcept
{
    if (mSize == 0)
        return;
    mWorkspace.Forward(buffer, reinterpret_cast<std::complex<float>*>(mWork.data()));
    std::memcpy(buffer, mWork.data(), (mSize + 2) * sizeof(float));
}

void RealFFT::InverseInPlace(float* buffer) noexcept
{
    if (mSize == 0)
        return;
    mWorkspace.Inverse(reinterpret_cast<const std::complex<float>*>(buffer), mWork.data());
    std::memcpy(buffer, mWork.data(), mSize * sizeof(float));
}

namespace {

// Two bins of h times two bins of x, SSE2 only.
inline __m128 Product2(__m128 h, __m128 x) noexcept
{
    const __m128 signs = _mm_castsi128_ps(_mm_set_epi32(0, int(0x80000000), 0, int(0x80000000)));
    const __m128 hr = _mm_shuffle_ps(h, h, _MM_SHUFFLE(2, 2, 0, 0));
    const __m128 hi = _mm_shuffle_ps(h, h, _MM_SHUFFLE(3, 3, 1, 1));
    const __m128 xs = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    // (hr xr - hi xi, hr xi + hi xr) for each bin
    return _mm_add_ps(_mm_mul_ps(hr, x), _mm_xor_ps(_mm_mul_ps(hi, xs), signs));
}

template <bool Accumulate>
void ProductSse(const float* h, const float* x, float* acc, uint64_t groups) noexcept
{
    for (uint64_t g = 0; g < groups; ++g) {
        __m128 p = Product2(_mm_loadu_ps(h + 4 * g), _mm_loadu_ps(x + 4 * g));
        if constexpr (Accumulate)
            p = _mm_add_ps(p, _mm_loadu_ps(acc + 4 * g));
        _mm_storeu_ps(acc + 4 * g, p);
    }
}

template <bool Accumulate>
__attribute__((target("avx2,fma"))) void ProductAvx(const float* h, const float* x, float* acc,
                                                    uint64_t groups) noexcept
{
    uint64_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m256 hv = _mm256_loadu_ps(h + 4 * g);
        const __m256 xv = _mm256_loadu_ps(x + 4 * g);
        const __m256 hr = _mm256_moveldup_ps(hv);
        const __m256 hi = _mm256_movehdup_ps(hv);
        const __m256 xs = _mm256_permute_ps(xv, 0xB1);
        __m256 p = _mm256_fmaddsub_ps(hr, xv, _mm256_mul_ps(hi, xs));
        if constexpr (Accumulate)
            p = _mm256_add_ps(p, _mm256_loadu_ps(acc + 4 * g));
        _mm256_storeu_ps(acc + 4 * g, p);
    }
    if (g < groups)
        ProductSse<Accumulate>(h + 4 * g, x + 4 * g, acc + 4 * g, groups - g);
}

// Chosen once, when the library is loaded (InstructionSet.h).
const bool kHasAvx2Fma = dsplibv1::UseAvx2Fma();

} // namespace

void ComplexMultiply(const float* h, const float* x, float* acc, uint64_t count) noexcept
{
    if (kHasAvx2Fma)
        ProductAvx<false>(h, x, acc, count / 4);
    else
        ProductSse<false>(h, x, acc, count / 4);
}

void ComplexMultiplyAccumulate(const float* h, const float* x, float* acc, uint64_t count) noexcept
{
    if (kHasAvx2Fma)
        ProductAvx<true>(h, x, acc, count / 4);
    else
        ProductSse<true>(h, x, acc, count / 4);
}

} // namespace Volmane::dsp
