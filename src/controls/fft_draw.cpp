/*
 * Draws the plot canvas through four cached pixmap layers: the frame covers the whole widget, and
 * the grid, curves and page each cover the plot page. Each of those three is built on a detached
 * copy of the one below it. `changed` marks one layer and every layer above it dirty. `paintEvent`
 * rebuilds the frame when it is dirty or its size is wrong, and rebuilds the page chain only from
 * the lowest dirty layer. Before anything is built, the layout must match the widget's size.
 */
#include "fft_draw.h"

#include <QPainter>

TFFTDraw::TFFTDraw(QWidget *parent)
    : QWidget(parent)
{
    // Starting size, until a layout or caller resizes the widget.
    resize(300, 250);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// --- dirtiness ------------------------------------------------------------------------------

void TFFTDraw::changed(Layer from, bool force)
{
    // The fall-through makes each layer dirty every layer painted on top of it; e.g. Curves
    // dirties curves and page but keeps grid and frame.
    switch (from) {
    case Layer::Frame:
        m_frameDirty = true;
        [[fallthrough]];
    case Layer::Grid:
        m_gridDirty = true;
        [[fallthrough]];
    case Layer::Curves:
        m_curvesDirty = true;
        [[fallthrough]];
    case Layer::Handles:
        m_pageDirty = true;
    }
    // Without auto-redraw only forced calls schedule a paint; the flags stay set for the next one.
    if (autoRedraw() || force)
        update();
}

void TFFTDraw::Redraw()
{
    // Titles, labels and plots all live in the frame, so each of these rebuilds every layer.
    changed(Layer::Frame, true);
}
void TFFTDraw::DrawPlotsAndLabels()
{
    changed(Layer::Frame, true);
}
void TFFTDraw::DrawTitles()
{
    changed(Layer::Frame, true);
}
void TFFTDraw::DrawAllPlots()
{
    changed(Layer::Curves, true);
}
void TFFTDraw::UpdatePaintPage()
{
    changed(Layer::Handles, true);
}

// --- layout ---------------------------------------------------------------------------------

void TFFTDraw::ResizePaintPage()
{
    layOut(size());
    // A new layout changes every layer's size or content.
    m_frameDirty = m_gridDirty = m_curvesDirty = m_pageDirty = true;
}

void TFFTDraw::resizeEvent(QResizeEvent *)
{
    ResizePaintPage();
}

// --- painting -------------------------------------------------------------------------------

namespace {
QPixmap layer(QSize size, qreal dpr)
{
    // A 1x1 minimum avoids a null pixmap at zero size; the pixmap has device pixels and paints in
    // logical ones, e.g. 300x250 at ratio 2 gives 600x500.
    QPixmap pm(size.expandedTo({1, 1}) * dpr);
    pm.setDevicePixelRatio(dpr);
    return pm;
}
} // namespace

void TFFTDraw::buildFrame()
{
    m_frame = layer(size(), devicePixelRatioF());
    QPainter p(&m_frame);
    paintFrame(p);
    m_frameDirty = false;
}

void TFFTDraw::buildGrid()
{
    m_grid = layer(plotPage().size(), devicePixelRatioF());
    QPainter p(&m_grid);
    paintGrid(p);
    m_gridDirty = false;
}

void TFFTDraw::buildCurves()
{
    if (m_gridDirty)
        buildGrid();
    // QPixmap copies are shared; detach gives the curves their own pixels, so painting plots
    // leaves the grid intact.
    m_curves = m_grid;
    m_curves.detach();
    QPainter p(&m_curves);
    paintPlots(p);
    m_curvesDirty = false;
}

void TFFTDraw::buildPage()
{
    if (m_curvesDirty)
        buildCurves();
    m_page = m_curves;
    m_page.detach();
    QPainter p(&m_page);
    paintBlocks(p);
    m_pageDirty = false;
}

void TFFTDraw::renderPage(QPixmap &target)
{
    if (!laidOutFor(size()))
        ResizePaintPage();
    // Forces curves and handles to be painted again on every call; the grid is reused unless
    // dirty.
    m_curvesDirty = true;
    buildPage();
    target = m_page;
}

void TFFTDraw::paintEvent(QPaintEvent *)
{
    if (!laidOutFor(size()))
        ResizePaintPage();
    // The size check also catches a change of device pixel ratio, which leaves the flags
    // untouched.
    if (m_frameDirty || m_frame.size() != size() * devicePixelRatioF())
        buildFrame();
    if (m_pageDirty || m_curvesDirty || m_gridDirty)
        buildPage();
    QPainter p(this);
    p.drawPixmap(0, 0, m_frame);
    // The page is drawn over the frame at the plot page's offset.
    p.drawPixmap(plotPage().topLeft(), m_page);
}
