/*
 * Turns a prediction into a picture: levels become colours on a 3 dB stepped scale fitted to the
 * data, plane metres become pixels through one uniform scale, and the map, floor, audience line,
 * cabinets and seats are painted in that order. `ColourScale::fitting` picks the top of the scale
 * and `colour` bins a level into one of ten steps. A `SideViewTransform` is built for one target
 * rectangle, and its `toScreen` and `toPlane` undo each other. `paintSideView` uses the transform
 * and `mapImage` and restores the painter's state when done; `roundTicks` and `paintScaleBar`
 * serve the axes and the legend.
 */
#include "side_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace predict_view {

using predict::PlanePoint;

ColourScale ColourScale::fitting(const std::vector<double> &levelsDb)
{
    ColourScale s;
    if (levelsDb.empty())
        return s;
    // The level that 2 % of the plane exceed: the few points close to the cabinets would
    // otherwise leave the audience at the bottom of the scale.
    std::vector<double> sorted = levelsDb;
    // The empty case is returned above because `size() - 1` would wrap otherwise. With 101 levels,
    // (101 - 1) * 0.98 = 98, so the element at index 98 is taken; `nth_element` puts only that one
    // in place, which is all that is read.
    const auto at = sorted.begin() + std::ptrdiff_t(double(sorted.size() - 1) * 0.98);
    std::nth_element(sorted.begin(), at, sorted.end());
    // Rounds up to a whole step: 94.2 dB gives ceil(31.4) = 32, so the top is 96 dB.
    s.top = std::ceil(*at / kStepDb) * kStepDb;
    return s;
}

QColor ColourScale::colour(double db) const
{
    // Ten steps from dark blue through cyan, green and yellow to red.
    static const QColor kSteps[] = {QColor(20, 20, 90), QColor(30, 40, 160), QColor(30, 90, 220),
        QColor(20, 160, 230), QColor(20, 200, 180), QColor(40, 190, 80), QColor(150, 210, 40),
        QColor(240, 220, 30), QColor(250, 150, 20), QColor(230, 40, 20)};
    constexpr int n = int(std::size(kSteps));
    // Each step spans range / 10 dB. With top 96 and range 30, 80 dB gives floor((80 - 66) / 3) =
    // 4, the fifth colour; levels above the top clamp to red and levels below the bottom clamp to
    // dark blue.
    const int step = int(std::floor((db - (top - range)) / (range / n)));
    return kSteps[std::clamp(step, 0, n - 1)];
}

SideViewTransform::SideViewTransform(const predict::Plane &plane, const QRectF &target)
    : m_plane(plane)
{
    // A floor of 1 mm keeps a zero-width or zero-height plane from dividing by zero.
    const double w = std::max(plane.x1 - plane.x0, 1e-3), h = std::max(plane.z1 - plane.z0, 1e-3);
    // The smaller ratio fits the whole plane inside the target, and the spare room is split evenly
    // on both sides. For an 800×400 target and a 40×10 m plane the scale is min(20, 40) = 20 px/m,
    // and 100 px is left above and below.
    m_scale = std::min(target.width() / w, target.height() / h);
    m_origin = {target.left() + (target.width() - w * m_scale) / 2,
        target.bottom() - (target.height() - h * m_scale) / 2};
}

QPointF SideViewTransform::toScreen(PlanePoint p) const
{
    // Screen y grows downwards, so height is subtracted from the origin, which sits at the bottom.
    return {
        m_origin.x() + (p.x - m_plane.x0) * m_scale, m_origin.y() - (p.z - m_plane.z0) * m_scale};
}

PlanePoint SideViewTransform::toPlane(QPointF s) const
{
    return {m_plane.x0 + (s.x() - m_origin.x()) / m_scale,
        m_plane.z0 + (m_origin.y() - s.y()) / m_scale};
}

QRectF SideViewTransform::planeRect() const
{
    // The top-left corner is (x0, z1) because the highest z is drawn highest on the screen.
    return QRectF(toScreen({m_plane.x0, m_plane.z1}), toScreen({m_plane.x1, m_plane.z0}));
}

