// The firmware batch on the program's link against the rig: the images the rig holds, the
// frames it receives and their spacing at the program's writes, the rows' results and the
// report on disk.
#include "protocol/cabinet_address.h"
#include "show/firmware_batch.h"

#include "link/link.h"
#include "link/net_client.h"
#include "protocol/commands.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace protocol;
using namespace show;

// Gives gtest a way to print a QString in failure messages: its text converted with toStdString
// and set in double quotes.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Builds a deterministic test image of `size` bytes. Byte i is the low eight bits of i*13 + seed +
// i/251, so with seed 1 byte 0 is 1, byte 1 is 14, and byte 251 is 3265 mod 256 = 193. The i/251
// term adds one every 251 bytes, so the data does not just repeat every 256 bytes, and each seed
// gives a different image.
QByteArray pattern(int size, int seed)
{
    // Every byte is written by the loop below, so the buffer needs no zero fill.
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char(i * 13 + seed + i / 251);
    return b;
}

// Copies the Qt buffer into the protocol's Bytes so the frame helpers (frameCommand, frameLine,
// frameDevice) can read it.
Bytes bytesOf(const QByteArray &b)
{
    return Bytes(b.begin(), b.end());
}

// Runs a FirmwareBatch through a real ControlCentreLink against a LoopbackRig. Every write the
// program makes and every frame it receives is recorded. The batch reads time through a clock that
// the test can push forward with clockOffset, so restart and stall limits can be passed without
// waiting.
class BatchOnRig : public ::testing::Test
{
protected:
    // Must run first in each test: it starts the rig, connects the link, shortens the batch's
    // timing and waits for the first enumeration. Rows only exist once that enumeration is done.
    // An ASSERT failure here returns only from start, so the calling test goes on after a failed
    // setup.
    void start(rig::Installation in = rig::Installation::demo())
    {
        ASSERT_TRUE(rig.start(std::move(in)));
        // The rig's cabinets come back from a restart after 50 ms, which keeps each update short.
        rig->peer().setRestartDelayMs(50);
        link.setReceiver(ControlCentreLink::Centre, &batch);
        // Started before the bytesSent connection, so each Write's ns counts from this point and
        // spacings between writes can be compared directly.
        writeClock.start();
        QObject::connect(&link, &ControlCentreLink::bytesSent, [this](const QByteArray &b) {
            writes.push_back({b, writeClock.nsecsElapsed()});
        });
        QObject::connect(&link, &ControlCentreLink::frameReceived,
            [this](const QByteArray &f) { received.push_back(f); });
        // Opens the connection to the rig's loopback port. The wait below gives up with a failed
        // ASSERT if it never connects.
        link.toggle(QStringLiteral("127.0.0.1"), rig->port());
        ASSERT_TRUE(spinUntil([&] { return link.isConnected(); }));
        // Shorter waits than the defaults so that a whole batch, with its re-enumeration after
        // each restart, fits within the runToEnd limit.
        FirmwareBatch::Timing t;
        t.dialogue.blockRequestMs = 50;
        t.dialogue.reenumerateDelayMs = 50;
        t.enumerateQuietMs = 150;
        t.checkMs = 20;
        batch.setTiming(t);
        // Every time the batch reads goes through steadyMs plus clockOffset. Raising clockOffset
        // moves the batch past a limit at once while the real timers keep running.
        batch.setClock([this] { return steadyMs() + clockOffset; });
        bool done = false;
        // The lambda captures the local `done` by reference. The disconnect below is needed so a
        // later enumerated signal does not write to a variable that has gone.
        const auto c = QObject::connect(&batch, &FirmwareBatch::enumerated, [&] { done = true; });
        batch.enumerate(false);
        ASSERT_TRUE(spinUntil([&] { return done; }));
        QObject::disconnect(c);
    }
    // Writes `bytes` into the temporary directory and returns the full path. The file closes when
    // `f` goes out of scope, before the batch reads it.
    QString writeImage(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // Clears every pick first, so picks from an earlier run or case never carry over. Then it
    // ticks exactly the listed line/id pairs.
    void pick(std::initializer_list<std::pair<int, int>> cabinets)
    {
        batch.pickAll(false);
        for (const auto &[line, id] : cabinets)
            batch.setPicked(batch.rowOf(line, id), true);
    }
    // Runs `go`, which is expected to start the batch, and spins the event loop until finished,
    // for up to 60 s. The connection is removed for the same dangling-reference reason as in
    // start.
    void runToEnd(const std::function<void()> &go)
    {
        bool done = false;
        const auto c = QObject::connect(&batch, &FirmwareBatch::finished, [&] { done = true; });
        go();
        ASSERT_TRUE(spinUntil([&] { return done; }, 60000));
        QObject::disconnect(c);
    }
    // Looks up the row by line and id through rowOf. The reference stays valid only while the
    // batch does not rebuild its rows, and a new start reads the cabinets again.
    const BatchRow &row(int line, int id)
    {
        return batch.rows()[std::size_t(batch.rowOf(line, id))];
    }
    // Checks what the rig holds as flashed for the cabinet. The rig is expected to store the file
    // padded with zeros to a whole number of 1024-byte blocks.
    void expectFlashed(int line, int id, const QByteArray &file)
    {
        const Bytes *fw = rig->peer().flashed(line, id);
        ASSERT_TRUE(fw) << line << "/" << id;
        QByteArray padded = file;
        // Padding for a 2500-byte file: 2500/1024 = 2, plus 1 gives 3 blocks = 3072 bytes, so 572
        // zeros are appended. A size that is already a multiple of 1024 still gets one more block
        // of zeros.
        padded.append(QByteArray((file.size() / 1024 + 1) * 1024 - file.size(), 0));
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char *>(fw->data()), qsizetype(fw->size())), padded)
            << line << "/" << id;
    }
    // Commands the rig received from `since` on, with the cabinet they were addressed to.
    std::vector<std::tuple<int, int, int>> commandsSince(std::size_t since) const
    {
        // Each tuple is (command, line, device), read from the rig's received frames in arrival
        // order, starting at index `since`.
        std::vector<std::tuple<int, int, int>> out;
        for (std::size_t i = since; i < rig.received().size(); ++i) {
            const Bytes b = bytesOf(rig.received()[i].frame);
            out.emplace_back(frameCommand(b), frameLine(b), frameDevice(b));
        }
        return out;
    }

    QTemporaryDir dir;
    LoopbackRig rig;
    ControlCentreLink link;
    // Members are built in declaration order. `client` needs `link` to exist for its socket, and
    // `batch` needs `client`, so this order must be kept.
    NetClient client {link.socket()};
    FirmwareBatch batch {client};
    // Milliseconds added to the batch's clock. Tests raise it from signal handlers to jump past
    // restart and stall limits.
    qint64 clockOffset = 0;
    struct Write
    {
        QByteArray frame;
        qint64 ns;
    };
    // Filled by the bytesSent connection in start, so it holds nothing before start runs.
    std::vector<Write> writes; // every write of the program, stamped when it was made
    QElapsedTimer writeClock;
    std::vector<QByteArray> received; // every frame the program received
};

} // namespace

