#include "ui/StopRequests.h"

#include <utility>

#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QWidget>

#include "platform/Platform.h"

namespace vorn {

void CloseOnStopRequest(QWidget& window) {
    for (int i = 0; i < 8; ++i) { // boxes seldom nest deeper than two
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr || modal == &window)
            break;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    window.close();
    QCoreApplication::quit();
}

StopRequestFilter::StopRequestFilter(std::function<void()> stop) : stop_(std::move(stop)) {}

namespace {

// Whether `window` is the native window of one of the program's top-level
// widgets on screen. Windows of the toolkit's own (hidden helpers) are left to
// it; no widget gets a native window made by asking.
bool ShownTopLevelWindow(std::uintptr_t window) {
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (const QWidget* widget : widgets) {
        if (widget->isVisible() && static_cast<std::uintptr_t>(widget->internalWinId()) == window)
            return true;
    }
    return false;
}

} // namespace

bool StopRequestFilter::nativeEventFilter(const QByteArray& eventType, void* message,
                                          qintptr* result) {
    if (eventType != "windows_generic_MSG")
        return false;
    const platform::StopMessage stop = platform::ReadStopMessage(message);
    switch (stop.kind) {
    case platform::StopMessage::Kind::None:
        return false;
    case platform::StopMessage::Kind::CloseWindow: {
        // From outside when posted (taskkill): the toolkit's event dispatcher
        // offers each message it takes from the queue to the filters first,
        // with no result to give. Or sent by another program. The window's own
        // default handling sends one for the user's close box, Alt+F4 and the
        // window menu: that one stays the toolkit's, as on other systems (a box
        // closes as with Escape, a window a box blocks stays open).
        const bool fromOutside = result == nullptr || stop.sentFromElsewhere;
        if (!fromOutside || !ShownTopLevelWindow(stop.window))
            return false;
        stop_();
        if (result)
            *result = 0;
        return true;
    }
    case platform::StopMessage::Kind::QueryEndSession:
        if (!result)
            return false;
        *result = 1; // TRUE: the session may end
        return true;
    case platform::StopMessage::Kind::EndSession:
        stop_();
        if (result)
            *result = 0;
        return true;
    }
    return false;
}

} // namespace vorn
