// The edit rule both editors send by, without a window: which frames wait for a pacer, which
// echoes show, and an edit of another group's block from its stored snapshot.

#include "editor/device_edit_rule.h"
#include "factory/factory_edit_rule.h"
#include "protocol/commands.h"
#include "support/recording_client.h"
#include "support/spin.h"

#include <gtest/gtest.h>

using edit::BlockId;
using edit::EditAddress;
using edit::EditRule;
using edit::Pace;
using namespace protocol;

namespace {

// An edit rule on a link that is up, keeping what it writes; the clock is set by the test.
struct Wire
{
    RecordingClient client;
    std::vector<Bytes> written;
    std::int64_t now = 0;
    EditRule rule;

    explicit Wire(edit::EditRuleParameters p)
        : rule(
            std::move(p), [] { return true; },
            [this](ByteView f) { written.emplace_back(f.begin(), f.end()); }, nullptr,
            [this] { return now; })
    {
    }
};

// The device editor's processors of cabinet 2/3, group 1, on the wire's client.
struct DeviceWire : Wire
{
    ProcessorSet p;
    DeviceWire()
        : Wire(deviceEditRule())
    {
        p.rebind(&client);
        p.setAddress(0x20, 3);
    }
    // The block takes its present value again: one edit, one frame.
    void edit(const BlockId &block, Pace pace)
    {
        edit::BlockValue v = readBlock(p, block);
        v[block.kind == BlockEqBand ? 1 : 0] += 1;
        storeBlock(p, block, v);
        blockProcessor(p, block).setGroup(1);
        rule.sendShown<DeviceBlocks>(p, block, pace);
    }
};

struct FactoryWire : Wire
{
    factory::FactoryProcessorSet p;
    FactoryWire()
        : Wire(factory::factoryEditRule())
    {
        p.rebind(&client);
        p.setAddress(0x20, 3);
    }
    void edit(const BlockId &block, Pace pace)
    {
        edit::BlockValue v = factory::readFactoryBlock(p, block);
        v[block.kind == factory::FBlockEqBand ? 1 : 0] += 1;
        factory::storeFactoryBlock(p, block, v);
        factory::factoryBlockProcessor(p, block).setGroup(1);
        rule.sendShown<factory::FactoryBlocks>(p, block, pace);
    }
};

// Two edits in a row: the first goes out at once, the second waits when both share a pacer.
struct PacerCase
{
    const char *what;
    BlockId first;
    Pace firstPace;
    BlockId second;
    Pace secondPace;
    bool secondWaits;
};

template<class W> void expectPacing(std::initializer_list<PacerCase> cases)
{
    for (const PacerCase &c : cases) {
        W w;
        w.edit(c.first, c.firstPace);
        w.edit(c.second, c.secondPace);
        EXPECT_EQ(w.written.size(), c.secondWaits ? 1u : 2u) << c.what;
    }
}

} // namespace

TEST(EditRule, DeviceBlocksShareAPacerOnlyWhereTheirEditsAreSpaced)
{
    const BlockId eq3 {BlockEqBand, 0, 3}, eq4 {BlockEqBand, 0, 4}, hpf {BlockCrossover, 0, 0},
        gain {BlockGain}, delay {BlockDelay}, polarity {BlockPolarity};
    expectPacing<DeviceWire>({
        {"drag steps of one band", eq3, Pace::Dragged, eq3, Pace::Dragged, true},
        {"a band and a filter dragged", eq3, Pace::Dragged, hpf, Pace::Dragged, true},
        {"gain and delay sliders", gain, Pace::Dragged, delay, Pace::Dragged, true},
        {"a curve drag and a slider drag", eq3, Pace::Dragged, gain, Pace::Dragged, false},
        {"frequency steps of one band", eq3, Pace::Stepped, eq3, Pace::Stepped, true},
        {"frequency steps of two bands", eq3, Pace::Stepped, eq4, Pace::Stepped, true},
        {"a frequency step and a band drag", eq3, Pace::Stepped, eq4, Pace::Dragged, false},
        {"typed band values", eq3, Pace::Now, eq3, Pace::Now, false},
        {"gain up-down steps", gain, Pace::Stepped, gain, Pace::Stepped, false},
        {"polarity at any pace", polarity, Pace::Dragged, polarity, Pace::Dragged, false},
    });
}

TEST(EditRule, FactoryBlocksShareAPacerOnlyWhereTheirEditsAreSpaced)
{
    using namespace factory;
    const BlockId eq3 {FBlockEqBand, 1, 3}, lpfEq3 {FBlockEqBand, 0, 3},
        filter {FBlockCrossover, 1, 0}, gain {FBlockGain, 1}, delay {FBlockDelay, 1},
        mute {FBlockMute, 1};
    expectPacing<FactoryWire>({
        {"drag steps of one band", eq3, Pace::Dragged, eq3, Pace::Dragged, true},
        {"bands of both paths dragged", eq3, Pace::Dragged, lpfEq3, Pace::Dragged, true},
        {"a band and a filter dragged", eq3, Pace::Dragged, filter, Pace::Dragged, true},
        {"frequency steps", eq3, Pace::Stepped, eq3, Pace::Stepped, true},
        {"a frequency step and a band drag", eq3, Pace::Stepped, eq3, Pace::Dragged, false},
        {"typed gains and delays", gain, Pace::Now, delay, Pace::Now, true},
        {"a gain and a band drag", gain, Pace::Now, eq3, Pace::Dragged, false},
        {"typed band values", eq3, Pace::Now, eq3, Pace::Now, false},
        {"filter steps", filter, Pace::Stepped, filter, Pace::Stepped, false},
        {"mutes at any pace", mute, Pace::Dragged, mute, Pace::Dragged, false},
    });
}