TEST_F(BatchOnRig, ThreeCabinetsOneBadRomEndUpdatedWithTheVersionTheyReportAfter)
{
    rig::Installation in = rig::Installation::demo();
    // Every cabinet reports firmware number 120 after its restart, which lets the rows end as
    // Updated with "1.20".
    in.faults.firmwareAfter = "120";
    start(std::move(in));
    ASSERT_EQ(row(2, 4).target.firmwareNumber, "118");
    // 2500 bytes takes three 1024-byte segments, the last one partly filled.
    const QByteArray image = pattern(2500, 1); // three segments
    batch.setImage(writeImage("new.LMCU", image));
    pick({{1, 1}, {1, 5}, {2, 4}}); // 1/5 reports a bad ROM

    // The check, before anything goes out.
    const std::size_t before = rig.received().size();
    // check returns the number of picked rows it accepts, here all three. It only fills in mode,
    // segments and the estimate from the enumerated data, which the next lines and the unchanged
    // received count confirm.
    EXPECT_EQ(batch.check(), 3);
    EXPECT_EQ(row(1, 1).mode, firmware::FirmwareDialogue::NormalMode);
    EXPECT_EQ(row(1, 5).mode, firmware::FirmwareDialogue::BadRomMode);
    EXPECT_EQ(row(1, 1).segments, 3);
    EXPECT_GT(row(1, 1).estimatedMs, 300);
    EXPECT_EQ(rig.received().size(), before) << "the check sends nothing";

    // The batch updates the picked cabinets one after another and emits finished once all three
    // rows have a result.
    runToEnd([&] { batch.start(); });
    for (const auto &[line, id] : {std::pair {1, 1}, std::pair {1, 5}, std::pair {2, 4}}) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(line).arg(id).toStdString());
        expectFlashed(line, id, image);
        EXPECT_EQ(row(line, id).result, BatchRow::Result::Updated);
        EXPECT_EQ(row(line, id).resultText, "updated, now 1.20");
        EXPECT_EQ(row(line, id).versionAfter, "120");
    }
    EXPECT_FALSE(rig->peer().flashed(1, 2)) << "an unpicked cabinet gets nothing";

    // Only the two sound cabinets get a start frame; the bad-ROM one gets block requests.
    int starts11 = 0, starts15 = 0, starts24 = 0;
    // Counts the frames the test's own comment calls start frames (command 238) per cabinet. The
    // nested conditional sends any line-1 cabinet other than 1/1 to starts15, which is enough
    // because only 1/1, 1/5 and 2/4 are picked.
    for (const auto &[command, line, id] : commandsSince(before))
        if (command == 238)
            ++(line == 1 ? (id == 1 ? starts11 : starts15) : starts24);
    // The status-poll (31) and online-check (36) counts are checked against zero over the whole
    // session, so they must not even occur during start's enumeration.
    EXPECT_EQ(starts11, 1);
    EXPECT_EQ(starts15, 0);
    EXPECT_EQ(starts24, 1);
    EXPECT_EQ(rig.count(31), 0) << "no status poll during the batch";
    EXPECT_EQ(rig.count(36), 0) << "no online check during the batch";
    // Each cabinet is enumerated again after its update.
    EXPECT_GE(rig.count(12), 1 + 3);

    // Segment frames left the program at least 100 ms apart.
    const auto segments = framesWith(writes, 240);
    // Three segments for each of three cabinets gives nine segment frames among the program's
    // writes.
    ASSERT_EQ(segments.size(), 9u);
    // Spacing is taken between consecutive segment writes across all cabinets, so it must hold
    // from one cabinet to the next as well as within one. 100'000'000 ns is 100 ms.
    for (std::size_t i = 1; i < segments.size(); ++i)
        EXPECT_GE(segments[i].ns - segments[i - 1].ns, 100'000'000) << "segment " << i;

    // The report names the image and every target with its versions.
    QString error;
    const QString jsonPath = dir.filePath("report.json");
    // The report's format follows the file's extension: .json here and .txt below, from the same
    // rows.
    ASSERT_TRUE(batch.writeReport(jsonPath, &error)) << error.toStdString();
    QFile jf(jsonPath);
    ASSERT_TRUE(jf.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(jf.readAll()).object();
    // The image entry gives the file name without its directory, the byte count and the SHA-256 in
    // lower-case hex, as QByteArray::toHex gives it.
    const QJsonObject img = report["images"].toArray()[0].toObject();
    EXPECT_EQ(img["file"].toString(), "new.LMCU");
    EXPECT_EQ(img["bytes"].toInt(), 2500);
    EXPECT_EQ(img["sha256"].toString(),
        QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex()));
    const QJsonArray targets = report["targets"].toArray();
    // Targets appear in row order, so index 2 is 2/4 and index 1 is the bad-ROM 1/5. Versions show
    // as number/100 with two decimals: "118" becomes "1.18".
    ASSERT_EQ(targets.size(), 3);
    EXPECT_EQ(targets[2]["target"].toString(), "2/4");
    EXPECT_EQ(targets[2]["before"].toString(), "1.18");
    EXPECT_EQ(targets[2]["after"].toString(), "1.20");
    EXPECT_EQ(targets[1]["mode"].toString(), "bad-ROM");
    EXPECT_FALSE(targets[0]["failed"].toBool());
    const QString textPath = dir.filePath("report.txt");
    ASSERT_TRUE(batch.writeReport(textPath, &error));
    QFile tf(textPath);
    ASSERT_TRUE(tf.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(tf.readAll());
    EXPECT_TRUE(text.contains("2/4 \"Main R 2\": updated, now 1.20 (before 1.18, after 1.20"))
        << text.toStdString();
}

