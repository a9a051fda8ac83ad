#include "app/main_window.h"
#include "controls/picture_panels.h"
#include "editor/line_array_editor.h"
#include "factory/factory_frames.h"
#include "factory/factory_line_array.h"
#include "panel/copy_session.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "protocol/snapshot.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using protocol::PresetParameter;

namespace {

// Records operator messages and answers every question with OK.
struct Answers
{
    QStringList said, asked;
    Answers()
    {
        platform::setMessageHook([this](platform::MessageKind kind, const QString &t) {
            (kind == platform::MessageKind::Question ? asked : said) << t;
            return true;
        });
    }
    ~Answers() { platform::setMessageHook({}); }
    int count(const QString &t) const { return int(said.count(t)); }
};

// The settings part of a snapshot (bytes 11..75), without address, group and checksum.
QByteArray settings(const PresetParameter &s)
{
    return QByteArray(reinterpret_cast<const char *>(s.data()) + 11, 65);
}

QByteArray settingsOf(rig::Cabinet *c)
{
    PresetParameter s;
    protocol::fillSnapshot(s, *c->user);
    return settings(s);
}

struct Copy : ::testing::Test
{
    Answers answers;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();

    void layOut(int line, int count)
    {
        panel.chooseColumn(line);
        panel.lineMenu(count);
    }
    void showGroup(int line, int device, int group)
    {
        panel.frame(line, device)->groupList()->setCurrentIndex(group);
    }
    void clickFace(int line, int device)
    {
        QTest::mouseClick(panel.frame(line, device)->face(), Qt::LeftButton);
    }
    void copyGroupFrom(int line, int device)
    {
        panel.setContext(line, device);
        panel.copyGroupSetting();
    }
};

// Against the demo installation on the rig: lines 1 and 2 laid out and enumerated.
struct CopyOnRig : Copy
{
    LoopbackRig rig;

    void connect(rig::Installation in = rig::Installation::demo())
    {
        layOut(1, 6);
        layOut(2, 6);
        ASSERT_TRUE(rig.start(std::move(in)));
        window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] {
            return panel.frame(1, 1)->groupList()->currentIndex() == 1
                && panel.frame(2, 3)->groupList()->currentIndex() == 2;
        }));
    }
    // Gives cabinet 1/1 settings of its own, then copies its group and waits until its
    // recall reply has reached the editor.
    void copyGroupOfCabinet11()
    {
        rig::Cabinet *source = rig->installation().find(1, 1);
        source->user->gain.setGain(0, 17);
        source->user->delay.setDelay(0, 1234);
        copyGroupFrom(1, 1);
        ASSERT_TRUE(spinUntil([&] { return panel.editor().processors.delay.delay(0) == 1234; }));
    }
    std::vector<LoopbackRig::Arrival> snapshotsSent() const
    {
        return rig.with(protocol::CmdSnapshot);
    }
};

} // namespace

TEST_F(Copy, OfflineGroupCopyFillsTheTargetGroupAndSucceeds)
{
    layOut(1, 2);
    layOut(2, 2);
    showGroup(1, 0, 1); // A
    showGroup(2, 1, 3); // C
    auto &snaps = panel.editor().snapshots;
    panel.editor().processors.gain.setGain(0, 23);
    protocol::fillSnapshot(snaps.at(1, 1), panel.editor().processors);
    panel.editor().processors.gain.setGain(0, 40);
    const QByteArray source = settings(snaps.at(1, 1));
    ASSERT_NE(settings(snaps.at(2, 3)), source);

    copyGroupFrom(1, 0);
    EXPECT_EQ(panel.frame(2, 1)->face()->toolTip(), "Paste group setting");
    EXPECT_EQ(panel.frame(2, 1)->face()->cursor().shape(), Qt::PointingHandCursor);
    clickFace(2, 1);
    EXPECT_EQ(answers.asked, QStringList {"Are you sure to copy to this Group"});
    EXPECT_EQ(settings(snaps.at(2, 3)), source);
    EXPECT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 1; }));
    EXPECT_EQ(panel.copySession().pending(), 0);
}

TEST_F(Copy, AFrameWithoutAGroupIsRefused)
{
    layOut(1, 2);
    showGroup(1, 1, 2);
    copyGroupFrom(1, 0); // shows "Group"
    EXPECT_EQ(answers.said, QStringList {"Please select a group!"});
    clickFace(1, 1);
    EXPECT_TRUE(answers.asked.isEmpty()) << "no copy mode was started";

    copyGroupFrom(1, 1);
    clickFace(1, 0); // the target shows "Group"
    EXPECT_EQ(answers.said.count("Please select a group!"), 2);
    EXPECT_TRUE(answers.asked.isEmpty());
}

