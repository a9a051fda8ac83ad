#include "app/event_feed.h"
#include "app/event_log_window.h"
#include "app/main_window.h"
#include "editor/editor_model.h"
#include "editor/line_array_editor.h"
#include "events/event_file.h"
#include "events/event_log.h"
#include "factory/factory_line_array.h"
#include "panel/line_array_panel.h"
#include "protocol/cabinet_address.h"
#include "rig/rig_server.h"
#include "support/full_disk.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <set>

namespace {

using events::Event;
using events::Kind;
using events::Severity;

const QDateTime kStart(QDate(2026, 5, 1), QTime(20, 0));

// The log window's rows as the operator reads them: time, cabinet, kind, what happened.
QStringList row(const QTableWidget *table, int r)
{
    QStringList cells;
    for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QString());
    return cells;
}

// The rows of one cabinet and kind, newest first.
std::vector<QStringList> rowsOf(
    const QTableWidget *table, const QString &cabinet, const QString &kind)
{
    std::vector<QStringList> out;
    for (int r = 0; r < table->rowCount(); ++r) {
        const QStringList cells = row(table, r);
        if (cells[1] == cabinet && cells[2] == kind)
            out.push_back(cells);
    }
    return out;
}

struct EventLogOnRig : ::testing::Test
{
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    LoopbackRig rig;
    QDateTime now = kStart;
    QTableWidget *table = nullptr;

    EventLogOnRig()
    {
        panel.setWatchEveryCabinet(true); // as it starts; a test may have switched it off
        window.setEventClock([this] { return now; });
        window.resize(1366, 740);
        window.show();
        window.eventFeed().show();
        table = window.eventFeed().window()->findChild<QTableWidget *>("eventTable");
        QApplication::processEvents();
    }

    void connectRig()
    {
        ASSERT_TRUE(rig.start());
        window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return panel.model().device(3, 2).online; }));
    }
    // Status polls the rig received that name (line, id).
    int pollsOf(int line, int id) const
    {
        int n = 0;
        for (const LoopbackRig::Arrival &a : rig.with(31))
            n += (unsigned char)a.frame[11] == protocol::CabinetAddress::lineByteOf(line)
                && (unsigned char)a.frame[12] == id;
        return n;
    }
    // Waits for `more` further polls of (line, id): their replies are in by the next one.
    bool morePollsOf(int line, int id, int more)
    {
        const int target = pollsOf(line, id) + more;
        return spinUntil([&] { return pollsOf(line, id) >= target; });
    }
    QString statusAlarm() const { return window.findChild<QLabel *>("statusAlarm")->text(); }
    // The alarm's whole text: the line may show it cut.
    QString wholeAlarm() const { return window.findChild<QLabel *>("statusAlarm")->toolTip(); }
};

} // namespace

// A cabinet that stops answering is gone at the check that misses it, back when it answers,
// each with its name and the time it happened; the status line's alarm goes when it is back.
TEST_F(EventLogOnRig, CabinetGoneAndBackWithItsNameAndTime)
{
    panel.setOnlineCheckInterval(500);
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return rig.count(36) >= 1; }));
    rig::Cabinet *sub = rig->installation().find(3, 1);
    const QDateTime goneAt = kStart.addSecs(60), backAt = kStart.addSecs(125);
    now = goneAt;
    sub->silent = true;
    const auto presence = [&] { return rowsOf(table, "3/1 Sub 3", "presence"); };
    ASSERT_TRUE(spinUntil([&] {
        const auto rows = presence();
        return !rows.empty() && rows.front()[3].startsWith("gone");
    }));
    EXPECT_EQ(presence().front()[0], "2026-05-01 20:01:00");
    EXPECT_TRUE(statusAlarm().contains("3/1 Sub 3: gone")) << statusAlarm().toStdString();

    now = backAt;
    sub->silent = false;
    ASSERT_TRUE(spinUntil([&] { return presence().front()[3] == "back"; }));
    EXPECT_EQ(presence().front()[0], "2026-05-01 20:02:05");
    EXPECT_FALSE(statusAlarm().contains("3/1 Sub 3: gone")) << "back: the alarm is over";
    const auto rows = presence();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_TRUE(rows[1][3].startsWith("gone")) << "one gone, then one back";
    EXPECT_EQ(rows[1][0], "2026-05-01 20:01:00");
}

