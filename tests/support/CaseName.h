// Names a parameterised case after its description, so that a failure and the
// CTest list say which row of a table it is.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace vorn::test {

struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name;
        for (const char c : std::string_view(info.param.description)) {
            const bool alnum =
                (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            name += alnum ? c : '_';
        }
        return name + "_" + std::to_string(info.index);
    }
};

// Prints a case as its description instead of its bytes. Test files bring it
// in with `using test::PrintTo;` beside their case structs, where GoogleTest
// looks for it.
template <class Case>
requires requires(const Case& c) {
    c.description;
}
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.description;
}

} // namespace vorn::test
