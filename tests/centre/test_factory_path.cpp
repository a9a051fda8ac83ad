// The factory editor's path through the control centre, without a window: what an edit made
// through it sends to the rig's cabinet, and what the centre keeps of the cabinet's answers
// that the link's dispatch hands it, with and without the factory receive path.
#include "centre/control_centre.h"

#include "factory/factory_editor_path.h"
#include "factory/factory_frames.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace factory;
using centre::ControlCentre;

namespace {

constexpr int kLine = 1, kCabinet = 3;

// The EQ frames the rig received for the cabinet edited.
std::vector<QByteArray> eqFramesToTheCabinet(const LoopbackRig &rig)
{
    std::vector<QByteArray> out;
    for (const LoopbackRig::Arrival &a : rig.with(FCmdEQ))
        if (quint8(a.frame[7]) == protocol::CabinetAddress::lineByteOf(kLine)
            && quint8(a.frame[8]) == kCabinet)
            out.push_back(a.frame);
    return out;
}

// A centre connected to a rig that answers after the test's delay, with the factory editor's
// settings telling every change.
class FactoryPathOnRig : public ::testing::TestWithParam<int>
{
protected:
    LoopbackRig rig;
    ControlCentre c;
    FactoryEditorPath &path = c.factoryPath();
    FactoryEditorModel &settings = path.settings();
    rig::Cabinet *cabinet = nullptr;
    std::vector<FactoryChange> told;
    std::vector<QByteArray> received; // every frame off the link, in order

    void SetUp() override
    {
        rig::Installation in = rig::Installation::demo();
        in.faults.delayMs = GetParam();
        ASSERT_TRUE(rig.start(std::move(in)));
        cabinet = rig->installation().find(kLine, kCabinet);
        ASSERT_TRUE(cabinet);
        cabinet->factory->gain.setGain(1, 77);
        QObject::connect(&settings, &FactoryEditorModel::changed,
            [this](const FactoryChange &change) { told.push_back(change); });
        QObject::connect(&c.link(), &ControlCentreLink::frameReceived,
            [this](const QByteArray &f) { received.push_back(f); });
    }
    void connectToRig()
    {
        c.connectTo(QStringLiteral("127.0.0.1"), rig->port());
        ASSERT_TRUE(spinUntil([&] { return c.linkState() == centre::LinkState::Up; }));
    }
    // How many frames of `command` from the cabinet edited the link handed the centre.
    int heardFromTheCabinet(int command) const
    {
        return int(std::count_if(received.begin(), received.end(), [&](const QByteArray &f) {
            return f.size() > 10 && quint8(f[10]) == command
                && quint8(f[7]) == protocol::CabinetAddress::lineByteOf(kLine)
                && quint8(f[8]) == kCabinet;
        }));
    }
    // How many changes of `command` the settings told that wait for an echo, and that do not.
    int toldAwaiting(int command, bool awaiting) const
    {
        return int(std::count_if(told.begin(), told.end(), [&](const FactoryChange &t) {
            return t.command == command && t.awaitingEcho == awaiting;
        }));
    }
};

} // namespace

// The editor follows cabinet 1/3 and reads it; a drag of an EQ band through the centre's path
// goes out paced (its first and its latest value), the cabinet takes it, and its echo, handed
// over at the link's dispatch, is what the centre's factory settings then show.
TEST_P(FactoryPathOnRig, AnEditReachesTheCabinetAndItsEchoIsKept)
{
    connectToRig();
    path.follow(kLine, kCabinet, cabinet->group);
    settings.requestRecall();
    ASSERT_TRUE(spinUntil([&] { return settings.holdsReadSettings(); }));
    EXPECT_EQ(settings.processors.gain.gain(1), 77) << "the cabinet's answer to the recall";

    told.clear();
    const edit::BlockId band {FBlockEqBand, 1, 4};
    edit::BlockValue value = readFactoryBlock(settings.processors, band);
    const int gainBefore = value[2];
    for (int step = 1; step <= 6; ++step) {
        value[2] = gainBefore + step;
        path.editShown(band, value, edit::Pace::Dragged);
    }
    EXPECT_EQ(toldAwaiting(FCmdEQ, true), 6) << "an edit sent online shows with its echo";
    ASSERT_TRUE(spinUntil(
        [&] { return cabinet->factory->eq.band(1, 4).gainIndex == gainBefore + 6; }, 20000));
    const std::vector<QByteArray> sent = eqFramesToTheCabinet(rig);
    ASSERT_EQ(sent.size(), 2u) << "the drag's first value, then its latest";
    EXPECT_EQ(quint8(sent.front()[19]), cabinet->group) << "the group byte of the editor";

    // Both echoes come back through the dispatch; the latest is what the settings hold.
    ASSERT_TRUE(spinUntil([&] { return heardFromTheCabinet(FCmdEQ) == 2; }, 20000));
    EXPECT_EQ(toldAwaiting(FCmdEQ, false), 2);
    EXPECT_EQ(told.back().path, 1);
    EXPECT_EQ(told.back().index, 4);
    EXPECT_EQ(settings.processors.eq.band(1, 4).gainIndex, gainBefore + 6);
}

// Without the factory receive path the centre takes no factory frame: the recall answer and
// the echo reach the link and change nothing, the editor keeps the cabinet addressed at
// opening, and the settings held never go to a cabinet whole.
TEST_P(FactoryPathOnRig, WithoutTheReceivePathNothingOfTheCabinetIsTaken)
{
    c.setTakesFactoryFrames(false);
    connectToRig();
    path.openAt(kLine, kCabinet);
    path.follow(2, 5, 7); // the device editor moves on: this build stays where it opened
    EXPECT_EQ(settings.line, kLine);
    EXPECT_EQ(settings.deviceId, kCabinet);
    settings.requestRecall();
    ASSERT_TRUE(spinUntil([&] { return heardFromTheCabinet(FCmdRecall) == 1; }, 20000));
    EXPECT_FALSE(settings.holdsReadSettings());
    EXPECT_NE(settings.processors.gain.gain(1), 77);
    EXPECT_FALSE(path.wholeSnapshotRefusal().isEmpty());

    told.clear();
    const edit::BlockId gain {FBlockGain, 0, 0};
    path.editShown(gain, {settings.processors.gain.gain(0) + 3}, edit::Pace::Now);
    ASSERT_TRUE(spinUntil([&] { return heardFromTheCabinet(FCmdGain) == 1; }, 20000));
    EXPECT_EQ(cabinet->factory->gain.gain(0), settings.processors.gain.gain(0));
    EXPECT_EQ(toldAwaiting(FCmdGain, true), 1) << "the edit itself";
    EXPECT_EQ(toldAwaiting(FCmdGain, false), 0) << "nothing of its echo";
}

INSTANTIATE_TEST_SUITE_P(Delay, FactoryPathOnRig, ::testing::Values(0, 40));
