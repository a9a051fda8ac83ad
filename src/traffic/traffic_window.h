#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace traffic {

class TrafficFilter;
class TrafficLog;

// The "Traffic" window: every frame on the link and every discovery datagram, newest at the
// bottom, with filters, pause, clear and save. Not modal; it reads the log it is given.
class TrafficWindow : public QWidget
{
    Q_OBJECT
public:
    explicit TrafficWindow(TrafficLog *log, QWidget *parent = nullptr);

    TrafficFilter *filter() const { return m_filter; }
    // The shown rows as text, one line each; and the whole log as a capture. False (with a
    // message to the operator) when the file could not be written; a previous file stays.
    bool saveText(const QString &path);
    bool saveCapture(const QString &path);

private:
    void saveClicked();
    void pauseClicked();
    void cabinetEdited();
    void updateCount();
    void followTail();
    void restoreFilters();
    void keepFilters();

    TrafficLog *m_log;
    TrafficFilter *m_filter;
    QComboBox *m_direction, *m_command;
    QLineEdit *m_cabinet, *m_search;
    QCheckBox *m_hidePolls, *m_bytes;
    QPushButton *m_pause, *m_clear, *m_save;
    QTableView *m_table;
    QLabel *m_count;
    bool m_atTail = true;
};

} // namespace traffic
