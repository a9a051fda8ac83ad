#pragma once

#include "events/event_filter.h"

#include <QWidget>

#include <functional>
#include <set>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

namespace events {
class EventLog;
}

// The installation log: this run's events, newest first, filtered by kind, line, cabinet and
// a search, warnings and alarms in colour; "Save as..." writes the shown rows as text or CSV.
// It also holds the log's two settings. A window of its own, usable while an editor is open.
class EventLogWindow : public QWidget
{
    Q_OBJECT
public:
    explicit EventLogWindow(events::EventLog *log, QWidget *parent = nullptr);

    // The settings as they stand, without signalling them back.
    void showSettings(bool watchEvery, int hotCelsius);
    const std::vector<events::Event> &shown() const { return m_shown; }
    // Writes the shown events; false after telling the operator why not.
    bool saveTo(const QString &path);
    // The sources of the alarms that stand now (the status line's), for "Standing alarms".
    void setStanding(std::function<std::set<QString>()> sources);
    // Shows the standing alarms alone, the latest event of each.
    void showStanding();
    // What stands changed: the list of the standing alarms follows.
    void standingChanged();

signals:
    void watchEveryChanged(bool on);
    void hotThresholdChanged(int celsius);
    // The window was shown: its alarms have been seen.
    void seen();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void buildFilters();
    void refresh();
    void saveClicked();
    events::EventFilter currentFilter() const;

    events::EventLog *m_log;
    QComboBox *m_kind, *m_line, *m_cabinet;
    QLineEdit *m_search;
    QCheckBox *m_watchEvery, *m_standingOnly;
    std::function<std::set<QString>()> m_standing;
    QSpinBox *m_hot;
    QTableWidget *m_table;
    QLabel *m_count;
    std::vector<events::Event> m_shown;
};
