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
    case platform::StopMessage::Kind::CloseWindow:
        if (!ShownTopLevelWindow(stop.window))
            return false;
        stop_();
        *result = 0;
        return true;
    case platform::StopMessage::Kind::QueryEndSession:
        *result = 1; // TRUE: the session may end
        return true;
    case platform::StopMessage::Kind::EndSession:
        stop_();
        *result = 0;
        return true;
    }
    return false;
}

} // namespace vorn
