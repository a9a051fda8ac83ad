// colonnade-cli report as a user runs it against the rig: the PDF read back with pdftotext and
// rendered with pdftoppm, the file on disk when the disk is full.
#include "events/event.h"
#include "pdf_text.h"
#include "protocol/frame_describer.h"
#include "protocol/snapshot.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/loopback_rig.h"
#include "tower_rig.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace protocol;

namespace {

Result runCli(const QStringList &args)
{
    return runProgram(QStringLiteral(COLONNADE_CLI), args);
}

// Writes the rig's demo installation, as `backup` reads it, to `show`.
void backUpDemo(const QString &show)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    ASSERT_EQ(
        runCli({"backup", show, "--connect", QStringLiteral("127.0.0.1:%1").arg(rig->port())}).code,
        0);
}

// The rig's demo, answering after `delayMs`, each group's cabinets with EQ settings of their
// own (the same within a group), so that every group's values can be told apart.
class ReportOnRig : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        for (auto &c : in.cabinets()) {
            const int seed = c->line * 16 + c->group;
            for (int band = 0; band < 8; ++band) {
                c->user->eq.setFrequency(0, band, 60 + 250 * band + 7 * seed);
                c->user->eq.setGainIndex(0, band, (seed + 3 * band) % 49);
                c->user->eq.setQIndex(0, band, (seed + band) % 72);
                c->user->eq.recompute(0, band);
            }
        }
        ASSERT_TRUE(rig.start(std::move(in)));
        connectArg = QStringLiteral("127.0.0.1:%1").arg(rig->port());
        ASSERT_TRUE(dir.isValid());
    }

    // The settings texts of cabinet (line, id) as the rig holds them.
    Settings settingsOf(int line, int id)
    {
        PresetParameter s;
        fillSnapshot(s, *rig->installation().find(line, id)->user);
        return snapshotSettings(s.bytes());
    }
    // What the report says under the heading `heading`, up to the next settings heading.
    static QString section(const QString &text, const QString &heading)
    {
        const int from = text.indexOf(heading);
        if (from < 0)
            return {};
        const QRegularExpression next("\\n\\s*Line \\d, (group|cabinet)");
        const auto m = next.match(text, from + heading.size());
        return text.mid(from, m.hasMatch() ? m.capturedStart() - from : -1);
    }
    QString report(const QStringList &args)
    {
        const QString path = dir.filePath(QStringLiteral("report%1.pdf").arg(++m_reports));
        const Result r = runCli(QStringList {"report"} + args + QStringList {path});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return path;
    }

    LoopbackRig rig;
    QString connectArg;
    QTemporaryDir dir;
    int m_reports = 0;
};

// The live-only values made alike: the date, the control centre, the comparison and the
// temperature, online and bad ROM columns; and the spaces pdftotext lays out between columns,
// which follow the widths of what stands in them.
QString withoutLiveValues(QString text)
{
    text.replace(QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d"), "DATE");
    text.replace(
        QRegularExpression(
            "^(\\s*(Control centre|Differences from the show|Compared with the show)\\s+).*$",
            QRegularExpression::MultilineOption),
        "\\1LIVE");
    text.replace(QRegularExpression("(-?\\d+ \u00b0C|-)\\s+(yes|no|-)\\s+(yes|no|-)\\s*$",
                     QRegularExpression::MultilineOption),
        "LIVE");
    text.replace(QRegularExpression("[ \t]+"), " ");
    return text;
}

} // namespace

