// The control centre without a window, against the rig: what it sends, what the rig's cabinets
// then hold, and the change signals it gives.
#include "centre/control_centre.h"

#include "factory/factory_frames.h"
#include "factory/factory_snapshot.h"
#include "firmware/firmware_dialogue.h"
#include "protocol/commands.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

using namespace protocol;
using centre::ControlCentre;

namespace {

// What a centre said, signal by signal.
struct Heard
{
    std::vector<std::tuple<int, int, unsigned>> cabinets;
    std::vector<int> lines;
    std::vector<std::tuple<int, int, int, int>> groups; // line, group, command, index
    std::vector<centre::LinkState> link;

    explicit Heard(ControlCentre &c)
    {
        QObject::connect(&c, &ControlCentre::cabinetChanged,
            [this](int l, int d, unsigned what) { cabinets.emplace_back(l, d, what); });
        QObject::connect(&c, &ControlCentre::lineChanged, [this](int l) { lines.push_back(l); });
        QObject::connect(&c, &ControlCentre::groupSettingsChanged,
            [this](int l, int g, const EditorChange &change) {
                groups.emplace_back(l, g, change.command, change.index);
            });
        QObject::connect(&c, &ControlCentre::linkStateChanged,
            [this](centre::LinkState s) { link.push_back(s); });
    }
    int reported() const
    {
        return int(std::count_if(cabinets.begin(), cabinets.end(),
            [](const auto &c) { return std::get<2>(c) & centre::CabinetReported; }));
    }
    bool heardCabinet(int line, int device, unsigned what) const
    {
        return std::any_of(cabinets.begin(), cabinets.end(), [&](const auto &c) {
            return std::get<0>(c) == line && std::get<1>(c) == device
                && (std::get<2>(c) & what) == what;
        });
    }
    void clear()
    {
        cabinets.clear();
        lines.clear();
        groups.clear();
    }
};

// The frames the rig received with `command`, addressed to (line, device).
std::vector<QByteArray> framesTo(const LoopbackRig &rig, int command, int line, int device)
{
    std::vector<QByteArray> out;
    for (const auto &a : rig.with(command)) {
        const Bytes b(a.frame.begin(), a.frame.end());
        if (frameLine(b) == line && frameDevice(b) == device)
            out.push_back(a.frame);
    }
    return out;
}

// A centre connected to `rig` whose cabinets have all reported.
void connectAndWait(ControlCentre &c, LoopbackRig &rig, const QString &host, Heard &heard)
{
    c.connectTo(host, rig->port());
    ASSERT_TRUE(spinUntil([&] { return c.linkState() == centre::LinkState::Up; }));
    const int expected = answeringCabinets(rig->installation());
    ASSERT_TRUE(spinUntil([&] { return heard.reported() >= expected; }));
}

} // namespace

