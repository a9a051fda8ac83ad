#pragma once

#include "show/group_agreement.h"
#include "show/show_engine.h"

#include <QString>

#include <map>
#include <utility>
#include <vector>

namespace centre {

// The groups whose cabinets were found to hold different settings, per line and group, kept
// until a check of the group finds its cabinets agreeing.
class GroupMarks
{
public:
    // Takes what the cabinets of a check answered: each group with a member that answered is
    // marked with the disagreements found, or its mark is cleared. Returns the groups (line,
    // group) checked.
    std::vector<std::pair<int, int>> take(const std::vector<show::CabinetReading> &readings);
    bool marked(int line, int group) const { return m_marks.count({line, group}) != 0; }
    // What was found in the group; empty while it is not marked.
    std::vector<show::GroupDisagreement> of(int line, int group) const;
    // The cabinet is one of those that differ from the rest of its group.
    bool differs(int line, int id) const;
    // "Group A on line 1 agrees." or the disagreements.
    QString verdict(int line, int group) const;
    void clear() { m_marks.clear(); }

private:
    std::map<std::pair<int, int>, std::vector<show::GroupDisagreement>> m_marks;
};

} // namespace centre
