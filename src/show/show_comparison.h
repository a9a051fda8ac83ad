#pragma once

#include "group_agreement.h"
#include "show_engine.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace show {

// A cabinet that answered the enumeration, as the panel or the terminal tool knows it.
struct PresentCabinet
{
    int line = 1, id = 0, group = 0;
    QString name;
};

// One cabinet of a comparison or of a send report, ready to show: where it is, its name and
// group (the show's, else as found), what became of it and the settings that differ.
struct CabinetRow
{
    QString centre; // the control centre's name where a window shows several
    int line = 1, id = 0, group = 0;
    QString name;
    QString state; // "differs", "no answer", "verified", ...
    QString reason; // why a send failed; empty otherwise
    std::vector<Difference> differences;
    // In a comparison: it differs (a send gives it a snapshot). In a report: it failed.
    bool flagged = false;
    // It was found to hold the show's settings ("same", "verified", "unchanged").
    bool agrees = false;
    // Found before the link was lost, and not checked since.
    bool stale = false;
};

// "2/3".
QString addressOf(int line, int id);
// `2/3 "Flown left": differs (reason)` and one indented line per difference, named and with
// units as the editor shows them ("    EQ 3 gain: show +0.0 dB, cabinet +8.0 dB").
QStringList rowText(const CabinetRow &row);
// {"address", "line", "id", "name", "group", "status", "reason", "differences": [{"field",
// "show", "cabinet"}]}.
QJsonObject rowJson(const CabinetRow &row);

// Which rows to show: every line (0) or one, every group (-1), none (0) or one of "A".."O";
// with `differencesOnly` none found to hold the show's settings.
struct RowFilter
{
    int line = 0, group = -1;
    bool differencesOnly = false;
    bool operator()(const CabinetRow &row) const
    {
        return (line == 0 || row.line == line) && (group < 0 || row.group == group)
            && !(differencesOnly && row.agrees);
    }
};

// The results of comparing and sending one show, as rows for the window and the terminal tool.
class ShowComparison
{
public:
    void setShow(const ShowDocument &show) { m_show = show; }
    const ShowDocument &show() const { return m_show; }
    void setPresent(std::vector<PresentCabinet> present) { m_present = std::move(present); }
    // The present cabinets as the engine takes them.
    std::vector<CabinetRef> presentRefs() const;

    void takeComparison(const std::vector<CabinetComparison> &comparison);
    // The report of a send; the comparison's rows of the cabinets sent to and read back take
    // what the read-back found ("verified", or "differs" with what still differs).
    void takeOutcomes(const std::vector<SendOutcome> &outcomes);
    // The groups whose cabinets differ among themselves, from what the cabinets answered.
    void takeGroups(const std::vector<CabinetReading> &readings);
    const std::vector<CabinetRow> &rows() const { return m_rows; }
    const std::vector<CabinetRow> &report() const { return m_report; }
    const std::vector<GroupDisagreement> &groups() const { return m_groups; }
    // The link was lost: every result so far is marked "before the link was lost", until a
    // comparison or a send finds out again.
    void markStale();
    // The stale rows of the comparison.
    std::vector<CabinetRow> staleRows() const;
    // When the comparison or the send last found out what the cabinets hold.
    void setTime(const QDateTime &time) { m_time = time; }
    const QDateTime &time() const { return m_time; }
    // Every cabinet compared is the same as in the show, and every group agrees.
    bool equal() const { return m_equal && m_groups.empty(); }

    // The flagged rows among `rows` that `filter` keeps, as send targets.
    std::vector<CabinetRef> flagged(const std::vector<CabinetRow> &rows, RowFilter filter) const;

private:
    CabinetRow rowOf(int line, int id) const;

    ShowDocument m_show;
    std::vector<PresentCabinet> m_present;
    std::vector<CabinetRow> m_rows, m_report;
    std::vector<GroupDisagreement> m_groups;
    bool m_equal = true;
    QDateTime m_time;
};

} // namespace show