TEST(ControlCentreOnRig, LaysOutMutesEditsAGroupAndUndoes)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    ControlCentre c;
    Heard heard(c);
    connectAndWait(c, rig, QStringLiteral("127.0.0.1"), heard);
    EXPECT_EQ(heard.link.front(), centre::LinkState::Connecting);
    EXPECT_EQ(heard.link.back(), centre::LinkState::Up);
    EXPECT_EQ(rig.count(CmdEnumerate), 1);

    // Lay out from the enumeration: as many frames per line as the highest cabinet that
    // answered needs (line 3's top cabinet never answers).
    heard.clear();
    c.layOutAsReported();
    EXPECT_EQ(c.panel().line(1).count, 6);
    EXPECT_EQ(c.panel().line(2).count, 6);
    EXPECT_EQ(c.panel().line(3).count, 3);
    EXPECT_EQ(c.panel().line(4).count, 0);
    EXPECT_EQ(heard.lines, (std::vector<int> {1, 2, 3}));
    EXPECT_EQ(QString::fromStdString(c.panel().device(1, 2).name).trimmed(), "Main L 4");

    // Mute one cabinet: its mute frame reaches it, and only it is muted.
    heard.clear();
    rig::Cabinet *muted = rig->installation().find(1, 2);
    ASSERT_EQ(muted->user->cabinetMute.mute(), 1);
    c.toggleCabinetMute(1, 2);
    ASSERT_TRUE(spinUntil([&] { return !framesTo(rig, CmdPanelMute, 1, 2).empty(); }));
    const QByteArray muteFrame = framesTo(rig, CmdPanelMute, 1, 2).front();
    EXPECT_EQ(static_cast<unsigned char>(muteFrame[11]), 0) << "sound off";
    EXPECT_EQ(muted->user->cabinetMute.mute(), 0);
    EXPECT_EQ(rig->installation().find(1, 1)->user->cabinetMute.mute(), 1);
    EXPECT_TRUE(heard.heardCabinet(1, 2, centre::CabinetMute));
    EXPECT_NE(std::find(heard.lines.begin(), heard.lines.end(), 1), heard.lines.end());

    // Edit group A's EQ band 3 on line 1: the frame goes to the group's highest cabinet, and
    // every cabinet of the group takes it.
    heard.clear();
    const edit::BlockId band {BlockEqBand, 0, 2};
    const int target = c.panel().groupTarget(1, 1, 0);
    ASSERT_EQ(target, 3);
    const edit::EditAddress group {1, target, 1};
    rig::Cabinet *top = rig->installation().find(1, target);
    const int gainBefore = top->user->eq.band(0, 2).gainIndex;
    edit::BlockValue value = readBlock(*top->user, band);
    value[2] = gainBefore + 6;
    c.editGroupBlock(group, band, value);
    ASSERT_TRUE(spinUntil([&] { return top->user->eq.band(0, 2).gainIndex == gainBefore + 6; }));
    EXPECT_EQ(framesTo(rig, CmdEQ, 1, target).size(), 1u);
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(rig->installation().find(1, id)->user->eq.band(0, 2).gainIndex, gainBefore + 6)
            << "group A cabinet " << id;
    EXPECT_EQ(heard.groups, (std::vector<std::tuple<int, int, int, int>> {{1, 1, CmdEQ, 2}}));
    EXPECT_EQ(c.history().stack().count(), 2);

    // Undo: the band goes back on the rig, through the same path; the mute stays.
    heard.clear();
    c.undo();
    ASSERT_TRUE(spinUntil([&] { return top->user->eq.band(0, 2).gainIndex == gainBefore; }));
    EXPECT_EQ(framesTo(rig, CmdEQ, 1, target).size(), 2u);
    EXPECT_EQ(heard.groups, (std::vector<std::tuple<int, int, int, int>> {{1, 1, CmdEQ, 2}}));
    EXPECT_EQ(muted->user->cabinetMute.mute(), 0);
    // And the mute is undone next.
    c.undo();
    ASSERT_TRUE(spinUntil([&] { return muted->user->cabinetMute.mute() == 1; }));
    EXPECT_TRUE(heard.heardCabinet(1, 2, centre::CabinetMute));
}

// Copy and paste, and a cabinet's factory block edits, as the centre's actions: what reaches
// the rig's cabinets, their confirmations, the history and the log.
// The rig answers after the test's delay.
struct CentreActionsOnRig : ::testing::TestWithParam<int>
{
    LoopbackRig rig;
    ControlCentre c;
    Heard heard {c};

    // The demo installation laid out as it reported.
    void SetUp() override
    {
        rig::Installation installation = rig::Installation::demo();
        installation.faults.delayMs = GetParam();
        ASSERT_TRUE(rig.start(std::move(installation)));
        connectAndWait(c, rig, QStringLiteral("127.0.0.1"), heard);
        c.layOutAsReported();
    }
};

