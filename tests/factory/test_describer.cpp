#include "factory/factory_describer.h"
#include "factory/factory_frames.h"
#include "factory/factory_snapshot.h"
#include "protocol/snapshot.h"

#include <gtest/gtest.h>

#include <functional>

using namespace protocol;

namespace {

// A frame of class F addressed to line 2, device 3, filled by `fill` and sealed.
template<class F> Bytes frameOf(std::function<void(F &)> fill, F f = F())
{
    f.setLineAddress(0x20);
    f.setDeviceId(3);
    // `fill` runs before seal so the check byte covers every field the case wrote; a field set
    // after sealing would leave the frame's check out of step with its contents.
    fill(f);
    f.seal();
    // The sealed bytes are copied out, so the returned frame no longer depends on `f`, which is
    // gone when this returns.
    return {f.bytes().begin(), f.bytes().end()};
}

// `length` is the whole frame length: bare(30, CmdEnumerate) is described as "(30 bytes)". The
// default fill leaves the frame as built, so bare(13, code) gives just the header, address and
// command.
Bytes bare(
    int length, int command, std::function<void(Parameter &)> fill = [](Parameter &) {})
{
    // The Parameter built from length and command is passed in as the starting frame, so it gets
    // the same address and seal as the typed cases.
    return frameOf<Parameter>(fill, Parameter(length, command));
}

// One frame and the exact text describe() must return for it.
struct Case
{
    Bytes frame;
    std::string text;
};

} // namespace

