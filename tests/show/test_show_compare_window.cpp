// The window that compares a show with the cabinets and sends it, in the program against the
// rig: what its table and report show, and the frames the rig receives.
#include "app/main_window.h"
#include "app/show_files.h"
#include "centre/control_centre.h"
#include "centre/show_send.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "protocol/cabinet_address.h"
#include "protocol/snapshot.h"
#include "report/report_run.h"
#include "show/show_compare_window.h"
#include "support/centre_sentinel.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/rig_show.h"
#include "support/spin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace protocol;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The demo installation with 2/4 moved into group A, so that a group spans two lines.
rig::Installation installation(int delayMs)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.delayMs = delayMs;
    in.find(2, 4)->group = 1;
    return in;
}

// The compare window's table rows as the operator reads them.
std::vector<QStringList> tableOf(const ShowCompareWindow &compare)
{
    const auto *t = compare.findChild<QTableWidget *>("compareTable");
    std::vector<QStringList> rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t->columnCount(); ++c)
            cells << t->item(r, c)->text();
        rows.push_back(cells);
    }
    return rows;
}

QString reportOf(const ShowCompareWindow &compare)
{
    return compare.findChild<QPlainTextEdit *>("sendReport")->toPlainText();
}

// Clicks `button` and waits until the window is done (`finished` counts its ends).
void clickAndWait(ShowCompareWindow &compare, const char *button, const int &finished)
{
    const int before = finished;
    auto *b = compare.findChild<QPushButton *>(button);
    ASSERT_TRUE(b && b->isEnabled()) << button;
    QTest::mouseClick(b, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return finished > before; }));
}

// The snapshot frames `rig` received from `since` on, as "line/id".
QStringList snapshotsAt(const LoopbackRig &rig, std::size_t since)
{
    QStringList out;
    for (std::size_t i = since; i < rig.received().size(); ++i) {
        const QByteArray &f = rig.received()[i].frame;
        if (quint8(f[10]) == CmdSnapshot)
            out << QStringLiteral("%1/%2")
                       .arg(CabinetAddress::lineOf(quint8(f[7])))
                       .arg(quint8(f[8]));
    }
    return out;
}

struct CompareOnRig : ::testing::TestWithParam<int>
{
    Answers answers;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    ShowCompareWindow &compare = *window.compareWindow();
    LoopbackRig rig;
    int finished = 0;
    std::size_t doneAt = 0; // frames the rig had received when the window last finished

    void SetUp() override
    {
        for (int n = 1; n <= 4; ++n) {
            panel.chooseColumn(n);
            panel.lineMenu(6);
        }
        ASSERT_TRUE(rig.start(installation(GetParam())));
        QObject::connect(&compare, &ShowCompareWindow::done, [this] {
            ++finished;
            doneAt = rig.received().size();
        });
        window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] {
            for (const auto &c : rig->installation().cabinets())
                if (c->answers() && !panel.model().device(c->line, c->id).online)
                    return false;
            return true;
        }));
    }
    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }
    // Opens the window on `doc` and waits until the comparison is on the screen.
    void compareWith(const show::ShowDocument &doc)
    {
        const int before = finished;
        window.compareShow(doc, "demo.LShow");
        ASSERT_TRUE(spinUntil([&] { return finished > before; }));
    }
    void click(const char *button) { clickAndWait(compare, button, finished); }
    // The table's rows as the operator reads them.
    std::vector<QStringList> table() const { return tableOf(compare); }
    // The rows whose state is not "same".
    std::vector<QStringList> notSame() const
    {
        std::vector<QStringList> out;
        for (const QStringList &r : table())
            if (r[3] != "same")
                out.push_back(r);
        return out;
    }
    QString report() const { return reportOf(compare); }
    // A picture of the window at 1366x768 for the manual, when asked for.
    void shot(const char *name)
    {
        const QString folder = qEnvironmentVariable("COLONNADE_SHOT_DIR");
        if (folder.isEmpty() || GetParam() != 0)
            return;
        compare.resize(1366, 768);
        compare.grab().save(folder + '/' + QLatin1String(name));
    }
    QStringList snapshotsSince(std::size_t since) const { return snapshotsAt(rig, since); }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, CompareOnRig, ::testing::Values(0, 15));

