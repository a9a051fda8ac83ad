#pragma once

#include "status_line.h"

#include <QStatusBar>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ElidedLabel;
class QLabel;
class QToolButton;
class MainStatusBar;

// What the status line says of one control centre: its link fields, where its link goes, its
// last action and the alarms it has raised that stand. The bar shows the centre in view; the
// others only count their alarms there.
class CentreStatus
{
public:
    // The values the form's fields show, after their captions "Connect:", "Device :",
    // "Status :" and "CMD:"; then the screen advice, which has no caption.
    enum class Field { Address, LinkKind, LinkState, Command, Advice };

    CentreStatus(MainStatusBar &bar, StatusLine::Clock clock);

    QString field(Field which) const;
    void setField(Field which, const QString &text);
    // Where the link goes while it is up or opening; empty while there is none.
    void setAddress(const QString &address);
    void doing(const QString &what);
    void done(const QString &what);
    // An alarm; with a `source` it stands until that source clears it, a notice until the
    // operator has seen it (StatusLine).
    void alarm(const QString &what, const QString &source = {},
        StatusLine::Weight weight = StatusLine::Weight::Notice);
    void clearAlarm(const QString &source);
    void clearAlarms(StatusLine::Weight weight);
    void alarmSeen();
    // Shows the texts again, if in view (the file in use may have changed).
    void refresh() { changed(); }
    // `watch` runs whenever the alarms that stand have changed (the log's list of them).
    void watchAlarms(std::function<void()> watch) { m_alarmsWatch = std::move(watch); }
    // The alarms that stand.
    int alarmCount() const { return m_line.alarmCount(); }
    // Whether the status polls watch the centre's cabinets for alarms ("Watch every cabinet"
    // off and no editor open: they do not).
    void setAlarmsWatched(bool watched);
    bool alarmsWatched() const { return m_watched; }
    const StatusLine &line() const { return m_line; }
    StatusLine &line() { return m_line; }

private:
    void changed();
    void alarmsChanged();

    MainStatusBar &m_bar;
    StatusLine m_line;
    QString m_fields[4];
    std::function<void()> m_alarmsWatch;
    bool m_watched = true;
};

// The main window's status bar: the form's fields, each a caption and a value, found by name;
// then the file in use, the last thing done and the heaviest standing alarm with the count of
// the others ("+2", a click on either lists them; the texts of StatusLine) of the centre in
// view; with several centres, that centre's name and the other centres' alarms.
// Its own writing methods speak for the centre in view.
class MainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    using Field = CentreStatus::Field;
    // The file in use now, and whether it has unsaved changes.
    using FileInUse = std::function<std::pair<QString, bool>()>;

    explicit MainStatusBar(StatusLine::Clock clock, QWidget *parent = nullptr);
    ~MainStatusBar() override;

    // The first centre's part, there from the start.
    CentreStatus &firstCentre() { return *m_centres.front().status; }
    CentreStatus &addCentre(const QString &name);
    void removeCentre(const CentreStatus &centre);
    void renameCentre(const CentreStatus &centre, const QString &name);
    // The centre whose texts the bar shows.
    void showCentre(const CentreStatus &centre);
    CentreStatus &shownCentre() const { return *m_shown; }
    // "Delay 1", with " - 2 alarms in other centres" while the others have any and
    // " - alarms not watched: Main, Fill" while centres are not watched; empty with one centre.
    QString siteText() const;

    QString field(Field which) const;
    void setField(Field which, const QString &text);
    void setAddress(const QString &address) { m_shown->setAddress(address); }
    void setFileInUse(FileInUse fileInUse) { m_fileInUse = std::move(fileInUse); }

    // What the line says, shown at once.
    void doing(const QString &what) { m_shown->doing(what); }
    void done(const QString &what) { m_shown->done(what); }
    void alarm(const QString &what, const QString &source = {},
        StatusLine::Weight weight = StatusLine::Weight::Notice)
    {
        m_shown->alarm(what, source, weight);
    }
    void clearAlarm(const QString &source) { m_shown->clearAlarm(source); }
    void alarmSeen() { m_shown->alarmSeen(); }
    // Shows the texts again (the file in use may have changed).
    void refresh();

signals:
    // The operator clicked the alarm or its count: the list of the standing alarms.
    void standingAlarmsAsked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CentreStatus;
    struct Entry
    {
        QString name;
        std::unique_ptr<CentreStatus> status;
    };
    std::vector<Entry>::iterator find(const CentreStatus &centre);

    StatusLine::Clock m_clock;
    QLabel *m_fields[5] {};
    QLabel *m_fileLabel, *m_actionLabel;
    ElidedLabel *m_siteLabel, *m_alarmLabel;
    QToolButton *m_moreAlarms;
    std::vector<Entry> m_centres;
    CentreStatus *m_shown;
    FileInUse m_fileInUse;
};
