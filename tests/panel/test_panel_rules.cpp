#include "panel/group_hold.h"
#include "panel/online_check.h"
#include "panel/panel_model.h"

#include <gtest/gtest.h>

TEST(GroupHold, AChosenGroupStandsUntilAReplyCarriesItOrASecondHasPassed)
{
    std::int64_t now = 5000;
    GroupHold hold([&now] { return now; });
    EXPECT_EQ(hold.shown(1, 2, 3), 3); // nothing held: the reply as it is

    hold.hold(1, 2, 4);
    EXPECT_EQ(hold.shown(1, 2, 3), 4); // an older reply still carries group 3
    EXPECT_EQ(hold.shown(1, 3, 3), 3); // other cabinets are not held
    EXPECT_EQ(hold.shown(2, 2, 3), 3);
    now += GroupHold::kHoldMs - 1;
    EXPECT_EQ(hold.shown(1, 2, 3), 4);
    EXPECT_EQ(hold.shown(1, 2, 4), 4); // the cabinet took it: the hold ends
    EXPECT_EQ(hold.shown(1, 2, 3), 3);

    hold.hold(1, 2, 5);
    now += GroupHold::kHoldMs;
    EXPECT_EQ(hold.shown(1, 2, 3), 3); // a second later the replies count again
    EXPECT_EQ(hold.shown(1, 2, 6), 6);

    // Places off the panel are never held.
    hold.hold(0, 2, 5);
    hold.hold(1, PanelModel::kSlots, 5);
    EXPECT_EQ(hold.shown(0, 2, 3), 3);
    EXPECT_EQ(hold.shown(1, PanelModel::kSlots, 3), 3);
}

TEST(OnlineCheckCadence, AsksThenJudgesAndStartsAgainAfterABreak)
{
    using Step = OnlineCheckCadence::Step;
    OnlineCheckCadence cadence;
    EXPECT_EQ(cadence.tick(true), Step::Ask);
    EXPECT_EQ(cadence.tick(true), Step::Judge);
    EXPECT_EQ(cadence.tick(true), Step::Ask);
    // Offline in between: nothing, and the next tick asks rather than judging on no question.
    EXPECT_EQ(cadence.tick(false), Step::Idle);
    EXPECT_EQ(cadence.tick(true), Step::Ask);
    EXPECT_EQ(cadence.tick(true), Step::Judge);
    EXPECT_EQ(cadence.tick(true), Step::Ask);
    cadence.restart();
    EXPECT_EQ(cadence.tick(true), Step::Ask);
}

namespace {

protocol::CabinetReport enumeration(int line, int id, int group, int mute = 1, int badRom = 0)
{
    protocol::CabinetReport r;
    r.line = line;
    r.id = id;
    r.group = group;
    r.mute = mute;
    r.badRom = badRom;
    r.name = "Box";
    r.versionText = "LAC-1 1.19";
    return r;
}

protocol::StatusReply status(int line, int id, int group, int warning = 0, int signal = 0,
    int flag = 0, int temperatureCode = 9)
{
    protocol::StatusReply r;
    r.line = line;
    r.deviceId = id;
    r.group = group;
    r.warning = warning;
    r.signal = signal;
    r.flag = flag;
    r.temperatureCode = temperatureCode;
    return r;
}

// A model with line 1 laid out with `count` frames.
PanelModel laidOut(int count)
{
    PanelModel m;
    m.line(1).present = 1;
    m.line(1).count = count;
    return m;
}

} // namespace

// What a frame shows, from what the cabinet told and whether the link is up.
TEST(PanelLook, LampsAndControlsFollowWhatTheCabinetTold)
{
    struct Case
    {
        const char *what;
        bool connected, reported, judgedAbsent;
        int badRom, warning, signal, flag;
        Lamp status, signalLamp, limit;
        bool controls, faceSilver;
    };
    const Case cases[] = {
        {"offline: all grey, all usable", false, true, false, 0, 0, 1, 1, Lamp::Silver,
            Lamp::Silver, Lamp::Silver, true, false},
        {"answering, fine", true, true, false, 0, 0, 0, 0, Lamp::Lime, Lamp::Silver, Lamp::Silver,
            true, false},
        {"warning", true, true, false, 0, 1, 1, 0, Lamp::Yellow, Lamp::Lime, Lamp::Silver, true,
            false},
        {"bad ROM beats a warning", true, true, false, 1, 1, 2, 0, Lamp::Red, Lamp::Red,
            Lamp::Silver, true, false},
        {"limiter", true, true, false, 0, 0, 3, 1, Lamp::Lime, Lamp::Silver, Lamp::Red, true,
            false},
        {"not reported since the link came up", true, false, false, 0, 0, 1, 1, Lamp::Silver,
            Lamp::Silver, Lamp::Silver, false, false},
        {"judged absent", true, true, true, 0, 0, 1, 1, Lamp::Silver, Lamp::Silver, Lamp::Silver,
            false, true},
    };
    for (const Case &c : cases) {
        PanelModel m = laidOut(2);
        m.resetPresence();
        if (c.reported) {
            m.applyEnumeration(enumeration(1, 1, 2, 1, c.badRom));
            m.applyStatus(status(1, 1, 2, c.warning, c.signal, c.flag));
        }
        if (c.judgedAbsent) {
            m.clearOnline();
            m.judgeAbsent();
        }
        const CabinetLook look = m.look(1, 1, c.connected);
        EXPECT_EQ(look.status, c.status) << c.what;
        EXPECT_EQ(look.signal, c.signalLamp) << c.what;
        EXPECT_EQ(look.limit, c.limit) << c.what;
        EXPECT_EQ(look.controlsEnabled, c.controls) << c.what;
        EXPECT_EQ(look.faceSilver, c.faceSilver) << c.what;
    }
}

