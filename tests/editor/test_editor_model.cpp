// What the device editor's model tells its window: which change each edit, frame and
// operation gives, and what it keeps quiet about.

#include "editor/editor_model.h"
#include "protocol/cabinet_address.h"
#include "support/recording_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace protocol;
using edit::BlockId;
using edit::BlockValue;
using edit::Pace;

namespace {

constexpr int kLine = 2, kDevice = 3, kGroup = 5;

// The model editing cabinet 3 of line 2 in group 5 (cabinet 4 is in that group too, 7 in
// group 6), on a recording link, with every change it tells.
struct Told
{
    RecordingClient client;
    EditorModel m;
    std::vector<EditorChange> changes;

    explicit Told(bool online = true)
    {
        m.bind(&client);
        m.setConnected(online);
        m.line = kLine;
        m.deviceId = kDevice;
        m.group = kGroup;
        m.processors.setAddress(CabinetAddress::lineByteOf(kLine), kDevice);
        m.groupOf = [](int, int device) { return device == 7 ? 6 : kGroup; };
        QObject::connect(
            &m, &EditorModel::changed, [this](const EditorChange &c) { changes.push_back(c); });
    }
    std::vector<int> commands() const
    {
        std::vector<int> out;
        for (const EditorChange &c : changes)
            out.push_back(c.command);
        return out;
    }
};

// The frame cabinet (line, device) sends for `block` holding `value`, as its echo of an edit.
Bytes frameOf(int line, int device, const BlockId &block, const BlockValue &value)
{
    RecordingClient wire;
    ProcessorSet p;
    p.rebind(&wire);
    p.setAddress(CabinetAddress::lineByteOf(line), device);
    storeBlock(p, block, value);
    blockProcessor(p, block).setGroup(kGroup);
    sendBlockFrame(p, block);
    return wire.last();
}

Bytes sealed(Parameter &f)
{
    f.seal();
    return {f.data(), f.data() + f.length()};
}

} // namespace

