/*
 * Draws the program's pictures in code on transparent canvases scaled for dense screens, and
 * caches the costly ones. Cabinet faces go in a list kept for the whole run, keyed by kind, state,
 * size and scale. Stretched pixmaps go in QPixmapCache, keyed by the picture and the pixel size.
 * drawDots speeds up the cabinet grille by painting each distinct dot once and copying its pixels
 * to later spots whose pixels started out the same. The icon is built as a list of rounded
 * rectangles, so other code can paint the same shapes.
 */
#include "pictures.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include <algorithm>
#include <cmath>

namespace pictures {

namespace {

// Pictures are drawn at the highest device pixel ratio of the screens, and at least at twice
// their logical size, so that they are only ever scaled down when stretched.
qreal pictureScale()
{
    // qGuiApp is null until the application object exists; the fallback of 1 is then raised to the
    // minimum of 2.
    const qreal screens = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    return std::max<qreal>(2.0, screens);
}

QImage canvas(QSize size)
{
    const qreal scale = pictureScale();
    // Example: 297×89 at scale 2 gives a 594×178 pixel image, which still paints as 297×89 logical
    // pixels.
    QImage img((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    img.setDevicePixelRatio(scale);
    return img;
}

// A square block of pixels of an image of 32 bits a pixel.
struct Block
{
    QPoint corner;
    int side;

    // True only when the whole square lies inside the image; a block clipped at any edge counts as
    // outside, so pixels() and put() stay within each scanline.
    bool inside(const QImage &img) const
    {
        return QRect(corner, QSize(side, side)).intersected(img.rect()).size() == QSize(side, side);
    }
    std::vector<QRgb> pixels(const QImage &img) const
    {
        // Pixels are collected row by row, side × side values, the layout that put() expects.
        std::vector<QRgb> out;
        for (int y = 0; y < side; ++y) {
            const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(corner.y() + y));
            out.insert(out.end(), line + corner.x(), line + corner.x() + side);
        }
        return out;
    }
    void put(QImage &img, const std::vector<QRgb> &pixels) const
    {
        for (int y = 0; y < side; ++y)
            std::copy_n(pixels.begin() + std::ptrdiff_t(y) * side, side,
                reinterpret_cast<QRgb *>(img.scanLine(corner.y() + y)) + corner.x());
    }
};

} // namespace

void drawDots(QImage &img, const std::vector<QPointF> &centres, qreal radius, const QColor &colour)
{
    const auto paint = [&](const QPointF &c) {
        // Each dot's painter ends when the lambda returns, before the block is read back, so the
        // recorded pixels are final.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, radius, radius);
    };
    const qreal scale = img.devicePixelRatio();
    // Example: radius 0.8 at scale 2 gives ceil(1.6) + 1 = 3, so each dot is checked in a 7×7
    // pixel block around the pixel that holds its centre, which covers its antialiased edge.
    const int reach = int(std::ceil(radius * scale)) + 1; // pixels from the centre's pixel
    struct Painted
    {
        QPointF offset;
        std::vector<QRgb> before, after;
    };
    std::vector<Painted> painted;
    for (const QPointF &c : centres) {
        const QPointF device = c * scale;
        const QPoint cell(int(std::floor(device.x())), int(std::floor(device.y())));
        // The fraction of a pixel at which the centre falls decides the antialiased coverage, so
        // only dots with equal fractions can share a result.
        const QPointF offset = device - QPointF(cell);
        const Block block {cell - QPoint(reach, reach), 2 * reach + 1};
        // A dot on an image that is not 32 bits a pixel, or one whose block reaches past an edge,
        // is painted directly and not recorded.
        if (img.depth() != 32 || !block.inside(img)) {
            paint(c);
            continue;
        }
        const std::vector<QRgb> before = block.pixels(img);
        // A match needs both the sub-pixel offset and every pixel of the block before painting to
        // be equal; colour and radius stay the same for the whole call, so the painted result
        // matches too.
        const auto same = std::find_if(painted.begin(), painted.end(),
            [&](const Painted &d) { return d.offset == offset && d.before == before; });
        if (same != painted.end()) {
            block.put(img, same->after);
            continue;
        }
        paint(c);
        // The block is read again after painting to record what this dot turned it into.
        painted.push_back({offset, before, block.pixels(img)});
    }
}

namespace {

QImage drawCabinetFace(int kind, bool selected, QSize size)
{
    QImage img = canvas(size);
    // r leaves a one-pixel margin, so the outline's pen is not cut at the image edge.
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    // Grille: a dotted metal front between the group bars.
    const QRectF grille(r.left() + 26, r.top() + 16, r.width() - 52, r.height() - 30);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // A trapezoid cabinet body: wider at the top, as a hung line-array element looks.
        QPainterPath body;
        // The slope of the sides keeps its angle on a lower face.
        const qreal inset = (kind == 2 ? 14 : 8) * std::min<qreal>(1.0, size.height() / 89.0);
        body.moveTo(r.left(), r.top());
        body.lineTo(r.right(), r.top());
        body.lineTo(r.right() - inset, r.bottom());
        body.lineTo(r.left() + inset, r.bottom());
        body.closeSubpath();
        QLinearGradient shell(r.topLeft(), r.bottomLeft());
        shell.setColorAt(0, selected ? QColor(0x3A, 0x5F, 0x8F) : QColor(0x4A, 0x4E, 0x55));
        shell.setColorAt(1, selected ? QColor(0x1B, 0x2E, 0x4A) : QColor(0x1E, 0x20, 0x24));
        p.fillPath(body, shell);
        p.setPen(QPen(
            selected ? QColor(0x7F, 0xC4, 0xFF) : QColor(0x10, 0x10, 0x12), selected ? 2.5 : 1.5));
        p.drawPath(body);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2A, 0x2C, 0x30));
        p.drawRoundedRect(grille, 3, 3);
    }
    // Dots lie every 4 logical pixels, and rows whose y is not a multiple of 8 shift right by 2,
    // which staggers the rows: the grille starts at y 17, so the first row at y 20 is shifted and
    // the next, at 24, is not.
    std::vector<QPointF> dots;
    for (qreal y = grille.top() + 3; y < grille.bottom() - 2; y += 4)
        for (qreal x = grille.left() + 3 + (int(y) % 8 ? 2 : 0); x < grille.right() - 2; x += 4)
            dots.emplace_back(x, y);
    // The dots are painted after the painter above has ended, because drawDots opens its own
    // painters on the same image.
    drawDots(img, dots, 0.8, QColor(0x5A, 0x5E, 0x66));

