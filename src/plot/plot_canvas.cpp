/*
 * Holds the curves, handle blocks, axis ranges and look of a frequency-response plot, and paints
 * them with any QPainter in four layers: frame, grid, curves and handles. Data setters copy points
 * into a newest-first list, rescale automatic axes, and report through changed() which layer
 * upward must be redrawn. Look setters that move labels or titles also clear the remembered
 * layout. paint() lays the pages out again only for a new size or a cleared layout. It then draws
 * the frame over the whole canvas and the other layers translated and clipped to the plot page,
 * mapping values through the two PlotAxis members.
 */
#include "plot_canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace {

// Points this far outside the page only move the pen, so huge values never reach the painter.
bool farOutside(double sx, double sy, int w, int h)
{
    // A point is kept if it lies within two page sizes beyond any edge: for w = 300, x from -600
    // to 900 stays drawable.
    return sx < -2.0 * w || sx > 3.0 * w || sy < -2.0 * h || sy > 3.0 * h;
}

} // namespace

PlotCanvas::PlotCanvas()
{
    m_labelFont.setFamily("Tahoma");
    m_labelFont.setPixelSize(13);
    m_titleFont = m_labelFont;
    // Equal bounds are widened first, so the log bounds are taken from the final limits; setRange
    // and SetXYMinMax keep the same order.
    CompareMaxMin();
    CalculateLogMaxMin();
}

void PlotCanvas::setLayoutFlag(bool &flag, bool on)
{
    flag = on;
    // Clearing the remembered size makes laidOutFor fail, so the next paint() lays the pages out
    // again for the changed label or title space.
    m_laidOutFor = {};
    changed(Layer::Frame, false);
}

void PlotCanvas::setYTitle(const QString &t)
{
    m_yTitle = t;
    // A new y title clears the layout, unlike setXTitle and setPlotTitle, which only redraw the
    // frame.
    m_laidOutFor = {};
    changed(Layer::Frame, false);
}

void PlotCanvas::setLabelFont(const QFont &f)
{
    m_labelFont = f;
    // The label and title fonts are set together, and their heights set the page margins, so the
    // layout is cleared.
    m_titleFont = f;
    m_laidOutFor = {};
    changed(Layer::Frame, false);
}

void PlotCanvas::setLabelPrecision(int x, int y)
{
    // Precision below 1 is raised to 1; precision changes label widths and so the margins.
    m_xPrecision = std::max(1, x);
    m_yPrecision = std::max(1, y);
    m_laidOutFor = {};
    changed(Layer::Frame, false);
}

void PlotCanvas::setShowGrid(bool vert, bool horz)
{
    m_showVertGrid = vert;
    m_showHorzGrid = horz;
    // Grid and tick switches touch only the grid layer and leave the layout as it is.
    changed(Layer::Grid, false);
}

void PlotCanvas::setShowTicks(bool vert, bool horz)
{
    m_showVertTicks = vert;
    m_showHorzTicks = horz;
    changed(Layer::Grid, false);
}

void PlotCanvas::setXAxisFormat(TAxisFormat f)
{
    m_x.log = f == Log;
    // Switching to log can replace non-positive bounds for good, because calculateLog writes them
    // back: an x axis with max 0 gets max 10 and min 1.
    CalculateLogMaxMin();
    changed(Layer::Frame, false);
}

void PlotCanvas::setYAxisFormat(TAxisFormat f)
{
    m_y.log = f == Log;
    CalculateLogMaxMin();
    changed(Layer::Frame, false);
}

// --- range ----------------------------------------------------------------------------------

void PlotCanvas::CompareMaxMin()
{
    // Widening is per axis: an equal linear pair 5, 5 becomes 5, 6, and an equal log pair 100, 100
    // becomes 100, 1000.
    m_x.compare();
    m_y.compare();
}

void PlotCanvas::CalculateLogMaxMin()
{
    // The x floor is one decade below the maximum and the y floor two: with max 10, x min becomes
    // 1 and y min 0.1. The floor is used only on log axes whose min is <= 0.
    m_x.calculateLog(10, 0.1);
    m_y.calculateLog(10, 0.01);
}