TEST_P(CompareOnRig, OneChangedFieldIsListedSentOnceToItsGroupAndVerified)
{
    const show::ShowDocument doc = showOfRig(rig->installation());
    cabinet(2, 1).user->eq.setGainIndex(0, 2, 40);
    compareWith(doc);
    // Differences only, named as the editor names them, with units.
    const std::vector<QStringList> differing {
        {"2/1", "Main R 5", "B", "differs", "EQ 3 gain", "+0.0 dB", "+8.0 dB"}};
    EXPECT_EQ(table(), differing);
    EXPECT_EQ(
        compare.findChild<QLabel *>("compareSummary")->text(), "15 cabinets: 14 same, 1 differs");
    auto *differencesOnly = compare.findChild<QCheckBox *>("differencesOnly");
    QTest::mouseClick(differencesOnly, Qt::LeftButton);
    EXPECT_EQ(table().size(), doc.cabinets.size());
    EXPECT_EQ(notSame(), differing);
    QTest::mouseClick(differencesOnly, Qt::LeftButton);
    EXPECT_EQ(table(), differing);
    // No report yet: the table has the room.
    EXPECT_FALSE(compare.findChild<QPlainTextEdit *>("sendReport")->isVisible());

    const std::size_t mark = rig.received().size();
    click("btnSend");
    // 2/1 stands for group B of line 2: one snapshot, to its highest cabinet, reaches it.
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_TRUE(answers.asked[0].contains("to 4 cabinets?")) << answers.asked[0].toStdString();
    EXPECT_EQ(snapshotsSince(mark), QStringList {"2/3"});
    // While it sent, the panel did not poll: from the send's first recall on (a poll written
    // before it arrives before it) only recalls and the snapshot went out.
    std::size_t first = mark;
    while (first < doneAt && quint8(rig.received()[first].frame[10]) != CmdRecall)
        ++first;
    for (std::size_t i = first; i < doneAt; ++i) {
        const int command = quint8(rig.received()[i].frame[10]);
        EXPECT_TRUE(command == CmdRecall || command == CmdSnapshot) << command;
    }
    EXPECT_TRUE(report().contains("2/1 \"Main R 5\": verified")) << report().toStdString();
    EXPECT_TRUE(report().startsWith("Every cabinet sent to holds the show's settings."));
    EXPECT_EQ(cabinet(2, 1).user->eq.band(0, 2).gainIndex, 24);
    EXPECT_TRUE(table().empty());
    QTest::mouseClick(differencesOnly, Qt::LeftButton);
    std::vector<QStringList> verified;
    for (const QStringList &r : notSame())
        verified.push_back(r.mid(2, 2));
    EXPECT_EQ(verified, std::vector<QStringList>(4, {"B", "verified"}));
    EXPECT_FALSE(compare.findChild<QPushButton *>("btnSendAgain")->isEnabled());
    // The send was the centre's: its log names the show and the outcome.
    const auto &events = panel.centre().eventLog().events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const events::Event &e) {
        return e.kind == events::Kind::File && e.words == "show demo.LShow sent: 4 verified";
    }));
    // Polling runs again afterwards: the panel's online check reaches the rig.
    const int checks = rig.count(CmdOnlineCheck);
    EXPECT_TRUE(spinUntil([&] { return rig.count(CmdOnlineCheck) > checks; }));
}

TEST_P(CompareOnRig, TheOpenEditorKeepsItsValuesWhileTheInstallationIsCompared)
{
    // The editor shows group A of line 1, read from its highest cabinet, 1/3.
    cabinet(1, 3).user->delay.setDelay(0, 500);
    panel.OpenDeviceEditor(1, 2);
    ASSERT_TRUE(spinUntil([&] { return panel.editor().processors.delay.delay(0) == 500; }));
    auto *delay = panel.editorWindow()->findChild<QLineEdit *>("DelayText");
    const QString shown = delay->text();
    const show::ShowDocument doc = showOfRig(rig->installation());
    cabinet(1, 3).user->delay.setDelay(0, 777);

    const std::size_t mark = rig.received().size();
    compareWith(doc);
    int recallsOf13 = 0;
    for (std::size_t i = mark; i < rig.received().size(); ++i) {
        const QByteArray &f = rig.received()[i].frame;
        recallsOf13 += quint8(f[10]) == CmdRecall && quint8(f[7]) == 0x10 && quint8(f[8]) == 3;
    }
    EXPECT_EQ(recallsOf13, 1);
    const std::vector<QStringList> differing = notSame();
    ASSERT_EQ(differing.size(), 1u);
    EXPECT_EQ(differing[0].mid(0, 5), (QStringList {"1/3", "Main L 3", "A", "differs", "Delay"}));
    EXPECT_EQ(delay->text(), shown) << "the comparison's answer reached the editor";
    EXPECT_EQ(panel.editor().processors.delay.delay(0), 500);
}

