/*
 * Paints three kinds of pictured controls: a lamp button filled with a vertical gradient of its
 * colour, a frame showing a stretched picture under a white caption, and a cabinet face that
 * combines a stretched picture, two bars, painted captions and three lamps placed by the panel's
 * height. Every picture goes through pictures::stretched, so panels of one size share one scaled
 * pixmap. Setters store state and call update, and the paint handlers read that state back.
 */
#include "picture_panels.h"

#include "pictures.h"

#include <QPainter>

TCnSpeedButton::TCnSpeedButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setText(" ");
}

void TCnSpeedButton::setColor(const QColor &c)
{
    // Repaints only when the colour really changes.
    if (c == m_color)
        return;
    m_color = c;
    update();
}

void TCnSpeedButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel pen on whole pixels, so the outline is not cut at the
    // widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, m_color.lighter(135));
    g.setColorAt(1, m_color.darker(115));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 2, 2);
}

TPanelSanJiaoClent::TPanelSanJiaoClent(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
}

void TPanelSanJiaoClent::SetImage_back(const QImage &image)
{
    m_back = image;
    update();
}

void TPanelSanJiaoClent::DrawLine(bool flag)
{
    m_lineFlag = flag;
    update();
}

void TPanelSanJiaoClent::paintEvent(QPaintEvent *e)
{
    {
        // Painting in its own scope ends this painter before QFrame::paintEvent opens another one
        // for the frame.
        QPainter p(this);
        if (!m_back.isNull())
            p.drawPixmap(0, 0, pictures::stretched(m_back, size(), devicePixelRatioF()));
        QFont f = font();
        f.setPointSize(10);
        p.setFont(f);
        p.setPen(Qt::white);
        // The caption starts 10 pixels left of centre, with its baseline one font ascent below a
        // top margin of 8 pixels.
        p.drawText(QPoint(width() / 2 - 10, 8 + p.fontMetrics().ascent()), m_name);
    }
    QFrame::paintEvent(e);
}

XPNGPanel::XPNGPanel(QWidget *parent)
    : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The three lamps are child widgets, placed now for the initial size and again on each resize.
    for (auto &b : m_indicators)
        b = new TCnSpeedButton(this);
    placeIndicators();
}

void XPNGPanel::setBackGroundImage(const QImage &image)
{
    m_back = image;
    update();
}

void XPNGPanel::setCaptions(std::vector<Caption> captions)
{
    m_captions = std::move(captions);
    update();
}

void XPNGPanel::selectImage(const QImage &image)
{
    m_selectedImage = image;
    update();
}

void XPNGPanel::selectimagebool(bool selected)
{
    flagChanged(m_selected, selected);
}

void XPNGPanel::flagChanged(bool &flag, bool value)
{
    flag = value;
    update();
}

void XPNGPanel::GroupSelect(bool shown, const QColor &colour)
{
    m_groupShown = shown;
    m_group = colour;
    // Only the two bar strips are repainted; the face picture and the lamps do not change here.
    update(barRects()[0]);
    update(barRects()[1]);
}

bool XPNGPanel::isLow() const
{
    return height() < kLowFaceHeight;
}

std::array<QRect, 2> XPNGPanel::barRects() const
{
    // Corners are inclusive. Example: a face 297×89 has bars over x 30..270, at rows 6..12 and
    // 83..88; a low face 40 high gets rows 0..3 and 36..39.
    const int w = width(), h = height();
    if (isLow()) // thin bars along the edges, clear of the two rows of text between them
        return {QRect(QPoint(30, 0), QPoint(w - 26 - 1, 3)),
            QRect(QPoint(30, h - 4), QPoint(w - 26 - 1, h - 1))};
    return {QRect(QPoint(30, 6), QPoint(w - 26 - 1, 13 - 1)),
        QRect(QPoint(30, h - 6), QPoint(w - 26 - 1, h - 1))};
}

void XPNGPanel::placeIndicators()
{
    // A low face has them narrower, stacked at its left edge: status on top, limit in the
    // middle, signal below.
    for (TCnSpeedButton *b : m_indicators)
        b->resize(isLow() ? 16 : 20, 10);
    // Example, low face 40 high: top = (40 − 30 − 8) / 2 = 1 and step 14, so lamps 0, 2 and 1 sit
    // at rows 1, 15 and 29; face 89 high: rows 42, 55 and 69.
    const int h = height();
    // All three lamps were just given one size, so the height of any one of them stands for all.
    const int thirdHeight = m_indicators[2]->height();
    if (isLow()) {
        const int step = thirdHeight + 4;
        const int top = (h - 3 * thirdHeight - 8) / 2;
        m_indicators[0]->move(9, top);
        m_indicators[2]->move(9, top + step);
        m_indicators[1]->move(9, top + 2 * step);
        return;
    }
    m_indicators[0]->move(30, h / 2 - h / 30);
    m_indicators[2]->move(30, h / 2 + h / 8);
    m_indicators[1]->move(30, h / 2 + thirdHeight + 15);
}

void XPNGPanel::resizeEvent(QResizeEvent *)
{
    placeIndicators();
}

void XPNGPanel::paintEvent(QPaintEvent *e)
{
    {
        QPainter p(this);
        // The stretched face is shared by every panel showing the same picture at this size.
        const QImage &face = m_selected ? m_selectedImage : m_back;
        if (!face.isNull())
            p.drawPixmap(0, 0, pictures::stretched(face, size(), devicePixelRatioF()));
        // The bars show the group colour only while GroupSelect's flag is set, and the fixed grey
        // otherwise.
        for (const QRect &bar : barRects())
            p.fillRect(bar, barColor());
        // Where a label would draw its text: at the left, centred from top to bottom.
        for (const Caption &c : m_captions) {
            p.setFont(c.font);
            p.setPen(c.colour);
            p.drawText(c.rect, Qt::AlignLeft | Qt::AlignVCenter, c.text);
        }
    }
    QFrame::paintEvent(e);
}
