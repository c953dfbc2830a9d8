#pragma once
// Engine blocks run with denormals flushed to zero (FTZ and DAZ of the SSE control register).
// The thread's own mode is saved before the block and restored after it, whatever it was: a
// host thread that keeps denormals, or flushes them itself, finds its mode unchanged.
#include <xmmintrin.h>

namespace Volmane::WrapperLib {

class ScopedFlushDenormals {
public:
    static constexpr unsigned kFlushToZero = 0x8000; // FTZ
    static constexpr unsigned kDenormalsAreZero = 0x0040; // DAZ

    ScopedFlushDenormals() noexcept : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned mSaved;
};

} // namespace Volmane::WrapperLib
