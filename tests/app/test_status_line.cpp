// The status line's alarms as a model: the heaviest standing alarm shows with the count of the
// others, each goes when what raised it is over, and seeing the log takes the notices alone.
#include "app/status_line.h"

#include <gtest/gtest.h>

namespace {

using Weight = StatusLine::Weight;

struct Line : ::testing::Test
{
    QTime now {21, 0, 0};
    StatusLine line {[this] { return now; }};

    // Raises an alarm a second after the one before.
    void raise(const QString &what, const QString &source, Weight weight)
    {
        now = now.addSecs(1);
        line.alarm(what, source, weight);
    }
};

} // namespace

TEST_F(Line, TheHeaviestStandsInFrontAndClearingOneShowsTheNext)
{
    raise("2/3 Sub 1: bad ROM reported", "2/3 Sub 1/badRom", Weight::Cabinet);
    raise("Show not saved: live.LShow", {}, Weight::Notice);
    raise("3/1 Sub 3: gone", "3/1 Sub 3/presence", Weight::Cabinet);
    EXPECT_EQ(line.alarmText(), "3/1 Sub 3: gone 21:00:03") << "the newest of the heaviest";
    EXPECT_EQ(line.moreAlarms(), 2);

    raise("Link to 127.0.0.2:5000 lost", "link/link", Weight::Link);
    EXPECT_EQ(line.alarmText(), "Link to 127.0.0.2:5000 lost 21:00:04");
    EXPECT_EQ(line.moreAlarms(), 3);

    line.clearAlarm("link/link");
    EXPECT_EQ(line.alarmText(), "3/1 Sub 3: gone 21:00:03");
    line.clearAlarm("3/1 Sub 3/presence");
    EXPECT_EQ(line.alarmText(), "2/3 Sub 1: bad ROM reported 21:00:01")
        << "an older alarm that still stands comes back";
    EXPECT_EQ(line.moreAlarms(), 1);

    // The log seen: the notice goes, the bad ROM stands.
    line.alarmSeen();
    EXPECT_EQ(line.alarmText(), "2/3 Sub 1: bad ROM reported 21:00:01");
    EXPECT_EQ(line.moreAlarms(), 0);
    EXPECT_EQ(line.standingSources(), (std::set<QString> {"2/3 Sub 1/badRom"}));

    line.clearAlarm("2/3 Sub 1/badRom");
    EXPECT_EQ(line.alarmText(), "");
    EXPECT_EQ(line.alarmCount(), 0);
}

TEST_F(Line, RaisedAgainAnAlarmTakesItsNewTextAndCountsOnce)
{
    raise("1/0 Main: temperature 75 °C", "1/0 Main/temperature", Weight::Cabinet);
    raise("1/0 Main: temperature 80 °C", "1/0 Main/temperature", Weight::Cabinet);
    raise("Sorry Save err!: a.LPan", {}, Weight::Notice);
    raise("Sorry Save err!: a.LPan", {}, Weight::Notice);
    EXPECT_EQ(line.alarmCount(), 2);
    EXPECT_EQ(line.alarmText(), "1/0 Main: temperature 80 °C 21:00:02");

    // The link up again: every cabinet's alarm goes, to be raised again by what still holds.
    line.clearAlarms(Weight::Cabinet);
    EXPECT_EQ(line.alarmText(), "Sorry Save err!: a.LPan 21:00:04");
    line.clearAlarm({}); // no source: nothing
    EXPECT_EQ(line.alarmCount(), 1);
}
