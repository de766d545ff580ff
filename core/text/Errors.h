// Exceptions of the program. Errors travel as exceptions: the window turns the
// ones that escape a handler into the standard error report. A branch visit,
// on a worker thread, hands back the text of what it raised as its result
// instead (BranchVisitor.h), and the sweep shows it at the branch's turn: a
// connection failure in its box, any other error as the one that ends the
// sweep.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vorn {

// Base of every error the program raises itself. what() is the user-facing text.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A configuration file that exists but cannot be read.
// Text: Unable to open file "<path>": <system description>
class FileOpenError : public Error {
  public:
    using Error::Error;
};

// Anything the database layer reports: the client library missing, the
// server refusing, a statement failing.
class DatabaseError : public Error {
  public:
    using Error::Error;
    // A failure the client reported, with the error codes of its status
    // vector (Firebird's gds codes, isc_arg_gds), outermost first.
    DatabaseError(const std::string& text, std::vector<std::intptr_t> gdsCodes)
        : Error(text),
          gdsCodes_(std::make_shared<const std::vector<std::intptr_t>>(std::move(gdsCodes))) {}

    // Empty for an error of the layer's own (no library, a setting that
    // cannot be sent, a value that is no number). Shared, so that copying
    // the error cannot throw.
    [[nodiscard]] const std::vector<std::intptr_t>& GdsCodes() const noexcept {
        static const std::vector<std::intptr_t> none;
        return gdsCodes_ ? *gdsCodes_ : none;
    }

  private:
    std::shared_ptr<const std::vector<std::intptr_t>> gdsCodes_;
};

// The text an error shows the user: what() of a standard exception, and
// "Unknown error" for anything else thrown.
[[nodiscard]] std::string MessageOf(const std::exception_ptr& error);

} // namespace vorn
