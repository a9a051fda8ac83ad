// The update dialogue without windows: segmenting, frames byte for byte, reactions and pacing.
#include "firmware/firmware_dialogue.h"
#include "protocol/commands.h"
#include "support/recording_client.h"
#include "support/spin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace firmware;
using protocol::Byte;
using protocol::Bytes;

namespace {

// Bytes i·7 + 3 cut to a byte, so the pattern repeats every 256 bytes and neighbouring bytes
// differ.
Bytes pattern(std::size_t n)
{
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = Byte(i * 7 + 3);
    return b;
}

// An image built from memory, so the model tests need no file.
FirmwareImage image(std::size_t n)
{
    FirmwareImage::Refusal r;
    return *FirmwareImage::fromBytes(pattern(n), &r);
}

// A frame as a peer sends it: header, payload, checksum, end marker.
Bytes peerFrame(int command, int lineAddress, int id, std::initializer_list<int> payload = {})
{
    // The frame is 13 bytes plus the payload; the payload starts at byte 11, ahead of the checksum
    // and end marker.
    protocol::Parameter f(13 + int(payload.size()), command);
    f.setLineAddress(lineAddress);
    f.setDeviceId(id);
    int at = 11;
    for (int p : payload)
        f.setByte(at++, p);
    f.seal();
    return Bytes(f.data(), f.data() + f.length());
}

// The command is bytes 9 and 10 read high byte first; frames of 10 bytes or fewer give -1 and
// match no command.
int commandOf(const Bytes &f)
{
    return f.size() > 10 ? f[9] << 8 | f[10] : -1;
}

// Keeps the order in which the client was handed the frames.
std::vector<Bytes> sentWith(const RecordingClient &c, int command)
{
    std::vector<Bytes> out;
    for (const Bytes &f : c.sent)
        if (commandOf(f) == command)
            out.push_back(f);
    return out;
}

} // namespace

TEST(FirmwareImage, SegmentsAreCutAndPaddedWithZeros)
{
    struct Case
    {
        std::size_t size;
        int count;
    };
    // Count is size / 1024 + 1 in every case: 1023 gives 1, 1024 gives 2, 2048 gives 3, and the
    // largest file, 261119 = 255 × 1024 − 1, gives 254 + 1 = 255.
    for (const Case c : {Case {1, 1}, Case {1023, 1}, Case {1024, 2}, Case {1500, 2},
             Case {2048, 3}, Case {std::size_t(FirmwareImage::kMaxFileBytes), 255}}) {
        const FirmwareImage im = image(c.size);
        EXPECT_EQ(im.segmentCount(), c.count) << c.size;
        // Indexes outside 0 to count − 1 give an empty segment.
        EXPECT_TRUE(im.segment(c.count).empty());
        EXPECT_TRUE(im.segment(-1).empty());
    }
    const Bytes src = pattern(2048);
    const FirmwareImage two = image(2048);
    EXPECT_EQ(two.segment(1), Bytes(src.begin() + 1024, src.end()));
    EXPECT_EQ(two.segment(2), Bytes(1024, 0)) << "a multiple of 1024 gets a segment of zeros";

    // 1500 bytes leave 476 in segment 1 (1500 − 1024), followed by 548 zeros to make 1024.
    const Bytes s1 = image(1500).segment(1);
    ASSERT_EQ(s1.size(), 1024u);
    EXPECT_EQ(Bytes(s1.begin(), s1.begin() + 476), Bytes(src.begin() + 1024, src.begin() + 1500));
    EXPECT_EQ(Bytes(s1.begin() + 476, s1.end()), Bytes(548, 0));
}

