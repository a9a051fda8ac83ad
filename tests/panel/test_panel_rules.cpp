#include "panel/group_hold.h"
#include "panel/online_check.h"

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