TEST(PanelLook, NameTemperatureAndBadRomAsTold)
{
    PanelModel m = laidOut(1);
    EXPECT_EQ(m.look(1, 0, true).temperature, "--") << "no status reply yet";
    m.applyEnumeration(enumeration(1, 0, 3, 0, 1));
    m.applyStatus(status(1, 0, 3, 0, 0, 0, 12));
    const CabinetLook look = m.look(1, 0, true);
    EXPECT_EQ(look.name, " Box");
    EXPECT_EQ(look.version, " LAC-1 1.19");
    EXPECT_EQ(look.temperature, "55");
    EXPECT_EQ(look.audioOn, 0);
    EXPECT_EQ(look.group, 3);
    EXPECT_TRUE(look.badRom);
    EXPECT_TRUE(look.answering);
}

// A cabinet's group: what its last reply carried, what the operator chose, none once judged
// absent, and again what it reports when it is back.
TEST(PanelGroup, FromRepliesTheOperatorAndTheOnlineCheck)
{
    PanelModel m = laidOut(3);
    m.resetPresence();
    EXPECT_EQ(m.device(1, 2).group, 0) << "forgotten when the link comes up";
    m.applyEnumeration(enumeration(1, 2, 4));
    EXPECT_EQ(m.device(1, 2).group, 4);
    m.applyStatus(status(1, 2, 5));
    EXPECT_EQ(m.device(1, 2).group, 5) << "a status reply carries the group too";
    m.device(1, 2).group = 7; // the operator's choice
    EXPECT_EQ(m.look(1, 2, true).group, 7);
    m.clearOnline();
    const auto absent = m.judgeAbsent();
    EXPECT_EQ(absent, (std::vector<std::pair<int, int>> {{1, 0}, {1, 1}, {1, 2}}));
    EXPECT_EQ(m.device(1, 2).group, 0);
    EXPECT_TRUE(m.device(1, 2).absent);
    m.applyStatus(status(1, 2, 6));
    EXPECT_EQ(m.device(1, 2).group, 6);
    EXPECT_FALSE(m.device(1, 2).absent);
    EXPECT_FALSE(m.look(1, 2, true).faceSilver);
}

TEST(PanelAbsence, OnlyLaidOutCabinetsThatDidNotAnswerAreAbsent)
{
    PanelModel m = laidOut(3);
    m.line(2).present = 2; // no frames on line 2
    m.clearOnline();
    m.device(1, 1).online = true; // answered the check
    m.device(1, 5).online = false; // beyond the count: no frame, no judgement
    m.device(2, 0).online = false;
    EXPECT_EQ(m.judgeAbsent(), (std::vector<std::pair<int, int>> {{1, 0}, {1, 2}}));
    EXPECT_FALSE(m.device(1, 1).missed);
    EXPECT_FALSE(m.device(1, 5).absent);
    EXPECT_FALSE(m.device(2, 0).absent);
}

// The line's Mute after the replies: unusable while nobody on the line answers; muted when no
// answering cabinet has sound on. After an operator's mute, offline cabinets count too.
TEST(PanelLineMute, FollowsTheAnsweringCabinets)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<bool, int>> cabinets; // online, audio on
        int muted;
        bool usable;
    };
    const Case cases[] = {
        {"nobody answers", {{false, 1}, {false, 0}}, 0, false},
        {"one answers with sound", {{true, 1}, {false, 0}}, 0, true},
        {"those that answer are muted", {{true, 0}, {false, 1}}, 1, true},
        {"all answer, all muted", {{true, 0}, {true, 0}}, 1, true},
        {"no frames", {}, 0, false},
    };
    for (const Case &c : cases) {
        PanelModel m = laidOut(int(c.cabinets.size()));
        for (std::size_t p = 0; p < c.cabinets.size(); ++p) {
            m.device(1, int(p)).online = c.cabinets[p].first;
            m.device(1, int(p)).audioOn = c.cabinets[p].second;
        }
        m.judgeLineMutes();
        EXPECT_EQ(m.line(1).muted, c.muted) << c.what;
        EXPECT_EQ(m.line(1).muteUsable, c.usable) << c.what;
    }
    PanelModel m = laidOut(2);
    m.device(1, 0).audioOn = 0;
    m.device(1, 1).audioOn = 1; // offline, sound on
    m.refreshLineMute(1, false);
    EXPECT_EQ(m.line(1).muted, 0) << "offline every cabinet counts";
    m.refreshLineMute(1, true);
    EXPECT_EQ(m.line(1).muted, 1) << "online only those that answer";
}

TEST(PanelLine, WarnsWhenFewerFramesThanReportedCabinets)
{
    EXPECT_EQ(PanelModel().countWarning(1), "") << "an empty line that nothing reported";
    PanelModel m = laidOut(3);
    EXPECT_EQ(m.countWarning(1), "");
    m.applyEnumeration(enumeration(1, 4, 1));
    EXPECT_EQ(m.countWarning(1), "There Should have total 5 PCS!");
    m.line(1).count = 5;
    EXPECT_EQ(m.countWarning(1), "");
}

// An index outside the table gives a scratch record of its own model: another model's use of
// its own scratch does not touch it.
TEST(PanelModel, OutsideIndexesStayInTheirModel)
{
    PanelModel a, b;
    PanelDevice &stray = a.device(9, 99);
    stray.name = "stray";
    b.device(9, 99);
    EXPECT_EQ(stray.name, "stray");
    EXPECT_EQ(a.device(1, 0).name, "");
}
