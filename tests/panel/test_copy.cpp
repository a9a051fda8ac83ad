#include "app/main_window.h"
#include "controls/notice_bar.h"
#include "controls/picture_panels.h"
#include "editor/line_array_editor.h"
#include "factory/factory_frames.h"
#include "factory/factory_line_array.h"
#include "panel/copy_session.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "protocol/cabinet_address.h"
#include "protocol/snapshot.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using protocol::PresetParameter;

namespace {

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
    // The panel knows the cabinet in `group` (as a reply or a loaded file would tell it).
    void showGroup(int line, int device, int group)
    {
        panel.model().device(line, device).group = group;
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
    EXPECT_EQ(answers.asked,
        QStringList {"Are you sure to copy to this Group\n\n"
                     "Group A settings of line 1 overwrite group C of line 2."});
    EXPECT_EQ(settings(snaps.at(2, 3)), source);
    EXPECT_TRUE(spinUntil([&] { return answers.count("Copy successfully") == 1; }));
    EXPECT_EQ(panel.copySession().pending(), 0);
    // One paste ends the mode: its bar goes, and a further click pastes nothing.
    EXPECT_FALSE(panel.copyModeBar()->isVisibleTo(&panel));
    EXPECT_FALSE(panel.frame(2, 0)->face()->toolTip().contains("Paste"));
    clickFace(2, 0);
    EXPECT_EQ(answers.asked.size(), 1);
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
    PresetParameter stray; // a confirmation before the paste
    stray.setLineAddress(protocol::CabinetAddress::lineByteOf(2));
    stray.setDeviceId(3);
    stray.seal();
    window.link().take(stray.bytes());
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
    copyGroupFrom(1, 1); // a paste ends the mode; the next one starts it again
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
    EXPECT_EQ(answers.asked,
        QStringList {"Are you sure to copy to this Device\n\nFactory settings of cabinet 2 on "
                     "line 1 overwrite those of cabinet 1 on line 2."});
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
        if (i == factory::FactorySnapshots::slotIndex(2, 1 + 1))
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
    fe->captureIntoSlot(factory::FactorySnapshots::slotIndex(1, 1 + 1));
    fe->model().processors.gain.setGain(1, 3);
    panel.setContext(1, 1);
    panel.copyFactorySetting();
    EXPECT_EQ(panel.frame(3, 0)->face()->toolTip(), "Paste factory setting");
    clickFace(3, 0); // any group, even none
    ASSERT_EQ(answers.asked.size(), 1);
    EXPECT_TRUE(answers.asked[0].startsWith("Are you sure to copy to this Device\n\n"));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(
                             fe->slot(factory::FactorySnapshots::slotIndex(3, 0 + 1)).data())
                      + 11,
                  133),
        QByteArray(reinterpret_cast<const char *>(
                       fe->slot(factory::FactorySnapshots::slotIndex(1, 1 + 1)).data())
                + 11,
            133));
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
    snap.setLineAddress(protocol::CabinetAddress::lineByteOf(2));
    snap.setDeviceId(1);
    snap.setGroupByte(2);
    snap.seal();
    protocol::RecallParameter recall;
    recall.setLineAddress(protocol::CabinetAddress::lineByteOf(2));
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

// --- the copy mode's bar, and questions before destroying -----------------------------------

