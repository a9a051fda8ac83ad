#include "event_feed.h"

#include "editor/line_array_editor.h"
#include "event_log_window.h"
#include "events/event_file.h"
#include "events/event_watcher.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_dialogue.h"
#include "main_status_bar.h"
#include "panel/line_array_panel.h"
#include "platform/remembered.h"
#include "show_files.h"

#include <QDir>
#include <QStandardPaths>

#include <utility>
#include <vector>

using events::Kind;
using events::Severity;

namespace {

const QString kHotKey = QStringLiteral("events/hotCelsius");
// What raised the status line's alarm, so that its end takes the alarm away.
const QString kEventFileAlarm = QStringLiteral("event file");
QString eventAlarmSource(const events::Event &e)
{
    return e.cabinetText() + QLatin1Char('/') + events::kindName(e.kind);
}

} // namespace

QString EventFeed::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/events.jsonl");
}

EventFeed::EventFeed(events::EventLog &log, events::EventWatcher &watcher, const QString &file,
    std::function<QDateTime()> clock, MainStatusBar &status, QObject *parent)
    : QObject(parent)
    , m_log(log)
    , m_watcher(watcher)
    , m_clock(std::move(clock))
    , m_status(status)
{
    watcher.setHotThreshold(
        platform::Remembered().value(kHotKey, events::EventWatcher::kDefaultHotC).toInt());
    m_file = std::make_unique<events::EventFile>(file.isEmpty() ? defaultFilePath() : file);
    QString why;
    if (m_file->open(&why)) {
        m_file->attach(log);
        m_file->onTrouble([this](const QString &reason) { fileTrouble(reason); });
    } else {
        status.alarm(QStringLiteral("The installation log cannot be kept: %1").arg(why));
    }
    m_window = std::make_unique<EventLogWindow>(&log);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    platform::Remembered::keepGeometry(m_window.get(), "eventLog");
    connect(m_window.get(), &EventLogWindow::hotThresholdChanged, this, [this](int c) {
        m_watcher.setHotThreshold(c);
        platform::Remembered().setValue(kHotKey, c);
    });
    connect(m_window.get(), &EventLogWindow::seen, this, [this] { m_status.alarmSeen(); });
    // The cabinets' and the updates' alarms stay in the status line until the log has been
    // looked at; the link's and the files' have their own texts there already.
    connect(&log, &events::EventLog::recorded, this, [this](const events::Event &e) {
        if (e.kind == Kind::Link || e.kind == Kind::File)
            return;
        // A cabinet back, a lamp off again: its alarm leaves the status line.
        if (e.severity != Severity::Alarm)
            m_status.clearAlarm(eventAlarmSource(e));
        else
            m_status.alarm(e.cabinetText() + ": " + e.words, eventAlarmSource(e));
    });
}

EventFeed::~EventFeed() = default;

void EventFeed::show()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

// The log file cannot be written (one alarm, in the status line and the log), or is written
// again; the events stay in memory meanwhile and are written when it can be.
void EventFeed::fileTrouble(const QString &reason)
{
    const QString file = QDir::toNativeSeparators(m_file->path());
    events::Event e;
    e.time = m_clock();
    e.kind = Kind::File;
    if (reason.isEmpty()) {
        e.words = QStringLiteral("The installation log is written again to %1").arg(file);
        m_status.clearAlarm(kEventFileAlarm);
        m_status.done(QStringLiteral("Installation log written again"));
    } else {
        e.severity = Severity::Alarm;
        e.words = QStringLiteral("The installation log cannot be written to %1: %2. Its events "
                                 "are kept here and written when it can be.")
                      .arg(file, reason);
        m_status.alarm(e.words, kEventFileAlarm);
    }
    m_log.record(e);
}

void EventFeed::feedPanel(TLineArrySonForm &panel)
{
    events::EventWatcher *w = &m_watcher;
    m_window->showSettings(panel.watchEveryCabinet(), w->hotThreshold());
    connect(m_window.get(), &EventLogWindow::watchEveryChanged, &panel,
        &TLineArrySonForm::setWatchEveryCabinet);
    connect(panel.factoryWindow(), &TFactoryLine_Array::unlockedFor, this, [w](int line, int id) {
        w->note(
            Kind::Factory, Severity::Warning, QStringLiteral("factory editor unlocked"), line, id);
    });
    const auto fileDone = [w](const QString &words, bool failed, int line, int id) {
        w->note(Kind::File, failed ? Severity::Alarm : Severity::Info, words, line, id);
    };
    connect(panel.editorWindow(), &TLine_Array::fileDone, this, fileDone);
    connect(panel.factoryWindow(), &TFactoryLine_Array::fileDone, this, fileDone);
}

void EventFeed::feedFirmware(firmware::FirmwareDialogue &dialogue, const QString &target)
{
    using firmware::FirmwareDialogue;
    events::EventWatcher *w = &m_watcher;
    connect(&dialogue, &FirmwareDialogue::stateChanged, this,
        [w, target, &dialogue](FirmwareDialogue::State state) {
            if (state == FirmwareDialogue::State::Started)
                w->note(Kind::Firmware, Severity::Info, target + " firmware update started");
            else if (state == FirmwareDialogue::State::Finished && dialogue.complete())
                w->note(Kind::Firmware, Severity::Info, target + " firmware update finished");
            else if (state == FirmwareDialogue::State::Finished)
                w->note(Kind::Firmware, Severity::Alarm,
                    target + " firmware update "
                        + firmware::incompleteText(
                            dialogue.segmentsCovered(), dialogue.segmentCount()));
        });
    connect(&dialogue, &FirmwareDialogue::stalled, this, [w, target](int seconds) {
        w->note(Kind::Firmware, Severity::Alarm,
            QStringLiteral("%1 firmware update stalled: no request for %2 s")
                .arg(target)
                .arg(seconds));
    });
}

void EventFeed::feedShowFiles(ShowFiles &files)
{
    events::EventWatcher *w = &m_watcher;
    connect(&files, &ShowFiles::actionDone, this,
        [w](const QString &what) { w->note(Kind::File, Severity::Info, what); });
    connect(&files, &ShowFiles::alarmRaised, this,
        [w](const QString &what) { w->note(Kind::File, Severity::Alarm, what); });
}

QString EventFeed::filePath() const
{
    return m_file->path();
}
