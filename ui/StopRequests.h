// Requests from outside to stop the program, from wherever the system sends
// them, all taking one path: the window closes as with its close box, any box
// open over it is dismissed, and the program ends with exit code 0, within
// kStopBound of the request whatever holds the close up. On Linux they are
// signals (the program reads them from platform::InterceptStopSignals'
// descriptor); on Windows window messages, caught here before the toolkit
// sees them.
#pragma once

#include <chrono>
#include <functional>

#include <QAbstractNativeEventFilter>

class QWidget;

namespace vorn {

// How long a stop request leaves the program: the gentle close has until
// then, and what is still running is then ended at once (the stop deadline,
// platform::PrepareStopDeadline), exit code 0. The close and the normal exit take
// well under half of it, but closing a window can wait on the display without
// end (a frozen remote X session), as can the toolkit's start-up on a session
// bus; what is left of the second is the process's own end. (In a sanitizer
// build a slow close may thus skip the exit-time leak scan; every other exit
// keeps it.)
inline constexpr std::chrono::milliseconds kStopBound{750};

// Closes `window` the way its close box does: the sweep ends, showing nothing
// more, and visits still running are abandoned to finish unseen (the program's
// exit waits for them only briefly). A box open over the window runs an
// event loop of its own and would keep the program waiting for a click; it is
// dismissed first, as with Escape (the error report's Abort is never chosen
// this way). Quitting afterwards ends the application even when another
// top-level window is still shown. Safe to call again.
void CloseOnStopRequest(QWidget& window);

// Turns the system's window messages that ask the program to stop into
// `stop`, called at once, on the user-interface thread:
// - WM_CLOSE from outside (posted, as taskkill without /F does to each
//   top-level window, or sent by another program) to one of the program's
//   shown top-level windows, the main window or a box open over it. The
//   toolkit itself would drop one for a window a modal box blocks, and close
//   a box alone as if its close box had been clicked. The user's own close
//   box and Alt+F4 stay the toolkit's;
// - WM_ENDSESSION when the session ends (log-off, shut-down): the system may
//   end the process as soon as the message is answered;
// and answers WM_QUERYENDSESSION with TRUE: the program holds nothing that a
// log-off could lose. Other messages, and other systems' events, pass.
class StopRequestFilter : public QAbstractNativeEventFilter {
  public:
    explicit StopRequestFilter(std::function<void()> stop);

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

  private:
    std::function<void()> stop_;
};

} // namespace vorn
