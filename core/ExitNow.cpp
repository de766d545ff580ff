/*
 * Flushes open output streams first, because _Exit need not do so.
 */
#include "core/ExitNow.h"

#include <cstdio>
#include <cstdlib>

namespace vorn {

void ExitNow(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace vorn
