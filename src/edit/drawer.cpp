/*
 * Wraps the response plot control. newPlot builds a plot and wires its drag callbacks and handle
 * tooltips. An instance sets the plot's look and forwards curves, handles and Q grips to it. The
 * conversions first make pointer coordinates relative to the plot page, then read them back as
 * grid points, hertz or dB.
 */
#include "drawer.h"

#include "controls/fft_draw.h"
#include "drag_events.h"
#include "dsp/frequency_grid.h"
#include "edit_tips.h"
#include "plot/editor_curve.h"

#include <cmath>

Drawer::Drawer(TFFTDraw *plot)
    : m_plot(plot)
{
    plot::setEditorLook(*m_plot);
}

TFFTDraw *Drawer::newPlot(QWidget *parent, QSize minimum, std::function<void(QPoint)> press,
    std::function<void(QPoint)> move, std::function<void()> release)
{
    auto *plot = new TFFTDraw(parent);
    plot->setObjectName("FFTDraw1");
    plot->setMinimumSize(minimum);
    plot->setMouseTracking(true);
    // The pointer is not kept: the filter is a child of the plot and is destroyed with it.
    new DragFilter(plot, std::move(press), std::move(move), std::move(release));
    showHandleTips(plot);
    return plot;
}

double Drawer::pointOf(double hz)
{
    return dsp::gridPosition(hz);
}

void Drawer::drawCurve(
    int width, const double *points, int count, int channel, const QColor &colour)
{
    plot::drawCurve(*m_plot, width, points, count, channel, colour);
}

void Drawer::placeHandle(double levelDb, double hz, int width, const QColor &colour, int number,
    bool hidden, HandleKind kind)
{
    plot::placeHandle(
        *m_plot, levelDb, hz, width, colour, number, hidden, plot::HandleKind(int(kind)));
}

void Drawer::showQGrips(int number, int width, bool show)
{
    m_plot->SETmyData(number, width, show);
}

QPoint Drawer::handleCentre(const TFFTDraw &plot, int number)
{
    // Block positions are relative to the plot page, so adding the page's top-left gives
    // coordinates in the plot control.
    return plot.plotPage().topLeft() + QPoint(plot.GetBlockXPos(number), plot.GetBlockYPos(number));
}

std::array<QPoint, 2> Drawer::qGripCentres() const
{
    const auto grips = m_plot->qGripCentres();
    const QPoint origin = m_plot->plotPage().topLeft();
    return {grips[0] + origin, grips[1] + origin};
}

double Drawer::mouseToFrequency(int mouseX) const
{
    // This inverts gridPosition: a pointer over grid point 512 gives 24000^(512/1024), about 155
    // Hz.
    return std::pow(10.0, std::log10(dsp::kNyquist) * pointPosition(mouseX) / 1024.0);
}

double Drawer::mouseToDb(int mouseY) const
{
    // The y coordinate is made relative to the page top before Screen2Y converts it, as x is in
    // pointPosition.
    return m_plot->Screen2Y(mouseY - m_plot->plotPage().top());
}

double Drawer::pointPosition(int mouseX) const
{
    return m_plot->Screen2X(mouseX - m_plot->plotPage().left());
}