TEST_F(BatchOnRig, AFailedRestartEndsFailedAndRetryUpdatesOnlyThatCabinet)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareAfter = "120";
    // 1/2 does not answer after its restart until the rig clears this fault, which the spin at the
    // retry waits for.
    in.faults.firmwareFailRestart = rig::cabinetAt("1/2");
    start(std::move(in));
    const QByteArray image = pattern(1500, 2);
    batch.setImage(writeImage("new.LMCU", image));
    pick({{1, 1}, {1, 2}, {1, 3}});
    // When 1/2's row enters Restarting, the batch's clock jumps by the whole restart limit, so its
    // next time check ends the wait with NoAnswerAfterRestart instead of waiting out the real
    // limit.
    const auto bump = QObject::connect(&batch, &FirmwareBatch::rowChanged, [&](int r) {
        // 1/2 never reports back: its restart wait is over at once.
        if (r == batch.rowOf(1, 2)
            && batch.rows()[std::size_t(r)].state == BatchRow::State::Restarting)
            clockOffset += batch.timing().restartLimitMs;
    });
    runToEnd([&] { batch.start(); });
    EXPECT_EQ(row(1, 1).resultText, "updated, now 1.20");
    EXPECT_EQ(row(1, 2).result, BatchRow::Result::NoAnswerAfterRestart);
    EXPECT_EQ(row(1, 2).resultText, "no answer after restart");
    EXPECT_TRUE(row(1, 2).failed());
    // A failed row does not stop the batch under the default failure setting: 1/3 is still updated
    // after 1/2.
    EXPECT_EQ(row(1, 3).resultText, "updated, now 1.20") << "the batch went on";

    QObject::disconnect(bump);
    // It has come back by now, with the firmware it had.
    ASSERT_TRUE(spinUntil([&] { return !rig->installation().faults.firmwareFailRestart; }));
    const std::size_t mark = rig.received().size();
    // retryFailed runs only the rows that failed. The loop below checks that every firmware
    // dialogue frame, commands 224 to 241, went to 1/2 alone.
    runToEnd([&] { batch.retryFailed(); });
    EXPECT_EQ(row(1, 2).resultText, "updated, now 1.20");
    int dialogueFrames = 0;
    for (const auto &[command, line, id] : commandsSince(mark)) {
        if (command >= 224 && command <= 241) {
            ++dialogueFrames;
            EXPECT_EQ(std::pair(line, id), std::pair(1, 2)) << "command " << command;
        }
    }
    EXPECT_GT(dialogueFrames, 2);
    expectFlashed(1, 2, image);
}

