#pragma once
// Counts the C allocator's calls (malloc, calloc, realloc, aligned_alloc) a thread makes while
// it counts allocations (AllocationCounter.h): a real-time path must make none. Include it in
// exactly one source file of a test executable, with AllocationCounter.h. Shared libraries
// loaded into the process bind to these definitions too; glibc's own functions do the work.
//
// Sanitizer builds keep their own allocator: there the C allocator is not counted and
// tMallocCount stays 0.
#include "testsupport/AllocationCounter.h"

#include <cstddef>

namespace testsupport {

inline thread_local long tMallocCount = 0;

} // namespace testsupport

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* malloc(size_t inSize)
{
    if (testsupport::tCountAllocations)
        ++testsupport::tMallocCount;
    return __libc_malloc(inSize);
}
void* calloc(size_t inCount, size_t inSize)
{
    if (testsupport::tCountAllocations)
        ++testsupport::tMallocCount;
    return __libc_calloc(inCount, inSize);
}
void* realloc(void* inPointer, size_t inSize)
{
    if (testsupport::tCountAllocations)
        ++testsupport::tMallocCount;
    return __libc_realloc(inPointer, inSize);
}
void* aligned_alloc(size_t inAlignment, size_t inSize)
{
    if (testsupport::tCountAllocations)
        ++testsupport::tMallocCount;
    return __libc_memalign(inAlignment, inSize);
}
}
#endif
