#pragma once

#include <QSortFilterProxyModel>

namespace traffic {

class TrafficLog;

// What the traffic window shows of the log: by direction, cabinet, command and text, with
// status polls and meters hidden on request.
class TrafficFilter : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    enum DirectionFilter { AllDirections, SentOnly, ReceivedOnly };

    explicit TrafficFilter(TrafficLog *log, QObject *parent = nullptr);

    void setDirection(DirectionFilter direction);
    // "2" for line 2, "2/3" for line 2 device 3, empty for every cabinet; false (and no
    // change) when the text is neither.
    bool setCabinet(const QString &text);
    void setCommand(int command); // -1: every command
    void setText(const QString &text);
    void setHidePollsAndMeters(bool hide);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    void refilter();

    TrafficLog *m_log;
    DirectionFilter m_direction = AllDirections;
    int m_line = -1, m_device = -1;
    int m_command = -1;
    QString m_text;
    bool m_hidePolls = false;
};

} // namespace traffic
