// Mute all / Unmute all across a site of centres and the delay helper, each centre against its
// own rig on its own loopback address: what reaches each rig's cabinets, what the cabinets
// report back, and what the outcome says.
#include "centre/delay_helper.h"
#include "centre/mute_all.h"
#include "centre/site.h"

#include "editor/editor_model.h"
#include "protocol/commands.h"
#include "protocol/snapshot.h"
#include "support/centre_sentinel.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <algorithm>

using namespace protocol;
using centre::ControlCentre;

namespace {

// Connects `c` to `rig` at `host` and waits until every cabinet that answers has reported.
void connectTo(ControlCentre &c, LoopbackRig &rig, const QString &host)
{
    c.connectTo(host, rig->port());
    const int expected = answeringCabinets(rig->installation());
    ASSERT_TRUE(spinUntil([&] { return int(c.presentCabinets().size()) == expected; }));
}

// The words of the centre's log lines of `kind`.
QStringList logged(ControlCentre &c, events::Kind kind)
{
    QStringList words;
    for (const events::Event &e : c.eventLog().events())
        if (e.kind == kind)
            words << e.words;
    return words;
}

// The cabinets of `rig` whose mute is not `audioOn`, as "line/id".
QStringList otherMute(LoopbackRig &rig, int audioOn)
{
    QStringList out;
    for (const auto &c : rig->installation().cabinets())
        if (c->user->cabinetMute.mute() != audioOn)
            out << QStringLiteral("%1/%2").arg(c->line).arg(c->id);
    return out;
}

int muteFrames(const LoopbackRig &rig)
{
    return rig.count(CmdLineMute) + rig.count(CmdPanelMute) + rig.count(CmdCabinetMute);
}

class SiteOnRigs : public ::testing::TestWithParam<int>
{
protected:
    rig::Installation installation() const
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        return in;
    }
};

} // namespace

