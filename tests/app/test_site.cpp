// A site of several control centres in one window, each against a rig of its own on its own
// loopback address: what one centre does reaches its rig only, and the tool bar, the status
// line, the tabs and the captions show the centre in view.
#include "app/centre_page.h"
#include "app/link_controller.h"
#include "app/main_status_bar.h"
#include "app/main_window.h"
#include "centre/centre_options.h"
#include "centre/control_centre.h"
#include "centre/site.h"
#include "controls/notice_bar.h"
#include "controls/slider.h"
#include "editor/line_array_editor.h"
#include "events/event_file.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "protocol/commands.h"
#include "show/firmware_batch_window.h"
#include "support/centre_sentinel.h"
#include "support/find_child.h"
#include "support/history_keys.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/operator_input.h"
#include "support/spin.h"

#include <QDialog>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

using namespace protocol;

namespace {

const char *const kNames[] = {"Main", "Delay 1", "Front fill"};

// The alarm's whole text: the status line may show it cut.
std::string wholeAlarm(QWidget &w)
{
    return child<QLabel>(w, "statusAlarm")->toolTip().toStdString();
}

// The centre's name and the other centres' alarms, whole: the status line may cut the count.
QString siteText(QWidget &w)
{
    return child<QLabel>(w, "statusSite")->toolTip();
}

// "Main - 3 alarms in other centres": 3.
int otherAlarms(QWidget &w)
{
    const QString site = siteText(w);
    const QRegularExpressionMatch m
        = QRegularExpression(" - (\\d+) alarms? in other centres").match(site);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The colour of the lamp drawn in the tab of centre `index`.
QColor tabLamp(QWidget &w, int index)
{
    const QIcon icon = child<QTabWidget>(w, "centreTabs")->tabIcon(index);
    return icon.pixmap(12, 12).toImage().pixelColor(6, 6);
}

// Answers the next centre-name question with `name` typed and Return, as the operator does.
void answerName(const QString &name)
{
    auto *poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name] {
        auto *ask = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!ask)
            return;
        poll->stop();
        typeInto(ask->findChild<QLineEdit *>(), name);
        poll->deleteLater();
    });
    poll->start();
}

// The program's main window with a site of up to three centres, centre i against rig i at
// 127.0.0.(2 + i), answering after the test's delay.
struct SiteOnRigs : ::testing::TestWithParam<int>
{
    Answers answers;
    QTemporaryDir dir;
    MainWindowOptions options()
    {
        MainWindowOptions o;
        o.clock = [] { return QTime(21, 14, 3); };
        o.eventFile = dir.filePath("events.jsonl");
        return o;
    }
    TLineArrayEditor w {options()};
    std::array<LoopbackRig, 3> rigs;
    int centres = 0;