TEST_P(CompareOnRig, ACabinetThatSwallowsEchoesFailsAndIsSentAgainAlone)
{
    panel.centre().reader().setTimeoutMs(300);
    panel.centre().showSend().engine().setTimeoutMs(300);
    cabinet(1, 1).group = 10; // each meant alone: groups of their own
    cabinet(2, 1).group = 11;
    const show::ShowDocument doc = showOfRig(rig->installation());
    cabinet(1, 1).user->gain.setGain(0, 40);
    cabinet(2, 1).user->gain.setGain(0, 40);
    cabinet(2, 1).swallowEchoes = true;
    compareWith(doc);
    ASSERT_EQ(notSame().size(), 2u);

    std::size_t mark = rig.received().size();
    click("btnSend");
    EXPECT_TRUE(answers.asked.back().contains("to 2 cabinets?"));
    EXPECT_EQ(snapshotsSince(mark), (QStringList {"1/1", "2/1"}));
    EXPECT_TRUE(report().startsWith("Failed: 2/1\n")) << report().toStdString();
    EXPECT_TRUE(report().contains("1/1 \"Main L 5\": verified"));
    EXPECT_TRUE(report().contains("2/1 \"Main R 5\": no answer (no echo of the settings)"));

    // The swallowed snapshot took effect at 2/1; it drifts again before the next try.
    cabinet(2, 1).user->gain.setGain(0, 40);
    mark = rig.received().size();
    click("btnSendAgain");
    EXPECT_TRUE(answers.asked.back().contains("to 1 cabinet?"));
    EXPECT_EQ(snapshotsSince(mark), QStringList {"2/1"});
    EXPECT_TRUE(report().startsWith("Failed: 2/1\n"));

    // Once it echoes again, a further try verifies it and nothing is left to send again.
    cabinet(2, 1).swallowEchoes = false;
    cabinet(2, 1).user->gain.setGain(0, 40);
    mark = rig.received().size();
    click("btnSendAgain");
    EXPECT_EQ(snapshotsSince(mark), QStringList {"2/1"});
    EXPECT_TRUE(report().contains("2/1 \"Main R 5\": verified"));
    EXPECT_FALSE(compare.findChild<QPushButton *>("btnSendAgain")->isEnabled());
}

// A show whose group A entries were edited, one of them by hand: Send says so before it sends,
// gives the group its settings in one snapshot, gives the cabinet that ignores group frames a
// snapshot of its own, and every cabinet of the group holds the group's settings.
TEST_P(CompareOnRig, SendGivesAGroupItsSettingsOnceAndMendsTheCabinetThatMissedThem)
{
    constexpr int kEq3Gain = PresetParameter::kBandBase + 2 * PresetParameter::kBandStride + 4;
    show::ShowDocument doc = showOfRig(rig->installation());
    for (show::ShowCabinet &c : doc.cabinets)
        if (c.line == 1 && c.group == 1) {
            c.settings->setByte(kEq3Gain, 30);
            c.settings->seal();
        }
    doc.setGroup(1, 1, *doc.find(1, 3)->settings);
    doc.find(1, 1)->settings->setByte(kEq3Gain, 44); // edited by hand in the file
    doc.find(1, 1)->settings->seal();
    cabinet(1, 2).ignoresGroup = true;
    compareWith(doc);
    EXPECT_EQ(notSame().size(), 4u);

    const std::size_t mark = rig.received().size();
    click("btnSend");
    ASSERT_EQ(answers.asked.size(), 1);
    const QString asked = answers.asked[0];
    EXPECT_TRUE(asked.contains("to 4 cabinets?")) << asked.toStdString();
    EXPECT_TRUE(asked.contains(
        "\nGroup A: the show holds other settings for 1/1 than for its group, in EQ 3 gain\n"))
        << asked.toStdString();
    EXPECT_EQ(snapshotsSince(mark), (QStringList {"1/3", "1/2"}));
    EXPECT_TRUE(report().startsWith("Every cabinet sent to holds the show's settings."))
        << report().toStdString();
    EXPECT_TRUE(report().contains("1/1 \"Main L 5\": verified (compared with the show's settings "
                                  "of group A, not its own entry)"))
        << report().toStdString();
    for (int id = 0; id < 4; ++id) {
        PresetParameter held;
        fillSnapshot(held, *cabinet(1, id).user);
        EXPECT_EQ(held.byte(kEq3Gain), 30) << id;
        EXPECT_EQ(cabinet(1, id).group, 1) << id;
    }
}

