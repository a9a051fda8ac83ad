#pragma once

#include <QDateTime>
#include <QObject>

#include <functional>
#include <memory>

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

// The installation log's feed: what the operator and the windows do reaches the log through
// its watcher; the log is kept in its file and shown in its window ("LOG", Ctrl+L), and its
// alarms reach the status bar until the log has been looked at.
class EventFeed : public QObject
{
    Q_OBJECT
public:
    // `file`: the log's file, empty for defaultFilePath(); `clock` stamps the feed's own events.
    EventFeed(events::EventLog &log, events::EventWatcher &watcher, const QString &file,
        std::function<QDateTime()> clock, MainStatusBar &status, QObject *parent = nullptr);
    ~EventFeed() override;

    // The file in the program's data folder that every run appends to.
    static QString defaultFilePath();
    EventLogWindow *window() const { return m_window.get(); }
    // The file the log is kept in.
    QString filePath() const;
    void show();

    // The sources of events besides the control centre, which logs its own.
    void feedPanel(TLineArrySonForm &panel);
    // A firmware update of `target` ("cabinet", "control centre"): its start, end and stall.
    void feedFirmware(firmware::FirmwareDialogue &dialogue, const QString &target);
    void feedShowFiles(ShowFiles &files);

private:
    // The log file cannot be written, or is written again.
    void fileTrouble(const QString &reason);

    events::EventLog &m_log;
    events::EventWatcher &m_watcher;
    std::function<QDateTime()> m_clock;
    MainStatusBar &m_status;
    std::unique_ptr<events::EventFile> m_file;
    // Outside the main window's family: usable beside the editors.
    std::unique_ptr<EventLogWindow> m_window;
};