    void SetUp() override
    {
        w.resize(1366, 740);
        w.show();
        QApplication::processEvents();
    }
    TLineArrySonForm &panel(int i) { return *w.page(i).panel(); }
    QString address(int i) const
    {
        return QStringLiteral("127.0.0.%1:%2").arg(2 + i).arg(rigs[std::size_t(i)]->port());
    }
    // `n` centres, named as kNames, lines 1 and 2 laid out, each connected to its rig, until
    // every one has reported lines 1 and 2; the rig of centre `dropping` (if any) closes its
    // end of the link after its third answer instead.
    void openSite(int n, int dropping = -1)
    {
        centres = n;
        ASSERT_TRUE(w.site().rename(0, kNames[0]));
        for (int i = 1; i < n; ++i)
            ASSERT_EQ(w.addCentre(kNames[i]), i);
        for (int i = 0; i < n; ++i) {
            rig::Installation in = rig::Installation::demo();
            in.faults.delayMs = GetParam();
            if (i == dropping)
                in.faults.dropAfter = 3;
            const QString host = QStringLiteral("127.0.0.%1").arg(2 + i);
            ASSERT_TRUE(rigs[std::size_t(i)].start(std::move(in), QHostAddress(host)));
            w.showCentre(i);
            panel(i).chooseColumn(1);
            panel(i).lineMenu(4);
            panel(i).chooseColumn(2);
            panel(i).lineMenu(6);
            w.connectCentre(i, host, rigs[std::size_t(i)]->port());
        }
        for (int i = 0; i < n; ++i) {
            if (i != dropping) {
                ASSERT_TRUE(spinUntil([&] { return reported(i); })) << kNames[i];
            }
        }
    }
    // What the program wrote before now to every rig but `except` has arrived there: each
    // centre's link carries an enumeration request, which its rig receives after anything
    // written before (the replies only confirm who answers).
    void settleOthers(int except)
    {
        const auto before = counts(CmdEnumerate);
        for (int j = 0; j < centres; ++j) {
            if (j != except && w.site().centre(j).connected()) {
                w.site().centre(j).link().send(kEnumerateRequest);
                ASSERT_TRUE(spinUntil([&] {
                    return rigs[std::size_t(j)].count(CmdEnumerate) > before[std::size_t(j)]
                        && reported(j);
                })) << kNames[j];
            }
        }
    }
    // Centre i's cabinets of lines 1 and 2 have answered its last question.
    bool reported(int i)
    {
        const centre::ControlCentre &c = w.site().centre(i);
        return !c.lineMuteCheckPending() && c.panel().device(2, 5).online
            && c.panel().device(1, 3).online;
    }
    std::array<int, 3> counts(int command) const
    {
        return {rigs[0].count(command), rigs[1].count(command), rigs[2].count(command)};
    }
};

} // namespace

// A cabinet's mute pressed on each centre's panel goes to that centre's rig and to no other.
TEST_P(SiteOnRigs, AMuteReachesItsOwnCentreOnly)
{
    ASSERT_NO_FATAL_FAILURE(openSite(3));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kNames[i]);
        w.showCentre(i);
        // A busy machine may let an online check find the cabinets late: they are back.
        ASSERT_TRUE(spinUntil([&] { return reported(i); }));
        const auto before = counts(CmdPanelMute);
        QTest::mouseClick(panel(i).frame(2, 1)->muteButton(), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] {
            return rigs[std::size_t(i)].count(CmdPanelMute) == before[std::size_t(i)] + 1;
        }));
        const QByteArray mute = rigs[std::size_t(i)].with(CmdPanelMute).back().frame;
        EXPECT_EQ((unsigned char)mute[7], 0x20) << "line 2";
        EXPECT_EQ((unsigned char)mute[8], 1) << "cabinet 1";
        ASSERT_NO_FATAL_FAILURE(settleOthers(i));
        for (int j = 0; j < 3; ++j) {
            if (j != i) {
                EXPECT_EQ(rigs[std::size_t(j)].count(CmdPanelMute), before[std::size_t(j)])
                    << kNames[j];
            }
        }
    }
}

// The rig of "Delay 1" ends its link: its tab's lamp turns red and its page shows the lost-link
// bar and names the loss in the status line; the other centres stay online, Main's status line
// counts the loss among the other centres' alarms, and a mute on Front fill still reaches its rig.
TEST_P(SiteOnRigs, OneCentresLinkLossLeavesTheOthersWorking)
{
    ASSERT_NO_FATAL_FAILURE(openSite(3, 1));
    ASSERT_TRUE(spinUntil([&] { return w.site().centre(1).lastEndWasLoss(); }));
    const QString lostAddress = address(1);
    w.showCentre(0);
    EXPECT_EQ(tabLamp(w, 1), lampColour(CentrePage::Lamp::Lost));
    for (int i : {0, 2}) {
        EXPECT_EQ(tabLamp(w, i), lampColour(CentrePage::Lamp::Online)) << kNames[i];
        EXPECT_TRUE(w.site().centre(i).connected()) << kNames[i];
    }
    EXPECT_GE(otherAlarms(w), 1);
    EXPECT_EQ(wholeAlarm(w).find("Link to"), std::string::npos) << "the loss is not Main's";
    EXPECT_FALSE(w.page(0).linkControl().lostLinkBar()->isVisible());

    w.showCentre(1);
    NoticeBar *bar = w.page(1).linkControl().lostLinkBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->text().startsWith("Link to " + lostAddress + " lost at "));
    EXPECT_EQ(wholeAlarm(w), ("Link to " + lostAddress + " lost 21:14:03").toStdString());
    EXPECT_EQ(siteText(w).section(" - ", 0, 0), "Delay 1");

    w.showCentre(2);
    EXPECT_FALSE(w.page(2).linkControl().lostLinkBar()->isVisible());
    const int before = rigs[2].count(CmdPanelMute);
    QTest::mouseClick(panel(2).frame(2, 1)->muteButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return rigs[2].count(CmdPanelMute) == before + 1; }));
}

