/*
 * Exercises the traffic log, its window and its capture files from end to end. A loopback rig
 * checks that frames sent and received are logged in order and labelled. A log filled by hand
 * drives the window's filter controls. A bounded log checks the ring capacity and the pause. A
 * capture saved from a live session is replayed to a fresh program, damaged captures and failed
 * saves are refused with their reasons, and the main window opens the traffic window. Each test
 * flushes the log before reading its rows.
 */
#include "app/main_window.h"
#include "protocol/cabinet_address.h"
#include "protocol/commands.h"
#include "rig/rig_replay.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"
#include "traffic/capture.h"
#include "traffic/traffic_filter.h"
#include "traffic/traffic_log.h"
#include "traffic/traffic_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using traffic::Direction;
using traffic::TrafficLog;

namespace {

// Builds a protocol frame of the given length and command, addressed to a line and device. It is
// sealed only after the address is set, then copied byte for byte into a QByteArray.
QByteArray frame(int line, int device, int command, int length)
{
    protocol::Parameter p(length, command);
    p.setLineAddress(protocol::CabinetAddress::lineByteOf(line));
    p.setDeviceId(device);
    p.seal();
    return QByteArray(reinterpret_cast<const char *>(p.data()), p.length());
}

// The rows a table view shows, each as "cabinet|command|details".
QStringList shownRows(QTableView *view)
{
    QStringList rows;
    // Reads through the view's model rather than the log, so the rows reflect whatever filtering
    // the window applies.
    const QAbstractItemModel *m = view->model();
    for (int r = 0; r < m->rowCount(); ++r)
        rows << QStringList {m->index(r, TrafficLog::CabinetColumn).data().toString(),
            m->index(r, TrafficLog::CommandColumn).data().toString()}
                    .join('|');
    return rows;
}

// Collects the raw bytes of each row in the given direction, keeping row order, so they can be
// compared with what the rig saw.
QList<QByteArray> records(const TrafficLog &log, Direction d)
{
    QList<QByteArray> out;
    for (int r = 0; r < log.rowCount(); ++r)
        if (log.at(r).direction == d)
            out << log.at(r).bytes;
    return out;
}

} // namespace

// What the program sent is what the rig received, in order, and the replies show with their
// names and fields.
TEST(Traffic, ExchangeWithTheRigIsLoggedInOrderWithNamesAndFields)
{
    // The rig must be listening before the editor connects to its port on localhost.
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    TLineArrayEditor w;
    w.connectTo("127.0.0.1", rig->port());
    // Waits for both the link and exactly one enumeration request at the rig, so the exchange has
    // begun before the log is read.
    ASSERT_TRUE(spinUntil(
        [&] { return w.link().isConnected() && rig.count(protocol::CmdEnumerate) == 1; }));
    TrafficLog &log = *w.trafficLog();
    // Flushes on every spin so that received records become rows while waiting for at least four
    // of them.
    ASSERT_TRUE(spinUntil([&] {
        log.flush();
        return records(log, Direction::Received).size() >= 4;
    }));
    const QList<QByteArray> sent = records(log, Direction::Sent);
    ASSERT_FALSE(sent.isEmpty());
    // The rig may have taken frames the log has not shown yet, so each logged sent frame is
    // matched against the rig's frame at the same index.
    ASSERT_GE(int(rig.received().size()), sent.size());
    for (int i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i], rig.received()[std::size_t(i)].frame) << "sent frame " << i;

    // The first row is the enumeration broadcast: an outgoing arrow, the command name and "all" as
    // its cabinet.
    EXPECT_EQ(log.text(log.at(0), TrafficLog::DirectionColumn), "->");
    EXPECT_EQ(log.text(log.at(0), TrafficLog::CommandColumn), "Enumerate");
    EXPECT_EQ(log.text(log.at(0), TrafficLog::CabinetColumn), "all");
    // An enumeration reply names the cabinet it came from.
    bool named = false;
    for (int r = 0; r < log.rowCount(); ++r) {
        const traffic::Record &rec = log.at(r);
        // The command of a received frame is read from its bytes with frameCommand, over a span
        // that views the record's data.
        if (rec.direction == Direction::Received
            && protocol::frameCommand({reinterpret_cast<const protocol::Byte *>(rec.bytes.data()),
                   std::size_t(rec.bytes.size())})
                == protocol::CmdEnumerate) {
            EXPECT_EQ(log.text(rec, TrafficLog::DirectionColumn), "<-");
            EXPECT_FALSE(log.text(rec, TrafficLog::FieldsColumn).isEmpty());
            named = true;
        }
    }
    // At least one enumeration reply must have been found and checked.
    EXPECT_TRUE(named);
}

