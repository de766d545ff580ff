// The stop deadline, the same on every system: a thread that sleeps and then
// ends the process.
#include "platform/Platform.h"

#include <atomic>
#include <system_error>
#include <thread>

namespace vorn::platform {

bool ExitWithin(std::chrono::milliseconds bound) {
    static std::atomic<bool> started{false};
    if (started.exchange(true))
        return true;
    try {
        std::thread([bound] {
            std::this_thread::sleep_for(bound);
            ExitNow(0);
        }).detach();
    } catch (const std::system_error&) {
        started.store(false); // the next request tries again
        return false;
    }
    return true;
}

} // namespace vorn::platform
