// The message a Firebird-layer call fails with, for the tests of the layer on
// either system.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/text/Errors.h"

namespace vorn::test {

// The message of the DatabaseError that `action` raises; a test failure when
// it raises none.
inline std::string DatabaseErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const DatabaseError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no DatabaseError raised";
    return {};
}

} // namespace vorn::test
