#pragma once

#include "predict/prediction.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace predict_view {

// Levels to colours: `top` dB is red, `top - range` and below dark blue, in 3 dB steps.
struct ColourScale
{
    double top = 0.0, range = 30.0;
    static constexpr double kStepDb = 3.0;
    // The scale whose top is the level 2 % of the points exceed, rounded up to a step.
    static ColourScale fitting(const std::vector<double> &levelsDb);
    QColor colour(double db) const;
};

// Metres of the side view to pixels of `target` and back, one scale for both axes so that
// angles look as they are; z up.
class SideViewTransform
{
public:
    SideViewTransform(const predict::Plane &plane, const QRectF &target);
    QPointF toScreen(predict::PlanePoint p) const;
    predict::PlanePoint toPlane(QPointF s) const;
    QRectF planeRect() const; // the plane's rectangle on the screen

private:
    predict::Plane m_plane;
    double m_scale = 1.0;
    QPointF m_origin; // screen position of (x0, z0)
};

// The map as an image of one pixel per point, the top row highest.
QImage mapImage(const predict::PredictResult &r, const ColourScale &scale);

// The side view: the map, the audience line, the cabinets at their places and angles and the
// seats, without texts (so that it draws without fonts).
void paintSideView(QPainter &p, const SideViewTransform &t, const predict::PredictResult &r,
    const std::vector<predict::PlacedCabinet> &cabinets, const ColourScale &scale);

// Round metres for an axis from `from` to `to`: every 5 m, every 10 m past 60 m.
std::vector<double> roundTicks(double from, double to);

// The colour scale as a bar of steps in `target`, highest at the top (no texts).
void paintScaleBar(QPainter &p, const QRectF &target, const ColourScale &scale);

} // namespace predict_view
