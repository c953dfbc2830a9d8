#pragma once
// Real FFT of one power-of-two size on the project's FFTW layer, in the packed spectrum
// layout that the partitioned convolution works with, and the spectrum products.
//
// Packed layout: N real samples give N/2 + 1 complex bins stored as interleaved
// (real, imaginary) floats, bin 0 first: N + 2 floats. Spectrum buffers of the convolver are
// N + 4 floats long; the two floats after the last bin stay 0.0 so that the products can run
// over whole groups of four floats (two bins per group).
//
// Scaling: the forward transform is not scaled, the inverse divides by N, so that
// Inverse(Forward(x)) == x and the inverse of a product of two spectra is their circular
// convolution.
#include <cstdint>

#include "basictools/FFTWorkspace.h"
#include "engine/dsp/convolution/AlignedBuffer.h"

namespace Volmane::dsp {

class RealFFT {
public:
    RealFFT() = default;
    RealFFT(RealFFT&&) noexcept = default;
    RealFFT& operator=(RealFFT&&) noexcept = default;

    // Sets up the transform for N real samples (a power of two). The current size keeps
    // everything (no allocation, no planning). Set-up code only: it may allocate, plan under
    // the FFT layer's lock and throw.
    void SetSize(uint64_t size);
    uint64_t GetSize() const noexcept { return mSize; }

    // source: N real floats; destination: a packed spectrum (at least N + 2 floats). They
    // must not overlap.
    void Forward(const float* source, float* destination) noexcept;
    // N real floats in, the packed spectrum (N + 2 floats) out, in the same buffer.
    void ForwardInPlace(float* buffer) noexcept;
    // A packed spectrum in, N real floats (scaled by 1/N) out, in the same buffer.
    void InverseInPlace(float* buffer) noexcept;

private:
    uint64_t mSize = 0;
    FFTWorkspace mWorkspace;
    AlignedBuffer mWork; // N + 2 floats: staging for the in-place forms
};

// Products of two packed spectra over count / 4 groups of four floats (two bins a group):
// acc = h * x, and acc += h * x. The three buffers may be unaligned; acc must not overlap the
// others.
void ComplexMultiply(const float* h, const float* x, float* acc, uint64_t count) noexcept;
void ComplexMultiplyAccumulate(const float* h, const float* x, float* acc, uint64_t count) noexcept;

} // namespace Volmane::dsp