// On a full disk the log window keeps every event, one alarm names the file and the system's
// reason in the status line (whole, at 1366 px) and the log; once there is room again the file
// holds every event and the status line says it is written again.
TEST(EventLogFile, AFullDiskIsOneAlarmAndNoEventIsLost)
{
    FullDisk disk;
    QTcpServer centre; // a control centre with no cabinets: the link's events only
    ASSERT_TRUE(centre.listen(QHostAddress::LocalHost, 0));
    MainWindowOptions options;
    options.eventFile = disk.filePath("events.jsonl");
    options.clock = [] { return QTime(21, 56, 43); };
    options.eventClock = [] { return kStart; };
    TLineArrayEditor window(options);
    window.resize(1366, 740);
    window.show();
    window.eventFeed().show();
    auto *table = window.eventFeed().window()->findChild<QTableWidget *>("eventTable");
    // The alarm's whole text is its tooltip; the line may show it cut.
    const auto alarmText = [&] { return window.findChild<QLabel *>("statusAlarm")->toolTip(); };
    const auto actionText = [&] { return window.findChild<QLabel *>("statusAction")->text(); };
    disk.fill();
    window.connectTo("127.0.0.1", centre.serverPort());
    ASSERT_TRUE(spinUntil([&] { return window.link().isConnected(); }));
    const auto fileRows = [&] { return rowsOf(table, "-", "file"); };
    ASSERT_EQ(fileRows().size(), 1u) << "one alarm, not one a line";
    const QString alarm = fileRows()[0][3];
    // A full device, or a file over the process's size limit where no device can be mounted.
    const QString reason = disk.mounted() ? QStringLiteral("No space left on device")
                                          : QStringLiteral("File too large");
    EXPECT_EQ(alarm,
        "The installation log cannot be written to " + options.eventFile + ": " + reason
            + ". Its events are kept here and written when it can be.");
    EXPECT_EQ(alarmText(), "Installation log events.jsonl: " + reason + " 21:56:43");
    EXPECT_EQ(window.findChild<QLabel *>("statusAlarm")->text(), alarmText()) << "not cut";
    QTest::mouseClick(window.findChild<QPushButton *>("btnCONNECT"), Qt::LeftButton);
    ASSERT_FALSE(window.link().isActive());
    EXPECT_EQ(fileRows().size(), 1u);
    const std::size_t shown = window.eventLog().events().size();
    ASSERT_GE(shown, 3u) << "link up, the alarm, link down";
    EXPECT_TRUE(events::readEventFile(options.eventFile).empty());

    disk.free();
    window.connectTo("127.0.0.1", centre.serverPort());
    ASSERT_TRUE(spinUntil([&] { return window.link().isConnected(); }));
    ASSERT_TRUE(spinUntil([&] { return fileRows().size() == 2; }));
    EXPECT_EQ(fileRows()[0][3], "The installation log is written again to " + options.eventFile);
    EXPECT_EQ(alarmText(), "");
    EXPECT_TRUE(actionText().startsWith("Installation log written again"))
        << actionText().toStdString();
    const std::vector<Event> kept = events::readEventFile(options.eventFile);
    const std::deque<Event> &all = window.eventLog().events();
    ASSERT_EQ(kept.size(), all.size()) << "every event of the run is in the file";
    for (std::size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ(kept[i].text(), all[i].text()) << i;
}

// Over the threshold is one alarm however many replies say so; 5 °C below clears it once.
// The alarm stands in the status line until it is over. No editor is open: the polls in turn
// reach the cabinet.
TEST_F(EventLogOnRig, HotCabinetGivesOneAlarmAndOneClear)
{
    window.eventFeed().window()->hide();
    connectRig();
    rig::Cabinet *c = rig->installation().find(1, 0);
    c->temperatureCode = 16; // 75 °C
    const auto rows = [&] { return rowsOf(table, "1/0 Main L bottom", "temperature"); };
    ASSERT_TRUE(spinUntil([&] { return !rows().empty(); }));
    c->temperatureCode = 15; // 70 °C: still hot
    ASSERT_TRUE(morePollsOf(1, 0, 2));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0][3], "temperature 75 °C, at or over 70 °C");
    EXPECT_TRUE(statusAlarm().startsWith("1/0 Main L bottom: temperature 75"))
        << statusAlarm().toStdString();

    c->temperatureCode = 14; // 65 °C
    ASSERT_TRUE(spinUntil([&] { return rows().size() == 2; }));
    ASSERT_TRUE(morePollsOf(1, 0, 2));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_EQ(rows()[0][3], "temperature 65 °C, cool again");

    EXPECT_FALSE(wholeAlarm().contains("temperature")) << "over: " << wholeAlarm().toStdString();
}

