// Clang's thread-safety analysis (-Wthread-safety): which mutex guards which
// member, checked at compile time. Empty under other compilers. std::mutex is
// not annotated in libstdc++, so the members are guarded by Mutex, and locked
// by MutexLock, which the analysis follows.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define VORN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VORN_THREAD_ANNOTATION(x)
#endif

#define VORN_CAPABILITY(x) VORN_THREAD_ANNOTATION(capability(x))
#define VORN_SCOPED_CAPABILITY VORN_THREAD_ANNOTATION(scoped_lockable)
#define VORN_GUARDED_BY(x) VORN_THREAD_ANNOTATION(guarded_by(x))
#define VORN_ACQUIRE(...) VORN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VORN_RELEASE(...) VORN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VORN_EXCLUDES(...) VORN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define VORN_REQUIRES(...) VORN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))

namespace vorn {

// A std::mutex the analysis knows as a capability.
class VORN_CAPABILITY("mutex") Mutex {
  public:
    void lock() VORN_ACQUIRE() { mutex_.lock(); }
    void unlock() VORN_RELEASE() { mutex_.unlock(); }

  private:
    friend class MutexLock;
    std::mutex mutex_;
};

// Holds a Mutex for its scope, as std::unique_lock does; a condition variable
// waits through it.
class VORN_SCOPED_CAPABILITY MutexLock {
  public:
    explicit MutexLock(Mutex& mutex) VORN_ACQUIRE(mutex) : lock_(mutex.mutex_) {}
    ~MutexLock() VORN_RELEASE() {}
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // Releases the mutex while waiting on `condition`, and holds it again on
    // return (spuriously woken or not). The analysis sees it held throughout,
    // which is what the caller may rely on.
    std::cv_status WaitUntil(std::condition_variable& condition,
                             std::chrono::steady_clock::time_point deadline) {
        return condition.wait_until(lock_, deadline);
    }

  private:
    std::unique_lock<std::mutex> lock_;
};

} // namespace vorn
