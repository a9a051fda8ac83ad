#include "fft_draw.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Points this far outside the page only move the pen, so huge values never reach the painter.
bool farOutside(double sx, double sy, int w, int h)
{
    return sx < -2.0 * w || sx > 3.0 * w || sy < -2.0 * h || sy > 3.0 * h;
}

} // namespace

TFFTDraw::TFFTDraw(QWidget *parent)
    : QWidget(parent)
{
    resize(300, 250);
    m_labelFont.setFamily("Tahoma");
    m_labelFont.setPixelSize(13);
    m_titleFont = m_labelFont;
    setAttribute(Qt::WA_OpaquePaintEvent);
    CompareMaxMin();
    CalculateLogMaxMin();
}

// --- dirtiness ------------------------------------------------------------------------------

void TFFTDraw::invalidate(Layer from, bool force)
{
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
    if (m_autoRedraw || force)
        update();
}

void TFFTDraw::Redraw()
{
    invalidate(Layer::Frame, true);
}
void TFFTDraw::DrawPlotsAndLabels()
{
    invalidate(Layer::Frame, true);
}
void TFFTDraw::DrawTitles()
{
    invalidate(Layer::Frame, true);
}
void TFFTDraw::DrawAllPlots()
{
    invalidate(Layer::Curves, true);
}
void TFFTDraw::UpdatePaintPage()
{
    invalidate(Layer::Handles, true);
}

void TFFTDraw::setLayoutFlag(bool &flag, bool on)
{
    flag = on;
    m_laidOutFor = {};
    invalidate(Layer::Frame);
}

void TFFTDraw::setYTitle(const QString &t)
{
    m_yTitle = t;
    m_laidOutFor = {};
    invalidate(Layer::Frame);
}

void TFFTDraw::setLabelFont(const QFont &f)
{
    m_labelFont = f;
    m_titleFont = f;
    m_laidOutFor = {};
    invalidate(Layer::Frame);
}

void TFFTDraw::setLabelPrecision(int x, int y)
{
    m_xPrecision = std::max(1, x);
    m_yPrecision = std::max(1, y);
    m_laidOutFor = {};
    invalidate(Layer::Frame);
}

void TFFTDraw::setShowGrid(bool vert, bool horz)
{
    m_showVertGrid = vert;
    m_showHorzGrid = horz;
    invalidate(Layer::Grid);
}

void TFFTDraw::setShowTicks(bool vert, bool horz)
{
    m_showVertTicks = vert;
    m_showHorzTicks = horz;
    invalidate(Layer::Grid);
}

void TFFTDraw::setXAxisFormat(TAxisFormat f)
{
    m_x.log = f == Log;
    CalculateLogMaxMin();
    invalidate(Layer::Frame);
}

void TFFTDraw::setYAxisFormat(TAxisFormat f)
{
    m_y.log = f == Log;
    CalculateLogMaxMin();
    invalidate(Layer::Frame);
}

// --- range ----------------------------------------------------------------------------------

void TFFTDraw::CompareMaxMin()
{
    m_x.compare();
    m_y.compare();
}

void TFFTDraw::CalculateLogMaxMin()
{
    m_x.calculateLog(10, 0.1);
    m_y.calculateLog(10, 0.01);
}

void TFFTDraw::setRange(double &bound, double v)
{
    bound = v;
    CompareMaxMin();
    CalculateLogMaxMin();
    invalidate(Layer::Frame);
}

void TFFTDraw::SetXYMinMax(double xMin, double xMax, double yMin, double yMax)
{
    m_x.min = xMin;
    m_x.max = xMax;
    m_y.min = yMin;
    m_y.max = yMax;
    CompareMaxMin();
    CalculateLogMaxMin();
    invalidate(Layer::Frame);
}

