// The site's menu entries and their windows against two rigs: Mute all asks with the counts
// and shows what each centre confirmed; the delay helper shows the delay live, refuses one too
// long, and lists what each member was read back to hold.
#include "app/delay_helper_dialog.h"
#include "app/main_window.h"
#include "app/mute_all_dialog.h"
#include "app/site_actions.h"
#include "centre/delay_helper.h"
#include "centre/mute_all.h"
#include "centre/site.h"

#include "support/centre_sentinel.h"
#include "support/find_child.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHostAddress>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Texts read as texts in a failure's message.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QStringList rows(const QListWidget &list)
{
    QStringList out;
    for (int r = 0; r < list.count(); ++r)
        out << list.item(r)->text();
    return out;
}

QAction *action(QMenu &menu, const char *name)
{
    for (QAction *a : menu.actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    ADD_FAILURE() << name;
    return nullptr;
}

// A window with a menu of the site's actions, over a site of two centres each on its own
// rig: "Main" and "Delay 1", whose cabinet 1/1 ignores mutes and misses its group's frames.
class SiteActionsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig::Installation tower = rig::Installation::demo();
        tower.find(1, 1)->ignoresMutes = true;
        tower.find(1, 1)->ignoresGroup = true;
        ASSERT_TRUE(main.start(rig::Installation::demo(), QHostAddress("127.0.0.2")));
        ASSERT_TRUE(delay.start(std::move(tower), QHostAddress("127.0.0.3")));
        ASSERT_TRUE(site.add("Delay 1"));
        for (auto [i, rig, host] : {std::tuple {0, &main, "127.0.0.2"}, {1, &delay, "127.0.0.3"}}) {
            site.centre(i).connectTo(host, (*rig)->port());
            ASSERT_TRUE(
                spinUntil([&, i = i] { return site.centre(i).presentCabinets().size() == 15; }));
        }
        window.show();
    }

    LoopbackRig main, delay;
    centre::Site site;
    QMainWindow window;
    QMenu menu {"SITE", &window};
    SiteActions actions {site, menu, &window};
};

} // namespace

TEST_F(SiteActionsWindow, MuteAllAsksThenShowsWhatEachCentreConfirmed)
{
    actions.muteAll().setSettleMs(0);
    EXPECT_EQ(menu.actions().size(), 3);
    action(menu, "actMuteAll")->trigger();
    MuteAllDialog &dialog = *actions.muteAllDialog();
    ASSERT_TRUE(dialog.isVisible());
    EXPECT_EQ(child<QLabel>(dialog, "lblMuteAllQuestion")->text(),
        "Mute all 30 cabinets: Main 15, Delay 1 15?");
    QPushButton *go = child<QPushButton>(dialog, "btnMuteAllGo");
    EXPECT_EQ(go->text(), "Mute all");
    EXPECT_EQ(main->installation().find(1, 0)->user->cabinetMute.mute(), 1) << "asked, not done";
    QTest::mouseClick(go, Qt::LeftButton);
    auto *outcome = child<QListWidget>(dialog, "lstMuteAllOutcome");
    ASSERT_TRUE(spinUntil([&] { return outcome->count() == 2; }));
    EXPECT_EQ(rows(*outcome),
        (QStringList {
            "Main: 15 of 15 muted", "Delay 1: 14 of 15 muted; 1/1 Main L 5 did not mute"}));
    EXPECT_EQ(child<QLabel>(dialog, "lblMuteAllState")->text(), "Not every cabinet confirmed:");
    EXPECT_FALSE(go->isEnabled());
    EXPECT_EQ(main->installation().find(1, 0)->user->cabinetMute.mute(), 0);
    EXPECT_EQ(delay->installation().find(1, 1)->user->cabinetMute.mute(), 1);

    // Unmute all asks anew, with its own words.
    action(menu, "actUnmuteAll")->trigger();
    EXPECT_EQ(child<QLabel>(dialog, "lblMuteAllQuestion")->text(),
        "Unmute all 30 cabinets: Main 15, Delay 1 15?");
    EXPECT_EQ(outcome->count(), 0);
    EXPECT_EQ(go->text(), "Unmute all");
    QTest::mouseClick(go, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return outcome->count() == 2; }));
    EXPECT_EQ(
        rows(*outcome), (QStringList {"Main: 15 of 15 unmuted", "Delay 1: 15 of 15 unmuted"}));
    EXPECT_EQ(child<QLabel>(dialog, "lblMuteAllState")->text(), "Every cabinet confirmed unmuted.");

    // With no centre connected there is nothing to mute.
    for (int i = 0; i < site.count(); ++i)
        site.centre(i).disconnectLink();
    ASSERT_TRUE(
        spinUntil([&] { return !site.centre(0).connected() && !site.centre(1).connected(); }));
    action(menu, "actMuteAll")->trigger();
    EXPECT_EQ(child<QLabel>(dialog, "lblMuteAllQuestion")->text(),
        "Mute all: no control centre is connected.\nNot connected, not reached: Main, Delay 1.");
    EXPECT_FALSE(go->isEnabled());
}