// The window's filters, driven through its controls, pick what the table shows.
TEST(Traffic, FiltersAndThePollSwitchPickTheShownRows)
{
    // Seven records are laid out by hand. They are a GetAddr poll to cabinet 2/3, a Status reply
    // from 1/0, a Meter and an EQ reply from 2/3, an EQ sent to 2/3, a reply with unknown command
    // 99 from 2/4, and a discovery request to localhost.
    TrafficLog log;
    protocol::GetAddrParam poll; // names the cabinet it asks in its payload
    poll.setTarget(protocol::CabinetAddress::lineByteOf(2), 3);
    poll.seal();
    log.record(
        Direction::Sent, QByteArray(reinterpret_cast<const char *>(poll.data()), poll.length()));
    log.record(Direction::Received, frame(1, 0, protocol::CmdStatus, 20));
    log.record(Direction::Received, frame(2, 3, protocol::CmdMeter, 20));
    log.record(Direction::Sent, frame(2, 3, protocol::CmdEQ, 21));
    log.record(Direction::Received, frame(2, 3, protocol::CmdEQ, 21));
    log.record(Direction::Received, frame(2, 4, 99, 13));
    log.record(Direction::DiscoverySent, "HF-A11ASSISTHREAD", "127.0.0.1");
    log.flush();
    traffic::TrafficWindow window(&log);
    auto *view = window.findChild<QTableView *>("tblTraffic");
    ASSERT_NE(view, nullptr);
    // With no filter set, all seven rows show, and unknown commands and discovery get readable
    // labels.
    ASSERT_EQ(shownRows(view).size(), 7);
    EXPECT_EQ(shownRows(view)[5], "2/4|unknown command 99");
    EXPECT_EQ(shownRows(view)[6], "127.0.0.1|Discovery request");

    auto *polls = window.findChild<QCheckBox *>("chkHidePolls");
    // Hiding polls drops three rows: the GetAddr request, shown as Status to 2/3, plus the Status
    // and Meter replies.
    polls->click();
    EXPECT_EQ(shownRows(view),
        (QStringList {
            "2/3|EQ", "2/3|EQ", "2/4|unknown command 99", "127.0.0.1|Discovery request"}));
    // The second click restores the rows, so each filter below is tried on its own.
    polls->click();

    auto *direction = window.findChild<QComboBox *>("cbbDirection");
    // Sent-only keeps the poll, the sent EQ and the discovery request, so discovery counts as
    // sent.
    direction->setCurrentIndex(traffic::TrafficFilter::SentOnly);
    EXPECT_EQ(
        shownRows(view), (QStringList {"2/3|Status", "2/3|EQ", "127.0.0.1|Discovery request"}));
    direction->setCurrentIndex(traffic::TrafficFilter::AllDirections);

    auto *cabinet = window.findChild<QLineEdit *>("edtCabinet");
    // The cabinet filter "2/3" matches both directions, including the poll, whose cabinet comes
    // from its payload.
    QTest::keyClicks(cabinet, "2/3");
    EXPECT_EQ(shownRows(view), (QStringList {"2/3|Status", "2/3|Meter", "2/3|EQ", "2/3|EQ"}));
    auto *command = window.findChild<QComboBox *>("cbbCommand");
    command->setCurrentIndex(command->findData(protocol::CmdEQ));
    EXPECT_EQ(shownRows(view), (QStringList {"2/3|EQ", "2/3|EQ"}));
    cabinet->clear();
    QTest::keyClicks(cabinet, "2");
    EXPECT_EQ(shownRows(view), (QStringList {"2/3|EQ", "2/3|EQ"}));
    command->setCurrentIndex(0);
    EXPECT_EQ(shownRows(view).size(), 5); // line 2: the poll, meter, two EQ, the unknown command

    cabinet->clear();
    // The cabinet field is cleared first, so only the search text selects the row.
    QTest::keyClicks(window.findChild<QLineEdit *>("edtSearch"), "unknown");
    EXPECT_EQ(shownRows(view), (QStringList {"2/4|unknown command 99"}));
}