void TFFTDraw::FindXMaxMin()
{
    if (!m_xAuto)
        return;
    double lo = 1, hi = -1;
    bool first = true;
    for (const Plot &p : m_plots) {
        for (double v : p.x) {
            if (first) {
                lo = hi = v;
                first = false;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    m_x.min = lo;
    m_x.max = hi;
    m_x.compare();
    CalculateLogMaxMin();
}

void TFFTDraw::FindYMaxMin()
{
    if (!m_yAuto)
        return;
    double lo = 1, hi = -1;
    bool first = true;
    for (const Plot &p : m_plots) {
        for (double v : p.y) {
            if (first) {
                lo = hi = v;
                first = false;
            }
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    m_y.min = lo;
    m_y.max = hi;
    m_y.compare();
    CalculateLogMaxMin();
}

// --- data -----------------------------------------------------------------------------------

TFFTDraw::Plot *TFFTDraw::find(int key)
{
    auto it
        = std::find_if(m_plots.begin(), m_plots.end(), [&](const Plot &p) { return p.key == key; });
    return it == m_plots.end() ? nullptr : &*it;
}

const TFFTDraw::Plot *TFFTDraw::find(int key) const
{
    return const_cast<TFFTDraw *>(this)->find(key);
}

void TFFTDraw::afterData()
{
    const bool autoScaled = m_xAuto || m_yAuto;
    FindXMaxMin();
    FindYMaxMin();
    invalidate(autoScaled ? Layer::Frame : Layer::Curves);
}

bool TFFTDraw::store(int key, std::vector<double> x, std::vector<double> y, QColor colour,
    int style, int penWidth, bool keepLook)
{
    Plot *p = find(key);
    const bool existed = p != nullptr;
    if (!p) {
        m_plots.push_front(Plot {{}, {}, key, colour, style, penWidth});
        p = &m_plots.front();
    } else if (keepLook) {
        p->penWidth = penWidth; // form (c): colour and style stay
    } else {
        p->colour = colour; // forms (a), (b), (d): style stays
    }
    p->x = std::move(x);
    p->y = std::move(y);
    afterData();
    return existed;
}

namespace {
std::vector<double> indices(int count)
{
    std::vector<double> x(std::size_t(std::max(count, 0)));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    return x;
}
std::vector<double> copyOf(const double *v, int count)
{
    return v && count > 0 ? std::vector<double>(v, v + count) : std::vector<double> {};
}
} // namespace

bool TFFTDraw::FFTDraw(
    const double *x, const double *y, int count, int key, QColor colour, int style)
{
    return store(key, copyOf(x, count), copyOf(y, count), colour, style, 1, false);
}

bool TFFTDraw::FFTDraw(const double *y, int count, int key, QColor colour, int style)
{
    return store(key, indices(count), copyOf(y, count), colour, style, 1, false);
}

bool TFFTDraw::FFTDraw(int penWidth, const double *y, int count, int key, QColor colour, int style)
{
    return store(key, indices(count), copyOf(y, count), colour, style, penWidth, true);
}

bool TFFTDraw::FFTDraw(
    int penWidth, const double *x, const double *y, int count, int key, QColor colour, int style)
{
    const bool existed
        = store(key, copyOf(x, count), copyOf(y, count), colour, style, penWidth, false);
    find(key)->penWidth = penWidth;
    return existed;
}

bool TFFTDraw::FFTDraw(
    const double *y, int count, double xFirst, double xLast, int key, QColor colour, int style)
{
    std::vector<double> x(std::size_t(std::max(count, 0)));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = count > 1 ? xFirst + (xLast - xFirst) * double(i) / (count - 1) : xFirst;
    return store(key, std::move(x), copyOf(y, count), colour, style, 1, false);
}

bool TFFTDraw::RemovePlot(int key)
{
    const auto before = m_plots.size();
    m_plots.remove_if([&](const Plot &p) { return p.key == key; });
    if (m_plots.size() == before)
        return false;
    afterData();
    return true;
}

bool TFFTDraw::SetPlotColor(int key, QColor colour)
{
    Plot *p = find(key);
    if (!p)
        return false;
    p->colour = colour;
    invalidate(Layer::Curves);
    return true;
}

bool TFFTDraw::SetPlotStyle(int key, int style)
{
    Plot *p = find(key);
    if (!p)
        return false;
    p->style = style;
    invalidate(Layer::Curves);
    return true;
}

QColor TFFTDraw::GetPlotColor(int key) const
{
    const Plot *p = find(key);
    return p ? p->colour : QColor();
}

int TFFTDraw::GetPlotStyle(int key) const
{
    const Plot *p = find(key);
    return p ? p->style : -1;
}

int TFFTDraw::GetPlotNumPoints(int key) const
{
    const Plot *p = find(key);
    return p ? int(p->y.size()) : 0;
}

std::vector<double> TFFTDraw::GetPlotX(int key) const
{
    const Plot *p = find(key);
    return p ? p->x : std::vector<double> {};
}

std::vector<double> TFFTDraw::GetPlotY(int key) const
{
    const Plot *p = find(key);
    return p ? p->y : std::vector<double> {};
}

// --- blocks ---------------------------------------------------------------------------------

const TFFTDraw::Block &TFFTDraw::block(int slot) const
{
    static const Block none;
    return slot >= 0 && slot < kBlocks ? m_blocks[std::size_t(slot)] : none;
}

void TFFTDraw::DrawBlock(double y, double frequency, double x, int width, QColor colour, int slot,
    bool hidden, int extra, int kind)
{
    if (slot < 0 || slot >= kBlocks)
        return;
    m_blocks[std::size_t(slot)] = Block {x, frequency, y, width, colour, kind, extra, hidden};
    invalidate(Layer::Handles, true);
}

void TFFTDraw::DrawBlock(double y, double x, QColor colour, int slot, bool hidden)
{
    DrawBlock(y, 0, x, 0, colour, slot, hidden, 0, 0);
}

void TFFTDraw::SETmyData(int slot, int gap, bool show)
{
    m_qSlot = slot;
    m_qGap = gap;
    m_qShow = show;
    invalidate(Layer::Handles, true);
}

std::array<QPoint, 2> TFFTDraw::qGripCentres() const
{
    const int sx = GetBlockXPos(m_qSlot), sy = GetBlockYPos(m_qSlot);
    return {QPoint(sx - 15 - m_qGap, sy), QPoint(sx + 15 + m_qGap, sy)};
}

QString TFFTDraw::blockText(int slot, int kind)
{
    if (kind != 0)
        return slot % 2 ? QStringLiteral("LP") : QStringLiteral("HP");
    return QString::number(slot % 10 + 1);
}

// --- transforms -----------------------------------------------------------------------------

double TFFTDraw::FFTScreenX(double x) const
{
    return m_x.toPixel(x, std::max(1, m_plotRect.width()));
}

double TFFTDraw::FFTScreenY(double y) const
{
    const int h = std::max(1, m_plotRect.height());
    return h - m_y.toPixel(y, h);
}

double TFFTDraw::PlotX(int controlX) const
{
    return m_x.fromPixel(controlX - m_plotRect.left(), std::max(1, m_plotRect.width()));
}

double TFFTDraw::PlotY(int controlY) const
{
    const int h = std::max(1, m_plotRect.height());
    return m_y.fromPixel(h - (controlY - m_plotRect.top()), h);
}

double TFFTDraw::Screen2X(double px) const
{
    return m_x.min + (m_x.max - m_x.min) * px / std::max(1, m_plotRect.width());
}

double TFFTDraw::Screen2Y(double py) const
{
    const int h = std::max(1, m_plotRect.height());
    return (h - py) * (m_y.max - m_y.min) / h + m_y.min;
}

double TFFTDraw::Screen_L2X(double px) const
{
    const int w = std::max(1, m_plotRect.width());
    return (w - px) * m_x.max / w;
}

// --- layout ---------------------------------------------------------------------------------

void TFFTDraw::ResizePaintPage()
{
    const QFontMetrics label(m_labelFont), title(m_titleFont);
    const int w = width(), h = height();
    bool showXLabel = m_showXLabel, showYLabel = m_showYLabel, showXTitle = m_showXTitle,
         showYTitle = m_showYTitle, showPlotTitle = m_showPlotTitle;
    int widest = 0;
    for (int k = -100; k <= 100; k += 7)
        widest = std::max(
            widest, label.horizontalAdvance(formatLabel(std::numbers::pi * std::pow(10.0, k))));
    int top = 0, bottom = 0, left = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        bottom = h - (showXLabel ? int(1.2 * label.height()) : 0)
            - (showXTitle ? 2 * title.height() : 0);
        left = -30 + (showYLabel ? widest + 4 : 0) + (showYTitle ? 2 * title.height() : 0);
        top = showPlotTitle ? 2 * title.height() : 0;
        if (bottom < top) {
            showPlotTitle = showXLabel = showXTitle = false;
            continue;
        }
        if (w < left) {
            showYLabel = showYTitle = false;
            continue;
        }
        break;
    }
    left = std::max(left, 0);
    const int right = std::max(left + 1, w - 30);
    const int xTitleTop = bottom + (showXLabel ? int(1.2 * label.height()) : 0);
    const int yTitleW = showYTitle ? 2 * title.height() : 0;
    m_plotRect = QRect(QPoint(left, top), QPoint(right - 1, std::max(top + 1, bottom) - 1));
    m_xLabelRect = QRect(QPoint(left, bottom), QPoint(right - 1, xTitleTop - 1));
    m_xTitleRect = QRect(QPoint(left, xTitleTop), QPoint(right - 1, h - 1));
    m_yLabelRect = QRect(QPoint(yTitleW, top), QPoint(left - 1, h - 1));
    m_yTitleRect = QRect(QPoint(0, top), QPoint(yTitleW - 1, h - 1));
    m_titleRect = QRect(QPoint(0, 0), QPoint(right - 1, top - 1));
    m_stripRect = QRect(QPoint(right, 0), QPoint(w - 1, h - 1));
    m_coordRect = {};
    m_laidOutFor = size();
    m_frameDirty = m_gridDirty = m_curvesDirty = m_pageDirty = true;
}

void TFFTDraw::resizeEvent(QResizeEvent *)
{
    ResizePaintPage();
}

// --- grid -----------------------------------------------------------------------------------

std::vector<int> TFFTDraw::verticalGridLines() const
{
    std::vector<int> out;
    const int w = m_plotRect.width();
    if (!m_x.log) {
        for (double pos : frequencyGridPositions(topFrequency(), pointCount())) {
            const int px = ScreenX(pos);
            if (px >= 0 && px < w)
                out.push_back(px);
        }
        return out;
    }
    for (int d = int(std::floor(m_x.logMin)); d < m_x.logMax; ++d) {
        const double base = std::pow(10.0, d);
        for (int i = 0; i <= m_numVertGrid; ++i) {
            const double v = base + i * (base * 9) / (m_numVertGrid + 1);
            const int px = ScreenX(v);
            if (px >= 0 && px < w)
                out.push_back(px);
        }
    }
    return out;
}

std::vector<int> TFFTDraw::horizontalGridLines() const
{
    std::vector<int> out;
    if (!m_y.log) {
        for (int i = 1; i <= m_numHorzGrid; ++i)
            out.push_back(ScreenY(m_y.min + i * (m_y.max - m_y.min) / (m_numHorzGrid + 1)));
        return out;
    }
    for (int d = int(std::floor(m_y.logMin)); d < m_y.logMax; ++d) {
        const double base = std::pow(10.0, d);
        for (int i = 0; i <= m_numHorzGrid; ++i)
            out.push_back(ScreenY(base + i * (base * 9) / (m_numHorzGrid + 1)));
    }
    return out;
}

// --- painting -------------------------------------------------------------------------------

namespace {
QPixmap layer(QSize size, qreal dpr)
{
    QPixmap pm(size.expandedTo({1, 1}) * dpr);
    pm.setDevicePixelRatio(dpr);
    return pm;
}
} // namespace

void TFFTDraw::buildFrame()
{
    m_frame = layer(size(), devicePixelRatioF());
    m_frame.fill(m_color);
    QPainter p(&m_frame);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_labelFont);
    p.setPen(m_axisColor);
    const QFontMetrics fm(m_labelFont);
    // X labels: decades of the frequency axis, "K" from 1000 on.
    if (m_showXLabel) {
        for (int e = 1; e <= 14; ++e) {
            const double pos = e / std::log10(topFrequency()) * pointCount();
            const int sx = ScreenX(pos);
            if (sx < 0 || sx > m_plotRect.width())
                continue;
            const QString text = e >= 3 ? formatLabel(std::pow(10.0, e - 3)) + "K"
                                        : formatLabel(std::pow(10.0, e));
            const int x = m_xLabelRect.left() + sx - fm.horizontalAdvance(text) / 2;
            p.drawText(QPoint(x, m_xLabelRect.top() + 1 + fm.ascent()), text);
        }
    }
    // Y labels, right-aligned 2 pixels from their page's edge. The extremes are always
    // labelled; when the grid lines are closer than a label is high, every stride-th line is
    // labelled, counted from the line at 0 (or the bottom), where it touches no label drawn.
    if (m_showYLabel && !m_y.log) {
        const int right = m_yLabelRect.right() - 2;
        const int lines = m_numHorzGrid + 2; // the extremes and the grid between them
        const double step = (m_y.max - m_y.min) / (lines - 1);
        const double spacing = double(m_plotRect.height()) / (lines - 1);
        const int stride = std::max(1, int(std::ceil((fm.height() + 2) / std::max(spacing, 1.0))));
        const int anchor = m_y.min < 0 && m_y.max > 0 ? int(std::lround(-m_y.min / step)) : 0;
        std::vector<QRect> drawn;
        auto label = [&](int k) {
            const double v = m_y.min + k * step;
            const int y = k == lines - 1 ? m_plotRect.top() + fm.ascent()
                : k == 0                 ? m_plotRect.bottom() - fm.descent()
                         : m_plotRect.top() + ScreenY(v) + (fm.ascent() - fm.descent()) / 2;
            const QString t = QString::number(v, 'g', m_yPrecision);
            const QRect box(right - fm.horizontalAdvance(t), y - fm.ascent(),
                fm.horizontalAdvance(t), fm.height());
            for (const QRect &other : drawn)
                if (box.adjusted(0, -1, 0, 1).intersects(other))
                    return;
            drawn.push_back(box);
            p.drawText(QPoint(box.left(), y), t);
        };
        label(lines - 1);
        label(0);
        for (int k = 1; k < lines - 1; ++k)
            if ((k - anchor) % stride == 0)
                label(k);
    }
    // Titles.
    p.setFont(m_titleFont);
    const QFontMetrics tm(m_titleFont);
    if (m_showPlotTitle && m_titleRect.height() > 0)
        p.drawText(QPoint(m_plotRect.center().x() - tm.horizontalAdvance(m_plotTitle) / 2,
                       m_titleRect.bottom() - int(1.5 * tm.height()) + tm.ascent()),
            m_plotTitle);
    if (m_showXTitle)
        p.drawText(QPoint(m_xTitleRect.center().x() - tm.horizontalAdvance(m_xTitle) / 2,
                       m_xTitleRect.bottom() - int(1.5 * tm.height()) + tm.ascent()),
            m_xTitle);
    if (m_showYTitle)
        p.drawText(
            QPoint(tm.height() / 2,
                m_yTitleRect.top() + (m_plotRect.height() - tm.horizontalAdvance(m_yTitle)) / 2
                    + tm.ascent()),
            m_yTitle);
    m_frameDirty = false;
}

void TFFTDraw::buildGrid()
{
    m_grid = layer(m_plotRect.size(), devicePixelRatioF());
    m_grid.fill(m_color);
    QPainter p(&m_grid);
    const int w = m_plotRect.width(), h = m_plotRect.height();
    const auto vertical = verticalGridLines();
    const auto horizontal = horizontalGridLines();
    p.setPen(m_gridColor);
    if (m_showVertGrid)
        for (int x : vertical)
            p.drawLine(x, 0, x, h);
    if (m_showHorzGrid)
        for (int y : horizontal)
            p.drawLine(0, y, w, y);
    p.setPen(m_axisColor);
    if (m_showVertTicks)
        for (int x : vertical)
            p.drawLine(x, h, x, h - m_vertTick - (m_x.log ? 0 : 2));
    if (m_showHorzTicks)
        for (int y : horizontal)
            p.drawLine(0, y, m_horzTick, y);
    const bool box = m_axisStyle == Box || m_axisStyle == CenteredBox;
    const bool centred = m_axisStyle == Centered || m_axisStyle == CenteredBox;
    if (box)
        p.drawRect(0, 0, w - 1, h - 1);
    if (centred) {
        if (m_y.max != m_y.min)
            p.drawLine(0, ScreenY(0), w, ScreenY(0));
        if (m_x.max != m_x.min)
            p.drawLine(ScreenX(0), 0, ScreenX(0), h);
    }
    if (m_axisStyle == LB) {
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(0, h - 1, w, h - 1);
    }
    m_gridDirty = false;
}

void TFFTDraw::drawPlot(QPainter &p, const Plot &plot) const
{
    const int w = m_plotRect.width(), h = m_plotRect.height();
    const std::size_t n = std::min(plot.x.size(), plot.y.size());
    p.setPen(QPen(plot.colour, plot.penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const bool lines = plot.style == 0 || plot.style == 3 || plot.style == 4;
    const bool squares = plot.style >= 1 && plot.style <= 4;
    if (lines) {
        // Stroked in short pieces: a wide smoothed pen over one long zig-zag path (a dense
        // measurement) costs the filler far more than the same line in pieces.
        constexpr int kPiece = 16;
        QPainterPath path;
        int segments = 0;
        bool penDown = false;
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF at(FFTScreenX(plot.x[i]), FFTScreenY(plot.y[i]));
            if (farOutside(at.x(), at.y(), w, h)) {
                penDown = false;
                continue;
            }
            if (penDown) {
                path.lineTo(at);
                if (++segments == kPiece) {
                    p.drawPath(path);
                    path = QPainterPath(at);
                    segments = 0;
                }
            } else {
                path.moveTo(at);
            }
            penDown = true;
        }
        p.drawPath(path);
    }
    if (squares) {
        const bool filled = plot.style == 1 || plot.style == 3;
        p.setPen(QPen(plot.colour, 1));
        p.setBrush(filled ? plot.colour : m_color);
        for (std::size_t i = 0; i < n; ++i) {
            const double sx = FFTScreenX(plot.x[i]), sy = FFTScreenY(plot.y[i]);
            if (!farOutside(sx, sy, w, h))
                p.drawRect(
                    QRectF(sx - m_pointSize, sy - m_pointSize, 2 * m_pointSize, 2 * m_pointSize));
        }
        p.setBrush(Qt::NoBrush);
    }
}

void TFFTDraw::buildCurves()
{
    if (m_gridDirty)
        buildGrid();
    m_curves = m_grid;
    m_curves.detach();
    QPainter p(&m_curves);
    p.setRenderHint(QPainter::Antialiasing);
    // The list is newest first; older plots are drawn last, over newer ones, as listed.
    for (const Plot &plot : m_plots)
        drawPlot(p, plot);
    m_curvesDirty = false;
}

void TFFTDraw::drawBlocks(QPainter &p) const
{
    QFont f = m_labelFont;
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetrics fm(f);
    for (int slot = 0; slot < kBlocks; ++slot) {
        const Block &b = m_blocks[std::size_t(slot)];
        if (b.hidden)
            continue;
        const int sx = ScreenX(b.x), sy = ScreenY(b.y);
        p.setPen(QPen(b.colour, 1));
        p.setBrush(Qt::NoBrush);
        const QRect marker(sx - 5, sy - 5, 10, 10);
        const QString text = blockText(slot, b.kind);
        if (b.kind != 0) {
            p.setRenderHint(QPainter::Antialiasing);
            p.drawEllipse(marker);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::white);
            p.drawText(QPoint(sx - 5, sy - 18 + fm.ascent()), text);
        } else {
            p.drawRect(marker);
            p.setPen(Qt::white);
            p.drawText(QPoint(sx - 3, sy - 18 + fm.ascent()), text);
        }
    }
    if (m_qShow && m_qSlot >= 0 && m_qSlot < kBlocks) {
        const Block &b = m_blocks[std::size_t(m_qSlot)];
        const int sx = ScreenX(b.x), sy = ScreenY(b.y), g = m_qGap;
        p.setPen(QPen(b.colour, 1));
        p.setBrush(b.colour);
        p.drawRect(QRect(QPoint(sx - 20 - g, sy - 5), QPoint(sx - 11 - g, sy + 4)));
        p.drawRect(QRect(QPoint(sx + 10 + g, sy - 5), QPoint(sx + 19 + g, sy + 4)));
        p.setPen(QPen(b.colour, 2, Qt::DashLine));
        p.drawLine(sx - 20 - g, sy - 1, sx - 6, sy - 1);
        p.drawLine(sx + 10 + g, sy - 1, sx + 4, sy - 1);
        p.setBrush(Qt::NoBrush);
    }
}

void TFFTDraw::buildPage()
{
    if (m_curvesDirty)
        buildCurves();
    m_page = m_curves;
    m_page.detach();
    QPainter p(&m_page);
    drawBlocks(p);
    m_pageDirty = false;
}

void TFFTDraw::renderPage(QPixmap &target)
{
    if (m_laidOutFor != size())
        ResizePaintPage();
    m_curvesDirty = true;
    buildPage();
    target = m_page;
}

void TFFTDraw::paintEvent(QPaintEvent *)
{
    if (m_laidOutFor != size())
        ResizePaintPage();
    if (m_frameDirty || m_frame.size() != size() * devicePixelRatioF())
        buildFrame();
    if (m_pageDirty || m_curvesDirty || m_gridDirty)
        buildPage();
    QPainter p(this);
    p.drawPixmap(0, 0, m_frame);
    p.drawPixmap(m_plotRect.topLeft(), m_page);
}