void PlotCanvas::setRange(double &bound, double v)
{
    bound = v;
    CompareMaxMin();
    CalculateLogMaxMin();
    changed(Layer::Frame, false);
}

void PlotCanvas::SetXYMinMax(double xMin, double xMax, double yMin, double yMax)
{
    // All four limits are set before widening, so a pair that is equal only midway through setting
    // is not widened.
    m_x.min = xMin;
    m_x.max = xMax;
    m_y.min = yMin;
    m_y.max = yMax;
    CompareMaxMin();
    CalculateLogMaxMin();
    changed(Layer::Frame, false);
}

void PlotCanvas::FindXMaxMin()
{
    // With auto-scale off, the set range stays even when the data move.
    if (!m_xAuto)
        return;
    double lo = 1, hi = -1;
    bool first = true;
    for (const Plot &p : m_plots) {
        for (double v : p.x) {
            // The first point seeds both ends; with no points at all, 1 and -1 are stored.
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
    // Only this axis is widened, but the log bounds of both axes are recomputed.
    m_x.compare();
    CalculateLogMaxMin();
}

void PlotCanvas::FindYMaxMin()
{
    if (!m_yAuto)
        return;
    // This is the same scan as FindXMaxMin over y values; all plots share one range.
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

PlotCanvas::Plot *PlotCanvas::find(int key)
{
    // This is a linear search. store never adds a second plot with an existing key, so the match
    // is unique.
    auto it
        = std::find_if(m_plots.begin(), m_plots.end(), [&](const Plot &p) { return p.key == key; });
    return it == m_plots.end() ? nullptr : &*it;
}

const PlotCanvas::Plot *PlotCanvas::find(int key) const
{
    // This reuses the non-const search; nothing is changed through the pointer, which is returned
    // as const.
    return const_cast<PlotCanvas *>(this)->find(key);
}

void PlotCanvas::afterData()
{
    // The flag is read before the rescans. When either axis is automatic, the range and its labels
    // may move, so the frame is redrawn; otherwise only the curves are.
    const bool autoScaled = m_xAuto || m_yAuto;
    FindXMaxMin();
    FindYMaxMin();
    changed(autoScaled ? Layer::Frame : Layer::Curves, false);
}

bool PlotCanvas::store(int key, std::vector<double> x, std::vector<double> y, QColor colour,
    int style, int penWidth, bool keepLook)
{
    // p stays valid after push_front, because std::list never moves its elements.
    Plot *p = find(key);
    const bool existed = p != nullptr;
    if (!p) {
        // New plots go to the front, keeping the list newest first, and take every given look
        // value.
        m_plots.push_front(Plot {{}, {}, key, colour, style, penWidth});
        p = &m_plots.front();
    } else if (keepLook) {
        p->penWidth = penWidth; // form (c): colour and style stay
    } else {
        p->colour = colour; // forms (a), (b), (d): style stays
    }
    // Points are replaced whichever branch ran; x and y may differ in length, and drawing uses the
    // shorter.
    p->x = std::move(x);
    p->y = std::move(y);
    afterData();
    return existed;
}

namespace {
std::vector<double> indices(int count)
{
    // A negative count gives an empty vector; index i becomes x value i, so 4 points get x 0, 1,
    // 2, 3.
    std::vector<double> x(std::size_t(std::max(count, 0)));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = double(i);
    return x;
}
std::vector<double> copyOf(const double *v, int count)
{
    // A null array or a count of 0 or less gives no points.
    return v && count > 0 ? std::vector<double>(v, v + count) : std::vector<double> {};
}
} // namespace

bool PlotCanvas::FFTDraw(
    const double *x, const double *y, int count, int key, QColor colour, int style)
{
    // With keepLook false, an existing plot takes the new colour and keeps its style and pen
    // width.
    return store(key, copyOf(x, count), copyOf(y, count), colour, style, 1, false);
}

bool PlotCanvas::FFTDraw(const double *y, int count, int key, QColor colour, int style)
{
    return store(key, indices(count), copyOf(y, count), colour, style, 1, false);
}

bool PlotCanvas::FFTDraw(
    int penWidth, const double *y, int count, int key, QColor colour, int style)
{
    return store(key, indices(count), copyOf(y, count), colour, style, penWidth, true);
}

bool PlotCanvas::FFTDraw(
    int penWidth, const double *x, const double *y, int count, int key, QColor colour, int style)
{
    const bool existed
        = store(key, copyOf(x, count), copyOf(y, count), colour, style, penWidth, false);
    // store leaves an existing plot's pen width alone on this path, so it is set here. find cannot
    // return null, since store has just added or found the key.
    find(key)->penWidth = penWidth;
    return existed;
}

bool PlotCanvas::FFTDraw(
    const double *y, int count, double xFirst, double xLast, int key, QColor colour, int style)
{
    std::vector<double> x(std::size_t(std::max(count, 0)));
    // Points are spread evenly from xFirst to xLast inclusive: count 5 over 0..100 gives 0, 25,
    // 50, 75, 100. A single point sits at xFirst.
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = count > 1 ? xFirst + (xLast - xFirst) * double(i) / (count - 1) : xFirst;
    return store(key, std::move(x), copyOf(y, count), colour, style, 1, false);
}

bool PlotCanvas::RemovePlot(int key)
{
    const auto before = m_plots.size();
    m_plots.remove_if([&](const Plot &p) { return p.key == key; });
    // An unchanged size means no plot had the key, so nothing is rescaled or redrawn.
    if (m_plots.size() == before)
        return false;
    afterData();
    return true;
}

bool PlotCanvas::SetPlotColor(int key, QColor colour)
{
    Plot *p = find(key);
    if (!p)
        return false;
    p->colour = colour;
    // Colour and style need only the curve layer; the range is untouched.
    changed(Layer::Curves, false);
    return true;
}

bool PlotCanvas::SetPlotStyle(int key, int style)
{
    Plot *p = find(key);
    if (!p)
        return false;
    p->style = style;
    changed(Layer::Curves, false);
    return true;
}

QColor PlotCanvas::GetPlotColor(int key) const
{
    const Plot *p = find(key);
    // An unknown key gives an invalid QColor, style -1, zero points and empty vectors.
    return p ? p->colour : QColor();
}

int PlotCanvas::GetPlotStyle(int key) const
{
    const Plot *p = find(key);
    return p ? p->style : -1;
}

int PlotCanvas::GetPlotNumPoints(int key) const
{
    const Plot *p = find(key);
    // This counts y values, which may differ from the number of x values.
    return p ? int(p->y.size()) : 0;
}

std::vector<double> PlotCanvas::GetPlotX(int key) const
{
    const Plot *p = find(key);
    return p ? p->x : std::vector<double> {};
}

std::vector<double> PlotCanvas::GetPlotY(int key) const
{
    const Plot *p = find(key);
    return p ? p->y : std::vector<double> {};
}

// --- blocks ---------------------------------------------------------------------------------

const PlotCanvas::Block &PlotCanvas::block(int slot) const
{
    static const Block none;
    // Out-of-range slots get one shared default block: hidden, at x 0 and y 0.
    return slot >= 0 && slot < kBlocks ? m_blocks[std::size_t(slot)] : none;
}

void PlotCanvas::DrawBlock(double y, double frequency, double x, int width, QColor colour, int slot,
    bool hidden, int extra, int kind)
{
    if (slot < 0 || slot >= kBlocks)
        return;
    // Parameters arrive as y, frequency, x and are stored in field order x, frequency, y. Slots
    // outside 0..99 were ignored above.
    m_blocks[std::size_t(slot)] = Block {x, frequency, y, width, colour, kind, extra, hidden};
    // force true redraws the handles even while automatic redrawing is off.
    changed(Layer::Handles, true);
}

void PlotCanvas::DrawBlock(double y, double x, QColor colour, int slot, bool hidden)
{
    // Frequency, grip gap, extra and kind are 0, so the block is a numbered square.
    DrawBlock(y, 0, x, 0, colour, slot, hidden, 0, 0);
}

void PlotCanvas::SETmyData(int slot, int gap, bool show)
{
    // The slot is not checked here; paintBlocks draws grips only for slots 0..99.
    m_qSlot = slot;
    m_qGap = gap;
    m_qShow = show;
    changed(Layer::Handles, true);
}

std::array<QPoint, 2> PlotCanvas::qGripCentres() const
{
    const int sx = GetBlockXPos(m_qSlot), sy = GetBlockYPos(m_qSlot);
    // Each grip centre sits 15 pixels plus the gap from the block centre, on the same row: with
    // gap 4 and the block at x 100, the grips are at 81 and 119.
    return {QPoint(sx - 15 - m_qGap, sy), QPoint(sx + 15 + m_qGap, sy)};
}

QString PlotCanvas::blockText(int slot, int kind)
{
    // Filter blocks alternate by parity: odd slots read LP and even slots HP.
    if (kind != 0)
        return slot % 2 ? QStringLiteral("LP") : QStringLiteral("HP");
    // Numbers repeat every ten slots, so slot 12 shows 3.
    return QString::number(slot % 10 + 1);
}

// --- transforms -----------------------------------------------------------------------------

double PlotCanvas::FFTScreenX(double x) const
{
    // An empty page counts as 1 pixel wide, which keeps the division by size finite.
    return m_x.toPixel(x, std::max(1, m_plotRect.width()));
}

double PlotCanvas::FFTScreenY(double y) const
{
    const int h = std::max(1, m_plotRect.height());
    // Rows grow downward, so the axis distance is taken from the bottom: with y -15..15 and h 200,
    // y 15 maps to 0, y 0 to 100, and y -15 to 200.
    return h - m_y.toPixel(y, h);
}

double PlotCanvas::PlotX(int controlX) const
{
    // The control x is made page-relative first, then mapped back through the axis, log scale
    // included.
    return m_x.fromPixel(controlX - m_plotRect.left(), std::max(1, m_plotRect.width()));
}

double PlotCanvas::PlotY(int controlY) const
{
    const int h = std::max(1, m_plotRect.height());
    return m_y.fromPixel(h - (controlY - m_plotRect.top()), h);
}

double PlotCanvas::Screen2X(double px) const
{
    // This is only the linear inverse, whatever the axis format: px 0 gives min, and px equal to
    // the width gives max.
    return m_x.min + (m_x.max - m_x.min) * px / std::max(1, m_plotRect.width());
}

double PlotCanvas::Screen2Y(double py) const
{
    const int h = std::max(1, m_plotRect.height());
    // This is linear only: py 0 gives max, and py equal to the height gives min.
    return (h - py) * (m_y.max - m_y.min) / h + m_y.min;
}

double PlotCanvas::Screen_L2X(double px) const
{
    const int w = std::max(1, m_plotRect.width());
    // The value is measured from the right edge and scaled from 0, with the minimum unused: px 0
    // gives max, and px equal to the width gives 0.
    return (w - px) * m_x.max / w;
}

void PlotCanvas::layOut(QSize size)
{
    m_size = size;
    const QFontMetrics label(m_labelFont), title(m_titleFont);
    const int w = size.width(), h = size.height();
    bool showXLabel = m_showXLabel, showYLabel = m_showYLabel, showXTitle = m_showXTitle,
         showYTitle = m_showYTitle, showPlotTitle = m_showPlotTitle;
    int widest = 0;
    // Formats pi times powers of ten from 1e-100 to 1e100, in steps of 7 exponents, to find the
    // widest label text the precision can produce; that width is reserved for the y labels.
    for (int k = -100; k <= 100; k += 7)
        widest = std::max(
            widest, label.horizontalAdvance(formatLabel(std::numbers::pi * std::pow(10.0, k))));
    int top = 0, bottom = 0, left = 0;
    // Runs up to three passes. With no room for the plot's height, the plot title and the x label
    // and title rows are dropped; with the left margin wider than the canvas, the y columns go.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Example: with h 250 and label and title heights of 16, bottom = 250 - 19 - 32 = 199 and
        // top = 32.
        bottom = h - (showXLabel ? int(1.2 * label.height()) : 0)
            - (showXTitle ? 2 * title.height() : 0);
        // The left margin is 30 pixels less than the y label and title columns and is clamped to 0
        // after the loop.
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
    // A 30-pixel strip stays free on the right, yet the plot keeps at least one column.
    const int right = std::max(left + 1, w - 30);
    const int xTitleTop = bottom + (showXLabel ? int(1.2 * label.height()) : 0);
    const int yTitleW = showYTitle ? 2 * title.height() : 0;
    // The plot page runs from the title row down to bottom and keeps at least one row.
    m_plotRect = QRect(QPoint(left, top), QPoint(right - 1, std::max(top + 1, bottom) - 1));
    m_xLabelRect = QRect(QPoint(left, bottom), QPoint(right - 1, xTitleTop - 1));
    m_xTitleRect = QRect(QPoint(left, xTitleTop), QPoint(right - 1, h - 1));
    m_yLabelRect = QRect(QPoint(yTitleW, top), QPoint(left - 1, h - 1));
    m_yTitleRect = QRect(QPoint(0, top), QPoint(yTitleW - 1, h - 1));
    m_titleRect = QRect(QPoint(0, 0), QPoint(right - 1, top - 1));
    m_stripRect = QRect(QPoint(right, 0), QPoint(w - 1, h - 1));
    m_coordRect = {};
    // The size is remembered so paint() skips layout until the size changes or a setter clears it.
    m_laidOutFor = size;
}

// --- grid -----------------------------------------------------------------------------------

std::vector<int> PlotCanvas::verticalGridLines() const
{
    std::vector<int> out;
    const int w = m_plotRect.width();
    if (!m_x.log) {
        // Linear x: the frequency positions are mapped like x values, and only those with 0 <= px
        // < width are kept. With 24000 as the top frequency and 1024 points, 1000 Hz lands at 3 /
        // 4.38 * 1024, about 701.
        for (double pos : frequencyGridPositions(topFrequency(), pointCount())) {
            const int px = ScreenX(pos);
            if (px >= 0 && px < w)
                out.push_back(px);
        }
        return out;
    }
    // Log x: each decade from the one holding the minimum up to the maximum gets its start plus
    // evenly spaced lines across 9 times the base. With 2 grid lines and base 10, the values are
    // 10, 40 and 70.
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

std::vector<int> PlotCanvas::horizontalGridLines() const
{
    std::vector<int> out;
    if (!m_y.log) {
        // Linear y places the grid lines strictly between the limits: -15..15 with 5 lines gives
        // -10, -5, 0, 5, 10.
        for (int i = 1; i <= m_numHorzGrid; ++i)
            out.push_back(ScreenY(m_y.min + i * (m_y.max - m_y.min) / (m_numHorzGrid + 1)));
        return out;
    }
    // Log y follows the vertical scheme but keeps lines that fall off the page.
    for (int d = int(std::floor(m_y.logMin)); d < m_y.logMax; ++d) {
        const double base = std::pow(10.0, d);
        for (int i = 0; i <= m_numHorzGrid; ++i)
            out.push_back(ScreenY(base + i * (base * 9) / (m_numHorzGrid + 1)));
    }
    return out;
}

void PlotCanvas::paintFrame(QPainter &p) const
{
    p.save();
    // The background covers the whole canvas; the plot page is painted over it later.
    p.fillRect(QRect(QPoint(0, 0), m_size), m_color);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_labelFont);
    p.setPen(m_axisColor);
    const QFontMetrics fm(m_labelFont);
    // X labels: decades of the frequency axis, "K" from 1000 on.
    if (m_showXLabel) {
        // Places one label per decade exponent like the j = 1 grid lines, so they line up with
        // them.
        for (int e = 1; e <= 14; ++e) {
            const double pos = e / std::log10(topFrequency()) * pointCount();
            const int sx = ScreenX(pos);
            // Labels off the page are skipped; sx equal to the width is still drawn.
            if (sx < 0 || sx > m_plotRect.width())
                continue;
            // From e = 3 the value is shown in thousands, so e = 3 gives 1K and e = 4 gives 10K,
            // while e = 1 and 2 give 10 and 100.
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
        // step is the value between neighbouring lines and spacing their pixel distance; lines
        // counts the two extremes plus the grid.
        const double step = (m_y.max - m_y.min) / (lines - 1);
        const double spacing = double(m_plotRect.height()) / (lines - 1);
        // Example: with a page 200 high, 5 grid lines (spacing 33.3) and a font 16 high, ceil(18 /
        // 33.3) = 1, so every line is labelled.
        const int stride = std::max(1, int(std::ceil((fm.height() + 2) / std::max(spacing, 1.0))));
        const int anchor = m_y.min < 0 && m_y.max > 0 ? int(std::lround(-m_y.min / step)) : 0;
        std::vector<QRect> drawn;
        auto label = [&](int k) {
            const double v = m_y.min + k * step;
            // The top and bottom labels are pulled inside the page. The others are centred on
            // their line; ScreenY is page-relative, hence the added top.
            const int y = k == lines - 1 ? m_plotRect.top() + fm.ascent()
                : k == 0                 ? m_plotRect.bottom() - fm.descent()
                         : m_plotRect.top() + ScreenY(v) + (fm.ascent() - fm.descent()) / 2;
            const QString t = QString::number(v, 'g', m_yPrecision);
            const QRect box(right - fm.horizontalAdvance(t), y - fm.ascent(),
                fm.horizontalAdvance(t), fm.height());
            // Boxes are grown by one pixel up and down before the overlap test.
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
    // The plot title is centred over the plot page, not over the title row, and needs a title row
    // of nonzero height.
    if (m_showPlotTitle && m_titleRect.height() > 0)
        p.drawText(QPoint(m_plotRect.center().x() - tm.horizontalAdvance(m_plotTitle) / 2,
                       m_titleRect.bottom() - int(1.5 * tm.height()) + tm.ascent()),
            m_plotTitle);
    if (m_showXTitle)
        p.drawText(QPoint(m_xTitleRect.center().x() - tm.horizontalAdvance(m_xTitle) / 2,
                       m_xTitleRect.bottom() - int(1.5 * tm.height()) + tm.ascent()),
            m_xTitle);
    // The y title is drawn unrotated, half a line from the left, and centred vertically by its
    // advance over the plot page's height.
    if (m_showYTitle)
        p.drawText(
            QPoint(tm.height() / 2,
                m_yTitleRect.top() + (m_plotRect.height() - tm.horizontalAdvance(m_yTitle)) / 2
                    + tm.ascent()),
            m_yTitle);
    p.restore();
}

void PlotCanvas::paintGrid(QPainter &p) const
{
    p.save();
    // The painter already sits at the plot page's origin, so this fills only the page.
    p.fillRect(QRect(QPoint(0, 0), m_plotRect.size()), m_color);
    const int w = m_plotRect.width(), h = m_plotRect.height();
    // Positions are computed once and shared by the grid lines and the ticks.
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
    // Box and CenteredBox draw a frame; Centered and CenteredBox draw lines through value 0; LB
    // draws the left and bottom edges; None draws nothing.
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
    p.restore();
}

void PlotCanvas::drawPlot(QPainter &p, const Plot &plot) const
{
    const int w = m_plotRect.width(), h = m_plotRect.height();
    // Only as many points as the shorter array holds are drawn.
    const std::size_t n = std::min(plot.x.size(), plot.y.size());
    p.setPen(QPen(plot.colour, plot.penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Styles 0, 3 and 4 draw lines and styles 1 to 4 draw squares, so 3 and 4 draw both.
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
                // A far point lifts the pen, so the next near point starts a new subpath and no
                // line crosses the gap.
                penDown = false;
                continue;
            }
            if (penDown) {
                path.lineTo(at);
                // Every 16 segments the piece is stroked, and a new path starts at the current
                // point, so the line stays unbroken.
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
        // This strokes the last, shorter piece.
        p.drawPath(path);
    }
    if (squares) {
        // Styles 1 and 3 fill squares with the curve colour; 2 and 4 fill them with the
        // background.
        const bool filled = plot.style == 1 || plot.style == 3;
        p.setPen(QPen(plot.colour, 1));
        p.setBrush(filled ? plot.colour : m_color);
        for (std::size_t i = 0; i < n; ++i) {
            const double sx = FFTScreenX(plot.x[i]), sy = FFTScreenY(plot.y[i]);
            if (!farOutside(sx, sy, w, h))
                p.drawRect(
                    QRectF(sx - m_pointSize, sy - m_pointSize, 2 * m_pointSize, 2 * m_pointSize));
        }
        // Without this, the next plot's drawPath would fill its line pieces with this brush.
        p.setBrush(Qt::NoBrush);
    }
}

void PlotCanvas::paintBlocks(QPainter &p) const
{
    p.save();
    QFont f = m_labelFont;
    f.setPixelSize(11);
    p.setFont(f);
    const QFontMetrics fm(f);
    for (int slot = 0; slot < kBlocks; ++slot) {
        const Block &b = m_blocks[std::size_t(slot)];
        // Blocks start hidden, so only slots given to DrawBlock with hidden false appear.
        if (b.hidden)
            continue;
        const int sx = ScreenX(b.x), sy = ScreenY(b.y);
        p.setPen(QPen(b.colour, 1));
        p.setBrush(Qt::NoBrush);
        const QRect marker(sx - 5, sy - 5, 10, 10);
        const QString text = blockText(slot, b.kind);
        if (b.kind != 0) {
            // Only circles are antialiased, and the hint is switched off again so the squares stay
            // sharp.
            p.setRenderHint(QPainter::Antialiasing);
            p.drawEllipse(marker);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(Qt::white);
            // White text sits 18 pixels above the centre, shifted left 5 for filter text and 3 for
            // numbers.
            p.drawText(QPoint(sx - 5, sy - 18 + fm.ascent()), text);
        } else {
            p.drawRect(marker);
            p.setPen(Qt::white);
            p.drawText(QPoint(sx - 3, sy - 18 + fm.ascent()), text);
        }
    }
    // Grips need a valid selected slot; the block itself may be hidden.
    if (m_qShow && m_qSlot >= 0 && m_qSlot < kBlocks) {
        const Block &b = m_blocks[std::size_t(m_qSlot)];
        const int sx = ScreenX(b.x), sy = ScreenY(b.y), g = m_qGap;
        p.setPen(QPen(b.colour, 1));
        p.setBrush(b.colour);
        // Two filled 10 by 10 grips sit either side of the marker, pushed out by the gap, and
        // dashed lines join them to it along row sy - 1.
        p.drawRect(QRect(QPoint(sx - 20 - g, sy - 5), QPoint(sx - 11 - g, sy + 4)));
        p.drawRect(QRect(QPoint(sx + 10 + g, sy - 5), QPoint(sx + 19 + g, sy + 4)));
        p.setPen(QPen(b.colour, 2, Qt::DashLine));
        p.drawLine(sx - 20 - g, sy - 1, sx - 6, sy - 1);
        p.drawLine(sx + 10 + g, sy - 1, sx + 4, sy - 1);
    }
    p.restore();
}

void PlotCanvas::paintPlots(QPainter &p) const
{
    p.save();
    // Curves are antialiased; save and restore keep the hint from leaking to later layers.
    p.setRenderHint(QPainter::Antialiasing);
    // The list is newest first; older plots are drawn last, over newer ones, as listed.
    for (const Plot &plot : m_plots)
        drawPlot(p, plot);
    p.restore();
}

void PlotCanvas::paint(QPainter &p, QSize size)
{
    // Layout is redone only for a new size or after a setter has cleared it.
    if (!laidOutFor(size))
        layOut(size);
    // The frame is painted in canvas coordinates, before the translation.
    paintFrame(p);
    p.save();
    p.translate(m_plotRect.topLeft());
    // Clipping to the page keeps curves and markers off the labels, and IntersectClip keeps any
    // clip the caller set.
    p.setClipRect(QRect(QPoint(0, 0), m_plotRect.size()), Qt::IntersectClip);
    // Grid, curves and blocks are painted in this order, each over the one before.
    paintGrid(p);
    paintPlots(p);
    paintBlocks(p);
    p.restore();
}
