#pragma once
// Flushes denormals to zero (FTZ and DAZ) on the calling thread for the lifetime of the object
// and restores the previous mode afterwards. Engine entry points that may run on a thread not
// already set up by the caller put one around their block.

#include <xmmintrin.h>

namespace Volmane::dsplibv1 {

class ScopedFlushDenormals {
public:
    static constexpr unsigned int kFlushToZero = 0x8000u;     // FTZ
    static constexpr unsigned int kDenormalsAreZero = 0x0040u; // DAZ

    ScopedFlushDenormals() noexcept : mSaved(_mm_getcsr()) {
        _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero);
    }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned int mSaved;
};

} // namespace Volmane::dsplibv1
