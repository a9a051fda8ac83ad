// Mutes made while the device editor is open (from the remote control or undone at the laptop)
// leave the editor's group, address, history and stored settings alone: the next edits (at
// once and paced) still go to the group the editor shows. What counts is what the rig received and
// holds, what the editor shows and what the group's stored settings keep.

#include "app/remote_desk.h"
#include "edit/history_controls.h"
#include "remote/remote_client.h"
#include "support/demo_rig.h"
#include "support/history_keys.h"
#include "support/loopback_rig.h"
#include "support/messages.h"

#include "editor/line_array_editor.h"
#include "protocol/commands.h"

#include <QJsonObject>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace protocol;

// Readable failures.
void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Lines A and B laid out (1/0..1/3 group A, 2/0..2/3 group B), the program connected to the
// rig (answering after the test's delay), the editor open on 1/3 and a WebSocket client that
// is let in.
struct EditorOpenDuringMutes : ::testing::TestWithParam<int>
{
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();
    LoopbackRig rig;
    RemoteClient client;
    int nextId = 1;

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startDemoRig(rig, GetParam()));
        for (int line : {1, 2}) {
            panel.chooseColumn(line);
            panel.lineMenu(4);
        }
        window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil(
            [&] { return panel.model().device(1, 3).online && panel.model().device(2, 3).online; },
            20000));
        panel.OpenDeviceEditor(1, 3);
        ASSERT_TRUE(spinUntil([&] { return rig.count(CmdRecall) == 1; }, 20000));
        remote::RemoteServer &server = window.remoteDesk()->server();
        remote::RemoteSettings s;
        s.enabled = true;
        s.webSocketPort = 0;
        s.oscPort = 0;
        s.pagePort = 0;
        ASSERT_TRUE(server.start(s));
        ASSERT_TRUE(client.open(server.webSocketPort(), "token=" + server.token().text()));
    }

    // Sends a mute command and returns what the cabinets made of it (the answer after "sent").
    QString remoteMute(const QByteArray &what)
    {
        const int id = nextId++;
        client.send(R"({"type":"mute","id":)" + QByteArray::number(id) + "," + what + "}");
        for (QJsonObject o = client.nextOfType("answer"); !o.isEmpty();
             o = client.nextOfType("answer")) {
            const QString outcome = o.value("outcome").toString();
            if (o.value("id").toInt() == id && outcome != "sent")
                return outcome;
        }
        return "no answer";
    }

    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }
    bool lineMutedAtRig(int line, int audioOn)
    {
        for (int id = 0; id < 4; ++id)
            if (cabinet(line, id).user->cabinetMute.mute() != audioOn)
                return false;
        return true;
    }

    // The editor's cabinet "Mute" and gain slider show group A sounding.
    void expectEditorSounds()
    {
        auto *mute = editor.findChild<QPushButton *>("xbuttx_GMute");
        auto *slider = editor.findChild<QWidget *>("GainSlider2");
        ASSERT_TRUE(mute && slider);
        EXPECT_EQ(mute->grab().toImage().pixelColor(4, mute->height() / 2), QColor(0, 255, 255));
        EXPECT_TRUE(slider->isEnabled());
    }

    // The polarity button pressed: its frame reaches 1/3 with group A's byte, so every cabinet
    // of group A takes it and none of group B; the history files it under group A, whose stored
    // settings hold it with the cabinet mute still on.
    void expectPolarityGoesToGroupA(int polarity)
    {
        const int from = rig.count(CmdInvert);
        QTest::mouseClick(editor.findChild<QPushButton *>("BitBtn_INA"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return rig.count(CmdInvert) > from; }));
        const QByteArray f = rig.with(CmdInvert).back().frame;
        EXPECT_EQ((unsigned char)f[7], 0x10);
        EXPECT_EQ((unsigned char)f[8], 3);
        EXPECT_EQ((unsigned char)f[11], polarity);
        EXPECT_EQ((unsigned char)f[12], 1) << "group A";
        for (int id = 0; id < 4; ++id)
            EXPECT_TRUE(spinUntil([&] {
                return cabinet(1, id).user->invert.polarity(0) == polarity;
            })) << "1/"
                << id;
        EXPECT_EQ(cabinet(2, 3).user->invert.polarity(0), 0);
        const PresetParameter &stored = window.centre().groupSettings().snapshots.at(1, 1);
        EXPECT_EQ(stored.byte(14), polarity);
        EXPECT_EQ(stored.byte(75), 1) << "group A's cabinet mute";
        const QStringList lines = historyLines(panel.historyControls().view());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(),
            polarity ? "Group A line 1: polarity invert" : "Group A line 1: polarity normal");
    }

    // Band 1's frequency stepped in the editor: its frame, paced by the centre's edit rule,
    // reaches 1/3 with group A's byte, every cabinet of group A takes it and none of group B,
    // the history files it under group A and group A's stored settings hold it.
    void expectEqStepGoesToGroupA()
    {
        const int from = rig.count(CmdEQ);
        const int hz = cabinet(1, 3).user->eq.band(0, 0).frequency + 10;
        editor.bandFrequencyStep(0, hz);
        ASSERT_TRUE(spinUntil([&] { return rig.count(CmdEQ) > from; }));
        const QByteArray f = rig.with(CmdEQ).back().frame;
        EXPECT_EQ((unsigned char)f[7], 0x10);
        EXPECT_EQ((unsigned char)f[8], 3);
        EXPECT_EQ((unsigned char)f[11], 0) << "band 1";
        EXPECT_EQ((unsigned char)f[18], 1) << "group A";
        for (int id = 0; id < 4; ++id)
            EXPECT_TRUE(spinUntil([&] {
                return cabinet(1, id).user->eq.band(0, 0).frequency == hz;
            })) << "1/"
                << id;
        EXPECT_NE(cabinet(2, 3).user->eq.band(0, 0).frequency, hz);
        ProcessorSet stored;
        applySnapshot(window.centre().groupSettings().snapshots.at(1, 1), stored);
        EXPECT_EQ(stored.eq.band(0, 0).frequency, hz);
        const QStringList lines = historyLines(panel.historyControls().view());
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.back(), QStringLiteral("Group A line 1: EQ 1 %1 Hz").arg(hz));
    }
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Delay, EditorOpenDuringMutes, ::testing::Values(0, 40));