TEST_P(ReportOnRig, HoldsEveryCabinetAndEachGroupsEqAndEveryPageRenders)
{
    const QString pdf = report({"--connect", connectArg, "--operator", "R. Tester"});
    const QString text = pdfText(pdf);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_TRUE(text.contains("R. Tester"));
    EXPECT_TRUE(text.contains(connectArg));
    for (const auto &c : rig->installation().cabinets()) {
        const QString name = QString::fromStdString(c->name).trimmed();
        const QString row = lineMatching(text,
            QStringLiteral("^\\s*%1\\s+%2\\s+%3\\s+.*$")
                .arg(c->line)
                .arg(c->id)
                .arg(QRegularExpression::escape(name)));
        SCOPED_TRACE(name.toStdString());
        if (!c->answers()) {
            EXPECT_TRUE(row.isEmpty()) << row.toStdString(); // it never said it is there
            continue;
        }
        ASSERT_FALSE(row.isEmpty());
        const QString version = QString::fromStdString(c->secondText);
        const QString firmware = QString(version[6]) + version[8] + version[9];
        const QString group = c->group ? QString(QChar('A' + c->group - 1)) : "-";
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("%1\\s+%2\\s+%3\\s+sound on\\s+%4 \u00b0C"
                                              "\\s+yes\\s+%5\\s*$")
                                   .arg(QRegularExpression::escape(version), firmware, group)
                                   .arg(c->temperatureCode * 5 - 5)
                                   .arg(c->badRom ? "yes" : "no"))
                .match(row)
                .hasMatch())
            << row.toStdString();
    }
    // Each group's settings: those of its cabinets (the same throughout the group).
    for (const auto &[line, group] : {std::pair(1, 'A'), std::pair(2, 'B'), std::pair(3, 'C')}) {
        const QString part
            = section(text, QStringLiteral("Line %1, group %2").arg(line).arg(group));
        SCOPED_TRACE(part.toStdString());
        ASSERT_FALSE(part.isEmpty());
        int bands = 0;
        for (const Setting &s : settingsOf(line, 0))
            if (QString::fromStdString(s.label).startsWith("EQ band")) {
                EXPECT_TRUE(part.contains(QString::fromStdString(s.text))) << s.text;
                ++bands;
            }
        EXPECT_EQ(bands, 8);
        EXPECT_FALSE(lineMatching(part, "^\\s*EQ band 1\\s+\\d+ Hz").isEmpty()) << "numbered 1..8";
        EXPECT_TRUE(lineMatching(part, "^\\s*EQ band 0\\s").isEmpty());
        // The rig's cabinets play: each path's mute byte is 0, sounding.
        EXPECT_FALSE(lineMatching(part, "^\\s*LPF mute\\s+sound on\\s*$").isEmpty());
        EXPECT_FALSE(lineMatching(part, "^\\s*HPF mute\\s+sound on\\s*$").isEmpty());
    }
    // A cabinet without a group has its own settings.
    EXPECT_FALSE(section(text, "Line 1, cabinet 1/4 (no group)").isEmpty());

    const QStringList pictures = renderPages(pdf, dir.path());
    EXPECT_EQ(pictures.size(), pdfPageCount(text));
    EXPECT_GE(pictures.size(), 4); // cover, cabinets, settings
    for (int page = 1; page <= pdfPageCount(text); ++page)
        EXPECT_TRUE(text.contains(QStringLiteral("Page %1 of %2").arg(page).arg(pictures.size())));
}

TEST_P(ReportOnRig, AfterARestoreTheLiveAndTheShowsReportReadTheSame)
{
    const QString show = dir.filePath("venue.LShow");
    ASSERT_EQ(runCli({"backup", show, "--connect", connectArg}).code, 0);
    // The cabinets drift from the show; the restore brings them back and verifies each.
    for (const auto &c : rig->installation().cabinets()) {
        c->user->eq.setGainIndex(0, 2, 40);
        c->user->eq.recompute(0, 2);
    }
    const Result restore = runCli({"restore", show, "--connect", connectArg});
    ASSERT_EQ(restore.code, 0) << restore.out.toStdString() << restore.err.toStdString();
    ASSERT_EQ(runCli({"diff", show, "--connect", connectArg}).code, 0);

    const QString live = pdfText(report({"--connect", connectArg, "--show", show}));
    const QString offline = pdfText(report({"--show", show}));
    ASSERT_FALSE(live.isEmpty());
    EXPECT_TRUE(lineMatching(live, "^\\s*Differences from the show\\s+none\\s*$").size() > 0);
    EXPECT_TRUE(lineMatching(offline, "^\\s*Control centre\\s+-\\s*$").size() > 0);
    EXPECT_TRUE(lineMatching(offline, "^\\s*1\\s+0\\s+Main L bottom.*-\\s+-\\s+-\\s*$").size() > 0);
    EXPECT_TRUE(lineMatching(live, "^\\s*1\\s+0\\s+Main L bottom.*yes\\s+no\\s*$").size() > 0);
    EXPECT_EQ(withoutLiveValues(live).toStdString(), withoutLiveValues(offline).toStdString());
}