TEST_F(Copy, OpeningAMenuEndsTheCopyMode)
{
    layOut(1, 2);
    showGroup(1, 0, 1);
    showGroup(1, 1, 1);
    for (const char *menu : {"LineMenu", "DeviceMenu"}) {
        copyGroupFrom(1, 0);
        auto *m = panel.findChild<QMenu *>(menu);
        ASSERT_NE(m, nullptr) << menu;
        m->popup(panel.mapToGlobal(QPoint(10, 10)));
        m->hide();
        EXPECT_FALSE(panel.frame(1, 1)->face()->toolTip().contains("Paste")) << menu;
        EXPECT_EQ(panel.frame(1, 1)->face()->cursor().shape(), Qt::ArrowCursor) << menu;
        clickFace(1, 1);
        EXPECT_TRUE(answers.asked.isEmpty()) << menu;
    }
}

TEST_F(CopyOnRig, GroupPasteWritesOneSnapshotToTheGroupsLastCabinetAndIsConfirmed)
{
    connect();
    copyGroupOfCabinet11();
    const std::size_t before = snapshotsSent().size();
    clickFace(2, 1); // line 2 shows group B on devices 0..3
    ASSERT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 1; }));
    const auto sent = snapshotsSent();
    ASSERT_EQ(sent.size(), before + 1);
    const QByteArray &f = sent.back().frame;
    ASSERT_EQ(f.size(), 79);
    EXPECT_EQ(quint8(f[7]), 0x20);
    EXPECT_EQ(quint8(f[8]), 3);
    EXPECT_EQ(quint8(f[76]), 2);
    EXPECT_EQ(
        settingsOf(rig->installation().find(2, 3)), settingsOf(rig->installation().find(1, 1)));
    EXPECT_EQ(answers.count("Copy fail"), 0);
}

TEST_F(CopyOnRig, APasteAnsweredLateIsStillConfirmed)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.delayMs = 20;
    connect(std::move(in));
    copyGroupOfCabinet11();
    clickFace(2, 0);
    ASSERT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 1; }));
    EXPECT_EQ(
        settingsOf(rig->installation().find(2, 3)), settingsOf(rig->installation().find(1, 1)));
}

TEST_F(CopyOnRig, UnconfirmedPasteFailsOnceAndAStrayConfirmationDoesNotCount)
{
    rig::Installation in = rig::Installation::demo();
    in.faults.swallowConfirmations = true;
    connect(std::move(in));
    copyGroupOfCabinet11();
    panel.onSnapshotEcho(protocol::CmdSnapshot, 2, 3); // stray, before the paste
    clickFace(2, 1);
    ASSERT_TRUE(spinUntil([&] { return answers.count("Copy fail") == 1; }));
    spinFor(200);
    EXPECT_EQ(answers.count("Copy fail"), 1);
    EXPECT_EQ(answers.count("Copy successfully"), 0);
    EXPECT_EQ(panel.copySession().pending(), 0);
    EXPECT_FALSE(panel.copySession().ticking());
}

TEST_F(CopyOnRig, TwoQuickPastesGetOneResultEach)
{
    connect();
    copyGroupOfCabinet11();
    clickFace(2, 1);
    clickFace(2, 2);
    EXPECT_EQ(panel.copySession().pending(), 2);
    ASSERT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 2; }));
    spinFor(200);
    EXPECT_EQ(answers.count("Copy successfully"), 2);
    EXPECT_EQ(answers.count("Copy fail"), 0);
}

// A factory paste online sends one 147-byte snapshot to the target and stores the copy in
// the target's own slot; every other cabinet's stored factory settings stay as they were.
TEST_F(CopyOnRig, FactoryPasteWritesTheTargetAndKeepsOtherSlots)
{
    connect();
    TFactoryLine_Array *fe = panel.factoryWindow();
    rig::Cabinet *source = rig->installation().find(1, 2);
    source->factory->gain.setGain(0, 7);
    panel.setContext(1, 2);
    panel.copyFactorySetting();
    ASSERT_TRUE(spinUntil([&] { return fe->model().processors.gain.gain(0) == 7; }));

    std::vector<QByteArray> before;
    for (int i = 0; i < 80; ++i)
        before.push_back(QByteArray(reinterpret_cast<const char *>(fe->slot(i).data()), 147));
    const std::size_t sentBefore = rig.with(factory::FCmdSnapshot).size();
    clickFace(2, 1);
    EXPECT_EQ(answers.asked, QStringList {"Are you sure to copy to this Device"});
    ASSERT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 1; }));
    const auto sent = rig.with(factory::FCmdSnapshot);
    ASSERT_EQ(sent.size(), sentBefore + 1);
    const QByteArray &f = sent.back().frame;
    ASSERT_EQ(f.size(), 147);
    EXPECT_EQ(quint8(f[7]), 0x20);
    EXPECT_EQ(quint8(f[8]), 1);
    EXPECT_EQ(quint8(f[144]), 2);
    EXPECT_EQ(rig->installation().find(2, 1)->factory->gain.gain(0), 7);
    for (int i = 0; i < 80; ++i) {
        if (i == 2 * 16 + 1 + 1)
            continue;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(fe->slot(i).data()), 147),
            before[std::size_t(i)])
            << "slot " << i;
    }
}