TEST(FirmwareImage, RefusesWhatTheCabinetCannotTake)
{
    QTemporaryDir dir;
    auto write = [&](const char *name, qint64 size) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
        return f.fileName();
    };
    struct Case
    {
        QString path;
        FirmwareImage::Refusal refusal;
    };
    // A directory named like a firmware file must be refused as not a file.
    QDir(dir.path()).mkdir("sub.LMCU");
    // The largest size is accepted and one byte more is refused.
    const Case cases[] = {
        {write("empty.LMCU", 0), FirmwareImage::Refusal::Empty},
        {write("big.LMCU", FirmwareImage::kMaxFileBytes + 1), FirmwareImage::Refusal::TooLarge},
        {write("max.LMCU", FirmwareImage::kMaxFileBytes), FirmwareImage::Refusal::None},
        {dir.filePath("missing.LMCU"), FirmwareImage::Refusal::Unreadable},
        {dir.filePath("sub.LMCU"), FirmwareImage::Refusal::NotAFile},
    };
    for (const Case &c : cases) {
        FirmwareImage::Refusal r = FirmwareImage::Refusal::None;
        const auto im = FirmwareImage::load(c.path, &r);
        EXPECT_EQ(r, c.refusal) << c.path.toStdString();
        EXPECT_EQ(im.has_value(), c.refusal == FirmwareImage::Refusal::None);
    }
    // The refusal text names the byte limit.
    EXPECT_TRUE(FirmwareImage::refusalText(FirmwareImage::Refusal::TooLarge).contains("261119"));

    // What was chosen is what is sent, even if the file changes afterwards.
    FirmwareImage::Refusal r;
    // Segment 1 byte 475 is the last of 1500 file bytes (1499 − 1024) and byte 476 the first
    // padding zero, though the file now holds 5000 bytes.
    const QString path = write("changing.LMCU", 1500);
    const auto chosen = FirmwareImage::load(path, &r);
    write("changing.LMCU", 5000);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->segmentCount(), 2);
    EXPECT_EQ(chosen->segment(1)[475], 'x');
    EXPECT_EQ(chosen->segment(1)[476], 0);
}

TEST(FirmwareFrames, GoldenBytes)
{
    const TargetKind cab = TargetKind::cabinet(), centre = TargetKind::centre();
    EXPECT_EQ(hex(startFrame(cab, 0x10, 0).bytes()), "01 20 03 00 0D 00 02 10 00 00 EE 93 40");
    EXPECT_EQ(hex(startFrame(centre, 0, 0).bytes()), "01 20 03 00 0D 00 02 00 00 00 EC 81 40");
    // A block request is one byte longer (length 0x0E = 14) and carries the segment count 3 at
    // byte 11.
    EXPECT_EQ(hex(blockRequestFrame(cab, 0x10, 0, 3).bytes()),
        "01 20 03 00 0E 00 02 10 00 00 EF 03 92 40");
    // The centre's block request uses command byte 0xED.
    EXPECT_EQ(blockRequestFrame(centre, 0, 0, 3).bytes()[10], 0xED);

    const Bytes data = pattern(1024);
    struct Case
    {
        int k, n, complement;
    };
    // Byte 11 is n = k + 1 kept to a byte and byte 12 is 255 − n: k = 254 gives 255 and 0, k = 255
    // wraps to 0 and 255.
    for (const Case c : {Case {0, 1, 254}, Case {254, 255, 0}, Case {255, 0, 255}}) {
        const protocol::Parameter f = segmentFrame(0x20, 3, c.k, data);
        // 13 header bytes, 1024 data bytes at 13 to 1036, the checksum at 1037 and the end marker:
        // 1039 in all.
        ASSERT_EQ(f.length(), 1039);
        EXPECT_EQ(f.byte(11), c.n) << c.k;
        EXPECT_EQ(f.byte(12), c.complement) << c.k;
        EXPECT_EQ(Bytes(f.data() + 13, f.data() + 1037), data);
        EXPECT_EQ(f.byte(1037), protocol::frameChecksum(f.data(), 1039));
    }
    // The first 11 bytes at two hex digits and a space each, less the last space, make 32
    // characters; device 2 sits at byte 8 and command E0 at byte 10.
    EXPECT_EQ(hex(leaveFrame(0x10, 2).bytes()).substr(0, 32), "01 20 03 00 0D 00 02 10 02 00 E0");
}

struct Dialogue : ::testing::Test
{
    RecordingClient client;
    FirmwareDialogue d {TargetKind::cabinet()};
    QStringList receiveLog, processLog, sendLog;
    std::vector<std::pair<int, int>> progress;
    int restarts = 0;

