#include "factory/factory_frames.h"
#include "panel/copy_session.h"
#include "panel/panel_model.h"
#include "protocol/commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Mode = CopySession::Mode;

// A copy session on a clock the test moves by hand, recording every result it reports.
struct Copy : ::testing::Test
{
    std::int64_t now = 5000;
    CopySession session {nullptr, [this] { return now; }};
    std::vector<bool> results;
    void SetUp() override
    {
        QObject::connect(
            &session, &CopySession::finished, [this](bool ok) { results.push_back(ok); });
    }
    // Moves the clock to `ms` after the start and lets the session look at its pastes.
    void at(std::int64_t ms)
    {
        now = 5000 + ms;
        session.tick();
    }
};

} // namespace

TEST_F(Copy, AnUnansweredPasteFailsAtTwoSecondsAndNotBefore)
{
    session.pasted(Mode::Group, true, 1, 3);
    at(1999);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(session.ticking());
    at(2000);
    EXPECT_EQ(results, std::vector<bool> {false});
    EXPECT_EQ(session.pending(), 0);
    EXPECT_FALSE(session.ticking());
    at(9000);
    EXPECT_EQ(results.size(), 1u) << "one result per paste";
}

TEST_F(Copy, AConfirmationCountsOnlyForAPasteOfItsKind)
{
    session.pasted(Mode::Factory, true, 1, 3);
    session.confirmation(protocol::CmdSnapshot, 1, 3); // a group snapshot echo
    at(10);
    EXPECT_TRUE(results.empty()) << "a group echo does not confirm a factory paste";
    session.confirmation(factory::FCmdSnapshot, 1, 3);
    at(20);
    EXPECT_EQ(results, std::vector<bool> {true});

    session.pasted(Mode::Group, true, 1, 3);
    session.confirmation(factory::FCmdSnapshot, 1, 3);
    session.confirmation(protocol::CmdRecall, 1, 3);
    at(2020);
    EXPECT_EQ(results, (std::vector<bool> {true, false}));
}

TEST_F(Copy, EachPasteTakesOneConfirmationAndKeepsItsOwnDeadline)
{
    session.pasted(Mode::Group, true, 1, 3);
    at(1500);
    // A second target, half a second before the first fails.
    session.pasted(Mode::Group, true, 2, 3);
    session.confirmation(protocol::CmdSnapshot, 1, 3); // answers the first paste only
    at(1510);
    EXPECT_EQ(results, std::vector<bool> {true});
    at(3499);
    EXPECT_EQ(results.size(), 1u);
    at(3500);
    EXPECT_EQ(results, (std::vector<bool> {true, false}));
    session.confirmation(protocol::CmdSnapshot, 2, 3); // late: no paste awaits it
    at(3600);
    EXPECT_EQ(results.size(), 2u);
}

TEST_F(Copy, OnlyThePastesTargetConfirmsIt)
{
    session.pasted(Mode::Group, true, 1, 3);
    session.pasted(Mode::Factory, true, 2, 1);
    EXPECT_FALSE(session.confirmation(protocol::CmdSnapshot, 1, 2)); // another cabinet of the line
    EXPECT_FALSE(session.confirmation(protocol::CmdSnapshot, 2, 3)); // the same ID on another line
    EXPECT_FALSE(session.confirmation(protocol::CmdSnapshot, 2, 1)); // the other paste's target
    at(10);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(session.confirmation(protocol::CmdSnapshot, 1, 3));
    EXPECT_FALSE(session.confirmation(protocol::CmdSnapshot, 1, 3)); // confirmed already
    EXPECT_TRUE(session.confirmation(factory::FCmdSnapshot, 2, 1));
    at(20);
    EXPECT_EQ(results, (std::vector<bool> {true, true}));
}

TEST_F(Copy, OfflineAPasteSucceedsAtTheNextTick)
{
    session.pasted(Mode::Factory, false, 1, 3);
    at(0);
    EXPECT_EQ(results, std::vector<bool> {true});
}

TEST(PanelTargets, AGroupGoesToItsHighestCabinet)
{
    PanelModel m;
    m.line(2).count = 6;
    for (int p : {1, 3, 4})
        m.device(2, p).group = 5;
    m.device(2, 5).group = 6;
    m.device(2, 8).group = 5; // past the frames the line shows
    m.device(1, 11).group = 5; // another line
    EXPECT_EQ(m.pasteTarget(2, 5, 1), 4);
    EXPECT_EQ(m.pasteTarget(2, 5, 4), 4);
    EXPECT_EQ(m.pasteTarget(2, 6, 1), 5);
    EXPECT_EQ(m.pasteTarget(2, 7, 2), 2) << "no frame shows the group: the clicked one";
    EXPECT_EQ(m.groupTarget(2, 5, 1), 8);
    EXPECT_EQ(m.groupTarget(2, 5, 10), 10);
    EXPECT_EQ(m.groupTarget(2, 6, 0), 5);
}
