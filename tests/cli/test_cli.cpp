// colonnade-cli run as a user runs it: arguments in; standard output, exit code, files on
// disk and the bytes the rig receives out.
#include "cli_run.h"
#include "factory/factory_password.h"
#include "factory/factory_snapshot.h"
#include "protocol/frame_describer.h"
#include "protocol/parameter_files.h"
#include "protocol/snapshot.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/json_edit.h"
#include "support/loopback_rig.h"
#include "support/run_program.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace protocol;

namespace {

// Every file under `folder` (names relative to it) with its bytes, and every folder.
std::map<QString, QByteArray> treeOf(const QString &folder)
{
    // Keyed by the path relative to `folder` and kept sorted by std::map, so two trees compare
    // equal only when they hold the same names with the same bytes.
    std::map<QString, QByteArray> out;
    // AllEntries with Hidden takes in dot files, folders and symbolic links, NoDotAndDotDot leaves
    // out "." and "..", and Subdirectories descends into every folder, so nested files are listed
    // too.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // QFile follows a symbolic link when it opens, so a link to a file records the bytes of
        // the file it points to.
        QFile f(path);
        // Anything that cannot be opened for reading, a folder among them, is stored as
        // "<folder>", so a folder and an empty file still differ.
        out[QDir(folder).relativeFilePath(path)]
            = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<folder>");
    }
    return out;
}

// Each test gets a fresh LoopbackRig, a temporary folder that is removed when the test ends, the
// "--connect" argument for that rig and a panel file of the installation. Tests change cabinets
// through `cabinet()` and read what reached the rig through `rig.received()`.
class CliTest : public ::testing::Test
{
protected:
    // The ASSERTs here end the test before its body runs whenever the rig, the folder or the
    // layout file cannot be made.
    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        // The port is read only after start(), since the rig has its listening port only once it
        // has started.
        connectArg = QStringLiteral("127.0.0.1:%1").arg(rig->port());
        ASSERT_TRUE(dir.isValid());
        // Tests pass this file as "--expect", so list and backup compare the cabinets that answer
        // with the layout and name a silent one as absent or missing.
        layout = dir.filePath("expected.LPan");
        ASSERT_TRUE(rig->installation().writePanelFile(layout));
    }
    // `find` is dereferenced as it is, so (line, id) must name a cabinet of the installation.
    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }
    // Settings as the cabinet reports them to a recall, in hexadecimal.
    static std::string settingsOf(const rig::Cabinet &c)
    {
        // The settings are filled from the cabinet's user processor set, then the group byte is
        // set, so two cabinets with the same settings in different groups compare unequal.
        PresetParameter s;
        fillSnapshot(s, *c.user);
        s.setGroupByte(c.group);
        // toHex(' ') writes three characters for each byte but the last; for example, byte 11
        // starts at character 33, which is how a test below cuts the payload from this text.
        return QByteArray(reinterpret_cast<const char *>(s.data()), s.length())
            .toHex(' ')
            .toStdString();
    }
    // Commands the rig received addressed to (line, id).
    std::vector<int> commandsTo(int line, int id) const
    {
        // Each received frame is converted to Bytes and checked for line and device; the command
        // numbers are kept in the order they arrived.
        std::vector<int> out;
        for (const auto &a : rig.received())
            if (frameLine(bytesOf(a.frame)) == line && frameDevice(bytesOf(a.frame)) == id)
                out.push_back(frameCommand(bytesOf(a.frame)));
        return out;
    }
    // Builds a Bytes from the QByteArray's begin and end iterators, so the frame helpers of the
    // protocol can read it.
    static Bytes bytesOf(const QByteArray &b) { return {b.begin(), b.end()}; }
    // Snapshot frames (command 11) the rig received for (line, id).
    std::vector<Bytes> snapshotsTo(int line, int id) const
    {
        std::vector<Bytes> out;
        // `rig.with(CmdSnapshot)` already keeps only snapshot frames, so only the address is
        // checked here.
        for (const auto &a : rig.with(CmdSnapshot))
            if (frameLine(bytesOf(a.frame)) == line && frameDevice(bytesOf(a.frame)) == id)
                out.push_back(bytesOf(a.frame));
        return out;
    }
    // A firmware image file of `bytes` bytes.
    QString imageFile(const QString &name, int bytes)
    {
        // EXPECT rather than ASSERT, since an ASSERT cannot stand in a function that returns a
        // value.
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // Every byte is 'i'; tests care only about the size, which sets how many segments an
        // update sends.
        f.write(QByteArray(bytes, 'i'));
        // The name is taken before `f` is destroyed; the QFile destructor closes the file and
        // writes out the bytes when the function returns.
        return f.fileName();
    }

    // A show file of the rig as it is now.
    QString backupShow(const QString &name = "venue.LShow")
    {
        // With a file name ending in .LShow the tool writes one show file; the tests that pass a
        // folder name get a backup folder instead.
        const QString path = dir.filePath(name);
        const Result r = runCli({"backup", path, "--connect", connectArg});
        // A failed backup does not end the test here, so a later step may fail on a missing or old
        // show file.
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return path;
    }
    static QJsonObject jsonFile(const QString &path)
    {
        // A file that is missing or not JSON gives an empty object, since QJsonDocument::fromJson
        // returns a null document on failure.
        return QJsonDocument::fromJson(fileBytes(path)).object();
    }
    static void writeJson(const QString &path, const QJsonObject &o)
    {
        QFile f(path);
        // Truncate makes sure a shorter document does not leave the end of a longer earlier one in
        // the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    // Snapshot frames the rig received from arrival `since` on, as "LINE/ID".
    QStringList snapshotTargets(std::size_t since) const
    {
        // `since` is an index into `rig.received()`, so a test counts only the snapshots sent
        // after the mark it took before a run.
        QStringList out;
        for (std::size_t i = since; i < rig.received().size(); ++i) {
            const Bytes f = bytesOf(rig.received()[i].frame);
            // The addresses come out in the order the frames reached the rig, so a test can check
            // which cabinet got its snapshot first.
            if (frameCommand(f) == CmdSnapshot)
                out << QStringLiteral("%1/%2").arg(frameLine(f)).arg(frameDevice(f));
        }
        return out;
    }
    // The recalls the rig received from `since` on, addressed to (line, id).
    int recallsTo(std::size_t since, int line, int id) const
    {
        int n = 0;
        for (std::size_t i = since; i < rig.received().size(); ++i) {
            const Bytes f = bytesOf(rig.received()[i].frame);
            // The bool adds as 0 or 1, counting each recall frame addressed to (line, id).
            n += frameCommand(f) == CmdRecall && frameLine(f) == line && frameDevice(f) == id;
        }
        return n;
    }

    // The rig stays up for the whole test, so every runCli in a test talks to the same cabinets
    // and what they took stays in them.
    LoopbackRig rig;
    QString connectArg;
    QTemporaryDir dir;
    QString layout;
};

} // namespace

