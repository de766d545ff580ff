// The start-up floor for the stock window: a bare Qt Widgets program that
// shows an empty window of the same client size and title, and nothing else.
// With --label it shows one line of text in it too: the same floor plus what
// any window that draws text pays for loading fonts.
#include <cstring>

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Estoque nas Filiais"));
    window.setFixedSize(710, 281);
    if (argc > 1 && std::strcmp(argv[1], "--label") == 0)
        new QLabel(QStringLiteral("Estoque nas filiais"), &window);
    window.show();
    return app.exec();
}
