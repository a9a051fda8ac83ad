/*
 * Checks the picture panel's layout and colours, and the line icon's caption, by grabbing each
 * widget into an image and comparing child geometry or single pixels with fixed values.
 */
#include "controls/picture_panels.h"
#include "controls/pictures.h"

#include <gtest/gtest.h>

TEST(XPNGPanel, IndicatorsAndBars)
{
    XPNGPanel p;
    p.resize(297, 89);
    p.grab(); // lays the panel out as a paint would
    // The indicators are not stacked in index order: by y they run 0, 2, 1, at 42, 55 and 69.
    EXPECT_EQ(p.indicator(0)->geometry(), QRect(30, 42, 20, 10));
    EXPECT_EQ(p.indicator(2)->geometry(), QRect(30, 55, 20, 10));
    EXPECT_EQ(p.indicator(1)->geometry(), QRect(30, 69, 20, 10));
    EXPECT_EQ(p.barRects()[0].left(), 30);
    // QRect::right() is inclusive, so adding 1 gives the exclusive edge: the first bar covers x 30
    // to 270.
    EXPECT_EQ(p.barRects()[0].right() + 1, 271);
    EXPECT_EQ(p.barRects()[1].bottom() + 1, 89);
}

TEST(XPNGPanel, GroupSelectColours)
{
    XPNGPanel p;
    p.resize(297, 89);
    p.GroupSelect(false, Qt::blue);
    EXPECT_EQ(p.groupColor(), QColor(Qt::blue));
    // While unselected, the sampled pixel stays grey even though blue is already stored as the
    // group colour.
    EXPECT_EQ(QColor(p.grab().toImage().pixel(100, 8)), QColor(0xC0, 0xC0, 0xC0));
    p.GroupSelect(true, QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(QColor(p.grab().toImage().pixel(100, 8)), QColor(0xFF, 0x80, 0x00));
}

TEST(XPNGPanel, EmptySelectedPictureStillDrawsBarsAndButtons)
{
    XPNGPanel p;
    p.resize(297, 89);
    p.setBackGroundImage(pictures::cabinetFace(1, false));
    p.selectimagebool(true);
    p.GroupSelect(true, Qt::red);
    const QImage img = p.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(100, 86)), QColor(Qt::red));
    EXPECT_TRUE(p.indicator(0)->isVisibleTo(&p));
}

TEST(LineIcon, CaptionShowsFromTheNextPaint)
{
    TPanelSanJiaoClent line;
    line.resize(120, 60);
    line.SetImage_back(pictures::lineIcon());
    line.SetCapname("B");
    EXPECT_EQ(line.dispname(), "B");
    const QImage img = line.grab().toImage();
    // Any white pixel in the 20 by 16 area counts, so the check does not depend on exactly where
    // the glyph lands.
    bool white = false;
    for (int x = 50; x < 70; ++x)
        for (int y = 8; y < 24; ++y)
            white |= QColor(img.pixel(x, y)) == QColor(Qt::white);
    EXPECT_TRUE(white);
}
