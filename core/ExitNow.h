// The program's way out while branch visits are still running on their
// worker threads (a closed window abandons them; one may be stuck in the
// operating system's connect for minutes). A normal exit would run the static
// destructors, the client library's among them, under those threads' feet.
#pragma once

namespace vorn {

// Ends the process at once with `code`: the standard streams are flushed, no
// destructor or exit handler runs. Under LeakSanitizer its leak check runs
// first, as at a normal exit; threads still running hold their memory on their
// stacks, where the check finds it.
[[noreturn]] void ExitNow(int code);

} // namespace vorn
