// The pictures the program carries: the open door at every density it is
// offered for, its greyed copy, and the application icon at each size.
#include <QIcon>
#include <QImage>
#include <QtTest>

#include "support/UiTestMain.h"
#include "ui/Icons.h"

namespace {

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

bool AllGrey(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p)))
                return false;
        }
    return true;
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

  private slots:
    void shouldDrawTheDoorForEachDensity_data() {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<int>("pixels");
        QTest::newRow("1x") << 1.0 << 16;
        QTest::newRow("1.5x") << 1.5 << 24;
        QTest::newRow("2x") << 2.0 << 32;
        QTest::newRow("3x") << 3.0 << 48;
    }

    void shouldDrawTheDoorForEachDensity() {
        QFETCH(qreal, scale);
        QFETCH(int, pixels);
        const QIcon icon = vorn::DoorIcon();
        // The icon holds a picture drawn for this density, 16 logical pixels
        // wide, not another one scaled.
        const QPixmap normal = icon.pixmap(QSize(16, 16), scale, QIcon::Normal);
        QCOMPARE(normal.size(), QSize(pixels, pixels));
        QCOMPARE(normal.deviceIndependentSize(), QSizeF(16, 16));
        QImage drawn(QStringLiteral(":/icons/door-%1.png").arg(pixels));
        drawn.setDevicePixelRatio(scale);
        QCOMPARE(normal.toImage().convertToFormat(QImage::Format_ARGB32),
                 drawn.convertToFormat(QImage::Format_ARGB32));
        // Neither empty nor a filled square: a picture with a transparent
        // surround and colour in it.
        const int opaque = OpaquePixels(drawn);
        QVERIFY(opaque > pixels * pixels / 3);
        QVERIFY(opaque < pixels * pixels);
        QVERIFY(!AllGrey(drawn));

        // The disabled state has its own greyed copy of the same shape.
        const QImage greyed = icon.pixmap(QSize(16, 16), scale, QIcon::Disabled).toImage();
        QCOMPARE(greyed.size(), QSize(pixels, pixels));
        QVERIFY(AllGrey(greyed));
        QCOMPARE(OpaquePixels(greyed), opaque);
    }

    void shouldCarryTheApplicationIconAtEachSize_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 24, 32, 48, 64})
            QTest::newRow(qPrintable(QString::number(size))) << size;
    }

    void shouldCarryTheApplicationIconAtEachSize() {
        QFETCH(int, size);
        const QImage image = vorn::ApplicationIcon().pixmap(size, size).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // The tile fills the middle; its rounded corners let the background
        // through.
        QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        QVERIFY(qAlpha(image.pixel(0, 0)) < 64);
        QVERIFY(qAlpha(image.pixel(size - 1, size - 1)) < 64);
    }
};

VORN_UI_TEST_MAIN(TestIcons)
#include "tst_icons.moc"
