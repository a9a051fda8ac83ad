// What the factory editor's model tells its window: which change each edit, frame and
// operation gives, and what it keeps quiet about.

#include "factory/factory_editor_model.h"
#include "protocol/cabinet_address.h"
#include "support/recording_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace factory;
using edit::BlockId;
using edit::BlockValue;
using edit::Pace;
using protocol::Bytes;
using protocol::CabinetAddress;

namespace {

constexpr int kLine = 1, kDevice = 3, kGroup = 4;

// The model editing cabinet 3 of line 1 (group value 4) on a recording link, with every
// change it tells.
struct Told
{
    RecordingClient client;
    FactoryEditorModel m;
    std::vector<FactoryChange> changes;

    explicit Told(bool online = true)
    {
        if (online)
            m.goOnline(&client);
        m.bindAddress(kLine, kDevice, kGroup);
        QObject::connect(&m, &FactoryEditorModel::changed,
            [this](const FactoryChange &c) { changes.push_back(c); });
    }
    std::vector<int> commands() const
    {
        std::vector<int> out;
        for (const FactoryChange &c : changes)
            out.push_back(c.command);
        return out;
    }
};

// The frame cabinet (line, device) sends for `block` holding `value`, as its echo of an edit.
Bytes frameOf(int line, int device, const BlockId &block, const BlockValue &value)
{
    RecordingClient wire;
    FactoryProcessorSet p;
    p.rebind(&wire);
    p.setAddress(CabinetAddress::lineByteOf(line), device);
    storeFactoryBlock(p, block, value);
    factoryBlockProcessor(p, block).setGroup(kGroup);
    sendFactoryBlockFrame(p, block);
    return wire.last();
}

// Cabinet (line, device)'s answer to the factory recall.
Bytes recallReply(int line, int device)
{
    FPresetParameter s;
    captureFactorySnapshot(s, FactoryProcessorSet {});
    s.setCommand(FCmdRecall);
    s.setLineAddress(CabinetAddress::lineByteOf(line));
    s.setDeviceId(device);
    s.seal();
    return {s.data(), s.data() + s.length()};
}

} // namespace

// Each edit tells one change naming its block and path; online its frame goes out and,
// but for polarity and mute, the controls wait for the echo. Its path becomes the current
// one; the clip LED has none.
TEST(FactoryModelChanges, EachEditTellsItsBlockAndWhetherItsEchoIsAwaited)
{
    struct Case
    {
        const char *name;
        BlockId block;
        BlockValue value;
        bool online;
        int command;
        bool awaitingEcho;
        int currentPath;
    };
    const Case cases[] = {
        {"EQ online", {FBlockEqBand, 0, 2}, {1, 1000, 60, 20, 0}, true, FCmdEQ, true, 0},
        {"crossover offline", {FBlockCrossover, 0, 1}, {3, 4000}, false, FCmdCrossover, false, 0},
        {"gain offline", {FBlockGain, 1}, {90}, false, FCmdGain, false, 1},
        {"polarity online", {FBlockPolarity, 0}, {1}, true, FCmdInvert, false, 0},
        {"mute online", {FBlockMute, 0}, {1}, true, FCmdPathMute, false, 0},
        {"compressor online", {FBlockCompressor, 0}, {10, 2, 5, 5, 0}, true, FCmdLimiter, true, 0},
        {"clip LED online", {FBlockClipLed}, {12}, true, FCmdClipLed, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Told t(c.online);
        t.m.currentPath = 1;
        t.m.edit(c.block, c.value, Pace::Now);
        ASSERT_EQ(t.changes.size(), 1u);
        EXPECT_EQ(t.changes[0].command, c.command);
        EXPECT_EQ(t.changes[0].path, c.block.path);
        EXPECT_EQ(t.changes[0].index, c.block.index);
        EXPECT_EQ(t.changes[0].awaitingEcho, c.awaitingEcho);
        EXPECT_EQ(t.m.currentPath, c.currentPath);
        if (c.online) {
            ASSERT_EQ(t.client.sent.size(), 1u);
            EXPECT_EQ(protocol::frameCommand(t.client.last()), c.command) << hex(t.client.last());
            EXPECT_EQ(protocol::frameDevice(t.client.last()), kDevice);
        } else {
            EXPECT_TRUE(t.client.sent.empty());
        }
    }
}

// A frame tells a change only when it is the edited cabinet's; a recall answer tells all
// settings once.
TEST(FactoryModelChanges, FramesTellOnlyWhatTheEditedCabinetSent)
{
    const BlockValue band {1, 2000, 60, 20, 0};
    struct Case
    {
        const char *name;
        Bytes frame;
        std::vector<int> told;
    };
    const Case cases[] = {
        {"own EQ echo", frameOf(kLine, kDevice, {FBlockEqBand, 1, 5}, band), {FCmdEQ}},
        {"another cabinet's EQ", frameOf(kLine, 9, {FBlockEqBand, 1, 5}, band), {}},
        {"another line's EQ", frameOf(kLine + 1, kDevice, {FBlockEqBand, 1, 5}, band), {}},
        {"own recall answer", recallReply(kLine, kDevice), {FCmdRecall}},
        {"another cabinet's recall answer", recallReply(kLine, 9), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Told t;
        t.m.take(c.frame);
        EXPECT_EQ(t.commands(), c.told);
    }
    Told t;
    t.m.take(frameOf(kLine, kDevice, {FBlockEqBand, 1, 5}, band));
    ASSERT_EQ(t.changes.size(), 1u);
    EXPECT_EQ(t.changes[0].path, 1);
    EXPECT_EQ(t.changes[0].index, 5);
}

// What changes settings of the edited cabinet tells it once; another cabinet's settings
// tell nothing.
TEST(FactoryModelChanges, OperationsTellTheirChangeOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(FactoryEditorModel &)> run;
        std::vector<int> told;
    };
    const Case cases[] = {
        {"snapshot applied", [](FactoryEditorModel &m) { m.applySnapshot(m.currentSlot()); },
            {FCmdRecall}},
        {"settings taken",
            [](FactoryEditorModel &m) {
                m.takeSettings(FPresetParameter {}, kLine, kDevice, kGroup);
            },
            {FCmdRecall}},
        {"another cabinet's settings",
            [](FactoryEditorModel &m) { m.takeSettings(FPresetParameter {}, kLine, 9, 10); }, {}},
        {"history block",
            [](FactoryEditorModel &m) {
                m.takeBlock({FBlockDelay, 1}, {20});
            },
            {FCmdRecall}},
        {"path mutes of a settings file",
            [](FactoryEditorModel &m) { m.takePathMutes(1, 0, kGroup); },
            {FCmdPathMute, FCmdPathMute}},
        {"opened without the link",
            [](FactoryEditorModel &m) { m.bindAddressAtOpening(kLine, kDevice); }, {FCmdRecall}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Told t;
        c.run(t.m);
        EXPECT_EQ(t.commands(), c.told);
    }
}