// Three centres connected to their rigs and one not connected: Mute all reaches every cabinet
// of every rig, and each centre's count says what its cabinets reported; one that ignores
// mutes is named, for muting on one rig and for unmuting on another. Undone in one centre,
// only its own rig hears of it.
TEST_P(SiteOnRigs, MuteAllAndUnmuteAllCountWhatEachCentreConfirmed)
{
    LoopbackRig main, delay, front;
    rig::Installation withDeaf = installation();
    withDeaf.find(2, 1)->ignoresMutes = true; // sounding, and stays so
    rig::Installation withMutedDeaf = installation();
    withMutedDeaf.find(1, 3)->ignoresMutes = true; // muted, and stays so
    withMutedDeaf.find(1, 3)->user->cabinetMute.setMute(0);
    ASSERT_TRUE(main.start(installation(), QHostAddress(QStringLiteral("127.0.0.2"))));
    ASSERT_TRUE(delay.start(std::move(withDeaf), QHostAddress(QStringLiteral("127.0.0.3"))));
    ASSERT_TRUE(front.start(std::move(withMutedDeaf), QHostAddress(QStringLiteral("127.0.0.4"))));

    centre::Site site;
    ASSERT_TRUE(site.add("Delay 1"));
    ASSERT_TRUE(site.add("Front fill"));
    ASSERT_TRUE(site.add("Side fill")); // never connected
    connectTo(site.centre(0), main, "127.0.0.2");
    connectTo(site.centre(1), delay, "127.0.0.3");
    connectTo(site.centre(2), front, "127.0.0.4");
    const int n = answeringCabinets(main->installation());

    centre::MuteAll muteAll(site);
    muteAll.setSettleMs(0); // the rigs' answers to the enumeration are the sentinel
    EXPECT_EQ(muteAll.question(true),
        QStringLiteral("Mute all %1 cabinets: Main %2, Delay 1 %2, Front fill %2?\n"
                       "Not connected, not reached: Side fill.")
            .arg(3 * n)
            .arg(n));

    struct Case
    {
        bool mute;
        QStringList outcome; // per centre
        std::vector<QStringList> otherAtRigs; // main, delay, front: cabinets not as asked
    };
    const QString all = QStringLiteral("%1 of %1").arg(n),
                  most = QStringLiteral("%1 of %2").arg(n - 1).arg(n);
    const std::vector<Case> cases {
        {true,
            {"Main: " + all + " muted", "Delay 1: " + most + " muted; 2/1 Main R 5 did not mute",
                "Front fill: " + all + " muted", "Side fill: not reached (not connected)"},
            {{}, {"2/1"}, {}}},
        {false,
            {"Main: " + all + " unmuted", "Delay 1: " + all + " unmuted",
                "Front fill: " + most + " unmuted; 1/3 Main L 3 did not unmute",
                "Side fill: not reached (not connected)"},
            {{}, {}, {"1/3"}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mute ? "mute all" : "unmute all");
        bool finished = false;
        const auto heard
            = QObject::connect(&muteAll, &centre::MuteAll::finished, [&] { finished = true; });
        ASSERT_TRUE(muteAll.start(k.mute));
        EXPECT_FALSE(muteAll.start(k.mute)) << "one run at a time";
        ASSERT_TRUE(spinUntil([&] { return finished; }));
        QObject::disconnect(heard);
        QStringList texts;
        for (const centre::MuteOutcome &o : muteAll.outcomes())
            texts << o.text(k.mute);
        EXPECT_EQ(texts, k.outcome);
        // At the rigs, silent cabinets too: a line's mute reaches every cabinet of the line.
        const int wanted = k.mute ? 0 : 1;
        EXPECT_EQ(otherMute(main, wanted), k.otherAtRigs[0]);
        EXPECT_EQ(otherMute(delay, wanted), k.otherAtRigs[1]);
        EXPECT_EQ(otherMute(front, wanted), k.otherAtRigs[2]);
        // Each centre's log tells its own part.
        for (int i = 0; i < site.count(); ++i) {
            const QStringList words = logged(site.centre(i), events::Kind::Mute);
            const QString expected = (k.mute ? "Mute all: " : "Unmute all: ")
                + k.outcome[i].mid(site.name(i).size() + 2);
            EXPECT_TRUE(words.contains(expected)) << words.join(" | ").toStdString();
        }
    }
    // At each rig its own centre's line mutes alone: one per line that has cabinets (lines 1,
    // 2 and 3), twice; nothing per cabinet.
    for (const LoopbackRig *rig : {&main, &delay, &front}) {
        EXPECT_EQ(rig->count(CmdLineMute), 6);
        EXPECT_EQ(rig->count(CmdPanelMute), 0);
    }

    // Each centre's history holds its own two steps; undoing Unmute all on the main centre
    // mutes the main rig's cabinets again and sends nothing to the others.
    EXPECT_EQ(site.centre(0).history().stack().count(), 2);
    EXPECT_EQ(site.centre(3).history().stack().count(), 0);
    const int delayFrames = muteFrames(delay), frontFrames = muteFrames(front);
    site.centre(0).undo();
    // Each cabinet that answered takes back its own mute; the one that never answers is
    // unknown to the centre and keeps what the last line mute gave it.
    ASSERT_TRUE(spinUntil([&] { return otherMute(main, 0) == QStringList {"3/3"}; }));
    // The other rigs answer an enumeration asked after the undo: anything sent had its time.
    ASSERT_TRUE(sentinelArrived(site.centre(1), delay));
    ASSERT_TRUE(sentinelArrived(site.centre(2), front));
    EXPECT_EQ(muteFrames(delay), delayFrames);
    EXPECT_EQ(muteFrames(front), frontFrames);
    EXPECT_EQ(otherMute(delay, 1), QStringList {}) << "the delay rig stays unmuted";
}

INSTANTIATE_TEST_SUITE_P(Delay, SiteOnRigs, ::testing::Values(0, 40));

// A cabinet that stops answering after its mute went out is named as not answering once the
// others have reported and the answer time is up; the line mute still reached it.
TEST(MuteAll, ACabinetThatDoesNotReportIsNamed)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start(rig::Installation::demo(), QHostAddress(QStringLiteral("127.0.0.2"))));
    centre::Site site;
    connectTo(site.centre(0), rig, "127.0.0.2");
    const int n = answeringCabinets(rig->installation());
    centre::MuteAll muteAll(site);
    muteAll.setSettleMs(0);
    bool finished = false;
    QObject::connect(&muteAll, &centre::MuteAll::finished, [&] { finished = true; });
    ASSERT_TRUE(muteAll.start(true));
    // The rig reads the mutes only once the event loop runs: from then on 2/2 says nothing.
    rig->installation().find(2, 2)->silent = true;
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_EQ(muteAll.outcomes().front().text(true),
        QStringLiteral("Main: %1 of %2 muted; 2/2 Main R 4 did not answer").arg(n - 1).arg(n));
    EXPECT_EQ(rig->installation().find(2, 2)->user->cabinetMute.mute(), 0);
}