// Alarms stand besides the demo's bad ROM (1/5): a cabinet gone, then one hot. The newest of
// equals shows with "+2"; a click on the count opens the log on the standing alarms alone, and
// having seen them takes none away. When one is over the next shows again, and a click on it
// lists those that still stand; the bad ROM, the oldest, comes back last.
TEST_F(EventLogOnRig, TwoStandingAlarmsOneClearedTheOtherShown)
{
    window.eventFeed().window()->hide();
    panel.setOnlineCheckInterval(500);
    connectRig();
    rig::Cabinet *sub = rig->installation().find(3, 1);
    rig::Cabinet *hot = rig->installation().find(1, 0);
    sub->silent = true;
    ASSERT_TRUE(spinUntil([&] { return wholeAlarm().startsWith("3/1 Sub 3: gone"); }))
        << wholeAlarm().toStdString();
    hot->temperatureCode = 16; // 75 °C
    ASSERT_TRUE(spinUntil([&] {
        return wholeAlarm().startsWith("1/0 Main L bottom: temperature");
    })) << wholeAlarm().toStdString();
    auto *more = window.findChild<QToolButton *>("statusMoreAlarms");
    ASSERT_TRUE(more);
    EXPECT_TRUE(more->isVisible());
    EXPECT_EQ(more->text(), "+2");

    QTest::mouseClick(more, Qt::LeftButton);
    EventLogWindow *log = window.eventFeed().window();
    ASSERT_TRUE(log->isVisible());
    EXPECT_TRUE(log->findChild<QCheckBox *>("standingOnly")->isChecked());
    const auto listed = [&] {
        QStringList rows;
        for (int r = 0; r < table->rowCount(); ++r)
            rows << row(table, r)[1] + " " + row(table, r)[2];
        return rows;
    };
    EXPECT_EQ(listed(),
        (QStringList {
            "1/0 Main L bottom temperature", "3/1 Sub 3 presence", "1/5 Main L top rom"}));
    EXPECT_TRUE(wholeAlarm().startsWith("1/0 Main L bottom: temperature"))
        << "seen, still standing";
    log->hide();

    hot->temperatureCode = 14; // 65 °C: cool again
    ASSERT_TRUE(spinUntil([&] { return wholeAlarm().startsWith("3/1 Sub 3: gone"); }))
        << wholeAlarm().toStdString();
    EXPECT_EQ(more->text(), "+1");
    QTest::mouseClick(window.findChild<QLabel *>("statusAlarm"), Qt::LeftButton);
    ASSERT_TRUE(log->isVisible());
    EXPECT_EQ(listed(), (QStringList {"3/1 Sub 3 presence", "1/5 Main L top rom"}));

    sub->silent = false;
    ASSERT_TRUE(spinUntil([&] { return wholeAlarm().startsWith("1/5 Main L top: bad ROM"); }))
        << wholeAlarm().toStdString();
    EXPECT_FALSE(more->isVisible());
    EXPECT_EQ(listed(), (QStringList {"1/5 Main L top rom"}));
}

// A lamp that switches on and off in 30 successive replies is one event with its count.
TEST_F(EventLogOnRig, FlickeringLampIsOneEventWithACount)
{
    connectRig();
    rig::Cabinet *c = rig->installation().find(2, 1);
    int toggled = 0;
    QObject::connect(rig.operator->(), &rig::RigServer::frameReceived, [&](const QByteArray &f) {
        // The poll is answered right after this: its reply carries the lamp as set here.
        if ((unsigned char)f[10] == 31 && (unsigned char)f[11] == 0x20 && (unsigned char)f[12] == 1
            && toggled < 30)
            c->limitFlag = ++toggled % 2;
    });
    EditorModel &editor = panel.editor();
    editor.pollLineAddress = 0x20;
    editor.pollDeviceId = 1;
    for (int i = 0; i < 31; ++i)
        editor.SendPoll();
    const auto rows = [&] { return rowsOf(table, "2/1 Main R 5", "limit"); };
    ASSERT_TRUE(spinUntil(
        [&] { return toggled == 30 && !rows().empty() && rows()[0][3].contains("29 further"); }));
    ASSERT_TRUE(morePollsOf(2, 1, 2));
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0][3], "limit lamp on (29 further changes)");
}

