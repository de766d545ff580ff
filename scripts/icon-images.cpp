// Writes the application icon as PNG files of the given sizes, from the same
// drawing the program uses for its window icon (ui/DoorIcon.cpp).
//   icon-images <folder> <size>...   writes <folder>/icon-<size>.png
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QGuiApplication>

#include "ui/DoorIcon.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: icon-images <folder> <size>...\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString path = folder.filePath(QStringLiteral("icon-%1.png").arg(size));
        if (size <= 0 || !vorn::ApplicationIconImage(size).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
