// A site of several control centres in one window, each against a rig of its own on its own
// loopback address: what one centre does reaches its rig only, and the tool bar, the status
// line, the tabs and the captions show the centre in view.
#include "app/centre_page.h"
#include "app/centre_options.h"
#include "app/link_controller.h"
#include "app/main_status_bar.h"
#include "app/main_window.h"
#include "controls/notice_bar.h"
#include "controls/slider.h"
#include "editor/line_array_editor.h"
#include "events/event_file.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "protocol/commands.h"
#include "show/firmware_batch_window.h"
#include "support/find_child.h"
#include "support/history_keys.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/operator_input.h"
#include "support/spin.h"

#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace protocol;

namespace {

const char *const kNames[] = {"Main", "Delay 1", "Front fill"};

std::string shown(QWidget &w, const char *label)
{
    return child<QLabel>(w, label)->text().toStdString();
}

// The alarm's whole text: the status line may show it cut.
std::string wholeAlarm(QWidget &w)
{
    return child<QLabel>(w, "statusAlarm")->toolTip().toStdString();
}

// "Main - 3 alarms in other centres": 3.
int otherAlarms(QWidget &w)
{
    const QString site = QString::fromStdString(shown(w, "statusSite"));
    const QRegularExpressionMatch m
        = QRegularExpression(" - (\\d+) alarms? in other centres$").match(site);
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
        auto *edit = ask->findChild<QLineEdit *>();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        QTest::keyClick(edit, Qt::Key_Return);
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
    // every one has reported lines 1 and 2.
    void openSite(int n)
    {
        centres = n;
        ASSERT_TRUE(w.site().rename(0, kNames[0]));
        for (int i = 1; i < n; ++i)
            ASSERT_EQ(w.addCentre(kNames[i]), i);
        for (int i = 0; i < n; ++i) {
            rig::Installation in = rig::Installation::demo();
            in.faults.delayMs = GetParam();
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
            ASSERT_TRUE(spinUntil([&] { return reported(i); })) << kNames[i];
        }
    }
    // What the program wrote before now to every rig but `except` has arrived there: each
    // centre asks who answers, and its rig receives that after anything written before.
    void settleOthers(int except)
    {
        const auto before = counts(CmdEnumerate);
        for (int j = 0; j < centres; ++j) {
            if (j != except && w.site().centre(j).connected()) {
                w.site().centre(j).askWhoAnswers();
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
        return !w.site().centre(i).lineMuteCheckPending() && panel(i).model().device(2, 5).online
            && panel(i).model().device(1, 3).online;
    }
    std::array<int, 3> counts(int command) const
    {
        return {rigs[0].count(command), rigs[1].count(command), rigs[2].count(command)};
    }
};

} // namespace

// Every mute, of a cabinet or a line, pressed on one centre's panel goes to that centre's rig
// and to no other.
TEST_P(SiteOnRigs, AMuteReachesItsOwnCentreOnly)
{
    ASSERT_NO_FATAL_FAILURE(openSite(3));
    const struct
    {
        const char *what;
        int command;
        std::function<QWidget *(TLineArrySonForm &)> button;
    } mutes[] = {
        {"cabinet 2/1", CmdPanelMute, [](TLineArrySonForm &p) { return p.frame(2, 1)->muteButton(); }},
        {"line 2", CmdLineMute, [](TLineArrySonForm &p) { return p.lineMuteButton(2); }},
    };
    for (const auto &mute : mutes)
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(std::string(mute.what) + " on " + kNames[i]);
            w.showCentre(i);
            const auto before = counts(mute.command);
            QTest::mouseClick(mute.button(panel(i)), Qt::LeftButton);
            ASSERT_TRUE(spinUntil([&] {
                return rigs[std::size_t(i)].count(mute.command) == before[std::size_t(i)] + 1;
            }));
            EXPECT_EQ((unsigned char)rigs[std::size_t(i)].with(mute.command).back().frame[7], 0x20)
                << "line 2";
            ASSERT_NO_FATAL_FAILURE(settleOthers(i));
            for (int j = 0; j < 3; ++j) {
                if (j != i) {
                    EXPECT_EQ(rigs[std::size_t(j)].count(mute.command), before[std::size_t(j)])
                        << kNames[j];
                }
            }
        }
}

// The rig of "Delay 1" goes away: its tab's lamp turns red and its page shows the lost-link
// bar; the other centres stay online and a mute on one of them still reaches its rig.
TEST_P(SiteOnRigs, OneCentresLinkLossLeavesTheOthersWorking)
{
    ASSERT_NO_FATAL_FAILURE(openSite(3));
    w.showCentre(0);
    const QString lostAddress = address(1);
    const std::string mainAlarm = wholeAlarm(w);
    const int alarmsBefore = otherAlarms(w);
    rigs[1].stop();
    ASSERT_TRUE(spinUntil([&] { return w.site().centre(1).lastEndWasLoss(); }));
    EXPECT_EQ(tabLamp(w, 1), lampColour(CentrePage::Lamp::Lost));
    for (int i : {0, 2}) {
        EXPECT_EQ(tabLamp(w, i), lampColour(CentrePage::Lamp::Online)) << kNames[i];
        EXPECT_TRUE(w.site().centre(i).connected()) << kNames[i];
    }
    EXPECT_EQ(otherAlarms(w), alarmsBefore + 1);
    EXPECT_EQ(wholeAlarm(w), mainAlarm) << "the alarm is not Main's";

    w.showCentre(1);
    NoticeBar *bar = w.page(1).linkControl().lostLinkBar();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(bar->text().startsWith("Link to " + lostAddress + " lost at "));
    EXPECT_EQ(wholeAlarm(w), ("Link to " + lostAddress + " lost 21:14:03").toStdString());
    EXPECT_EQ(QString::fromStdString(shown(w, "statusSite")).section(" - ", 0, 0), "Delay 1");

    w.showCentre(2);
    EXPECT_FALSE(w.page(2).linkControl().lostLinkBar()->isVisible());
    const int before = rigs[2].count(CmdPanelMute);
    QTest::mouseClick(panel(2).frame(2, 1)->muteButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return rigs[2].count(CmdPanelMute) == before + 1; }));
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
    for (int i = 0; i < 2; ++i) {
        w.showCentre(i);
        panel(i).OpenDeviceEditor(1, 2);
        TLine_Array &editor = *panel(i).editorWindow();
        ASSERT_TRUE(spinUntil([&] { return rigs[std::size_t(i)].count(CmdRecall) >= 1; }));
        spinFor(100);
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
    EXPECT_EQ(QString::fromStdString(shown(w, "statusSite")).section(" - ", 0, 0), "Delay 1");
    EXPECT_EQ(tabLamp(w, 1), lampColour(CentrePage::Lamp::Offline));

    w.showCentre(0);
    EXPECT_EQ(connect->text(), "DisConnect");
    EXPECT_EQ(lamp->selectColor, QColor(0, 255, 0));
    EXPECT_EQ(w.statusLine().field(MainStatusBar::Field::Address).toStdString(),
        address(0).toStdString());
    EXPECT_EQ(QString::fromStdString(shown(w, "statusSite")).section(" - ", 0, 0), "Main");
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

INSTANTIATE_TEST_SUITE_P(Delay, SiteOnRigs, ::testing::Values(0, 15));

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
    EXPECT_TRUE(spinUntil([&] { return w.panel()->editorWindow()->windowTitle() == "Line Array"; }));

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
