#include "basictools/FFTWorkspace.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "basictools/CException.h"

namespace Volmane {

namespace {

constexpr uint64_t kMaxSize = uint64_t(1) << 30;

struct Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

// FFTW's planner is not thread-safe, while executing a finished plan is. Plans are made
// once per size under this lock and kept for the life of the process, so workspaces of the
// same size share them and never plan again.
//
// They are measured (FFTW_MEASURE) on FFTW-aligned scratch arrays: planning takes a few
// milliseconds per size, once, and the transforms then run on the fastest algorithm found.
// Execution only uses FFTW-aligned arrays (the workspace's own, or the caller's when they
// have the same alignment), which is what a plan made without FFTW_UNALIGNED requires.
struct PlanTable {
    std::mutex mutex;
    std::map<uint64_t, Plans> plans;
};

PlanTable& GetPlanTable()
{
    // Deliberately never destroyed: workspaces may outlive static destruction order.
    static PlanTable* table = new PlanTable();
    return *table;
}

Plans GetPlans(uint64_t size)
{
    PlanTable& table = GetPlanTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.plans.find(size);
    if (found != table.plans.end())
        return found->second;

    const int n = static_cast<int>(size);
    float* real = fftwf_alloc_real(size);
    fftwf_complex* spectrum = fftwf_alloc_complex(size / 2 + 1);
    if (!real || !spectrum) {
        fftwf_free(real);
        fftwf_free(spectrum);
        throw std::bad_alloc();
    }
    Plans plans;
    plans.forward = fftwf_plan_dft_r2c_1d(n, real, spectrum, FFTW_MEASURE);
    plans.inverse = fftwf_plan_dft_c2r_1d(n, spectrum, real, FFTW_MEASURE);
    fftwf_free(real);
    fftwf_free(spectrum);
    if (!plans.forward || !plans.inverse) {
        if (plans.forward)
            fftwf_destroy_plan(plans.forward);
        if (plans.inverse)
            fftwf_destroy_plan(plans.inverse);
        VOLMANE_THROW("FFT plans could not be made for size " + std::to_string(size));
    }
    table.plans.emplace(size, plans);
    return plans;
}

bool IsPlanAligned(const float* p)
{
    return fftwf_alignment_of(const_cast<float*>(p)) == 0;
}

} // namespace

FFTWorkspace::~FFTWorkspace()
{
    Release();
}

FFTWorkspace::FFTWorkspace(FFTWorkspace&& other) noexcept
    : m_size(std::exchange(other.m_size, 0)),
      m_forward(std::exchange(other.m_forward, nullptr)),
      m_inverse(std::exchange(other.m_inverse, nullptr)),
      m_real(std::exchange(other.m_real, nullptr)),
      m_spectrum(std::exchange(other.m_spectrum, nullptr))
{
}

FFTWorkspace& FFTWorkspace::operator=(FFTWorkspace&& other) noexcept
{
    if (this != &other) {
        Release();
        m_size = std::exchange(other.m_size, 0);
        m_forward = std::exchange(other.m_forward, nullptr);
        m_inverse = std::exchange(other.m_inverse, nullptr);
        m_real = std::exchange(other.m_real, nullptr);
        m_spectrum = std::exchange(other.m_spectrum, nullptr);
    }
    return *this;
}

void FFTWorkspace::Release() noexcept
{
    fftwf_free(m_real);
    fftwf_free(m_spectrum);
    m_real = nullptr;
    m_spectrum = nullptr;
    m_forward = nullptr;
    m_inverse = nullptr;
    m_size = 0;
}

void FFTWorkspace::Resize(uint64_t size)
{
    if (size == m_size)
        return;
    if (size == 0) {
        Release();
        return;
    }
    // A size that is not a power of two cannot be served by a transform of order log2(size):
    // refuse it rather than silently compute a shorter transform.
    if ((size & (size - 1)) != 0 || size > kMaxSize)
        VOLMANE_THROW("FFT size must be a power of two up to 2^30, not " + std::to_string(size));

    const Plans plans = GetPlans(size);
    float* real = fftwf_alloc_real(size);
    fftwf_complex* spectrum = fftwf_alloc_complex(size / 2 + 1);
    if (!real || !spectrum) {
        fftwf_free(real);
        fftwf_free(spectrum);
        throw std::bad_alloc();
    }
    Release();
    m_size = size;
    m_forward = plans.forward;
    m_inverse = plans.inverse;
    m_real = real;
    m_spectrum = spectrum;
}

void FFTWorkspace::Forward(const float* in, std::complex<float>* out) noexcept
{
    if (m_size == 0)
        return;
    auto* outBins = reinterpret_cast<fftwf_complex*>(out);
    // A real-to-complex transform leaves its input intact, so the caller's arrays are used
    // directly when they have the alignment the plan was made for; otherwise they are staged
    // through the workspace's own buffers.
    if (IsPlanAligned(in) && IsPlanAligned(reinterpret_cast<float*>(out))) {
        fftwf_execute_dft_r2c(m_forward, const_cast<float*>(in), outBins);
        return;
    }
    std::memcpy(m_real, in, m_size * sizeof(float));
    fftwf_execute_dft_r2c(m_forward, m_real, m_spectrum);
    std::memcpy(outBins, m_spectrum, GetSpectrumSize() * sizeof(fftwf_complex));
}

void FFTWorkspace::Inverse(const std::complex<float>* in, float* out) noexcept
{
    if (m_size == 0)
        return;
    // A complex-to-real transform overwrites its input: the caller's spectrum is always
    // copied into the workspace first.
    std::memcpy(m_spectrum, in, GetSpectrumSize() * sizeof(fftwf_complex));
    const float scale = 1.0f / static_cast<float>(m_size);
    if (IsPlanAligned(out)) {
        fftwf_execute_dft_c2r(m_inverse, m_spectrum, out);
        for (uint64_t i = 0; i < m_size; ++i)
            out[i] *= scale;
        return;
    }
    fftwf_execute_dft_c2r(m_inverse, m_spectrum, m_real);
    for (uint64_t i = 0; i < m_size; ++i)
        out[i] = m_real[i] * scale;
}

} // namespace Volmane
