#pragma once

#include "plot_axes.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>

#include <algorithm>
#include <array>
#include <list>
#include <vector>

class QPainter;

// The frequency-response plot without a widget: curves over a grid with axes, labels and
// titles, up to 100 handle markers ("blocks") and the two Q grips of one block, laid out for a
// size and painted with any QPainter (a window, a picture, a PDF page). The editors' plot
// window keeps its layers on top of it; a report draws it straight onto its page.
class PlotCanvas
{
public:
    enum TAxisStyle { Box, Centered, CenteredBox, LB, None };
    enum TAxisFormat { Linear, Log };
    enum TFFTNumber { n256, n512, n1024, n2048 };
    enum TSampleRate { n48000, n96000, n192000 };
    static constexpr int kBlocks = 100;

    struct Plot
    {
        std::vector<double> x, y;
        int key = 0;
        QColor colour;
        int style = 0; // 0 lines, 1/2 squares (filled/background), 3/4 lines and squares
        int penWidth = 1;
    };
    struct Block
    {
        double x = 0, frequency = 0, y = 0;
        int width = 0; // gap of the Q grips
        QColor colour;
        int kind = 0; // 0 numbered square, nonzero circle with "HP"/"LP"
        int extra = 0;
        bool hidden = true;
    };

    PlotCanvas();
    virtual ~PlotCanvas() = default;
    PlotCanvas(const PlotCanvas &) = delete;
    PlotCanvas &operator=(const PlotCanvas &) = delete;

    // --- data -------------------------------------------------------------------------
    // Each returns whether a plot with the key existed (and was replaced).
    bool FFTDraw(const double *x, const double *y, int count, int key, QColor colour, int style);
    bool FFTDraw(const double *y, int count, int key, QColor colour, int style);
    // The editor's form: an existing plot gets new points and pen width, keeps colour and style.
    bool FFTDraw(int penWidth, const double *y, int count, int key, QColor colour, int style);
    bool FFTDraw(
        const double *y, int count, double xFirst, double xLast, int key, QColor colour, int style);
    // Form (a) with a pen width: an existing plot gets new points, colour and pen width.
    bool FFTDraw(int penWidth, const double *x, const double *y, int count, int key, QColor colour,
        int style);
    bool RemovePlot(int key);
    bool SetPlotColor(int key, QColor colour);
    bool SetPlotStyle(int key, int style);
    QColor GetPlotColor(int key) const;
    int GetPlotStyle(int key) const;
    int GetPlotNumPoints(int key) const;
    std::vector<double> GetPlotX(int key) const;
    std::vector<double> GetPlotY(int key) const;
    const std::list<Plot> &plots() const { return m_plots; } // newest first

    // --- blocks -------------------------------------------------------------------------
    void DrawBlock(double y, double frequency, double x, int width, QColor colour, int slot,
        bool hidden, int extra, int kind);
    void DrawBlock(double y, double x, QColor colour, int slot, bool hidden);
    // Chooses the block whose Q grips are drawn, with their gap.
    void SETmyData(int slot, int gap, bool show);
    void DrawQBlock(int slot, int gap) { SETmyData(slot, gap, true); }
    const Block &block(int slot) const;
    int GetBlockXPos(int slot) const { return ScreenX(block(slot).x); }
    int GetBlockYPos(int slot) const { return ScreenY(block(slot).y); }
    // Centres of the two Q grips of the selected block, in page pixels.
    std::array<QPoint, 2> qGripCentres() const;
    // Text shown by a block: its number, or "HP"/"LP".
    static QString blockText(int slot, int kind);

    // --- transforms (page pixels unless stated) -----------------------------------------
    int ScreenX(double x) const { return truncPixel(FFTScreenX(x)); }
    int ScreenY(double y) const { return truncPixel(FFTScreenY(y)); }
    double FFTScreenX(double x) const;
    double FFTScreenY(double y) const;
    double PlotX(int controlX) const; // control pixel to axis value
    double PlotY(int controlY) const;
    double Screen2X(double px) const;
    double Screen2Y(double py) const;
    double Screen_L2X(double px) const;
    QRect plotPage() const { return m_plotRect; }
    int GetPlotWidth() const { return m_plotRect.width(); }
    int GetPlotHeight() const { return m_plotRect.height(); }

    // --- range ----------------------------------------------------------------------------
    void SetXYMinMax(double xMin, double xMax, double yMin, double yMax);
    void setXMin(double v) { setRange(m_x.min, v); }
    void setXMax(double v) { setRange(m_x.max, v); }
    void setYMin(double v) { setRange(m_y.min, v); }
    void setYMax(double v) { setRange(m_y.max, v); }
    double XMin() const { return m_x.min; }
    double XMax() const { return m_x.max; }
    double YMin() const { return m_y.min; }
    double YMax() const { return m_y.max; }
    void CompareMaxMin();
    void CalculateLogMaxMin();
    void FindXMaxMin();
    void FindYMaxMin();

