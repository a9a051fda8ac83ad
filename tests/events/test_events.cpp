#include "events/event_file.h"
#include "events/event_log.h"
#include "events/event_watcher.h"
#include "events/poll_turns.h"
#include "events/standing_alarms.h"
#include "support/full_disk.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace events;

namespace {

Event event(int seq, Severity severity = Severity::Info, int count = 0)
{
    Event e;
    e.time = QDateTime(QDate(2026, 5, 1), QTime(21, 30, seq % 60));
    e.line = 2;
    e.id = 4;
    e.name = QStringLiteral("Sub \"left\"");
    e.kind = Kind::Limit;
    e.severity = severity;
    e.words = QStringLiteral("limit lamp on");
    e.seq = seq;
    e.count = count;
    return e;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// What is written reads back: every field, the link, a whole line, the program, and a later
// count of an event replacing it.
TEST(EventFile, WrittenEventsReadBack)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("log/events.jsonl");
    Event link;
    link.time = QDateTime(QDate(2026, 5, 1), QTime(21, 0));
    link.kind = Kind::Link;
    link.severity = Severity::Alarm;
    link.words = QStringLiteral("link down from 127.0.0.1:5000: closed");
    link.seq = 1;
    Event line = event(3);
    line.id = -1;
    line.kind = Kind::Mute;
    Event program = event(4);
    program.line = 0;
    program.kind = Kind::File;
    {
        EventFile file(path);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.write(link));
        EXPECT_TRUE(file.write(event(2)));
        EXPECT_TRUE(file.write(line));
        EXPECT_TRUE(file.write(event(2, Severity::Info, 7)));
        EXPECT_TRUE(file.write(program));
    }
    const QList<QByteArray> lines = fileBytes(path).split('\n');
    ASSERT_EQ(lines.size(), 6) << "five lines, each ended";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(QJsonDocument::fromJson(lines[i]).isObject()) << lines[i].constData();

    const std::vector<Event> back = readEventFile(path);
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].cabinetText(), "link");
    EXPECT_EQ(back[0].severity, Severity::Alarm);
    EXPECT_EQ(back[0].words, link.words);
    EXPECT_EQ(back[0].time, link.time);
    EXPECT_EQ(back[1].cabinetText(), "2/4 Sub \"left\"");
    EXPECT_EQ(back[1].count, 7) << "the later count replaced the event";
    EXPECT_EQ(back[1].wordsText(), "limit lamp on (7 further changes)");
    EXPECT_EQ(back[2].cabinetText(), "line 2");
    EXPECT_EQ(back[3].cabinetText(), "-") << "the program's own event";
    EXPECT_EQ(back[3].kind, Kind::File);
}

// A run that ended in the middle of a line: the cut line is left out, and the next run's
// first event is not glued to it.
TEST(EventFile, CutLineIsLeftOutAndTheNextRunStartsAfresh)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    {
        EventFile file(path);
        ASSERT_TRUE(file.open());
        file.write(event(1));
        file.write(event(2));
    }
    QByteArray bytes = fileBytes(path);
    bytes.chop(20);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    ASSERT_EQ(readEventFile(path).size(), 1u);
    EXPECT_EQ(readEventFile(path)[0].seq, 1);

    {
        EventFile file(path);
        ASSERT_TRUE(file.open());
        file.write(event(1, Severity::Warning));
    }
    const std::vector<Event> back = readEventFile(path);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].severity, Severity::Warning);
}

// Past 1 MiB the file moves to .1 and the older ones up; five files at most.
TEST(EventFile, RotatesAndKeepsFive)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    EventFile file(path);
    ASSERT_TRUE(file.open());
    Event big = event(1);
    big.words = QString(100 * 1024, QChar('x'));
    for (int i = 1; i <= 70; ++i) {
        big.seq = i;
        ASSERT_TRUE(file.write(big));
    }
    file.sync();
    for (int n = 1; n < EventFile::kKept; ++n) {
        const QFileInfo rotated(EventFile::rotatedPath(path, n));
        EXPECT_TRUE(rotated.exists()) << n;
        EXPECT_LE(rotated.size(), EventFile::kRotateBytes) << n;
    }
    EXPECT_FALSE(QFileInfo::exists(EventFile::rotatedPath(path, EventFile::kKept)));
    EXPECT_LE(QFileInfo(path).size(), EventFile::kRotateBytes);
    const std::vector<Event> newest = readEventFile(path);
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(newest.back().seq, 70);
    // Nothing lost between the files that are kept: the numbers run on.
    const std::vector<Event> older = readEventFile(EventFile::rotatedPath(path, 1));
    ASSERT_FALSE(older.empty());
    EXPECT_EQ(older.back().seq + 1, newest.front().seq);
}