// A site started as the command line starts it: the centres after the first are added and
// connected without being shown. "Front fill" loses its link before anyone looked at it: its
// lamp turns red and the loss counts among the other centres' alarms, as does a hot cabinet of
// "Delay 1". Shown for the first time,
// "Delay 1" draws the cabinets its rig answered meanwhile, names included, and its panel is
// online: a mute pressed there reaches its rig.
TEST_P(SiteOnRigs, ACentreShownLateDrawsWhatItsRigAnswered)
{
    ASSERT_TRUE(w.site().rename(0, kNames[0]));
    for (int i = 1; i < 3; ++i)
        ASSERT_TRUE(w.site().add(kNames[i]));
    centres = 3;
    for (int i = 0; i < 3; ++i) {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        if (i == 1) {
            in.find(2, 5)->name = "TWR5";
            in.find(1, 2)->temperatureCode = 16; // 75 degC, on a centre not yet shown
        }
        if (i == 2)
            in.faults.dropAfter = 3;
        const QString host = QStringLiteral("127.0.0.%1").arg(2 + i);
        ASSERT_TRUE(rigs[std::size_t(i)].start(std::move(in), QHostAddress(host)));
        w.site().centre(i).layOutLine(1, 4);
        w.site().centre(i).layOutLine(2, 6);
        w.connectCentre(i, host, rigs[std::size_t(i)]->port());
    }
    ASSERT_TRUE(spinUntil([&] { return reported(1) && w.site().centre(2).lastEndWasLoss(); }));
    EXPECT_EQ(w.currentCentre(), 0);
    EXPECT_FALSE(w.page(1).isBuilt()) << "a centre not yet shown waits for its first view";
    EXPECT_EQ(tabLamp(w, 2), lampColour(CentrePage::Lamp::Lost));
    // The lost link and the hot cabinet: the status polls of "Delay 1" run without its windows.
    ASSERT_TRUE(spinUntil([&] { return otherAlarms(w) >= 2; })) << siteText(w).toStdString();
    EXPECT_FALSE(w.page(1).isBuilt());

    w.showCentre(1);
    TTFrame_Line *tower = panel(1).frame(2, 5);
    ASSERT_NE(tower, nullptr);
    EXPECT_EQ(panel(1).frame(2, 6), nullptr) << "line 2 holds six frames";
    EXPECT_EQ(tower->nameLabel()->text().trimmed(), "TWR5");
    EXPECT_EQ(tabLamp(w, 1), lampColour(CentrePage::Lamp::Online));
    const int before = rigs[1].count(CmdPanelMute);
    QTest::mouseClick(panel(1).frame(2, 1)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rigs[1].count(CmdPanelMute) == before + 1; }));
    const QByteArray mute = rigs[1].with(CmdPanelMute).back().frame;
    EXPECT_EQ((unsigned char)mute[7], 0x20) << "line 2";
    EXPECT_EQ((unsigned char)mute[8], 1) << "cabinet 1";
    // The line mutes the centre found usable while its panel was not drawn stay usable.
    ASSERT_TRUE(panel(1).lineMuteButton(1)->isEnabled());
    QTest::mouseClick(panel(1).lineMuteButton(1), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rigs[1].count(CmdLineMute) == 1; }));
    ASSERT_TRUE(sentinelArrived(w.site().centre(0), rigs[0]));
    EXPECT_EQ(rigs[0].count(CmdLineMute) + rigs[2].count(CmdLineMute), 0);
}