// With no editor open, the status polls name every cabinet that answers, one after another.
TEST_F(EventLogOnRig, EveryOnlineCabinetIsPolledWithinOneRound)
{
    connectRig();
    std::set<std::pair<int, int>> online;
    for (const auto &c : rig->installation().cabinets())
        if (c->answers())
            online.insert({c->lineAddress(), c->id});
    ASSERT_EQ(online.size(), 15u);
    const auto roundSeen = [&] {
        const auto polls = rig.with(31);
        for (std::size_t start = 0; start + online.size() <= polls.size(); ++start) {
            std::set<std::pair<int, int>> named;
            for (std::size_t i = start; i < start + online.size(); ++i)
                named.insert(
                    {(unsigned char)polls[i].frame[11], (unsigned char)polls[i].frame[12]});
            if (named == online)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(spinUntil(roundSeen, 30000));

    // Switched off, the polls name no cabinet again.
    window.eventFeed().window()->findChild<QCheckBox *>("watchEveryCabinet")->click();
    const std::size_t before = rig.with(31).size();
    ASSERT_TRUE(spinUntil([&] { return rig.with(31).size() >= before + 4; }));
    const auto polls = rig.with(31);
    EXPECT_EQ((unsigned char)polls.back().frame[11], 255);
    EXPECT_EQ((unsigned char)polls.back().frame[12], 255);
}

// What the window shows after a run, the file holds: one JSON object a line, the same events.
TEST_F(EventLogOnRig, FileHoldsTheEventsTheWindowShows)
{
    connectRig();
    rig->installation().find(1, 2)->temperatureCode = 20;
    ASSERT_TRUE(spinUntil([&] { return !rowsOf(table, "1/2 Main L 4", "temperature").empty(); }));
    window.link().disconnectLink();
    ASSERT_TRUE(spinUntil([&] { return !window.link().isActive(); }));
    const std::deque<Event> &shown = window.eventLog().events();
    ASSERT_GE(shown.size(), 3u) << "link up, the alarm, link down";

    QFile file(EventFeed::defaultFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_TRUE(lines.back().isEmpty()) << "the last line is whole";
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_TRUE(QJsonDocument::fromJson(lines[i]).isObject()) << lines[i].constData();
    const std::vector<Event> kept = events::readEventFile(file.fileName());
    ASSERT_GE(kept.size(), shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const Event &k = kept[kept.size() - shown.size() + i];
        EXPECT_EQ(k.text(), shown[i].text()) << i;
        EXPECT_EQ(k.seq, shown[i].seq) << i;
    }
    EXPECT_TRUE(shown.back().words.startsWith("link down from 127.0.0.1:"))
        << shown.back().words.toStdString();
}

// The editors' settings files, saved and loaded or not, are in the log; a failure is an alarm.
TEST_F(EventLogOnRig, EditorFilesSavedAndLoadedAreLogged)
{
    Messages messages;
    QTemporaryDir dir;
    const QString user = dir.filePath("group.LUse"), factory = dir.filePath("cabinet.LFac");
    ASSERT_TRUE(panel.editorWindow()->saveFile(user));
    ASSERT_TRUE(panel.editorWindow()->loadFile(user));
    EXPECT_FALSE(panel.editorWindow()->loadFile(dir.filePath("none.LUse")));
    ASSERT_TRUE(panel.factoryWindow()->saveFile(factory));
    QApplication::processEvents();
    QStringList files;
    for (int r = table->rowCount() - 1; r >= 0; --r)
        if (row(table, r)[2] == "file")
            files << row(table, r)[3];
    EXPECT_EQ(files,
        QStringList({"settings file saved: " + user, "settings file loaded: " + user,
            "settings file not loaded: " + dir.filePath("none.LUse"),
            "factory file saved: " + factory}));
    EXPECT_EQ(table->item(table->rowCount() - 3, 3)->background().color(), QColor(0xFF, 0xB0, 0xB0))
        << "the failed load is an alarm";
}

// --- the window's filters ---------------------------------------------------------------------

namespace {

Event made(int minute, int line, int id, Kind kind, Severity severity, const QString &words)
{
    Event e;
    e.time = kStart.addSecs(60 * minute);
    e.line = line;
    e.id = id;
    e.name = line ? QStringLiteral("Cab %1/%2").arg(line).arg(id) : QString();
    e.kind = kind;
    e.severity = severity;
    e.words = words;
    return e;
}

} // namespace

TEST(EventLogWindow, FiltersPickTheRightRows)
{
    events::EventLog log;
    log.record(made(0, 0, 0, Kind::Link, Severity::Info, "link up to 127.0.0.1:5000"));
    log.record(
        made(1, 1, 2, Kind::Presence, Severity::Alarm, "gone: no answer to the online check"));
    log.record(made(2, 2, 2, Kind::Limit, Severity::Warning, "limit lamp on"));
    log.record(made(3, 1, 2, Kind::Presence, Severity::Info, "back"));
    log.record(made(4, 1, 3, Kind::Mute, Severity::Info, "muted (operator)"));
    EventLogWindow w(&log);
    w.resize(900, 500);
    w.show();
    auto *table = w.findChild<QTableWidget *>("eventTable");
    auto *kind = w.findChild<QComboBox *>("eventKind");
    auto *line = w.findChild<QComboBox *>("eventLine");
    auto *cabinet = w.findChild<QComboBox *>("eventCabinet");
    auto *search = w.findChild<QLineEdit *>("eventSearch");
    const auto whats = [&] {
        QStringList out;
        for (int r = 0; r < table->rowCount(); ++r)
            out << row(table, r)[1] + " " + row(table, r)[3];
        return out;
    };
    EXPECT_EQ(whats(),
        QStringList({"1/3 Cab 1/3 muted (operator)", "1/2 Cab 1/2 back",
            "2/2 Cab 2/2 limit lamp on", "1/2 Cab 1/2 gone: no answer to the online check",
            "link link up to 127.0.0.1:5000"}))
        << "newest first";
    EXPECT_EQ(table->item(3, 3)->background().color(), QColor(0xFF, 0xB0, 0xB0)) << "alarm";
    EXPECT_EQ(table->item(2, 0)->background().color(), QColor(0xFF, 0xF0, 0xA0)) << "warning";

    kind->setCurrentIndex(kind->findText("presence"));
    EXPECT_EQ(whats(),
        QStringList({"1/2 Cab 1/2 back", "1/2 Cab 1/2 gone: no answer to the online check"}));
    kind->setCurrentIndex(0);
    cabinet->setCurrentIndex(cabinet->findText("Cabinet 2"));
    EXPECT_EQ(whats().size(), 3) << "ID 2 on lines 1 and 2";
    line->setCurrentIndex(line->findText("Line 2"));
    EXPECT_EQ(whats(), QStringList({"2/2 Cab 2/2 limit lamp on"}));
    line->setCurrentIndex(line->findText("No cabinet"));
    EXPECT_TRUE(whats().isEmpty()) << "the link is no cabinet";
    cabinet->setCurrentIndex(0);
    EXPECT_EQ(whats(), QStringList({"link link up to 127.0.0.1:5000"}));
    line->setCurrentIndex(0);
    search->setText("MUTED");
    EXPECT_EQ(whats(), QStringList({"1/3 Cab 1/3 muted (operator)"}));
    search->setText("lamp");
    log.record(made(5, 2, 2, Kind::Clip, Severity::Warning, "clip lamp on"));
    EXPECT_EQ(whats(), QStringList({"2/2 Cab 2/2 clip lamp on", "2/2 Cab 2/2 limit lamp on"}))
        << "a new event under the filter";

    // Saved as shown: CSV with its header, or text.
    QTemporaryDir dir;
    ASSERT_TRUE(w.saveTo(dir.filePath("shown.csv")));
    QFile csv(dir.filePath("shown.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "time,severity,line,id,name,kind,words,count");
    EXPECT_TRUE(lines[1].endsWith(",warning,2,2,Cab 2/2,clip,clip lamp on,0"))
        << lines[1].constData();
    ASSERT_TRUE(w.saveTo(dir.filePath("shown.txt")));
    QFile text(dir.filePath("shown.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    EXPECT_EQ(text.readAll(),
        "2026-05-01 20:05:00 warning 2/2 Cab 2/2 clip: clip lamp on\n"
        "2026-05-01 20:02:00 warning 2/2 Cab 2/2 limit: limit lamp on\n");
}