// The delay for a distance and a temperature, with and without an offset, in whole steps of
// 0.0208 ms; too long a delay is refused naming the distance, the delay and steps it needs and
// the largest.
TEST(DelayFigures, DistanceAndTemperatureGiveTheDelayInSteps)
{
    struct Case
    {
        double metres, celsius, offsetMs;
        int steps; // -1: refused
        QString text; // the figures shown, or what the refusal starts with
    };
    const Case cases[] = {
        {60, 20, 0, 8405, "174.8 ms (8405 steps) at 343.2 m/s"},
        {60, 10, 0, 8552, "177.9 ms (8552 steps) at 337.3 m/s"},
        {60, 20, 5, 8645, "179.8 ms (8645 steps) at 343.2 m/s"},
        {0, 20, 0, 0, "0.0 ms (0 steps) at 343.2 m/s"},
        {107, 20, 0, 14988, "311.8 ms (14988 steps) at 343.2 m/s"},
        {110, 20, 0, -1,
            "110 m needs 320.5 ms (15409 steps): more than the largest delay, 312.0 ms (15000 "
            "steps; at most 107.0 m at 20.0 \u00B0C)"},
        {100, 20, 25, -1,
            "100 m needs 316.4 ms (15210 steps): more than the largest delay, 312.0 ms (15000 "
            "steps"},
        // Just beyond: as many decimals as tell the two delays apart.
        {107.1, 20, 0, -1,
            "107.1 m needs 312.05 ms (15002 steps): more than the largest delay, 312.00 ms (15000 "
            "steps"},
        {-1, 20, 0, -1, "The distance must be 0 m or more."},
        {60, 20, -2, -1, "The offset must be 0 ms or more."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(QStringLiteral("%1 m, %2 degC, +%3 ms")
                         .arg(k.metres)
                         .arg(k.celsius)
                         .arg(k.offsetMs)
                         .toStdString());
        const centre::DelayFigures f = centre::delayFigures(k.metres, k.celsius, k.offsetMs);
        EXPECT_EQ(f.ok(), k.steps >= 0);
        if (k.steps >= 0) {
            EXPECT_EQ(f.steps, k.steps);
        }
        EXPECT_TRUE(centre::figuresText(f).startsWith(k.text))
            << centre::figuresText(f).toStdString();
    }
}

// The delay goes to the chosen groups through the centre's group edit, and every member is read
// back: a member that missed its group's frame is named with what it holds, and nothing says
// verified for it; a group not chosen keeps its delay.
TEST_P(SiteOnRigs, DelayHelperSendsToChosenGroupsAndVerifiesEveryMember)
{
    LoopbackRig main, tower;
    rig::Installation in = installation();
    in.find(1, 1)->ignoresGroup = true; // misses what goes to group A of line 1
    ASSERT_TRUE(main.start(installation(), QHostAddress(QStringLiteral("127.0.0.2"))));
    ASSERT_TRUE(tower.start(std::move(in), QHostAddress(QStringLiteral("127.0.0.3"))));
    centre::Site site;
    ControlCentre &delay = *site.add("Delay 1");
    connectTo(site.centre(0), main, "127.0.0.2");
    connectTo(delay, tower, "127.0.0.3");

    const std::vector<centre::GroupOnLine> groups = centre::delayGroups(delay);
    ASSERT_EQ(groups, (std::vector<centre::GroupOnLine> {{1, 1}, {2, 2}, {3, 3}}));
    EXPECT_EQ(centre::groupOnLineText(delay, groups[0]), "Line 1, group A: 4 cabinets");

    centre::DelayHelper helper(delay);
    const int steps = centre::delayFigures(60, 20, 0).steps;
    bool finished = false;
    QObject::connect(&helper, &centre::DelayHelper::finished, [&] { finished = true; });
    const int historyBefore = delay.history().stack().count();
    QString why;
    ASSERT_TRUE(helper.send({{1, 1}, {2, 2}}, steps, &why)) << why.toStdString();
    ASSERT_TRUE(spinUntil([&] { return finished; }));

    // At the rig: every member of the chosen groups holds the delay but the one that missed it;
    // group C of line 3 and the cabinets without a group keep theirs.
    QStringList holding;
    for (const auto &c : tower->installation().cabinets())
        if (c->user->delay.delay(0) == steps)
            holding << QStringLiteral("%1/%2").arg(c->line).arg(c->id);
    EXPECT_EQ(holding, (QStringList {"1/0", "1/2", "1/3", "2/0", "2/1", "2/2", "2/3"}));
    ASSERT_TRUE(sentinelArrived(site.centre(0), main));
    EXPECT_EQ(main.count(CmdDelay), 0) << "the main centre's rig hears nothing";

    QStringList told;
    for (const centre::DelayMemberOutcome &o : helper.outcomes())
        told << o.text(steps);
    EXPECT_EQ(told,
        (QStringList {"1/0: verified, 8405 steps (174.8 ms)",
            "1/1: holds 0 steps (0.0 ms), not 8405", "1/2: verified, 8405 steps (174.8 ms)",
            "1/3: verified, 8405 steps (174.8 ms)", "2/0: verified, 8405 steps (174.8 ms)",
            "2/1: verified, 8405 steps (174.8 ms)", "2/2: verified, 8405 steps (174.8 ms)",
            "2/3: verified, 8405 steps (174.8 ms)"}));
    EXPECT_FALSE(helper.verified());
    EXPECT_EQ(helper.summary(), "7 of 8 verified; 1/1: holds 0 steps (0.0 ms), not 8405");
    // Each recall went to its own cabinet, after the one delay frame per group.
    EXPECT_EQ(tower.count(CmdDelay), 2);
    EXPECT_EQ(tower.count(CmdRecall), 8);

    // Through the group edit: the groups' stored settings hold it, one step each.
    for (auto [line, group] : {std::pair {1, 1}, std::pair {2, 2}}) {
        ProcessorSet stored;
        applySnapshot(delay.groupSettings().snapshots.at(line, group), stored);
        EXPECT_EQ(stored.delay.delay(0), steps) << "line " << line;
    }
    EXPECT_EQ(delay.history().stack().count(), historyBefore + 2);
    const QStringList words = logged(delay, events::Kind::Group);
    ASSERT_FALSE(words.isEmpty());
    EXPECT_EQ(words.back(),
        "delay 8405 steps (174.8 ms) to line 1 group A, line 2 group B: " + helper.summary());

    // Group C alone, all of whose members take it: verified.
    finished = false;
    ASSERT_TRUE(helper.send({{3, 3}}, 8552, &why));
    ASSERT_TRUE(spinUntil([&] { return finished; }));
    EXPECT_TRUE(helper.verified()) << helper.summary().toStdString();
    EXPECT_EQ(helper.summary(), "3 of 3 verified");
    EXPECT_EQ(tower->installation().find(3, 0)->user->delay.delay(0), 8552);
}

// Offline nothing is sent and no group is offered.
TEST(DelayHelper, RefusesWhileNotConnected)
{
    centre::Site site;
    centre::DelayHelper helper(site.centre(0));
    QString why;
    EXPECT_FALSE(helper.send({{1, 1}}, 100, &why));
    EXPECT_EQ(why, "The control centre is not connected.");
    EXPECT_TRUE(centre::delayGroups(site.centre(0)).empty());
}

// A name with a control character is refused when a centre is added or renamed, as a show
// file refuses it: the site's show would otherwise be saved and never open again.
TEST(Site, RefusesANameAShowFileRefuses)
{
    centre::Site site;
    for (const QString &name : {QStringLiteral("Delay\t1"), QStringLiteral("Delay\n1")}) {
        QString why;
        EXPECT_EQ(site.add(name, &why), nullptr);
        EXPECT_EQ(why, "A control centre's name holds a control character.");
        why.clear();
        EXPECT_FALSE(site.rename(0, name, &why));
        EXPECT_EQ(why, "A control centre's name holds a control character.");
    }
    EXPECT_EQ(site.count(), 1);
    EXPECT_EQ(site.name(0), "Main");
}