    // The high-frequency waveguide slot in the middle and two woofers (kind 2: one, larger).
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QPointF c = grille.center();
    p.setBrush(QColor(0x12, 0x12, 0x14));
    // The slot is 76×10 logical pixels, centred on the grille whatever the face size.
    p.drawRoundedRect(QRectF(c.x() - 38, c.y() - 5, 76, 10), 4, 4);
    // Kind 1 has two woofers at the sides; kind 2 one larger woofer at each side of a wider slot.
    const qreal woofer = grille.height() * (kind == 2 ? 0.42 : 0.34);
    const qreal margin = kind == 2 ? 30 : 24;
    for (const qreal x : {grille.left() + margin, grille.right() - margin}) {
        const QPointF w(x, c.y());
        QRadialGradient cone(w, woofer);
        cone.setColorAt(0, QColor(0x55, 0x58, 0x60));
        cone.setColorAt(1, QColor(0x15, 0x15, 0x18));
        p.setBrush(cone);
        p.drawEllipse(w, woofer, woofer);
    }
    return img;
}

} // namespace

QImage cabinetFace(int kind, bool selected, QSize size)
{
    // Drawn once per kind, state, size and scale; every frame holds a shared copy.
    struct Key
    {
        int kind;
        bool selected;
        QSize size;
        qreal scale;
        bool operator==(const Key &) const = default;
    };
    // The list lasts for the whole run, is never trimmed and is searched from the start, so each
    // new key adds one lasting entry.
    static std::vector<std::pair<Key, QImage>> drawn;
    // The scale is part of the key, so a face drawn for one screen scale is not reused at another.
    const Key key {kind, selected, size, pictureScale()};
    for (const auto &[k, image] : drawn)
        if (k == key)
            return image;
    drawn.emplace_back(key, drawCabinetFace(kind, selected, size));
    return drawn.back().second;
}

