// The two ways a failure reaches the user: the application's standard error
// report, for any error that escapes an event handler, and the connection
// error box the sweep shows for a branch it cannot reach.
#pragma once

#include <functional>

#include <QString>

class QWidget;

namespace vorn {

// Object names of the two boxes, so that tests and accessibility tools can
// tell them from other message boxes.
inline constexpr char kStandardErrorReportName[] = "StandardErrorReport";
inline constexpr char kConnectionErrorBoxName[] = "ConnectionErrorBox";

// The application title: the standard error report's caption and the name
// the windowing system knows the application by. Set by the window's creation
// handler; until then it is the executable's name without extension.
void SetApplicationTitle(const QString& title);
[[nodiscard]] QString ApplicationTitle();

// The report's text: the message, a full stop when it does not already end
// with one, two line breaks and the two lines about the buttons.
[[nodiscard]] QString StandardErrorReportText(const QString& message);

// Shows the report as a modal box with an error icon, the application title as
// caption and the buttons OK and Abort. OK returns; Abort ends the process at
// once with exit code 0 (no cleanup, no further events).
void ShowStandardErrorReport(const QString& message);

// Runs an event handler; an exception that leaves it is shown by the standard
// error report instead of reaching the event loop.
void RunGuarded(const std::function<void()>& handler) noexcept;

// The connection error box: modal, error icon, caption "Error", one OK
// button, `text` shown as given. Returns when dismissed, whichever way.
void ShowConnectionErrorBox(QWidget* parent, const QString& text);

} // namespace vorn
