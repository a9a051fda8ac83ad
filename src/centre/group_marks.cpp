/*
 * Keeps, per (line, group), the disagreements found by the last reading of that group. A reading
 * first clears every group it touched, so a group read with no disagreement ends unmarked.
 */
#include "group_marks.h"

#include <algorithm>
#include <set>

namespace centre {

std::vector<std::pair<int, int>> GroupMarks::take(const std::vector<show::CabinetReading> &readings)
{
    std::set<std::pair<int, int>> checked;
    for (const show::MemberSettings &m : show::membersOf(readings))
        if (m.group >= 1 && m.group <= 15)
            checked.insert({m.line, m.group});
    for (const auto &key : checked)
        m_marks.erase(key);
    for (const show::GroupDisagreement &d : show::groupDisagreements(show::membersOf(readings)))
        m_marks[{d.line, d.group}].push_back(d);
    return {checked.begin(), checked.end()};
}

std::vector<show::GroupDisagreement> GroupMarks::of(int line, int group) const
{
    const auto it = m_marks.find({line, group});
    return it == m_marks.end() ? std::vector<show::GroupDisagreement> {} : it->second;
}

bool GroupMarks::differs(int line, int id) const
{
    // Scans every marked group's disagreements for one naming this cabinet, so the cost grows with
    // all the marks held.
    return std::any_of(m_marks.begin(), m_marks.end(), [&](const auto &mark) {
        return std::any_of(mark.second.begin(), mark.second.end(),
            [&](const show::GroupDisagreement &d) { return d.line == line && d.id == id; });
    });
}

QString GroupMarks::verdict(int line, int group) const
{
    if (!marked(line, group))
        return QStringLiteral("Group %1 on line %2 agrees.").arg(show::groupText(group)).arg(line);
    return show::disagreementTexts(of(line, group)).join("; ");
}

} // namespace centre