TEST_P(ReportOnRig, ListsWhatDiffersFromTheShow)
{
    const QString show = dir.filePath("venue.LShow");
    ASSERT_EQ(runCli({"backup", show, "--connect", connectArg}).code, 0);
    rig::Cabinet &changed = *rig->installation().find(1, 4);
    changed.user->eq.setGainIndex(0, 2, 40); // +8.0 dB
    changed.user->eq.recompute(0, 2);
    const QString text = pdfText(report({"--connect", connectArg, "--show", show}));
    EXPECT_FALSE(lineMatching(text, "^\\s*Differences from the show\\s+2 lines.*$").isEmpty())
        << text.toStdString();
    EXPECT_FALSE(lineMatching(text, "^\\s*Compared with the show\\s+\\d\\d:\\d\\d\\s*$").isEmpty())
        << "when it compared";
    const int section = text.indexOf("\fDifferences from the show");
    ASSERT_GE(section, 0);
    const QString differences = text.mid(section);
    EXPECT_TRUE(differences.contains("1/4 \"Main L 2\": differs")) << differences.toStdString();
    EXPECT_FALSE(
        lineMatching(differences, "^\\s*EQ 3 gain: show .*, cabinet \\+8\\.0 dB\\s*$").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Delay, ReportOnRig, ::testing::Values(0, 15));

namespace {

// One line of the installation log: an alarm `hoursAgo` at cabinet 1/0 of `centre` (none: the
// program ran one centre).
QByteArray alarmLine(int hoursAgo, const QString &centre, const QString &words)
{
    events::Event e;
    e.seq = hoursAgo + 1;
    e.time = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo);
    e.line = 1;
    e.id = 0;
    e.name = "Cabinet 0";
    e.kind = events::Kind::BadRom;
    e.severity = events::Severity::Alarm;
    e.words = words;
    e.centre = centre;
    return QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact) + '\n';
}

// The alarm lines of a report's text, their blanks made single and their times left out.
QStringList alarmLines(const QString &text)
{
    const QRegularExpression time("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    QStringList out;
    const QString section = text.mid(text.indexOf("Alarms of the last"));
    for (const QString &line : section.split('\n'))
        if (line.contains(" alarm 1/0 "))
            out << line.simplified().remove(time);
    return out;
}

} // namespace

// Two rigs as the centres of a site, and a log that the program shared between runs of one
// centre and of a site of three: a site's report and a report of one of its centres hold each
// centre's cabinets under its name and only their own centres' alarms, each naming its centre.
TEST(ReportOfASite, EachCentreHasItsCabinetsAndOnlyItsOwnAlarms)
{
    QTemporaryDir dir;
    LoopbackRig mainRig, towerRig;
    ASSERT_TRUE(mainRig.start());
    ASSERT_TRUE(towerRig.start(towerInstallation()));
    const QString mainAt = QStringLiteral("Main=127.0.0.1:%1").arg(mainRig->port()),
                  towerAt = QStringLiteral("Delay 1=127.0.0.1:%1").arg(towerRig->port());
    const QString log = dir.filePath("events.jsonl");
    ASSERT_TRUE(writeFileBytes(log,
        alarmLine(3, "Main", "main rom") + alarmLine(2, "Delay 1", "tower rom")
            + alarmLine(2, "Front fill", "fill rom") + alarmLine(1, "", "one centre rom")
            + alarmLine(40, "Delay 1", "old tower rom")));
    const auto report = [&](const QStringList &args, const QString &name) {
        const QString pdf = dir.filePath(name);
        const Result r = runCli(QStringList {"report", "--events", "24", "--event-log", log} + args
            + QStringList {pdf});
        EXPECT_EQ(r.code, 0) << r.err.toStdString() << r.out.toStdString();
        return pdfText(pdf);
    };

    const QString site = report({"--connect", mainAt, "--connect", towerAt}, "site.pdf");
    EXPECT_FALSE(lineMatching(site,
        QStringLiteral("^\\s*Control centres\\s+Main 127.0.0.1:%1\\n"
                       "\\s*Delay 1 127.0.0.1:%2\\s*$")
            .arg(mainRig->port())
            .arg(towerRig->port()))
                     .isEmpty())
        << site.toStdString();
    const QString cabinets = site.mid(site.indexOf("\fCabinets"));
    const qsizetype towerHeading = cabinets.indexOf(
        QRegularExpression("^\\s*Delay 1\\s*$", QRegularExpression::MultilineOption));
    ASSERT_GT(towerHeading, 0) << cabinets.toStdString();
    EXPECT_TRUE(cabinets.left(towerHeading).contains("Main L bottom"));
    EXPECT_FALSE(cabinets.left(towerHeading).contains("Tower"));
    EXPECT_FALSE(
        lineMatching(cabinets.mid(towerHeading), "^\\s*1\\s+0\\s+Tower 1-0\\s+LAC-1").isEmpty());
    EXPECT_EQ(alarmLines(site),
        (QStringList {"Main: alarm 1/0 Cabinet 0 rom: main rom",
            "Delay 1: alarm 1/0 Cabinet 0 rom: tower rom",
            "Main: alarm 1/0 Cabinet 0 rom: one centre rom"}))
        << site.toStdString();

    // One centre of the site: its own alarms (and those of a run of one centre) alone.
    EXPECT_EQ(alarmLines(report({"--connect", towerAt}, "tower.pdf")),
        (QStringList {"Delay 1: alarm 1/0 Cabinet 0 rom: tower rom",
            "Delay 1: alarm 1/0 Cabinet 0 rom: one centre rom"}));

    // The site's show, backed up, reports both centres offline from the file alone.
    const QString show = dir.filePath("site.LShow");
    ASSERT_EQ(runCli({"backup", show, "--connect", mainAt, "--connect", towerAt}).code, 0);
    const QString offline = report({"--show", show}, "offline.pdf");
    EXPECT_FALSE(
        lineMatching(offline, "^\\s*Control centres\\s+Main offline\\n\\s*Delay 1 offline\\s*$")
            .isEmpty())
        << offline.toStdString();
    EXPECT_TRUE(offline.contains("Tower 1-0"));
    EXPECT_TRUE(offline.contains("Main L bottom"));
    EXPECT_FALSE(lineMatching(offline, "^\\s*LPF mute\\s+sound on\\s*$").isEmpty());
}

