#include "core/ExitNow.h"

#include <cstdio>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VORN_LEAK_CHECK 1
#endif
#endif
#if !defined(VORN_LEAK_CHECK) && defined(__SANITIZE_ADDRESS__)
#define VORN_LEAK_CHECK 1
#endif
#if defined(VORN_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace vorn {

void ExitNow(int code) {
    std::fflush(nullptr);
#if defined(VORN_LEAK_CHECK)
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}

} // namespace vorn