TEST_P(CentreActionsOnRig, CopiesPastesAndEditsFactorySettings)
{
    std::vector<bool> finished;
    QObject::connect(
        &c.copySession(), &CopySession::finished, [&](bool ok) { finished.push_back(ok); });
    std::vector<std::pair<int, int>> factoryShown;
    QObject::connect(&c, &ControlCentre::factorySettingsChanged,
        [&](int line, int device) { factoryShown.emplace_back(line, device); });
    auto &in = rig->installation();

    // Group A's settings, read from cabinet 1/1, go onto group B of line 2: one snapshot to
    // the group's paste target, which confirms it.
    in.find(1, 1)->user->gain.setGain(0, 17);
    ASSERT_TRUE(c.copyGroupSettings(1, 1));
    ASSERT_TRUE(spinUntil([&] { return c.groupSettings().processors.gain.gain(0) == 17; }));
    EXPECT_FALSE(c.paste(1, 4)) << "a cabinet without a group takes no group settings";
    EXPECT_EQ(rig.count(CmdSnapshot), 0);
    const int target = c.panel().pasteTarget(2, 2, 0);
    ASSERT_TRUE(c.paste(2, 0));
    EXPECT_EQ(c.copySession().mode(), CopySession::Mode::None);
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 1; }));
    EXPECT_TRUE(finished[0]);
    EXPECT_EQ(rig.count(CmdSnapshot), 1);
    EXPECT_EQ(framesTo(rig, CmdSnapshot, 2, target).size(), 1u);
    EXPECT_EQ(in.find(2, target)->user->gain.gain(0), 17);
    EXPECT_FALSE(c.paste(2, 1)) << "the copy mode ended with the paste";

    // Factory settings read from 1/0 go onto 1/4 whole, and only there.
    in.find(1, 0)->factory->gain.setGain(1, 77);
    ASSERT_NE(in.find(1, 4)->factory->gain.gain(1), 77);
    ASSERT_TRUE(c.copyFactorySettings(1, 0));
    ASSERT_TRUE(spinUntil([&] { return c.factorySettings().holdsReadSettings(); }));
    EXPECT_EQ(c.factorySettings().processors.gain.gain(1), 77);
    ASSERT_TRUE(c.paste(1, 4));
    ASSERT_TRUE(spinUntil([&] { return finished.size() == 2; }));
    EXPECT_TRUE(finished[1]);
    EXPECT_EQ(rig.count(factory::FCmdSnapshot), 1);
    EXPECT_EQ(framesTo(rig, factory::FCmdSnapshot, 1, 4).size(), 1u);
    EXPECT_EQ(in.find(1, 4)->factory->gain.gain(1), 77);
    const auto copies = std::count_if(
        c.eventLog().events().begin(), c.eventLog().events().end(), [](const events::Event &e) {
            return e.kind == events::Kind::Copy && e.words == "copy pasted and confirmed";
        });
    EXPECT_EQ(copies, 2);

    // A factory block edit of cabinet 1/2 (group value: its ID + 1) reaches it alone; undone,
    // the value its stored slot held goes back.
    factory::FactoryProcessorSet stored;
    factory::applyFactorySnapshot(c.factorySlot(1, 2), stored);
    const int storedGain = stored.gain.gain(0);
    const int edited = storedGain == 60 ? 61 : 60;
    const edit::EditAddress cabinet {1, 2, 3};
    const edit::BlockId gain {factory::FBlockGain, 0, 0};
    const int steps = c.history().stack().count();
    c.editFactoryBlock(cabinet, gain, {edited});
    ASSERT_TRUE(spinUntil([&] { return in.find(1, 2)->factory->gain.gain(0) == edited; }));
    EXPECT_EQ(rig.count(factory::FCmdGain), 1);
    EXPECT_EQ(framesTo(rig, factory::FCmdGain, 1, 2).size(), 1u);
    EXPECT_EQ(c.history().stack().count(), steps + 1);
    EXPECT_EQ(factoryShown.back(), std::make_pair(1, 2));
    c.undo();
    ASSERT_TRUE(spinUntil([&] { return in.find(1, 2)->factory->gain.gain(0) == storedGain; }));
    EXPECT_EQ(framesTo(rig, factory::FCmdGain, 1, 2).size(), 2u);
    EXPECT_NE(in.find(1, 3)->factory->gain.gain(0), edited);
}

INSTANTIATE_TEST_SUITE_P(Delay, CentreActionsOnRig, ::testing::Values(0, 40));