TEST(EventFile, DamagedLinesAreSkipped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray good = QJsonDocument(event(1).toJson()).toJson(QJsonDocument::Compact);
    QByteArray badKind = good;
    badKind.replace("\"limit\"", "\"lamp\"");
    QByteArray badLine = good;
    badLine.replace("\"line\":2", "\"line\":9");
    f.write("not json\n[1,2]\n" + badKind + "\n" + badLine + "\n" + good + "\n");
    f.close();
    const std::vector<Event> back = readEventFile(path);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].kind, Kind::Limit);
}

TEST(PollTurns, NoCabinetOpenEveryOnlineOneInTurn)
{
    PollTurns turns;
    EXPECT_EQ(turns.next({}, PollTurns::kNone), PollTurns::kNone);
    const std::vector<PollTurns::Cabinet> online {{0x10, 0}, {0x10, 3}, {0x20, 1}};
    std::vector<PollTurns::Cabinet> polled;
    for (int i = 0; i < 6; ++i)
        polled.push_back(turns.next(online, PollTurns::kNone));
    EXPECT_EQ(polled,
        (std::vector<PollTurns::Cabinet> {
            {0x10, 0}, {0x10, 3}, {0x20, 1}, {0x10, 0}, {0x10, 3}, {0x20, 1}}));
    // A cabinet gone from the list: the turn goes on from where it was.
    turns.next(online, PollTurns::kNone); // 1/0
    EXPECT_EQ(turns.next({{0x10, 0}, {0x20, 1}}, PollTurns::kNone), PollTurns::Cabinet(0x20, 1));
}

TEST(PollTurns, OpenCabinetKeepsEveryOtherPoll)
{
    PollTurns turns;
    const PollTurns::Cabinet open {0x10, 3};
    const std::vector<PollTurns::Cabinet> online {{0x10, 0}, {0x10, 3}, {0x20, 1}};
    std::vector<PollTurns::Cabinet> polled;
    for (int i = 0; i < 6; ++i)
        polled.push_back(turns.next(online, open));
    EXPECT_EQ(polled,
        (std::vector<PollTurns::Cabinet> {open, {0x10, 0}, open, {0x20, 1}, open, {0x10, 0}}));
    EXPECT_EQ(turns.next({open}, open), open);
    EXPECT_EQ(turns.next({open}, open), open) << "alone, it has every poll";
}

// In memory the log keeps its latest events: numbering goes on over the dropped ones, and a
// change folded into a dropped event is let go while one into a kept event counts.
TEST(EventLog, KeepsTheLatestEventsWithinItsCapacity)
{
    EventLog log;
    log.setCapacity(3);
    std::vector<std::size_t> index;
    for (int i = 0; i < 5; ++i)
        index.push_back(log.record(event(0)));
    ASSERT_EQ(log.events().size(), 3u);
    EXPECT_EQ(log.events().front().seq, 3);
    EXPECT_EQ(log.events().back().seq, 5);

    int updates = 0;
    QObject::connect(&log, &EventLog::updated, [&] { ++updates; });
    log.fold(index[1]); // dropped
    log.fold(index[3]);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(log.events()[1].count, 1);
    EXPECT_EQ(log.events()[0].count + log.events()[2].count, 0);
}

// Each line holds its time with the offset from UTC, whatever the zone of the clock, and reads
// back as the same instant; a line of an older file without an offset reads as local time.
TEST(EventFile, TimesCarryTheirOffsetFromUtc)
{
    struct Case
    {
        QDateTime time;
        const char *written;
    };
    const QDate day(2026, 12, 13);
    const QTime at(21, 56, 43, 991);
    const Case cases[] = {
        {QDateTime(day, at, Qt::OffsetFromUTC, 3600), "\"time\":\"2026-12-13T21:56:43.991+01:00\""},
        {QDateTime(day, at, Qt::OffsetFromUTC, -(5 * 3600 + 30 * 60)),
            "\"time\":\"2026-12-13T21:56:43.991-05:30\""},
        {QDateTime(day, at, Qt::UTC), "\"time\":\"2026-12-13T21:56:43.991Z\""},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("events.jsonl");
        Event e = event(1);
        e.time = c.time;
        {
            EventFile file(path);
            ASSERT_TRUE(file.open());
            ASSERT_TRUE(file.write(e));
        }
        EXPECT_TRUE(fileBytes(path).contains(c.written)) << fileBytes(path).toStdString();
        const std::vector<Event> back = readEventFile(path);
        ASSERT_EQ(back.size(), 1u) << c.written;
        EXPECT_EQ(back[0].time.toMSecsSinceEpoch(), c.time.toMSecsSinceEpoch()) << c.written;
    }

    // A local time is written with the local offset, whatever it is.
    const QDateTime local(day, at);
    const QString offset = timeText(local).mid(23);
    EXPECT_TRUE(offset == "Z" || QRegularExpression("^[+-]\\d\\d:\\d\\d$").match(offset).hasMatch())
        << timeText(local).toStdString();

    const QByteArray older = "{\"seq\":1,\"time\":\"2026-12-13T21:56:43.991\",\"kind\":\"link\","
                             "\"severity\":\"info\",\"words\":\"link up\",\"cabinet\":\"link\"}\n";
    const std::vector<Event> read = readEventLines(older);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].time, local);
    EXPECT_EQ(read[0].text().left(19), "2026-12-13 21:56:43");
}

