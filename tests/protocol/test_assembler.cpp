/*
 * Checks that FrameAssembler cuts the same frames out of a byte stream however it is split into
 * reads. Each test builds a fresh assembler, registers receivers with addReceiver, and pushes
 * bytes through feed or, one byte at a time, through RecyByte; every complete frame goes to the
 * receivers in the order they were added. A partial frame stays buffered between reads until reset
 * or, with an injected clock, until the link has been silent for kStaleMs. The byte-by-byte path
 * is the reference the chunked path must match.
 */
#include "protocol/frame_assembler.h"
#include "support/recording_client.h"

#include <gtest/gtest.h>

#include <random>

using namespace protocol;

namespace {

struct Collector : FrameReceiver
{
    std::vector<Bytes> frames;
    void receiveFrame(ByteView f) override { frames.emplace_back(f.begin(), f.end()); }
};

// Fourteen bytes whose bytes 3 and 4 declare that same length (0x000E), with the checksum at byte
// 12 and the end marker 0x40 at byte 13; the frames test expects exactly these bytes for line
// address 0x10, device 2 and group 3.
const Bytes kGroupFrame
    = bytesOf({0x01, 0x20, 0x03, 0x00, 0x0E, 0x00, 0x02, 0x10, 0x02, 0x00, 0x12, 0x03, 0x6D, 0x40});

Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes withByte(Bytes f, std::size_t i, Byte v)
{
    f[i] = v;
    return f;
}

// Frames delivered when `stream` arrives in reads of `chunk` bytes (0: one byte at a time
// through RecyByte).
std::vector<Bytes> deliver(const Bytes &stream, std::size_t chunk)
{
    // A fresh assembler per call, so nothing buffered under one chunk size carries into the run
    // with the next.
    FrameAssembler a;
    Collector c;
    a.addReceiver(&c);
    if (chunk == 0) {
        for (Byte b : stream)
            a.RecyByte(b);
    } else {
        for (std::size_t i = 0; i < stream.size(); i += chunk)
            a.feed(ByteView(stream).subspan(i, std::min(chunk, stream.size() - i)));
    }
    return c.frames;
}

} // namespace

TEST(Assembler, GoldenStreams)
{
    // Changes byte 11, the group, to 5 and recomputes the checksum so this frame is valid on its
    // own and can follow the first one directly.
    Bytes second = kGroupFrame;
    second[11] = 5;
    second[12] = frameChecksum(second.data(), second.size());
    struct Case
    {
        const char *name;
        Bytes stream;
        std::vector<Bytes> expected;
    };
    // A single stray 0x01 before a frame costs that frame but not the one after it; a bad checksum
    // or end marker drops only the frame that holds it.
    const Case cases[] = {
        {"whole frame", kGroupFrame, {kGroupFrame}},
        {"after garbage", cat({bytesOf({0x55, 0x00, 0x40}), kGroupFrame}), {kGroupFrame}},
        {"back to back", cat({kGroupFrame, second}), {kGroupFrame, second}},
        {"after bad checksum", cat({withByte(kGroupFrame, 12, 0x6C), kGroupFrame}), {kGroupFrame}},
        {"bad end marker", withByte(kGroupFrame, 13, 0x41), {}},
        {"lost after 01 01 20 03", cat({bytesOf({0x01}), kGroupFrame}), {}},
        {"frame after lost one", cat({bytesOf({0x01}), kGroupFrame, kGroupFrame}), {kGroupFrame}},
    };
    for (const Case &c : cases) {
        // Chunk 0 is the RecyByte path, 14 is one whole frame per read, and 1000 takes each stream
        // in a single read.
        for (std::size_t chunk : {0u, 1u, 3u, 14u, 1000u})
            EXPECT_EQ(deliver(c.stream, chunk), c.expected) << c.name << ", chunk " << chunk;
    }
}

TEST(Assembler, PartialFrameWaitsForNextRead)
{
    FrameAssembler a;
    Collector c;
    a.addReceiver(&c);
    // Nine of the fourteen bytes are held and counted by pending; the remaining five complete the
    // frame.
    a.feed(ByteView(kGroupFrame).first(9));
    EXPECT_TRUE(c.frames.empty());
    EXPECT_EQ(a.pending(), 9u);
    a.feed(ByteView(kGroupFrame).subspan(9));
    ASSERT_EQ(c.frames.size(), 1u);
    EXPECT_EQ(a.pending(), 0u);
}

TEST(Assembler, ResetDropsPartialFrame)
{
    FrameAssembler a;
    Collector c;
    a.addReceiver(&c);
    a.feed(ByteView(kGroupFrame).first(6));
    // The six buffered bytes are discarded, so the next frame is read from its own first byte and
    // delivered once.
    a.reset();
    a.feed(kGroupFrame);
    EXPECT_EQ(c.frames.size(), 1u);
}