TEST_F(BatchOnRig, OutcomesOfAStallAnOldVersionAndSkippingTheRest)
{
    rig::Installation in = rig::Installation::demo();
    // With this fault each target asks for its first segment and then goes quiet.
    in.faults.firmwareStallAfter = 1; // every target stops asking after its first segment
    start(std::move(in));
    batch.setImage(writeImage("new.LMCU", pattern(3000, 3)));
    // With SkipRest, the first failed row ends the batch and the rows not yet started get Skipped.
    batch.setOnFailure(FirmwareBatch::OnFailure::SkipRest);
    pick({{1, 1}, {1, 2}});
    // Each rowChanged emitted while a row is Updating with one segment sent adds a full stall
    // limit to the clock. The batch's next check then finds no request within the limit.
    const auto stall = QObject::connect(&batch, &FirmwareBatch::rowChanged, [&](int r) {
        const BatchRow &b = batch.rows()[std::size_t(r)];
        if (b.state == BatchRow::State::Updating && b.segmentsSent == 1)
            clockOffset += batch.timing().stallMs;
    });
    runToEnd([&] { batch.start(); });
    // The expected text uses the dialogue's own give-up constant in whole seconds, so the test
    // follows any change to that limit.
    EXPECT_EQ(row(1, 1).resultText,
        QStringLiteral("stopped: no request for %1 s")
            .arg(firmware::FirmwareDialogue::kGiveUpMs / 1000));
    EXPECT_EQ(row(1, 2).result, BatchRow::Result::Skipped);
    EXPECT_FALSE(rig->peer().firmware(1, 2)) << "nothing went to the skipped cabinet";
    const auto leaves = rig.with(224);
    // The last frame with command 224, which the assertion message calls the leave-programming
    // frame, must be addressed to device 1, the stalled 1/1.
    ASSERT_FALSE(leaves.empty()) << "the stalled target was told to leave programming";
    EXPECT_EQ(frameDevice(bytesOf(leaves.back().frame)), 1);

    // Without a new firmware number the cabinet still reports the one it had.
    QObject::disconnect(stall);
    // The faults are changed in the rig's live installation, so they take effect for the next run
    // without a restart.
    rig->installation().faults.firmwareStallAfter = 0;
    pick({{1, 3}});
    runToEnd([&] { batch.start(); });
    // With no firmwareAfter fault the rig keeps reporting 1.19 after the restart, so the row is
    // StillOld and counts as failed.
    EXPECT_EQ(row(1, 3).result, BatchRow::Result::StillOld);
    EXPECT_EQ(row(1, 3).resultText, "updated but still reports 1.19");
    EXPECT_TRUE(row(1, 3).failed());
}

