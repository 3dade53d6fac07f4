#include "bar/gaze.h"

#include <QTest>

// The frame the eyes pick for each pointer band and boundary; -1 means they keep their frame.
class GazeTest : public QObject {
    Q_OBJECT
private slots:
    void frameChoice_data();
    void frameChoice();
};

void GazeTest::frameChoice_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("frame");
    const struct {
        int x, y, frame;
    } cases[] = {
        // just below the eyes
        {270, 50, 5},
        {257, 99, 5},
        {295, 0, 5},
        {270, 200, -1},
        {270, 100, -1},
        {256, 50, -1},
        {296, 50, -1},
        {297, 50, -1},
        // the first test's choice gives way to the second's
        {254, 50, 4},
        {298, 50, 6},
        {254, 10, 1},
        {298, 10, 9},
        // left of the eyes, by band
        {100, 10, 1},
        {100, 28, 1},
        {100, 29, -1},
        {100, 30, -1},
        {100, 31, 2},
        {5, 60, 2},
        {240, 60, 3},
        {252, 60, 4},
        {250, 60, 3},
        {210, 60, 2},
        {211, 120, 3},
        {100, 121, 2},
        {181, 200, 3},
        {180, 200, 2},
        {231, 350, 4},
        {230, 350, 3},
        {201, 351, 4},
        {200, 351, 3},
        {0, 351, 3},
        {0, 200, 2},
        {0, 60, 2},
        {254, 400, 4},
        {255, 400, -1},
        {255, 10, -1},
        // negative x: nothing in the lower bands, the top row still looks left
        {-1, 60, -1},
        {-1, 200, -1},
        {-1, 400, -1},
        {-1, 10, 1},
        // right of the eyes, by band
        {600, 10, 9},
        {600, 28, 9},
        {600, 29, -1},
        {600, 30, -1},
        {298, 31, 6},
        {390, 60, 6},
        {391, 60, 7},
        {490, 120, 7},
        {491, 120, 8},
        {298, 200, -1},
        {300, 200, -1},
        {301, 121, 6},
        {401, 350, 7},
        {501, 350, 8},
        {360, 400, 6},
        {340, 400, -1},
        {350, 351, -1},
        {451, 351, 7},
        {551, 351, 8},
        // 16-bit wrap: 65536 + 100 is 100
        {65636, 10, 1},
    };
    for (const auto& c : cases)
        QTest::addRow("(%d,%d)", c.x, c.y) << c.x << c.y << c.frame;
}

void GazeTest::frameChoice() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, frame);
    QCOMPARE(GazeFrame(x, y).value_or(-1), frame);
}

QTEST_APPLESS_MAIN(GazeTest)
#include "test_gaze.moc"
