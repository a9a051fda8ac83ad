// The centre's reader against the rig: reads wait their turn in its queue, a cancelled read asks
// nothing (more), and a cabinet that never answers ends its part after the timeout.
#include "centre/cabinet_reader.h"
#include "centre/control_centre.h"

#include "protocol/commands.h"
#include "support/centre_sentinel.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <vector>

using namespace protocol;
using centre::CabinetRead;

namespace {

// A centre connected to the demo rig, answering after the test's delay; the online check and
// the status polls rest, so that the recalls at the rig are the reads'.
class ReaderOnRig : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        ASSERT_TRUE(rig.start(std::move(in)));
        centre.connectTo(QStringLiteral("127.0.0.1"), rig->port());
        ASSERT_TRUE(spinUntil([&] { return centre.linkState() == centre::LinkState::Up; }));
        centre.holdPolling(true);
    }
    // The recalls the rig received for `line`, in order, as cabinet IDs.
    std::vector<int> recalled(int line) const
    {
        std::vector<int> ids;
        for (const auto &a : rig.with(CmdRecall)) {
            const Bytes b(a.frame.begin(), a.frame.end());
            if (frameLine(b) == line)
                ids.push_back(frameDevice(b));
        }
        return ids;
    }
    static std::vector<show::CabinetRef> line(int n, std::initializer_list<int> ids)
    {
        std::vector<show::CabinetRef> out;
        for (int id : ids)
            out.push_back({n, id, 0});
        return out;
    }

    LoopbackRig rig;
    centre::ControlCentre centre;
};

// What a read ended with.
struct Outcome
{
    bool done = false;
    bool ended = false, cancelled = false;
    int read = -1; // cabinets read, as it ended
    std::vector<show::CabinetReading> readings;

    centre::CabinetReader::Done taker()
    {
        return [this](const std::vector<show::CabinetReading> &r) {
            done = true;
            readings = r;
        };
    }
    void follow(CabinetRead *read)
    {
        QObject::connect(read, &show::ReadProgress::ended, [this, read](bool c) {
            this->read = read->cabinetsRead();
            ended = true;
            cancelled = c;
        });
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, ReaderOnRig, ::testing::Values(0, 40));

TEST_P(ReaderOnRig, ACancelledQueuedReadAsksNothingAndACancelledRunningReadAsksNoMore)
{
    centre::CabinetReader &reader = centre.reader();
    Outcome a, b, c;
    QPointer<CabinetRead> first = reader.read(line(1, {0, 1, 2, 3, 4, 5}), a.taker());
    QPointer<CabinetRead> second = reader.read(line(2, {0, 1, 2, 3}), b.taker());
    QPointer<CabinetRead> third = reader.read(line(3, {0, 1, 2}), c.taker());
    a.follow(first);
    b.follow(second);
    c.follow(third);
    EXPECT_TRUE(second->queued());
    EXPECT_EQ(second->cabinetsToRead(), 4);
    second->cancel();
    EXPECT_TRUE(b.ended && b.cancelled);
    // The first read is cancelled once its first cabinet answered.
    int progressed = 0;
    QObject::connect(first, &show::ReadProgress::progressed, [&] {
        ++progressed;
        if (first)
            first->cancel();
    });

    ASSERT_TRUE(spinUntil([&] { return c.done; }));
    ASSERT_TRUE(sentinelArrived(centre, rig));
    EXPECT_TRUE(a.ended && a.cancelled);
    EXPECT_FALSE(a.done) << "a cancelled read hears nothing";
    EXPECT_EQ(progressed, 1);
    EXPECT_LT(recalled(1).size(), 6u) << "the cancelled read asked on";
    EXPECT_TRUE(recalled(2).empty()) << "the read cancelled in the queue asked";
    EXPECT_FALSE(b.done);
    EXPECT_EQ(recalled(3), (std::vector<int> {0, 1, 2}));
    ASSERT_EQ(c.readings.size(), 3u);
    for (const show::CabinetReading &r : c.readings) {
        EXPECT_EQ(r.line, 3);
        ASSERT_TRUE(r.settings) << r.id;
        EXPECT_EQ(r.settings->groupByte(), 3) << r.id;
    }
    EXPECT_TRUE(c.ended && !c.cancelled);
    EXPECT_EQ(c.read, 3);
    EXPECT_FALSE(third) << "the reader keeps what ended";
}

TEST_P(ReaderOnRig, ACabinetThatNeverAnswersEndsItsReadAfterTheTimeoutAndTheQueueGoesOn)
{
    centre::CabinetReader &reader = centre.reader();
    reader.setTimeoutMs(300);
    Outcome silent, next;
    reader.read(line(3, {2, 3}), silent.taker()); // 3/3 never answers
    reader.read(line(1, {4}), next.taker());
    ASSERT_TRUE(spinUntil([&] { return next.done; }));
    ASSERT_TRUE(silent.done) << "the read after it ended first";
    ASSERT_EQ(silent.readings.size(), 2u);
    EXPECT_TRUE(silent.readings[0].settings);
    EXPECT_FALSE(silent.readings[1].settings) << "3/3 answered";
    ASSERT_EQ(next.readings.size(), 1u);
    EXPECT_TRUE(next.readings[0].settings);
    EXPECT_FALSE(reader.busy());
}