    void SetUp() override
    {
        d.setClient(&client);
        d.setConnected(true);
        d.setTarget(0x10, 0);
        QObject::connect(&d, &FirmwareDialogue::logged, [this](auto log, const QString &line) {
            (log == FirmwareDialogue::Log::Receive       ? receiveLog
                    : log == FirmwareDialogue::Log::Send ? sendLog
                                                         : processLog)
                << line;
        });
        QObject::connect(&d, &FirmwareDialogue::progressChanged,
            [this](int p, int m) { progress.emplace_back(p, m); });
        QObject::connect(&d, &FirmwareDialogue::restartStarted, [this] { ++restarts; });
    }
    // Feeds the dialogue a frame as the target would send it, by default from the address set in
    // SetUp.
    void peer(
        int command, std::initializer_list<int> payload = {}, int lineAddress = 0x10, int id = 0)
    {
        const Bytes f = peerFrame(command, lineAddress, id, payload);
        d.receiveFrame(f);
    }
};

TEST_F(Dialogue, NormalModeRunsTheWholeExchange)
{
    d.load(image(2048));
    d.setMode(FirmwareDialogue::NormalMode);
    // Loading alone logs the size and the segment count 2048 / 1024 + 1 = 3.
    EXPECT_TRUE(receiveLog.contains("file data len is :2048"));
    EXPECT_TRUE(receiveLog.contains("clen is :3"));
    ASSERT_EQ(d.program(), FirmwareDialogue::ProgramResult::Started);
    ASSERT_EQ(client.sent.size(), 1u);
    // Normal mode sends only the start frame and waits for the target's answer.
    EXPECT_EQ(hex(client.last()), "01 20 03 00 0D 00 02 10 00 00 EE 93 40");
    EXPECT_TRUE(receiveLog.contains("send to 01 20 03 00 0D 00 02 10 00 00 EE 93 40 "));

    // The start answer sets the block requests going; the first carries the segment count.
    peer(FwStart);
    ASSERT_TRUE(spinUntil([&] { return !sentWith(client, FwBlocks).empty(); }));
    EXPECT_EQ(sentWith(client, FwBlocks)[0][11], 3) << "the block request carries the count";
    // The target's block answer stops the repeated requests.
    peer(FwBlocks);
    EXPECT_FALSE(d.blockRequestsRunning());
    EXPECT_TRUE(receiveLog.contains("receive ready to program ..."));

    const Bytes src = pattern(2048);
    // Each requested segment waits for its spacing, so each send is awaited before the next
    // request.
    for (int k = 0; k < 3; ++k) {
        peer(FwSegment, {k});
        ASSERT_TRUE(spinUntil([&] { return int(sentWith(client, FwSegment).size()) == k + 1; }));
    }
    const auto segs = sentWith(client, FwSegment);
    EXPECT_EQ(
        Bytes(segs[1].begin() + 13, segs[1].begin() + 1037), Bytes(src.begin() + 1024, src.end()));
    EXPECT_EQ(Bytes(segs[2].begin() + 13, segs[2].begin() + 1037), Bytes(1024, 0));
    // The last segment starts the restart once and leaves the gauge at 3 of 3.
    EXPECT_EQ(restarts, 1);
    EXPECT_EQ(progress.back(), std::make_pair(3, 3));
    EXPECT_TRUE(sendLog.contains("send do program with seindex :-------------3"));

    // A request past the count moves the gauge and is logged, but nothing is sent: the
    // next frame out answers the request after it.
    const std::size_t before = client.sent.size();
    peer(FwSegment, {3});
    EXPECT_TRUE(receiveLog.contains("recelve data of segment :3 /totoal sgmt: 3"));
    // The gauge goes past its maximum: 4 of 3.
    EXPECT_EQ(progress.back(), std::make_pair(4, 3));
    peer(FwSegment, {1});
    ASSERT_TRUE(spinUntil([&] { return client.sent.size() > before; }));
    EXPECT_EQ(client.sent.size(), before + 1);
    EXPECT_EQ(client.last()[10], FwSegment);
    EXPECT_EQ(client.last()[11], 2) << "segment 1 (n = k + 1)";

    peer(FwFinished);
    EXPECT_TRUE(processLog.contains("has finished to update firmware sucessly"));
    EXPECT_EQ(d.state(), FirmwareDialogue::State::Finished);
}

