#include "protocol/commands.h"
#include "protocol/reply_scope.h"
#include "support/recording_client.h"

#include <gtest/gtest.h>

using namespace protocol;

TEST(Parameter, FreshFrameSealed)
{
    GroupParam p;
    p.seal();
    Bytes expected = bytesOf(
        {0x01, 0x20, 0x03, 0x00, 0x0E, 0x00, 0x02, 0x00, 0x01, 0x00, 0x12, 0x00, 0x00, 0x40});
    Byte cs = 0;
    for (std::size_t i = 0; i < expected.size(); ++i)
        cs ^= i == 12 ? 0 : expected[i];
    expected[12] = cs;
    EXPECT_EQ(hex(p.bytes()), hex(expected));
}

TEST(Parameter, GroupAssignmentGoldenBytes)
{
    GroupParam p;
    p.setLineAddress(0x10);
    p.setDeviceId(2);
    p.setGroup(3);
    p.seal();
    EXPECT_EQ(hex(p.bytes()), "01 20 03 00 0E 00 02 10 02 00 12 03 6D 40");
}

TEST(Parameter, FixedRequestsCarryValidChecksums)
{
    for (const auto &req : {kEnumerateRequest, kOnlineCheckRequest})
        EXPECT_EQ(req[12], frameChecksum(req.data(), req.size()));
}

TEST(Parameter, AssignCutsLongInputAndKeepsRestOfShortInput)
{
    GainParameter g;
    Bytes longer(40, 0x7F);
    g.assign(longer);
    EXPECT_EQ(g.length(), 15);
    EXPECT_EQ(g.gain(), 0x7F);
    GainParameter h;
    h.assign(bytesOf({0x01, 0x20}));
    EXPECT_EQ(h.byte(14), 0x40); // untouched
    EXPECT_EQ(h.byte(99), 0); // outside the frame reads 0
}

TEST(Commands, FieldEncodings)
{
    DelayParameter d;
    d.setDelay(12345);
    EXPECT_EQ(d.byte(11), 123);
    EXPECT_EQ(d.byte(12), 45);
    d.setDelay(15000);
    EXPECT_EQ(d.byte(11), 150);
    EXPECT_EQ(d.byte(12), 0);
    EXPECT_EQ(d.delay(), 15000);

    EQParameter e;
    for (auto [index, wire] : {std::pair {24, 24}, {0, 48}, {48, 0}}) {
        e.setGainIndex(index);
        EXPECT_EQ(e.byte(16), wire);
        EXPECT_EQ(e.gainIndex(), index);
    }

    XORParameter x;
    x.setTypeIndex(20);
    EXPECT_EQ(x.byte(12), 23);
    x.setTypeIndex(0);
    EXPECT_EQ(x.byte(12), 0);
    x.setByte(12, 4);
    EXPECT_EQ(kCrossoverTypes[std::size_t(x.typeIndex())], "BW6");
    x.setFilter(0);
    EXPECT_EQ(x.byte(11), 1);
    x.setFilter(1);
    EXPECT_EQ(x.byte(11), 0);

    EXPECT_EQ(gainStepDb(61), 0);
    EXPECT_EQ(gainStepDb(1), -60);
}

TEST(Commands, NameIsCutAndZeroPadded)
{
    DeviceParameter d;
    d.setName("A name longer than sixteen");
    EXPECT_EQ(d.name(), "A name longer th");
    d.setName("Top");
    EXPECT_EQ(d.name(), "Top");
    EXPECT_EQ(d.byte(14), 0);
}

TEST(Commands, Tables)
{
    EXPECT_EQ(kQHundredths[0], 40);
    EXPECT_EQ(kQHundredths[29], kQHundredths[30]);
    EXPECT_EQ(kQHundredths[35], 300);
    EXPECT_EQ(kQHundredths[71], 2400);
    EXPECT_EQ(kQHundredths[100], 12800);
    EXPECT_EQ(kStatusTexts[std::size_t(statusTextIndex(CmdWriteName))], "Write Name");
    EXPECT_EQ(kStatusTexts[std::size_t(statusTextIndex(CmdEnumerate))], "GET_ADDR");
    EXPECT_EQ(statusTextIndex(CmdStatus), -1);
}

TEST(Replies, CabinetReport)
{
    Bytes f(42, 0);
    f[7] = 0x20;
    f[8] = 5;
    f[11] = 1;
    f[12] = 0;
    const char name[] = "Main L1";
    std::copy(name, name + 7, f.begin() + 13);
    const char second[] = "HX-9  1.19";
    std::copy(second, second + 10, f.begin() + 29);
    f[42 - 3] = 4;
    CabinetReport r;
    ASSERT_TRUE(CabinetReport::decode(f, r));
    EXPECT_EQ(r.line, 2);
    EXPECT_EQ(r.id, 5);
    EXPECT_EQ(r.name, "Main L1");
    EXPECT_EQ(r.versionText, "HX-9  1.19");
    EXPECT_EQ(r.firmwareNumber, "119");
    EXPECT_EQ(r.mute, 1);
    EXPECT_EQ(r.badRom, 0);
    EXPECT_EQ(r.group, 4);

    // The shortest reply that carries every field (39 bytes) is taken; one byte less is not.
    f[39 - 3] = 7;
    ASSERT_TRUE(CabinetReport::decode(ByteView(f).first(39), r));
    EXPECT_EQ(r.name, "Main L1");
    EXPECT_EQ(r.group, 7);
    EXPECT_FALSE(CabinetReport::decode(ByteView(f).first(38), r));
}

