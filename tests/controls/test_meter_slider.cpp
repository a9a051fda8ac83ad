/*
 * Tests for the level meter, the slider, the lamp button, the line canvas and the logic that drops
 * a meter to its floor. The meter is checked on clamping, its coloured zones, its painted pixels
 * and repaint counting. MeterLiveness is driven by an injected clock, so its quiet time can be
 * stepped exactly.
 */
#include "controls/cmeter.h"
#include "controls/link_canvas.h"
#include "controls/meter_liveness.h"
#include "controls/pictures.h"
#include "controls/slider.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// Colours of the lit segments in drawing order (segment 0 first).
std::vector<QColor> litColours(const CMeter &m)
{
    const auto segs = m.segments(20, 200);
    std::vector<QColor> out;
    // The lit segments come after the first max() entries of the list, so skipping max() entries
    // leaves one colour for each lit step of value().
    for (auto it = segs.begin() + m.max(); it != segs.end(); ++it)
        out.push_back(it->fill);
    return out;
}

std::vector<QColor> repeat(std::initializer_list<std::pair<int, QColor>> runs)
{
    std::vector<QColor> out;
    for (auto [n, c] : runs)
        out.insert(out.end(), std::size_t(n), c);
    return out;
}

const QColor kLime(0, 255, 0), kYellow(Qt::yellow), kRed(Qt::red);

} // namespace

TEST(CMeter, ValueIsClampedAndUnchangedValuesDoNotRepaint)
{
    CMeter m;
    m.resize(20, 200);
    m.SetMax(40);
    m.SetMetetvalue(45);
    EXPECT_EQ(m.value(), 40);
    m.SetMetetvalue(-3);
    EXPECT_EQ(m.value(), 0);
    m.SetMetetvalue(7);
    m.grab();
    // pictureBuilds counts how often the meter rebuilds its picture. Setting the same value again
    // must not rebuild it; a new value rebuilds it once.
    const int builds = m.pictureBuilds();
    m.SetMetetvalue(7);
    m.grab();
    EXPECT_EQ(m.pictureBuilds(), builds);
    m.SetMetetvalue(8);
    m.grab();
    EXPECT_EQ(m.pictureBuilds(), builds + 1);
}

TEST(CMeter, Zones)
{
    CMeter m; // 16 segments, clip 3, limit 2
    struct Case
    {
        int value;
        std::vector<QColor> lit;
    };
    // With 16 segments, clip 3 and limit 2, there are 16 - 3 - 2 = 11 lime segments, then 2
    // yellow, then 3 red. For example, a value of 14 lights 11 lime, 2 yellow and 1 red.
    const Case cases[] = {
        {11, repeat({{11, kLime}})},
        {12, repeat({{11, kLime}, {1, kYellow}})},
        {14, repeat({{11, kLime}, {2, kYellow}, {1, kRed}})},
        {16, repeat({{11, kLime}, {2, kYellow}, {3, kRed}})},
    };
    for (const Case &c : cases) {
        m.SetMetetvalue(c.value);
        EXPECT_EQ(litColours(m), c.lit) << "value " << c.value;
    }
    m.setClipSegNum(0);
    m.setLimiSegNum(0);
    m.SetMetetvalue(16);
    EXPECT_EQ(litColours(m), repeat({{16, kLime}}));
    m.setNormalSegNum(40);
    // The normal count is always 16 minus clip minus limit; here both are zero, so it stays 16
    // whatever value is written.
    EXPECT_EQ(m.getNormalNum(), 16) << "a written normal count is ignored";
}

TEST(CMeter, DirectionAndPixels)
{
    CMeter up, down;
    for (CMeter *m : {&up, &down}) {
        m->resize(20, 160);
        m->SetMetetvalue(1);
    }
    down.setIsReverseMeter(true);
    const QImage a = up.grab().toImage(), b = down.grab().toImage();
    // Segment height 160/16 - 3 = 7: the lit one sits at the bottom, or at the top reversed.
    EXPECT_EQ(QColor(a.pixel(10, 160 - 2 - 4)), kLime);
    EXPECT_NE(QColor(a.pixel(10, 2 + 4)), kLime);
    EXPECT_EQ(QColor(b.pixel(10, 2 + 4)), kLime);
    EXPECT_NE(QColor(b.pixel(10, 160 - 2 - 4)), kLime);
}

