// Running short of memory for real: a death test's child limits its own
// address space (RLIMIT_AS) to what it maps already plus some headroom, so
// that the next large allocation or thread stack fails as it would on a
// machine out of memory. Linux only, and not under a sanitizer: their
// allocators end the process instead of failing an allocation.
#pragma once

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#if defined(__has_feature)
#if !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer) &&                       \
    !__has_feature(memory_sanitizer)
#define VORN_CAN_LIMIT_ADDRESS_SPACE 1
#endif
#else
#define VORN_CAN_LIMIT_ADDRESS_SPACE 1
#endif
#endif

#ifdef VORN_CAN_LIMIT_ADDRESS_SPACE

#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

namespace vorn::test {

// The size a new thread's stack has by default.
inline std::size_t DefaultThreadStack() {
    pthread_attr_t attributes;
    std::size_t size = 0;
    if (pthread_getattr_default_np(&attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    return size;
}

// From now on this process may map `headroom` bytes more than it does now;
// false when the limit could not be set. Every thread allocates from the one
// main arena, so that a thread's first allocation does not reserve an arena
// of its own (64 MiB) out of the headroom.
inline bool LimitAddressSpace(std::size_t headroom) {
    mallopt(M_ARENA_MAX, 1);
    std::size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    if (pages == 0)
        return false;
    const rlim_t limit =
        static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + headroom;
    const rlimit value{limit, limit};
    return setrlimit(RLIMIT_AS, &value) == 0;
}

} // namespace vorn::test

#endif
