#pragma once
// Real single-precision FFT of one power-of-two size, over FFTW3.
//
// Layout: the spectrum of N real samples is N/2 + 1 complex bins (FFTW's real-to-complex
// packed layout: bin 0 and bin N/2 have a zero imaginary part).
//
// Resize is the only operation that allocates, locks or plans; it belongs to set-up code.
// Forward and Inverse never allocate, lock or throw, so real-time code may call them once
// the size is set. One workspace serves one thread at a time (it owns scratch buffers);
// several workspaces of the same size share the plans and may run at once. The plans live
// until the module holding this code is unloaded (or the process ends); no workspace may
// still run a transform then.
#include <complex>
#include <cstdint>
#include <string>

#include <fftw3.h>

namespace Volmane {

// The file of measured plans a library carrying this code reads from its own folder.
inline constexpr const char* kFftWisdomFileName = "fftwf.wisdom";

class FFTWorkspace {
public:
    FFTWorkspace() = default;
    ~FFTWorkspace();
    FFTWorkspace(const FFTWorkspace&) = delete;
    FFTWorkspace& operator=(const FFTWorkspace&) = delete;
    FFTWorkspace(FFTWorkspace&& other) noexcept;
    FFTWorkspace& operator=(FFTWorkspace&& other) noexcept;

    // Sets the FFT length. The current size keeps everything as it is; 0 releases the
    // buffers and leaves the workspace empty. Any other size must be a power of two no
    // larger than 2^30: another size throws Volmane::CException. Every failure (also
    // std::bad_alloc) leaves the workspace as it was.
    void Resize(uint64_t size);

    // Plans every measured size and writes what the planner learnt to the file (the build's
    // kFftWisdomFileName); false when it cannot be written.
    static bool WriteWisdom(const std::string& inPath);

    uint64_t GetSize() const { return m_size; }
    // Number of complex bins of a spectrum: size / 2 + 1 (0 while empty).
    uint64_t GetSpectrumSize() const { return m_size ? m_size / 2 + 1 : 0; }

    // Real to complex: in holds GetSize() samples, out receives GetSpectrumSize() bins.
    // The input is not changed; in and out must not overlap. Does nothing while the
    // workspace is empty.
    void Forward(const float* in, std::complex<float>* out) noexcept;

    // Complex to real, divided by N so that Inverse(Forward(x)) == x: in holds
    // GetSpectrumSize() bins (not changed), out receives GetSize() samples; in and out must
    // not overlap. Does nothing while the workspace is empty.
    void Inverse(const std::complex<float>* in, float* out) noexcept;

private:
    void Release() noexcept;

    uint64_t m_size = 0;
    fftwf_plan m_forward = nullptr; // shared, owned by the shared plan table
    fftwf_plan m_inverse = nullptr; // shared, owned by the shared plan table
    float* m_real = nullptr;               // owned: m_size samples, FFTW-aligned
    fftwf_complex* m_spectrum = nullptr;   // owned: m_size / 2 + 1 bins, FFTW-aligned
};

} // namespace Volmane