// The log keeps at most its capacity, newest last; a pause holds arrivals until resumed.
TEST(Traffic, TheRingKeepsTheNewestRecordsWithinItsBound)
{
    // The capacity is 1000 records.
    TrafficLog log(1000);
    auto numbered = [](int i) { return QByteArray::number(i); };
    // Flushing every 700 records delivers uneven batches. Of 5000 records only the newest 1000,
    // numbered 4000 to 4999, survive.
    for (int i = 0; i < 5000; ++i) {
        log.record(Direction::Received, numbered(i));
        if (i % 700 == 0)
            log.flush();
    }
    log.flush();
    ASSERT_EQ(log.rowCount(), 1000);
    EXPECT_EQ(log.at(0).bytes, numbered(4000));
    EXPECT_EQ(log.at(999).bytes, numbered(4999));

    // While paused, 2500 records arrive and a flush adds none of them.
    log.setPaused(true);
    for (int i = 5000; i < 7500; ++i)
        log.record(Direction::Received, numbered(i));
    log.flush();
    EXPECT_EQ(log.at(999).bytes, numbered(4999)) << "nothing joins while paused";
    // Resuming brings the held records in without another flush. Because 2500 exceeds the
    // capacity, only 6500 to 7499 remain.
    log.setPaused(false);
    ASSERT_EQ(log.rowCount(), 1000);
    EXPECT_EQ(log.at(0).bytes, numbered(6500));
    EXPECT_EQ(log.at(999).bytes, numbered(7499));

    log.clear();
    EXPECT_EQ(log.rowCount(), 0);
}

// A capture saved from the window, replayed by the rig, gives a fresh program the same
// received frames, byte for byte, in the same order.
TEST(Traffic, ASavedCaptureReplaysTheSameReceivedFrames)
{
    // The inner block destroys the first rig and editor before the replay starts, so the second
    // program sees only the replay server.
    QTemporaryDir dir;
    const QString path = dir.filePath("site.ccap");
    QList<QByteArray> original;
    {
        LoopbackRig rig;
        ASSERT_TRUE(rig.start());
        TLineArrayEditor w;
        w.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] {
            w.trafficLog()->flush();
            return records(*w.trafficLog(), Direction::Received).size() >= 6;
        }));
        // The link is dropped and the log flushed once more before the snapshot, so the list
        // compared later comes from a log that takes no further frames.
        w.link().disconnectLink();
        w.trafficLog()->flush();
        original = records(*w.trafficLog(), Direction::Received);
        ASSERT_TRUE(w.trafficWindow()->saveCapture(path));
    }
    QString error;
    // On failure readCapture fills the error, which the assertion prints.
    auto capture = traffic::readCapture(path, &error);
    ASSERT_TRUE(capture) << error.toStdString();
    rig::ReplayServer replay(std::move(*capture));
    // Port 0 lets the system pick a free port, which replay.port() reports afterwards.
    ASSERT_TRUE(replay.start(QHostAddress::LocalHost, 0, &error)) << error.toStdString();
    // The replay plays back exactly as many frames as the first program received.
    ASSERT_EQ(replay.framesToPlay(), original.size());

    TLineArrayEditor w;
    w.connectTo("127.0.0.1", replay.port());
    ASSERT_TRUE(spinUntil(
        [&] {
            w.trafficLog()->flush();
            return records(*w.trafficLog(), Direction::Received).size() >= original.size();
        },
        15000));
    // Equal lists mean the same frames, byte for byte and in the same order.
    EXPECT_EQ(records(*w.trafficLog(), Direction::Received), original);
}