// An edit in each centre's editor, then an undo in the editor of "Delay 1": only its rig gets
// the earlier value back; the rig of "Main" keeps its edit and hears nothing of the undo.
TEST_P(SiteOnRigs, UndoInOneCentresEditorChangesThatCentreOnly)
{
    ASSERT_NO_FATAL_FAILURE(openSite(2));
    auto band = [this](int i) {
        return rigs[std::size_t(i)]->installation().find(1, 3)->user->eq.band(0, 0).gainIndex;
    };
    const int start[] = {band(0), band(1)};
    std::array<int, 2> recallReplies {};
    for (int i = 0; i < 2; ++i)
        QObject::connect(&w.site().centre(i).link(), &ControlCentreLink::frameReceived,
            [&recallReplies, i](const QByteArray &f) {
                recallReplies[std::size_t(i)] += f.size() > 10 && (unsigned char)f[10] == CmdRecall;
            });
    for (int i = 0; i < 2; ++i) {
        w.showCentre(i);
        panel(i).OpenDeviceEditor(1, 2);
        TLine_Array &editor = *panel(i).editorWindow();
        // The editor's reading of its cabinet has come back before the edit.
        ASSERT_TRUE(spinUntil([&] { return recallReplies[std::size_t(i)] > 0; }));
        activate(&editor);
        typeInto(editor.findChild<QLineEdit *>("Edit_Gain_1"), "3");
        ASSERT_TRUE(spinUntil([&] { return band(i) == LEQSort(3); })) << kNames[i];
        ASSERT_NE(start[i], LEQSort(3));
        if (i == 0)
            editor.close();
    }
    const auto eqBefore = counts(CmdEQ);
    TLine_Array &editor = *panel(1).editorWindow();
    activate(&editor);
    undoKey(&editor);
    ASSERT_TRUE(spinUntil([&] { return band(1) == start[1]; }));
    ASSERT_NO_FATAL_FAILURE(settleOthers(1));
    EXPECT_EQ(rigs[0].count(CmdEQ), eqBefore[0]);
    EXPECT_EQ(band(0), LEQSort(3)) << "Main keeps its edit";
}

// The tool bar's CONNECT and lamp and the status line show the centre in view, and CONNECT
// acts on it; the editors' captions name their centre.
TEST_P(SiteOnRigs, ToolBarAndStatusLineFollowTheCentreInView)
{
    ASSERT_NO_FATAL_FAILURE(openSite(2));
    auto *connect = child<QPushButton>(w, "btnCONNECT");
    auto *lamp = child<xbuttx>(w, "xbtx_NetLED");
    EXPECT_EQ(panel(0).editorWindow()->windowTitle(), "Line Array - Main");
    EXPECT_EQ(panel(1).editorWindow()->windowTitle(), "Line Array - Delay 1");
    EXPECT_EQ(w.page(1).firmwareBatch()->windowTitle(), "Firmware of many cabinets - Delay 1");
    w.showCentre(1);
    QTest::mouseClick(connect, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !rigs[1]->hasClient(); }));
    EXPECT_TRUE(rigs[0]->hasClient()) << "Main stays connected";
    EXPECT_EQ(connect->text(), "Connect");
    EXPECT_EQ(lamp->selectColor, QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w.statusLine().field(MainStatusBar::Field::Address), "not connected");
    EXPECT_EQ(siteText(w).section(" - ", 0, 0), "Delay 1");
    EXPECT_EQ(tabLamp(w, 1), lampColour(CentrePage::Lamp::Offline));

    w.showCentre(0);
    EXPECT_EQ(connect->text(), "DisConnect");
    EXPECT_EQ(lamp->selectColor, QColor(0, 255, 0));
    EXPECT_EQ(w.statusLine().field(MainStatusBar::Field::Address).toStdString(),
        address(0).toStdString());
    EXPECT_EQ(siteText(w).section(" - ", 0, 0), "Main");
}

