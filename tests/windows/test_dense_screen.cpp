#include "forms/image.h"
#include "forms/picture_box.h"
#include "forms/pictures.h"

#include <QApplication>
#include <QTest>

// At twice the density the pictures come from their large drawings and keep their size on the
// screen, and a picture box shows an icon over its whole square.
class DenseScreenTest : public QObject {
    Q_OBJECT
private slots:
    void picturesComeFromTheirLargeDrawings_data();
    void picturesComeFromTheirLargeDrawings();
    void iconFillsItsBox();
};

void DenseScreenTest::picturesComeFromTheirLargeDrawings_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    QTest::newRow("left artwork") << QStringLiteral("image1") << QSize(545, 21);
    QTest::newRow("a gaze frame") << QStringLiteral("gaze4") << QSize(32, 32);
    QTest::newRow("the palette") << QStringLiteral("form3") << QSize(125, 46);
}

void DenseScreenTest::picturesComeFromTheirLargeDrawings() {
    QFETCH(QString, name);
    QFETCH(QSize, size);
    QCOMPARE(qApp->devicePixelRatio(), 2.0);
    const QPixmap picture = pictures::picture(name);
    QCOMPARE(picture.devicePixelRatio(), 2.0);
    QCOMPARE(picture.size(), size * 2);
    QCOMPARE(picture.deviceIndependentSize().toSize(), size);
    // The large drawing, not the small one blown up: somewhere two neighbours of the file
    // differ that would be one pixel of the small picture.
    const QImage dense = picture.toImage();
    const QImage small(QStringLiteral(":/art/%1.png").arg(name));
    QVERIFY(dense != small.scaled(size * 2));

    QWidget form;
    Image image(&form);
    image.setPicture(picture);
    QCOMPARE(image.size(), size);
}

void DenseScreenTest::iconFillsItsBox() {
    QWidget form;
    PictureBox box(&form);
    box.setTwipsGeometry(0, 0, 240, 240);
    box.setBackColor(Qt::white);
    box.cls();
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::red);
    icon.setDevicePixelRatio(2);
    box.drawPicture(QPixmap::fromImage(icon));
    const QImage& surface = box.surface();
    QCOMPARE(surface.size(), QSize(32, 32));
    for (const QPoint corner : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)})
        QCOMPARE(surface.pixelColor(corner), QColor(Qt::red));
}

int main(int argc, char* argv[]) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    DenseScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dense_screen.moc"
