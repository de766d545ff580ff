// Exceptions of the program. Errors travel as exceptions: the window turns the
// ones that escape a handler into the standard error report. A branch visit,
// on a worker thread, hands back the text of what it raised as its result
// instead (BranchVisitor.h), and the sweep shows it at the branch's turn: a
// connection failure in its box, any other error as the one that ends the
// sweep.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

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
};

// The text an error shows the user: what() of a standard exception, and
// "Unknown error" for anything else thrown.
[[nodiscard]] std::string MessageOf(const std::exception_ptr& error);

} // namespace vorn