TEST(FrameDescriber, DescribesEveryCommand)
{
    // The cases run through the user commands, then programming commands given by number, unknown
    // codes and a short frame, and then the factory commands.
    const Case cases[] = {
        {frameOf<GainParameter>([](auto &f) {
             // Gain step 58 reads as -3.0 dB. Groups 1 to 15 show as letters (1 A, 2 B, 3 C, 4 D,
             // 15 O) and 0 as "no group". GroupParam with 16 further down shows "group 16" as a
             // number.
             f.setGain(58);
             f.setGroup(1);
         }),
            "Gain -3.0 dB, group A"},
        {frameOf<DelayParameter>([](auto &f) {
             // 12345 delay steps read as 256.7760 ms, the same 0.0208 ms per step as the factory
             // delay further down, where 600 steps read as 12.4800 ms.
             f.setDelay(12345);
             f.setGroup(0);
         }),
            "Delay 256.7760 ms, no group"},
        {frameOf<EQParameter>([](auto &f) {
             // On the user scale Q index 29 reads as Q 2.10, gain index 30 as +3.0 dB and type 1
             // as Peak.
             f.setBand(4);
             f.setType(1);
             f.setFrequency(1200);
             f.setQIndex(29);
             f.setGainIndex(30);
             f.setGroup(2);
         }),
            "EQ band 4: 1200 Hz, +3.0 dB, Q 2.10, Peak, group B"},
        {frameOf<EQParameter>([](auto &f) {
             // The other end of each user range: Q index 0 reads as 0.40, gain index 0 as -12.0 dB
             // and type 3 as High. A set bypass adds "bypassed".
             f.setBand(0);
             f.setType(3);
             f.setFrequency(20000);
             f.setQIndex(0);
             f.setGainIndex(0);
             f.setBypass(1);
             f.setGroup(15);
         }),
            "EQ band 0: 20000 Hz, -12.0 dB, Q 0.40, High, bypassed, group O"},
        {frameOf<XORParameter>([](auto &f) {
             // Filter 0 is the high-pass. Type index 20 is "LK48" in the user table, whereas the
             // factory crossover further down names index 20 "LR48".
             f.setFilter(0);
             f.setTypeIndex(20);
             f.setFrequency(80);
         }),
            "Crossover high-pass: LK48, 80 Hz, no group"},
        {frameOf<XORParameter>([](auto &f) {
             // Filter 1 is the low-pass and type 0 is Bypass; the frequency is left at 0. A
             // nonzero flag appears as "flag 2", while flag 0 is left out of the text.
             f.setFilter(1);
             f.setTypeIndex(0);
             f.setFlag(2);
         }),
            "Crossover low-pass: Bypass, 0 Hz, flag 2, no group"},
        {frameOf<InvertParameter>([](auto &f) { f.setPolarity(1); }), "Polarity invert, no group"},
        {frameOf<FlatParameter>([](auto &f) { f.setGroup(3); }), "Flat group C"},
        {frameOf<BypassParameter>(
             [](auto &f) { f.setBypass(1); }, BypassParameter(CmdCrossoverBypass)),
            "Crossover bypass on, no group"},
        {frameOf<BypassParameter>([](auto &f) { f.setBypass(0); }, BypassParameter(CmdEQBypass)),
            "EQ bypass off, no group"},
        {frameOf<MteParameter>([](auto &f) {
             // For path mute, value 1 reads as "muted". The cabinet, panel and line mutes further
             // down read 0 as "muted" and 1 as "sound on".
             f.setPath(1);
             f.setValue(1);
             f.setGroup(1);
         }),
            "Path mute path 1 muted, group A"},
        {frameOf<PresetParameter>([](auto &f) {
             // A snapshot of a default ProcessorSet reads as +0.0 dB, 0.0000 ms, normal and sound
             // on; the group byte is set on its own after the fill.
             fillSnapshot(f, ProcessorSet());
             f.setGroupByte(4);
         }),
            "Snapshot +0.0 dB, 0.0000 ms, normal, sound on, group D"},
        {Bytes(kEnumerateRequest.begin(), kEnumerateRequest.end()), "Enumerate request"},
        {bare(42, CmdEnumerate,
             [](Parameter &f) {
                 // Name bytes start at 13 and version text at 29, and the expected text reads the
                 // version as 119. Bytes 11, 12 and 39 together give "sound on", "bad ROM" and
                 // "group B". The full reply is 42 bytes; the 30-byte case below is a short reply.
                 const std::string name = "Main L top", text = "LAC-1 1.19";
                 for (std::size_t i = 0; i < name.size(); ++i)
                     f.setByte(13 + int(i), name[i]);
                 for (std::size_t i = 0; i < text.size(); ++i)
                     f.setByte(29 + int(i), text[i]);
                 f.setByte(11, 1);
                 f.setByte(12, 1);
                 f.setByte(39, 2);
             }),
            "Enumerate \"Main L top\", version 119, sound on, bad ROM, group B"},
        {bare(30, CmdEnumerate), "Enumerate short reply (30 bytes)"},
        {frameOf<RecallParameter>([](auto &f) { f.setGroup(1); }), "Recall request, group A"},
        {frameOf<PresetParameter>([](auto &f) {
             // A PresetParameter switched to CmdRecall stands for the cabinet's answer. Unlike the
             // snapshot case it is not filled from a ProcessorSet; only byte 11 is set, and the
             // text reads -60.0 dB and muted.
             f.setCommand(CmdRecall);
             f.setByte(11, 1);
         }),
            "Recall -60.0 dB, 0.0000 ms, normal, muted, no group"},
        {bare(40, CmdRecall), "Recall short reply (40 bytes)"},
        {bare(18, CmdMeter,
             [](Parameter &f) {
                 // Bytes 11 and 13 are the levels of paths 0 and 1. A 1 in byte 14 adds "limiting"
                 // to path 1, while byte 12, left at 0, leaves path 0 plain.
                 f.setByte(11, 24);
                 f.setByte(13, 38);
                 f.setByte(14, 1);
             }),
            "Meter path 0 level 24, path 1 level 38 limiting"},
        {frameOf<Gain_MuteParameter>([](auto &f) { f.setMute(0); }),
            "Cabinet mute muted, no group"},
        {frameOf<GroupParam>([](auto &f) { f.setGroup(16); }), "Group group 16"},
        {frameOf<DeviceParameter>([](auto &f) {
             // The written name is quoted in the text just as the enumerate reply quotes the
             // cabinet's name.
             f.setName("Sub 1");
             f.setGroup(3);
         }),
            "Write name \"Sub 1\", group C"},
        {frameOf<MIFaceMuteParam>([](auto &f) { f.setMute(1); }), "Panel mute sound on, no group"},
        {frameOf<GetAddrParam>([](auto &f) { f.setTarget(0x20, 3); }), "Status poll 2/3"},
        {frameOf<GetAddrParam>([](auto &f) { f.setTarget(255, 255); }), "Status poll, no cabinet"},
        {bare(20, CmdStatus,
             [](Parameter &f) {
                 // 9 in byte 13 reads as 40 °C; with bytes 15 and 17 at 1 the text shows signal 1
                 // and group A.
                 f.setByte(13, 9);
                 f.setByte(15, 1);
                 f.setByte(17, 1);
             }),
            "Status 40 \u00b0C, warning 0, signal 1, flag 0, group A"},
        {Bytes(kOnlineCheckRequest.begin(), kOnlineCheckRequest.end()), "Online check request"},
        {bare(14, CmdOnlineCheck), "Online check present"},
        {frameOf<MIFaceMuteParam>([](auto &f) {
             // Group 1 is set, yet the line-mute text carries no group at all.
             f.setCommand(CmdLineMute);
             f.setMute(0);
             f.setGroup(1);
         }),
            "Line mute muted"},
        {bare(13, 33), "Re-enumerate request"},
        {bare(13, 224), "Leave programming"},
        {bare(13, 236), "Centre start programming"},
        {bare(14, 237, [](Parameter &f) { f.setByte(11, 0); }),
            "Centre block request 256 segments"},
        {bare(13, 238), "Start programming"},
        {bare(14, 239, [](Parameter &f) { f.setByte(11, 3); }), "Block request 3 segments"},
        {bare(13, 239), "Block request ready"},
        {bare(1039, 240,
             [](Parameter &f) {
                 // Byte 11 at 1 reads as segment 0 and 0 wraps to 255. Byte 12 is judged against
                 // byte 11: 254 beside 1 gives "check ok", 0 beside 0 gives "bad". The 14-byte
                 // frame of the same command is a segment request instead.
                 f.setByte(11, 1);
                 f.setByte(12, 254);
             }),
            "Segment 0, check ok"},
        {bare(1039, 240,
             [](Parameter &f) {
                 f.setByte(11, 0);
                 f.setByte(12, 0);
             }),
            "Segment 255, check bad"},
        {bare(14, 240, [](Parameter &f) { f.setByte(11, 7); }), "Segment request for 7"},
        {bare(13, 241), "Update finished"},
        {bare(13, 5), "unknown command 5"},
        {bare(13, 0x1234), "unknown command 4660"},
        {bare(13, CmdGain), "Gain short frame (13 bytes)"},
        // Factory side
        {frameOf<factory::FGainParameter>([](auto &f) {
             // Path 0 is LPF and path 1 HPF. Factory gain step 121 reads as +0.0 dB and 141 as
             // +10.0 dB, so each step is 0.5 dB.
             f.setValue(0, 121);
             f.setValue(1, 141);
             f.setGroup(1);
         }),
            "Factory gain LPF +0.0 dB, HPF +10.0 dB, group A"},
        {frameOf<factory::FDelayParameter>([](auto &f) { f.setDelay(0, 600); }),
            "Factory delay LPF 12.4800ms, HPF 0.0000ms, no group"},
        {frameOf<factory::FEQParameter>([](auto &f) {
             f.setPath(0);
             f.setBand(4);
             f.setType(1);
             f.setFrequency(1200);
             // The factory EQ scale differs from the user one: Q index 100 reads as 128.00 and
             // gain index 54 as +3.0 dB, where the user band needs index 30 for the same +3.0 dB.
             f.setQIndex(100);
             f.setGainIndex(54);
         }),
            "Factory EQ path 0 band 4: 1200 Hz, +3.0 dB, Q 128.00, Peak, no group"},
        {frameOf<factory::FXORParameter>([](auto &f) {
             f.setPath(1);
             f.setFilter(0);
             f.setTypeIndex(20);
             f.setFrequency(90);
         }),
            "Factory crossover path 1 high-pass: LR48, 90 Hz, no group"},
        {frameOf<factory::LimiterParameter>([](auto &f) {
             f.setPath(1);
             // Threshold 80 reads as +0.0 dB, ratio 22 as "Limiter", attack 29 as 300 ms, decay 25
             // as 550 ms and level 20 as +0.0 dB.
             f.setThreshold(80);
             f.setRatio(22);
             f.setAttack(29);
             f.setDecay(25);
             f.setLevel(20);
         }),
            "Limiter path 1: threshold +0.0 dB, ratio Limiter, attack 300ms, decay 550ms, level "
            "+0.0 dB, no group"},
        {frameOf<factory::FInvertParameter>([](auto &f) { f.setValue(1, 1); }),
            "Factory polarity LPF normal, HPF invert, no group"},
        {frameOf<factory::LimiterBypassParam>([](auto &f) {
             f.setPath(1);
             f.setValue(1);
         }),
            "Limiter bypass path 1 bypassed, no group"},
        {frameOf<factory::FRecallParameter>([](auto &f) { f.setGroup(2); }),
            "Factory recall request, group B"},
        {frameOf<factory::FPresetParameter>(
             [](auto &f) { factory::captureFactorySnapshot(f, factory::FactoryProcessorSet()); }),
            "Factory snapshot LPF +0.0 dB, HPF +0.0 dB, clip LED -10.0 dB, no group"},
        {frameOf<factory::ClickLEDParameter>([](auto &f) { f.setStep(35); }),
            "Clip LED +7.5 dB, no group"},
    };
    // The factory describer knows the user commands as well as the factory ones, so one describer
    // serves the whole table.
    const FrameDescriber describer = factory::frameDescriber();
    for (const Case &c : cases)
        EXPECT_EQ(describer.describe(c.frame), c.text);
}