// In the one log file, each centre's lines name their centre.
TEST_P(SiteOnRigs, LogLinesNameTheirCentre)
{
    ASSERT_NO_FATAL_FAILURE(openSite(2));
    QStringList linkLines;
    for (const events::Event &e : events::readEventFile(dir.filePath("events.jsonl")))
        if (e.kind == events::Kind::Link && e.words.startsWith("link up"))
            linkLines << e.centre + ": " + e.words;
    EXPECT_EQ(linkLines,
        QStringList({"Main: link up to " + address(0), "Delay 1: link up to " + address(1)}));
}

// With "Watch every cabinet" off a centre polls the open editor's cabinet only: without an
// editor its polls name no cabinet and the status line names it among the centres whose alarms
// are not watched, until an editor opens there.
TEST_P(SiteOnRigs, StatusLineNamesTheCentresWhoseAlarmsAreNotWatched)
{
    ASSERT_NO_FATAL_FAILURE(openSite(2));
    w.showCentre(0);
    const auto site = [&] { return siteText(w); };
    EXPECT_FALSE(site().contains("not watched"));
    const auto restore = qScopeGuard([&] { panel(1).setWatchEveryCabinet(true); });
    panel(1).setWatchEveryCabinet(false);
    EXPECT_TRUE(site().startsWith("Main")) << site().toStdString();
    EXPECT_TRUE(site().endsWith(" - alarms not watched: Delay 1")) << site().toStdString();
    const auto lastPoll = [&] {
        const QByteArray f = rigs[1].with(CmdStatus).back().frame;
        return std::pair {int((unsigned char)f[11]), int((unsigned char)f[12])};
    };
    int before = rigs[1].count(CmdStatus);
    ASSERT_TRUE(spinUntil([&] { return rigs[1].count(CmdStatus) >= before + 2; }));
    EXPECT_EQ(lastPoll(), (std::pair {255, 255}));

    w.showCentre(1);
    panel(1).OpenDeviceEditor(1, 2);
    ASSERT_TRUE(spinUntil([&] { return !site().contains("not watched"); })) << site().toStdString();
    EXPECT_TRUE(site().startsWith("Delay 1")) << site().toStdString();
    before = rigs[1].count(CmdStatus);
    ASSERT_TRUE(spinUntil([&] { return rigs[1].count(CmdStatus) >= before + 3; }));
    EXPECT_EQ(lastPoll(), (std::pair {0x10, 2})) << "the editor's cabinet, every poll";
    panel(1).editorWindow()->close();
    ASSERT_TRUE(spinUntil([&] { return site().endsWith(" - alarms not watched: Delay 1"); }))
        << site().toStdString();
}

// F1 on a site lists the keys of each centre's editors once, under the editors' titles
// without the centres' names, and its window stays on the screen.
TEST_P(SiteOnRigs, ShortcutListShowsEachCentresKeysOnceAndFitsTheScreen)
{
    ASSERT_NO_FATAL_FAILURE(openSite(3));
    QString listed;
    int height = 0, screen = 0;
    QObject during;
    QTimer::singleShot(0, &during, [&] {
        auto *help = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(help);
        listed = help->findChild<QLabel *>("shortcutList")->text();
        height = help->frameGeometry().height();
        screen = help->screen()->availableGeometry().height();
        help->reject();
    });
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.count("Close the editor"), 1) << listed.toStdString();
    EXPECT_TRUE(listed.contains("Line Array, Factory Line Array (each centre)"))
        << listed.toStdString();
    for (const char *name : kNames)
        EXPECT_FALSE(listed.contains(QStringLiteral("Line Array - %1").arg(name))) << name;
    EXPECT_LE(height, std::min(screen, 768));
}

INSTANTIATE_TEST_SUITE_P(Delay, SiteOnRigs, ::testing::Values(0, 15));

