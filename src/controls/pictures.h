#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRectF>

#include <vector>

class QPainter;

// The program's own pictures, drawn here with QPainter (no files taken from elsewhere).
namespace pictures {

// Pictures are drawn at the highest device pixel ratio of the screens (at least 2), so that
// they are never enlarged on screen.

// A line-array cabinet seen from the front; kind 1 or 2 (the two cabinet models). Drawn once
// per kind, state and size; every caller shares that picture.
QImage cabinetFace(int kind, bool selected, QSize size = {297, 89});
// Round dots of `radius` at `centres` (in the image's logical pixels), antialiased, in `colour`,
// exactly as painting each with QPainter would draw them. A dot that falls on pixels like
// those an earlier dot was painted on, at the same offset from the pixel grid, is copied from
// it: a grille of a few hundred dots costs a few paintings and many small copies.
void drawDots(QImage &img, const std::vector<QPointF> &centres, qreal radius, const QColor &colour);
// The line icon of the home page.
QImage lineIcon(QSize size = {120, 60});
// The thumb of the editor's vertical sliders.
QImage sliderThumb(QSize size = {36, 18});
// `picture` stretched over `size` at the device pixel ratio `dpr`: made once per picture, size
// and ratio and shared by every control that shows it (cleared when memory runs short).
QPixmap stretched(const QImage &picture, QSize size, qreal dpr);
// The program's window icon.
QImage appIcon(int side = 64);

// One rounded rectangle of the program's icon.
struct IconShape
{
    QRectF rect;
    qreal radius;
    QColor colour;
};
// The program's icon `side` pixels wide as its shapes, back to front, on whole pixels so that
// it stays crisp at 16 pixels; the window icon and the installed icon files are drawn from it.
std::vector<IconShape> appIconShapes(int side);
void paintShapes(QPainter &painter, const std::vector<IconShape> &shapes);

} // namespace pictures
