// The floor for the stock window: a bare Qt Widgets program that shows an
// empty window of the same client size and title, and nothing else. With
// --label it shows one line of text in it too: the same floor plus what any
// window that draws text pays for loading fonts. With --f1 it closes on F1
// and then ends as a plain Qt program does, the floor for closing the window.
#include <cstring>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QWidget>

namespace {

class BareWindow : public QWidget {
  public:
    explicit BareWindow(bool closeOnF1) : closeOnF1_(closeOnF1) {}

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (closeOnF1_ && event->key() == Qt::Key_F1)
            close();
        else
            QWidget::keyPressEvent(event);
    }

  private:
    bool closeOnF1_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    bool label = false;
    bool closeOnF1 = false;
    for (int i = 1; i < argc; ++i) {
        label = label || std::strcmp(argv[i], "--label") == 0;
        closeOnF1 = closeOnF1 || std::strcmp(argv[i], "--f1") == 0;
    }
    BareWindow window(closeOnF1);
    window.setWindowTitle(QStringLiteral("Estoque nas Filiais"));
    window.setFixedSize(710, 281);
    if (label)
        new QLabel(QStringLiteral("Estoque nas filiais"), &window);
    window.show();
    return app.exec();
}