TEST_F(CliTest, ListMatchesTheInstallationAndMarksTheSilentCabinetAbsent)
{
    // Exit code 1 is expected because the layout names a cabinet that never answers.
    const Result r = runCli({"list", "--connect", connectArg, "--expect", layout, "--json"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString(); // a cabinet is absent
    const QJsonArray cabinets = jsonOf(r)["cabinets"].toArray();
    // One entry per cabinet of the installation, compared in the installation's order through
    // `index`.
    ASSERT_EQ(cabinets.size(), qsizetype(rig->installation().cabinets().size()));
    int index = 0;
    for (const auto &c : rig->installation().cabinets()) {
        const QJsonObject o = cabinets[index++].toObject();
        SCOPED_TRACE(c->name);
        EXPECT_EQ(o["line"].toInt(), c->line);
        EXPECT_EQ(o["id"].toInt(), c->id);
        EXPECT_EQ(o["name"].toString().toStdString(), c->name);
        // Group 0 prints as "-", and groups from 1 up as letters: group 2 gives 'A' + 2 - 1, that
        // is "B".
        EXPECT_EQ(o["group"].toString(), c->group ? QString(QChar('A' + c->group - 1)) : "-");
        EXPECT_EQ(o["present"].toBool(), !c->silent);
        if (c->silent) {
            // An absent cabinet gives null for its readings rather than a made-up value.
            EXPECT_TRUE(o["mute"].isNull()) << "an absent cabinet's mute is unknown";
            EXPECT_TRUE(o["temperatureC"].isNull());
            continue;
        }
        EXPECT_EQ(o["badRom"].toBool(), c->badRom != 0);
        EXPECT_EQ(o["version"].toString().toStdString(), c->secondText); // as the panel shows it
        // Only 2/4 reports firmware 118; the update tests that ask for cabinets older than 1.19
        // find just that cabinet.
        EXPECT_EQ(o["firmware"].toString(), c->line == 2 && c->id == 4 ? "118" : "119");
        // The temperature code maps to degrees as code × 5 − 5; for example code 17 reads as 80
        // °C, the value the events test below expects.
        EXPECT_EQ(o["temperatureC"].toInt(), c->temperatureCode * 5 - 5);
    }
}

TEST_F(CliTest, WatchPrintsAScriptedExchangeInWords)
{
    // The frame is built field by field and sealed before its bytes are written, so the script
    // carries a frame the tool accepts.
    EQParameter eq;
    eq.setLineAddress(0x20);
    eq.setDeviceId(3);
    eq.setBand(4);
    eq.setType(1);
    eq.setFrequency(1200);
    eq.setQIndex(29);
    eq.setGainIndex(30);
    eq.setGroup(2);
    eq.seal();
    QFile script(dir.filePath("script.txt"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // A line starting with '#' sends nothing: the run below prints only two lines, one frame out
    // and one in.
    script.write("# band 4 of cabinet 2/3\n");
    // The script takes one frame per line, written as hexadecimal bytes separated by spaces.
    script.write(
        QByteArray(reinterpret_cast<const char *>(eq.data()), eq.length()).toHex(' ') + "\n");
    script.close();

    // "--frames 1" ends the run after one reply; "--seconds 120" is only an upper bound, so the
    // test normally ends as soon as the echo comes back.
    const Result r = runCli({"watch", "--connect", connectArg, "--send", script.fileName(),
        "--frames", "1", "--seconds", "120"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << r.out.toStdString();
    // The gain index steps 0.5 dB from 24 at 0 dB, so index 30 reads +3.0 dB; type 1 reads "Peak"
    // and group 2 reads "B".
    const QString text = "2/3 EQ band 4: 1200 Hz, +3.0 dB, Q 2.10, Peak, group B";
    // Each printed line starts with the time as HH:MM:SS.mmm, then "->" for a frame sent.
    EXPECT_TRUE(lines[0].contains(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d -> ")));
    EXPECT_TRUE(lines[0].endsWith(text)) << lines[0].toStdString();
    // " <- " marks the frame received, here the echo of the band just sent.
    EXPECT_TRUE(lines[1].contains(" <- " + text)) << lines[1].toStdString();
    // band(0, 4) is channel 0, band 4, the band the frame named; the new frequency shows the rig
    // applied the frame and did not only echo it.
    EXPECT_EQ(cabinet(2, 3).user->eq.band(0, 4).frequency, 1200); // the rig took it

    // A script line with a wrong checksum is refused and nothing is sent.
    script.open(QIODevice::WriteOnly);
    script.write("01 20 03 00 0E 00 02 10 02 00 12 03 00 40\n");
    script.close();
    // Taking the count before the run lets the test show that a refused script sends no frame at
    // all.
    const std::size_t before = rig.received().size();
    const Result bad = runCli({"watch", "--connect", connectArg, "--send", script.fileName()});
    // Exit code 2 is what the tests expect when the tool refuses its input before using the link.
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("checksum should be 6D")) << bad.err.toStdString();
    EXPECT_EQ(rig.received().size(), before);
}

TEST_F(CliTest, BackupChangeRestoreBringsEverySettingBack)
{
    const QString backup = dir.filePath("backup");
    // With a name without .LShow the backup is a folder: one settings file per group or ungrouped
    // cabinet, the panel file and a manifest.
    const Result saved = runCli({"backup", backup, "--connect", connectArg, "--expect", layout});
    EXPECT_EQ(saved.code, 1) << saved.err.toStdString(); // the silent cabinet is missing
    const QJsonObject manifest = [&] {
        QFile f(QDir(backup).filePath("manifest.json"));
        f.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(f.readAll()).object();
    }();
    // Cabinets are named "LINE/ID"; 3/3 is the cabinet of the layout that never answers.
    EXPECT_EQ(manifest["missing"].toArray(), QJsonArray {"3/3"});
    EXPECT_EQ(manifest["cabinets"].toArray().size(), 16);
    // A grouped cabinet's settings are saved once per line and group, as "lineN-groupX", and an
    // ungrouped one by its ID, as "lineN-idM".
    for (const QString name : {"line1-groupA.LUse", "line1-id4.LUse", "line1-id5.LUse",
             "line2-groupB.LUse", "line3-groupC.LUse", "installation.LPan"})
        EXPECT_TRUE(QFile::exists(QDir(backup).filePath(name))) << name.toStdString();

    // Change the cabinets that restore writes to: the highest ID of each group on its line
    // and the cabinets without a group.
    const std::pair<int, int> targets[] = {{1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}, {3, 2}};
    std::map<std::pair<int, int>, std::string> before;
    for (const auto &[line, id] : targets) {
        // Six kinds of setting are changed so that a restore that skipped any one of them would
        // leave a difference in settingsOf.
        rig::Cabinet &c = cabinet(line, id);
        before[{line, id}] = settingsOf(c);
        c.user->gain.setGain(0, 20 + id);
        c.user->delay.setDelay(0, 1000 * line);
        c.user->eq.setFrequency(0, 2, 3000);
        c.user->eq.setGainIndex(0, 2, 40);
        c.user->xover.setTypeIndex(0, 0, 8);
        c.user->invert.setPolarity(0, 1);
        // Without a change the restore below could pass while sending nothing.
        ASSERT_NE(settingsOf(c), (before[{line, id}]));
    }
    const Result restored = runCli({"restore", backup, "--connect", connectArg});
    EXPECT_EQ(restored.code, 0) << restored.out.toStdString() << restored.err.toStdString();
    // One "verified" line for each of the seven targets.
    EXPECT_EQ(restored.out.count(": verified\n"), 7) << restored.out.toStdString();
    for (const auto &[line, id] : targets)
        EXPECT_EQ(settingsOf(cabinet(line, id)), (before[{line, id}])) << line << "/" << id;
    // Group settings went to the highest ID of the group only.
    for (int id = 0; id < 3; ++id) {
        const std::vector<int> sent = commandsTo(1, id);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), int(CmdSnapshot)), 0) << "1/" << id;
    }
}

TEST_F(CliTest, AShowFindsTheOneChangedFieldAndRestoreSendsItsGroupOnce)
{
    // The whole scenario runs once with prompt answers and once with answers 25 ms late; the fault
    // stays set until the next pass sets it again.
    for (const int delayMs : {0, 25}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        // backupShow writes the same venue.LShow each pass, so the second pass starts from the rig
        // as the first pass left it.
        const QString show = backupShow();
        const QJsonObject saved = jsonFile(show);
        ASSERT_EQ(saved["cabinets"].toArray().size(), 15) << "3/3 never answers";
        for (const QJsonValue &c : saved["cabinets"].toArray())
            EXPECT_TRUE(c.toObject().contains("settings"));
        // A show compared with the rig it was just taken from gives exit code 0.
        EXPECT_EQ(runCli({"diff", show, "--connect", connectArg}).code, 0);

        // 1/1 and 1/3 are both in group A; at the rig 1/1 now holds something else.
        cabinet(1, 1).user->eq.setGainIndex(0, 2, 40);
        // Gain index 40 is 16 steps of 0.5 dB above 24, hence the "+8.0 dB" reported for the
        // cabinet.
        const Result diff = runCli({"diff", show, "--connect", connectArg});
        EXPECT_EQ(diff.code, 1) << diff.err.toStdString();
        // The text also shows that 1/2 is listed right after 1/1, in line and ID order.
        EXPECT_TRUE(diff.out.contains(
            "1/1 \"Main L 5\": differs\n    EQ 3 gain: show +0.0 dB, cabinet +8.0 dB\n1/2"))
            << diff.out.toStdString();
        EXPECT_EQ(diff.out.count(": differs"), 1);
        // 1 differing and 14 equal make the 15 cabinets the show holds.
        EXPECT_EQ(diff.out.count(": same"), 14);
        // It no longer holds what the rest of its group holds either.
        EXPECT_TRUE(diff.out.endsWith("\nGroup A: 1/1 differs from 1/0, 1/2, 1/3 in EQ 3 gain\n"))
            << diff.out.toStdString();
        const QJsonObject json = jsonOf(runCli({"diff", show, "--connect", connectArg, "--json"}));
        EXPECT_FALSE(json["equal"].toBool());
        const QJsonArray groups = json["groups"].toArray();
        ASSERT_EQ(groups.size(), 1);
        EXPECT_EQ(groups[0]["address"].toString(), "1/1");
        EXPECT_EQ(groups[0]["differsFrom"].toArray(), (QJsonArray {"1/0", "1/2", "1/3"}));
        // The JSON field counts bands from zero, eq[2], where the text says "EQ 3".
        EXPECT_EQ(groups[0]["differences"][0]["field"].toString(), "eq[2].gain_db");
        const QJsonArray cabinets = json["cabinets"].toArray();
        QStringList differing;
        for (const QJsonValue &c : cabinets)
            if (c["status"].toString() != "same")
                differing << c["address"].toString() + " " + c["status"].toString() + " "
                        + c["differences"][0]["field"].toString();
        EXPECT_EQ(differing, QStringList {"1/1 differs eq[2].gain_db"});

        // Everything received from here on belongs to this restore.
        const std::size_t mark = rig.received().size();
        const Result restored = runCli({"restore", show, "--connect", connectArg});
        EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
        // An empty standard error shows this restore raised no warning.
        EXPECT_TRUE(restored.err.isEmpty()) << restored.err.toStdString();
        EXPECT_TRUE(restored.out.contains("1/1 \"Main L 5\": verified\n"))
            << restored.out.toStdString();
        // One snapshot for group A, to its highest cabinet; each of its cabinets read back.
        EXPECT_EQ(restored.out.count(": verified"), 4);
        EXPECT_EQ(restored.out.count(": unchanged"), 11);
        // The group gets one snapshot, sent to its highest ID, 1/3.
        EXPECT_EQ(snapshotTargets(mark), QStringList {"1/3"});
        // Two recalls per group A cabinet: one read before sending and one read back after.
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(recallsTo(mark, 1, id), 2) << id;
        // Index 24 is 0 dB, the value the show holds for band 3.
        EXPECT_EQ(cabinet(1, 1).user->eq.band(0, 2).gainIndex, 24);
        EXPECT_EQ(runCli({"diff", show, "--connect", connectArg}).code, 0);

        // 1/1's entry edited by hand, and 1/2 ignores group frames: restore names 1/1 before
        // sending, gives the group its settings and 1/2 a snapshot of its own.
        const QString edited = dir.filePath("edited.LShow");
        // The path walks the JSON: entry 1 of "cabinets", its settings, EQ band 2 and its gain in
        // dB, set here to 6.
        writeJson(edited, jsonWith(saved, "cabinets.1.settings.eq.2.gain_db", 6));
        for (int id = 0; id < 4; ++id)
            cabinet(1, id).user->eq.setGainIndex(0, 2, 30);
        // Set only around this one run and cleared right after it, so the next pass and later
        // restores see a cabinet that takes group frames.
        cabinet(1, 2).ignoresGroup = true;
        const std::size_t before = rig.received().size();
        const Result mended = runCli({"restore", edited, "--connect", connectArg});
        cabinet(1, 2).ignoresGroup = false;
        EXPECT_EQ(mended.code, 0) << mended.out.toStdString() << mended.err.toStdString();
        // The conflict is printed before anything is sent.
        EXPECT_TRUE(mended.out.startsWith("Group A: the show holds other settings for 1/1 than "
                                          "for its group, in EQ 3 gain\nSend gives"))
            << mended.out.toStdString();
        EXPECT_TRUE(mended.out.contains("1/1 \"Main L 5\": verified (compared with the show's "
                                        "settings of group A, not its own entry)\n"))
            << mended.out.toStdString();
        EXPECT_EQ(mended.out.count(": verified"), 4);
        // First the group snapshot to 1/3, then one addressed to 1/2 alone, since 1/2 ignored the
        // group frame.
        EXPECT_EQ(snapshotTargets(before), (QStringList {"1/3", "1/2"}));
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(cabinet(1, id).user->eq.band(0, 2).gainIndex, 24) << id;
        const QJsonObject dry
            = jsonOf(runCli({"restore", edited, "--connect", connectArg, "--json", "--dry-run"}));
        ASSERT_EQ(dry["groups"].toArray().size(), 1);
        EXPECT_EQ(dry["groups"][0]["address"].toString(), "1/1");
    }
}

TEST_F(CliTest, ADamagedOrTruncatedShowIsRefusedAndNothingIsSent)
{
    const QString show = backupShow();
    const QJsonObject good = jsonFile(show);
    // With the rig different from the show, a restore would have something to send, so "nothing
    // was sent" below shows a refusal.
    cabinet(1, 4).user->gain.setGain(0, 30);
    const struct
    {
        QByteArray bytes;
        QString fault;
    } damaged[] = {
        {QJsonDocument(jsonWith(good, "cabinets.2.settings.eq.1.gain_db", 20)).toJson(),
            "$.cabinets[2].settings.eq[1].gain_db: out of range -12..12"},
        {QJsonDocument(jsonWith(good, "cabinets.4.settings.low_pass.type", "BW7")).toJson(),
            "$.cabinets[4].settings.low_pass.type: \"BW7\" is not one of Bypass"},
        {fileBytes(show).left(fileBytes(show).size() / 2), "$: not a show file"},
    };
    // Each case overwrites the show file with its damaged bytes and then expects both commands to
    // refuse it.
    for (const auto &d : damaged) {
        QFile f(show);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d.bytes);
        f.close();
        const std::size_t before = rig.received().size();
        for (const char *command : {"restore", "diff"}) {
            const Result r = runCli({command, show, "--connect", connectArg});
            EXPECT_EQ(r.code, 2) << command;
            // The message is the file path, then a path into the JSON ("$" for the whole document)
            // and the fault found there.
            EXPECT_TRUE(r.err.contains(show + ": " + d.fault)) << r.err.toStdString();
        }
        EXPECT_EQ(rig.received().size(), before) << "nothing was sent";
        // Export is refused too (code 2), and the output folder is not created.
        const Result exported = runCli({"export", show, dir.filePath("out")});
        EXPECT_EQ(exported.code, 2);
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("out")));
    }
}

TEST_F(CliTest, ASendToACabinetThatSwallowsEchoesReportsItFailed)
{
    cabinet(2, 3).group = 10; // meant alone: a group of its own
    const QString show = backupShow();
    cabinet(2, 3).user->gain.setGain(0, 40);
    // With swallowEchoes set, no echo of the settings comes back from 2/3, which is the reason the
    // JSON gives below.
    cabinet(2, 3).swallowEchoes = true;
    const Result r
        = runCli({"restore", show, "--connect", connectArg, "--timeout-ms", "300", "--json"});
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    QStringList failed;
    for (const QJsonValue &c : jsonOf(r)["cabinets"].toArray())
        if (c["status"].toString() != "unchanged")
            failed << c["address"].toString() + ": " + c["status"].toString() + " ("
                    + c["reason"].toString() + ")";
    EXPECT_EQ(failed, QStringList {"2/3: no answer (no echo of the settings)"});
    // Exactly one snapshot went out: the tool reports the failure and does not send it again.
    EXPECT_EQ(rig.count(CmdSnapshot), 1);
}

TEST_F(CliTest, RestoreWritesOnlyToCabinetsTheShowNamesAndTheOnesAskedFor)
{
    const QString show = backupShow();
    // The show leaves 2/5 out; 1/4, 1/5 and 2/5 differ at the rig.
    QJsonObject o = jsonFile(show);
    // The array is edited as a copy and written back into the object afterwards.
    QJsonArray cabinets = o["cabinets"].toArray();
    for (qsizetype i = 0; i < cabinets.size(); ++i)
        if (cabinets[i].toObject()["line"].toInt() == 2
            && cabinets[i].toObject()["id"].toInt() == 5)
            cabinets.removeAt(i--);
    o["cabinets"] = cabinets;
    writeJson(show, o);
    // The delay counts steps; the dry run below shows 500 steps as 10.4000 ms, that is 0.0208 ms a
    // step.
    for (const auto &[line, id] : {std::pair(1, 4), std::pair(1, 5), std::pair(2, 5)})
        cabinet(line, id).user->delay.setDelay(0, 500);

    const Result diff = runCli({"diff", show, "--connect", connectArg});
    EXPECT_EQ(diff.code, 1);
    // A cabinet the rig has and the show lacks is named and makes diff exit with 1.
    EXPECT_TRUE(diff.out.contains("2/5 \"Main R top\": not in the show")) << diff.out.toStdString();

    std::size_t mark = rig.received().size();
    const Result dry = runCli({"restore", show, "--connect", connectArg, "--dry-run"});
    EXPECT_EQ(dry.code, 0) << dry.err.toStdString();
    EXPECT_TRUE(
        dry.out.contains("1/4 \"Main L 2\": would send\n    Delay: show 0.0000 ms (0 steps), "
                         "cabinet 10.4000 ms (500 steps)"))
        << dry.out.toStdString();
    // "would send" is printed, but no snapshot reaches the rig.
    EXPECT_TRUE(snapshotTargets(mark).isEmpty());

    const Result only = runCli({"restore", show, "--connect", connectArg, "--only", "1/4"});
    EXPECT_EQ(only.code, 0) << only.err.toStdString();
    // `mark` was taken before the dry run, which sent no snapshot, so only the "--only" run's
    // snapshot is counted.
    EXPECT_EQ(snapshotTargets(mark), QStringList {"1/4"});
    // 1/5 still differs, since "--only" kept the restore to 1/4.
    EXPECT_EQ(cabinet(1, 5).user->delay.delay(0), 500);

    const Result notInShow = runCli({"restore", show, "--connect", connectArg, "--only", "2/5"});
    // Asking for a cabinet the show does not hold is a usage error, code 2.
    EXPECT_EQ(notInShow.code, 2);
    EXPECT_TRUE(notInShow.err.contains("2/5 is not in")) << notInShow.err.toStdString();

    mark = rig.received().size();
    EXPECT_EQ(runCli({"restore", show, "--connect", connectArg}).code, 0);
    // 1/4 was restored already, so only 1/5 gets a snapshot now, and 2/5, absent from the show,
    // gets nothing.
    EXPECT_EQ(snapshotTargets(mark), QStringList {"1/5"});
    EXPECT_EQ(cabinet(2, 5).user->delay.delay(0), 500) << "2/5 got nothing";
}

TEST_F(CliTest, FactoryAndGroupDifferencesAreFoundAndSentBehindThePassword)
{
    QTemporaryDir config;
    // The password store and the tool look for their settings under XDG_CONFIG_HOME, so both use
    // the temporary folder here and not the user's own configuration.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ASSERT_TRUE(factory::FactoryPasswordStore().set("246810"));
    const QString show = dir.filePath("factory.LShow");
    const QStringList args {show, "--factory", "--connect", connectArg};
    // The password goes in on the tool's standard input, ending with a newline.
    const Result saved = runCli(QStringList {"backup"} + args, "246810\n");
    ASSERT_EQ(saved.code, 0) << saved.err.toStdString();
    // With --factory each cabinet's entry in the show holds a "factory" section next to its user
    // settings.
    EXPECT_TRUE(jsonFile(show)["cabinets"][0].toObject().contains("factory"));

    cabinet(2, 4).factory->gain.setGain(0, 30);
    // Group 2 prints as "B"; the show holds 1/4 without a group.
    cabinet(1, 4).group = 2; // 1/4 had no group
    const Result diff = runCli(QStringList {"diff"} + args, "246810\n");
    EXPECT_EQ(diff.code, 1);
    EXPECT_TRUE(diff.out.contains(
        "2/4 \"Main R 2\": differs\n    Factory LPF gain: show +0.0 dB, cabinet -45.5 dB\n"))
        << diff.out.toStdString();
    EXPECT_TRUE(diff.out.contains("1/4 \"Main L 2\": differs\n    Group: show none, cabinet B\n"))
        << diff.out.toStdString();

    const std::size_t mark = rig.received().size();
    const Result restored = runCli(QStringList {"restore"} + args, "246810\n");
    EXPECT_EQ(restored.code, 0) << restored.out.toStdString() << restored.err.toStdString();
    // Two cabinets are verified: 2/4 for its factory settings and 1/4 for its group.
    EXPECT_EQ(restored.out.count(": verified"), 2) << restored.out.toStdString();
    // Only 1/4 gets a user snapshot, which takes its group back; 2/4's factory settings go in a
    // factory snapshot of their own.
    EXPECT_EQ(snapshotTargets(mark), QStringList {"1/4"});
    QStringList factoryTargets;
    for (std::size_t i = mark; i < rig.received().size(); ++i) {
        const Bytes f = bytesOf(rig.received()[i].frame);
        if (frameCommand(f) == factory::FCmdSnapshot)
            factoryTargets << QStringLiteral("%1/%2").arg(frameLine(f)).arg(frameDevice(f));
    }
    EXPECT_EQ(factoryTargets, QStringList {"2/4"});
    // kFactoryZeroGainStep is the step the show holds, printed as "+0.0 dB".
    EXPECT_EQ(cabinet(2, 4).factory->gain.gain(0), factory::kFactoryZeroGainStep);
    EXPECT_EQ(cabinet(1, 4).group, 0);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(CliTest, ExportWritesTheFilesTheEditorsLoadWholeOrNotAtAll)
{
    const QString show = backupShow();
    const QString folder = dir.filePath("files");
    const Result r = runCli({"export", show, folder});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    PresetParameter groupA;
    // 79 is the length of the settings frame read from the file.
    ASSERT_EQ(readUserFile(QDir(folder).filePath("line1-groupA.LUse"), groupA), 79);
    PresetParameter expected;
    fillSnapshot(expected, *cabinet(1, 3).user);
    // Bytes 11 to 75, the settings payload, must equal 1/3's; the header bytes are left out of the
    // comparison.
    EXPECT_TRUE(std::equal(groupA.data() + 11, groupA.data() + 76, expected.data() + 11));
    EXPECT_EQ(groupA.deviceId(), 3) << "from the cabinet a group copy writes to";
    Load_AllParameter panel;
    ASSERT_GT(readPanelFile(QDir(folder).filePath("installation.LPan"), panel), 0);
    EXPECT_EQ(panel.name(2, 3), " Main R 3");
    // The manifest records which show file the folder came from.
    EXPECT_EQ(jsonFile(QDir(folder).filePath("manifest.json"))["show"].toString(), show);

    // The folder restores as a backup folder does.
    cabinet(1, 3).user->gain.setGain(0, 12);
    EXPECT_EQ(runCli({"restore", folder, "--connect", connectArg}).code, 0);
    // Step 61 is 0 dB, the gain the show holds.
    EXPECT_EQ(cabinet(1, 3).user->gain.gain(0), 61);

    FullDisk disk;
    // fill() leaves no space, so any file the export writes fails part way.
    disk.fill();
    const Result full = runCli({"export", show, disk.filePath("files")});
    EXPECT_EQ(full.code, 1);
    EXPECT_TRUE(full.err.contains("nothing was saved")) << full.err.toStdString();
    // Not a single file, even a partial one, is left on the full disk.
    EXPECT_TRUE(disk.files().isEmpty()) << disk.files().join(", ").toStdString();
}

// A cabinet that echoes the settings sent but keeps another gain is found by the read-back:
// the restore of a backup folder reports it differs, with the field, and fails.
TEST_F(CliTest, RestoreOfAFolderReadsEachCabinetBackAfterTheEcho)
{
    const QString backup = dir.filePath("backup");
    const Result saved = runCli({"backup", backup, "--connect", connectArg, "--expect", layout});
    ASSERT_EQ(saved.code, 1) << saved.err.toStdString(); // 3/3 never answers
    const Result show = runCli(
        {"backup", dir.filePath("venue.LShow"), "--connect", connectArg, "--expect", layout});
    // The silent 3/3 is the one of the 16 cabinets that could not be saved.
    EXPECT_TRUE(show.out.contains("Saved 15 of 16 cabinets in ")) << show.out.toStdString();
    for (const int delayMs : {0, 25}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        // With keepsGain set, 1/3 echoes what it is sent but keeps its own gain, so only the
        // read-back can find the difference.
        cabinet(1, 3).keepsGain = true;
        cabinet(1, 3).user->gain.setGain(0, 50); // -11 dB; the backup holds 0 dB
        // 1/4 also differs, so one write succeeds and one fails in the same run.
        cabinet(1, 4).user->delay.setDelay(0, 500);
        const std::size_t mark = rig.received().size();
        const Result r = runCli({"restore", backup, "--connect", connectArg});
        EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
        // Each write is named by its file and what it is for, then "->" and the cabinet written
        // to.
        EXPECT_TRUE(r.out.contains("line1-groupA.LUse (line 1 group A) -> 1/3: differs\n"
                                   "    gain_db: sent 0, cabinet -11\n"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("line1-id4.LUse (cabinet 1/4) -> 1/4: verified\n"))
            << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("line1-id5.LUse (cabinet 1/5) -> 1/5: unchanged\n"))
            << r.out.toStdString();
        // 1/5 was already equal to its file, so it got no snapshot.
        EXPECT_EQ(snapshotTargets(mark), (QStringList {"1/3", "1/4"}));
        EXPECT_EQ(cabinet(1, 4).user->delay.delay(0), 0);

        // The second restore again finds 1/3 differing, since it still keeps its gain, while 1/4
        // is now unchanged.
        const QJsonArray writes
            = jsonOf(runCli({"restore", backup, "--connect", connectArg, "--json"}))["writes"]
                  .toArray();
        QStringList differing;
        for (const QJsonValue &w : writes)
            for (const QJsonValue &d : w["differences"].toArray())
                differing << w["to"].toString() + " " + d["field"].toString() + " "
                        + d["sent"].toString() + " " + d["cabinet"].toString();
        // "sent" and "cabinet" are the values in dB: step 61 is 0 and step 50 is −11.
        EXPECT_EQ(differing, QStringList {"1/3 gain_db 0 -11"});
    }
}

// A group's file goes to the group's highest cabinet and every cabinet of the group is read
// back: one that ignores group frames gets the settings addressed to it, one that keeps its
// own gain fails the write.
TEST_F(CliTest, RestoreOfAFolderReadsBackEveryCabinetOfAGroup)
{
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    // Every group A cabinet is set away from the backup's gain, so each of them needs the settings
    // again.
    for (int id = 0; id < 4; ++id)
        cabinet(1, id).user->gain.setGain(0, 40);
    // 1/1 drops group frames and 1/2 keeps its gain: the first must be fixed by an addressed
    // snapshot, the second still fails.
    cabinet(1, 1).ignoresGroup = true;
    cabinet(1, 2).keepsGain = true;
    const std::size_t mark = rig.received().size();
    const Result r = runCli({"restore", backup, "--connect", connectArg});
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    // The group's line reports each cabinet that failed after 1/3's "verified".
    EXPECT_TRUE(
        r.out.contains("line1-groupA.LUse (line 1 group A) -> 1/3: verified; 1/2: differs\n"))
        << r.out.toStdString();
    // After the group's snapshot to 1/3, 1/1 and 1/2 still differ, so each gets a snapshot of its
    // own.
    EXPECT_EQ(snapshotTargets(mark), (QStringList {"1/3", "1/1", "1/2"}));
    // Read before, after the group's snapshot and after the two addressed ones.
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(recallsTo(mark, 1, id), 3) << id;
    // 1/2 is left out, since it keeps its gain.
    for (const int id : {0, 1, 3})
        EXPECT_EQ(cabinet(1, id).user->gain.gain(0), 61) << id;
}

TEST_F(CliTest, RestoreRefusesADamagedBackupBeforeSendingAnything)
{
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    // The good bytes of every file, used to rebuild the folder before each damaged case.
    const auto good = treeOf(backup);
    const QString manifest = QDir(backup).filePath("manifest.json");
    const QJsonObject listed = jsonFile(manifest);
    QJsonArray twice = listed["files"].toArray();
    // The third file entry appears twice in this copy of the manifest.
    twice.append(twice[2]);
    const struct
    {
        QString file;
        QByteArray bytes;
        QString fault;
    } damaged[] = {
        // The signature no longer reads "Line Array File".
        {"line1-groupA.LUse", QByteArray(good.at("line1-groupA.LUse")).replace(80, 4, "Lime"),
            "line1-groupA.LUse is missing or damaged"},
        {"installation.LPan", good.at("installation.LPan").left(3000),
            "installation.LPan is missing or damaged"},
        {"manifest.json", QJsonDocument(jsonWith(listed, "files", twice)).toJson(),
            "manifest.json lists " + twice[2].toObject()["file"].toString() + " twice"},
    };
    for (const auto &d : damaged) {
        // Every file is rewritten from its good bytes first, so only this case's damage is in the
        // folder and the one before is undone.
        for (const auto &[name, bytes] : good) {
            QFile f(QDir(backup).filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(name == d.file ? d.bytes : bytes);
        }
        const std::size_t before = rig.received().size();
        const Result r = runCli({"restore", backup, "--connect", connectArg});
        EXPECT_EQ(r.code, 2) << d.file.toStdString();
        EXPECT_TRUE(r.err.contains(d.fault)) << r.err.toStdString();
        // The folder is checked as a whole before any frame is sent, so a damaged file refuses the
        // whole restore.
        EXPECT_EQ(rig.received().size(), before) << "nothing reached the rig";
    }

    // A path that does not exist is refused as not a backup folder, with code 2.
    const Result noBackup = runCli({"restore", dir.filePath("nowhere"), "--connect", connectArg});
    EXPECT_EQ(noBackup.code, 2);
    EXPECT_TRUE(noBackup.err.contains("not a backup folder"));
}

TEST_F(CliTest, BackupOntoAFullDiskLeavesNoFileBehind)
{
    FullDisk disk;
    disk.fill();
    const Result r = runCli({"backup", disk.filePath("backup"), "--connect", connectArg});
    // Any non-zero code is accepted; the test checks the message and what is left on the disk.
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains("cannot write")) << r.err.toStdString();
    EXPECT_TRUE(disk.files().isEmpty()) << disk.files().join(", ").toStdString();
    // The backup folder itself is not left behind either.
    EXPECT_FALSE(QFileInfo::exists(disk.filePath("backup")));
}

TEST_F(CliTest, ShowDescribesEveryFileKindAndRefusesDamagedOnes)
{
    PresetParameter settings;
    ProcessorSet p;
    // Only EQ band 4 of channel 0 moves away from its defaults, so the line expected from show is
    // known.
    p.eq.setFrequency(0, 4, 1200);
    p.eq.setGainIndex(0, 4, 30);
    fillSnapshot(settings, p);
    ASSERT_GT(writeUserFile(dir.filePath("a.LUse"), settings), 0);
    factory::FPresetParameter fac;
    factory::captureFactorySnapshot(fac, factory::FactoryProcessorSet());
    // A factory file of a default factory set, written and then described.
    ASSERT_GT(factory::FactoryFileOperator::write(dir.filePath("a.LFac"), fac), 0);

    const struct
    {
        QString file;
        QString line;
    } good[] = {
        {dir.filePath("a.LUse"), "  EQ band 5: 1200 Hz, +3.0 dB, Q 3.00, Peak\n"}, // numbered 1..8
        {dir.filePath("a.LFac"),
            "  HPF limiter: threshold +0.0 dB, ratio 1.00, attack 10ms, decay 20ms\n"},
        {layout, "    1/5 \"Main L top\" LAC-1 1., group -, sound on, picture 1\n"},
    };
    for (const auto &g : good) {
        const Result r = runCli({"show", g.file});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(g.line)) << r.out.toStdString();
    }

    QFile::copy(dir.filePath("a.LUse"), dir.filePath("cut.LUse"));
    // 60 bytes, fewer than the 79-byte frame, so reading stops at the signature.
    QFile(dir.filePath("cut.LUse")).resize(60);
    QFile::copy(dir.filePath("a.LFac"), dir.filePath("bad.LFac"));
    // The copy is opened read-write so that one byte can be overwritten in place.
    QFile badHeader(dir.filePath("bad.LFac"));
    badHeader.open(QIODevice::ReadWrite);
    badHeader.seek(10);
    badHeader.write("\x05", 1); // command 5 where the snapshot's 28 belongs
    badHeader.close();
    const struct
    {
        QString file;
        QString reason;
    } bad[] = {
        {dir.filePath("cut.LUse"), "damaged settings file: the signature"},
        {dir.filePath("bad.LFac"), "damaged factory file: the stored frame"},
        {dir.filePath("expected.LPan") + ".none", "cannot read"},
        {QStringLiteral(COLONNADE_CLI), "not a Colonnade file"},
    };
    for (const auto &b : bad) {
        const Result r = runCli({"show", b.file});
        // Every refusal here gives code 2, whatever its reason.
        EXPECT_EQ(r.code, 2);
        EXPECT_TRUE(r.err.contains(b.reason)) << r.err.toStdString();
    }
}

TEST_F(CliTest, UnreachableHostsAndBadArgumentsSayWhy)
{
    // Listening and then closing leaves a port nothing listens on, so connecting to it is refused
    // at once.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const quint16 port = closed.serverPort();
    closed.close();
    const struct
    {
        QStringList args;
        int code;
        QString message;
    } cases[] = {
        {{"list", "--connect", QStringLiteral("127.0.0.1:%1").arg(port)}, 3, "cannot connect"},
        {{"list"}, 2, "--connect HOST[:PORT] is needed"},
        {{"list", "--connect", "127.0.0.1:99999"}, 2, "port must be a number"},
        {{"watch", "--connect", connectArg, "--poll", "5/1"}, 2, "no cabinet address"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"list", "--bogus"}, 2, "Unknown option"},
    };
    for (const auto &c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // None of the cases reached the rig; even the watch case, which had a real address, was
    // refused over its "--poll" value first.
    EXPECT_EQ(rig.received().size(), 0u);
    for (const char *command :
        {"scan", "list", "watch", "backup", "diff", "restore", "export", "update", "show", "eq"}) {
        const Result r = runCli({command, "--help"});
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: colonnade-cli ") + command)) << command;
    }
}

TEST(CliScan, ListsTheRigOnce)
{
    QUdpSocket probe;
    // Binding to port 0 lets the system pick a free UDP port; the socket is closed so that the rig
    // can take it.
    ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
    const quint16 port = probe.localPort();
    probe.close();
    rig::RigOptions o = loopbackRigOptions();
    // Another loopback address than the tool's, so that the answer reaches the tool.
    o.host = QHostAddress(QStringLiteral("127.0.0.2"));
    o.discoveryPort = port;
    // A second rig of its own with the demo installation, since this test has no fixture.
    rig::RigServer server(rig::Installation::demo(), o);
    ASSERT_TRUE(server.start());
    const Result r = runCli(
        {"scan", "--target", QStringLiteral("127.0.0.2:%1").arg(port), "--seconds", "2", "--json"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // scan prints a JSON array, so jsonOf, which reads an object, is not used here.
    const QJsonArray found = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // Exactly one entry, so a rig that answers is not listed twice.
    ASSERT_EQ(found.size(), 1) << r.out.toStdString();
    EXPECT_EQ(found[0].toObject()["ip"].toString(), "127.0.0.2");
}

TEST_F(CliTest, UpdateOfTwoCabinetsLeavesBothImagesAtTheRig)
{
    // Each cabinet takes 100 ms to restart after its update.
    rig->peer().setRestartDelayMs(100);
    QByteArray image(2500, Qt::Uninitialized);
    // The bytes differ from place to place, so a segment in the wrong order or place would show in
    // the comparison.
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7 + i / 256);
    QFile file(dir.filePath("cabinet.LMCU"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(image);
    file.close();

    const Result r = runCli(
        {"update", "--connect", connectArg, "--target", "1/2,2/0", "--json", file.fileName()});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    QByteArray padded = image;
    // A cabinet image goes out in 1024-byte segments, the last padded with zeros: 2500 bytes take
    // 3 segments, that is 3072 bytes with 572 zeros after the image.
    padded.append(3 * 1024 - image.size(), '\0'); // 2500 bytes: 3 segments
    for (const auto &[line, id] : {std::pair {1, 2}, std::pair {2, 0}}) {
        // null when nothing was flashed to that cabinet, which the ASSERT catches.
        const Bytes *fw = rig->peer().flashed(line, id);
        ASSERT_TRUE(fw) << line << "/" << id;
        EXPECT_EQ(
            QByteArray(reinterpret_cast<const char *>(fw->data()), qsizetype(fw->size())), padded);
    }
    // Segments left the tool at least 100 ms apart, so each target's three segments span
    // at least two intervals at the rig (a loaded machine only delays arrivals).
    for (int line : {1, 2}) {
        std::vector<qint64> at;
        // Frames of command 240, counted three for each line as the segments of its update.
        for (const auto &a : rig.with(240))
            if (frameLine(bytesOf(a.frame)) == line)
                at.push_back(a.ms);
        ASSERT_EQ(at.size(), 3u);
        // Three segments at least 100 ms apart span at least 200 ms; 190 leaves 10 ms for timer
        // jitter.
        EXPECT_GE(at.back() - at.front(), 190);
    }
    EXPECT_EQ(rig.count(238), 2); // a start for each target, none for anyone else
    const QJsonArray targets = jsonOf(r)["targets"].toArray();
    ASSERT_EQ(targets.size(), 2);
    // Both targets report "updated" in the order they were named.
    EXPECT_TRUE(targets[0]["updated"].toBool());
    EXPECT_TRUE(targets[1]["updated"].toBool());
}

TEST_F(CliTest, StalledUpdateFailsAndLeavesWith224)
{
    // The rig stops answering after one segment, which the message below reports as "after 1 of 3
    // segments".
    rig->installation().faults.firmwareStallAfter = 1;
    QFile file(dir.filePath("cabinet.LMCU"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 3000 bytes take 3 segments of 1024.
    file.write(QByteArray(3000, 'x'));
    file.close();
    // One second without progress is taken as a stall.
    const Result r = runCli({"update", "--connect", connectArg, "--target", "1/1",
        "--stall-seconds", "1", file.fileName()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.contains("1/1: failed: nothing for 1 s after 1 of 3 segments"))
        << r.out.toStdString();
    const auto leaves = rig.with(224);
    ASSERT_FALSE(leaves.empty());
    // The last frame of command 224 is addressed to 1/1, the cabinet whose update stalled.
    EXPECT_EQ(frameLine(bytesOf(leaves.back().frame)), 1);
    EXPECT_EQ(frameDevice(bytesOf(leaves.back().frame)), 1);

    // Refusals before anything is sent: an empty file, an unknown target.
    const std::size_t before = rig.count(238) + rig.count(239);
    // Opening WriteOnly truncates the file, so it is now empty.
    file.open(QIODevice::WriteOnly);
    file.close();
    const Result empty
        = runCli({"update", "--connect", connectArg, "--target", "1/1", file.fileName()});
    EXPECT_EQ(empty.code, 2);
    EXPECT_TRUE(empty.err.contains("empty")) << empty.err.toStdString();
    file.open(QIODevice::WriteOnly);
    file.write("x");
    file.close();
    const Result unknown
        = runCli({"update", "--connect", connectArg, "--target", "4/11", file.fileName()});
    // An unknown target gives code 1, not 2: it is found only after the tool asked the rig which
    // cabinets answer.
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("no cabinet answers at 4/11")) << unknown.err.toStdString();
    EXPECT_EQ(std::size_t(rig.count(238) + rig.count(239)), before);
}

TEST_F(CliTest, FactorySettingsNeedThePasswordAndComeBack)
{
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ASSERT_TRUE(factory::FactoryPasswordStore().set("246810"));
    const QString backup = dir.filePath("backup");
    const QStringList args {"--factory", "--connect", connectArg};

    // A wrong password gives code 2; no frame is sent and no manifest written.
    const Result refused = runCli(QStringList {"backup", backup} + args, "135790\n");
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains("does not match")) << refused.err.toStdString();
    EXPECT_TRUE(rig.received().empty());
    EXPECT_FALSE(QFile::exists(backup + "/manifest.json"));

    const Result saved = runCli(QStringList {"backup", backup} + args, "246810\n");
    EXPECT_EQ(saved.code, 0) << saved.err.toStdString();
    // Factory settings go in a file of their own per cabinet, with the .LFac extension.
    EXPECT_TRUE(QFile::exists(backup + "/line2-id4.LFac"));
    auto factoryOf = [&](int line, int id) {
        factory::FPresetParameter s;
        factory::captureFactorySnapshot(s, *cabinet(line, id).factory);
        // The settings (bytes 11..143); byte 144 carries the group the paste is addressed with.
        return QByteArray(reinterpret_cast<const char *>(s.data()) + 11, 133).toHex().toStdString();
    };
    const std::string before = factoryOf(2, 4);
    cabinet(2, 4).factory->gain.setGain(0, 30);
    // Two factory settings change, gain and a limiter threshold, so the restore must send more
    // than one field back.
    cabinet(2, 4).factory->limiter.setThreshold(1, 10);
    ASSERT_NE(factoryOf(2, 4), before);

    const Result restored = runCli(QStringList {"restore", backup} + args, "246810\n");
    EXPECT_EQ(restored.code, 0) << restored.out.toStdString() << restored.err.toStdString();
    EXPECT_TRUE(restored.out.contains("line2-id4.LFac (factory of 2/4) -> 2/4: verified"))
        << restored.out.toStdString();
    // The factory payload is back byte for byte as it was before the change.
    EXPECT_EQ(factoryOf(2, 4), before);
    qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(CliTest, StoredFramesAreSealedAndAFlippedBitIsRefused)
{
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    // Every settings file the backup wrote, which the loop below checks.
    const QStringList written = QDir(backup).entryList({"*.LUse"});
    ASSERT_FALSE(written.isEmpty());
    for (const QString &name : written) {
        const QByteArray b = fileBytes(QDir(backup).filePath(name));
        // 95 bytes in each file, of which the first 79 are the stored frame checked here.
        ASSERT_EQ(b.size(), 95);
        EXPECT_TRUE(isSealed(ByteView(reinterpret_cast<const Byte *>(b.constData()), 79)))
            << name.toStdString();
    }
    factory::FPresetParameter fac;
    factory::captureFactorySnapshot(fac, factory::FactoryProcessorSet());
    fac.setByte(145, 0x5A); // a stale check byte in memory is sealed on the way out
    // 147 is the length the factory writer returns for the whole file, which the seal check below
    // covers.
    ASSERT_EQ(factory::FactoryFileOperator::write(dir.filePath("a.LFac"), fac), 147);
    const QByteArray facBytes = fileBytes(dir.filePath("a.LFac"));
    EXPECT_TRUE(isSealed(ByteView(reinterpret_cast<const Byte *>(facBytes.constData()), 147)));

    // One payload bit flipped: a 0 ms delay would read as 133.12 ms.
    const QString groupA = QDir(backup).filePath("line1-groupA.LUse");
    for (const QString &path : {groupA, dir.filePath("a.LFac")}) {
        QByteArray b = fileBytes(path);
        // Byte 12 is inside the payload; at 0.0208 ms a step, the 133.12 ms in the comment above
        // is 6400 steps, the delay the accepted restore sends below.
        b[12] = char(b[12] ^ 0x40);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(b);
        f.close();
        const Result shown = runCli({"show", path});
        // show exits with 1 and prints nothing on standard output for a file whose check byte does
        // not match.
        EXPECT_EQ(shown.code, 1) << path.toStdString();
        EXPECT_TRUE(shown.err.contains(path + ": the check byte does not match its contents"))
            << shown.err.toStdString();
        EXPECT_TRUE(shown.out.isEmpty());
        // "--accept-unsealed" lets show print the file anyway.
        EXPECT_EQ(runCli({"show", "--accept-unsealed", path}).code, 0);
    }
    const std::size_t before = rig.received().size();
    const Result refused = runCli({"restore", backup, "--connect", connectArg});
    // One damaged file stops the whole restore before anything is sent.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.err.contains("line1-groupA.LUse: the check byte does not match"))
        << refused.err.toStdString();
    EXPECT_EQ(rig.received().size(), before) << "nothing sent";

    const Result accepted
        = runCli({"restore", backup, "--connect", connectArg, "--accept-unsealed"});
    EXPECT_EQ(accepted.code, 0) << accepted.err.toStdString();
    // With "--accept-unsealed" the flipped value is sent as it reads.
    EXPECT_EQ(cabinet(1, 3).user->delay.delay(0), 6400) << "what was asked for went out";
}

TEST_F(CliTest, RestoreSendsStoredSettingsFittedAndAnUngroupedCabinetKeepsGroupZero)
{
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    // Precondition: 1/4 starts without a group.
    ASSERT_EQ(cabinet(1, 4).group, 0);
    // A sealed settings file whose every payload byte is out of range.
    PresetParameter wild;
    // Bytes 11 to 76 are the payload and the group byte; 255 is outside what any control takes.
    for (int i = 11; i <= 76; ++i)
        wild.setByte(i, 0xFF);
    const QString file = QDir(backup).filePath("line1-id4.LUse");
    // The file holds these bytes under a valid check byte, so the seal check lets it through.
    ASSERT_EQ(writeUserFile(file, wild), 79);

    const Result shown = runCli({"show", file, "--json"});
    // show prints such a file with code 0; its JSON is compared below with what restore sends.
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    const Result restored = runCli({"restore", backup, "--connect", connectArg});
    EXPECT_EQ(restored.code, 0) << restored.err.toStdString();
    const std::vector<Bytes> sent = snapshotsTo(1, 4);
    // One snapshot to 1/4, whose bytes are checked below.
    ASSERT_EQ(sent.size(), 1u);
    // Byte 76 carries the group: 0 here although the file held 255 there.
    EXPECT_EQ(sent[0][76], 0) << "the cabinet stays without a group";
    EXPECT_TRUE(isSealed(sent[0]));
    // What went out reads, setting by setting, as show prints the file (group apart).
    const QJsonObject printed = jsonOf(shown)["settings"].toObject();
    // Each setting of the frame sent, taken apart into labels and texts and compared with show's
    // JSON for the same label.
    for (const Setting &s : snapshotSettings(sent[0])) {
        if (s.label == "Group")
            continue;
        EXPECT_EQ(printed[QString::fromStdString(s.label)].toString().toStdString(), s.text)
            << s.label;
    }
    // Every value within what the controls take: the gain at its top, no 255 anywhere.
    EXPECT_EQ(sent[0][11], 61);
    for (std::size_t i = 11; i < 76; ++i)
        EXPECT_NE(sent[0][i], 0xFF) << "byte " << i;
}

TEST_F(CliTest, AFailedBackupLeavesThePreviousOneByteIdentical)
{
    // The previous backup, and a centre where nothing answers.
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    const auto before = treeOf(backup);
    const auto parentBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    // A TCP server that accepts the connection but never answers, so no cabinet answers the
    // backup.
    QTcpServer quiet;
    ASSERT_TRUE(quiet.listen(QHostAddress::LocalHost));
    const Result r = runCli({"backup", backup, "--connect",
        QStringLiteral("127.0.0.1:%1").arg(quiet.serverPort()), "--quiet-ms", "100"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("no cabinet answered; nothing was saved")) << r.err.toStdString();
    // The failed backup leaves the earlier folder byte for byte as it was.
    EXPECT_EQ(treeOf(backup), before);
    // The folder around it lists the same entries, so no temporary folder is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), parentBefore);

    // A new folder that could not be filled is not left behind either.
    const Result none = runCli({"backup", dir.filePath("fresh"), "--connect",
        QStringLiteral("127.0.0.1:%1").arg(quiet.serverPort()), "--quiet-ms", "100"});
    EXPECT_EQ(none.code, 1);
    // A folder that did not exist before a failed backup is not created.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("fresh")));

    // A second backup that succeeds replaces the first whole and leaves nothing beside it.
    cabinet(1, 4).user->gain.setGain(0, 30);
    // A changed cabinet makes the new backup differ from the old one.
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    EXPECT_NE(treeOf(backup), before);
    // A successful backup also leaves nothing beside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), parentBefore);
}

// A folder that holds the user's own files is refused, and nothing is read or written; with
// --force the backup goes in and every one of their files stays, byte for byte.
TEST_F(CliTest, ABackupIntoAFolderOfTheUsersKeepsTheirFiles)
{
    const QString show = backupShow();
    const QString mine = dir.filePath("mine");
    // The user's files: one plain, one hidden, one in a subfolder, and below a relative symbolic
    // link.
    ASSERT_TRUE(QDir().mkpath(mine + "/photos"));
    for (const char *name : {"notes.txt", ".hidden", "photos/stage.jpg"}) {
        QFile f(QDir(mine).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("the user's ") + name);
    }
    ASSERT_TRUE(QFile::link("notes.txt", QDir(mine).filePath("latest")));
    const auto before = treeOf(mine);
    const auto parentBefore = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
    const std::size_t sent = rig.received().size();
    for (const QStringList &args : {QStringList {"export", show, mine},
             QStringList {"backup", mine, "--connect", connectArg}}) {
        const Result refused = runCli(args);
        EXPECT_EQ(refused.code, 2) << args.front().toStdString();
        EXPECT_TRUE(refused.err.contains(
            mine + " holds files that no earlier backup wrote: .hidden, latest, notes.txt, photos"))
            << refused.err.toStdString();
        EXPECT_EQ(treeOf(mine), before);
    }
    // The backup was refused before it asked the cabinets for anything.
    EXPECT_EQ(rig.received().size(), sent) << "nothing was asked of the cabinets";

    // With --force, twice: the second time over the first backup and the user's files.
    for (const QStringList &args : {QStringList {"export", show, mine, "--force"},
             QStringList {"backup", mine, "--connect", connectArg, "--force"}}) {
        const Result kept = runCli(args);
        EXPECT_EQ(kept.code, 0) << kept.err.toStdString();
        const auto after = treeOf(mine);
        // Every entry of the user's is still there with the same bytes; the link "latest" is read
        // through to notes.txt by treeOf.
        for (const auto &[name, bytes] : before) {
            ASSERT_TRUE(after.count(name)) << name.toStdString();
            EXPECT_EQ(after.at(name), bytes) << name.toStdString();
        }
        // The link is kept as a link and not replaced by a copy of the file it points to.
        EXPECT_TRUE(QFileInfo(QDir(mine).filePath("latest")).isSymLink());
        EXPECT_TRUE(after.count("manifest.json") && after.count("line1-groupA.LUse"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden), parentBefore)
            << "nothing beside";
    }

    // A file of the user's that the new backup would replace is refused even with --force.
    QFile::remove(QDir(mine).filePath("manifest.json"));
    const auto noManifest = treeOf(mine);
    const Result clash = runCli({"export", show, mine, "--force"});
    EXPECT_EQ(clash.code, 2);
    // Five names are listed, then "and 3 more": eight files the new backup would replace.
    EXPECT_TRUE(clash.err.contains(mine
        + " holds installation.LPan, line1-groupA.LUse, "
          "line1-id4.LUse, line1-id5.LUse, line2-groupB.LUse "
          "and 3 more, which no earlier backup wrote"))
        << clash.err.toStdString();
    // The refused export changes nothing in the folder.
    EXPECT_EQ(treeOf(mine), noManifest);
}

// DIR a symbolic link: the link stays, the backup goes where it points, and what else the
// folder there holds is kept (with --force) or the backup refused.
TEST_F(CliTest, ABackupThroughASymbolicLinkKeepsTheLinkAndTheFolderItPointsTo)
{
    const QString show = backupShow();
    const QString real = dir.filePath("real"), link = dir.filePath("current");
    // A real backup folder, then a link "current" that points to it.
    ASSERT_EQ(runCli({"export", show, real}).code, 0);
    ASSERT_TRUE(QFile::link(real, link));
    // Over an earlier backup alone, through the link: no question.
    ASSERT_EQ(runCli({"export", show, link}).code, 0);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);

    QFile keep(QDir(real).filePath("keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("kept");
    keep.close();
    // keep.txt is not a file of the backup, so without --force the export through the link is
    // refused.
    const Result refused = runCli({"export", show, link});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains("keep.txt")) << refused.err.toStdString();
    const Result forced = runCli({"export", show, link, "--force"});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), real);
    // With --force the backup goes in next to keep.txt, which keeps its bytes.
    EXPECT_EQ(fileBytes(QDir(real).filePath("keep.txt")), "kept");
    EXPECT_TRUE(QFileInfo::exists(QDir(real).filePath("manifest.json")));
    // Only "current" and "real" match, so no temporary folder with either name is left beside
    // them.
    EXPECT_EQ(QDir(dir.path()).entryList({"*real*", "*current*"}, QDir::AllEntries | QDir::Hidden),
        (QStringList {"current", "real"}));
}

// A backup into the folder of an earlier one replaces it whole: the new files in place, the
// earlier folder gone, and nothing beside it touched.
TEST_F(CliTest, ASuccessfulBackupReplacesThePreviousFolderWhole)
{
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    const auto before = treeOf(backup);
    const QString changed = "line1-id4.LUse";
    ASSERT_TRUE(before.count(changed));
    {
        ASSERT_TRUE(QDir().mkpath(dir.filePath("other")));
        QFile beside(dir.filePath("other/line1-id4.LUse"));
        ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
        beside.write("beside the backup");
    }
    // Everything in the temporary folder but the backup folder.
    auto besideBackup = [&] {
        // Paths are relative to the temporary folder, so everything under "backup" starts with
        // that word and is dropped.
        auto tree = treeOf(dir.path());
        std::erase_if(tree, [](const auto &e) { return e.first.startsWith("backup"); });
        return tree;
    };
    const auto besideBefore = besideBackup();

    // The backup must hold another gain, so that the file of 1/4 changes.
    ASSERT_NE(cabinet(1, 4).user->gain.gain(0), 30);
    cabinet(1, 4).user->gain.setGain(0, 30);
    const Result r = runCli({"backup", backup, "--connect", connectArg});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // An empty standard error: nothing went wrong while the folder was replaced.
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const auto after = treeOf(backup);
    auto namesOf = [](const std::map<QString, QByteArray> &tree) {
        std::vector<std::string> out;
        for (const auto &[name, bytes] : tree)
            out.push_back(name.toStdString());
        return out;
    };
    // `namesOf` lists the names in the map's sorted order.
    EXPECT_EQ(namesOf(after), namesOf(before)) << "the same files, and no other";
    EXPECT_EQ(besideBackup(), besideBefore) << "nothing left or changed beside the folder";
    for (const auto &[name, bytes] : before)
        if (name != changed && name != "manifest.json" && after.count(name)) {
            EXPECT_EQ(after.at(name), bytes) << name.toStdString();
        }
    // The changed cabinet's file holds what it holds now.
    PresetParameter stored;
    ASSERT_EQ(readUserFile(QDir(backup).filePath(changed), stored), 79);
    // Byte 11 holds the gain, 30, as 1/4 holds it now.
    EXPECT_EQ(stored.byte(11), 30);
}

TEST_F(CliTest, BackupOnAFullDiskKeepsThePreviousBackup)
{
    FullDisk disk;
    // A previous backup small enough for the full disk's few pages.
    const QString backup = disk.filePath("backup");
    // This backup is written by hand before the disk is filled, small enough for the few pages
    // left.
    ASSERT_TRUE(QDir().mkpath(backup));
    QFile settings(QDir(backup).filePath("line1-groupA.LUse"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("previous settings");
    settings.close();
    // The manifest lists the file, so the tool takes the folder as an earlier backup of its own.
    writeJson(QDir(backup).filePath("manifest.json"),
        QJsonObject {{"program", "colonnade-cli"},
            {"files",
                QJsonArray {QJsonObject {{"file", "line1-groupA.LUse"}, {"kind", "settings"},
                    {"line", 1}, {"group", 1}, {"from", "1/3"}}}}});
    const auto before = treeOf(backup);
    // The disk is filled only now, so the backup below cannot write.
    disk.fill();
    const Result r = runCli({"backup", backup, "--connect", connectArg});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("the backup that was there is unchanged")) << r.err.toStdString();
    EXPECT_EQ(treeOf(backup), before);
    // The listing of the disk, without its filler file, must hold the backup folder only.
    QStringList beside = QDir(disk.filePath("."))
                             .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    beside.removeAll(".filler");
    EXPECT_EQ(beside, QStringList {"backup"});
}

TEST_F(CliTest, UpdateRefusesImagesOfTheOtherTargetAndChoosesTheModeFromTheFlag)
{
    rig->peer().setRestartDelayMs(100);
    // A 100-byte .bin image and a 1500-byte .LMCU image.
    const QString bin = imageFile("centre.bin", 100), lmcu = imageFile("cabinet.LMCU", 1500);
    const struct
    {
        QStringList args;
        QString message;
    } refusals[] = {
        {{"--target", "1/1", bin}, "is not a cabinet image: a cabinet takes .LMCU files"},
        {{"--centre", lmcu}, "is not a control-centre image: the control centre takes .bin"},
        {{"--target", "1/1", "--bad-rom", "--normal", lmcu}, "not both"},
    };
    for (const auto &c : refusals) {
        const Result r = runCli(QStringList {"update", "--connect", connectArg} + c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    // All three refusals came before anything was sent.
    EXPECT_TRUE(rig.received().empty());

    // 1/5 reports a bad ROM, 1/1 a sound one; 1/1 named twice is updated once.
    const Result r
        = runCli({"update", "--connect", connectArg, "--target", "1/1,1/5,1/1", "--json", lmcu});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Counts frames of `command` addressed to (line, id).
    auto to = [&](int command, int line, int id) {
        int n = 0;
        for (const auto &a : rig.with(command))
            n += frameLine(bytesOf(a.frame)) == line && frameDevice(bytesOf(a.frame)) == id;
        return n;
    };
    EXPECT_EQ(to(238, 1, 1), 1);
    EXPECT_EQ(to(238, 1, 5), 0) << "bad-ROM mode skips the start";
    EXPECT_GE(to(239, 1, 5), 1);
    // 1500 bytes take 2 segments of 1024.
    EXPECT_EQ(to(240, 1, 1), 2);
    const QJsonObject report = jsonOf(r);
    ASSERT_EQ(report["targets"].toArray().size(), 2);
    EXPECT_EQ(report["targets"][0]["mode"].toString(), "normal");
    EXPECT_EQ(report["targets"][1]["mode"].toString(), "bad-rom");
    // The report gives the size of the image and its SHA-256 in hexadecimal.
    EXPECT_EQ(report["bytes"].toInt(), 1500);
    EXPECT_EQ(report["sha256"].toString(),
        QCryptographicHash::hash(fileBytes(lmcu), QCryptographicHash::Sha256).toHex());

    // An override that disagrees with the flag is used, with a warning; --force sends a .bin.
    cabinet(1, 5).badRom = 1; // the update healed it
    // "--normal" overrides the mode the cabinet's flag asks for, and "--force" lets a .bin go to a
    // cabinet.
    const Result forced = runCli({"update", "--connect", connectArg, "--target", "1/5", "--normal",
        "--force", "--stall-seconds", "1", bin});
    EXPECT_EQ(forced.code, 0) << forced.err.toStdString();
    EXPECT_TRUE(forced.err.contains("warning: 1/5 reports a bad ROM")) << forced.err.toStdString();
    EXPECT_TRUE(forced.out.contains(
        "SHA-256 " + QCryptographicHash::hash(fileBytes(bin), QCryptographicHash::Sha256).toHex()));
    // This time 1/5 was updated in normal mode, so it got a start frame.
    EXPECT_EQ(to(238, 1, 5), 1);
    const Result stalled = runCli({"update", "--connect", connectArg, "--target", "1/1",
        "--bad-rom", "--stall-seconds", "1", lmcu});
    // "--bad-rom" against 1/1's sound ROM gives a warning; the run then fails with code 1.
    EXPECT_EQ(stalled.code, 1);
    EXPECT_TRUE(stalled.err.contains("warning: 1/1 reports a sound ROM"))
        << stalled.err.toStdString();
}

TEST_F(CliTest, ALostLinkStillReportsEveryTarget)
{
    rig->peer().setRestartDelayMs(100);
    const QString lmcu = imageFile("cabinet.LMCU", 3000);
    // 15 cabinets answer the enumeration; the link drops inside the first update.
    rig->installation().faults.dropAfter = 17;
    const QStringList args {"update", "--connect", connectArg, "--target", "1/1,1/2,2/0", lmcu};
    const Result text = runCli(args);
    // A lost link gives code 3.
    EXPECT_EQ(text.code, 3);
    // Each target is still reported: the one being updated failed and the ones after it were not
    // attempted.
    for (const QString line :
        {"1/1: failed: the link was lost", "1/2: not attempted", "2/0: not attempted"})
        EXPECT_TRUE(text.out.contains(line)) << text.out.toStdString();
    const Result json = runCli(args + QStringList {"--json"});
    EXPECT_EQ(json.code, 3);
    QStringList statuses;
    for (const QJsonValue &t : jsonOf(json)["targets"].toArray())
        statuses << t["target"].toString() + " " + t["status"].toString();
    EXPECT_EQ(statuses, (QStringList {"1/1 failed", "1/2 not attempted", "2/0 not attempted"}));

    // The drop is turned off for the backup that the restore below needs.
    rig->installation().faults.dropAfter = 0;
    const QString backup = dir.filePath("backup");
    ASSERT_EQ(runCli({"backup", backup, "--connect", connectArg}).code, 0);
    // The cabinets go in line and ID order: group A of line 1 first. Its four recalls, the
    // snapshot to 1/3 and the four read-backs (1/3's last) are the last frames.
    cabinet(1, 3).user->gain.setGain(0, 30);
    rig->installation().faults.dropAfter = 24;
    const Result restored = runCli({"restore", backup, "--connect", connectArg, "--json"});
    EXPECT_EQ(restored.code, 3);
    const QJsonArray writes = jsonOf(restored)["writes"].toArray();
    // One entry per settings file of the folder.
    ASSERT_EQ(writes.size(), 7) << restored.out.toStdString();
    for (const QJsonValue &w : writes) {
        const QString outcome = w["outcome"].toString();
        if (w["to"].toString() == "1/3")
            EXPECT_EQ(outcome, "verified");
        else
            EXPECT_TRUE(outcome.startsWith("failed: the link was lost")
                || outcome == "not attempted: the link was lost")
                << outcome.toStdString();
    }
    // The last write in the list was never started.
    EXPECT_EQ(writes[6]["outcome"].toString(), "not attempted: the link was lost");
}

TEST_F(CliTest, SmallerCommandsKeepToWhatWasAskedFor)
{
    // watch --frames 2 prints two replies even though the enumeration answers in a burst.
    const Result watched
        = runCli({"watch", "--connect", connectArg, "--enumerate", "--frames", "2"});
    EXPECT_EQ(watched.code, 0);
    EXPECT_EQ(watched.out.count(" <- "), 2) << watched.out.toStdString();

    // show of a FIFO refuses it instead of waiting for a writer.
    const QString fifo = dir.filePath("pipe.LUse");
    // mkfifo makes a named pipe; opening it for reading would block until a writer came, so show
    // must check the file type first.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const Result shown = runCli({"show", fifo});
    EXPECT_EQ(shown.code, 2);
    EXPECT_TRUE(shown.err.contains("is not a regular file")) << shown.err.toStdString();

    // The rig refuses to replay a capture whose frame has a wrong check byte.
    QFile capture(dir.filePath("capture.txt"));
    ASSERT_TRUE(capture.open(QIODevice::WriteOnly));
    capture.write("COLONNADE CAPTURE 1\n1 in - 012003000e000210020012036d40\n\n"
                  "2 in - 012003000e000210020012030040\n");
    capture.close();
    // The rig program is run on its own with "--replay"; port 0 lets the system pick a free port.
    const Result replay = runProgram(QStringLiteral(COLONNADE_RIG),
        {"--replay", capture.fileName(), "--port", "0", "--host", "127.0.0.1"});
    EXPECT_EQ(replay.code, 2);
    EXPECT_TRUE(replay.err.contains("line 4: the checksum should be 6D"))
        << replay.err.toStdString();
}

// A proposal whose filters sit in slots 1, 2, 12 and 13, with a preamp and empty slots.
constexpr char kSlotsProposal[] = "Filter Settings file\n\nRoom EQ V5,40\n\nPreamp: -4,0 dB\n"
                                  "Filter  1: ON  PK       Fc   100 Hz  Gain  -1,0 dB  Q  1,000\n"
                                  "Filter  2: ON  PK       Fc   200 Hz  Gain  -2,0 dB  Q  1,000\n"
                                  "Filter  3: ON  None\n"
                                  "Filter 12: ON  PK       Fc   300 Hz  Gain  -3,0 dB  Q  1,000\n"
                                  "Filter 13: ON  PK       Fc   400 Hz  Gain  -4,0 dB  Q  1,000\n"
                                  "Filter  1: ON  None\n";

TEST_F(CliTest, EqImportDryRunFillsABandPerFilterAndSendsNoBand)
{
    const QString file = dir.filePath("proposed.txt");
    writeFileBytes(file, kSlotsProposal);
    const Result r
        = runCli({"eq", "import", file, "--line", "1", "--group", "A", "--dry-run", "--json"});
    // Exit code 1 for the preamp line, which no band can take.
    EXPECT_EQ(r.code, 1) << r.err.toStdString(); // the preamp cannot be mapped
    EXPECT_TRUE(rig.received().empty()) << "a dry run without --connect reaches nothing";
    const QJsonObject o = jsonOf(r);
    const QJsonArray bands = o["bands"].toArray();
    // All eight bands of the channel are listed, filled from the file or not.
    ASSERT_EQ(bands.size(), 8);
    const int lines[] = {6, 7, 9, 10};
    for (int b = 0; b < 4; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bands[b].toObject()["fromLine"].toInt(), lines[b]);
        // For b = 0 this gives "Peak 100 Hz -1.0 dB Q 1.00"; the filters fill bands 1 to 4 in the
        // order of the file.
        EXPECT_EQ(bands[b].toObject()["set"].toString(),
            QStringLiteral("Peak %1 Hz -%2.0 dB Q 1.00").arg(100 * (b + 1)).arg(b + 1));
    }
    // Band 5 has no line of the file.
    EXPECT_TRUE(bands[4].toObject()["fromLine"].isNull());
    EXPECT_EQ(
        o["unmappable"].toArray(), QJsonArray {"Line 5: Preamp -4.0 dB: the bands have no preamp"});
    EXPECT_EQ(o["outcome"].toString(), "dry run: no band sent");

    // With --connect the plan starts from the group's bands, read and not written.
    cabinet(1, 3).user->eq.setGainIndex(0, 5, 30);
    const Result read = runCli({"eq", "import", file, "--connect", connectArg, "--line", "1",
        "--group", "A", "--dry-run", "--json"});
    EXPECT_EQ(read.code, 1) << read.err.toStdString();
    // Band index 5 changes, since the rig holds +3.0 dB there; band index 6 already matches the
    // plan.
    EXPECT_TRUE(jsonOf(read)["bands"].toArray()[5].toObject()["changes"].toBool());
    EXPECT_FALSE(jsonOf(read)["bands"].toArray()[6].toObject()["changes"].toBool());
    // One recall read the group's bands, and no EQ frame was sent.
    EXPECT_EQ(rig.count(CmdRecall), 1);
    EXPECT_EQ(rig.count(CmdEQ), 0);
}

// The changed bands go to the group's cabinet one frame each, as the editor sends them, and
// the recall after them finds them at the rig; against a rig that answers late and in pieces.
TEST_F(CliTest, EqImportSendsTheChangedBandsAndVerifiesThem)
{
    const QString file = dir.filePath("proposed.txt");
    writeFileBytes(file, kSlotsProposal);
    // The rig sends bytes that are no frame and splits its frames in pieces.
    rig->installation().faults.garbage = true;
    rig->installation().faults.split = true;
    for (const int delayMs : {0, 25}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        // Each pass starts from a channel reset to its defaults plus the one changed band.
        cabinet(1, 3).user->eq.resetChannel(0);
        cabinet(1, 3).user->eq.setGainIndex(0, 5, 30); // a band the file leaves at 0 dB
        const std::size_t from = rig.received().size();
        const Result r = runCli({"eq", "import", file, "--connect", connectArg, "--line", "1",
            "--group", "A", "--json"});
        EXPECT_EQ(r.code, 1) << r.err.toStdString(); // verified, but the preamp is not mapped
        EXPECT_EQ(jsonOf(r)["outcome"].toString(), "verified") << r.out.toStdString();
        EXPECT_EQ(jsonOf(r)["target"].toString(), "1/3");
        std::vector<Bytes> eq;
        for (std::size_t i = from; i < rig.received().size(); ++i)
            if (frameCommand(bytesOf(rig.received()[i].frame)) == CmdEQ)
                eq.push_back(bytesOf(rig.received()[i].frame));
        // Five EQ frames: four from the file and band index 5 back to its default.
        ASSERT_EQ(eq.size(), 5u) << "bands 1 to 4 and band 6, nothing else";
        for (std::size_t k = 0; k < eq.size(); ++k) {
            EQParameter f;
            f.assign(eq[k]);
            // Frames k = 0 to 3 carry bands 0 to 3; the fifth carries band 5.
            const int band = k < 4 ? int(k) : 5;
            SCOPED_TRACE(band);
            EXPECT_EQ(frameLine(eq[k]), 1);
            EXPECT_EQ(frameDevice(eq[k]), 3);
            // Group 1 is group A, the group named on the command line.
            EXPECT_EQ(f.group(), 1);
            EXPECT_EQ(f.band(), band);
            EXPECT_EQ(f.frequency(), k < 4 ? 100 * (band + 1) : kDefaultBandFrequencies[5]);
            // For band 0 that is 24 − 2 = 22, that is −1.0 dB.
            EXPECT_EQ(f.gainIndex(), k < 4 ? 24 - 2 * (band + 1) : 24);
            const EqBand stored = cabinet(1, 3).user->eq.band(0, band);
            // The cabinet's band holds what its frame carried.
            EXPECT_EQ(stored.frequency, f.frequency());
            EXPECT_EQ(stored.gainIndex, f.gainIndex());
        }
        const Bytes last = bytesOf(rig.received().back().frame);
        // The last frame received is the recall that verifies the bands.
        EXPECT_EQ(frameCommand(last), CmdRecall) << "the recall that verifies comes last";
    }
}

TEST_F(CliTest, EqExportThenImportGivesTheSameBands)
{
    EQProcessor &eq = cabinet(1, 3).user->eq;
    // Bands of several types and settings, one of them bypassed, so export and import must carry
    // each field.
    eq.setType(0, 0, 2);
    eq.setFrequency(0, 0, 120);
    eq.setGainIndex(0, 0, 36);
    eq.setFrequency(0, 3, 445);
    eq.setGainIndex(0, 3, 14);
    eq.setQIndex(0, 3, 16);
    eq.setBypass(0, 6, 1);
    eq.setType(0, 7, 3);
    eq.setFrequency(0, 7, 9000);
    eq.setGainIndex(0, 7, 15);
    std::array<std::array<int, 5>, 8> before;
    for (int b = 0; b < 8; ++b) {
        const EqBand &e = eq.band(0, b);
        // The Q index is compared only for type 1, Peak; other types store it as 0 here.
        before[std::size_t(b)]
            = {e.type, e.frequency, e.gainIndex, e.type == 1 ? e.qIndex : 0, e.bypass};
    }
    // The file name holds a space, so the path must reach the tool as one argument.
    const QString file = dir.filePath("group A.txt");
    const Result out
        = runCli({"eq", "export", "--connect", connectArg, "--line", "1", "--group", "A", file});
    ASSERT_EQ(out.code, 0) << out.err.toStdString();
    EXPECT_TRUE(fileBytes(file).startsWith("Filter Settings file\n"));
    // The reset gives the import every band to send back.
    eq.resetChannel(0);
    const Result in
        = runCli({"eq", "import", file, "--connect", connectArg, "--line", "1", "--group", "A"});
    EXPECT_EQ(in.code, 0) << in.out.toStdString() << in.err.toStdString();
    // The last line of the import's output ends with "verified".
    EXPECT_TRUE(in.out.trimmed().endsWith("verified")) << in.out.toStdString();
    for (int b = 0; b < 8; ++b) {
        const EqBand &e = eq.band(0, b);
        EXPECT_EQ((std::array<int, 5> {
                      e.type, e.frequency, e.gainIndex, e.type == 1 ? e.qIndex : 0, e.bypass}),
            before[std::size_t(b)])
            << "band " << b + 1;
    }
}

TEST_F(CliTest, EqImportExitCodes)
{
    const QString bad = dir.filePath("bad.txt"), good = dir.filePath("good.txt");
    // A gain of 1e300 is a number, but not a gain any band can take.
    writeFileBytes(bad, "Filter 1: ON PK Fc 100 Hz Gain 1e300 dB Q 1\n");
    writeFileBytes(good, "Filter 1: ON PK Fc 100 Hz Gain 1 dB Q 1\n");
    QTcpServer closed; // a port nothing answers on once it is closed
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nowhere = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const struct
    {
        QStringList args;
        int code;
        const char *says;
    } cases[] = {
        {{"eq", "import", bad, "--line", "1", "--group", "A", "--dry-run"}, 2,
            "bad.txt, line 1: Gain 1e300 is absurd"},
        {{"eq", "import", dir.filePath("none.txt"), "--line", "1", "--group", "A", "--dry-run"}, 2,
            "none.txt: "},
        {{"eq", "import", good, "--line", "1", "--group", "P", "--dry-run"}, 2, "--group"},
        {{"eq", "import", good, "--connect", nowhere, "--line", "1", "--group", "A"}, 3, ""},
        {{"eq", "import", good, "--connect", connectArg, "--line", "4", "--group", "A"}, 1,
            "no cabinet of line 4 group A answered"},
        {{"eq", "import", good, "--line", "1", "--group", "A", "--dry-run"}, 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
    }
    // None of these runs sent an EQ frame.
    EXPECT_EQ(rig.count(CmdEQ), 0);
    // 15 cabinets answer the enumeration, the recall answer is the last frame: the link is
    // lost before the first band's echo.
    rig->installation().faults.dropAfter = 16;
    const Result lost
        = runCli({"eq", "import", good, "--connect", connectArg, "--line", "1", "--group", "A"});
    // A lost link gives code 3.
    EXPECT_EQ(lost.code, 3) << lost.err.toStdString();
    // The first band's frame went out but no echo came before the link was lost.
    EXPECT_TRUE(lost.out.contains("Sent band 1: no echo\nfailed: the link was lost"))
        << lost.out.toStdString();
}

TEST(CliScan, NeverListsItsOwnRequest)
{
    QUdpSocket probe;
    // A free UDP port that nothing listens on once the probe socket is closed.
    ASSERT_TRUE(probe.bind(QHostAddress::AnyIPv4, 0));
    const quint16 port = probe.localPort();
    probe.close();
    const Result r = runCli(
        {"scan", "--target", QStringLiteral("127.0.0.1:%1").arg(port), "--seconds", "1", "--json"});
    // Nothing answers, so scan finds nothing and exits with code 1.
    EXPECT_EQ(r.code, 1);
    // An empty array: the tool's own request, if it comes back to it, is not listed as a rig.
    EXPECT_EQ(QJsonDocument::fromJson(r.out.toUtf8()).array().size(), 0) << r.out.toStdString();
}

TEST(CliManual, NamesEveryCommandAndOptionWithItsSections)
{
    const Result page = runCli({"--man"});
    ASSERT_EQ(page.code, 0) << page.err.toStdString();
    // The manual page's sections and the factory.ini file it must name.
    for (const char *section : {".SH COMMANDS", ".SH \"EXIT STATUS\"", ".SH FILES", "factory.ini",
             ".SH EXAMPLES", ".SH \"SEE ALSO\""})
        EXPECT_TRUE(page.out.contains(section)) << section;
    // The option name of an indented help line, with or without a short form such as "-j, " in
    // front.
    static const QRegularExpression option("^\\s+(?:-\\w, )?(--[\\w-]+)");
    for (const char *command :
        {"scan", "list", "watch", "backup", "diff", "restore", "export", "update", "show", "eq"}) {
        EXPECT_TRUE(page.out.contains(QStringLiteral(".SS ") + command)) << command;
        const QStringList help = runCli({command, "--help"}).out.split('\n');
        for (const QString &line : help) {
            const auto m = option.match(line);
            if (!m.hasMatch())
                continue;
            // The manual page writes each hyphen as "\-", as roff takes it.
            EXPECT_TRUE(page.out.contains(QString(m.captured(1)).replace("-", "\\-")))
                << command << " " << m.captured(1).toStdString();
        }
    }
}

TEST_F(CliTest, UpdateDryRunPrintsTheCheckPerTargetAndSendsNothing)
{
    const QString lmcu = imageFile("cabinet.LMCU", 2500);
    const Result older
        = runCli({"update", "--connect", connectArg, "--older-than", "1.19", "--dry-run", lmcu});
    // Only 2/4 runs firmware older than 1.19.
    EXPECT_EQ(older.code, 0) << older.err.toStdString();
    // Each target's line gives the mode, the segment count (2500 bytes are 3 segments of 1024) and
    // a time estimate.
    EXPECT_EQ(
        older.out.toStdString(), "2/4 \"Main R 2\" (1.18): normal mode, 3 segments, about 7 s\n");

    const Result all = runCli({"update", "--connect", connectArg, "--all", "--dry-run", lmcu});
    EXPECT_EQ(all.code, 0) << all.err.toStdString();
    const QStringList lines = all.out.split('\n', Qt::SkipEmptyParts);
    // One line for each of the 15 cabinets that answer the enumeration.
    EXPECT_EQ(lines.size(), 15) << all.out.toStdString(); // every cabinet that answers
    EXPECT_TRUE(lines.contains("1/5 \"Main L top\" (1.19): bad-ROM mode, 3 segments, about 6 s"))
        << all.out.toStdString();

    // A named cabinet that does not answer, and an image of the wrong kind, are refused.
    const Result refused = runCli({"update", "--connect", connectArg, "--target", "1/1,3/3",
        "--dry-run", imageFile("centre.bin", 100)});
    // Any target refused gives code 1.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(refused.out.contains(
        "1/1 \"Main L 5\" (1.19): refused: wrong kind of image: a cabinet takes .LMCU files"))
        << refused.out.toStdString();
    EXPECT_TRUE(
        refused.out.contains("3/3 \"\" (): refused: not online: it did not answer the enumeration"))
        << refused.out.toStdString();

    for (const auto &a : rig.received())
        EXPECT_EQ(frameCommand(bytesOf(a.frame)), 12) << "only the enumeration went out";
}

TEST_F(CliTest, UpdateOfALineVerifiesVersionsKeepsSettingsAndWritesTheReport)
{
    rig->peer().setRestartDelayMs(100);
    // After the update each cabinet reports version 120, and the new firmware starts from default
    // settings.
    rig->installation().faults.firmwareAfter = "120";
    rig->installation().faults.firmwareDefaults = true; // the new firmware starts from defaults
    // 3/1 holds settings of its own, so it has a group of its own: what goes back to it with
    // its group reaches no other cabinet.
    cabinet(3, 1).group = 4;
    cabinet(3, 1).user->gain.setGain(0, 30);
    cabinet(3, 1).user->eq.setGainIndex(0, 2, 40);
    const std::string before = settingsOf(cabinet(3, 1));
    const QString lmcu = imageFile("cabinet.LMCU", 2500);
    const QString reportPath = dir.filePath("update.json");
    // "--verify" reads the version again after the restart, and "--keep-settings" reads the
    // settings before and sends them back after.
    const Result r = runCli({"update", "--connect", connectArg, "--line", "3", "--verify",
        "--keep-settings", "--quiet-ms", "200", "--report", reportPath, lmcu});
    EXPECT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
    // The version is printed as "1.20" both for the one now held and for the one read after the
    // restart.
    EXPECT_TRUE(r.out.contains("3/1 \"Sub 3\": updated, now 1.20 (before 1.19, after 1.20"))
        << r.out.toStdString();

    // What was read before went back, byte for byte in its payload, and the cabinet holds it.
    const std::vector<Bytes> snapshots = snapshotsTo(3, 1);
    ASSERT_EQ(snapshots.size(), 1u);
    // Without the group byte: 3/1 alone takes it, and a group assignment keeps it in group D.
    const QByteArray payload(reinterpret_cast<const char *>(snapshots[0].data()) + 11, 65);
    // In the text of settingsOf, byte 11 starts at character 11 × 3 = 33, and 65 bytes take 65 × 3
    // − 1 = 194 characters without the last space.
    EXPECT_EQ(payload.toHex(' ').toStdString(), before.substr(11 * 3, 65 * 3 - 1));
    // Byte 76, the group, is sent as 0, as the comment above explains.
    EXPECT_EQ(snapshots[0][76], 0);
    // The cabinet holds what it held before the update, its group byte among it.
    EXPECT_EQ(settingsOf(cabinet(3, 1)), before);

    // The report lists every target with its versions before and after.
    QFile f(reportPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(f.readAll()).object();
    // The report lists each image with its SHA-256.
    EXPECT_EQ(report["images"][0]["sha256"].toString(),
        QCryptographicHash::hash(fileBytes(lmcu), QCryptographicHash::Sha256).toHex());
    const QJsonArray targets = report["targets"].toArray();
    ASSERT_EQ(targets.size(), 3); // 3/0..3/2; 3/3 is silent and not enumerated
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(targets[i]["target"].toString(), QStringLiteral("3/%1").arg(i));
        EXPECT_EQ(targets[i]["before"].toString(), "1.19");
        EXPECT_EQ(targets[i]["after"].toString(), "1.20");
        // Only 3/1 held other settings than the defaults the new firmware starts from.
        EXPECT_EQ(targets[i]["settingsSentBack"].toBool(), i == 1);
    }
    // 3/0's text says it kept its settings and nothing was sent.
    EXPECT_EQ(targets[0]["settings"].toString(), "it kept its settings; nothing sent");
}

// What a cabinet did not do is never reported done: a finish before every segment went out,
// another cabinet or a bad ROM after the restart, settings it did not take back. A typed
// version reads as the panel shows it.
TEST_F(CliTest, UpdateReportsWhatTheCabinetDidNotDo)
{
    rig->peer().setRestartDelayMs(100);
    // 4100 bytes are more than 4 × 1024 = 4096, so the image takes 5 segments.
    const QString lmcu = imageFile("cabinet.LMCU", 4100); // five segments
    struct Case
    {
        const char *what;
        // Sets the fault that the case stands for on the rig's faults.
        std::function<void(rig::Faults &)> fault;
        QStringList options;
        const char *says;
    };
    const Case cases[] = {
        {"finish after the first segment", [](rig::Faults &f) { f.firmwareFinishEarly = true; },
            {"--target", "1/1"}, "1/1: incomplete: 1 of 5 segments"},
        {"every other segment", [](rig::Faults &f) { f.firmwareSkip = true; },
            {"--target", "1/2", "--verify"}, "1/2 \"Main L 4\": incomplete: 3 of 5 segments"},
        {"another name", [](rig::Faults &f) { f.firmwareAfterName = "Spare"; },
            {"--target", "2/0", "--verify"},
            "2/0 \"Main R bottom\": not the same cabinet after the restart: name \"Spare\" "
            "(was \"Main R bottom\")"},
        {"a kept bad ROM", [](rig::Faults &f) { f.firmwareKeepBadRom = true; },
            {"--target", "1/5", "--verify"},
            "1/5 \"Main L top\": still reports a bad ROM after the restart (now 1.20)"},
        {"settings not taken back",
            [](rig::Faults &f) {
                f.firmwareDefaults = true;
                f.firmwareRefuseSettings = true;
            },
            {"--target", "3/1", "--keep-settings"},
            "3/1 \"Sub 3\": updated; version not read again; settings not taken back: it still "
            "differs in "},
    };
    // "1.2" is 1.20: every cabinet that answers runs older firmware.
    const Result older
        = runCli({"update", "--connect", connectArg, "--older-than", "1.2", "--dry-run", lmcu});
    EXPECT_EQ(older.code, 0) << older.err.toStdString();
    // 15 lines: every cabinet that answers is older than 1.20.
    EXPECT_EQ(older.out.split('\n', Qt::SkipEmptyParts).size(), 15) << older.out.toStdString();
    const Result tooFine
        = runCli({"update", "--connect", connectArg, "--older-than", "1.190", "--dry-run", lmcu});
    // "1.190" has three decimals and is refused with code 2.
    EXPECT_EQ(tooFine.code, 2);
    EXPECT_TRUE(tooFine.err.contains("at most two decimals")) << tooFine.err.toStdString();

    // 3/1 differs from the defaults, so the "--keep-settings" case has settings to send back.
    cabinet(3, 1).user->gain.setGain(0, 30);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The faults are cleared before each case, so one case's fault does not carry into the
        // next; the new version is set again after that.
        rig->installation().faults = {};
        rig->installation().faults.firmwareAfter = "120";
        c.fault(rig->installation().faults);
        const Result r = runCli(QStringList {"update", "--connect", connectArg, "--quiet-ms", "200"}
            + c.options + QStringList {lmcu});
        // Every case ends with code 1, since the cabinet did not do everything asked of it.
        EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(c.says)) << r.out.toStdString();
    }
}

// The installation log without a window: the events come as JSON lines, the hot cabinet among
// them with its name, and the link the rig closes is the last of them.
TEST_F(CliTest, WatchEventsReportsAHotCabinetAndTheLinkTheRigCloses)
{
    cabinet(1, 0).temperatureCode = 17; // 80 °C
    // Closed after the 15 enumeration replies and three status replies.
    rig->installation().faults.dropAfter = 18;
    const Result r = runCli({"watch", "--connect", connectArg, "--events", "--json"});
    // The link the rig closes ends the run with code 3.
    EXPECT_EQ(r.code, 3) << r.err.toStdString();
    std::vector<QJsonObject> lines;
    for (const QString &line : r.out.split('\n', Qt::SkipEmptyParts)) {
        // Each output line is a JSON object of its own.
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        ASSERT_TRUE(doc.isObject()) << line.toStdString();
        lines.push_back(doc.object());
    }
    ASSERT_GE(lines.size(), 3u) << r.out.toStdString();
    // The first event is the link coming up.
    EXPECT_EQ(lines.front()["cabinet"].toString(), "link");
    EXPECT_TRUE(lines.front()["words"].toString().startsWith("link up to 127.0.0.1:"));
    const QJsonObject last = lines.back();
    EXPECT_EQ(last["cabinet"].toString(), "link");
    EXPECT_EQ(last["kind"].toString(), "link");
    // The link going down is reported as an alarm.
    EXPECT_EQ(last["severity"].toString(), "alarm");
    EXPECT_TRUE(last["words"].toString().startsWith("link down from " + connectArg))
        << last["words"].toString().toStdString();
    const auto hot = std::find_if(lines.begin(), lines.end(),
        [](const QJsonObject &o) { return o["kind"].toString() == "temperature"; });
    ASSERT_NE(hot, lines.end()) << r.out.toStdString();
    EXPECT_EQ((*hot)["cabinet"].toObject(),
        QJsonObject({{"line", 1}, {"id", 0}, {"name", "Main L bottom"}}));
    // 80 °C is at or over the 70 °C limit, so the event is raised.
    EXPECT_EQ((*hot)["words"].toString(), "temperature 80 °C, at or over 70 °C");

    // In words, one line each.
    rig->installation().faults.dropAfter = 0;
    // With no drop, the run ends after one second and then reports the link down, as ended here.
    const Result words = runCli({"watch", "--connect", connectArg, "--events", "--seconds", "1"});
    EXPECT_EQ(words.code, 0) << words.err.toStdString();
    EXPECT_TRUE(words.out.contains(" alarm 1/0 Main L bottom temperature: temperature 80 °C"))
        << words.out.toStdString();
    EXPECT_TRUE(words.out.trimmed().endsWith("link down from " + connectArg + ": ended here"))
        << words.out.toStdString();
}

// A cabinet holding a byte no control can show: the backup keeps it as it is, diff names it,
// and restore refuses to send that show to it and says why.
TEST_F(CliTest, ABackupKeepsAValueOutOfRangeAndRestoreRefusesToSendIt)
{
    // 1/1 holds a value of its own, so it has a group of its own: its group agrees.
    rig->installation().find(1, 1)->group = 5;
    // heldBytes keeps byte 11 at 255 in 1/1's settings, whatever it is sent.
    rig->installation().find(1, 1)->heldBytes = {{11, 255}};
    const QString show = backupShow();
    const QJsonArray cabinets = jsonFile(show)["cabinets"].toArray();
    const auto entry = std::find_if(cabinets.begin(), cabinets.end(),
        [](const QJsonValue &c) { return c["line"].toInt() == 1 && c["id"].toInt() == 1; });
    ASSERT_NE(entry, cabinets.end());
    // The show keeps the raw byte under "out_of_range" instead of a value in dB.
    EXPECT_EQ(entry->toObject()["settings"].toObject()["gain_db"].toObject(),
        (QJsonObject {{"out_of_range", 255}}));
    // The cabinet still holds 255, so diff finds the show equal to it.
    EXPECT_EQ(runCli({"diff", show, "--connect", connectArg}).code, 0) << "it still holds it";

    // Without the held byte, 1/1 reads +0.0 dB.
    rig->installation().find(1, 1)->heldBytes.clear();
    const Result diff = runCli({"diff", show, "--connect", connectArg});
    EXPECT_EQ(diff.code, 1);
    EXPECT_TRUE(diff.out.contains("1/1 \"Main L 5\": differs\n"
                                  "    Gain: show out of range (byte 255), cabinet +0.0 dB\n"))
        << diff.out.toStdString();
    // Entry 1 of "cabinets" is 1/1.
    const QJsonObject difference = jsonOf(
        runCli({"diff", show, "--connect", connectArg, "--json"}))["cabinets"][1]["differences"][0]
                                       .toObject();
    EXPECT_EQ(difference,
        (QJsonObject {
            {"field", "gain_db"}, {"show", "out of range (byte 255)"}, {"cabinet", "0"}}));

    const std::size_t mark = rig.received().size();
    const Result restored = runCli({"restore", show, "--connect", connectArg});
    // Refusing to send to 1/1 makes the restore exit with code 1.
    EXPECT_EQ(restored.code, 1);
    EXPECT_TRUE(restored.out.contains("1/1 \"Main L 5\": not sent (the show holds values out of "
                                      "range: Gain (byte 255))\n"))
        << restored.out.toStdString();
    // Nothing was sent to any cabinet, not only to 1/1.
    EXPECT_TRUE(snapshotTargets(mark).isEmpty()) << "nothing was sent to any cabinet";
}

// The link lost during a show restore: the cabinets after it are "not sent (link lost)".
TEST_F(CliTest, AShowRestoreThatLosesTheLinkSaysWhatWasNotSent)
{
    cabinet(1, 1).group = 10; // each meant alone: groups of their own
    cabinet(1, 2).group = 11;
    const QString show = backupShow();
    // 1/1, 1/2 and 1/4 now differ from the show.
    for (const int id : {1, 2, 4})
        rig->installation().find(1, id)->user->gain.setGain(0, 40);
    // The rig closes the link at the first snapshot it receives.
    rig->installation().faults.closeAtSnapshot = 1;
    const Result restored = runCli(
        {"restore", show, "--connect", connectArg, "--timeout-ms", "300", "--only", "1/1,1/2,1/4"});
    EXPECT_EQ(restored.code, 3);
    for (const QString line : {"1/1 \"Main L 5\": not verified (link lost after sending)",
             "1/2 \"Main L 4\": not sent (link lost)", "1/4 \"Main L 2\": not sent (link lost)"})
        EXPECT_TRUE(restored.out.contains(line)) << restored.out.toStdString();
}

// predict reads from the cabinets what their show holds; a delay set at a cabinet and a
// cabinet's mute change what it predicts at a seat, and --png writes the side view.
TEST_F(CliTest, PredictFromTheCabinetsAgreesWithTheirShowAndFollowsThem)
{
    const QString show = backupShow();
    // One band, 1 kHz, and one seat: x = 20 m, z = 1.2 m.
    const QStringList ask = {"--band", "1k", "--seat", "20,1.2", "--json"};
    const auto seatLevel = [](const Result &r) {
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        // The level at the first seat in the 1 kHz band.
        return jsonOf(r)["seats"][0]["levels_db"]["1 kHz"].toDouble();
    };
    const double offline = seatLevel(runCli(QStringList {"predict", show} + ask));
    // Exact equality: the show read from the cabinets must give the same number as the show file.
    EXPECT_EQ(seatLevel(runCli(QStringList {"predict", "--connect", connectArg} + ask)), offline);
    // The same from a rig that answers late.
    rig->installation().faults.delayMs = 40;
    // A rig that answers 40 ms late gives the same number.
    EXPECT_EQ(seatLevel(runCli(QStringList {"predict", "--connect", connectArg} + ask)), offline);
    rig->installation().faults.delayMs = 0;

    // A delay of 30 steps at 1/3 changes its arrival time at the seat.
    rig->installation().find(1, 3)->user->delay.setDelay(0, 30);
    const double delayed
        = seatLevel(runCli(QStringList {"predict", "--connect", connectArg} + ask));
    EXPECT_NE(delayed, offline);
    // The mute of 1/3 changes too, and with it the level again.
    rig->installation().find(1, 3)->user->cabinetMute.setMute(0);
    const double muted = seatLevel(runCli(QStringList {"predict", "--connect", connectArg} + ask));
    EXPECT_NE(muted, delayed);
    EXPECT_NE(muted, offline);

    const QString png = dir.filePath("side.png");
    const Result text = runCli({"predict", show, "--band", "4k", "--png", png});
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    // Without "--json" the text starts with the band.
    EXPECT_TRUE(text.out.startsWith("4 kHz: ")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains(" dB from 8 m to 52 m\n")) << text.out.toStdString();
    const QByteArray image = fileBytes(png);
    ASSERT_GT(image.size(), 24);
    // The 8-byte PNG signature.
    EXPECT_EQ(image.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    // In a PNG, bytes 16 to 23 are the width and height from the IHDR chunk, as big-endian 32-bit
    // numbers.
    EXPECT_EQ(image.mid(16, 8), QByteArray("\0\0\x04\xb0\0\0\x01\xe0", 8)); // 1200 x 480
}

TEST_F(CliTest, PredictRefusesBadSeatsAndBandsBeforeReadingAnything)
{
    const QString show = backupShow();
    struct Case
    {
        QStringList args;
        const char *message;
    };
    const Case cases[] = {
        {{"--seat", "20"}, "--seat 20: give X,Z in metres"},
        {{"--seat", "20,nan"}, "--seat 20,nan: give X,Z in metres"},
        {{"--band", "90k"}, "--band 90k: give a frequency from 15 Hz to 25 kHz"},
        {{"--band", "1k", "--band", "2k", "--band", "4k", "--band", "8k", "--band", "16k"},
            "give at most 4 bands"},
        {{"--fraction", "2"}, "--fraction needs 1, 3 or 6"},
    };
    for (const Case &c : cases) {
        const Result r = runCli(QStringList {"predict", show} + c.args);
        // Every case is refused with code 2 before anything is read.
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
    }
    const Result none = runCli({"predict"});
    // Without a show file or a host, predict is refused with code 2.
    EXPECT_EQ(none.code, 2);
    EXPECT_TRUE(none.err.contains("give a show file, --connect HOST, or both"))
        << none.err.toStdString();
}