// Only the target's own frames count as a sign of life: while it keeps quiet, another cabinet
// of its line answering does not keep the update waiting, and the row ends stalled.
TEST_F(BatchOnRig, AnotherCabinetOfTheLineTalkingDoesNotHideAStall)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareStallAfter = 1;
    start(std::move(in));
    // The batch's clock moves only when the test moves it.
    batch.setClock([this, frozen = steadyMs()] { return frozen + clockOffset; });
    batch.setImage(writeImage("new.LMCU", pattern(3000, 3)));
    pick({{1, 1}});
    bool stalled = false;
    const auto watch = QObject::connect(&batch, &FirmwareBatch::rowChanged, [&](int r) {
        const BatchRow &b = batch.rows()[std::size_t(r)];
        // Latches true the first time 1/1 is Updating with one segment sent, that is, when its
        // stall has begun.
        stalled = stalled || (b.state == BatchRow::State::Updating && b.segmentsSent == 1);
    });
    RecallParameter recall;
    recall.setLineAddress(CabinetAddress::lineByteOf(1));
    recall.setDeviceId(2);
    recall.setGroup(1);
    recall.seal();
    runToEnd([&] {
        batch.start();
        // This ASSERT returns only from the lambda. runToEnd would then wait up to its 60 s limit
        // for finished.
        ASSERT_TRUE(spinUntil([&] { return stalled; }));
        // Most of the limit passes; then 1/2 answers a recall, and the rest of the limit passes.
        const int part = batch.timing().stallMs * 3 / 4;
        clockOffset += part;
        const std::size_t mark = received.size();
        link.send(recall.bytes());
        // Waits until the program has received 1/2's recall reply, so the answer really arrived
        // before the second part of the limit passes.
        ASSERT_TRUE(spinUntil([&] {
            return std::any_of(
                received.begin() + qsizetype(mark), received.end(), [](const QByteArray &f) {
                    const Bytes b = bytesOf(f);
                    return frameCommand(b) == CmdRecall && frameLine(b) == 1 && frameDevice(b) == 2;
                });
        }));
        clockOffset += part;
    });
    QObject::disconnect(watch);
    EXPECT_EQ(row(1, 1).result, BatchRow::Result::Stalled);
    EXPECT_EQ(row(1, 1).resultText,
        QStringLiteral("stopped: no request for %1 s")
            .arg(firmware::FirmwareDialogue::kGiveUpMs / 1000));
}

TEST_F(BatchOnRig, SettingsReadBeforeAreSentBackAfterAnUpdateThatResetThem)
{
    rig::Installation in = rig::Installation::demo();
    // After its update the cabinet comes back with default settings, so the user and factory
    // settings set below are lost unless the batch sends them back.
    in.faults.firmwareDefaults = true;
    in.faults.firmwareAfter = "120";
    // The cabinet's user and factory settings are changed from the demo values, so a sent-back
    // snapshot can be told apart from the defaults.
    rig::Cabinet &c = *in.find(2, 1);
    c.user->gain.setGain(0, 30);
    c.user->eq.setFrequency(0, 2, 3000);
    c.user->eq.setGainIndex(0, 2, 40);
    c.factory->gain.setGain(0, 90);
    start(std::move(in));
    batch.setImage(writeImage("new.LMCU", pattern(1200, 4)));
    batch.setSendBack(true);
    batch.setFactory(true);
    pick({{2, 1}});
    runToEnd([&] { batch.start(); });
    EXPECT_EQ(row(2, 1).resultText, "updated, now 1.20");
    EXPECT_TRUE(row(2, 1).settingsSentBack) << row(2, 1).settingsNote.toStdString();

    // The first recall replies the program got are the settings before the update; the
    // snapshots the rig got after it carry the same payload.
    auto first = [&](int command) {
        // Byte 10 of a frame holds its command. The first reply with that command is the one read
        // before the update, because replies are stored in arrival order.
        for (const QByteArray &f : received)
            if (f.size() > 10 && (unsigned char)f[10] == command)
                return f;
        return QByteArray();
    };
    const QByteArray recall = first(13), factoryRecall = first(27);
    ASSERT_EQ(rig.with(11).size(), 1u);
    ASSERT_EQ(rig.with(28).size(), 1u);
    const QByteArray sent = rig.with(11)[0].frame, factorySent = rig.with(28)[0].frame;
    // The minimum sizes make sure the mid() ranges compared below exist: 11 + 65 = 76 bytes are
    // needed and 77 are required, 11 + 133 = 144 are needed and 145 are required.
    ASSERT_GE(recall.size(), 77);
    ASSERT_GE(factoryRecall.size(), 145);
    // The payload from byte 11 on is compared as spaced hex, so a mismatch shows the differing
    // bytes in the failure message.
    EXPECT_EQ(
        sent.mid(11, 65).toHex(' ').toStdString(), recall.mid(11, 65).toHex(' ').toStdString());
    EXPECT_EQ(factorySent.mid(11, 133).toHex(' ').toStdString(),
        factoryRecall.mid(11, 133).toHex(' ').toStdString());
    // Byte 144 carries the cabinet's group, as every factory frame sent to a cabinet does.
    EXPECT_EQ(factorySent[144], char(rig->installation().find(2, 1)->group));
    // And the cabinet holds them again, in its group; they went without the group byte, so
    // the rest of its group keeps its own settings.
    const rig::Cabinet &after = *rig->installation().find(2, 1);
    EXPECT_EQ(after.user->gain.gain(0), 30);
    EXPECT_EQ(after.factory->gain.gain(0), 90);
    for (const int id : {0, 2, 3})
        EXPECT_EQ(rig->installation().find(2, id)->user->eq.band(0, 2).gainIndex, 24) << id;
    // A zero at byte 76 is what keeps the user settings to 2/1 alone. The group itself is restored
    // by exactly one separate CmdGroup frame carrying group 2.
    EXPECT_EQ(sent[76], 0);
    EXPECT_EQ(after.group, 2);
    ASSERT_EQ(rig.with(CmdGroup).size(), 1u);
    EXPECT_EQ(rig.with(CmdGroup)[0].frame[11], 2);
}