TEST(ReportFile, AFullDiskKeepsTheEarlierReportAndSaysWhy)
{
    QTemporaryDir dir;
    const QString show = dir.filePath("venue.LShow");
    ASSERT_NO_FATAL_FAILURE(backUpDemo(show));
    FullDisk disk;
    const QString pdf = disk.filePath("site.pdf");
    ASSERT_TRUE(writeFileBytes(pdf, "the earlier report"));
    disk.fill();
    const Result r = runCli({"report", "--show", show, pdf});
    disk.free();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("cannot write " + pdf)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the earlier report is unchanged")) << r.err.toStdString();
    EXPECT_EQ(fileBytes(pdf), "the earlier report");
    EXPECT_EQ(disk.files(), QStringList {"site.pdf"}); // nothing half-written beside it
}

// --events lists the alarms of the log of the last hours, and nothing older or milder.
TEST(ReportAlarms, AreThoseOfThePeriodAsked)
{
    QTemporaryDir dir;
    const QString show = dir.filePath("venue.LShow");
    ASSERT_NO_FATAL_FAILURE(backUpDemo(show));
    const QDateTime now = QDateTime::currentDateTime();
    const auto event = [&](int hoursAgo, events::Severity severity, const QString &words) {
        events::Event e;
        e.seq = hoursAgo;
        e.time = now.addSecs(-3600 * hoursAgo);
        e.line = 1;
        e.id = 5;
        e.name = "Main L top";
        e.kind = events::Kind::Temperature;
        e.severity = severity;
        e.words = words;
        return QJsonDocument(e.toJson()).toJson(QJsonDocument::Compact) + '\n';
    };
    const QString log = dir.filePath("events.jsonl");
    ASSERT_TRUE(writeFileBytes(log,
        event(30, events::Severity::Alarm, "too hot yesterday")
            + event(2, events::Severity::Alarm, "too hot this afternoon")
            + event(1, events::Severity::Info, "cooled down")));
    const QString pdf = dir.filePath("r.pdf");
    const Result r = runCli({"report", "--show", show, "--events", "24", "--event-log", log, pdf});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString text = pdfText(pdf);
    EXPECT_FALSE(lineMatching(text, "^\\s*Alarms\\s+1 in the last 24 hours\\s*$").isEmpty());
    EXPECT_TRUE(text.contains("Alarms of the last 24 hours"));
    EXPECT_TRUE(text.contains("too hot this afternoon"));
    EXPECT_FALSE(text.contains("too hot yesterday"));
    EXPECT_FALSE(text.contains("cooled down"));
}

TEST(ReportArguments, SayWhatIsMissingOrWrong)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("r.pdf");
    const struct
    {
        QStringList args;
        const char *says;
    } cases[] = {
        {{"report", pdf}, "give --connect HOST, --show file.LShow or both"},
        {{"report", "--show", dir.filePath("none.LShow"), pdf}, "none.LShow"},
        {{"report", "--show", "x.LShow", "--paper", "A5", pdf}, "--paper is A4 or Letter"},
        {{"report", "--show", "x.LShow", "--events", "0", pdf}, "--events needs a number"},
        {{"report", "--show", "x.LShow"}, "give one report file"},
    };
    for (const auto &c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, 2) << c.says;
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
}