// Which echo of the device editor's edits shows: only the answer to the last frame of a block
// that is not being dragged, nor waiting for its pacer.
TEST(EditRule, DeviceEchoShowsOnlyForTheLastFrameOfABlock)
{
    static const BlockId eq3 {BlockEqBand, 0, 3}, eq4 {BlockEqBand, 0, 4}, gain {BlockGain};
    struct Case
    {
        const char *what;
        std::function<void(DeviceWire &)> before; // edits, then the echoes that came already
        BlockId echoOf;
        bool shows;
    };
    const auto echo = [](DeviceWire &w, std::size_t i) { return !w.rule.heldBack(w.written[i]); };
    const Case cases[] = {
        {"the echo of the only frame", [](DeviceWire &w) { w.edit(gain, Pace::Now); }, gain, true},
        {"the first of two echoes",
            [](DeviceWire &w) {
                w.edit(gain, Pace::Now);
                w.edit(gain, Pace::Now);
            },
            gain, false},
        {"the second of two echoes",
            [&](DeviceWire &w) {
                w.edit(gain, Pace::Now);
                w.edit(gain, Pace::Now);
                EXPECT_FALSE(echo(w, 0));
            },
            gain, true},
        {"another band's echo", [](DeviceWire &w) { w.edit(eq4, Pace::Now); }, eq3, true},
        {"a band being dragged",
            [](DeviceWire &w) { w.rule.draggedKey = [] { return CmdEQ * 16 + 3; }; }, eq3, false},
        {"a band whose next drag step waits",
            [&](DeviceWire &w) {
                w.edit(eq3, Pace::Dragged);
                w.edit(eq3, Pace::Dragged);
                EXPECT_FALSE(echo(w, 0));
            },
            eq3, false},
        {"an echo lost on the way is no longer waited for",
            [](DeviceWire &w) {
                w.edit(gain, Pace::Now);
                w.edit(gain, Pace::Now);
                w.now += 1001;
            },
            gain, true},
    };
    for (const Case &c : cases) {
        DeviceWire w;
        c.before(w);
        // The cabinet's echo: a frame of the block as the editor sends it.
        DeviceWire cabinet;
        cabinet.edit(c.echoOf, Pace::Now);
        EXPECT_EQ(!w.rule.heldBack(cabinet.written.at(0)), c.shows) << c.what;
    }
}

TEST(EditRule, FactoryEchoesAlwaysShow)
{
    const BlockId eq3 {factory::FBlockEqBand, 1, 3};
    FactoryWire w;
    w.edit(eq3, Pace::Now);
    w.edit(eq3, Pace::Now);
    w.rule.draggedKey = [] { return factory::factoryBlockKey({factory::FBlockEqBand, 1, 3}); };
    EXPECT_FALSE(w.rule.heldBack(w.written.at(0)));
}

// Another group's block: its stored snapshot takes the value, the frame goes to that cabinet
// under its own keys, and the edited cabinet's waiting frame and awaited echoes are left alone.
TEST(EditRule, AnotherGroupsBlockIsEditedFromItsSnapshot)
{
    DeviceWire w;
    GroupSnapshots table;
    const EditAddress other {3, 7, 5};
    const BlockId eq3 {BlockEqBand, 0, 3};
    ProcessorSet stored;
    applySnapshot(table.at(3, 5), stored);
    edit::BlockValue v = readBlock(stored, eq3);
    v[1] = 1234;

    w.edit(eq3, Pace::Dragged); // the edited cabinet's drag: out at once
    w.edit(eq3, Pace::Dragged); // and its next step, waiting
    w.rule.editStored<DeviceBlocks>(other, eq3, v, table.at(3, 5), &w.client);
    ASSERT_TRUE(spinUntil([&] { return w.written.size() == 3; }));

    EXPECT_EQ(frameLine(w.written[1]), 2);
    EXPECT_EQ(frameDevice(w.written[1]), 3);
    EXPECT_EQ(frameLine(w.written[2]), 3);
    EXPECT_EQ(frameDevice(w.written[2]), 7);
    applySnapshot(table.at(3, 5), stored);
    EXPECT_EQ(readBlock(stored, eq3)[1], 1234);
    EXPECT_NE(readBlock(w.p, eq3)[1], 1234);
    // Two echoes awaited for band 3, not three: the second shows.
    EXPECT_TRUE(w.rule.heldBack(w.written[0]));
    EXPECT_FALSE(w.rule.heldBack(w.written[1]));
}

TEST(EditRule, AnotherCabinetsFactoryBlockIsEditedFromItsSnapshot)
{
    using namespace factory;
    FactoryWire w;
    FactorySnapshots table;
    const EditAddress other {2, 4, 5};
    const BlockId gain {FBlockGain, 0};
    FactoryProcessorSet stored;
    applyFactorySnapshot(table.at(2, 5), stored);
    edit::BlockValue v = readFactoryBlock(stored, gain);
    v[0] += 7;

    w.edit(gain, Pace::Now); // the edited cabinet's gain: out at once
    w.edit(gain, Pace::Now); // and its next step, waiting
    w.rule.editStored<FactoryBlocks>(other, gain, v, table.at(2, 5), &w.client);
    ASSERT_TRUE(spinUntil([&] { return w.written.size() == 3; }));

    EXPECT_EQ(frameDevice(w.written[1]), 3);
    EXPECT_EQ(frameLine(w.written[2]), 2);
    EXPECT_EQ(frameDevice(w.written[2]), 4);
    applyFactorySnapshot(table.at(2, 5), stored);
    EXPECT_EQ(readFactoryBlock(stored, gain), v);
}