TEST_F(BatchOnRig, SelectionAndRefusalsOfTheCheck)
{
    start();
    // Older than 1.19: only 2/4 (1.18). A number that is not one cannot be compared.
    std::vector<FirmwareTarget> targets;
    for (const BatchRow &r : batch.rows())
        targets.push_back(r.target);
    const auto target = [](int line, int id, const char *name, const char *version,
                            const char *number, bool online) {
        FirmwareTarget t;
        t.line = line;
        t.id = id;
        t.name = name;
        t.versionText = version;
        t.firmwareNumber = number;
        t.online = online;
        return t;
    };
    // An unreadable firmware number and an offline cabinet are added so both the "cannot compare"
    // note and the offline refusal can be seen.
    targets.push_back(target(4, 0, "odd", "LAC-1 X.YZ", "XYZ", true));
    targets.push_back(target(4, 1, "gone", "LAC-1 1.10", "110", false));
    // The control centre goes first, so it is row 0 and row(0, 0) finds it.
    targets.insert(targets.begin(), FirmwareTarget::controlCentre());
    batch.setTargets(targets);
    // A text that is not a version is rejected and leaves no new picks.
    EXPECT_FALSE(batch.pickOlderThan("new"));
    ASSERT_TRUE(batch.pickOlderThan("1.19"));
    std::vector<QString> picked;
    for (const BatchRow &r : batch.rows())
        if (r.picked)
            picked.push_back(r.target.address());
    // 4/1 is offline but is still picked by version (110 is below 119). The offline case is
    // refused only later, by check.
    EXPECT_EQ(picked, (std::vector<QString> {"2/4", "4/1"}));
    EXPECT_TRUE(row(4, 0).note.contains("cannot compare")) << row(4, 0).note.toStdString();

    batch.pickLine(3);
    EXPECT_TRUE(row(3, 0).picked && !row(2, 0).picked && !row(0, 0).picked);
    batch.pickGroup(2);
    // pickGroup picks by the groups the cabinets report. In the demo installation, 2/0 and 2/3
    // share group 2 while 2/4 does not.
    EXPECT_TRUE(row(2, 0).picked && row(2, 3).picked && !row(2, 4).picked && !row(1, 0).picked);

    // Refusals, each with its reason on its row.
    batch.setImage(writeImage("cab.bin", pattern(100, 5)));
    batch.setCentreImage(writeImage("centre.bin", pattern(100, 6)));
    // pickAll followed by pickOlderThan leaves only 2/4 and 4/1. The centre and 4/0 are then
    // ticked by hand, since 4/0 cannot be compared.
    batch.pickAll(true);
    batch.pickOlderThan("1.19");
    batch.setPicked(0, true); // the control centre, by hand
    batch.setPicked(batch.rowOf(4, 0), true); // by hand: the operator's decision
    batch.check();
    // The control centre takes the centre image and is checked in bad-ROM mode, with no refusal.
    EXPECT_TRUE(row(0, 0).refusal.isEmpty()) << row(0, 0).refusal.toStdString();
    EXPECT_EQ(row(0, 0).mode, firmware::FirmwareDialogue::BadRomMode);
    EXPECT_EQ(row(2, 4).refusal, "wrong kind of image: a cabinet takes .LMCU files");
    EXPECT_EQ(row(4, 1).refusal, "not online: it did not answer the enumeration");
    // 300 KiB is over the image size limit, so 2/4 is refused with the image's own TooLarge text.
    batch.setImage(writeImage("big.LMCU", QByteArray(300 * 1024, 'x')));
    batch.check();
    EXPECT_EQ(row(2, 4).refusal,
        firmware::FirmwareImage::refusalText(firmware::FirmwareImage::Refusal::TooLarge));
    batch.setImage(writeImage("ok.LMCU", QByteArray(10, 'x')));
    // With a 10-byte .LMCU image, only 4/1 is still refused (offline), leaving three accepted
    // rows.
    EXPECT_EQ(batch.check(), 3); // the centre, 2/4, and 4/0 picked by hand
}