// A cabinet that missed an edit of its group is named under the table, whatever the show
// holds, and the panel marks its group.
TEST_P(CompareOnRig, ACabinetThatMissedItsGroupsEditIsNamedAndMarked)
{
    const show::ShowDocument doc = showOfRig(rig->installation());
    for (int id : {0, 2, 3}) // group A of line 1 took an edit that 1/1 did not
        cabinet(1, id).user->eq.setGainIndex(0, 2, 12);
    compareWith(doc);
    const auto *notes = compare.findChild<QLabel *>("groupNotes");
    EXPECT_TRUE(notes->isVisibleTo(&compare));
    EXPECT_EQ(notes->text(), "Group A: 1/1 differs from 1/0, 1/2, 1/3 in EQ 3 gain");
    EXPECT_EQ(notSame().size(), 3u) << "1/1 itself still holds the show's settings";
    QLabel *mark = panel.frame(1, 1)->groupMark();
    EXPECT_FALSE(mark->isHidden());
    EXPECT_EQ(mark->toolTip(), notes->text());
    EXPECT_TRUE(panel.frame(2, 0)->groupMark()->isHidden()) << "group B agrees";

    // Once it holds what its group holds, the next comparison finds the group agreeing.
    cabinet(1, 1).user->eq.setGainIndex(0, 2, 12);
    click("btnCompare");
    EXPECT_FALSE(notes->isVisibleTo(&compare));
    EXPECT_TRUE(mark->isHidden());
}

// The window lists what colonnade-cli diff prints for the same show: state and differences
// per cabinet.
TEST_P(CompareOnRig, TheWindowListsWhatTheTerminalToolReports)
{
    show::ShowDocument doc = showOfRig(rig->installation());
    cabinet(1, 4).user->eq.setGainIndex(0, 1, 30);
    cabinet(1, 4).user->delay.setDelay(0, 12);
    cabinet(3, 2).silent = true;
    std::erase_if(
        doc.cabinets, [](const show::ShowCabinet &c) { return c.line == 2 && c.id == 5; });
    QTemporaryDir dir;
    const QString file = dir.filePath("demo.LShow");
    QString error;
    ASSERT_TRUE(show::writeShowFile(file, doc, &error)) << error.toStdString();

    compareWith(doc);
    shot("show-compare.png");
    QTest::mouseClick(compare.findChild<QCheckBox *>("differencesOnly"), Qt::LeftButton);
    // The rows as the terminal tool prints them: a line per cabinet, one per difference below.
    QStringList listed;
    QString last;
    for (const QStringList &r : table()) {
        const QString head = QStringLiteral("%1 \"%2\": %3").arg(r[0], r[1], r[3]);
        if (head != last)
            listed << head;
        last = head;
        if (!r[4].isEmpty())
            listed << QStringLiteral("    %1: show %2, cabinet %3").arg(r[4], r[5], r[6]);
    }
    EXPECT_TRUE(
        listed.contains("    Delay: show 0.0000 ms (0 steps), cabinet 0.2496 ms (12 steps)"));
    EXPECT_TRUE(listed.contains("    EQ 2 gain: show +0.0 dB, cabinet +3.0 dB"));
    // The rig serves one client at a time, as a control centre does.
    window.link().disconnectLink();
    ASSERT_TRUE(spinUntil([&] { return !window.link().isActive() && !rig->hasClient(); }));
    QProcess cli;
    cli.start(QStringLiteral(COLONNADE_CLI),
        {"diff", file, "--timeout-ms", "500", "--connect",
            QStringLiteral("127.0.0.1:%1").arg(rig->port())});
    ASSERT_TRUE(spinUntil([&] { return cli.state() == QProcess::NotRunning; }, 120000));
    EXPECT_EQ(cli.exitCode(), 1) << cli.readAllStandardError().toStdString();
    EXPECT_EQ(
        QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts), listed);
    // Once the link is gone, what the window found is marked as such.
    std::vector<QStringList> states;
    for (const QStringList &r : notSame())
        if (!r[3].startsWith("same"))
            states.push_back(r.mid(0, 5));
    EXPECT_EQ(states,
        (std::vector<QStringList> {
            {"1/4", "Main L 2", "none", "differs (before the link was lost)", "Delay"},
            {"1/4", "Main L 2", "none", "differs (before the link was lost)", "EQ 2 gain"},
            {"2/5", "Main R top", "none", "not in the show", ""},
            {"3/2", "Sub 2", "C", "no answer", ""}}));
}

