/*
 * Draws a segmented level meter. `segments` works out each segment's rectangle and colour for a
 * given size, and `paintEvent` paints that list into the picture kept by `m_cache`, then copies
 * the picture onto the widget. Every setter goes through `change`, which stores the value and
 * calls `invalidate` only when the value differs, so feeding an unchanged value causes no rebuild.
 */
#include "cmeter.h"

#include <QPainter>

#include <algorithm>

namespace {
// QColor::darker divides the brightness by factor/100, so 220 makes unlit segments about 2.2 times
// darker.
constexpr int kQuietDarker = 220; // percent: the unlit segments of a quiet meter
}

CMeter::CMeter(QWidget *parent)
    : QWidget(parent)
{
    // The picture fills the whole rect with the background, so Qt need not erase the widget before
    // painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CMeter::invalidate()
{
    // Drops the cached picture so the next paint rebuilds it, and schedules that paint.
    m_cache.invalidate();
    update();
}

void CMeter::SetMetetvalue(int value)
{
    // The upper bound is kept at zero or more because std::clamp needs lo <= hi; e.g. with 16
    // segments, 20 becomes 16 and -3 becomes 0.
    change(m_value, std::clamp(value, 0, std::max(m_max, 0)));
}

void CMeter::SetMax(int n)
{
    change(m_max, n);
}

void CMeter::setClipSegNum(int n)
{
    change(m_clip, n);
}

void CMeter::setLimiSegNum(int n)
{
    change(m_limit, n);
}

void CMeter::setIsReverseMeter(bool reverse)
{
    change(m_reverse, reverse);
}
void CMeter::setSegmentGap(int n)
{
    change(m_gap, n);
}
void CMeter::setHeadGap(int n)
{
    change(m_head, n);
}
void CMeter::setUnlightColor(const QColor &c)
{
    change(m_unlit, c);
}
void CMeter::setClipSegColor(const QColor &c)
{
    change(m_clipColor, c);
}
void CMeter::setLimiSegColor(const QColor &c)
{
    change(m_limitColor, c);
}
void CMeter::setNormalSegColor(const QColor &c)
{
    change(m_normal, c);
}
void CMeter::setBackGroundColor(const QColor &c)
{
    change(m_back, c);
}

void CMeter::setQuiet(bool quiet)
{
    change(m_quiet, quiet);
}

std::vector<MeterSegment> CMeter::segments(int w, int h) const
{
    std::vector<MeterSegment> out;
    if (m_max <= 0)
        return out;
    // Segment height is the pitch minus the gap; e.g. h 200, 16 segments, gap 3: 200/16 = 12, so s
    // = 9 and the pitch is 12.
    const int s = h / m_max - m_gap;
    if (s <= 0)
        return out; // too small to show segments: background only
    const int p = s + m_gap;
    auto span = [&](int k, bool lit) {
        const int top = p * k + m_head;
        const int bottom = top + s;
        // Unlit segments, and all segments of a reversed meter, are counted down from the top edge
        // starting at the head gap; lit segments of a normal meter are mirrored so segment 0 sits
        // at the bottom.
        if (!lit || m_reverse)
            return QRect(QPoint(1, top), QPoint(w - 2, bottom - 1));
        return QRect(QPoint(1, h - bottom), QPoint(w - 2, h - top - 1));
    };
    const QColor unlit = m_quiet ? m_unlit.darker(kQuietDarker) : m_unlit;
    for (int i = 0; i < m_max; ++i)
        out.push_back({span(i, false), unlit});
    // With the defaults, 16 - 3 clip - 2 limit = 11 normal segments.
    const int n = getNormalNum();
    // A quiet meter lights nothing.
    for (int k = 0; k < (m_quiet ? 0 : m_value); ++k) {
        QColor c = m_normal;
        // Defaults, value 14: segments 0-10 are normal, 11-12 limit, 13 clip.
        if (k >= n + m_limit && m_value >= n + m_limit)
            c = m_clipColor;
        else if (k >= n && m_value >= n)
            c = m_limitColor;
        // Lit segments come after the unlit ones, so they are painted over them.
        out.push_back({span(k, true), c});
    }
    return out;
}

void CMeter::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = m_cache.picture(this, [this](QPainter &p) {
        p.fillRect(rect(), m_back);
        p.setPen(QPen(Qt::black, 1));
        for (const MeterSegment &seg : segments(width(), height())) {
            p.setBrush(seg.fill);
            // A 1-pixel pen draws one pixel beyond the rect's right and bottom edges; shrinking by
            // one keeps the outline inside the segment.
            p.drawRect(seg.rect.adjusted(0, 0, -1, -1)); // outline on the rect's own pixels
        }
    });
    QPainter(this).drawPixmap(0, 0, picture);
}
