/*
 * Checks the conversion from twips to whole pixels at 15 twips to the pixel, and that pixels
 * turned into twips and back stay the same.
 */
#include "forms/twips.h"

#include <QTest>

class TwipsTest : public QObject {
    Q_OBJECT
private slots:
    void rounding_data();
    void rounding();
};

void TwipsTest::rounding_data() {
    QTest::addColumn<int>("twips");
    QTest::addColumn<int>("pixels");
    // The nearest pixel wins, alike on both sides of zero: 22 / 15 = 1.47 gives 1, 23 / 15 = 1.53
    // gives 2, -7 gives 0 and -8 gives -1.
    const int cases[][2] = {{0, 0},     {7, 0},    {8, 1},       {15, 1},     {20, 1},
                            {22, 1},    {23, 2},   {255, 17},    {315, 21},   {345, 23},
                            {1305, 87}, {610, 41}, {2005, 134},  {3050, 203}, {-15, -1},
                            {-7, 0},    {-8, -1},  {-2000, -133}};
    for (const auto& c : cases)
        QTest::addRow("%d", c[0]) << c[0] << c[1];
}

void TwipsTest::rounding() {
    QFETCH(int, twips);
    QFETCH(int, pixels);
    QCOMPARE(twips::toPixels(twips), pixels);
    QCOMPARE(twips::toPixels(twips::fromPixels(pixels)), pixels);
}

QTEST_APPLESS_MAIN(TwipsTest)
#include "test_twips.moc"
