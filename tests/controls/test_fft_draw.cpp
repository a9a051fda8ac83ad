/*
 * Tests for the spectrum plot and its axis: how values map to pixels and back, how range limits
 * are repaired, and which grid lines get drawn. They also check that a plot drawn again under the
 * same key replaces the old one, and that curves, blocks and grips land at the pixels the
 * transforms give. Most tests use the same editor setup, a fixed 256 to 1024 by -30 to 30 dB
 * range, so the expected pixels can be worked out from those bounds.
 */
#include "controls/fft_draw.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>

namespace {

// The plot as the device editor configures it.
void editorSetup(TFFTDraw &p)
{
    p.resize(900, 400);
    p.setXAutoScale(false);
    p.setYAutoScale(false);
    // Both autoscales are off, so these bounds stay fixed and the pixel checks below can be worked
    // out from them.
    p.SetXYMinMax(256, 1024, -30, 30);
    p.setNumHorzGrid(9);
    p.setFFTNuimber(TFFTDraw::n2048);
    p.setSampleRate(TFFTDraw::n48000);
    p.ResizePaintPage();
}

} // namespace

TEST(PlotAxis, RoundTripsLinearAndLog)
{
    for (bool log : {false, true}) {
        // Each axis is converted to a pixel and back, and must return the same value on both the
        // linear and the log scale.
        PlotAxis a {log ? 10.0 : 256.0, log ? 20000.0 : 1024.0, log};
        a.calculateLog(10, 0.1);
        for (double v : {300.0, 512.0, 1000.0}) {
            const double px = a.toPixel(v, 640);
            EXPECT_NEAR(a.fromPixel(px, 640), v, 1e-9) << (log ? "log " : "linear ") << v;
        }
    }
}

TEST(PlotAxis, RangeUpkeep)
{
    // When min equals max, compare() widens the range: a linear axis gets max = min + 1 (5 gives
    // 6), and a log axis gets max = min × 10 (5 gives 50).
    PlotAxis y {5, 5};
    y.compare();
    EXPECT_EQ(y.max, 6);
    PlotAxis ly {5, 5, true};
    ly.compare();
    EXPECT_EQ(ly.max, 50);
    // Log bounds that are not positive are replaced: min becomes 0.1, so logMin is log10(0.1) =
    // -1, and max becomes 10.
    PlotAxis bad {-1, -1, true};
    bad.calculateLog(10, 0.01);
    EXPECT_EQ(bad.max, 10);
    EXPECT_EQ(bad.min, 0.1);
    EXPECT_DOUBLE_EQ(bad.logMin, -1);
}

TEST(FFTDraw, TransformsOnThePage)
{
    TFFTDraw p;
    editorSetup(p);
    const int w = p.GetPlotWidth(), h = p.GetPlotHeight();
    EXPECT_EQ(p.ScreenX(256), 0);
    EXPECT_EQ(p.ScreenX(1024), w);
    EXPECT_EQ(p.ScreenY(-30), h);
    EXPECT_EQ(p.ScreenY(30), 0);
    for (int px : {0, 100, w / 2, w - 1})
        EXPECT_EQ(p.ScreenX(p.Screen2X(px) + 1e-9), px);
    EXPECT_NEAR(p.Screen2Y(p.FFTScreenY(12)), 12, 1e-9);
    // The middle pixel maps to 640, the midpoint of 256..1024. The tolerance 768/w is the width of
    // one pixel in x units.
    EXPECT_NEAR(p.PlotX(p.plotPage().left() + w / 2), 640, 768.0 / w);
    EXPECT_NEAR(p.Screen_L2X(0), 1024, 1e-9);

    p.setXAxisFormat(TFFTDraw::Log);
    // On the log axis the round trip goes through whole pixels, so the check allows a 1% error
    // instead of an exact match.
    for (double v : {300.0, 700.0})
        EXPECT_NEAR(p.PlotX(p.plotPage().left() + p.ScreenX(v)), v, v * 0.01);
}

TEST(FFTDraw, EqualBoundsAreWidened)
{
    TFFTDraw p;
    p.setYAutoScale(false);
    // With autoscale off, setting equal y bounds (3 and 3) widens max to 4, the same linear rule
    // as PlotAxis::compare.
    p.setYMin(3);
    p.setYMax(3);
    EXPECT_EQ(p.YMax(), 4);
}

TEST(FFTDraw, GridLines)
{
    TFFTDraw p;
    editorSetup(p);
    // A log axis from 1 to 24000 is stretched over 0..1024. On it, 1000 sits at 3 / 4.380 × 1024 ≈
    // 701.3, and a vertical grid line is expected at that pixel.
    const double pos = std::log10(1000.0) / std::log10(24000.0) * 1024;
    EXPECT_NEAR(pos, 701.3, 0.05);
    const auto lines = p.verticalGridLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), p.ScreenX(pos)), lines.end());
    // Nine horizontal lines: every 6 dB.
    const auto rows = p.horizontalGridLines();
    // Nine lines over -30..30 fall every 6 dB from -24 to 24, so row 0 is -24 and row 4 is 0.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[4], p.ScreenY(0));
    EXPECT_EQ(rows[0], p.ScreenY(-24));
}

