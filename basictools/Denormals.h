#pragma once
// Flushes denormals to zero (FTZ and DAZ of the SSE control register) on the calling thread for
// the lifetime of the object and restores the thread's previous mode afterwards, whatever it
// was: a host thread that keeps denormals, or flushes them itself, finds its mode unchanged.
// Every block of audio work that may run on a thread its caller did not set up puts one around
// itself; nested guards are harmless.
#include <xmmintrin.h>

namespace Volmane {

class ScopedFlushDenormals {
public:
    static constexpr unsigned int kFlushToZero = 0x8000u;     // FTZ
    static constexpr unsigned int kDenormalsAreZero = 0x0040u; // DAZ

    ScopedFlushDenormals() noexcept : mSaved(_mm_getcsr()) { _mm_setcsr(mSaved | kFlushToZero | kDenormalsAreZero); }
    ~ScopedFlushDenormals() { _mm_setcsr(mSaved); }
    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
    unsigned int mSaved;
};

} // namespace Volmane