QPixmap stretched(const QImage &picture, QSize size, qreal dpr)
{
    // Example: 297×89 at dpr 1.5 rounds to 446×134 pixels; the key holds the picture's cache key
    // and this pixel size.
    const QSize pixels = (QSizeF(size.expandedTo({1, 1})) * dpr).toSize();
    const QString key = QStringLiteral("stretched:%1:%2x%3")
                            .arg(picture.cacheKey())
                            .arg(pixels.width())
                            .arg(pixels.height());
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // A picture already at the wanted pixel size is used without scaling.
    pm = QPixmap::fromImage(picture.size() == pixels
            ? picture
            : picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QImage lineIcon(QSize size)
{
    QImage img = canvas(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const int boxes = 5;
    // Example: the default 120×60 icon gives five boxes 10.4 high, and the last one is pushed
    // right by 4 × 4 × 1.6 = 25.6.
    const qreal h = (size.height() - 8) / qreal(boxes);
    for (int i = 0; i < boxes; ++i) {
        // A hung array curves back towards the bottom.
        const qreal shift = i * i * 1.6;
        const QRectF box(10 + shift, 4 + i * h, size.width() - 30, h - 2);
        QLinearGradient g(box.topLeft(), box.bottomLeft());
        g.setColorAt(0, QColor(0x5A, 0x5E, 0x66));
        g.setColorAt(1, QColor(0x25, 0x27, 0x2B));
        p.setPen(QPen(QColor(0x0E, 0x0E, 0x10), 1));
        p.setBrush(g);
        p.drawRoundedRect(box, 2, 2);
    }
    return img;
}

QImage sliderThumb(QSize size)
{
    QImage img = canvas(size);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(1, 1, size.width() - 2, size.height() - 2);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xE8, 0xEA, 0xEE));
    g.setColorAt(0.5, QColor(0x9A, 0x9E, 0xA6));
    g.setColorAt(1, QColor(0x5C, 0x60, 0x68));
    p.setPen(QPen(QColor(0x2A, 0x2C, 0x30), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QPen(QColor(0xFF, 0x6A, 0x00), 2));
    p.drawLine(QPointF(r.left() + 4, r.center().y()), QPointF(r.right() - 4, r.center().y()));
    return img;
}

QImage appIcon(int side)
{
    QImage img = canvas({side, side});
    QPainter p(&img);
    // The window icon paints the same shapes that appIconShapes gives to other callers.
    paintShapes(p, appIconShapes(side));
    return img;
}

std::vector<IconShape> appIconShapes(int side)
{
    const QColor back(0x1B, 0x2E, 0x4A);
    const QColor column(0x7F, 0xC4, 0xFF);
    // The rounded square background comes first, so the columns added after it paint over it.
    std::vector<IconShape> shapes {{QRectF(0, 0, side, side), side * 0.18, back}};
    // Four columns: the lines of an installation, centred, with at least a pixel between.
    const int width = std::max(1, int(std::lround(side * 0.12)));
    const int gap = std::max(1, int(std::lround(side * 0.07)));
    // Example: side 16 gives width 2, gap 1, left 2, top 3 and height 10; side 64 gives 8, 4, 10,
    // 13 and 38. Whole numbers keep the column edges on pixels.
    const int left = (side - 4 * width - 3 * gap) / 2;
    const int top = int(std::lround(side * 0.2));
    const int height = side - 2 * top;
    for (int i = 0; i < 4; ++i)
        shapes.push_back(
            {QRectF(left + i * (width + gap), top, width, height), side / 32.0, column});
    return shapes;
}

void paintShapes(QPainter &painter, const std::vector<IconShape> &shapes)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const IconShape &s : shapes) {
        painter.setBrush(s.colour);
        painter.drawRoundedRect(s.rect, s.radius, s.radius);
    }
}

} // namespace pictures