TEST_P(CompareOnRig, TheLineAndGroupFiltersPickTheirRows)
{
    compareWith(showOfRig(rig->installation()));
    auto *line = compare.findChild<QComboBox *>("filterLine");
    auto *group = compare.findChild<QComboBox *>("filterGroup");
    auto listed = [&] {
        QStringList out;
        for (const QStringList &r : table())
            out << r[0] + " " + r[2];
        return out;
    };
    QTest::mouseClick(compare.findChild<QCheckBox *>("differencesOnly"), Qt::LeftButton);
    const QStringList everything = listed();
    EXPECT_EQ(everything.size(), 15) << "every cabinet but the silent 3/3";
    line->setCurrentIndex(line->findText("Line 2"));
    EXPECT_EQ(listed(), (QStringList {"2/0 B", "2/1 B", "2/2 B", "2/3 B", "2/4 A", "2/5 none"}));
    group->setCurrentIndex(group->findText("Group A"));
    EXPECT_EQ(listed(), QStringList {"2/4 A"});
    line->setCurrentIndex(line->findText("All lines"));
    EXPECT_EQ(listed(), (QStringList {"1/0 A", "1/1 A", "1/2 A", "1/3 A", "2/4 A"}));
    group->setCurrentIndex(group->findText("All groups"));
    EXPECT_EQ(listed(), everything);
}

// A second show offered while a comparison runs is refused; the running one ends with its own
// rows.
TEST_P(CompareOnRig, AnotherShowWaitsForTheRunningComparison)
{
    const show::ShowDocument doc = showOfRig(rig->installation());
    show::ShowDocument other = doc;
    other.cabinets.resize(1);
    window.compareShow(doc, "demo.LShow");
    window.compareShow(other, "other.LShow");
    ASSERT_EQ(answers.said.size(), 1);
    EXPECT_TRUE(answers.said[0].startsWith("A comparison or a send is still running"));
    ASSERT_TRUE(spinUntil([&] { return finished == 1; }));
    EXPECT_EQ(compare.findChild<QLabel *>("compareSummary")->text(), "15 cabinets: 15 same");
    EXPECT_TRUE(table().empty());
}

// The link lost during a send: the cabinets not reached are not sent to, and once connected
// again what was found before is marked as such, and the report of the next send speaks only
// of what it verified.
TEST_P(CompareOnRig, AfterALostLinkEarlierResultsAreMarkedAndTheReportSpeaksOfThisRun)
{
    // Longer than the test waits: the lost link itself ends the send.
    panel.centre().reader().setTimeoutMs(60000);
    panel.centre().showSend().engine().setTimeoutMs(60000);
    // Four cabinets sent to one by one: each in a group of its own (E to H), so that a snapshot
    // to one reaches no other.
    int group = 5;
    for (const auto &[line, id] :
        {std::pair(1, 1), std::pair(1, 2), std::pair(2, 1), std::pair(2, 2)})
        cabinet(line, id).group = group++;
    const show::ShowDocument doc = showOfRig(rig->installation());
    for (const auto &[line, id] :
        {std::pair(1, 1), std::pair(1, 2), std::pair(2, 1), std::pair(2, 2)})
        cabinet(line, id).user->gain.setGain(0, 40);
    compareWith(doc);
    ASSERT_EQ(table().size(), 4u);
    rig->installation().faults.closeAtSnapshot = 3;
    click("btnSend");
    EXPECT_TRUE(report().startsWith("Failed: 2/1, 2/2\n")) << report().toStdString();
    EXPECT_TRUE(report().contains("2/1 \"Main R 5\": not verified (link lost after sending)"));
    EXPECT_TRUE(report().contains("2/2 \"Main R 4\": not sent (link lost)"));

    // Connected again; the two cabinets verified before have lost the show's settings since.
    rig->installation().faults.closeAtSnapshot = 0;
    window.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return window.link().isConnected(); }));
    cabinet(1, 1).user->gain.setGain(0, 40);
    cabinet(1, 2).user->gain.setGain(0, 40);
    const std::size_t mark = rig.received().size();
    click("btnSendAgain");
    EXPECT_EQ(snapshotsSince(mark), (QStringList {"2/1", "2/2"}));
    EXPECT_TRUE(report().startsWith("Verified in this run: 2/1, 2/2.\n"
                                    "13 results from before the link was lost; Compare reads "
                                    "the cabinets again.\n"))
        << report().toStdString();
    QTest::mouseClick(compare.findChild<QCheckBox *>("differencesOnly"), Qt::LeftButton);
    std::vector<QStringList> states;
    for (const QStringList &r : table())
        if (r[0] <= "2/2")
            states.push_back(r.mid(0, 4));
    EXPECT_EQ(states,
        (std::vector<QStringList> {{"1/0", "Main L bottom", "A", "same (before the link was lost)"},
            {"1/1", "Main L 5", "E", "verified (before the link was lost)"},
            {"1/2", "Main L 4", "F", "verified (before the link was lost)"},
            {"1/3", "Main L 3", "A", "same (before the link was lost)"},
            {"1/4", "Main L 2", "none", "same (before the link was lost)"},
            {"1/5", "Main L top", "none", "same (before the link was lost)"},
            {"2/0", "Main R bottom", "B", "same (before the link was lost)"},
            {"2/1", "Main R 5", "G", "verified"}, {"2/2", "Main R 4", "H", "verified"}}));
    QTest::mouseClick(compare.findChild<QCheckBox *>("differencesOnly"), Qt::LeftButton);
    click("btnCompare");
    states.clear();
    for (const QStringList &r : table())
        states.push_back(r.mid(0, 4));
    EXPECT_EQ(states,
        (std::vector<QStringList> {
            {"1/1", "Main L 5", "E", "differs"}, {"1/2", "Main L 4", "F", "differs"}}));
}

