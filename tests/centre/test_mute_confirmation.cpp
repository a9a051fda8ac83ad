// Mutes are confirmed by one enumeration asked after they settle.
#include "centre/mute_confirmation.h"

#include "protocol/commands.h"

#include <gtest/gtest.h>

using centre::MuteConfirmation;

namespace {

// Builds the enumeration reply the confirmation reads; a mute of 1 is reported as sounding ("1/4
// sounds"), 0 as muted.
protocol::CabinetReport reply(int line, int id, int mute)
{
    protocol::CabinetReport r;
    r.line = line;
    r.id = id;
    r.mute = mute;
    return r;
}

struct Fixture
{
    std::int64_t now = 0;
    int asked = 0;
    std::vector<MuteConfirmation::Outcome> outcomes;
    // The confirmation asks through the first callback, which only counts, and reads time from the
    // second, so the test moves the clock by hand.
    MuteConfirmation confirmation {[this] { ++asked; }, [this] { return now; }};
    MuteConfirmation::Done record()
    {
        return [this](const MuteConfirmation::Outcome &o) { outcomes.push_back(o); };
    }
};

} // namespace

TEST(MuteConfirmation, AsksOnceAfterTheMutesSettleAndComparesTheReportedState)
{
    Fixture f;
    f.confirmation.sent({{1, 3}}, 0, f.record());
    f.now += 300;
    // Settling runs from the latest send: sent at 300, a tick at 799 asks nothing and one at 800
    // asks.
    f.confirmation.sent({{1, 4}}, 0, f.record()); // a second mute moves the settling on
    f.now += 499;
    f.confirmation.tick();
    EXPECT_EQ(f.asked, 0);
    f.confirmation.take(reply(1, 3, 1)); // a reply before the question says nothing
    f.now += 1;
    f.confirmation.tick();
    EXPECT_EQ(f.asked, 1);
    // Once asked, further ticks do not ask again.
    f.confirmation.tick();
    EXPECT_EQ(f.asked, 1);
    f.confirmation.take(reply(1, 3, 0));
    // Each send keeps its own outcome, so the two cabinets are judged separately.
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_EQ(f.outcomes[0].outcome, QStringLiteral("confirmed"));
    f.confirmation.take(reply(1, 4, 1));
    ASSERT_EQ(f.outcomes.size(), 2u);
    EXPECT_EQ(f.outcomes[1].outcome, QStringLiteral("differs"));
    EXPECT_EQ(f.outcomes[1].detail, QStringLiteral("1/4 sounds"));
    EXPECT_FALSE(f.confirmation.waiting());
}

TEST(MuteConfirmation, ALineMuteWaitsForEveryCabinetAndNamesTheSilentOnes)
{
    Fixture f;
    f.confirmation.sent({{2, 0}, {2, 1}, {2, 2}}, 1, f.record());
    f.now += MuteConfirmation::kSettleMs;
    f.confirmation.tick();
    f.confirmation.take(reply(2, 0, 1));
    f.confirmation.take(reply(2, 2, 1));
    EXPECT_TRUE(f.outcomes.empty());
    // The answer time runs from the question, not from the send.
    f.now += MuteConfirmation::kAnswerMs;
    f.confirmation.tick();
    // The three cabinets sent together give one outcome, naming the one that stayed silent.
    ASSERT_EQ(f.outcomes.size(), 1u);
    EXPECT_EQ(f.outcomes[0].outcome, QStringLiteral("no answer"));
    EXPECT_EQ(f.outcomes[0].detail, QStringLiteral("no enumeration reply from 2/1"));
}