// A cabinet that reports finished before it had every segment has not been updated; asking
// for a segment twice is allowed.
TEST_F(BatchOnRig, AFinishBeforeEverySegmentWentOutIsIncomplete)
{
    struct Case
    {
        const char *fault;
        std::function<void(rig::Faults &)> set;
        BatchRow::Result result;
        const char *text;
    };
    // One run per case against 1/1. Each case starts from cleared faults, with firmwareAfter set
    // again so the cabinet claims 1.20 whatever it received.
    const Case cases[] = {
        {"finish after the first segment", [](rig::Faults &f) { f.firmwareFinishEarly = true; },
            BatchRow::Result::Incomplete, "incomplete: 1 of 5 segments"},
        {"every other segment", [](rig::Faults &f) { f.firmwareSkip = true; },
            BatchRow::Result::Incomplete, "incomplete: 3 of 5 segments"},
        {"segment 2 asked for twice", [](rig::Faults &f) { f.firmwareRepeat = 2; },
            BatchRow::Result::Updated, "updated, now 1.20"},
    };
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareAfter = "120"; // the cabinet claims the new version all the same
    start(std::move(in));
    // 4100 bytes is four full 1024-byte segments plus 4 bytes, so five segments.
    batch.setImage(writeImage("new.LMCU", pattern(4100, 7))); // five segments
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        // The whole Faults struct is reset, so a fault from the previous case cannot leak into
        // this one.
        rig->installation().faults = {};
        rig->installation().faults.firmwareAfter = "120";
        c.set(rig->installation().faults);
        pick({{1, 1}});
        runToEnd([&] { batch.start(); });
        EXPECT_EQ(row(1, 1).result, c.result);
        EXPECT_EQ(row(1, 1).resultText, c.text);
        EXPECT_EQ(row(1, 1).failed(), c.result != BatchRow::Result::Updated);
        // The JSON report's failed flag must agree with the row's failed(), using the first
        // target, since each run has only this one target.
        EXPECT_EQ(batch.reportJson()["targets"][0]["failed"].toBool(),
            c.result != BatchRow::Result::Updated);
        // Leave the cabinet as it was for the next case.
        rig->installation().find(1, 1)->secondText = "LAC-1 1.19";
    }
}

// After the restart the same cabinet has to answer: the same name and model, no bad ROM.
TEST_F(BatchOnRig, AnotherIdentityOrABadRomAfterTheRestartIsNotUpdated)
{
    struct Case
    {
        const char *fault;
        std::function<void(rig::Faults &)> set;
        std::pair<int, int> cabinet;
        const char *text;
    };
    // Each case checks one identity rule after the restart: the same name, the same version text
    // apart from the number, and no bad ROM. The expected text gives the new value and the value
    // before.
    const Case cases[] = {
        {"another name", [](rig::Faults &f) { f.firmwareAfterName = "Spare 7"; }, {1, 1},
            "not the same cabinet after the restart: name \"Spare 7\" (was \"Main L 5\")"},
        {"another model", [](rig::Faults &f) { f.firmwareAfterModel = "LAC-2 1.19"; }, {1, 2},
            "not the same cabinet after the restart: version text \"LAC-2 1.20\" (was \"LAC-1 "
            "1.19\")"},
        {"a bad ROM kept", [](rig::Faults &f) { f.firmwareKeepBadRom = true; }, {1, 5},
            "still reports a bad ROM after the restart (now 1.20)"},
    };
    start();
    batch.setImage(writeImage("new.LMCU", pattern(1500, 8)));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        rig->installation().faults = {};
        rig->installation().faults.firmwareAfter = "120";
        c.set(rig->installation().faults);
        pick({c.cabinet});
        runToEnd([&] { batch.start(); });
        const BatchRow &r = row(c.cabinet.first, c.cabinet.second);
        EXPECT_EQ(r.result, BatchRow::Result::NotTheSame);
        EXPECT_EQ(r.resultText, c.text);
        EXPECT_TRUE(r.failed());
        // The summary counts only this run's single target, so every case reads 0 updated, 1
        // failed.
        EXPECT_EQ(batch.summaryText(), "Done: 0 updated, 1 failed");
    }
}

// Settings sent back count only when the cabinet holds them afterwards.
TEST_F(BatchOnRig, SettingsTheCabinetDoesNotTakeBackFailTheRow)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareDefaults = true;
    in.faults.firmwareAfter = "120";
    // The rig receives the sent-back settings but keeps its defaults, so the check after the send
    // finds a difference.
    in.faults.firmwareRefuseSettings = true;
    in.find(2, 1)->user->gain.setGain(0, 30);
    start(std::move(in));
    batch.setImage(writeImage("new.LMCU", pattern(1200, 9)));
    batch.setSendBack(true);
    pick({{2, 1}});
    runToEnd([&] { batch.start(); });
    const BatchRow &r = row(2, 1);
    // Exactly one frame with command 11 shows the settings were sent. The gain still differing
    // shows they did not take.
    EXPECT_EQ(rig.with(11).size(), 1u) << "the settings were sent back";
    EXPECT_NE(rig->installation().find(2, 1)->user->gain.gain(0), 30) << "and did not take";
    EXPECT_EQ(r.result, BatchRow::Result::SettingsNotTaken);
    EXPECT_TRUE(r.failed());
    EXPECT_FALSE(r.settingsSentBack);
    EXPECT_TRUE(
        r.resultText.startsWith("updated, now 1.20; settings not taken back: it still differs in "))
        << r.resultText.toStdString();
    EXPECT_TRUE(r.resultText.contains("gain")) << r.resultText.toStdString();
    const QJsonObject target = batch.reportJson()["targets"][0].toObject();
    EXPECT_TRUE(target["failed"].toBool());
    EXPECT_FALSE(target["settingsSentBack"].toBool());
}

