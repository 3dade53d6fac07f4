/*
 * Checks how a tray icon press becomes a mouse message number and how such a number is read back
 * from a mouse X. Reading back divides X, in twips, by the twips per pixel. The last test joins
 * the two conversions in a round trip.
 */
#include "core/tray_message.h"

#include <QTest>

class TrayMessageTest : public QObject {
    Q_OBJECT
private slots:
    void decoding_data();
    void decoding();
    void pressesAsMessages_data();
    void pressesAsMessages();
};

void TrayMessageTest::decoding_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("perPixel");
    QTest::addColumn<int>("message");
    QTest::newRow("left press") << 513.0 * 15 << 15.0 << 513;
    QTest::newRow("right press") << 516.0 * 15 << 15.0 << 516;
    QTest::newRow("move") << 512.0 * 15 << 15.0 << 512;
    // 7695.4 is rounded to 7695 before the division by 15, which then gives 513.
    QTest::newRow("fraction rounds first") << 513.0 * 15 + 0.4 << 15.0 << 513;
    // 7709 / 15 leaves 14 over, and that remainder is dropped, not rounded up to 514.
    QTest::newRow("integer division") << 513.0 * 15 + 14 << 15.0 << 513;
    QTest::newRow("large fonts") << 516.0 * 12 << 12.0 << 516;
    // The ratio becomes 15 before it divides; 7695 / 14.8 would come to about 519.9.
    QTest::newRow("ratio rounds") << 513.0 * 15 << 14.8 << 513;
    // A ratio of zero gives message 0 in place of a division by zero.
    QTest::newRow("no ratio") << 7695.0 << 0.0 << 0;
}

void TrayMessageTest::decoding() {
    QFETCH(double, x);
    QFETCH(double, perPixel);
    QFETCH(int, message);
    QCOMPARE(trayMessageNumber(x, perPixel), message);
}

void TrayMessageTest::pressesAsMessages_data() {
    using Button = TrayPress::Button;
    using Kind = TrayPress::Kind;
    QTest::addColumn<TrayPress>("press");
    QTest::addColumn<int>("message");
    QTest::newRow("left press") << TrayPress{Button::Left, Kind::Press, {}} << 513;
    QTest::newRow("left double") << TrayPress{Button::Left, Kind::DoubleClick, {}} << 515;
    QTest::newRow("right press") << TrayPress{Button::Right, Kind::Press, {}} << 516;
    QTest::newRow("right double") << TrayPress{Button::Right, Kind::DoubleClick, {}} << 518;
    QTest::newRow("where plays no part") << TrayPress{Button::Right, Kind::Press, {640, 2}} << 516;
}

// The message a press stands for is the one the window's decoding reads back from a mouse
// message's X, the message times the twips per pixel.
void TrayMessageTest::pressesAsMessages() {
    QFETCH(TrayPress, press);
    QFETCH(int, message);
    QCOMPARE(trayMouseMessage(press), message);
    // Scaled up and divided again, the number must survive: 515 goes through 7725 and returns as
    // 515.
    QCOMPARE(trayMessageNumber(trayMouseMessage(press) * 15.0, 15.0), message);
}

QTEST_APPLESS_MAIN(TrayMessageTest)
#include "test_tray_message.moc"