// With no file a request is only logged; with a file but no Program, even after paced sends could
// have run, nothing goes out.
TEST_F(Dialogue, SegmentRequestsWithoutAFileOrAStartAreOnlyLogged)
{
    peer(FwSegment, {0});
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(receiveLog.size(), 1);
    d.load(image(100));
    peer(FwSegment, {0}); // loaded but "Program" not pressed
    spinFor(20);
    EXPECT_TRUE(client.sent.empty());
}

TEST_F(Dialogue, ProgramRefusesWithoutFileOrLink)
{
    // Checks go in order: file, then link, then mode; each refusal sends nothing.
    EXPECT_EQ(d.program(), FirmwareDialogue::ProgramResult::NoFile);
    d.load(image(10));
    d.setConnected(false);
    EXPECT_EQ(d.program(), FirmwareDialogue::ProgramResult::Offline);
    EXPECT_TRUE(processLog.contains("Please connect the device firstly"));
    d.setConnected(true);
    // 7 names no mode.
    d.setMode(7);
    EXPECT_EQ(d.program(), FirmwareDialogue::ProgramResult::NoSuchMode);
    EXPECT_TRUE(client.sent.empty());
}

TEST_F(Dialogue, SegmentsKeepTheirSpacingAndOrderOnTheWire)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::pair<int, qint64>> sends;
    QObject::connect(&d, &FirmwareDialogue::segmentSent,
        [&](int k) { sends.emplace_back(k, clock.nsecsElapsed()); });
    d.load(image(5000));
    d.program(); // bad-ROM mode: block requests at once
    peer(FwBlocks);
    for (int k : {0, 1, 1, 2}) // segment 1 asked twice, all at once
        peer(FwSegment, {k});
    ASSERT_TRUE(spinUntil([&] { return sends.size() == 4; }));
    EXPECT_EQ(sends[0].first, 0);
    EXPECT_EQ(sends[1].first, 1);
    EXPECT_EQ(sends[2].first, 1);
    EXPECT_EQ(sends[3].first, 2);
    // Default pacing: at least 100 ms between sends, in the order asked, with a repeated request
    // sent again.
    for (std::size_t i = 1; i < sends.size(); ++i)
        EXPECT_GE(sends[i].second - sends[i - 1].second, 100'000'000) << i;
    EXPECT_EQ(sentWith(client, FwSegment).size(), 4u);
}

TEST_F(Dialogue, FramesForAnotherAddressAndRepeatedStartsChangeNothing)
{
    d.load(image(3000));
    d.setMode(FirmwareDialogue::NormalMode);
    d.program();
    peer(FwStart, {}, 0x10, 5); // another cabinet
    peer(FwSegment, {0}, 0x20, 0);
    spinFor(20);
    EXPECT_FALSE(d.blockRequestsRunning());
    EXPECT_EQ(client.sent.size(), 1u);
    // The matching start answer begins the block requests.
    peer(FwStart);
    EXPECT_TRUE(d.blockRequestsRunning());
    peer(FwBlocks);
    peer(FwStart); // answered twice: the block requests do not come back
    EXPECT_FALSE(d.blockRequestsRunning());
}

TEST_F(Dialogue, LinkLossStopsEverythingAndProgramRestartsCleanly)
{
    d.load(image(5000));
    d.program();
    peer(FwBlocks);
    peer(FwSegment, {0});
    peer(FwSegment, {1}); // waits for its spacing
    // Going offline drops the segment still waiting, so only segment 0 went out; the file stays
    // loaded and the state falls back to Loaded.
    d.setConnected(false);
    spinFor(200);
    EXPECT_EQ(sentWith(client, FwSegment).size(), 1u);
    EXPECT_EQ(d.state(), FirmwareDialogue::State::Loaded);
    EXPECT_TRUE(d.loaded());

    d.setConnected(true);
    // Program starts over: bad-ROM mode sends block requests at once.
    EXPECT_EQ(d.program(), FirmwareDialogue::ProgramResult::Started);
    EXPECT_TRUE(d.blockRequestsRunning());
}