TEST_F(Copy, OfflineFactoryCopyGoesFromSlotToSlot)
{
    layOut(1, 2);
    layOut(3, 2);
    TFactoryLine_Array *fe = panel.factoryWindow();
    fe->model().processors.gain.setGain(1, 9);
    fe->captureIntoSlot(1 * 16 + 1 + 1);
    fe->model().processors.gain.setGain(1, 3);
    panel.setContext(1, 1);
    panel.copyFactorySetting();
    EXPECT_EQ(panel.frame(3, 0)->face()->toolTip(), "Paste factory setting");
    clickFace(3, 0); // any group, even none
    EXPECT_EQ(answers.asked, QStringList {"Are you sure to copy to this Device"});
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(fe->slot(3 * 16 + 0 + 1).data()) + 11, 133),
        QByteArray(reinterpret_cast<const char *>(fe->slot(1 * 16 + 1 + 1).data()) + 11, 133));
    EXPECT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 1; }));
}

namespace {

// Another part of the program that asks cabinets for their settings on the same link.
struct Asker : protocol::FrameReceiver
{
    std::vector<QByteArray> frames;
    void receiveFrame(protocol::ByteView f) override
    {
        frames.emplace_back(reinterpret_cast<const char *>(f.data()), qsizetype(f.size()));
    }
    const QByteArray *with(int command) const
    {
        for (const QByteArray &f : frames)
            if (protocol::frameCommand(
                    {reinterpret_cast<const protocol::Byte *>(f.data()), std::size_t(f.size())})
                == command)
                return &f;
        return nullptr;
    }
};

} // namespace

TEST_F(CopyOnRig, RepliesToAnotherPartsRequestsReachOnlyThatPart)
{
    connect();
    // The editor open on group A of line 1: its recall answer comes from the group's last
    // cabinet, 1/3.
    rig->installation().find(1, 3)->user->delay.setDelay(0, 1234);
    panel.OpenDeviceEditor(1, 1);
    ASSERT_TRUE(spinUntil([&] { return panel.editor().processors.delay.delay(0) == 1234; }));
    auto *delayText = panel.editorWindow()->findChild<QLineEdit *>("DelayText");
    const QString shown = delayText->text();
    // A group paste onto group A waits for 1/3, which no longer answers.
    rig->installation().find(1, 3)->silent = true;
    panel.copySession().start(CopySession::Mode::Group);
    panel.pasteOnto(1, 0);
    ASSERT_TRUE(spinUntil([&] { return snapshotsSent().size() == 1; }));
    EXPECT_EQ(quint8(snapshotsSent()[0].frame[8]), 3);

    // Another part sends a snapshot to cabinet 1 of group B on line 2, then asks for its
    // settings; the answers come back in order.
    rig::Cabinet *b = rig->installation().find(2, 1);
    b->user->delay.setDelay(0, 777);
    PresetParameter snap;
    protocol::fillSnapshot(snap, *b->user);
    snap.setLineAddress(2 * 16);
    snap.setDeviceId(1);
    snap.setGroupByte(2);
    snap.seal();
    protocol::RecallParameter recall;
    recall.setLineAddress(2 * 16);
    recall.setDeviceId(1);
    recall.setGroup(2);
    recall.seal();
    Asker part;
    window.link().ask(snap.bytes(), &part);
    window.link().ask(recall.bytes(), &part);
    ASSERT_TRUE(spinUntil([&] { return part.with(protocol::CmdRecall) != nullptr; }));
    window.link().forget(&part);

    // The requests left for 2/1, and its answers reached the part that asked.
    const auto recalls = rig.with(protocol::CmdRecall);
    EXPECT_EQ(quint8(recalls.back().frame[7]), 0x20);
    EXPECT_EQ(quint8(recalls.back().frame[8]), 1);
    ASSERT_NE(part.with(protocol::CmdSnapshot), nullptr);
    const QByteArray &answer = *part.with(protocol::CmdRecall);
    ASSERT_EQ(answer.size(), protocol::PresetParameter::kLength);
    EXPECT_EQ(quint8(answer[8]), 1);
    PresetParameter got;
    got.assign(
        {reinterpret_cast<const protocol::Byte *>(answer.data()), std::size_t(answer.size())});
    protocol::ProcessorSet bSettings;
    protocol::applySnapshot(got, bSettings);
    EXPECT_EQ(bSettings.delay.delay(0), 777);

    // The editor still shows group A, and the snapshot echo of 2/1 confirmed no paste.
    EXPECT_EQ(delayText->text(), shown);
    EXPECT_EQ(panel.editor().processors.delay.delay(0), 1234);
    ASSERT_TRUE(spinUntil([&] { return answers.count("Copy fail") == 1; }));
    EXPECT_EQ(answers.count("Copy successfully"), 0);
}
