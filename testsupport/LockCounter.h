#pragma once
// Replaces the POSIX lock and wait functions of a test executable so that a test can count the
// locks and waits its own thread takes while it counts allocations (AllocationCounter.h): a
// real-time path must take none. Include it in exactly one source file of the executable, after
// AllocationCounter.h. Shared libraries loaded into the process bind to these definitions too;
// each call is passed on to the C library's own function (found once, as AllocationCounter.h
// finds the allocation functions).
//
// Not for ThreadSanitizer builds: the sanitizer must see every lock itself.
//
//     testsupport::ScopedAllocationCounter counter;
//     testsupport::tLockCount = 0;
//     engine.Process(block);
//     EXPECT_EQ(testsupport::tLockCount, 0);
#include "testsupport/AllocationCounter.h"

#include <pthread.h>
#include <semaphore.h>
#include <time.h>

#include <atomic>

namespace testsupport {

inline thread_local long tLockCount = 0;

} // namespace testsupport

#define TESTSUPPORT_COUNTED_LOCK(Name, Parameters, Arguments)                                        \
    extern "C" int Name Parameters                                                                   \
    {                                                                                                \
        using Function = int(*) Parameters;                                                          \
        static std::atomic<Function> sNext{nullptr};                                                 \
        if (testsupport::tCountAllocations)                                                          \
            ++testsupport::tLockCount;                                                               \
        return testsupport::detail::Next(sNext, #Name) Arguments;                                    \
    }

TESTSUPPORT_COUNTED_LOCK(pthread_mutex_lock, (pthread_mutex_t * inMutex), (inMutex))
TESTSUPPORT_COUNTED_LOCK(pthread_mutex_trylock, (pthread_mutex_t * inMutex), (inMutex))
TESTSUPPORT_COUNTED_LOCK(pthread_mutex_timedlock, (pthread_mutex_t * inMutex, const timespec* inTime), (inMutex, inTime))
TESTSUPPORT_COUNTED_LOCK(pthread_rwlock_rdlock, (pthread_rwlock_t * inLock), (inLock))
TESTSUPPORT_COUNTED_LOCK(pthread_rwlock_wrlock, (pthread_rwlock_t * inLock), (inLock))
TESTSUPPORT_COUNTED_LOCK(pthread_spin_lock, (pthread_spinlock_t * inLock), (inLock))
TESTSUPPORT_COUNTED_LOCK(pthread_cond_wait, (pthread_cond_t * inCondition, pthread_mutex_t* inMutex), (inCondition, inMutex))
TESTSUPPORT_COUNTED_LOCK(pthread_cond_timedwait,
                         (pthread_cond_t * inCondition, pthread_mutex_t* inMutex, const timespec* inTime),
                         (inCondition, inMutex, inTime))
TESTSUPPORT_COUNTED_LOCK(sem_wait, (sem_t * inSemaphore), (inSemaphore))

#undef TESTSUPPORT_COUNTED_LOCK