TEST_F(Dialogue, LeavingSendsLeaveAndEchoesOnlyWhileOpen)
{
    d.load(image(10));
    d.program();
    peer(FwLeave); // the cabinet leaves programming: echoed
    ASSERT_EQ(sentWith(client, FwLeave).size(), 1u);
    // The send log writes bytes with xxx between them.
    EXPECT_TRUE(sendLog.last().startsWith("01xxx20xxx03xxx"));
    EXPECT_FALSE(d.blockRequestsRunning());
    peer(FwLeave); // the dialogue has ended: not echoed again
    EXPECT_EQ(sentWith(client, FwLeave).size(), 1u);

    // Leaving sends a leave frame and unloads the file.
    d.leave();
    EXPECT_EQ(sentWith(client, FwLeave).size(), 2u);
    EXPECT_FALSE(d.loaded());
    peer(FwLeave); // the answer to our own leave is not bounced back
    EXPECT_EQ(sentWith(client, FwLeave).size(), 2u);

    d.setConnected(false);
    // Offline, leave sends nothing.
    d.leave();
    EXPECT_EQ(sentWith(client, FwLeave).size(), 2u) << "nothing goes out offline";
}

TEST_F(Dialogue, ReenumeratesOneSecondAfterCommand33)
{
    peer(FwReenumerate, {}, 0x30, 7); // any cabinet, no file, form closed
    EXPECT_TRUE(client.sent.empty()) << "not at once";
    EXPECT_TRUE(processLog.contains("GETADDR-------------"));
    // No event has run since the frame came, so nearly the whole second is still ahead (a
    // coarse timer may be set up to 5 % late). The lower bound leaves room for a busy machine
    // pausing the test and still tells a one-second wait from a short one.
    EXPECT_GE(d.reenumerateDueInMs(), 500);
    EXPECT_LE(d.reenumerateDueInMs(), 1050);

    // A 20 ms wait keeps the rest of the test short.
    d.setTiming({.reenumerateDelayMs = 20});
    peer(FwReenumerate, {}, 0x20, 1);
    peer(FwReenumerate, {}, 0x20, 2); // within the wait: the same request answers both
    ASSERT_TRUE(spinUntil([&] { return !client.sent.empty(); }));
    const Bytes enumerate(protocol::kEnumerateRequest.begin(), protocol::kEnumerateRequest.end());
    EXPECT_EQ(client.last(), enumerate);
    peer(FwReenumerate, {}, 0x20, 3); // a later one is answered again
    ASSERT_TRUE(spinUntil([&] { return client.sent.size() >= 2; }));
    EXPECT_EQ(client.sent, (std::vector<Bytes> {enumerate, enumerate}))
        << "the requests before the first answer got one answer";

    // The centre's dialogue schedules nothing for 33; -1 means no enumeration is due.
    FirmwareDialogue centre(TargetKind::centre());
    RecordingClient c2;
    centre.setClient(&c2);
    centre.setConnected(true);
    centre.receiveFrame(peerFrame(FwReenumerate, 0x10, 0));
    EXPECT_EQ(centre.reenumerateDueInMs(), -1) << "the control centre's form ignores 33";
}

TEST(CentreDialogue, UsesItsOwnCommandsAtAddressZero)
{
    RecordingClient client;
    FirmwareDialogue d(TargetKind::centre());
    d.setClient(&client);
    d.setConnected(true);
    d.setTarget(0x30, 4); // nothing changes the control centre's address
    d.load(image(2048));
    d.setMode(FirmwareDialogue::NormalMode);
    d.program();
    EXPECT_EQ(hex(client.last()), "01 20 03 00 0D 00 02 00 00 00 EC 81 40");
    // The centre's accept answer (FwCentreStart) leads to its own block request: command byte 0xED
    // with the count 3.
    const Bytes accepted = peerFrame(FwCentreStart, 0, 0);
    d.receiveFrame(accepted);
    ASSERT_TRUE(spinUntil([&] { return client.sent.size() == 2; }));
    EXPECT_EQ(client.last()[10], 0xED);
    EXPECT_EQ(client.last()[11], 3);
}
