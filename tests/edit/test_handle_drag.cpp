#include "controls/fft_draw.h"
#include "edit/drawer.h"
#include "edit/handle_drag.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A plot with EQ handles 0 and 1 and crossover handle 8 all at 1 kHz, 0 dB.
struct Drag : ::testing::Test
{
    TFFTDraw plot;
    Drawer drawer {&plot};
    HandleDrag truncating {drawer, HandleDrag::Rounding::Truncate};
    HandleDrag rounding {drawer, HandleDrag::Rounding::Round};

    Drag()
    {
        plot.resize(700, 330);
        plot.show();
        QApplication::processEvents();
        for (int n : {0, 1, 8})
            drawer.placeHandle(
                0, 1000, 2, Qt::red, n, false, n < 8 ? Drawer::EqHandle : Drawer::CrossoverHandle);
        drawer.placeHandle(-10, 100, 2, Qt::yellow, 10, false, Drawer::EqHandle); // path 1
    }
    QPoint handle() const { return drawer.handleCentre(0); }
};

// The first x right of `from` where the pointed frequency's fraction is at least one half
// (-1: none in reach).
int xWithUpperFraction(const Drawer &d, int from)
{
    for (int x = from; x < from + 200; ++x) {
        const double hz = d.mouseToFrequency(x);
        if (hz - std::trunc(hz) >= 0.5 && hz - std::trunc(hz) < 0.95)
            return x;
    }
    return -1;
}

// The first y below `from` that points above 1 dB with a fraction of at least one half.
int yWithUpperFraction(const Drawer &d, int from)
{
    for (int y = from; y < from + 200; ++y) {
        const double db = d.mouseToDb(y);
        if (db > 1 && db - std::trunc(db) >= 0.5 && db - std::trunc(db) < 0.95)
            return y;
    }
    return -1;
}

} // namespace

TEST_F(Drag, APressTakesTheFirstHandleWhoseBandIsNotBypassed)
{
    const QPoint at = handle();
    EXPECT_EQ(truncating.take(at, 0, [](int band) { return band == 0; }), 1);
    EXPECT_EQ(truncating.held(), 1);
    // Crossover handles count whatever the bands say.
    EXPECT_EQ(rounding.take(at, 0, [](int) { return true; }), 8);
    // Less than 8 pixels away in x and y hits; 8 misses; another path's handles are not looked at.
    const auto none = [](int) { return false; };
    struct Case
    {
        QPoint offset;
        int path, expected;
    };
    for (const Case &c :
        {Case {{7, -7}, 0, 0}, Case {{8, 0}, 0, -1}, Case {{0, -8}, 0, -1}, Case {{0, 0}, 1, -1}}) {
        HandleDrag d(drawer, HandleDrag::Rounding::Round);
        EXPECT_EQ(d.take(at + c.offset, c.path, none), c.expected)
            << c.offset.x() << "," << c.offset.y() << " path " << c.path;
    }
    truncating.release();
    EXPECT_EQ(truncating.held(), -1);
}

TEST_F(Drag, TheDeviceEditorTruncatesThePointerAndTheFactoryEditorRounds)
{
    const auto none = [](int) { return false; };
    ASSERT_EQ(truncating.take(handle(), 0, none), 0);
    // Straight up or down from the press the handle keeps its frequency.
    const QPoint above = handle() - QPoint(0, 40);
    EXPECT_EQ(truncating.frequency(above, 1000), 1000);
    EXPECT_EQ(rounding.frequency(above, 1000), 1000);

    const QPoint across(xWithUpperFraction(drawer, handle().x() + 5), handle().y());
    ASSERT_GE(across.x(), 0);
    const int hz = int(drawer.mouseToFrequency(across.x()));
    EXPECT_EQ(truncating.frequency(across, 1000), hz);
    EXPECT_EQ(rounding.frequency(across, 1000), hz + 1);

    const QPoint level(handle().x(), yWithUpperFraction(drawer, handle().y() - 100));
    ASSERT_GE(level.y(), 0);
    const int db = int(drawer.mouseToDb(level.y()));
    EXPECT_EQ(truncating.level(level, 0, 48), db);
    EXPECT_EQ(rounding.level(level, 0, 48), db + 1);
    // Above a base of 0.5 dB: truncating takes the whole dB first, rounding the difference.
    EXPECT_EQ(truncating.level(level, 0.5, 48), db - 1);
    EXPECT_EQ(rounding.level(level, 0.5, 48), db);
    // Both keep within the limit.
    EXPECT_EQ(truncating.level({handle().x(), 0}, 0, 3), 3);
    EXPECT_EQ(rounding.level({handle().x(), 329}, 0, 3), -3);
}
