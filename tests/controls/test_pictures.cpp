#include "controls/pictures.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// A picture of `size` at `scale`: flat on the left, where dots are copied, and a gradient on the
// right, where no two dots fall on the same pixels and each must be painted.
QImage ground(QSize size, qreal scale)
{
    QImage img((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(QColor(0x2A, 0x2C, 0x30));
    QPainter p(&img);
    QLinearGradient g(size.width() / 2.0, 0, size.width(), size.height());
    g.setColorAt(0, Qt::darkRed);
    g.setColorAt(1, Qt::yellow);
    p.fillRect(QRectF(size.width() / 2.0, 0, size.width() / 2.0, size.height()), g);
    return img;
}

} // namespace

// The grille's shortcut draws what painting every dot draws, to the last bit: on flat ground and
// on a gradient, at whole and fractional offsets from the pixel grid, cut by the picture's
// edge, at the scales pictures are drawn at.
TEST(Pictures, DotsAreDrawnAsPaintingEachWould)
{
    const QSize size(80, 40);
    std::vector<QPointF> centres;
    for (qreal y = 0; y <= 40; y += 4)
        for (qreal x = 0; x <= 80; x += 4)
            centres.emplace_back(x + (int(y) % 8 ? 2 : 0) + (x > 20 && x < 40 ? 0.3 : 0), y);
    const QColor dot(0x5A, 0x5E, 0x66);
    for (const qreal scale : {1.0, 2.0, 2.5, 3.0}) {
        QImage painted = ground(size, scale);
        {
            QPainter p(&painted);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(dot);
            for (const QPointF &c : centres)
                p.drawEllipse(c, 0.8, 0.8);
        }
        QImage drawn = ground(size, scale);
        pictures::drawDots(drawn, centres, 0.8, dot);
        EXPECT_EQ(drawn, painted) << "scale " << scale;
    }
}