namespace {

// The main window shown and active, so that its keys reach it.
struct CopyShown : Copy
{
    void SetUp() override
    {
        window.resize(1600, 1000);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    bool barShown() { return panel.copyModeBar()->isVisibleTo(&window); }
};

} // namespace

// The bar names the source while the mode is on; Esc, its button and a load each end it, and
// a double click then opens the editor instead of pasting.
TEST_F(CopyShown, CopyModeShowsItsBarAndEachWayOutEndsIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("two.LPan");
    layOut(1, 2);
    showGroup(1, 0, 1);
    showGroup(1, 1, 1);
    panel.groupAssign(1, 0, 1);
    panel.groupAssign(1, 1, 1);
    ASSERT_TRUE(panel.saveAs(file));
    const std::vector<std::pair<const char *, std::function<void()>>> endings = {
        {"Esc", [&] { QTest::keyClick(&window, Qt::Key_Escape); }},
        {"button",
            [&] {
                QTest::mouseClick(
                    panel.copyModeBar()->findChild<QPushButton *>("btnEndCopy"), Qt::LeftButton);
            }},
        {"load", [&] { ASSERT_TRUE(panel.load(file)); }},
    };
    for (const auto &[name, end] : endings) {
        copyGroupFrom(1, 0);
        ASSERT_TRUE(barShown()) << name;
        EXPECT_EQ(panel.copyModeBar()->text(),
            "Pasting group A settings of line 1: click a cabinet; Esc ends");
        // The bar sits above the columns, which move down to make room for it.
        EXPECT_GE(panel.columnPanel(1)->mapTo(&panel, QPoint(0, 0)).y(),
            panel.copyModeBar()->geometry().bottom())
            << name;
        end();
        EXPECT_FALSE(barShown()) << name;
        EXPECT_FALSE(panel.frame(1, 1)->face()->toolTip().contains("Paste")) << name;
    }
    QTest::mouseDClick(panel.frame(1, 1)->face(), Qt::LeftButton);
    EXPECT_TRUE(answers.asked.isEmpty());
    EXPECT_TRUE(panel.editorWindow()->isVisible());
    panel.editorWindow()->close();
}

TEST_F(CopyOnRig, ADisconnectEndsTheCopyMode)
{
    connect();
    copyGroupFrom(1, 1);
    ASSERT_TRUE(panel.copyModeBar()->isVisibleTo(&window));
    QTest::mouseClick(window.findChild<QPushButton *>("btnCONNECT"), Qt::LeftButton);
    EXPECT_FALSE(window.link().isActive());
    EXPECT_FALSE(panel.copyModeBar()->isVisibleTo(&window));
    clickFace(2, 1);
    EXPECT_TRUE(answers.asked.isEmpty());
}

// While connected, "Remove All Device" and "Remove Device" ask first; on No the frames stay
// and nothing goes to the rig. Offline they remove at once (the panel tests show that).
TEST_F(CopyOnRig, RemovingWhileConnectedAsksAndNoChangesNothing)
{
    connect();
    answers.answer = false;
    auto *menu = panel.findChild<QMenu *>("DeviceMenu");
    const auto item = [menu](const char *text) {
        for (QAction *a : menu->actions())
            if (a->text() == QLatin1String(text))
                return a;
        return static_cast<QAction *>(nullptr);
    };
    const std::size_t arrived = rig.received().size();
    panel.setContext(1, 2);
    item("Remove All Device")->trigger();
    item("Remove Device")->trigger();
    ASSERT_EQ(answers.asked.size(), 2);
    EXPECT_TRUE(answers.asked[0].startsWith("Remove all 6 cabinets of line 1"))
        << answers.asked[0].toStdString();
    EXPECT_TRUE(answers.asked[1].startsWith("Remove cabinet 5, the last frame of line 1"))
        << answers.asked[1].toStdString();
    for (int p = 0; p < 6; ++p)
        EXPECT_TRUE(panel.frame(1, p) && panel.frame(1, p)->isVisibleTo(&window)) << p;
    EXPECT_EQ(panel.model().line(1).count, 6);
    for (std::size_t i = arrived; i < rig.received().size(); ++i) {
        const int command = quint8(rig.received()[i].frame[10]);
        EXPECT_TRUE(command == protocol::CmdOnlineCheck || command == protocol::CmdStatus)
            << "frame " << command << " after No";
    }

    answers.answer = true;
    item("Remove Device")->trigger();
    EXPECT_EQ(panel.model().line(1).count, 5);
    EXPECT_FALSE(panel.frame(1, 5));
}

// "Flat" says what it resets and, on No, resets and sends nothing.
TEST_F(CopyOnRig, FlatAsksWhatItResets)
{
    connect();
    // Group A of line 1 answers from its last cabinet, 1/3: a band of its own shows.
    rig->installation().find(1, 3)->user->eq.setGainIndex(0, 0, 2);
    panel.OpenDeviceEditor(1, 1);
    TLine_Array *editor = panel.editorWindow();
    auto *gain = editor->findChild<QLineEdit *>("Edit_Gain_1");
    ASSERT_TRUE(gain);
    ASSERT_TRUE(spinUntil([&] { return panel.editor().processors.eq.band(0, 0).gainIndex == 2; }));
    const QString shown = gain->text();
    auto *flat = editor->findChild<QPushButton *>("CnSpeedButton1");
    ASSERT_TRUE(flat);

    answers.answer = false;
    QTest::mouseClick(flat, Qt::LeftButton);
    ASSERT_EQ(answers.asked.size(), 1);
    for (const char *what : {"Flat resets group A", "EQ bands", "crossover", "bypasses"})
        EXPECT_TRUE(answers.asked[0].contains(what)) << what;
    EXPECT_EQ(gain->text(), shown);

    // The Flat a Yes sends is the first to reach the rig: the No sent none before it.
    answers.answer = true;
    QTest::mouseClick(flat, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return rig.count(protocol::CmdFlat) == 1; }));
    EXPECT_NE(gain->text(), shown);
    editor->close();
}