// A declared length below 5 is judged, and dropped, at the fifth byte; the next byte is
// looked at afresh.
TEST(Assembler, ShortDeclaredLengthDroppedAtFifthByte)
{
    const Bytes stream = cat({bytesOf({0x01, 0x20, 0x03, 0x00, 0x03}), kGroupFrame});
    for (std::size_t chunk : {0u, 1u, 100u})
        EXPECT_EQ(deliver(stream, chunk), std::vector<Bytes> {kGroupFrame}) << chunk;
}

TEST(Assembler, ReceiversRunInOrder)
{
    FrameAssembler a;
    std::vector<std::string> order;
    struct Logger : FrameReceiver
    {
        Logger(std::vector<std::string> *o, std::string n)
            : out(o)
            , name(std::move(n))
        {
        }
        std::vector<std::string> *out;
        std::string name;
        void receiveFrame(ByteView) override { out->push_back(name); }
    } l1 {&order, "a"}, l2 {&order, "b"}, l3 {&order, "c"};
    a.addReceiver(&l1);
    a.addReceiver(&l2);
    a.addReceiver(&l3);
    a.feed(kGroupFrame);
    EXPECT_EQ(order, (std::vector<std::string> {"a", "b", "c"}));
}

// The bulk path must deliver exactly what byte-by-byte reassembly delivers.
TEST(Assembler, ChunkedFeedMatchesByteByByte)
{
    // A fixed seed gives the same 200 streams on every run, so a failing round can be repeated by
    // its number.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        Bytes stream;
        const int parts = 1 + int(rng() % 12);
        for (int p = 0; p < parts; ++p) {
            switch (rng() % 4) {
            // One garbage byte in three is 0x01, 0x20 or 0x3F, so false frame starts are frequent.
            case 0: { // garbage, sometimes start bytes
                for (int i = int(rng() % 6); i > 0; --i)
                    stream.push_back(
                        rng() % 3 == 0 ? Byte(0x01 + (rng() % 3) * 0x1F) : Byte(rng()));
                break;
            }
            case 1: { // a valid frame of random length
                const int len = 13 + int(rng() % 70);
                Parameter f(len, int(rng() % 256));
                for (int i = 11; i < len - 2; ++i)
                    f.setByte(i, int(rng()));
                f.seal();
                stream.insert(stream.end(), f.data(), f.data() + len);
                break;
            }
            case 2: { // a frame with one corrupted byte
                Bytes f = kGroupFrame;
                // XOR with 1 to 255 always changes the chosen byte.
                f[rng() % f.size()] ^= Byte(1 + rng() % 255);
                stream.insert(stream.end(), f.begin(), f.end());
                break;
            }
            default: // a truncated frame
                stream.insert(stream.end(), kGroupFrame.begin(),
                    kGroupFrame.begin() + long(rng() % kGroupFrame.size()));
            }
        }
        // The byte-by-byte result is the reference; 100000 exceeds any stream built here, so it is
        // fed in one read.
        const auto reference = deliver(stream, 0);
        for (std::size_t chunk : {1u, 2u, 5u, 13u, 64u, 100000u})
            ASSERT_EQ(deliver(stream, chunk), reference) << "round " << round << " chunk " << chunk;
    }
}

// A header that declares far more than ever comes holds the buffer only until the link has
// been silent for the stale time; bytes that keep coming keep the partial frame.
TEST(Assembler, StalePartialFrameIsDropped)
{
    // Declares length 0xFFFF; with a gap just under kStaleMs the assembler keeps waiting and the
    // frame fed after it is not delivered.
    const Bytes hugeHeader = bytesOf({0x01, 0x20, 0x03, 0xFF, 0xFF, 0x00, 0x02, 0x10});
    for (std::int64_t gap : {FrameAssembler::kStaleMs - 1, FrameAssembler::kStaleMs}) {
        std::int64_t now = 1000;
        FrameAssembler a;
        a.setClock([&] { return now; });
        Collector c;
        a.addReceiver(&c);
        a.feed(hugeHeader);
        now += gap;
        a.feed(kGroupFrame);
        EXPECT_EQ(c.frames.size(), gap >= FrameAssembler::kStaleMs ? 1u : 0u) << gap;
    }
    // A frame that trickles in with short pauses completes.
    std::int64_t now = 0;
    FrameAssembler a;
    a.setClock([&] { return now; });
    Collector c;
    a.addReceiver(&c);
    for (Byte b : kGroupFrame) {
        a.feed(ByteView(&b, 1));
        // Each pause stays just under kStaleMs, so the frame takes far longer than kStaleMs in all
        // yet completes: the silence is counted from the latest byte.
        now += FrameAssembler::kStaleMs - 1;
    }
    EXPECT_EQ(c.frames.size(), 1u);
}