TEST(Traffic, DamagedCapturesAreRefusedWithTheirReason)
{
    const struct
    {
        QByteArray text;
        const char *reason;
    } cases[] = {
        {"", "not a Colonnade capture"},
        {"PCAP\n1 in - 00\n", "not a Colonnade capture"},
        {"COLONNADE CAPTURE 1\n12 in -\n", "line 2: expected time, direction, peer and bytes"},
        {"COLONNADE CAPTURE 1\nx in - 0120\n", "line 2: bad time"},
        {"COLONNADE CAPTURE 1\n12 sideways - 0120\n", "line 2: bad direction"},
        {"COLONNADE CAPTURE 1\n12 in - 012\n", "line 2: bad bytes"},
        {"COLONNADE CAPTURE 1\n12 in - 01zz\n", "line 2: bad bytes"},
        {"COLONNADE CAPTURE 1\n12 in - " + QByteArray(2 * 70000, 'a') + "\n",
            "line 2: line too long"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(traffic::parseCapture(c.text, &error)) << c.reason;
        // The error must match exactly, not merely contain the reason.
        EXPECT_EQ(error, QString::fromLatin1(c.reason));
    }
}

// A save to a place that cannot be written says so and leaves nothing behind.
TEST(Traffic, AFailedSaveSaysSoAndWritesNothing)
{
    QTemporaryDir dir;
    TrafficLog log;
    log.record(Direction::Sent, frame(1, 0, protocol::CmdEQ, 21));
    log.flush();
    traffic::TrafficWindow window(&log);
    Messages messages;
    // The parent folder "gone" does not exist, so neither save can open its file.
    const QString missing = dir.filePath("gone/traffic.txt");
    EXPECT_FALSE(window.saveText(missing));
    EXPECT_FALSE(window.saveCapture(dir.filePath("gone/traffic.ccap")));
    // Each failed save reports one message to the user.
    EXPECT_EQ(messages.said.size(), 2);
    // Neither failed save left any file or folder in the temporary directory.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());

    const QString text = dir.filePath("traffic.txt");
    ASSERT_TRUE(window.saveText(text));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray written = f.readAll();
    // A saved text file holds one line per record, with no header. Its columns are separated by
    // two spaces: direction, cabinet, command, then fields.
    EXPECT_TRUE(written.contains("->  1/0  EQ  band")) << written.toStdString();
    EXPECT_EQ(written.count('\n'), 1);
}

// Ctrl+T and the tool-bar button open the window, which is not modal.
TEST(Traffic, TheMainWindowOpensTheTrafficWindow)
{
    TLineArrayEditor w;
    w.show();
    // The window must be exposed before a key press can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(w.trafficWindow()->isVisible());
    w.findChild<QPushButton *>("btnTraffic")->click();
    EXPECT_TRUE(w.trafficWindow()->isVisible());
    EXPECT_FALSE(w.trafficWindow()->isModal());
    w.trafficWindow()->hide();
    // The main window is activated so that Ctrl+T goes to it. The check then spins, in case the
    // shortcut takes effect only once events are processed.
    w.activateWindow();
    QTest::keyClick(&w, Qt::Key_T, Qt::ControlModifier);
    EXPECT_TRUE(spinUntil([&] { return w.trafficWindow()->isVisible(); }));
}