// The program started from the command line with a site of two centres: "Delay 1", whose tab is
// never shown, polls its cabinets' status from its connect on, so its cabinet at 75 degC
// raises the alarm in the log within two rounds of polls (one poll a cabinet a round) at its rig.
TEST(SiteFromTheCommandLine, ACentreNeverShownRaisesItsCabinetsAlarms)
{
    LoopbackRig main, tower;
    rig::Installation hot = rig::Installation::demo();
    hot.find(2, 1)->temperatureCode = 16; // 75 degC
    ASSERT_TRUE(main.start(rig::Installation::demo(), QHostAddress("127.0.0.2")));
    ASSERT_TRUE(tower.start(std::move(hot), QHostAddress("127.0.0.3")));
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("TMPDIR", home.path());
    env.insert("COLONNADE_MESSAGES", "stderr");
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(COLONNADE_PROGRAM),
        {"--centre", QStringLiteral("Main=127.0.0.2:%1").arg(main->port()), "--centre",
            QStringLiteral("Delay 1=127.0.0.3:%1").arg(tower->port())});
    const auto end = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });
    const QString log = home.filePath("data/Colonnade/Colonnade/events.jsonl");
    const auto alarms = [&](const QString &centre) {
        int n = 0;
        for (const events::Event &e : events::readEventFile(log))
            n += e.centre == centre && e.kind == events::Kind::Temperature;
        return n;
    };
    ASSERT_TRUE(spinUntil([&] { return alarms("Delay 1") > 0; }, 60000))
        << program.readAllStandardError().toStdString();
    // The polls that named a cabinet at the tower's rig, up to the first that named the hot one.
    const std::vector<LoopbackRig::Arrival> polls = tower.with(CmdStatus);
    int named = 0;
    for (const LoopbackRig::Arrival &p : polls) {
        if ((unsigned char)p.frame[12] == 255)
            continue;
        ++named;
        if ((unsigned char)p.frame[11] == 0x20 && (unsigned char)p.frame[12] == 1)
            break;
    }
    EXPECT_LE(named, 2 * answeringCabinets(tower->installation()));
    EXPECT_EQ(alarms("Main"), 0);
}

// "SITE": centres added, renamed and removed through the menu; a refused name says why and
// changes nothing; a removed centre's link ends at its rig.
TEST(SiteMenu, AddRenameAndRemoveCentres)
{
    Answers answers;
    TLineArrayEditor w;
    w.resize(1366, 740);
    w.show();
    QApplication::processEvents();
    QTabBar *tabs = child<QTabWidget>(w, "centreTabs")->tabBar();
    EXPECT_FALSE(tabs->isVisible()) << "a site of one shows no centre tabs";
    QTest::mouseClick(child<QPushButton>(w, "btnSite"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return w.siteMenu()->isVisible(); }));
    w.siteMenu()->hide();
    const QList<QAction *> entries = w.siteMenu()->actions();
    ASSERT_GE(entries.size(), 3);
    QAction *add = entries[0], *rename = entries[1], *remove = entries[2];
    EXPECT_EQ(add->text(), "Add centre...");
    EXPECT_EQ(rename->text(), "Rename centre...");
    EXPECT_EQ(remove->text(), "Remove centre");

    const struct
    {
        QString name, why;
    } refused[] = {
        {"   ", "A control centre needs a name."},
        {"MAIN", "There is already a control centre named \"Main\"."},
        {QString(25, 'x'), "A control centre's name has at most 24 characters."},
    };
    for (const auto &r : refused) {
        answerName(r.name);
        add->trigger();
        EXPECT_EQ(answers.said.value(answers.said.size() - 1), r.why);
        EXPECT_EQ(w.site().count(), 1);
    }
    answerName("Delay 1");
    add->trigger();
    ASSERT_EQ(w.site().count(), 2);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->tabText(1), "Delay 1");
    EXPECT_EQ(w.currentCentre(), 1) << "the new centre is in view";

    answerName("main");
    rename->trigger();
    EXPECT_EQ(answers.said.last(), "There is already a control centre named \"Main\".");
    answerName("Tower");
    rename->trigger();
    EXPECT_EQ(tabs->tabText(1), "Tower");
    EXPECT_EQ(w.page(1).panel()->editorWindow()->windowTitle(), "Line Array - Tower");

    LoopbackRig rig;
    ASSERT_TRUE(rig.start(rig::Installation::demo(), QHostAddress("127.0.0.5")));
    w.connectCentre(1, "127.0.0.5", rig->port());
    ASSERT_TRUE(spinUntil([&] { return w.site().centre(1).connected(); }));
    answers.answer = false;
    remove->trigger();
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_TRUE(answers.asked.last().startsWith("Remove the control centre \"Tower\"?"));
    EXPECT_EQ(w.site().count(), 2) << "No keeps the centre";
    answers.answer = true;
    remove->trigger();
    EXPECT_EQ(w.site().count(), 1);
    EXPECT_TRUE(spinUntil([&] { return !rig->hasClient(); })) << "the link ended at the rig";
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(w.panel()->editorWindow()->windowTitle(), "Line Array");

    remove->trigger();
    EXPECT_EQ(answers.said.last(), "A site keeps at least one control centre.");
}

