#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class CentreStatus;
class EventLogWindow;
class MainStatusBar;
class ShowFiles;
class TLineArrySonForm;
namespace events {
class EventFile;
class EventLog;
class EventWatcher;
} // namespace events
namespace firmware {
class FirmwareDialogue;
}

// The installation log's feed: what the operator and the windows do reaches each control
// centre's log through its watcher; every centre's log is kept in the one file (each line
// naming its centre in a site of several) and shown in a window of its own ("LOG", Ctrl+L,
// for the centre in view), and a centre's alarms reach its part of the status line until its
// log has been looked at.
class EventFeed : public QObject
{
    Q_OBJECT
public:
    // `file`: the log's file, empty for defaultFilePath(); `clock` stamps the feed's own events;
    // `status` shows the file's own trouble.
    EventFeed(const QString &file, std::function<QDateTime()> clock, MainStatusBar &status,
        QObject *parent = nullptr);
    ~EventFeed() override;

    // The file in the program's data folder that every run appends to.
    static QString defaultFilePath();
    // The window of the centre in view.
    EventLogWindow *window() const;
    // The file the log is kept in.
    QString filePath() const;
    void show();
    // The window of the centre in view, with the alarms that stand alone.
    void showStanding();

    // A centre's log and watcher; `name` gives the name its lines carry in the file (empty:
    // none). The first centre added is in view until setShown says otherwise.
    void addCentre(events::EventLog &log, events::EventWatcher &watcher, CentreStatus &status,
        std::function<QString()> name);
    void removeCentre(const events::EventLog &log);
    void setShown(const events::EventLog &log);

    // The sources of events besides the control centre, which logs its own.
    void feedPanel(TLineArrySonForm &panel);
    // A firmware update of `target` ("cabinet", "control centre"): its start, end and stall.
    void feedFirmware(
        events::EventWatcher &watcher, firmware::FirmwareDialogue &dialogue, const QString &target);
    // The show files speak for the first centre.
    void feedShowFiles(ShowFiles &files);

private:
    struct Centre
    {
        events::EventLog *log;
        events::EventWatcher *watcher;
        CentreStatus *status;
        // Outside the main window's family: usable beside the editors.
        std::unique_ptr<EventLogWindow> window;
    };
    Centre *find(const events::EventLog &log);
    // The log file cannot be written, or is written again.
    void fileTrouble(const QString &reason);

    std::function<QDateTime()> m_clock;
    MainStatusBar &m_status;
    std::unique_ptr<events::EventFile> m_file;
    bool m_fileOpen = false;
    std::vector<std::unique_ptr<Centre>> m_centres;
    Centre *m_shown = nullptr;
};
