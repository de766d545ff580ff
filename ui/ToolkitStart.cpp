/*
 * Takes over the toolkit's message handler and gives the stock window its accessible role.
 * HoldToolkitMessages must come first, as it stores the previous handler that ToolkitMessage and
 * ToolkitStarted forward to. Until ToolkitStarted, a fatal message ends the process and others
 * queue; the state they share is guarded by one mutex.
 */
#include "ui/ToolkitStart.h"

#include <cstdio>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QString>
#include <QWidget>
#include <QtGlobal>

#include "platform/Platform.h"
#include "platform/ThreadSafety.h"

namespace vorn {
namespace {

// Owns copies of the category and text, since a QMessageLogContext only points at its strings;
// file, line and function are not kept.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
Mutex heldMutex; // the toolkit's threads may speak while it starts
QtMessageHandler passOn VORN_GUARDED_BY(heldMutex) = nullptr;
bool toolkitStarting VORN_GUARDED_BY(heldMutex) = true;
std::vector<HeldMessage> heldMessages VORN_GUARDED_BY(heldMutex);

// With QT_QPA_PLATFORM=wayland the reason names "wayland"; unset, or starting with "xcb", it
// depends on DISPLAY.
QString MissingDisplayLine() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    QString reason;
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        reason = QStringLiteral("the window system \"%1\" cannot be started").arg(platform);
    else if (qEnvironmentVariableIsEmpty("DISPLAY"))
        reason = QStringLiteral("DISPLAY is not set");
    else
        reason = QStringLiteral("the X display \"%1\" cannot be opened")
                     .arg(qEnvironmentVariable("DISPLAY"));
    return QStringLiteral("Vorn_Estoque: no display to show the window on (%1)").arg(reason);
}

void ToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    QtMessageHandler next = nullptr;
    {
        // Released before the forwarding call below, so a handler that itself logs can re-enter
        // here.
        const MutexLock lock(heldMutex);
        next = passOn;
        if (toolkitStarting) {
            if (type != QtFatalMsg) {
                heldMessages.push_back({type, context.category ? context.category : "", text});
                return;
            }
            // A closed standard error changes nothing: the exit code tells.
            std::fprintf(stderr, "%s\n", MissingDisplayLine().toLocal8Bit().constData());
            platform::ExitNow(1);
        }
    }
    next(type, context, text);
    // The toolkit's own words just before its exit() on a lost X display.
    if (type == QtWarningMsg && text.startsWith(QLatin1String("The X11 connection broke")))
        platform::ExitNow(1);
}

QAccessibleInterface* WindowAccessible(const QString& className, QObject* object) {
    if (className == QLatin1String("TfrmEstoqueFiliais") && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    // Null leaves the object to Qt's other accessibility factories.
    return nullptr;
}

} // namespace

void HoldToolkitMessages() {
    const MutexLock lock(heldMutex);
    // Under the lock, so a message arriving at once on another thread waits until passOn is set.
    passOn = qInstallMessageHandler(&ToolkitMessage);
}

void ToolkitStarted() {
    const MutexLock lock(heldMutex);
    toolkitStarting = false;
    // Replayed in arrival order with the lock held, so another thread's new message follows them.
    for (const HeldMessage& held : heldMessages)
        passOn(held.type, QMessageLogContext(nullptr, 0, nullptr, held.category.c_str()),
               held.text);
    heldMessages.clear();
}

void InstallAccessibleWindowFactory() {
    QAccessible::installFactory(&WindowAccessible);
}

} // namespace vorn
