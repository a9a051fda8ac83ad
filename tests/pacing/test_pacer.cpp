/*
 * Drives a pacer with a 30 ms interval whose callback records each write's key, frame and elapsed
 * time, then checks which frames go out at once, which replace others, and how far apart the
 * writes land.
 */
#include "pacing/pacer.h"
#include "support/spin.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <vector>

TEST(Pacer, PacerSendsTheLatestFrameOfEveryBlockSpacedOut)
{
    struct Write
    {
        int key;
        QByteArray frame;
        qint64 ms;
    };
    std::vector<Write> writes;
    QElapsedTimer clock;
    clock.start();
    // The 30 here is the minimum gap the final loop checks between consecutive writes.
    pacing::Pacer pacer(30, [&](int key, const QByteArray &frame) {
        writes.push_back({key, frame, clock.elapsed()});
    });
    pacer.request(1, "a0");
    ASSERT_EQ(writes.size(), 1u) << "the first request goes out at once";
    for (const char *step : {"a1", "a2", "a3"})
        pacer.request(1, step);
    pacer.request(2, "b0"); // a second block within the interval
    // Key 1's pending frame is now a4 in place of a1..a3, so the writes expected are a0, a4, then
    // b0: three in all.
    pacer.request(1, "a4");
    EXPECT_TRUE(pacer.pending(1));
    EXPECT_TRUE(pacer.pending(2));
    ASSERT_TRUE(spinUntil([&] { return !pacer.pending(); }));
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1].key, 1);
    EXPECT_EQ(writes[1].frame, "a4") << "the latest frame of a block replaces the pending one";
    EXPECT_EQ(writes[2].key, 2);
    EXPECT_EQ(writes[2].frame, "b0") << "another block's frame is never dropped";
    for (std::size_t i = 1; i < writes.size(); ++i)
        EXPECT_GE(writes[i].ms - writes[i - 1].ms, 30);
}
