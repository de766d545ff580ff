// The program's way out when a normal exit is not safe: while branch visits
// are still running on their worker threads (a closed window abandons them;
// one may be stuck in the operating system's connect for minutes), where the
// static destructors, the client library's among them, would run under those
// threads' feet; and for the error report's Abort, whose state may be broken.
#pragma once

namespace vorn {

// Ends the process at once with `code`: the standard streams are flushed, no
// destructor or exit handler runs. That includes LeakSanitizer's exit-time
// check in sanitizer builds: with attachments half made on other threads it
// reports the client library's state as leaked (or its tracer crashes), so
// this path is left out of it; every normal exit keeps it.
[[noreturn]] void ExitNow(int code);

} // namespace vorn