// The device editor's session without a window: opened through the centre on cabinet 1/2
// (group A, 1/0..1/3, addressed through its highest cabinet 1/3), its recall answered into the
// group's settings; an EQ band edited reaches every cabinet of group A, and the group's
// settings keep the cabinets' echo. A change made at the cabinet comes back by the next
// recall. This executable links no widget library (the test beside it checks), and its
// application is not a GUI one.
TEST_P(CentreActionsOnRig, OpensAnEditorSessionAndKeepsTheEchoesOfItsEdits)
{
    ASSERT_FALSE(QCoreApplication::instance()->inherits("QGuiApplication"));
    EditorModel &settings = c.groupSettings();
    std::vector<EditorChange> told;
    QObject::connect(&settings, &EditorModel::changed,
        [&](const EditorChange &change) { told.push_back(change); });
    const auto toldRecalls = [&] {
        return std::count_if(
            told.begin(), told.end(), [](const EditorChange &t) { return t.command == CmdRecall; });
    };

    ASSERT_TRUE(c.openEditor(1, 2));
    ASSERT_TRUE(spinUntil([&] { return toldRecalls() == 1; }));
    const int target = c.panel().groupTarget(1, 1, 2);
    ASSERT_EQ(target, 3);
    ASSERT_EQ(framesTo(rig, CmdRecall, 1, target).size(), 1u);
    auto &in = rig->installation();

    // Band 3's gain two dB up: the frame goes out under group A's byte and every cabinet of
    // group A takes it, none of group B; the echo shows the controls (a change not awaiting
    // an echo) and the group's stored settings hold it.
    const edit::BlockId band {BlockEqBand, 0, 2};
    edit::BlockValue value = readBlock(settings.processors, band);
    value[2] = std::min(value[2] + 4, kMaxEqGainIndex);
    told.clear();
    const int eqBefore = rig.count(CmdEQ);
    c.editShown(band, value, edit::Pace::Now);
    ASSERT_TRUE(spinUntil([&] { return rig.count(CmdEQ) > eqBefore; }));
    EQParameter sent;
    const QByteArray f = rig.with(CmdEQ).back().frame;
    sent.assign(ByteView(reinterpret_cast<const Byte *>(f.constData()), std::size_t(f.size())));
    EXPECT_EQ(frameLine(sent.bytes()), 1);
    EXPECT_EQ(frameDevice(sent.bytes()), target);
    EXPECT_EQ(sent.group(), 1) << "group A";
    EXPECT_EQ(sent.gainIndex(), value[2]);
    for (int id = 0; id < 4; ++id)
        EXPECT_TRUE(spinUntil([&] {
            return in.find(1, id)->user->eq.band(0, 2).gainIndex == value[2];
        })) << "1/"
            << id;
    EXPECT_NE(in.find(2, 0)->user->eq.band(0, 2).gainIndex, value[2]);
    ASSERT_TRUE(spinUntil([&] {
        return std::any_of(told.begin(), told.end(), [](const EditorChange &t) {
            return t.command == CmdEQ && t.index == 2 && !t.awaitingEcho;
        });
    })) << "the echo reached the group's settings";
    ProcessorSet stored;
    applySnapshot(settings.snapshots.at(1, 1), stored);
    EXPECT_EQ(readBlock(stored, band), readBlock(*in.find(1, target)->user, band));

    // Band 5 changed at the cabinet itself: the next recall brings it into group A's stored
    // settings, and they hold what the cabinet holds, band by band.
    in.find(1, target)->user->eq.setGainIndex(0, 4, 10);
    in.find(1, target)->user->eq.recompute(0, 4);
    ASSERT_TRUE(c.openEditor(1, 2));
    ASSERT_TRUE(spinUntil([&] { return toldRecalls() == 1; }));
    applySnapshot(settings.snapshots.at(1, 1), stored);
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(readBlock(stored, {BlockEqBand, 0, b}),
            readBlock(*in.find(1, target)->user, {BlockEqBand, 0, b}))
            << "band " << b + 1;
}

