/*
 * Lays out an InstallationReport on pages and paints them. The constructor turns the report into a
 * list of blocks, each a height plus a closure that paints it from its top left, in the order
 * cover, cabinet table, settings, differences and alarms. Flags on each block (page before, page
 * after, keep with next, repeated column head) steer paginate, which places every block at a y on
 * some page. paintPage replays one page's blocks and adds the footer. reportPdf, writeReport and
 * firstPagePreview each build ReportPages and drive it with a PDF writer or an image painter, in
 * points.
 */
#include "report_pages.h"

#include "plot/editor_curve.h"
#include "protocol/atomic_file.h"
#include "protocol/frame_describer.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <map>

namespace report {

// Letter maps to the Letter page; every other value gives A4.
QPageSize::PageSizeId pageSizeOf(Paper paper)
{
    return paper == Paper::Letter ? QPageSize::Letter : QPageSize::A4;
}

std::optional<Paper> paperFromName(const QString &name)
{
    // The comparison ignores case, so "a4" and "LETTER" are accepted as well.
    if (name.compare(QLatin1String("A4"), Qt::CaseInsensitive) == 0)
        return Paper::A4;
    if (name.compare(QLatin1String("Letter"), Qt::CaseInsensitive) == 0)
        return Paper::Letter;
    return std::nullopt;
}

QString paperName(Paper paper)
{
    return paper == Paper::Letter ? QStringLiteral("Letter") : QStringLiteral("A4");
}

namespace {

// Sizes in points: the painter's units are the page's points.
constexpr int kTitleSize = 24, kSubtitleSize = 15, kHeadingSize = 13, kBodySize = 10,
              kTableSize = 9, kFooterSize = 8;
// Advances in points: kLine for a plain text line, kRow for a cabinet table row, kCoverRow for a
// row of the cover's key and value list.
constexpr double kLine = 13, kRow = 14, kCoverRow = 20;
// The curve: drawn as the editor's plot of this many pixels, scaled onto its box.
const QSize kCurvePixels(360, 300);
// The box the curve takes in points; the canvas is scaled by 228/360 across and 190/300 down to
// fit it.
constexpr double kCurveWidth = 228, kCurveHeight = 190;

// The size is set in pixels, and one painter unit is one point, so a body size of 10 draws 10
// points tall on the page.
QFont fontOf(int size, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(size);
    f.setBold(bold);
    // No shaping keeps ligatures out, so "off" is searched and copied as typed.
    f.setStyleStrategy(QFont::PreferNoShaping);
    return f;
}

// `text` at `at` (its top left) within `width`, cut with an ellipsis when too long.
void drawLine(QPainter &p, QPointF at, double width, const QString &text, const QFont &font,
    Qt::Alignment align = Qt::AlignLeft)
{
    p.setFont(font);
    const QFontMetricsF fm(font);
    // Text wider than `width` is shortened at its end and given an ellipsis, so no cell spills
    // into the next column.
    const QString shown = fm.elidedText(text, Qt::ElideRight, width);
    // The box is one font height tall and text is aligned to its top, so `at` is the text's top
    // left.
    p.drawText(QRectF(at, QSizeF(width, fm.height())), int(align | Qt::AlignTop), shown);
}

QString dateText(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// "1 line", "2 lines".
QString counted(qsizetype n, const QString &thing)
{
    // Only a count of exactly 1 drops the "s": counted(1, "line") gives "1 line", counted(3,
    // "hour") gives "3 hours".
    return QStringLiteral("%1 %2%3").arg(n).arg(thing, n == 1 ? QString() : QStringLiteral("s"));
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// The columns of the cabinet table: heading and width in points.
struct Column
{
    const char *title;
    double width;
};
// Widths sum to 472 points, which fits within the text width left on A4 or Letter after the two
// 48-point margins.
constexpr Column kColumns[] = {{"Line", 26}, {"Pos", 24}, {"Name", 92}, {"Model", 62},
    {"Firmware", 52}, {"Group", 38}, {"Mute", 48}, {"Temp", 40}, {"Online", 38}, {"Bad ROM", 52}};

// The ten cells come in the order of kColumns; drawCells takes each cell's width from kColumns by
// index, so the two must stay the same length and order.
QStringList cellsOf(const CabinetEntry &c)
{
    const auto yesNo = [](const std::optional<bool> &v) {
        // An unknown value prints "-", otherwise "yes" or "no".
        return !v ? QStringLiteral("-") : *v ? QStringLiteral("yes") : QStringLiteral("no");
    };
    return {QString::number(c.line), QString::number(c.id), orDash(c.name), orDash(c.model),
        orDash(c.firmware), groupLetter(c.group),
        !c.mute       ? QStringLiteral("-")
            : *c.mute ? QStringLiteral("sound on")
                      : QStringLiteral("muted"),
        c.temperatureC ? QStringLiteral("%1 \u00b0C").arg(*c.temperatureC) : QStringLiteral("-"),
        yesNo(c.online), yesNo(c.badRom)};
}

void drawCells(QPainter &p, QPointF at, const QStringList &cells, const QFont &font)
{
    // Each cell is inset 2 points on the left and top and 4 points narrower than its column,
    // leaving a gap between neighbours.
    double x = at.x();
    for (int i = 0; i < cells.size(); ++i) {
        drawLine(p, QPointF(x + 2, at.y() + 2), kColumns[i].width - 4, cells[i], font);
        x += kColumns[i].width;
    }
}

} // namespace

// The order of the add calls is the order of the sections in the document; paginate must run last,
// once every block exists.
ReportPages::ReportPages(const InstallationReport &report, Paper paper)
    : m_report(report)
    , m_page(QPageSize(pageSizeOf(paper)).size(QPageSize::Point))
{
    addCover();
    addCabinets();
    addSettings();
    addDifferences();
    addAlarms();
    paginate();
}

void ReportPages::addCover()
{
    const InstallationReport &r = m_report;
    // Each distinct (centre, line) pair in the order cabinets first show it; a report of one
    // centre has an empty centre, so this is just the lines.
    std::vector<std::pair<QString, int>> lines; // (centre, line) as the cabinets come
    for (const CabinetEntry &c : r.cabinets)
        if (std::find(lines.begin(), lines.end(), std::pair(c.centre, c.line)) == lines.end())
            lines.emplace_back(c.centre, c.line);
    const QStringList centres = centresOf(r);
    int groups = 0, single = 0;
    for (const SettingsEntry &e : r.settings)
        (e.id >= 0 ? single : groups) += 1;
    // No comparison gives "-", a comparison that matched gives "none", and three found lines give
    // "3 lines, listed after the settings".
    QString differences = !r.differences ? QStringLiteral("-")
        : r.differences->isEmpty()
        ? QStringLiteral("none")
        : counted(r.differences->size(), QStringLiteral("line")) + ", listed after the settings";
    if (!r.notCompared.isEmpty())
        differences += "; not compared: " + r.notCompared.join(", ");
    const QString alarms = !r.eventHours ? QStringLiteral("-")
                                         : QStringLiteral("%1 in the last %2")
                                               .arg(r.alarms.size())
                                               .arg(counted(*r.eventHours, QStringLiteral("hour")));
    const std::vector<std::pair<QString, QString>> fields = {
        {"Show", orDash(r.showName)},
        {centres.isEmpty() ? QStringLiteral("Control centre") : QStringLiteral("Control centres"),
            orDash(r.centre)},
        {"Report date", dateText(r.date)},
        {"Program", "Colonnade " + r.programVersion},
        {"Operator", orDash(r.operatorName)},
        {"Cabinets",
            QStringLiteral("%1 on %2")
                    .arg(r.cabinets.size())
                    .arg(counted(qsizetype(lines.size()), QStringLiteral("line")))
                + (centres.isEmpty() ? QString()
                                     : QStringLiteral(" of %1 centres").arg(centres.size()))},
        {"Settings",
            QStringLiteral("%1, %2 without a group")
                .arg(counted(groups, QStringLiteral("group")),
                    counted(single, QStringLiteral("cabinet")))},
        {"Differences from the show", differences},
        {"Compared with the show", orDash(r.comparedAt.join('\n'))},
        {"Alarms", alarms},
    };
    // A value of several lines (each centre's address) takes a row for each, so that none is
    // cut.
    std::vector<std::pair<QString, QString>> rows;
    for (const auto &[key, value] : fields) {
        // A value holding newlines becomes one row per part, the key only on the first; two centre
        // addresses give two rows with the second key empty.
        const QStringList parts = value.split('\n');
        for (qsizetype i = 0; i < parts.size(); ++i)
            rows.emplace_back(i == 0 ? key : QString(), parts[i]);
    }
    // A row per (centre, line) counting its cabinets per group; the map orders groups by number,
    // so the no-group count (group 0) comes first and the counts sum to the cabinet total.
    for (const auto &[centre, line] : lines) {
        std::map<int, int> byGroup; // group -> cabinets
        for (const CabinetEntry &c : r.cabinets)
            if (c.centre == centre && c.line == line)
                ++byGroup[c.group];
        QStringList parts;
        int count = 0;
        for (const auto &[group, n] : byGroup) {
            count += n;
            parts << (group ? QStringLiteral("group %1: %2").arg(groupLetter(group)).arg(n)
                            : QStringLiteral("no group: %1").arg(n));
        }
        rows.emplace_back(centre.isEmpty() ? QStringLiteral("Line %1").arg(line)
                                           : QStringLiteral("%1, line %2").arg(centre).arg(line),
            QStringLiteral("%1 (%2)").arg(
                counted(count, QStringLiteral("cabinet")), parts.join(", ")));
    }
    const double w = width();
    Block b;
    // Title area, rows and slack; pageAfter leaves the cover alone on its page.
    b.height = 3 * kCoverRow + rows.size() * kCoverRow + 120;
    b.pageAfter = true;
    // The closure captures copies of the rows, width and show name, because it runs later, when
    // paintPage draws the page.
    b.paint = [rows, w, show = r.showName](QPainter &p, QPointF at) {
        p.setPen(Qt::black);
        drawLine(p, at + QPointF(0, 60), w, QStringLiteral("Installation report"),
            fontOf(kTitleSize, true));
        drawLine(p, at + QPointF(0, 96), w,
            show.isEmpty() ? QStringLiteral("Live installation") : show, fontOf(kSubtitleSize));
        // The title sits 60 points down, the subtitle at 96, a rule at 142 and the rows start at
        // 150.
        double y = at.y() + 150;
        p.setPen(QPen(Qt::gray, 0.5));
        p.drawLine(QPointF(at.x(), y - 8), QPointF(at.x() + w, y - 8));
        p.setPen(Qt::black);
        for (const auto &[key, value] : rows) {
            // Keys take a bold 170-point column; values start 180 points in and use the rest of
            // the width.
            drawLine(p, QPointF(at.x(), y), 170, key, fontOf(kBodySize + 1, true));
            drawLine(p, QPointF(at.x() + 180, y), w - 180, value, fontOf(kBodySize + 1));
            y += kCoverRow;
        }
    };
    m_blocks.push_back(b);
}

void ReportPages::addHeading(const QString &text, bool newPage)
{
    const double w = width();
    Block b;
    // keepWithNext makes paginate count the next block's height too, so a heading never ends a
    // page without what follows it.
    b.height = 26;
    b.pageBefore = newPage;
    b.keepWithNext = true;
    b.paint = [text, w](QPainter &p, QPointF at) {
        p.setPen(Qt::black);
        drawLine(p, at + QPointF(0, 4), w, text, fontOf(kHeadingSize, true));
    };
    m_blocks.push_back(b);
}

void ReportPages::addTextLines(const QStringList &lines)
{
    const double w = width();
    for (const QString &line : lines) {
        Block b;
        // Each line is its own block, so a long list can break between any two lines.
        b.height = kLine;
        b.paint = [line, w](QPainter &p, QPointF at) {
            p.setPen(Qt::black);
            drawLine(p, at, w, line, fontOf(kTableSize));
        };
        m_blocks.push_back(b);
    }
}

void ReportPages::addCabinets()
{
    addHeading(QStringLiteral("Cabinets"), true);
    const double w = width();
    // One head closure shared by every row; paginate paints it above the first row of a page, so
    // column titles repeat on each page of the table.
    const auto head = [w](QPainter &p, QPointF at) {
        QStringList titles;
        for (const Column &c : kColumns)
            titles << QString::fromLatin1(c.title);
        p.setPen(Qt::black);
        drawCells(p, at, titles, fontOf(kTableSize, true));
        p.setPen(QPen(Qt::black, 0.75));
        p.drawLine(at + QPointF(0, kRow + 1), at + QPointF(w, kRow + 1));
    };
    const bool several = !centresOf(m_report).isEmpty();
    for (std::size_t i = 0; i < m_report.cabinets.size(); ++i) {
        // In a report of several centres each centre's cabinets follow its name.
        if (several && (i == 0 || m_report.cabinets[i].centre != m_report.cabinets[i - 1].centre))
            addHeading(m_report.cabinets[i].centre, false);
        Block b;
        b.height = kRow;
        b.head = head;
        // The head is one row tall plus 3 points, leaving room below the rule drawn at kRow + 1.
        b.headHeight = kRow + 3;
        // Every second row by its index in the whole list is shaded grey.
        b.paint = [cells = cellsOf(m_report.cabinets[i]), shade = i % 2 == 1, w](
                      QPainter &p, QPointF at) {
            if (shade)
                p.fillRect(QRectF(at, QSizeF(w, kRow)), QColor(238, 238, 238));
            p.setPen(Qt::black);
            drawCells(p, at, cells, fontOf(kTableSize));
        };
        m_blocks.push_back(b);
    }
    if (m_report.cabinets.empty())
        addTextLines({QStringLiteral("No cabinets.")});
}

void ReportPages::addSettings()
{
    addHeading(QStringLiteral("Settings per line and group"), true);
    const double w = width();
    const bool several = !centresOf(m_report).isEmpty();
    // Tracks the previous entry so a centre heading is added only where the centre changes.
    const SettingsEntry *previous = nullptr;
    for (const SettingsEntry &e : m_report.settings) {
        if (several && (!previous || previous->centre != e.centre))
            addHeading(e.centre, false);
        previous = &e;
        QStringList members;
        for (int id : e.members) {
            // A member's name is looked up among the cabinets of the same centre and line; when
            // none matches, the member shows as "2/5" alone.
            const auto cab = std::find_if(
                m_report.cabinets.begin(), m_report.cabinets.end(), [&](const CabinetEntry &c) {
                    return c.centre == e.centre && c.line == e.line && c.id == id;
                });
            const QString name = cab != m_report.cabinets.end() ? cab->name : QString();
            members << (QStringLiteral("%1/%2").arg(e.line).arg(id)
                + (name.isEmpty() ? QString() : ' ' + name));
        }
        std::vector<std::pair<QString, QString>> values;
        // snapshotSettings turns the settings bytes into label and text pairs, one printed line
        // each.
        for (const protocol::Setting &s : protocol::snapshotSettings(e.settings.bytes()))
            values.emplace_back(QString::fromStdString(s.label), QString::fromStdString(s.text));
        Block b;
        // 40 points for the heading and cabinet lines, then the taller of the value list and the
        // curve box, then a 14-point gap; 20 values give 40 + 260 + 14 = 314.
        b.height = 40 + std::max(values.size() * kLine, kCurveHeight) + 14;
        b.paint = [heading = settingsHeading(e), members, values, settings = e.settings, w](
                      QPainter &p, QPointF at) {
            p.setPen(Qt::black);
            drawLine(p, at, w, heading, fontOf(kBodySize + 2, true));
            drawLine(p, at + QPointF(0, 18), w,
                QStringLiteral("Cabinets: ") + (members.isEmpty() ? "-" : members.join(", ")),
                fontOf(kTableSize));
            double y = at.y() + 40;
            const double textWidth = w - kCurveWidth - 12;
            for (const auto &[label, text] : values) {
                drawLine(p, QPointF(at.x(), y), 98, label, fontOf(kTableSize, true));
                drawLine(p, QPointF(at.x() + 100, y), textWidth - 100, text, fontOf(kTableSize));
                y += kLine;
            }
            // The curve as the editor draws it, from the settings applied to processors.
            protocol::ProcessorSet processors;
            protocol::applySnapshot(settings, processors);
            PlotCanvas canvas;
            plot::setEditorLook(canvas);
            plot::drawChannel(canvas, processors, 0, true, 1);
            // save and restore keep the translation, scale and clip from reaching the blocks
            // painted after this one.
            p.save();
            // The curve sits at the right edge, level with the first value line, beside the text
            // column that ends 12 points before it.
            p.translate(at + QPointF(w - kCurveWidth, 40));
            p.scale(kCurveWidth / kCurvePixels.width(), kCurveHeight / kCurvePixels.height());
            p.setClipRect(QRect(QPoint(0, 0), kCurvePixels));
            canvas.paint(p, kCurvePixels);
            p.restore();
        };
        m_blocks.push_back(b);
    }
    if (m_report.settings.empty())
        addTextLines({QStringLiteral("No settings were read.")});
}

void ReportPages::addDifferences()
{
    // A comparison that found nothing says so on the cover.
    if (!m_report.differences || m_report.differences->isEmpty())
        return;
    addHeading(QStringLiteral("Differences from the show"), true);
    // The centres not compared are listed after the differences, and only when there are
    // differences to list.
    addTextLines(*m_report.differences);
    QStringList notCompared;
    for (const QString &name : m_report.notCompared)
        notCompared << name + QStringLiteral(": not compared with the show");
    addTextLines(notCompared);
}

void ReportPages::addAlarms()
{
    if (!m_report.eventHours)
        return;
    addHeading(
        QStringLiteral("Alarms of the last %1").arg(counted(*m_report.eventHours, "hour")), true);
    QStringList lines;
    for (const events::Event &e : m_report.alarms)
        lines << (e.centre.isEmpty() ? e.text() : e.centre + QStringLiteral(": ") + e.text());
    addTextLines(lines.isEmpty() ? QStringList {QStringLiteral("None.")} : lines);
}

void ReportPages::paginate()
{
    // Blocks may use the band from the top margin down to the margin and footer space at the
    // bottom.
    const double top = kMargin, bottom = m_page.height() - kMargin - kFooter;
    // Layout begins with one empty page; y is where the next block's top goes.
    m_pages.assign(1, {});
    double y = top;
    bool closed = false; // the last block wanted its page to itself
    // The page's last block is a row of a table: the next row needs no column heads.
    const auto rowAbove = [&] {
        return !m_pages.back().empty() && bool(m_blocks[m_pages.back().back().block].head);
    };
    const auto heightOf
        = [](const Block &b, bool withHead) { return b.height + (withHead ? b.headHeight : 0); };
    for (std::size_t i = 0; i < m_blocks.size(); ++i) {
        const Block &b = m_blocks[i];
        // A requested break starts a page only when the current one already holds something, so no
        // blank page is made.
        if (!m_pages.back().empty() && (b.pageBefore || closed)) {
            m_pages.emplace_back();
            y = top;
        }
        // The height needed counts the column head when one would be painted and, for a heading,
        // the next block with its head; a heading, a head and a first row need 26 + 17 + 14 = 57.
        double need = heightOf(b, b.head && !rowAbove());
        if (b.keepWithNext && i + 1 < m_blocks.size())
            need += heightOf(m_blocks[i + 1], bool(m_blocks[i + 1].head));
        // Only a page that holds something is left for a new one, so every block is placed even
        // when it alone exceeds the band.
        if (!m_pages.back().empty() && y + need > bottom) {
            m_pages.emplace_back();
            y = top;
        }
        // Decided again after a possible break: on a fresh page there is no row above, so a
        // table's head is painted again.
        const bool withHead = b.head && !rowAbove();
        m_pages.back().push_back({i, y, withHead});
        y += heightOf(b, withHead);
        closed = b.pageAfter;
    }
}

void ReportPages::paintFooter(QPainter &p, int index) const
{
    // The footer text sits 12 points above the bottom margin, with a thin rule 4 points above it.
    const double y = m_page.height() - kMargin - 12;
    p.setPen(QPen(Qt::gray, 0.5));
    p.drawLine(QPointF(kMargin, y - 4), QPointF(kMargin + width(), y - 4));
    p.setPen(Qt::black);
    const QString left = QStringLiteral("Installation report")
        + (m_report.showName.isEmpty() ? QString() : " - " + m_report.showName) + ", "
        + dateText(m_report.date);
    // The report's title, show name and date take the left 70 percent; the page number is
    // right-aligned in the remaining 30.
    drawLine(p, QPointF(kMargin, y), width() * 0.7, left, fontOf(kFooterSize));
    drawLine(p, QPointF(kMargin + width() * 0.7, y), width() * 0.3,
        QStringLiteral("Page %1 of %2").arg(index + 1).arg(pageCount()), fontOf(kFooterSize),
        Qt::AlignRight);
}

void ReportPages::paintPage(QPainter &p, int index) const
{
    // An index outside the pages paints nothing.
    if (index < 0 || index >= pageCount())
        return;
    for (const Placed &placed : m_pages[std::size_t(index)]) {
        const Block &b = m_blocks[placed.block];
        double y = placed.y;
        // A block placed with its head paints the head at its y and itself headHeight lower.
        if (placed.withHead) {
            b.head(p, QPointF(kMargin, y));
            y += b.headHeight;
        }
        b.paint(p, QPointF(kMargin, y));
    }
    paintFooter(p, index);
}

QByteArray reportPdf(const InstallationReport &report, Paper paper)
{
    const ReportPages pages(report, paper);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // At 72 units to the inch one device unit is a point, the unit the layout uses.
        writer.setResolution(72); // one unit a point
        writer.setPageSize(QPageSize(pageSizeOf(paper)));
        // No page margins, because the layout places everything itself from the page's top left,
        // kMargin included.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Installation report"));
        writer.setCreator(QStringLiteral("Colonnade ") + report.programVersion);
        QPainter p(&writer);
        for (int i = 0; i < pages.pageCount(); ++i) {
            // The writer starts with one page; every later page needs newPage before its painting.
            if (i > 0)
                writer.newPage();
            pages.paintPage(p, i);
        }
    }
    return bytes;
}

bool writeReport(const QString &path, const InstallationReport &report, Paper paper, QString *why)
{
    const QByteArray bytes = reportPdf(report, paper);
    // The bytes go to replaceFileContents, whose result and message in `why` are returned
    // unchanged.
    return protocol::replaceFileContents(path,
        protocol::ByteView(
            reinterpret_cast<const protocol::Byte *>(bytes.constData()), std::size_t(bytes.size())),
        why);
}

QImage firstPagePreview(const InstallationReport &report, Paper paper, int widthPx)
{
    const ReportPages pages(report, paper);
    // Points scale to pixels by widthPx over the page width; 300 pixels across an A4 page of about
    // 595 points gives about 0.5, so the image is about 424 pixels tall.
    const double scale = widthPx / pages.pageSize().width();
    QImage image(QSize(widthPx, int(pages.pageSize().height() * scale)), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Smoothing is enabled for the image; the PDF writer needs none.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    pages.paintPage(p, 0);
    return image;
}

} // namespace report