// A second run starts from the cabinets read again and reports only its own targets.
TEST_F(BatchOnRig, ASecondRunReportsOnlyItsOwnTargets)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.firmwareAfter = "120";
    start(std::move(in));
    batch.setImage(writeImage("new.LMCU", pattern(1500, 10)));
    pick({{1, 0}, {1, 1}, {1, 2}});
    runToEnd([&] { batch.start(); });
    EXPECT_EQ(batch.summaryText(), "Done: 3 updated, 0 failed");

    // Meanwhile a cabinet was renamed at the rig; the second run sees it.
    rig->installation().find(2, 0)->name = "Renamed";
    pick({{2, 0}});
    const std::size_t mark = rig.received().size();
    runToEnd([&] { batch.start(); });
    // The first frame the rig receives in the second run is an enumeration, so the rows are
    // rebuilt from what the cabinets report now, including the rename.
    EXPECT_EQ(std::get<0>(commandsSince(mark).front()), CmdEnumerate) << "read again first";
    EXPECT_EQ(row(2, 0).target.name, "Renamed");
    EXPECT_EQ(row(2, 0).resultText, "updated, now 1.20");
    EXPECT_TRUE(row(1, 1).resultText.isEmpty()) << "the first run's result is gone";
    EXPECT_EQ(batch.summaryText(), "Done: 1 updated, 0 failed");
    const QString path = dir.filePath("second.json");
    QString error;
    ASSERT_TRUE(batch.writeReport(path, &error));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonArray targets = QJsonDocument::fromJson(f.readAll())["targets"].toArray();
    ASSERT_EQ(targets.size(), 1);
    EXPECT_EQ(targets[0]["target"].toString(), "2/0");
    EXPECT_EQ(targets[0]["name"].toString(), "Renamed");
}

// A typed version reads as the panel shows versions: the firmware number is the text x 100.
TEST(TypedVersion, ReadsAsThePanelShowsVersions)
{
    // A typed version is read as number x 100: "1.2" and "1.20" both give 120, "0.9" gives 90, a
    // bare "119" is taken as it stands, and surrounding spaces are ignored.
    const std::pair<const char *, int> cases[] = {{"1.2", 120}, {"1.20", 120}, {"1.19", 119},
        {"119", 119}, {" 1.18 ", 118}, {"1.05", 105}, {"0.9", 90}};
    for (const auto &[text, number] : cases) {
        QString why;
        EXPECT_EQ(typedVersionValue(text, &why), number) << text << ": " << why.toStdString();
    }
    // Three decimals are refused with one fixed reason, checked word for word.
    for (const char *text : {"1.190", "1.199"}) {
        QString why;
        EXPECT_FALSE(typedVersionValue(text, &why)) << text;
        EXPECT_EQ(why, "a version has at most two decimals, as the panel shows it") << text;
    }
    // Each of these is refused with some reason: empty text, no digits after the point, a second
    // point, a number of four digits, a leading minus or point.
    for (const char *text : {"", "new", "1.", "1.x", "12.1", "1.1.1", "1190", "-1.2", ".5"}) {
        QString why;
        EXPECT_FALSE(typedVersionValue(text, &why)) << text;
        EXPECT_FALSE(why.isEmpty()) << text;
    }
}

TEST_F(BatchOnRig, OlderThanATypedVersionPicksByTheFirmwareNumber)
{
    start();
    auto picked = [&] {
        QStringList out;
        for (const BatchRow &r : batch.rows())
            if (r.picked)
                out << r.target.address();
        return out;
    };
    // "1.2" reads as 120, so every cabinet at 118 or 119 is older. The demo has 15 such cabinets.
    ASSERT_TRUE(batch.pickOlderThan("1.2")); // 1.18 and every 1.19 are older than 1.20
    EXPECT_EQ(picked().size(), 15);
    ASSERT_TRUE(batch.pickOlderThan("1.19"));
    EXPECT_EQ(picked(), QStringList {"2/4"});
    QString why;
    // A refused text sets `why` and returns false.
    EXPECT_FALSE(batch.pickOlderThan("1.190", &why));
    EXPECT_EQ(why, "a version has at most two decimals, as the panel shows it");
}
