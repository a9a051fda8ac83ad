/*
 * Keeps connection-line records in a list keyed by `id` and draws them into a cached picture. Each
 * call that changes lines or box settings drops the cached picture and schedules a repaint. The
 * colour setters do not, so a new colour appears only at the next rebuild, e.g. after PaintALL.
 */
#include "link_canvas.h"

#include <QPainter>

#include <algorithm>

DrawButton::DrawButton(QWidget *parent)
    : QWidget(parent)
{
}

void DrawButton::invalidate()
{
    m_cache.invalidate();
    update();
}

void DrawButton::Darw(const BRectMSG &record)
{
    // A replaced record keeps its place in drawing order; a new one is drawn first.
    auto it = std::find_if(
        m_lines.begin(), m_lines.end(), [&](const BRectMSG &r) { return r.id == record.id; });
    if (it != m_lines.end())
        *it = record;
    else
        m_lines.push_front(record);
    invalidate();
}

void DrawButton::DarwDelete(quint32 id)
{
    auto it = std::find_if(
        m_lines.begin(), m_lines.end(), [&](const BRectMSG &r) { return r.id == id; });
    if (it != m_lines.end())
        m_lines.erase(it);
    // Repaints even when no line has that id.
    invalidate();
}

void DrawButton::DarwRect(bool endBoxes)
{
    m_endBoxes = endBoxes;
    invalidate();
}

void DrawButton::MainDarwRect(bool startBoxes)
{
    m_startBoxes = startBoxes;
    invalidate();
}

void DrawButton::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = m_cache.picture(this, [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), m_page);
        const QPen box(Qt::red, 1, Qt::DashDotLine);
        for (const BRectMSG &r : m_lines) {
            if (!r.draw)
                continue;
            p.setPen(QPen(m_pen, 2));
            // The line starts 10 px left of its start point.
            p.drawLine(r.startX - 10, r.startY, r.endX, r.endY);
            p.setBrush(Qt::NoBrush);
            p.setRenderHint(QPainter::Antialiasing, false); // boxes are axis-aligned: crisp
            if (m_endBoxes) {
                p.setPen(box);
                // QRect from two points includes both corners: a 150x60 box to the right of the
                // end point.
                p.drawRect(QRect(QPoint(r.endX, r.endY - 20), QPoint(r.endX + 149, r.endY + 39)));
            }
            if (m_startBoxes) {
                p.setPen(box);
                // A 100x50 box ending just left of where the line begins.
                p.drawRect(QRect(
                    QPoint(r.startX - 110, r.startY - 40), QPoint(r.startX - 11, r.startY + 9)));
            }
            // Antialiasing is turned back on for the next line.
            p.setRenderHint(QPainter::Antialiasing);
        }
    });
    QPainter(this).drawPixmap(0, 0, picture);
}