TEST_P(EditorOpenDuringMutes, RemoteMutesOfAnotherGroupLeaveTheEditorOnItsGroup)
{
    EXPECT_EQ(remoteMute(R"("line":"B","cabinet":3,"mute":true)"), "confirmed");
    EXPECT_EQ(remoteMute(R"("line":"B","cabinet":3,"mute":false)"), "confirmed");
    expectEditorSounds();
    ASSERT_NO_FATAL_FAILURE(expectPolarityGoesToGroupA(1));

    // Every cabinet of group B muted: the editor's group A still sounds, and an edit now keeps
    // group A's mute in its stored settings.
    EXPECT_EQ(remoteMute(R"("line":"B","mute":true,"confirm":true)"), "confirmed");
    ASSERT_TRUE(lineMutedAtRig(2, 0));
    expectEditorSounds();
    ASSERT_NO_FATAL_FAILURE(expectPolarityGoesToGroupA(0));
    EXPECT_EQ(remoteMute(R"("line":"B","mute":false,"confirm":true)"), "confirmed");
    expectEditorSounds();
    ASSERT_NO_FATAL_FAILURE(expectPolarityGoesToGroupA(1));
    ASSERT_NO_FATAL_FAILURE(expectEqStepGoesToGroupA());
}

TEST_P(EditorOpenDuringMutes, UndoingAMuteOfAnotherGroupLeavesTheEditorOnItsGroup)
{
    EXPECT_EQ(remoteMute(R"("line":"B","mute":true,"confirm":true)"), "confirmed");
    EXPECT_EQ(remoteMute(R"("line":"B","cabinet":3,"mute":false)"), "confirmed");
    activate(&editor);
    undoKey(&editor); // 2/3 muted again: the last of group B to sound
    ASSERT_TRUE(spinUntil([&] { return lineMutedAtRig(2, 0); }));
    expectEditorSounds();
    ASSERT_NO_FATAL_FAILURE(expectPolarityGoesToGroupA(1));

    undoKey(&editor); // the polarity
    ASSERT_TRUE(spinUntil([&] { return cabinet(1, 3).user->invert.polarity(0) == 0; }));
    undoKey(&editor); // the line mute: group B sounds again
    ASSERT_TRUE(spinUntil([&] { return lineMutedAtRig(2, 1); }));
    expectEditorSounds();
    ASSERT_NO_FATAL_FAILURE(expectPolarityGoesToGroupA(1));
}
