// The stop deadline, the same on every system: a watchdog thread made at
// start-up that waits for the first stop request, then ends the process.
#include "platform/Platform.h"

#include <condition_variable>
#include <system_error>
#include <thread>

#include "platform/ThreadSafety.h"

namespace vorn::platform {
namespace {

struct Deadline {
    Mutex mutex;
    std::condition_variable requested;
    bool prepared VORN_GUARDED_BY(mutex) = false;
    bool started VORN_GUARDED_BY(mutex) = false;
};

// Never destroyed: the watchdog waits on it until the process ends.
Deadline& TheDeadline() {
    static Deadline* const deadline = new Deadline;
    return *deadline;
}

} // namespace

std::string PrepareStopDeadline(std::chrono::milliseconds bound) {
    Deadline& deadline = TheDeadline();
    const MutexLock lock(deadline.mutex);
    if (deadline.prepared)
        return {};
    try {
        std::thread([bound, &deadline] {
            {
                MutexLock waiting(deadline.mutex);
                while (!deadline.started)
                    (void)waiting.WaitUntil(deadline.requested,
                                            std::chrono::steady_clock::time_point::max());
            }
            std::this_thread::sleep_for(bound);
            ExitNow(0);
        }).detach();
    } catch (const std::system_error& error) {
        return error.what();
    }
    deadline.prepared = true;
    return {};
}

void StartStopDeadline() {
    Deadline& deadline = TheDeadline();
    const MutexLock lock(deadline.mutex);
    deadline.started = true;
    deadline.requested.notify_all();
}

} // namespace vorn::platform
