#pragma once

#include "cabinet_reader.h"
#include "group_marks.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

namespace centre {

class ControlCentre;

// "Check group" and the group marks: the cabinets of a group are read through the centre's
// reader, and a group whose cabinets hold different settings stays marked until a reading of
// its cabinets finds them agreeing.
class GroupCheck : public QObject
{
    Q_OBJECT
public:
    explicit GroupCheck(ControlCentre &centre, QObject *parent = nullptr);

    // Reads every cabinet of `group` on `line` that answers, then marks the group or clears
    // its mark. nullptr (nothing asked) while offline, without a group or a cabinet of it that
    // answers, or while a check waits or runs.
    CabinetRead *check(int line, int group);
    bool checking() const { return m_running != nullptr; }
    // What the cabinets of a reading answered (a check, a comparison with a show, a show saved
    // while connected): every group read is marked or cleared. Returns the groups read.
    std::vector<std::pair<int, int>> take(const std::vector<show::CabinetReading> &readings);
    const GroupMarks &marks() const { return m_marks; }

signals:
    void marksChanged();
    // A reading found the cabinets of (line, group) holding different settings.
    void disagrees(int line, int group, const QString &verdict);
    // A check found the cabinets of (line, group) agreeing.
    void agrees(int line, int group, const QString &verdict);

private:
    ControlCentre &m_centre;
    GroupMarks m_marks;
    QPointer<CabinetRead> m_running;
};

} // namespace centre