// What every reader of an enumeration reply takes from it. The firmware number keeps what
// the cabinet sent: the terminal tool used to trim it, so a padded number read as one there
// and not on the panel.
TEST(Replies, CabinetTextsOfEnumerationReply)
{
    struct Case
    {
        const char *versionBytes; // bytes 29..38
        std::string versionText, modelText, firmwareNumber;
    };
    const Case cases[] = {
        {"HX-9  1.19", "HX-9  1.19", "HX-9  .", "119"},
        {"HX-9   .19", "HX-9   .19", "HX-9  .", " 19"}, // padded: not a number
        {"HX-9  1.1 ", "HX-9  1.1 ", "HX-9  .", "11 "},
        {"HX-9", "HX-9", "HX-9", std::string(3, '\0')}, // too short to carry a number
    };
    for (const Case &c : cases) {
        Bytes f(42, 0);
        f[7] = 0x10;
        const std::string name = "Main L1";
        std::copy(name.begin(), name.end(), f.begin() + 13);
        const std::string version = c.versionBytes;
        std::copy(version.begin(), version.end(), f.begin() + 29);
        CabinetReport r;
        ASSERT_TRUE(CabinetReport::decode(f, r));
        const auto latin1 = [](const std::string &s) {
            return QString::fromLatin1(s.data(), qsizetype(s.size()));
        };
        EXPECT_EQ(r.name, "Main L1");
        EXPECT_EQ(r.versionText, latin1(c.versionText)) << c.versionBytes;
        EXPECT_EQ(modelText(r.versionText), latin1(c.modelText)) << c.versionBytes;
        EXPECT_EQ(r.firmwareNumber, latin1(c.firmwareNumber)) << c.versionBytes;
    }
}

TEST(Replies, StatusReply)
{
    Bytes f(20, 0);
    f[7] = 0x10;
    f[8] = 3;
    f[20 - 7] = 9;
    f[20 - 3] = 2;
    StatusReply r;
    ASSERT_TRUE(StatusReply::decode(f, r));
    EXPECT_EQ(r.temperatureC(), 40);
    EXPECT_EQ(r.group, 2);
    EXPECT_TRUE(StatusReply::decode(ByteView(f).first(12), r));
    EXPECT_FALSE(StatusReply::decode(ByteView(f).first(11), r));
}

TEST(Transport, HostPortSplitsAtFirstColon)
{
    auto hp = splitHostPort("192.168.1.100:5000");
    EXPECT_EQ(hp.host, "192.168.1.100");
    EXPECT_EQ(hp.port, 5000);
    EXPECT_FALSE(splitHostPort("host:").port);
    EXPECT_FALSE(splitHostPort("host:50a").port);
    EXPECT_FALSE(splitHostPort("host:70000").port);
    EXPECT_EQ(splitHostPort("a:1:2").host, "a");
    EXPECT_FALSE(splitHostPort("a:1:2").port);
}

// An editor addressing cabinet 3 of line 1 and editing group 2 there, where cabinets 0..3 are
// in group 2 and cabinet 4 in group 5.
TEST(ReplyScope, AnswersOnlyFromTheTargetEchoesFromTheGroup)
{
    const GroupLookup groupOf = [](int line, int device) {
        return line != 1 ? 2 : device <= 3 ? 2 : 5; // line 2 happens to hold group 2 as well
    };
    struct Case
    {
        int lineAddress, device;
        bool answer, expected;
    };
    const Case cases[] = {
        {0x10, 3, true, true}, // the target's recall answer
        {0x10, 1, true, false}, // a group mate's recall answer, asked by another part
        {0x10, 3, false, true}, // the target's echo
        {0x10, 1, false, true}, // a group mate's echo
        {0x10, 4, false, false}, // another group's echo
        {0x20, 3, true, false}, // the same device ID on another line
        {0x20, 1, false, false},
    };
    for (const Case &c : cases) {
        GainParameter f;
        f.setLineAddress(c.lineAddress);
        f.setDeviceId(c.device);
        f.seal();
        EXPECT_EQ(meantFor(f.bytes(), c.answer, 1, 3, 2, groupOf), c.expected)
            << "line address " << c.lineAddress << " device " << c.device << " answer " << c.answer;
    }
    // Without a group lookup only the target counts.
    GainParameter mate;
    mate.setLineAddress(0x10);
    mate.setDeviceId(1);
    mate.seal();
    EXPECT_FALSE(meantFor(mate.bytes(), false, 1, 3, 2, {}));
}
