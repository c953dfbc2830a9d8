#include "basictools/FFTWorkspace.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <dlfcn.h>
#include <link.h>

#include "basictools/CException.h"

namespace Volmane {

namespace {

constexpr uint64_t kMaxSize = uint64_t(1) << 30;

struct Plans {
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};

constexpr std::size_t kLargestMeasuredSize = 8192;

// FFTW's planner is not thread-safe, while executing a finished plan is. Plans are made
// once per size under this lock and shared by every workspace of that size, so workspaces
// never plan again for a size already seen. Making and destroying plans, and releasing the
// planner, all happen under the same lock.
//
// Sizes up to kLargestMeasuredSize are measured (FFTW_MEASURE) on FFTW-aligned scratch
// arrays: planning takes a few milliseconds per size, once, and the transforms then run on the
// fastest algorithm found. Larger sizes are estimated: measuring them takes seconds (a host
// would stall that long when it sets the sample rate), and they serve the long partitions
// that run on worker threads, where a slightly slower plan costs little.
// Execution only uses FFTW-aligned arrays (the workspace's own, or the caller's when they
// have the same alignment), which is what a plan made without FFTW_UNALIGNED requires.
//
// The table lives as long as the module holding this code: a host may unload the library
// that carries it, and everything it made (plans, their twiddle tables, and FFTW's planner
// when nobody else uses FFTW) is released then instead of being left behind in the process.
class PlanTable {
public:
    ~PlanTable();

    std::mutex mutex;
    std::map<uint64_t, Plans> plans;
    bool wisdomRead = false;
};

// Set once the table is destroyed (static destruction, library unload); trivially
// destructible, so it can still be read after that.
std::atomic<bool> gPlanTableGone{false};

PlanTable& GetPlanTable()
{
    static PlanTable table;
    return table;
}

// Whether a loaded object other than the one holding this code names libfftw3f among its
// needed libraries. FFTW keeps one planner per process: releasing it while someone else
// still plans or holds plans would pull it from under them, so the planner is only released
// when this module is FFTW's sole user (FFTW then leaves the process with it).
struct OtherUserSearch {
    const void* ownCode = nullptr;
    bool found = false;
};

bool ObjectHoldsAddress(const dl_phdr_info* info, const void* address)
{
    const auto target = reinterpret_cast<uintptr_t>(address);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD)
            continue;
        const uintptr_t start = info->dlpi_addr + header.p_vaddr;
        if (target >= start && target - start < header.p_memsz)
            return true;
    }
    return false;
}

bool ObjectNeedsFftw(const dl_phdr_info* info)
{
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        if (info->dlpi_phdr[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
    }
    if (!dynamic)
        return false;
    uintptr_t strings = 0;
    uint64_t stringsSize = 0;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_STRTAB)
            strings = entry->d_un.d_ptr;
        else if (entry->d_tag == DT_STRSZ)
            stringsSize = entry->d_un.d_val;
    }
    if (strings == 0 || stringsSize == 0)
        return false;
    // The loader rewrites the address in place for most objects; where the dynamic section
    // is read-only (the vDSO) it is still relative to the object.
    if (strings < info->dlpi_addr)
        strings += info->dlpi_addr;
    const char* table = reinterpret_cast<const char*>(strings);
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag != DT_NEEDED || entry->d_un.d_val >= stringsSize)
            continue;
        const std::string_view name(table + entry->d_un.d_val,
                                    strnlen(table + entry->d_un.d_val, stringsSize - entry->d_un.d_val));
        if (name.rfind("libfftw3f.so", 0) == 0)
            return true;
    }
    return false;
}

bool AnotherModuleUsesFftw()
{
    OtherUserSearch search;
    search.ownCode = reinterpret_cast<const void*>(&AnotherModuleUsesFftw);
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* state = static_cast<OtherUserSearch*>(data);
            if (!ObjectHoldsAddress(info, state->ownCode) && ObjectNeedsFftw(info)) {
                state->found = true;
                return 1;
            }
            return 0;
        },
        &search);
    return search.found;
}

PlanTable::~PlanTable()
{
    std::lock_guard<std::mutex> lock(mutex);
    gPlanTableGone.store(true, std::memory_order_release);
    for (auto& [size, entry] : plans) {
        fftwf_destroy_plan(entry.forward);
        fftwf_destroy_plan(entry.inverse);
    }
    plans.clear();
    if (!AnotherModuleUsesFftw())
        fftwf_cleanup();
}

// Measuring every size costs the first instance of a process most of a second. The build
// measures the sizes once and leaves FFTW's record of the results (its wisdom) beside the
// library that carries this code; the first plan of the process reads it, and the planner
// then finds the measured algorithms without measuring again. Sizes the file does not know,
// or a file written on another machine, are measured as before. Called under the table lock.
void ReadWisdomBesideModule(PlanTable& table)
{
    if (table.wisdomRead)
        return;
    table.wisdomRead = true;
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ReadWisdomBesideModule), &info) == 0 || info.dli_fname == nullptr)
        return;
    std::string path(info.dli_fname);
    const std::size_t slash = path.rfind('/');
    path = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kFftWisdomFileName;
    if (FILE* file = std::fopen(path.c_str(), "r")) {
        fftwf_import_wisdom_from_file(file);
        std::fclose(file);
    }
}

Plans GetPlans(uint64_t size)
{
    // Once the table is gone (the module is being unloaded or the process is ending) no
    // plan can be handed out any more.
    if (gPlanTableGone.load(std::memory_order_acquire))
        VOLMANE_THROW("FFT plans are no longer available: the module is shutting down");
    PlanTable& table = GetPlanTable();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.plans.find(size);
    if (found != table.plans.end())
        return found->second;
    ReadWisdomBesideModule(table);

    const int n = static_cast<int>(size);
    float* real = fftwf_alloc_real(size);
    fftwf_complex* spectrum = fftwf_alloc_complex(size / 2 + 1);
    if (!real || !spectrum) {
        fftwf_free(real);
        fftwf_free(spectrum);
        throw std::bad_alloc();
    }
    Plans plans;
    const unsigned flags = size <= kLargestMeasuredSize ? FFTW_MEASURE : FFTW_ESTIMATE;
    plans.forward = fftwf_plan_dft_r2c_1d(n, real, spectrum, flags);
    plans.inverse = fftwf_plan_dft_c2r_1d(n, spectrum, real, flags);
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

bool FFTWorkspace::WriteWisdom(const std::string& inPath)
{
    for (uint64_t size = 2; size <= kLargestMeasuredSize; size *= 2)
        GetPlans(size);
    std::lock_guard<std::mutex> lock(GetPlanTable().mutex);
    return fftwf_export_wisdom_to_filename(inPath.c_str()) != 0;
}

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
