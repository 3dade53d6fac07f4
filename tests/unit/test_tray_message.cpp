#include "core/resident_window.h"

#include <QTest>

class TrayMessageTest : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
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

QTEST_APPLESS_MAIN(TrayMessageTest)
#include "test_tray_message.moc"