namespace {

// A site of two centres, "Main" on a rig at 127.0.0.2 and "Delay 1" on one at 127.0.0.3, both
// answering after the same delay, each laid out from its rig's panel file and connected.
struct SiteCompareOnRig : ::testing::TestWithParam<int>
{
    Answers answers;
    QTemporaryDir dir;
    TLineArrayEditor window;
    centre::Site &site = window.site();
    ShowCompareWindow &compare = *window.compareWindow();
    LoopbackRig mainRig, delayRig;
    centre::ControlCentre *delayCentre = nullptr;
    int finished = 0;

    void SetUp() override
    {
        rig::Installation delayed = rig::Installation::demo();
        delayed.faults.delayMs = GetParam();
        ASSERT_TRUE(mainRig.start(installation(GetParam()), QHostAddress("127.0.0.2")));
        ASSERT_TRUE(delayRig.start(std::move(delayed), QHostAddress("127.0.0.3")));
        delayCentre = site.add("Delay 1");
        ASSERT_TRUE(delayCentre);
        QObject::connect(&compare, &ShowCompareWindow::done, [this] { ++finished; });
        join(site.centre(0), mainRig, "127.0.0.2");
        join(*delayCentre, delayRig, "127.0.0.3");
    }
    void join(centre::ControlCentre &centre, LoopbackRig &rig, const char *host)
    {
        const QString layout = dir.filePath(QStringLiteral("%1.LPan").arg(host));
        ASSERT_TRUE(rig->installation().writePanelFile(layout));
        ASSERT_TRUE(centre.loadPanelFile(layout));
        centre.connectTo(host, rig->port());
        ASSERT_TRUE(spinUntil([&] {
            for (const auto &c : rig->installation().cabinets())
                if (c->answers() && !centre.panel().device(c->line, c->id).online)
                    return false;
            return true;
        }));
    }
    void chooseCentre(const QString &name)
    {
        auto *centres = compare.findChild<QComboBox *>("filterCentre");
        ASSERT_GE(centres->findText(name), 0) << name.toStdString();
        centres->setCurrentIndex(centres->findText(name));
    }
    void compareWith(const show::SiteShow &show)
    {
        const int before = finished;
        compare.compareWith(show, "site.LShow");
        ASSERT_TRUE(spinUntil([&] { return finished > before; }));
    }
    void click(const char *button) { clickAndWait(compare, button, finished); }
    std::vector<QStringList> table() const { return tableOf(compare); }
    QString report() const { return reportOf(compare); }
    static QStringList snapshotsSince(const LoopbackRig &rig, std::size_t since)
    {
        QStringList out = snapshotsAt(rig, since);
        out.sort();
        return out;
    }
    static bool logged(centre::ControlCentre &c, const QString &words)
    {
        const auto &events = c.eventLog().events();
        return std::any_of(
            events.begin(), events.end(), [&](const events::Event &e) { return e.words == words; });
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, SiteCompareOnRig, ::testing::Values(0, 40));

// Compare and Send for all centres: each centre's cabinets are compared with its own part,
// each rig receives only its centre's settings, and the report counts per centre; a cabinet
// that keeps its own value fails at its centre only.
TEST_P(SiteCompareOnRig, ForAllCentresEachRigGetsItsOwnPartAndTheReportIsPerCentre)
{
    // Delay 1's group B of line 2 is set louder than the Main's in the show.
    for (int id = 0; id < 4; ++id)
        delayRig->installation().find(2, id)->user->gain.setGain(0, 40);
    const show::SiteShow show {
        {{"Main", "127.0.0.2", mainRig->port(), showOfRig(mainRig->installation()), {}},
            {"Delay 1", "127.0.0.3", delayRig->port(), showOfRig(delayRig->installation()), {}}},
        {}};
    const int mainGain = mainRig->installation().find(2, 0)->user->gain.gain(0);
    ASSERT_NE(mainGain, 40);
    mainRig->installation().find(2, 1)->user->eq.setGainIndex(0, 2, 40);
    for (int id = 0; id < 4; ++id)
        delayRig->installation().find(2, id)->user->gain.setGain(0, 20);
    rig::Cabinet &stubborn = *delayRig->installation().find(1, 3);
    stubborn.user->delay.setDelay(0, 777);
    stubborn.refusesSettings = true;

    chooseCentre("All centres");
    compareWith(show);
    std::vector<QStringList> differing;
    for (const QStringList &r : table())
        differing.push_back(r.mid(0, 6));
    EXPECT_EQ(differing,
        (std::vector<QStringList> {{"Main", "2/1", "Main R 5", "B", "differs", "EQ 3 gain"},
            {"Delay 1", "1/3", "Main L 3", "A", "differs", "Delay"},
            {"Delay 1", "2/0", "Main R bottom", "B", "differs", "Gain"},
            {"Delay 1", "2/1", "Main R 5", "B", "differs", "Gain"},
            {"Delay 1", "2/2", "Main R 4", "B", "differs", "Gain"},
            {"Delay 1", "2/3", "Main R 3", "B", "differs", "Gain"}}));
    EXPECT_EQ(compare.findChild<QLabel *>("compareSummary")->text(),
        "Main: 15 cabinets: 14 same, 1 differs\nDelay 1: 15 cabinets: 10 same, 5 differs");

    const std::size_t mainMark = mainRig.received().size(), delayMark = delayRig.received().size();
    click("btnSend");
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_TRUE(answers.asked[0].contains("to 12 cabinets?")) << answers.asked[0].toStdString();
    EXPECT_TRUE(answers.asked[0].contains("\nMain: 4 cabinets\nDelay 1: 8 cabinets"))
        << answers.asked[0].toStdString();
    // One snapshot per group, each to its own rig, with its own part's values.
    EXPECT_EQ(snapshotsSince(mainRig, mainMark), QStringList {"2/3"});
    EXPECT_EQ(snapshotsSince(delayRig, delayMark), (QStringList {"1/3", "2/3"}));
    for (int id = 0; id < 4; ++id) {
        EXPECT_EQ(mainRig->installation().find(2, id)->user->gain.gain(0), mainGain);
        EXPECT_EQ(delayRig->installation().find(2, id)->user->gain.gain(0), 40);
    }
    EXPECT_EQ(mainRig->installation().find(2, 1)->user->eq.band(0, 2).gainIndex, 24);
    EXPECT_EQ(stubborn.user->delay.delay(0), 777);

    EXPECT_TRUE(report().startsWith("Main: Every cabinet sent to holds the show's settings.\n"))
        << report().toStdString();
    EXPECT_TRUE(report().contains("\nDelay 1: Failed: 1/3\n")) << report().toStdString();
    // Each centre's log speaks of its own cabinets.
    EXPECT_TRUE(logged(site.centre(0), "show site.LShow sent: 4 verified"));
    EXPECT_TRUE(logged(*delayCentre, "show site.LShow sent: 7 verified, 1 differs"));
    EXPECT_FALSE(logged(site.centre(0), "show site.LShow: 1/3: differs: Delay"));
    EXPECT_TRUE(logged(*delayCentre, "show site.LShow: 1/3: differs: Delay"));
    EXPECT_TRUE(compare.findChild<QPushButton *>("btnSendAgain")->isEnabled());
}

// One centre chosen: only its rig is asked, and the table looks as for a single centre.
TEST_P(SiteCompareOnRig, OneCentreChosenAsksOnlyItsRig)
{
    const show::SiteShow show {{{"Main", "", 5000, showOfRig(mainRig->installation()), {}},
                                   {"Delay 1", "", 5000, showOfRig(delayRig->installation()), {}}},
        {}};
    delayRig->installation().find(1, 1)->user->delay.setDelay(0, 300);
    auto *centres = compare.findChild<QComboBox *>("filterCentre");
    EXPECT_TRUE(centres->isVisibleTo(&compare));
    EXPECT_EQ(centres->currentText(), "Main") << "the centre in view";
    chooseCentre("Delay 1");
    const int mainRecalls = mainRig.count(CmdRecall);
    compareWith(show);
    ASSERT_TRUE(sentinelArrived(site.centre(0), mainRig));
    EXPECT_EQ(mainRig.count(CmdRecall), mainRecalls) << "the Main rig was not asked";
    ASSERT_EQ(table().size(), 1u);
    EXPECT_EQ(table()[0].mid(0, 5), (QStringList {"1/1", "Main L 5", "A", "differs", "Delay"}));
    EXPECT_EQ(compare.results("Main"), nullptr);
    ASSERT_NE(compare.results("Delay 1"), nullptr);
    EXPECT_FALSE(compare.results("Delay 1")->equal());

    // The installation report lists the difference under its centre and names the centre
    // that was not compared, instead of counting it as matching.
    ReportDialog *dialog = openReport(window);
    ASSERT_NE(dialog, nullptr);
    const QString text = saveReport(*dialog, dir.filePath("site.pdf"));
    EXPECT_FALSE(lineMatching(text, "^\\s*Differences from the show\\s+\\d+ lines").isEmpty())
        << text.toStdString();
    const QString differences = text.mid(text.indexOf("\fDifferences from the show"));
    EXPECT_FALSE(lineMatching(differences, "^\\s*Delay 1: 1/1 .*differs").isEmpty())
        << differences.toStdString();
    EXPECT_FALSE(lineMatching(differences, "^\\s*Main: not compared with the show\\s*$").isEmpty());
    // No cabinet of Main ("Main: 1/1 ..."); its alarms follow under their own heading.
    EXPECT_TRUE(lineMatching(differences, "^\\s*Main: \\d+/\\d+").isEmpty())
        << differences.toStdString();
}

// A site show opened while connected is compared with every centre; COMPARE later compares it
// with the centre in view, whichever centre the window showed last.
TEST_P(SiteCompareOnRig, AnOpenedShowComparesEveryCentreAndCompareTheCentreInView)
{
    const show::SiteShow show {
        {{"Main", "127.0.0.2", mainRig->port(), showOfRig(mainRig->installation()), {}},
            {"Delay 1", "127.0.0.3", delayRig->port(), showOfRig(delayRig->installation()), {}}},
        {}};
    const QString file = dir.filePath("site.LShow");
    QString error;
    ASSERT_TRUE(show::writeSiteFile(file, show, &error)) << error.toStdString();
    auto *centres = compare.findChild<QComboBox *>("filterCentre");
    int before = finished;
    ASSERT_TRUE(window.showFiles().open(file));
    ASSERT_TRUE(spinUntil([&] { return finished > before; }));
    EXPECT_EQ(centres->currentText(), "All centres");
    EXPECT_NE(compare.results("Main"), nullptr);
    EXPECT_NE(compare.results("Delay 1"), nullptr);

    window.showCentre(1);
    const int mainRecalls = mainRig.count(CmdRecall), delayRecalls = delayRig.count(CmdRecall);
    before = finished;
    QTest::mouseClick(window.findChild<QPushButton *>("btnCompareShow"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return finished > before; }));
    EXPECT_EQ(centres->currentText(), "Delay 1");
    EXPECT_EQ(compare.results("Main"), nullptr);
    EXPECT_NE(compare.results("Delay 1"), nullptr);
    ASSERT_TRUE(sentinelArrived(site.centre(0), mainRig));
    EXPECT_EQ(mainRig.count(CmdRecall), mainRecalls) << "the Main rig was not asked";
    EXPECT_GT(delayRig.count(CmdRecall), delayRecalls);
}
