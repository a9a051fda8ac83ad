/*
 * Two painted controls. The first is a vertical slider whose thumb sits Position × Ratio pixels
 * from the top; it is drawn through a PictureCache that every setter and every change of the
 * enabled state invalidates. The second is a panel filled with a chosen colour while selected. The
 * slider's setters clamp the value they set, so Position stays between Min and Max.
 */
#include "slider.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace {
QColor buttonFace()
{
    return QColor(0xF0, 0xF0, 0xF0);
}

// The picture in shades of grey, keeping its transparency.
QImage greyed(const QImage &image)
{
    // Converting to 32-bit unpremultiplied ARGB lets each pixel be rewritten in place as a QRgb.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int g = qGray(line[x]);
            line[x] = qRgba(g, g, g, qAlpha(line[x]));
        }
    }
    return out;
}

} // namespace

delay_button::delay_button(QWidget *parent)
    : QWidget(parent)
{
}

void delay_button::changed()
{
    m_cache.invalidate();
    update();
}

void delay_button::SetPos(int value)
{
    // Example: with Min 0 and Max 120, a value of 150 becomes 120 and a value of −5 becomes 0.
    m_pos = value > m_max ? m_max : (value < m_min ? m_min : value);
    changed();
}

void delay_button::SetMax(int value)
{
    // Raising Max always takes effect; lowering it stops at Position, so Position must be moved
    // first to go lower.
    m_max = std::max(value, m_pos);
    changed();
}

void delay_button::SetMin(int value)
{
    m_min = std::min(value, m_pos);
    changed();
}

void delay_button::SetRatio(double ratio)
{
    m_ratio = ratio;
    changed();
}

void delay_button::SetImage(const QImage &thumb)
{
    m_thumb = thumb;
    changed();
}

void delay_button::SetImage_back(const QImage &back)
{
    m_back = back;
    changed();
}

int delay_button::trackEnd() const
{
    // Example: an 18-high thumb with Max 120 and Ratio 1.5 ends the track at 9 + 180 = 189.
    return m_thumb.height() / 2 + int(std::lround(m_max * m_ratio));
}

QRect delay_button::thumbRect() const
{
    const int left = width() / 2 - m_thumb.width() / 2;
    // Example: Position 20 at Ratio 1.5 puts the thumb's top at row 30, and an 18-high thumb then
    // spans rows 30 to 47.
    const int top = int(std::lround(m_pos * m_ratio));
    const int bottom = m_thumb.height() + top;
    return QRect(QPoint(left, top), QPoint(left + m_thumb.width() - 1, bottom - 1));
}

void delay_button::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // The cached picture depends on isEnabled, so a change of the enabled state must rebuild it.
    if (e->type() == QEvent::EnabledChange)
        changed();
}

void delay_button::paintEvent(QPaintEvent *)
{
    // The lambda runs only when the cache rebuilds, so any state it reads must call changed() when
    // that state changes.
    const QPixmap &picture = m_cache.picture(this, [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        // A disabled slider shows a faded track and a grey thumb.
        const bool on = isEnabled();
        p.fillRect(rect(), on ? buttonFace() : QColor(0xC8, 0xC8, 0xC8));
        p.setPen(QPen(on ? QColor(0x30, 0x30, 0x30) : QColor(0x90, 0x90, 0x90), 3, Qt::SolidLine,
            Qt::RoundCap));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
        const int x = width() / 2;
        p.drawLine(x, m_thumb.height() / 2, x, trackEnd());
        if (!on)
            p.setOpacity(0.6);
        p.drawImage(thumbRect().topLeft(), on ? m_thumb : greyed(m_thumb));
    });
    QPainter(this).drawPixmap(0, 0, picture);
}

xbuttx::xbuttx(QWidget *parent)
    : QWidget(parent)
{
}

void xbuttx::setSelect(bool selected)
{
    m_selected = selected;
    update();
}

QColor xbuttx::faceColor() const
{
    return m_selected ? selectColor : buttonFace();
}

void xbuttx::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), faceColor());
    if (!m_selected) {
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    if (!m_text.isEmpty()) {
        p.setPen(Qt::black);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }
}