TEST(FFTDraw, SameKeyReplacesPlot)
{
    TFFTDraw p;
    editorSetup(p);
    std::vector<double> y(1024, 1.0);
    // The first draw adds the plot and returns false; a second draw with the same key replaces it
    // and returns true, taking the new pen width 4 and the new data.
    EXPECT_FALSE(p.FFTDraw(3, y.data(), 1024, 0, Qt::red, 0));
    y.assign(1024, 2.0);
    EXPECT_TRUE(p.FFTDraw(4, y.data(), 1024, 0, Qt::yellow, 0));
    ASSERT_EQ(p.plots().size(), 1u);
    EXPECT_EQ(p.plots().front().penWidth, 4);
    EXPECT_EQ(p.GetPlotColor(0), QColor(Qt::red)) << "form (c) keeps the colour";
    EXPECT_EQ(p.GetPlotY(0)[5], 2.0);
    EXPECT_TRUE(p.FFTDraw(y.data(), 1024, 0, Qt::yellow, 0));
    EXPECT_EQ(p.GetPlotColor(0), QColor(Qt::yellow)) << "form (b) sets it";
    EXPECT_FALSE(p.RemovePlot(5));
    EXPECT_TRUE(p.RemovePlot(0));
    EXPECT_TRUE(p.plots().empty());
}

TEST(FFTDraw, CurveIsDrawnWhereItBelongs)
{
    TFFTDraw p;
    editorSetup(p);
    std::vector<double> y(1024, 12.0);
    // A flat curve at 12 dB must paint its own colour at (600, 12) but not at the mirrored level
    // -12.
    p.FFTDraw(3, y.data(), 1024, 0, Qt::red, 0);
    QPixmap page;
    p.renderPage(page);
    const QImage img = page.toImage();
    const int x = p.ScreenX(600), yPix = p.ScreenY(12);
    EXPECT_EQ(QColor(img.pixel(x, yPix)), QColor(Qt::red));
    EXPECT_NE(QColor(img.pixel(x, p.ScreenY(-12))), QColor(Qt::red));
}

TEST(FFTDraw, BlocksHiddenOrShown)
{
    EXPECT_EQ(TFFTDraw::blockText(9, 1), "LP");
    EXPECT_EQ(TFFTDraw::blockText(8, 1), "HP");
    EXPECT_EQ(TFFTDraw::blockText(13, 0), "4");

    TFFTDraw p;
    editorSetup(p);
    const QColor c(Qt::magenta);
    p.DrawBlock(6, 1000, 700, 35, c, 2, false, 0, 0);
    // Block 3 is drawn with the hidden flag set, so it paints nothing where its square would be.
    p.DrawBlock(-6, 1000, 700, 35, c, 3, true, 0, 0);
    QPixmap page;
    p.renderPage(page);
    const QImage img = page.toImage();
    const int x = p.GetBlockXPos(2);
    EXPECT_EQ(QColor(img.pixel(x - 5, p.GetBlockYPos(2))), c) << "left edge of the square";
    EXPECT_NE(QColor(img.pixel(x - 5, p.GetBlockYPos(3))), c) << "hidden block";

    // After SETmyData, two grips sit 50 pixels left and right of block 2's centre, and the grip is
    // painted in the block's colour.
    p.SETmyData(2, 35, true);
    const auto grips = p.qGripCentres();
    EXPECT_EQ(grips[0], QPoint(x - 50, p.GetBlockYPos(2)));
    EXPECT_EQ(grips[1], QPoint(x + 50, p.GetBlockYPos(2)));
    p.renderPage(page);
    EXPECT_EQ(QColor(page.toImage().pixel(grips[1].x(), grips[1].y() + 3)), c);
}

namespace {

// The runs of rows that show label pixels in the strip left of the plot: first and last row.
std::vector<std::pair<int, int>> yLabelRuns(TFFTDraw &p)
{
    const QImage image = p.grab().toImage();
    std::vector<std::pair<int, int>> runs;
    int first = -1;
    // The loop runs one row past the image (y == height) with ink forced false, so a run that
    // reaches the last row is still closed.
    for (int y = 0; y <= image.height(); ++y) {
        bool ink = false;
        for (int x = 0; y < image.height() && x < p.plotPage().left() - 1 && !ink; ++x)
            ink = qGreen(image.pixel(x, y)) > 96;
        if (ink && first < 0)
            first = y;
        else if (!ink && first >= 0) {
            runs.emplace_back(first, y - 1);
            first = -1;
        }
    }
    return runs;
}

int heightOf(std::pair<int, int> run)
{
    return run.second - run.first + 1;
}

} // namespace

// On a low plot the y labels never touch: labels that would are left out. The extremes are
// always labelled, at the top and the bottom of the plot page.
TEST(TFFTDraw, YLabelsNeverTouch)
{
    TFFTDraw p;
    editorSetup(p);
    // At 800 pixels high all 11 lines from -30 to 30 dB are labelled. The tallest of these runs is
    // the height of one label; a taller run on a low plot means two labels merged.
    p.resize(900, 800);
    p.ResizePaintPage();
    const auto tall = yLabelRuns(p);
    ASSERT_EQ(tall.size(), 11u) << "every grid line labelled on a tall plot";
    int oneLabel = 0;
    for (auto run : tall)
        oneLabel = std::max(oneLabel, heightOf(run));
    for (int height : {160, 190, 235, 300}) {
        p.resize(900, height);
        p.ResizePaintPage();
        const auto runs = yLabelRuns(p);
        ASSERT_GE(runs.size(), 2u) << "height " << height << ": the extremes";
        for (auto run : runs)
            EXPECT_LE(heightOf(run), oneLabel) << "height " << height << ": labels touch";
        EXPECT_LE(runs.front().first, p.plotPage().top() + oneLabel / 2)
            << "height " << height << ": the top of the range is labelled";
        EXPECT_GE(runs.back().second, p.plotPage().bottom() - oneLabel / 2)
            << "height " << height << ": the bottom of the range is labelled";
    }
}
