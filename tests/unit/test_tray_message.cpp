#include "core/resident_window.h"
#include "forms/twips.h"

#include <QTest>

class TrayMessageTest : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void twipsRounding_data();
    void twipsRounding();
};

void TrayMessageTest::decoding_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("perPixel");
    QTest::addColumn<int>("message");
    QTest::newRow("left press") << 513.0 * 15 << 15.0 << 513;
    QTest::newRow("right press") << 516.0 * 15 << 15.0 << 516;
    QTest::newRow("move") << 512.0 * 15 << 15.0 << 512;
    QTest::newRow("fraction rounds first") << 513.0 * 15 + 0.4 << 15.0 << 513;
    QTest::newRow("integer division") << 513.0 * 15 + 14 << 15.0 << 513;
    QTest::newRow("large fonts") << 516.0 * 12 << 12.0 << 516;
    QTest::newRow("ratio rounds") << 513.0 * 15 << 14.8 << 513;
    QTest::newRow("no ratio") << 7695.0 << 0.0 << 0;
}

void TrayMessageTest::decoding() {
    QFETCH(double, x);
    QFETCH(double, perPixel);
    QFETCH(int, message);
    QCOMPARE(trayMessageNumber(x, perPixel), message);
}

void TrayMessageTest::twipsRounding_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    const int cases[][2] = {{0, 0},     {7, 0},    {8, 1},       {15, 1},     {20, 1},
                            {22, 1},    {23, 2},   {255, 17},    {315, 21},   {345, 23},
                            {1305, 87}, {610, 41}, {2005, 134},  {3050, 203}, {-15, -1},
                            {-7, 0},    {-8, -1},  {-2000, -133}};
    for (const auto& c : cases)
        QTest::addRow("%d", c[0]) << c[0] << c[1];
}

void TrayMessageTest::twipsRounding() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(twips::toPixels(twips), pixels);
    QCOMPARE(twips::toPixels(twips::fromPixels(pixels)), pixels);
}

QTEST_APPLESS_MAIN(TrayMessageTest)
#include "test_tray_message.moc"
