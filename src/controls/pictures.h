#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>

#include <vector>

class QPainter;

// The program's own pictures, drawn here with QPainter (no files taken from elsewhere).
namespace pictures {

// A line-array cabinet seen from the front; kind 1 or 2 (the two cabinet models).
QImage cabinetFace(int kind, bool selected, QSize size = {297, 90});
// The line icon of the home page.
QImage lineIcon(QSize size = {120, 60});
// The thumb of the editor's vertical sliders.
QImage sliderThumb(QSize size = {36, 18});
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