    // --- appearance -------------------------------------------------------------------------
    void setColor(QColor c) { setLook(m_color, c, Layer::Frame); }
    void setAxisColor(QColor c) { setLook(m_axisColor, c, Layer::Grid); }
    void setGridColor(QColor c) { setLook(m_gridColor, c, Layer::Grid); }
    void setAxisStyle(TAxisStyle s) { setLook(m_axisStyle, s, Layer::Grid); }
    void setXAxisFormat(TAxisFormat f);
    void setYAxisFormat(TAxisFormat f);
    void setXAutoScale(bool on) { m_xAuto = on; }
    void setYAutoScale(bool on) { m_yAuto = on; }
    void setAutoRedraw(bool on) { m_autoRedraw = on; }
    bool autoRedraw() const { return m_autoRedraw; }
    void setNumHorzGrid(int n) { setLook(m_numHorzGrid, std::max(0, n), Layer::Frame); }
    void setNumVertGrid(int n) { setLook(m_numVertGrid, std::max(0, n), Layer::Grid); }
    void setPointSize(int n) { setLook(m_pointSize, std::clamp(n, 1, 10), Layer::Curves); }
    void setVertTickLength(int n)
    {
        setLook(m_vertTick, std::clamp(n, 0, std::max(0, m_size.height())), Layer::Grid);
    }
    void setHorzTickLength(int n)
    {
        setLook(m_horzTick, std::clamp(n, 0, std::max(0, m_size.width())), Layer::Grid);
    }
    void setShowGrid(bool vert, bool horz);
    void setShowTicks(bool vert, bool horz);
    void setShowXLabel(bool on) { setLayoutFlag(m_showXLabel, on); }
    void setShowYLabel(bool on) { setLayoutFlag(m_showYLabel, on); }
    void setShowXTitle(bool on) { setLayoutFlag(m_showXTitle, on); }
    void setShowYTitle(bool on) { setLayoutFlag(m_showYTitle, on); }
    void setShowPlotTitle(bool on) { setLayoutFlag(m_showPlotTitle, on); }
    void setShowCoordinates(bool on) { setLayoutFlag(m_showCoordinates, on); }
    void setXTitle(const QString &t) { setLook(m_xTitle, t, Layer::Frame); }
    void setYTitle(const QString &t);
    void setPlotTitle(const QString &t) { setLook(m_plotTitle, t, Layer::Frame); }
    void setLabelFont(const QFont &f);
    void setMouseControl(bool on) { m_mouseControl = on; }
    void setFFTNuimber(TFFTNumber n) { setLook(m_fftNumber, n, Layer::Frame); }
    void setSampleRate(TSampleRate r) { setLook(m_sampleRate, r, Layer::Frame); }
    void setLabelPrecision(int x, int y);
    QColor backgroundColour() const { return m_color; }

    int pointCount() const { return (int(m_fftNumber) + 1) * 256; }
    double topFrequency() const { return (int(m_sampleRate) + 1) * 24000.0; }
    // Page pixel x of every vertical grid line.
    std::vector<int> verticalGridLines() const;
    std::vector<int> horizontalGridLines() const;
    QString formatLabel(double v) const { return QString::number(v, 'g', m_xPrecision); }

    // --- layout and painting --------------------------------------------------------------
    // Lays the pages (plot, labels, titles) out for a plot `size` big.
    void layOut(QSize size);
    QSize canvasSize() const { return m_size; }
    // Whether the pages are laid out for `size` (a changed label or title undoes it).
    bool laidOutFor(QSize size) const { return m_laidOutFor == size; }
    // The background with labels and titles, over the whole plot.
    void paintFrame(QPainter &p) const;
    // The grid, ticks and axes, in page coordinates (the plot page's top left at 0, 0).
    void paintGrid(QPainter &p) const;
    // Every curve, in page coordinates.
    void paintPlots(QPainter &p) const;
    // The shown blocks and the Q grips, in page coordinates.
    void paintBlocks(QPainter &p) const;
    // All of it for a plot `size` big, from the painter's origin, the page clipped.
    void paint(QPainter &p, QSize size);

protected:
    enum class Layer { Frame, Grid, Curves, Handles };
    // Something from `from` up changed and is to be drawn again; `force`: even while automatic
    // redrawing is off.
    virtual void changed(Layer /*from*/, bool /*force*/) { }

private:
    template<class T> void setLook(T &field, const T &v, Layer from)
    {
        field = v;
        changed(from, false);
    }
    void setRange(double &bound, double v);
    void setLayoutFlag(bool &flag, bool on);
    Plot *find(int key);
    const Plot *find(int key) const;
    bool store(int key, std::vector<double> x, std::vector<double> y, QColor colour, int style,
        int penWidth, bool keepLook);
    void afterData();
    void drawPlot(QPainter &p, const Plot &plot) const;

    std::list<Plot> m_plots;
    std::array<Block, kBlocks> m_blocks {};
    int m_qSlot = -1, m_qGap = 0;
    bool m_qShow = false;

    PlotAxis m_x {0, 1000}, m_y {-15, 15};
    bool m_xAuto = true, m_yAuto = true, m_autoRedraw = true, m_mouseControl = true;
    QColor m_color = Qt::black, m_axisColor = QColor(0, 255, 0), m_gridColor = QColor(0, 128, 0);
    TAxisStyle m_axisStyle = CenteredBox;
    int m_numHorzGrid = 5, m_numVertGrid = 10, m_pointSize = 2, m_vertTick = 6, m_horzTick = 6;
    bool m_showVertGrid = true, m_showHorzGrid = true, m_showVertTicks = true,
         m_showHorzTicks = true;
    bool m_showXLabel = true, m_showYLabel = true, m_showXTitle = true, m_showYTitle = true,
         m_showPlotTitle = true, m_showCoordinates = true;
    QString m_xTitle = "Frequency ", m_yTitle = "dB", m_plotTitle = "Frequency Response";
    QFont m_labelFont, m_titleFont;
    int m_xPrecision = 4, m_yPrecision = 4;
    TFFTNumber m_fftNumber = n1024;
    TSampleRate m_sampleRate = n48000;

    QSize m_size {300, 250};
    QRect m_plotRect, m_xLabelRect, m_xTitleRect, m_yLabelRect, m_yTitleRect, m_titleRect,
        m_coordRect, m_stripRect;
    QSize m_laidOutFor;
};
