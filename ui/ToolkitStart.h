// The toolkit's process-wide set-up around the program's start: its messages
// while it starts, and how assistive tools see the stock window.
#pragma once

namespace vorn {

// From now on the toolkit's messages are held back while it starts: when it
// cannot start (no display), one line on standard error says so instead of
// its several, and the program ends with code 1 rather than the toolkit's
// abort and core dump. When the display goes away later, the toolkit says so
// and calls exit(), whose exit handlers would wait, spinning, for a connect
// stuck on a server that never answers (the Firebird client's, for minutes):
// the program ends at once instead, with code 1, as with any exit the toolkit
// forces. Call before the QApplication is made.
void HoldToolkitMessages();

// The toolkit has started: the messages held meanwhile are passed on, and
// every later one as it comes.
void ToolkitStarted();

// Assistive tools see the stock window as a window (a frame), not as the
// filler role a plain widget gets. Once, before the window is made.
void InstallAccessibleWindowFactory();

} // namespace vorn