TEST(FrameDescriber, UserSideAloneDoesNotKnowFactoryCommandsAndRefusesShortInput)
{
    // A default-constructed describer knows only the user commands.
    const FrameDescriber user;
    // The factory limiter's code 24 is unknown to it, and is printed in decimal.
    EXPECT_EQ(user.name(factory::FCmdLimiter), "unknown command 24");
    EXPECT_EQ(user.name(CmdEQ), "EQ");
    // Three bytes cannot hold a header, so the text gives only the length.
    EXPECT_EQ(user.describe(Bytes {0x01, 0x20, 0x03}), "short frame (3 bytes)");
    EXPECT_EQ(factory::frameDescriber().name(factory::FCmdLimiter), "Limiter");
}

TEST(FrameDescriber, SnapshotsListEverySettingWithUnits)
{
    PresetParameter user;
    fillSnapshot(user, ProcessorSet());
    const Settings s = snapshotSettings(user.bytes());
    // A default user snapshot lists 19 settings: index 3 is EQ band 1, 11 and 12 the crossover
    // pair, and the last entry is the group.
    ASSERT_EQ(s.size(), 3u + 8u + 8u);
    // Band 1's default is 55 Hz, the same value the factory editor test finds in its first
    // frequency edit.
    EXPECT_EQ(s[3], (Setting {"EQ band 1", "55 Hz, +0.0 dB, Q 3.00, Peak"}));
    EXPECT_EQ(s[11], (Setting {"High-pass", "Bypass, 27 Hz"}));
    EXPECT_EQ(s[12], (Setting {"Low-pass", "Bypass, 14260 Hz"}));
    EXPECT_EQ(s.back(), (Setting {"Group", "none"}));

    factory::FPresetParameter fac;
    factory::captureFactorySnapshot(fac, factory::FactoryProcessorSet());
    const Settings f = factory::factorySnapshotSettings(fac.bytes());
    // The factory list starts with the LPF path's settings.
    EXPECT_EQ(f.front(), (Setting {"LPF gain", "+0.0 dB"}));
    EXPECT_EQ(f[3], (Setting {"LPF EQ band 1", "55 Hz, +0.0 dB, Q 3.00, Peak"}));
    // The clip LED sits second to last, just before the group.
    EXPECT_EQ(f[f.size() - 2], (Setting {"Clip LED", "-10.0 dB"}));
}
