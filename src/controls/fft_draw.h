#pragma once

#include "plot/plot_canvas.h"

#include <QPixmap>
#include <QWidget>

// The frequency-response plot window: the plot canvas drawn into cached layers (frame with
// labels and titles; grid; curves; handles), of which it rebuilds only what changed.
class TFFTDraw : public QWidget, public PlotCanvas
{
    Q_OBJECT
public:
    explicit TFFTDraw(QWidget *parent = nullptr);

    // Redraws: everything; plots and labels; titles.
    void Redraw();
    void DrawPlotsAndLabels();
    void DrawTitles();
    void DrawAllPlots();
    void UpdatePaintPage(); // handles only
    void ResizePaintPage(); // lays the pages out again

    // Renders the plot page (grid, curves, handles) into `target`, as paint does; for the
    // benchmark and tests.
    void renderPage(QPixmap &target);

protected:
    void changed(Layer from, bool force) override;
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void buildFrame();
    void buildGrid();
    void buildCurves();
    void buildPage();

    QPixmap m_frame, m_grid, m_curves, m_page;
    bool m_frameDirty = true, m_gridDirty = true, m_curvesDirty = true, m_pageDirty = true;
};
