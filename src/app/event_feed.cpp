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

#include "centre/control_centre.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <utility>
#include <vector>

using events::Kind;
using events::Severity;

namespace {

const QString kHotKey = QStringLiteral("events/hotCelsius");
// What raised the status line's alarm, so that its end takes the alarm away: the source of
// the file's own events, so that the log's list of standing alarms finds them.
const QString kEventFileAlarm = QStringLiteral("-/file");

// A cabinet that is gone, hot or reports a bad ROM stands above the notices (an update that
// ended short, a copy that failed), which go once the log has been seen.
StatusLine::Weight alarmWeight(Kind kind)
{
    switch (kind) {
    case Kind::Presence:
    case Kind::Temperature:
    case Kind::BadRom:
        return StatusLine::Weight::Cabinet;
    default:
        return StatusLine::Weight::Notice;
    }
}

} // namespace

QString EventFeed::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/events.jsonl");
}

EventFeed::EventFeed(
    const QString &file, std::function<QDateTime()> clock, MainStatusBar &status, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_status(status)
{
    m_file = std::make_unique<events::EventFile>(file.isEmpty() ? defaultFilePath() : file);
    QString why;
    m_fileOpen = m_file->open(&why);
    if (m_fileOpen)
        m_file->onTrouble([this](const QString &reason) { fileTrouble(reason); });
    else
        status.alarm(QStringLiteral("The installation log cannot be kept: %1").arg(why));
}

void EventFeed::addCentre(events::EventLog &log, events::EventWatcher &watcher,
    CentreStatus &status, std::function<QString()> name)
{
    auto c = std::make_unique<Centre>(
        Centre {&log, &watcher, &status, std::make_unique<EventLogWindow>(&log)});
    watcher.setHotThreshold(
        platform::Remembered().value(kHotKey, events::EventWatcher::kDefaultHotC).toInt());
    if (m_fileOpen)
        m_file->attach(log, std::move(name));
    EventLogWindow *window = c->window.get();
    window->setAttribute(Qt::WA_QuitOnClose, false);
    platform::Remembered::keepGeometry(window, "eventLog");
    // The hot threshold holds for every centre.
    connect(window, &EventLogWindow::hotThresholdChanged, this, [this](int celsius) {
        for (const auto &each : m_centres)
            each->watcher->setHotThreshold(celsius);
        platform::Remembered().setValue(kHotKey, celsius);
    });
    CentreStatus *line = &status;
    connect(window, &EventLogWindow::seen, this, [line] { line->alarmSeen(); });
    window->setStanding([line] { return line->line().standingSources(); });
    status.watchAlarms([window] { window->standingChanged(); });
    // The cabinets' alarms stand in the status line until they are over, the updates' until
    // the log has been looked at; the link's and the files' have their own texts there.
    connect(&log, &events::EventLog::recorded, this, [line](const events::Event &e) {
        // The link up again or ended by the operator: the cabinets are judged afresh, and
        // what still holds is raised again.
        if (e.kind == Kind::Link && e.severity != Severity::Alarm)
            line->clearAlarms(StatusLine::Weight::Cabinet);
        if (e.kind == Kind::Link || e.kind == Kind::File)
            return;
        // A cabinet back, cool again: its alarm leaves the status line.
        if (e.severity != Severity::Alarm)
            line->clearAlarm(e.alarmSource());
        else
            line->alarm(e.cabinetText() + ": " + e.words, e.alarmSource(), alarmWeight(e.kind));
    });
    m_centres.push_back(std::move(c));
    if (!m_shown)
        m_shown = m_centres.back().get();
}

EventFeed::Centre *EventFeed::find(const events::EventLog &log)
{
    for (const auto &c : m_centres)
        if (c->log == &log)
            return c.get();
    return nullptr;
}

void EventFeed::removeCentre(const events::EventLog &log)
{
    const auto it = std::find_if(m_centres.begin(), m_centres.end(),
        [&log](const std::unique_ptr<Centre> &c) { return c->log == &log; });
    if (it == m_centres.end())
        return;
    disconnect(it->get()->log, nullptr, this, nullptr);
    it->get()->status->watchAlarms({}); // its window goes
    if (m_shown == it->get())
        m_shown = nullptr;
    m_centres.erase(it);
    if (!m_shown && !m_centres.empty())
        m_shown = m_centres.front().get();
}

void EventFeed::setShown(const events::EventLog &log)
{
    if (Centre *c = find(log))
        m_shown = c;
}

EventLogWindow *EventFeed::window() const
{
    return m_shown ? m_shown->window.get() : nullptr;
}

EventFeed::~EventFeed()
{
    for (const auto &c : m_centres)
        c->status->watchAlarms({}); // the windows go with the feed
}

void EventFeed::showStanding()
{
    if (!m_shown)
        return;
    m_shown->window->showStanding();
    show();
}

void EventFeed::show()
{
    if (!m_shown)
        return;
    m_shown->window->show();
    m_shown->window->raise();
    m_shown->window->activateWindow();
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
        // The status line names the file short, so that its name and the reason fit; the log
        // holds the whole path.
        m_status.alarm(
            QStringLiteral("Installation log %1: %2").arg(QFileInfo(file).fileName(), reason),
            kEventFileAlarm, StatusLine::Weight::Program);
    }
    // Told in the log of the centre in view.
    if (m_shown)
        m_shown->log->record(e);
}

void EventFeed::feedPanel(TLineArrySonForm &panel)
{
    Centre *c = find(panel.centre().eventLog());
    if (!c)
        return;
    events::EventWatcher *w = c->watcher;
    c->window->showSettings(panel.watchEveryCabinet(), w->hotThreshold());
    connect(c->window.get(), &EventLogWindow::watchEveryChanged, &panel,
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

void EventFeed::feedFirmware(
    events::EventWatcher &watcher, firmware::FirmwareDialogue &dialogue, const QString &target)
{
    using firmware::FirmwareDialogue;
    events::EventWatcher *w = &watcher;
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
    if (m_centres.empty())
        return;
    events::EventWatcher *w = m_centres.front()->watcher;
    connect(&files, &ShowFiles::actionDone, this,
        [w](const QString &what) { w->note(Kind::File, Severity::Info, what); });
    connect(&files, &ShowFiles::alarmRaised, this,
        [w](const QString &what) { w->note(Kind::File, Severity::Alarm, what); });
}

QString EventFeed::filePath() const
{
    return m_file->path();
}
