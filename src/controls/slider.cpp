#include "slider.h"

#include <QPainter>

#include <cmath>

namespace {
QColor buttonFace()
{
    return QColor(0xF0, 0xF0, 0xF0);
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
    m_pos = value > m_max ? m_max : (value < m_min ? m_min : value);
    changed();
}

void delay_button::SetMax(int value)
{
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
    return m_thumb.height() / 2 + int(std::lround(m_max * m_ratio));
}

QRect delay_button::thumbRect() const
{
    const int left = width() / 2 - m_thumb.width() / 2;
    const int top = int(std::lround(m_pos * m_ratio));
    const int bottom = m_thumb.height() + top;
    return QRect(QPoint(left, top), QPoint(left + m_thumb.width() - 1, bottom - 1));
}

void delay_button::paintEvent(QPaintEvent *)
{
    const QPixmap &picture = m_cache.picture(this, [this](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), buttonFace());
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 3, Qt::SolidLine, Qt::RoundCap));
        p.drawRect(rect().adjusted(1, 1, -2, -2));
        const int x = width() / 2;
        p.drawLine(x, m_thumb.height() / 2, x, trackEnd());
        p.drawImage(thumbRect().topLeft(), m_thumb);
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
