// Draws the program's pictures once, as the PNG files the program carries
// (resources/icons/, compiled in by ui/CMakeLists.txt): the open door of the
// close button at 16 x 16 logical pixels for 1x, 1.5x, 2x and 3x densities,
// with the greyed copy a disabled button shows, and the application icon at
// the sizes the windows carry and at 256 pixels for desktops.
// scripts/make-icons runs it; commit what it writes.
//   icon-images <folder>
#include <cmath>
#include <cstdio>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

constexpr int kDoorSize = 16;

// Drawn in a 16-unit grid: shapes sit on whole units and outlines on half
// units, so that at whole scale factors every edge falls on a pixel border.
void PaintDoor(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);

    const QColor frameColor(0x5b, 0x3a, 0x1a);
    const QColor daylight(0xfb, 0xf1, 0xb8);
    const QColor woodLight(0xd9, 0x95, 0x4b);
    const QColor woodDark(0xa8, 0x66, 0x28);
    const QColor arrowColor(0x2e, 0x8b, 0x3a);

    // The doorway with the light outside.
    p.fillRect(QRectF(6, 1, 9, 15), frameColor);
    p.fillRect(QRectF(7, 2, 7, 14), daylight);

    // The arrow leading out through the doorway.
    QPolygonF arrow;
    arrow << QPointF(8, 7.5) << QPointF(11, 7.5) << QPointF(11, 5.5) << QPointF(14, 9)
          << QPointF(11, 12.5) << QPointF(11, 10.5) << QPointF(8, 10.5);
    p.setPen(Qt::NoPen);
    p.setBrush(arrowColor);
    p.drawPolygon(arrow);

    // The door swung open towards the viewer, hinged on the doorway's left
    // jamb; its free edge looks taller because it is nearer.
    QPolygonF door;
    door << QPointF(7, 2) << QPointF(1.5, 0.5) << QPointF(1.5, 15.5) << QPointF(7, 15);
    QLinearGradient wood(QPointF(1.5, 0), QPointF(7, 0));
    wood.setColorAt(0.0, woodLight);
    wood.setColorAt(1.0, woodDark);
    p.setBrush(wood);
    p.setPen(QPen(frameColor, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.drawPolygon(door);

    // The knob on the free edge.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xf2, 0xd0, 0x3c));
    p.drawEllipse(QPointF(3.3, 8.5), 0.9, 0.9);
    p.setBrush(frameColor);
    p.drawEllipse(QPointF(3.5, 8.7), 0.35, 0.35);
}

// A washed-out grey copy, as a disabled button shows its picture.
QImage Greyed(const QImage& source) {
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = line[x];
            const int grey = 96 + qGray(pixel) * 5 / 8;
            // Rounded up, so that no edge pixel of the picture disappears.
            line[x] = qRgba(grey, grey, grey, (qAlpha(pixel) * 3 + 3) / 4);
        }
    }
    return image;
}

// The application icon in a 32-unit grid: a warehouse with stock bars inside.
void PaintApplicationIcon(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing, true);

    // Tile.
    QLinearGradient sky(QPointF(0, 0), QPointF(0, 32));
    sky.setColorAt(0.0, QColor(0x3b, 0x82, 0xd6));
    sky.setColorAt(1.0, QColor(0x1d, 0x4f, 0x91));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRoundedRect(QRectF(0, 0, 32, 32), 5, 5);

    // Warehouse: a wall under a pitched roof.
    const QColor wall(0xf4, 0xf6, 0xf8);
    QPainterPath house;
    house.moveTo(3, 14);
    house.lineTo(16, 4);
    house.lineTo(29, 14);
    house.lineTo(29, 29);
    house.lineTo(3, 29);
    house.closeSubpath();
    p.setBrush(wall);
    p.drawPath(house);

    // Roof edge.
    p.setPen(QPen(QColor(0xc0, 0x39, 0x2b), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPolygonF roof;
    roof << QPointF(2, 14.5) << QPointF(16, 3.5) << QPointF(30, 14.5);
    p.drawPolyline(roof);

    // Stock bars of three heights on the floor.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe6, 0x7e, 0x22));
    p.drawRect(QRectF(7, 21, 5, 6));
    p.setBrush(QColor(0x27, 0xae, 0x60));
    p.drawRect(QRectF(13.5, 16, 5, 11));
    p.setBrush(QColor(0x29, 0x80, 0xb9));
    p.drawRect(QRectF(20, 18.5, 5, 8.5));
}

QImage Door(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(side / qreal(kDoorSize), side / qreal(kDoorSize));
    PaintDoor(p);
    p.end();
    return image;
}

QImage ApplicationIconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    PaintApplicationIcon(p);
    p.end();
    return image;
}

bool Save(const QImage& image, const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    if (image.save(path))
        return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: icon-images <folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    for (int side : {16, 24, 32, 48}) {
        const QImage door = Door(side);
        if (!Save(door, folder, QStringLiteral("door-%1.png").arg(side)) ||
            !Save(Greyed(door), folder, QStringLiteral("door-disabled-%1.png").arg(side)))
            return 1;
    }
    for (int size : {16, 24, 32, 48, 64, 256}) {
        if (!Save(ApplicationIconImage(size), folder,
                  QStringLiteral("vorn-estoque-%1.png").arg(size)))
            return 1;
    }
    return 0;
}