// Two centres of a site number their events on their own: a later count of one centre's event
// replaces that event only, not the other centre's event of the same number.
TEST(EventFile, EachCentreNumbersItsOwnEvents)
{
    const QByteArray lines
        = "{\"seq\":1,\"time\":\"2026-12-13T21:56:43.991Z\",\"kind\":\"link\",\"severity\":"
          "\"info\",\"words\":\"link up\",\"cabinet\":\"link\",\"centre\":\"Main\"}\n"
          "{\"seq\":1,\"time\":\"2026-12-13T21:56:44.001Z\",\"kind\":\"link\",\"severity\":"
          "\"info\",\"words\":\"link up\",\"cabinet\":\"link\",\"centre\":\"Delay 1\"}\n"
          "{\"seq\":1,\"time\":\"2026-12-13T21:56:43.991Z\",\"kind\":\"link\",\"severity\":"
          "\"info\",\"words\":\"link up\",\"cabinet\":\"link\",\"centre\":\"Main\",\"count\":2}\n";
    const std::vector<Event> read = readEventLines(lines);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].centre, "Main");
    EXPECT_EQ(read[0].count, 2);
    EXPECT_EQ(read[1].centre, "Delay 1");
    EXPECT_EQ(read[1].count, 0);
}

// On a full disk no event is lost: the lines that cannot be written wait, the file never
// holds half a line, and the trouble is told once with its reason; once there is room the
// waiting lines are written in their order and the file is told to be written again.
TEST(EventFile, AFullDiskKeepsTheEventsAndWritesThemLater)
{
    for (FullDisk::Kind device : {FullDisk::Kind::Best, FullDisk::Kind::SizeLimit}) {
        FullDisk disk(device);
        const QString path = disk.filePath("events.jsonl");
        EventFile file(path);
        ASSERT_TRUE(file.open());
        QStringList told;
        file.onTrouble([&](const QString &why) { told << why; });
        ASSERT_TRUE(file.write(event(1)));
        disk.fill();
        // The device's last block may still take a few lines.
        int seq = 1;
        while (seq < 100 && file.write(event(++seq))) { }
        ASSERT_LT(seq, 100) << "the disk refuses at last";
        const int written = seq - 1;
        EXPECT_FALSE(file.write(event(++seq)));
        ASSERT_EQ(told.size(), 1) << "told once";
        EXPECT_FALSE(told[0].isEmpty()) << "with the reason";
        EXPECT_EQ(file.kept(), 2u);
        EXPECT_TRUE(fileBytes(path).endsWith('\n')) << "no half line";
        ASSERT_EQ(int(readEventFile(path).size()), written);

        disk.free();
        EXPECT_TRUE(file.write(event(++seq)));
        ASSERT_EQ(told.size(), 2);
        EXPECT_TRUE(told[1].isEmpty()) << "written again";
        EXPECT_EQ(file.kept(), 0u);
        std::vector<int> seqs, all;
        for (const Event &e : readEventFile(path))
            seqs.push_back(e.seq);
        for (int n = 1; n <= seq; ++n)
            all.push_back(n);
        EXPECT_EQ(seqs, all) << "every event, in its order";
    }
}

// The alarms that stand: of each cabinet (or the link) and kind, the latest event when it is an
// alarm; a later event of the same source that is no alarm ends it, others leave it standing.
TEST(StandingAlarms, TheLatestOfEachSourceStandsWhileItIsAnAlarm)
{
    const auto at = [](int seq, int line, int id, Kind kind, Severity severity) {
        Event e = event(seq, severity);
        e.line = line;
        e.id = id;
        e.kind = kind;
        return e;
    };
    StandingAlarms alarms;
    alarms.take(at(1, 0, 0, Kind::Link, Severity::Alarm)); // link lost
    alarms.take(at(2, 1, 0, Kind::Temperature, Severity::Alarm)); // hot
    alarms.take(at(3, 1, 5, Kind::BadRom, Severity::Alarm));
    alarms.take(at(4, 0, 0, Kind::Link, Severity::Info)); // link up: over
    alarms.take(at(5, 1, 0, Kind::Limit, Severity::Warning)); // another kind of 1/0
    alarms.take(at(6, 1, 1, Kind::Temperature, Severity::Info)); // another cabinet
    std::vector<int> standing;
    for (const Event &e : alarms.standing())
        standing.push_back(e.seq);
    EXPECT_EQ(standing, (std::vector<int> {3, 2})); // newest first
    alarms.take(at(7, 1, 0, Kind::Temperature, Severity::Info)); // cool again
    alarms.take(at(8, 1, 5, Kind::BadRom, Severity::Alarm)); // reported again: the newer stands
    ASSERT_EQ(alarms.standing().size(), 1u);
    EXPECT_EQ(alarms.standing()[0].seq, 8);
}