QImage mapImage(const predict::PredictResult &r, const ColourScale &scale)
{
    const int nx = r.plane.nx, nz = r.plane.nz;
    QImage image(nx, nz, QImage::Format_RGB32);
    // A map whose size does not match the grid is shown as plain grey and is never indexed.
    if (r.mapDb.size() != std::size_t(nx) * std::size_t(nz)) {
        image.fill(Qt::lightGray);
        return image;
    }
    for (int iz = 0; iz < nz; ++iz) {
        // `mapDb` is stored row by row with x running fastest and z rising; rows are written from
        // the bottom scan line up, so the highest z ends up in the top row.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(nz - 1 - iz));
        for (int ix = 0; ix < nx; ++ix)
            line[ix]
                = scale.colour(r.mapDb[std::size_t(iz) * std::size_t(nx) + std::size_t(ix)]).rgb();
    }
    return image;
}

void paintSideView(QPainter &p, const SideViewTransform &t, const predict::PredictResult &r,
    const std::vector<predict::PlacedCabinet> &cabinets, const ColourScale &scale)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(t.planeRect(), mapImage(r, scale));
    // The floor.
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(t.toScreen({r.plane.x0, 0}), t.toScreen({r.plane.x1, 0}));
    // The audience at ear height.
    QPolygonF audience;
    for (const PlanePoint &a : r.audience)
        audience << t.toScreen(a);
    // A wide white line with a dashed black line over it stays visible on any map colour.
    p.setPen(QPen(Qt::white, 3));
    p.drawPolyline(audience);
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawPolyline(audience);
    // Each cabinet: its front, and a box as deep as its kind, turned to its axis.
    for (const predict::PlacedCabinet &c : cabinets) {
        // A cabinet without a kind is drawn 0.5 m deep.
        const double d = c.kind ? c.kind->depth : 0.5;
        // The back edge is offset by `d` against the axis; an axis of 0 puts the box behind the
        // front, towards smaller x.
        const PlanePoint back {-std::cos(c.axis) * d, std::sin(c.axis) * d};
        QPolygonF box;
        box << t.toScreen(c.top) << t.toScreen(c.bottom)
            << t.toScreen({c.bottom.x + back.x, c.bottom.z + back.z})
            << t.toScreen({c.top.x + back.x, c.top.z + back.z});
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(60, 60, 60));
        p.drawPolygon(box);
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(t.toScreen(c.top), t.toScreen(c.bottom));
    }
    // Seats; one inside or at a cabinet, without a level, crossed out.
    p.setBrush(Qt::white);
    for (const predict::SeatResult &s : r.seats) {
        const QPointF at = t.toScreen(s.at);
        p.setPen(QPen(Qt::black, 2));
        p.drawEllipse(at, 5, 5);
        // A non-negative `inside` marks a seat that lies in or at a cabinet and has no level.
        if (s.inside >= 0) {
            p.setPen(QPen(Qt::red, 2));
            p.drawLine(at + QPointF(-6, -6), at + QPointF(6, 6));
            p.drawLine(at + QPointF(-6, 6), at + QPointF(6, -6));
        }
    }
    p.restore();
}

std::vector<double> roundTicks(double from, double to)
{
    // A span of 45 m gives 5 m ticks and a span of 80 m gives 10 m ticks. The 1e-9 keeps `to` when
    // it lies on a step despite rounding error, and adding 0.0 turns a -0 tick (for example from
    // ceil(-0.6) * 5) into +0.
    const double step = to - from > 60 ? 10 : 5;
    std::vector<double> out;
    for (double x = std::ceil(from / step) * step; x <= to + 1e-9; x += step)
        out.push_back(x + 0.0);
    return out;
}

void paintScaleBar(QPainter &p, const QRectF &target, const ColourScale &scale)
{
    // The default range of 30 dB gives 10 bars, the first one at the top. Each bar is coloured by
    // its middle level so that it falls squarely inside one colour step.
    const int steps = int(std::lround(scale.range / ColourScale::kStepDb));
    const double h = target.height() / steps;
    for (int i = 0; i < steps; ++i) {
        const double db = scale.top - (i + 0.5) * ColourScale::kStepDb;
        p.fillRect(
            QRectF(target.left(), target.top() + i * h, target.width(), h), scale.colour(db));
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(target);
}

} // namespace predict_view
