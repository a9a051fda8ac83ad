/*
 * Runs a group check. It collects the answering cabinets of one group on a line and hands them to
 * the centre's reader. The readings then pass through take(), which updates the marks and emits
 * disagrees. The read's callback then emits agrees for the groups that take() returned and left
 * unmarked.
 */
#include "group_check.h"

#include "control_centre.h"

namespace centre {

GroupCheck::GroupCheck(ControlCentre &centre, QObject *parent)
    : QObject(parent)
    , m_centre(centre)
{
}

CabinetRead *GroupCheck::check(int line, int group)
{
    if (m_running || !m_centre.connected() || group < 1 || !PanelModel::valid(line, 0))
        return nullptr;
    const PanelModel &panel = m_centre.panel();
    std::vector<show::CabinetRef> members;
    for (int d = 0; d < panel.line(line).count; ++d)
        if (panel.device(line, d).group == group && panel.answers(line, d))
            members.push_back({line, d, group});
    if (members.empty())
        return nullptr;
    // m_running is a QPointer, so it goes null if the read is destroyed; the ended handler also
    // clears it, so the next check can start.
    m_running = m_centre.reader().read(members, [this](const std::vector<show::CabinetReading> &r) {
        for (const auto &[line, group] : take(r))
            if (!m_marks.marked(line, group))
                emit agrees(line, group, m_marks.verdict(line, group));
    });
    connect(m_running, &show::ReadProgress::ended, this, [this] { m_running = nullptr; });
    return m_running;
}

std::vector<std::pair<int, int>> GroupCheck::take(const std::vector<show::CabinetReading> &readings)
{
    const std::vector<std::pair<int, int>> checked = m_marks.take(readings);
    emit marksChanged();
    for (const auto &[line, group] : checked)
        if (m_marks.marked(line, group))
            emit disagrees(line, group, m_marks.verdict(line, group));
    return checked;
}

} // namespace centre
