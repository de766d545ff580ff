#include "ui/ErrorReport.h"

#include <exception>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include "core/text/Errors.h"
#include "platform/Platform.h"

namespace vorn {

void SetApplicationTitle(const QString& title) {
    // The application name, not the display name: Qt appends a display name
    // to every window caption on X11 and Windows, and the window's caption
    // must stay exactly as designed.
    QCoreApplication::setApplicationName(title);
}

QString ApplicationTitle() {
    return QCoreApplication::applicationName();
}

QString StandardErrorReportText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    text += QStringLiteral(
        "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program.");
    return text;
}

void ShowStandardErrorReport(const QString& message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), StandardErrorReportText(message),
                    QMessageBox::Ok | QMessageBox::Abort);
    box.setObjectName(QLatin1String(kStandardErrorReportName));
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape and the close box must never kill the program.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    if (box.clickedButton() == box.button(QMessageBox::Abort)) {
        // Killing the program means no destructors and no further events: the
        // state may be inconsistent, which is why the user was asked.
        platform::ExitNow(0);
    }
}

void RunGuarded(const std::function<void()>& handler) noexcept {
    QString message;
    try {
        handler();
        return;
    } catch (...) {
        message = QString::fromStdString(MessageOf(std::current_exception()));
    }
    try {
        ShowStandardErrorReport(message);
    } catch (...) {
        // Nothing is left to report a failure of the report with.
    }
}

void ShowConnectionErrorBox(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    box.setObjectName(QLatin1String(kConnectionErrorBoxName));
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace vorn