// Each edit tells one change naming its block; online its frame goes out and, unless it is a
// drag or a switch that shows at once, the controls wait for the echo.
TEST(EditorModelChanges, EachEditTellsItsBlockAndWhetherItsEchoIsAwaited)
{
    struct Case
    {
        const char *name;
        BlockId block;
        BlockValue value;
        Pace pace;
        bool online;
        int command, index;
        bool awaitingEcho;
    };
    const Case cases[] = {
        {"EQ step offline", {BlockEqBand, 0, 3}, {1, 1000, 30, 20, 0}, Pace::Now, false, CmdEQ, 3,
            false},
        {"EQ step online", {BlockEqBand, 0, 3}, {1, 1000, 30, 20, 0}, Pace::Stepped, true, CmdEQ, 3,
            true},
        {"EQ drag online", {BlockEqBand, 0, 6}, {1, 900, 30, 20, 0}, Pace::Dragged, true, CmdEQ, 6,
            false},
        {"crossover online", {BlockCrossover, 0, 1}, {3, 5000}, Pace::Now, true, CmdCrossover, 1,
            true},
        {"gain drag online", {BlockGain}, {100}, Pace::Dragged, true, CmdGain, 0, false},
        {"delay step online", {BlockDelay}, {48}, Pace::Now, true, CmdDelay, 0, true},
        {"delay step offline", {BlockDelay}, {48}, Pace::Now, false, CmdDelay, 0, false},
        {"polarity online", {BlockPolarity}, {1}, Pace::Now, true, CmdInvert, 0, false},
        {"EQ bypass online", {BlockEqBypass}, {1}, Pace::Now, true, CmdEQBypass, 0, false},
        {"crossover bypass online", {BlockCrossoverBypass}, {1}, Pace::Now, true,
            CmdCrossoverBypass, 0, true},
        {"crossover bypass offline", {BlockCrossoverBypass}, {1}, Pace::Now, false,
            CmdCrossoverBypass, 0, false},
        {"path mute online", {BlockPathMute, 0, 1}, {1}, Pace::Now, true, CmdPathMute, 1, false},
        {"cabinet mute online", {BlockCabinetMute}, {0}, Pace::Now, true, CmdCabinetMute, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Told t(c.online);
        t.m.edit(c.block, c.value, c.pace);
        ASSERT_EQ(t.changes.size(), 1u);
        EXPECT_EQ(t.changes[0].command, c.command);
        EXPECT_EQ(t.changes[0].index, c.index);
        EXPECT_EQ(t.changes[0].awaitingEcho, c.awaitingEcho);
        if (c.online) {
            ASSERT_EQ(t.client.sent.size(), 1u);
            EXPECT_EQ(frameCommand(t.client.last()), c.command) << hex(t.client.last());
            EXPECT_EQ(frameLine(t.client.last()), kLine);
            EXPECT_EQ(frameDevice(t.client.last()), kDevice);
        } else {
            EXPECT_TRUE(t.client.sent.empty());
        }
    }
}

// The window's edit rule sends the frame when it is given; the model does not send it again.
TEST(EditorModelChanges, AnEditGoesOutThroughTheGivenSender)
{
    Told t;
    std::vector<int> sentKinds;
    t.m.sendEdit = [&](const BlockId &block, Pace) { sentKinds.push_back(block.kind); };
    t.m.edit({BlockGain}, {90}, Pace::Dragged);
    EXPECT_EQ(sentKinds, std::vector<int> {BlockGain});
    EXPECT_TRUE(t.client.sent.empty());
    EXPECT_EQ(t.commands(), std::vector<int> {CmdGain});
}

// A frame tells a change when it is the edited cabinet's or its group's and the gate lets it
// through; another group's cabinet or another line changes nothing and tells nothing.
TEST(EditorModelChanges, FramesTellOnlyWhatTheEditedGroupSent)
{
    const BlockValue band {1, 2000, 40, 20, 0};
    FlatParameter flat;
    flat.setLineAddress(CabinetAddress::lineByteOf(kLine));
    flat.setDeviceId(kDevice);
    flat.setGroup(kGroup);
    struct Case
    {
        const char *name;
        BlockId block; // what the frame carries, and what a frame that tells nothing leaves
        Bytes frame;
        bool heldBack;
        std::vector<int> told;
    };
    const BlockId eq2 {BlockEqBand, 0, 2}, gain {BlockGain};
    const Case cases[] = {
        {"own EQ echo", eq2, frameOf(kLine, kDevice, eq2, band), false, {CmdEQ}},
        {"group mate's EQ echo", eq2, frameOf(kLine, 4, eq2, band), false, {CmdEQ}},
        {"another group's cabinet", eq2, frameOf(kLine, 7, eq2, band), false, {}},
        {"another line", eq2, frameOf(kLine + 1, kDevice, eq2, band), false, {}},
        {"own echo held back", gain, frameOf(kLine, kDevice, gain, {120}), true, {}},
        {"own Flat", eq2, sealed(flat), false, {CmdFlat}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Told t;
        const BlockValue before = readBlock(t.m.processors, c.block);
        t.m.receive(c.frame, [&](ByteView) { return c.heldBack; });
        EXPECT_EQ(t.commands(), c.told);
        if (c.told.empty()) {
            EXPECT_EQ(readBlock(t.m.processors, c.block), before);
        }
    }
}

// What changes all settings at once tells it once; what changes nothing tells nothing.
TEST(EditorModelChanges, OperationsTellTheirChangeOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(EditorModel &)> run;
        std::vector<int> told;
    };
    const int all = EditorChange::kAllSettings;
    const Case cases[] = {
        {"group chosen", [](EditorModel &m) { m.chooseGroup(7); }, {all}},
        {"no such group", [](EditorModel &m) { m.chooseGroup(16); }, {}},
        {"group snapshot applied", [](EditorModel &m) { m.applyGroupSnapshot(kLine, 9); }, {all}},
        {"file settings taken", [](EditorModel &m) { m.takeSettings(PresetParameter {}); }, {all}},
        {"history block", [](EditorModel &m) { m.takeBlock({BlockDelay}, {10}); }, {all}},
        {"panel mute", [](EditorModel &m) { m.takeCabinetMute(0); }, {CmdCabinetMute}},
        {"Flat", [](EditorModel &m) { m.resetChannel(0); }, {CmdFlat}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Told t;
        c.run(t.m);
        EXPECT_EQ(t.commands(), c.told);
    }
}