// The firmware batch as the centre's action: the image reaches the picked cabinet, nothing
// polls while it runs, the log tells the start and the result, and polling runs again after.
TEST(ControlCentreOnRig, RunsAFirmwareBatchWithThePollingAtRest)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    rig->peer().setRestartDelayMs(50);
    ControlCentre c;
    Heard heard(c);
    EXPECT_FALSE(c.startFirmwareBatch()) << "not connected";
    connectAndWait(c, rig, QStringLiteral("127.0.0.1"), heard);
    c.layOutAsReported();
    c.setOnlineCheckInterval(20); // an online check would go out during the run if one could
    show::FirmwareBatch &batch = c.firmwareBatch();
    show::FirmwareBatch::Timing t;
    t.dialogue.blockRequestMs = 50;
    t.dialogue.reenumerateDelayMs = 50;
    t.enumerateQuietMs = 150;
    t.checkMs = 20;
    batch.setTiming(t);
    bool enumerated = false, finished = false;
    QObject::connect(&batch, &show::FirmwareBatch::enumerated, [&] { enumerated = true; });
    QObject::connect(&batch, &show::FirmwareBatch::finished, [&] { finished = true; });
    batch.enumerate(false);
    ASSERT_TRUE(spinUntil([&] { return enumerated; }));
    QTemporaryDir dir;
    QFile file(dir.filePath("new.LMCU"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray image(1500, '\x5a');
    file.write(image);
    file.close();
    batch.setImage(file.fileName());
    batch.pickAll(false);
    batch.setPicked(batch.rowOf(1, 1), true);

    const std::size_t since = rig.received().size();
    ASSERT_TRUE(c.startFirmwareBatch());
    EXPECT_TRUE(c.pollingHeld());
    EXPECT_FALSE(c.startFirmwareBatch()) << "already running";
    ASSERT_TRUE(spinUntil([&] { return finished; }, 60000));
    const Bytes *flashed = rig->peer().flashed(1, 1);
    ASSERT_TRUE(flashed);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(flashed->data()), image.size()), image);
    EXPECT_FALSE(rig->peer().flashed(1, 2));
    // From the start frame on, whatever arrives was sent after the start: an online check
    // asked just before it may still be on its way when the start is called.
    std::vector<int> commands;
    for (std::size_t i = since; i < rig.received().size(); ++i)
        commands.push_back(
            frameCommand(Bytes(rig.received()[i].frame.begin(), rig.received()[i].frame.end())));
    const auto run = std::find(commands.begin(), commands.end(), int(firmware::FwStart));
    ASSERT_NE(run, commands.end());
    EXPECT_EQ(std::count(run, commands.end(), int(CmdOnlineCheck)), 0);
    EXPECT_EQ(std::count(run, commands.end(), int(CmdStatus)), 0);
    QStringList told;
    for (const events::Event &e : c.eventLog().events())
        if (e.kind == events::Kind::Firmware)
            told << QStringLiteral("%1/%2 %3").arg(e.line).arg(e.id).arg(e.words);
    ASSERT_EQ(told.size(), 2) << told.join("; ").toStdString();
    EXPECT_EQ(told[0], "1/1 cabinet firmware update started");
    EXPECT_TRUE(told[1].startsWith("1/1 cabinet firmware update: ")) << told[1].toStdString();
    EXPECT_FALSE(c.pollingHeld());
    EXPECT_TRUE(c.pollingEnabled());
}

// Two centres in one process, each against its own installation: nothing of one reaches the
// other.
TEST(ControlCentreOnRig, TwoCentresStayApart)
{
    LoopbackRig rigA, rigB;
    ASSERT_TRUE(rigA.start(rig::Installation::demo(), QHostAddress(QStringLiteral("127.0.0.2"))));
    ASSERT_TRUE(rigB.start(rig::Installation::demo(), QHostAddress(QStringLiteral("127.0.0.3"))));
    ControlCentre a, b;
    Heard heardA(a), heardB(b);
    connectAndWait(a, rigA, QStringLiteral("127.0.0.2"), heardA);
    connectAndWait(b, rigB, QStringLiteral("127.0.0.3"), heardB);
    a.layOutAsReported();
    b.layOutAsReported();
    heardB.clear();

    a.toggleCabinetMute(1, 0);
    ASSERT_TRUE(spinUntil([&] { return !framesTo(rigA, CmdPanelMute, 1, 0).empty(); }));
    // B answers an enumeration asked after A's mute: whatever A sent has had its time.
    b.link().send(kEnumerateRequest);
    const int reported = heardB.reported();
    ASSERT_TRUE(spinUntil([&] { return heardB.reported() > reported; }));
    EXPECT_EQ(rigB.count(CmdPanelMute), 0);
    EXPECT_EQ(rigB->installation().find(1, 0)->user->cabinetMute.mute(), 1);
    EXPECT_EQ(rigA->installation().find(1, 0)->user->cabinetMute.mute(), 0);
    EXPECT_EQ(b.panel().device(1, 0).audioOn, 1) << "as B's cabinet answered";

    // Each has its own history and log.
    EXPECT_EQ(a.history().stack().count(), 1);
    EXPECT_EQ(b.history().stack().count(), 0);
    const auto mutes = [](const ControlCentre &c) {
        const auto &events = const_cast<ControlCentre &>(c).eventLog().events();
        return std::count_if(events.begin(), events.end(),
            [](const events::Event &e) { return e.kind == events::Kind::Mute; });
    };
    EXPECT_EQ(mutes(a), 1);
    EXPECT_EQ(mutes(b), 0);
    b.undo(); // nothing to undo there: A's mute stays
    EXPECT_EQ(a.panel().device(1, 0).audioOn, 0);
    EXPECT_EQ(rigB.count(CmdPanelMute), 0);
}
