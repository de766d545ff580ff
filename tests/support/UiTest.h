// Shared by the widget tests: the set-up that runs them headless at a fixed
// 96 pixels per inch, and a helper that answers the next modal message box.
// Free of Qt Test, which the Windows toolkit leaves out (UiTestMain.h has
// the Qt Test main).
#pragma once

#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

namespace vorn::test {

// One of a window's components, found by the name the layout gives it.
template <typename T> T& WindowComponent(QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string("the window has no component ") + name);
    return *found;
}

// Offscreen unless the caller chose a platform; one logical pixel per device
// pixel and 96 dpi fonts, so that sizes and fonts are those of the design.
inline void PrepareUiTestEnvironment() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qunsetenv("QT_SCALE_FACTOR");
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qputenv("QT_FONT_DPI", "96");
}

// What a message box showed when it was answered.
struct BoxSeen {
    bool seen = false;
    QString objectName;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QPointer<QWidget> parent;
    bool modal = false;
};

inline BoxSeen DescribeBox(const QMessageBox* box) {
    BoxSeen seen;
    seen.seen = true;
    seen.objectName = box->objectName();
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.parent = box->parentWidget();
    seen.modal = box->isModal();
    return seen;
}

// Answers the next modal message box while it lives: waits (inside whatever
// event loop runs next, the box's own included) for one, records it in `seen`
// and lets `act` dismiss it. Destroying the answerer stops the waiting, so a
// box shown later by another test is not taken for this one.
class MessageBoxAnswerer {
  public:
    explicit MessageBoxAnswerer(std::function<void(QMessageBox*)> act, int timeoutMs = 5000)
        : act_(std::move(act)) {
        clock_.start();
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this, timeoutMs] { Poll(timeoutMs); });
        timer_.start();
    }
    MessageBoxAnswerer(const MessageBoxAnswerer&) = delete;
    MessageBoxAnswerer& operator=(const MessageBoxAnswerer&) = delete;

    // Clicks `button` of the next message box.
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button)
        : MessageBoxAnswerer([button](QMessageBox* box) {
              if (QAbstractButton* b = box->button(button))
                  b->click();
              else
                  box->reject(); // the button is missing: the test will say so
          }) {}

    BoxSeen seen;

  private:
    void Poll(int timeoutMs) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            if (clock_.elapsed() > timeoutMs)
                timer_.stop();
            return;
        }
        timer_.stop();
        seen = DescribeBox(box);
        act_(box);
    }

    std::function<void(QMessageBox*)> act_;
    QTimer timer_;
    QElapsedTimer clock_;
};

// Answers every modal message box shown while it lives, in the order shown:
// records each in `seen` and lets `act` (given the box and its index) dismiss
// it. For runs that show several boxes, or an unknown number of them.
class EveryMessageBoxAnswerer {
  public:
    explicit EveryMessageBoxAnswerer(std::function<void(QMessageBox*, int)> act)
        : act_(std::move(act)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    EveryMessageBoxAnswerer(const EveryMessageBoxAnswerer&) = delete;
    EveryMessageBoxAnswerer& operator=(const EveryMessageBoxAnswerer&) = delete;

    std::vector<BoxSeen> seen;

  private:
    void Poll() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A box that `act` left open is answered once, not at every tick.
        if (!box || !box->isVisible() || box == answered_)
            return;
        answered_ = box;
        seen.push_back(DescribeBox(box));
        act_(box, static_cast<int>(seen.size()) - 1);
    }

    std::function<void(QMessageBox*, int)> act_;
    QPointer<QMessageBox> answered_;
    QTimer timer_;
};

} // namespace vorn::test
