#pragma once

#include "report_data.h"

#include <QImage>
#include <QPageSize>
#include <QPointF>
#include <QSizeF>

#include <functional>
#include <vector>

class QPainter;

namespace report {

// The paper a report is printed on (a setting of the program and an option of the tool).
enum class Paper { A4, Letter };
QPageSize::PageSizeId pageSizeOf(Paper paper);
// "A4" or "Letter" (either case); nothing for anything else.
std::optional<Paper> paperFromName(const QString &name);
QString paperName(Paper paper);

// The report laid out on pages: a cover; the table of cabinets; per line and group its
// settings with the curve as the editor draws it; the differences from the show when a
// comparison ran; the alarms of the chosen period. Every page carries its number and the
// report's date. Painted in points (1/72 inch) from the page's top left, with any painter.
class ReportPages
{
public:
    ReportPages(const InstallationReport &report, Paper paper);

    QSizeF pageSize() const { return m_page; } // points
    int pageCount() const { return int(m_pages.size()); }
    // Paints page `index` (0-based) onto `p`, whose units are the page's points.
    void paintPage(QPainter &p, int index) const;

private:
    // A piece of a page: its height and how it paints itself from its top left.
    struct Block
    {
        double height = 0;
        std::function<void(QPainter &, QPointF)> paint;
        bool pageBefore = false; // begins a new page
        bool pageAfter = false; // nothing else on its page
        bool keepWithNext = false; // on the page of the block after it (a heading)
        // Painted above the block when it begins a page (a table's column heads).
        std::function<void(QPainter &, QPointF)> head;
        double headHeight = 0;
    };
    struct Placed
    {
        std::size_t block; // index into the blocks
        double y;
        bool withHead;
    };

    void addCover();
    void addCabinets();
    void addSettings();
    void addDifferences();
    void addAlarms();
    void addHeading(const QString &text, bool newPage);
    void addTextLines(const QStringList &lines);
    void paginate();
    void paintFooter(QPainter &p, int index) const;
    double width() const { return m_page.width() - 2 * kMargin; }

    static constexpr double kMargin = 48, kFooter = 28;

    InstallationReport m_report;
    QSizeF m_page;
    std::vector<Block> m_blocks;
    std::vector<std::vector<Placed>> m_pages;
};

// The report as PDF bytes (text as text, the curves as drawings).
QByteArray reportPdf(const InstallationReport &report, Paper paper);
// Writes the report to `path` through the atomic writer: the earlier file stays whole when
// writing fails, and `why` says what went wrong.
bool writeReport(
    const QString &path, const InstallationReport &report, Paper paper, QString *why = nullptr);
// The first page as a picture `widthPx` wide, on white.
QImage firstPagePreview(const InstallationReport &report, Paper paper, int widthPx);

} // namespace report