// --centre "NAME=HOST[:PORT]": the values a site starts from, and the reasons for refusing one.
TEST(SiteOptions, CentreValues)
{
    QString why;
    const auto site = parseCentreOptions(
        {"Main=127.0.0.2", "Delay 1=127.0.0.3:5001", " Front fill = localhost:6000"}, 5000, &why);
    ASSERT_TRUE(site) << why.toStdString();
    ASSERT_EQ(site->size(), 3u);
    EXPECT_EQ((*site)[0].name, "Main");
    EXPECT_EQ((*site)[0].port, 5000);
    EXPECT_EQ((*site)[1].host, "127.0.0.3");
    EXPECT_EQ((*site)[1].port, 5001);
    EXPECT_EQ((*site)[2].name, "Front fill");
    EXPECT_EQ((*site)[2].host, "localhost");

    const struct
    {
        QStringList values;
        QString why;
    } refused[] = {
        {{"127.0.0.2"}, "--centre \"127.0.0.2\": needs NAME=HOST[:PORT]"},
        {{"Main=127.0.0.2:0"}, "--centre \"Main=127.0.0.2:0\": needs NAME=HOST[:PORT]"},
        {{"Main="}, "--centre \"Main=\": needs NAME=HOST[:PORT]"},
        {{"=127.0.0.2"}, "--centre \"=127.0.0.2\": A control centre needs a name."},
        {{"Ma\tin=127.0.0.2"},
            "--centre \"Ma\tin=127.0.0.2\": A control centre's name holds a control character."},
        {{"Main=:5000"}, "--centre \"Main=:5000\": needs NAME=HOST[:PORT]"},
        {{"Main=127.0.0.2", "main=127.0.0.3"},
            "--centre \"main=127.0.0.3\": There is already a control centre named \"Main\"."},
        {QStringList(9, "x=127.0.0.2"), "--centre: a site has at most 8 control centres"},
    };
    for (const auto &r : refused) {
        why.clear();
        EXPECT_FALSE(parseCentreOptions(r.values, 5000, &why)) << r.values.join(' ').toStdString();
        EXPECT_EQ(why, r.why);
    }
}

// At a laptop's width, with one centre and with three, every tool-bar button shows its text
// whole and stays clear of the "Online" lamp.
TEST(SiteToolBar, FitsALaptopScreen)
{
    TLineArrayEditor w;
    w.resize(1366, 740);
    w.show();
    for (int centres : {1, 3}) {
        while (w.site().count() < centres)
            w.addCentre(kNames[w.site().count()]);
        QApplication::processEvents();
        const QWidget *lamp = child<xbuttx>(w, "xbtx_NetLED");
        const int lampLeft = lamp->mapTo(&w, QPoint()).x();
        for (QPushButton *b : child<QWidget>(w, "ToolBar1")->findChildren<QPushButton *>()) {
            if (!b->isVisible())
                continue;
            SCOPED_TRACE(b->objectName().toStdString());
            EXPECT_LT(b->mapTo(&w, QPoint(b->width() - 1, 0)).x(), lampLeft);
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 6, b->width());
        }
    }
}