TEST_F(SiteActionsWindow, DelayHelperShowsTheDelayLiveAndTheOutcomePerMember)
{
    action(menu, "actDelayHelper")->trigger();
    DelayHelperDialog &dialog = *actions.delayHelperDialog();
    ASSERT_TRUE(dialog.isVisible());
    auto *centreBox = child<QComboBox>(dialog, "cbbDelayCentre");
    EXPECT_EQ(centreBox->count(), 2);
    // Opened on a site that grew after the window was made: the second centre is offered.
    EXPECT_EQ(centreBox->currentText(), "Delay 1");
    centreBox->setCurrentIndex(centreBox->findText("Delay 1"));
    auto *groups = child<QListWidget>(dialog, "lstDelayGroups");
    EXPECT_EQ(rows(*groups),
        (QStringList {"Line 1, group A: 4 cabinets", "Line 2, group B: 4 cabinets",
            "Line 3, group C: 3 cabinets"}));
    auto *distance = child<QDoubleSpinBox>(dialog, "spinDelayDistance");
    auto *temperature = child<QDoubleSpinBox>(dialog, "spinDelayTemperature");
    auto *figures = child<QLabel>(dialog, "lblDelayFigures");
    auto *send = child<QPushButton>(dialog, "btnDelaySend");

    // Typed, the figures follow at once; too far is refused and cannot be sent.
    distance->selectAll();
    QTest::keyClicks(distance, "110");
    EXPECT_TRUE(
        figures->text().startsWith("110 m needs 320.5 ms (15409 steps): more than the largest "
                                   "delay, 312.0 ms (15000 steps"))
        << figures->text().toStdString();
    groups->item(0)->setCheckState(Qt::Checked);
    EXPECT_FALSE(send->isEnabled());
    // A centre renamed or added meanwhile leaves the choice as it was.
    ASSERT_TRUE(site.rename(1, "Tower"));
    ASSERT_TRUE(site.add("Front fill"));
    EXPECT_EQ(centreBox->currentText(), "Tower");
    EXPECT_EQ(groups->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(groups->item(1)->checkState(), Qt::Unchecked);
    distance->selectAll();
    QTest::keyClicks(distance, "60");
    temperature->selectAll();
    QTest::keyClicks(temperature, "10");
    EXPECT_EQ(figures->text(), "177.9 ms (8552 steps) at 337.3 m/s");
    ASSERT_TRUE(send->isEnabled());

    QTest::mouseClick(send, Qt::LeftButton);
    auto *outcome = child<QListWidget>(dialog, "lstDelayOutcome");
    ASSERT_TRUE(spinUntil([&] { return outcome->count() == 4; }));
    EXPECT_EQ(rows(*outcome),
        (QStringList {"1/0: verified, 8552 steps (177.9 ms)",
            "1/1: holds 0 steps (0.0 ms), not 8552", "1/2: verified, 8552 steps (177.9 ms)",
            "1/3: verified, 8552 steps (177.9 ms)"}));
    EXPECT_EQ(child<QLabel>(dialog, "lblDelayState")->text(),
        "Not verified: 3 of 4 verified; 1/1: holds 0 steps (0.0 ms), not 8552");
    EXPECT_EQ(delay->installation().find(1, 3)->user->delay.delay(0), 8552);
    ASSERT_TRUE(sentinelArrived(site.centre(0), main));
    EXPECT_EQ(main->installation().find(1, 3)->user->delay.delay(0), 0) << "the main centre's rig";
    EXPECT_EQ(delay->installation().find(2, 0)->user->delay.delay(0), 0) << "group B not chosen";

    // A picture for the manual, when asked for: the helper over a window at 1366x768.
    if (const QString folder = qEnvironmentVariable("COLONNADE_SHOT_DIR"); !folder.isEmpty()) {
        window.resize(1366, 768);
        QPixmap screen(1366, 768);
        QPainter paint(&screen);
        paint.drawPixmap(0, 0, window.grab());
        const QPixmap helper = dialog.grab();
        paint.drawPixmap((1366 - helper.width()) / 2, (768 - helper.height()) / 2, helper);
        paint.end();
        screen.save(folder + "/delay-helper-1366.png");
    }

    // What the send found belongs to its centre: another centre chosen shows nothing of it,
    // and it is back when the tower is chosen again.
    auto *state = child<QLabel>(dialog, "lblDelayState");
    centreBox->setCurrentIndex(centreBox->findText("Front fill"));
    EXPECT_EQ(outcome->count(), 0);
    EXPECT_EQ(state->text(), "");
    centreBox->setCurrentIndex(centreBox->findText("Tower"));
    EXPECT_EQ(outcome->count(), 4);
    EXPECT_TRUE(state->text().startsWith("Not verified: 3 of 4 verified"))
        << state->text().toStdString();

    // The first centre chosen and renamed stays chosen.
    centreBox->setCurrentIndex(0);
    ASSERT_TRUE(site.rename(0, "Main system"));
    EXPECT_EQ(centreBox->currentText(), "Main system");
}

// The main window's SITE menu carries the three entries after its own, and they open their
// windows over it.
TEST(SiteMenu, CarriesMuteAllAndTheDelayHelper)
{
    TLineArrayEditor w;
    w.show();
    QStringList texts;
    for (const QAction *a : w.siteMenu()->actions())
        texts << a->text();
    EXPECT_EQ(texts.mid(texts.size() - 3),
        (QStringList {"Mute all...", "Unmute all...", "Delay helper..."}));
    action(*w.siteMenu(), "actMuteAll")->trigger();
    auto *mute = w.findChild<MuteAllDialog *>("dlgMuteAll");
    ASSERT_TRUE(mute && mute->isVisible());
    EXPECT_EQ(child<QLabel>(*mute, "lblMuteAllQuestion")->text(),
        "Mute all: no control centre is connected.\nNot connected, not reached: Main.");
    action(*w.siteMenu(), "actDelayHelper")->trigger();
    auto *delay = w.findChild<DelayHelperDialog *>("dlgDelayHelper");
    ASSERT_TRUE(delay && delay->isVisible());
    EXPECT_EQ(rows(*child<QListWidget>(*delay, "lstDelayGroups")), QStringList {"(not connected)"});
}