// A meter shows its level while replies come; kQuietMs after the last one, or at once when
// told no level can come, it falls to its floor and draws quiet: nothing lit, unlit darker.
TEST(MeterLiveness, FallsToTheFloorWhenNoReplyCameForTheQuietTime)
{
    CMeter m;
    m.resize(20, 160);
    qint64 now = 1000;
    int floors = 0;
    MeterLiveness live(
        {&m},
        [&] {
            ++floors;
            m.SetMetetvalue(0);
        },
        nullptr);
    // The fake clock lets the test move time by exact milliseconds instead of sleeping.
    live.setClock([&] { return now; });
    EXPECT_TRUE(m.quiet()) << "nothing heard yet";

    const auto reply = [&](int level) {
        live.heard();
        m.SetMetetvalue(level);
    };
    reply(9);
    EXPECT_FALSE(m.quiet());
    const QColor unlit = m.segments(20, 160).front().fill;
    EXPECT_EQ(litColours(m).size(), 9u);
    now += MeterLiveness::kQuietMs - 1;
    live.check();
    EXPECT_EQ(litColours(m).size(), 9u) << "still within the quiet time";
    reply(10); // a reply puts the fall off again
    now += MeterLiveness::kQuietMs - 1;
    live.check();
    EXPECT_FALSE(m.quiet());
    // One more millisecond reaches kQuietMs since the last reply, so the meter falls, and the
    // floor callback runs once.
    now += 1;
    live.check();
    EXPECT_TRUE(m.quiet());
    EXPECT_EQ(m.value(), 0);
    EXPECT_TRUE(litColours(m).empty());
    EXPECT_LT(m.segments(20, 160).front().fill.value(), unlit.value()) << "darker when quiet";
    EXPECT_EQ(floors, 1);

    reply(12);
    EXPECT_EQ(litColours(m).size(), 12u);
    // fall() drops the meter at once, without waiting for the quiet time.
    live.fall(); // the link went down
    EXPECT_TRUE(m.quiet());
    EXPECT_TRUE(litColours(m).empty());
    EXPECT_EQ(floors, 2);
}

TEST(Slider, PositionRules)
{
    delay_button s;
    s.SetMin(1);
    s.SetMax(15000);
    // The position is clamped into [min, max], so 20000 becomes 15000 and 0 becomes 1.
    s.SetPos(20000);
    EXPECT_EQ(s.Position(), 15000);
    s.SetPos(0);
    EXPECT_EQ(s.Position(), 1);
    s.SetPos(20);
    // A max below the current position is raised to the position (20), and a min above it is
    // lowered to 20 in the same way.
    s.SetMax(10);
    EXPECT_EQ(s.Max(), 20);
    s.SetMin(30);
    EXPECT_EQ(s.Min(), 20);
}

TEST(Slider, TrackAndThumb)
{
    delay_button s;
    s.resize(50, 140);
    const QImage thumb = pictures::sliderThumb({36, 18});
    s.SetImage(thumb);
    s.SetRatio(1.7);
    s.SetMax(61);
    // 104 is 61 × 1.7 = 103.7 rounded. The track ends half a thumb below that.
    EXPECT_EQ(s.trackEnd(), thumb.height() / 2 + 104);
    s.SetPos(30);
    const QRect r = s.thumbRect();
    EXPECT_EQ(r.top(), 51); // 30 x 1.7
    // On the 50-pixel-wide slider, the thumb is centred at x = 25.
    EXPECT_EQ(r.left(), 25 - thumb.width() / 2);
    EXPECT_EQ(r.height(), thumb.height());
}

TEST(Lamp, FaceColour)
{
    xbuttx x;
    x.resize(20, 20);
    x.selectColor = Qt::yellow;
    x.setSelect(true);
    EXPECT_EQ(QColor(x.grab().toImage().pixel(10, 10)), QColor(Qt::yellow));
    x.setSelect(false);
    const QImage off = x.grab().toImage();
    EXPECT_NE(QColor(off.pixel(10, 10)), QColor(Qt::yellow));
    // When not selected, the face is no longer yellow and the left edge pixel is black.
    EXPECT_EQ(QColor(off.pixel(0, 10)), QColor(Qt::black));
}

TEST(LinkCanvas, ReplaceOrInsertNewestFirst)
{
    DrawButton d;
    d.resize(400, 300);
    d.SetPageColor(Qt::black);
    d.SetPenColor(QColor(0, 255, 0));
    BRectMSG a;
    a.id = 7;
    a.startX = 60;
    a.startY = 50;
    a.endX = 200;
    a.endY = 50;
    a.draw = 1;
    d.Darw(a);
    a.endY = 150;
    // Drawing the same id again replaces that line instead of adding a second one.
    d.Darw(a);
    ASSERT_EQ(d.lines().size(), 1u);
    EXPECT_EQ(d.lines().front().endY, 150);
    BRectMSG b = a;
    b.id = 8;
    b.draw = 0;
    // A new id goes to the head of the list. With draw = 0 it is kept but not painted.
    d.Darw(b);
    ASSERT_EQ(d.lines().size(), 2u);
    EXPECT_EQ(d.lines().front().id, 8u) << "new lines go to the head";
    d.DarwDelete(99); // unknown: nothing happens
    EXPECT_EQ(d.lines().size(), 2u);

    // Line 8 (not drawn) overlaps line 7 exactly; line 7 still shows.
    const QImage img = d.grab().toImage();
    EXPECT_EQ(QColor(img.pixel(125, 100)).green(), 255);
    d.DarwDelete(7);
    EXPECT_EQ(QColor(d.grab().toImage().pixel(125, 100)), QColor(Qt::black));

    // End boxes: a red dash-dot outline from the end point.
    b.draw = 1;
    d.Darw(b);
    d.DarwRect(true);
    const QImage boxed = d.grab().toImage();
    bool red = false;
    // The dash-dot outline has gaps, so the test scans a stretch of row 130 for any red pixel
    // instead of checking one point.
    for (int x = 200; x < 350; ++x)
        red |= QColor(boxed.pixel(x, 130)).red() > 200 && QColor(boxed.pixel(x, 130)).green() < 80;
    EXPECT_TRUE(red);
}
