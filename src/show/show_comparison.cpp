/*
 * Turns the engine's comparison, send outcomes and group readings for one show into display rows
 * that the window and the terminal tool render as text or JSON. Each row gets its name and group
 * from the show document when the cabinet is listed there, else from the present cabinets set
 * beforehand. takeComparison fills the comparison rows and a send's takeOutcomes rebuilds the
 * report and patches the matching comparison rows. markStale tags the results found before the
 * link was lost until a later comparison or send replaces those rows.
 */
#include "show_comparison.h"

#include <QJsonArray>

#include <algorithm>

namespace show {

namespace {
const QString kBeforeLinkLost = QStringLiteral("before the link was lost");
} // namespace

QString addressOf(int line, int id)
{
    return QStringLiteral("%1/%2").arg(line).arg(id);
}

QStringList rowText(const CabinetRow &row)
{
    // The reason is added in parentheses only when it is not empty, e.g. state "no answer" with
    // reason "timeout" gives `2/3 "Left": no answer (timeout)`.
    QStringList out {QStringLiteral("%1 \"%2\": %3%4")
                         .arg(addressOf(row.line, row.id), row.name, row.state,
                             row.reason.isEmpty() ? QString() : " (" + row.reason + ")")};
    for (const Difference &d : row.differences)
        out << QStringLiteral("    %1: show %2, cabinet %3")
                   .arg(d.label, d.showText, d.cabinetText);
    return out;
}

QJsonObject rowJson(const CabinetRow &row)
{
    QJsonArray differences;
    for (const Difference &d : row.differences)
        differences.append(
            QJsonObject {{"field", d.field}, {"show", d.show}, {"cabinet", d.cabinet}});
    // The group goes out as text through groupText, so group 0 is written as "none".
    return {{"address", addressOf(row.line, row.id)}, {"line", row.line}, {"id", row.id},
        {"name", row.name}, {"group", groupText(row.group)}, {"status", row.state},
        {"reason", row.reason}, {"differences", differences}};
}

std::vector<CabinetRef> ShowComparison::presentRefs() const
{
    std::vector<CabinetRef> out;
    for (const PresentCabinet &p : m_present)
        out.push_back({p.line, p.id, p.group});
    return out;
}

CabinetRow ShowComparison::rowOf(int line, int id) const
{
    CabinetRow row;
    row.line = line;
    row.id = id;
    // The present list is searched up front but used only when the show has no cabinet at this
    // address; a cabinet in neither keeps an empty name and group 0.
    const auto found = std::find_if(m_present.begin(), m_present.end(),
        [&](const PresentCabinet &p) { return p.line == line && p.id == id; });
    if (const ShowCabinet *c = m_show.find(line, id)) {
        row.name = c->name;
        row.group = c->group;
    } else if (found != m_present.end()) {
        row.name = found->name;
        row.group = found->group;
    }
    return row;
}

void ShowComparison::takeComparison(const std::vector<CabinetComparison> &comparison)
{
    m_rows.clear();
    // An empty comparison counts as equal; equal() also needs no group disagreement.
    m_equal = std::all_of(comparison.begin(), comparison.end(),
        [](const CabinetComparison &c) { return c.status == CabinetComparison::Same; });
    for (const CabinetComparison &c : comparison) {
        CabinetRow row = rowOf(c.line, c.id);
        row.state = statusText(c.status);
        row.differences = c.differences;
        // Only Differs sets flagged and only Same sets agrees; any other status, such as no
        // answer, leaves both false, so such rows are neither send targets nor hidden by
        // differencesOnly.
        row.flagged = c.status == CabinetComparison::Differs;
        row.agrees = c.status == CabinetComparison::Same;
        m_rows.push_back(std::move(row));
    }
}

void ShowComparison::takeGroups(const std::vector<CabinetReading> &readings)
{
    m_groups = groupDisagreements(membersOf(readings));
}

void ShowComparison::takeOutcomes(const std::vector<SendOutcome> &outcomes)
{
    // The report holds only the latest send, while m_rows is kept and patched below.
    m_report.clear();
    for (const SendOutcome &o : outcomes) {
        CabinetRow row = rowOf(o.line, o.id);
        row.state = statusText(o.status);
        row.reason = o.reason;
        row.differences = o.differences;
        row.agrees = o.status == SendOutcome::Verified || o.status == SendOutcome::Unchanged;
        row.flagged = !row.agrees;
        m_report.push_back(row);
        // What the send found out also stands in the comparison.
        const auto compared = std::find_if(m_rows.begin(), m_rows.end(),
            [&](const CabinetRow &r) { return r.line == o.line && r.id == o.id; });
        // An outcome for a cabinet the comparison did not list goes only into the report.
        if (compared == m_rows.end())
            continue;
        // Verified and Differs replace the comparison row whole, so it takes the send's state,
        // reason, differences and flags and loses any stale mark; other outcomes such as a failed
        // send leave the comparison row as it was.
        if (o.status == SendOutcome::Verified || o.status == SendOutcome::Differs) {
            *compared = row;
        } else if (o.status == SendOutcome::Unchanged) {
            *compared = row; // read again now: it holds the show's settings
            // The row keeps agrees true from the outcome but shows the comparison's "same" text
            // instead of "unchanged".
            compared->state = statusText(CabinetComparison::Same);
        }
    }
}

void ShowComparison::markStale()
{
    // What was found about a cabinet's settings: it held the show's, or differed.
    const QString differs = statusText(CabinetComparison::Differs);
    // std::exchange sets stale and returns its old value, so the reason is extended once per row
    // however often the link drops, e.g. "timeout" becomes "timeout; before the link was lost";
    // rows in any other state, such as no answer, are not marked.
    for (std::vector<CabinetRow> *rows : {&m_rows, &m_report})
        for (CabinetRow &r : *rows)
            if ((r.agrees || r.state == differs) && !std::exchange(r.stale, true))
                r.reason = r.reason.isEmpty() ? kBeforeLinkLost : r.reason + "; " + kBeforeLinkLost;
}

std::vector<CabinetRow> ShowComparison::staleRows() const
{
    std::vector<CabinetRow> out;
    // Only comparison rows are returned, not report rows.
    std::copy_if(m_rows.begin(), m_rows.end(), std::back_inserter(out),
        [](const CabinetRow &r) { return r.stale; });
    return out;
}

std::vector<CabinetRef> ShowComparison::flagged(
    const std::vector<CabinetRow> &rows, RowFilter filter) const
{
    std::vector<CabinetRef> out;
    for (const CabinetRow &r : rows)
        if (r.flagged && filter(r))
            out.push_back({r.line, r.id, r.group});
    return out;
}

} // namespace show
