/*
 * Tests the line-array editor in two settings. The offline Editor fixture joins a model, a device
 * path and the editor widget, drives the editor's methods and its child widgets by object name,
 * then checks the model's values and the widgets' state, text and look. The EditorOnRig tests run
 * the whole program against a loopback rig. They count and inspect the frames the rig received, by
 * command number, waiting with spinUntil because answers arrive asynchronously. Load and save
 * tests also write, patch and read .LUse files in temporary directories.
 */
#include "app/main_window.h"
#include "controls/cmeter.h"
#include "controls/fft_draw.h"
#include "controls/group_colours.h"
#include "controls/picture_panels.h"
#include "controls/slider.h"
#include "editor/line_array_editor.h"
#include "editor_on_rig.h"
#include "factory/factory_line_array.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "rig/rig_server.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace protocol;

namespace {

// An editor on its own, offline, as the panel creates it.
struct Editor : ::testing::Test
{
    // Declared before the model and editor so that it is constructed first and destroyed last; the
    // tests read the texts the editor reported from its `said` list.
    Messages messages;
    EditorModel model;
    DeviceEditorPath path {model};
    TLine_Array editor {path};

    // Showing the editor and processing events gives every widget its real geometry, which later
    // tests rely on for thumb rectangles, handle centres, clicks and grabbed images.
    Editor()
    {
        editor.resize(1000, 800);
        editor.show();
        QApplication::processEvents();
    }
    template<class T> T *w(const QString &name) { return editor.findChild<T *>(name); }
    // Sets the text and presses Return, the key that commits a gain, frequency or crossover edit;
    // setting the text alone takes nothing.
    void enter(const QString &name, const QString &text)
    {
        auto *e = w<QLineEdit>(name);
        e->setText(text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    // Every offline check reads bands at first index 0 of the EQ, the one the editor's controls
    // show.
    const EqBand &band(int b) { return model.processors.eq.band(0, b); }
};

} // namespace

// Band widgets are numbered from 1 and band indices from 0, so band 3 is ComboBox_Type_4 and
// Edit_Q4. List index 1 stores type 2, and that type disables both Q controls while gain stays
// enabled.
TEST_F(Editor, TypeDecidesTheQControls)
{
    auto *type = w<QComboBox>("ComboBox_Type_4");
    editor.bandTypeChosen(3, 1); // "Low "
    EXPECT_EQ(band(3).type, 2);
    EXPECT_EQ(type->currentIndex(), 1);
    EXPECT_FALSE(w<QWidget>("Edit_Q4")->isEnabled());
    EXPECT_FALSE(w<QWidget>("UpDown_Q4")->isEnabled());
    EXPECT_TRUE(w<QWidget>("Edit_Gain_4")->isEnabled());
    editor.bandTypeChosen(3, 0); // "Peak"
    EXPECT_TRUE(w<QWidget>("Edit_Q4")->isEnabled());
    EXPECT_TRUE(w<QWidget>("UpDown_Q4")->isEnabled());
}

TEST_F(Editor, BypassedBandKeepsItsValuesButNotItsControlsOrHandle)
{
    // Gain index 40 shows as "8.0dB", and the round-trip test shows index 10 as "-7.0dB": two
    // steps a dB, with index 24 at 0 dB.
    editor.bandGainStep(5, 40);
    auto *bypass = w<QCheckBox>("BitBtn_Endbled_6");
    // The click lands 6 pixels in from the left so that it hits the check box itself.
    QTest::mouseClick(bypass, Qt::LeftButton, {}, QPoint(6, bypass->height() / 2)); // on the box
    EXPECT_EQ(band(5).bypass, 1);
    EXPECT_TRUE(w<QCheckBox>("BitBtn_Endbled_6")->isChecked());
    for (const char *name :
        {"Edit_Gain_6", "UpDown_Gain_6", "Edit_Freq_6", "UpDown_Freq_6", "Edit_Q6"})
        EXPECT_FALSE(w<QWidget>(name)->isEnabled()) << name;
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_6")->text(), "8.0dB");
    EXPECT_TRUE(editor.plot()->block(5).hidden);
    EXPECT_FALSE(editor.plot()->block(4).hidden);
    // A bypassed band contributes nothing to the curve, although its stored gain and its text
    // remain.
    EXPECT_EQ(model.processors.eq.bandCurve(0, 5)[700], 0.0);
}

TEST_F(Editor, GainEdits)
{
    struct Case
    {
        const char *text;
        int index;
    };
    // Index 48 is the top (+12 dB) and 0 the bottom, so "-30" is clamped to 0 and "12" and "11.5"
    // both give 48. The "dB" suffix is accepted.
    for (const Case c :
        {Case {"-3.7dB", 16}, {"12", 48}, {"11.5", 48}, {"3.7", 31}, {"-12", 0}, {"-30", 0}}) {
        enter("Edit_Gain_2", c.text);
        EXPECT_EQ(band(1).gainIndex, c.index) << c.text;
    }
    editor.bandGainStep(1, 30);
    // Text that is no complete number leaves the gain at 30. Unlike the frequency edits, it
    // produces no message; the check after the loop proves that.
    for (const char *ignored : {".5", "", "-", "-.5", "5-"}) {
        enter("Edit_Gain_2", ignored);
        EXPECT_EQ(band(1).gainIndex, 30) << ignored;
    }
    EXPECT_TRUE(messages.said.isEmpty());
}

TEST_F(Editor, FrequencyEdits)
{
    // Frequencies are clamped to 20..20000 Hz, and the edit is rewritten with the stored value, so
    // "10" shows as "20".
    enter("Edit_Freq_3", "10");
    EXPECT_EQ(band(2).frequency, 20);
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_3")->text(), "20");
    enter("Edit_Freq_3", "25000");
    EXPECT_EQ(band(2).frequency, 20000);
    auto *e = w<QLineEdit>("Edit_Freq_3");
    e->clear();
    // The edit takes at most five characters and digits only, so "1k2." keeps "12".
    QTest::keyClicks(e, "123456");
    EXPECT_EQ(e->text(), "12345");
    e->clear();
    QTest::keyClicks(e, "1k2.");
    EXPECT_EQ(e->text(), "12");
    enter("Edit_XOver1", "90");
    EXPECT_EQ(model.processors.xover.filter(0, 0).frequency, 90);
    // Text that is no number gets a clear message and changes nothing.
    enter("Edit_XOver1", "");
    EXPECT_EQ(model.processors.xover.filter(0, 0).frequency, 90);
    // An empty crossover edit and an empty band frequency edit each give one message, in that
    // order, and leave the stored values.
    enter("Edit_Freq_3", "");
    EXPECT_EQ(band(2).frequency, 20000);
    EXPECT_EQ(messages.said, QStringList({"'' is not a valid number", "'' is not a valid number"}));
}

// Typing that is ignored or refused leaves the edit showing the stored value again. Enter in
// a Q edit does nothing (leaving it takes the Q); an editor that goes with a Q typed and not
// left takes nothing and does not crash.
TEST_F(Editor, TypingThatIsNotTakenShowsTheStoredValueAgain)
{
    // Sets a known gain index so that the refused typing below can be checked against it.
    editor.bandGainStep(1, 30);
    struct Case
    {
        const char *edit, *typed;
    };
    for (const Case c : {Case {"Edit_Gain_2", "-.5"}, {"Edit_Gain_2", "-"}, {"Edit_Freq_3", ""},
             {"Edit_XOver2", ""}}) {
        auto *e = w<QLineEdit>(c.edit);
        const QString shown = e->text();
        e->setFocus();
        // Deleting the shown text with End and Backspace, instead of clearing the field, types as
        // a user would, so the editor's own key handling sees every change.
        QTest::keyClick(e, Qt::Key_End);
        for (int i = 0; i < shown.size(); ++i)
            QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, c.typed);
        ASSERT_EQ(e->text(), c.typed) << c.edit;
        QTest::keyClick(e, Qt::Key_Return);
        // Return on text that is refused or ignored restores the text shown before the typing.
        EXPECT_EQ(e->text(), shown) << c.edit << " after " << c.typed;
    }
    EXPECT_EQ(band(1).gainIndex, 30);
    auto *q = w<QLineEdit>("Edit_Q1");
    q->setFocus();
    q->selectAll();
    QTest::keyClicks(q, "7");
    QTest::keyClick(q, Qt::Key_Return);
    // Return in a Q edit leaves the typed "7" shown and the Q index unchanged.
    EXPECT_EQ(q->text(), "7");
    EXPECT_EQ(band(0).qIndex, protocol::kDefaultQIndex);
}

TEST_F(Editor, DelaySliderAtItsTop)
{
    auto *slider = w<delay_button>("DelaySlider1");
    const QRect thumb = slider->thumbRect();
    // The press starts on the thumb's centre, so a drag begins, and the move to -500 pushes it
    // past the top, where the delay stops at 15000 steps.
    editor.sliderPress(1, thumb.center().y());
    editor.sliderMove(1, -500);
    editor.sliderRelease();
    EXPECT_EQ(model.processors.delay.delay(0), 15000);
    // 15000 steps show as 312 ms and, elsewhere, 480 steps show as 9.984 ms: 20.8 µs a step.
    EXPECT_EQ(w<QLineEdit>("DelayText")->text(), "312ms");
    w<QComboBox>("DelayUnitBox")->setCurrentIndex(1);
    editor.delayUnitChosen(1);
    EXPECT_EQ(w<QLineEdit>("DelayText")->text(), "106.080 mt");
    // For feet the handler runs before the box shows index 2, so RefreshDelay is called after the
    // box is set to check the text it then builds.
    editor.delayUnitChosen(2);
    w<QComboBox>("DelayUnitBox")->setCurrentIndex(2);
    editor.RefreshDelay();
    EXPECT_EQ(w<QLineEdit>("DelayText")->text(), "348.027 ft");
    EXPECT_EQ(w<QSpinBox>("UpDown_Delay_")->value(), 15000);
    // A press outside the thumb does not start a drag.
    editor.sliderPress(1, slider->height() - 1);
    editor.sliderMove(1, slider->height() - 1);
    EXPECT_EQ(model.processors.delay.delay(0), 15000);
}

TEST_F(Editor, GroupLoadsItsStoredSettings)
{
    model.line = 2;
    PresetParameter &stored = model.snapshots.at(2, 3);
    stored.setByte(11, 40); // gain
    // Bands are 6 bytes apart from byte 15 with gain at offset 4, so band 1's gain is byte 25; a
    // stored 0 loads as gain index 48 (+12 dB).
    stored.setByte(15 + 6 * 1 + 4, 0); // band 1: +12 dB
    editor.groupChosen(3);
    EXPECT_EQ(model.group, 3);
    EXPECT_EQ(model.processors.gain.gain(0), 40);
    EXPECT_EQ(band(1).gainIndex, 48);
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_2")->text(), "12.0dB");
    EXPECT_EQ(w<xbuttx>("xbtx_Group_color")->faceColor(), QColor(0x80, 0, 0));
    EXPECT_TRUE(model.groupChanged);
    // groupChanged is set, but with no connection nothing is marked for sending.
    EXPECT_FALSE(model.pushPending) << "offline";
    editor.groupChosen(0);
    // List index 0 is the "Select" entry, which chooses no group.
    EXPECT_EQ(model.group, 3) << "\"Select\" changes nothing";
}

TEST_F(Editor, AllBypassTwice)
{
    // The low shelf disables Q, which makes the stale enabled state after the second bypass click
    // visible below.
    editor.bandTypeChosen(0, 1); // a low shelf: Q off
    EXPECT_FALSE(w<QWidget>("Edit_Q1")->isEnabled());
    editor.allBypassClicked();
    EXPECT_EQ(model.processors.bypass.eqBypass(0), 1);
    for (int b = 1; b <= 8; ++b)
        EXPECT_FALSE(w<QWidget>(QStringLiteral("ComboBox_Type_%1").arg(b))->isEnabled());
    EXPECT_TRUE(editor.plot()->block(2).hidden);
    const dsp::Curve flat = model.composeCurve(0);
    // With all EQ bypassed, the composed curve is flat at 0 dB.
    EXPECT_NEAR(flat[300], 0.0, 1e-9);
    editor.allBypassClicked();
    EXPECT_EQ(model.processors.bypass.eqBypass(0), 0);
    // Leaving all-bypass re-enables each band's controls without regard to its type. Only UpEQData
    // for band 0 restores the Q state that the shelf requires.
    EXPECT_TRUE(w<QWidget>("Edit_Q1")->isEnabled()) << "until the band is refreshed";
    editor.UpEQData(0, 0);
    EXPECT_FALSE(w<QWidget>("Edit_Q1")->isEnabled());
}

TEST_F(Editor, OutputGainLowersCurveAndHandles)
{
    // Index 700 of the composed curve is the point the comment places at 1000 Hz.
    editor.bandGainStep(4, 40); // +8 dB at 1000 Hz
    const double before = model.composeCurve(0)[700];
    const double handleBefore = editor.plot()->block(4).y;
    // Gain step 51 lowers the whole curve and every band handle by 10 dB. Crossover handles stay
    // at 0 dB, and the plot draws exactly the composed curve.
    editor.gainStep(51);
    EXPECT_NEAR(model.composeCurve(0)[700], before - 10, 1e-9);
    EXPECT_NEAR(editor.plot()->block(4).y, handleBefore - 10, 1e-9);
    EXPECT_EQ(editor.plot()->block(8).y, 0.0) << "crossover handles stay at 0 dB";
    EXPECT_EQ(w<QLineEdit>("Label_dB")->text(), "-10.0dB");
    EXPECT_EQ(editor.plot()->GetPlotY(0)[700], model.composeCurve(0)[700]);

    // Its value box takes no keys and looks it: no frame, no focus from a click.
    auto *shown = w<QLineEdit>("Label_dB");
    QTest::mouseClick(shown, Qt::LeftButton);
    EXPECT_FALSE(shown->hasFocus());
    QTest::keyClicks(shown, "5");
    EXPECT_EQ(shown->text(), "-10.0dB");
    EXPECT_FALSE(shown->hasFrame()) << "no edit field's frame";
}

TEST_F(Editor, DragLimits)
{
    // Handle 2 is band 2's handle; the crossover handle checked later is handle 8.
    const QPoint handle = editor.drawer().handleCentre(2);
    editor.plotPress(handle);
    ASSERT_EQ(editor.selectedHandle(), 2);
    const QRect page = editor.plot()->plotPage();
    // One pixel below the page top asks for +30 dB, which is clamped to index 48.
    editor.plotMove({handle.x(), page.top() + 1}); // +30 dB
    EXPECT_EQ(band(2).gainIndex, 48);
    // This move goes back to the handle's original height, so the gain returns to index 24 (0 dB)
    // while the frequency is clamped to 20 Hz.
    editor.plotMove({page.left() + 1, handle.y()}); // below 20 Hz
    EXPECT_EQ(band(2).frequency, 20);
    EXPECT_EQ(band(2).gainIndex, 24);
    editor.plotRelease();
    EXPECT_EQ(editor.selectedHandle(), -1);
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_3")->text(), "20");

    // Whole dB only: a pointer at +3.7 dB stores +3 dB.
    editor.plotPress(editor.drawer().handleCentre(5));
    // Dragged gains are cut to whole dB: +3.7 dB becomes +3 dB, which is 24 + 2 × 3 = 30.
    const int y = page.top() + editor.plot()->ScreenY(3.7);
    editor.plotMove({editor.drawer().handleCentre(5).x(), y});
    editor.plotRelease();
    EXPECT_EQ(band(5).gainIndex, 30);

    // A bypassed crossover filter does not move.
    editor.plotPress(editor.drawer().handleCentre(8));
    editor.plotMove({editor.drawer().handleCentre(8).x() + 100, handle.y()});
    editor.plotRelease();
    // Crossover filter 0 starts bypassed, so its handle ignores the drag and keeps 27 Hz.
    EXPECT_EQ(model.processors.xover.filter(0, 0).frequency, 27);
}

TEST_F(Editor, FilesRoundTripAndRefusal)
{
    QTemporaryDir dir;
    TFactoryLine_Array factory;
    // The factory editor receives path mutes only through this signal, connected before the load
    // that emits it.
    QObject::connect(&editor, &TLine_Array::pathMutesLoaded, &factory.model(),
        &factory::FactoryEditorModel::takePathMutes);
    editor.bandGainStep(0, 10);
    model.line = 1;
    model.group = 2;
    // saveFile adds the .LUse extension to a bare name and writes 95 bytes.
    ASSERT_TRUE(editor.saveFile(dir.filePath("box")));
    EXPECT_EQ(QFileInfo(dir.filePath("box.LUse")).size(), 95);
    editor.bandGainStep(0, 40);
    ASSERT_TRUE(editor.loadFile(dir.filePath("box.LUse")));
    EXPECT_EQ(band(0).gainIndex, 10);
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_1")->text(), "-7.0dB");
    // Loading also carries the saved line and group, which the factory model shows as group 2.
    EXPECT_TRUE(model.groupMuteSync);
    // The factory editor took the file's path mutes and group at once.
    EXPECT_EQ(factory.model().group, 2);

    QFile junk(dir.filePath("junk.LUse"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A file of the right size with the wrong contents is refused with a message, and the gain
    // index set before it (20) is kept.
    junk.write(QByteArray(95, 'j'));
    junk.close();
    editor.bandGainStep(0, 20);
    EXPECT_FALSE(editor.loadFile(dir.filePath("junk.LUse")));
    EXPECT_EQ(messages.said.back(), "File err!   NO LineArray File..");
    EXPECT_EQ(band(0).gainIndex, 20);
}

TEST_F(Editor, SaveOnAFullDiskSaysSoAndKeepsTheFile)
{
    FullDisk disk;
    // The first save goes to the disk before it is filled and gives the reference bytes.
    ASSERT_TRUE(editor.saveFile(disk.filePath("box")));
    const QByteArray before = fileBytes(disk.filePath("box.LUse"));
    ASSERT_FALSE(before.isEmpty());
    editor.bandGainStep(0, 40);
    disk.fill();
    // The name already carries .LUse, which is not added again. The save fails with one message,
    // the earlier bytes survive and the directory holds only box.LUse.
    EXPECT_FALSE(editor.saveFile(disk.filePath("box.LUse")));
    EXPECT_EQ(messages.count("Sorry Save err!"), 1);
    EXPECT_EQ(fileBytes(disk.filePath("box.LUse")), before);
    EXPECT_EQ(disk.files(), QStringList {"box.LUse"});
}

TEST_F(Editor, RepliesRefreshTheControls)
{
    // The editor addresses cabinet 3 of line 1; the frames come from there.
    model.line = 1;
    model.deviceId = 3;
    const auto receive = [this](Parameter &f) {
        f.setLineAddress(0x10);
        f.setDeviceId(3);
        f.seal();
        path.receive(f.bytes());
    };
    EQParameter eq;
    eq.setBand(3);
    // Type 2 is shown as list index 1 and disables Q, as bandTypeChosen(3, 1) does.
    eq.setType(2);
    eq.setFrequency(120);
    eq.setGainIndex(30);
    receive(eq);
    EXPECT_EQ(w<QComboBox>("ComboBox_Type_4")->currentIndex(), 1);
    EXPECT_EQ(w<QLineEdit>("Edit_Freq_4")->text(), "120");
    EXPECT_FALSE(w<QWidget>("Edit_Q4")->isEnabled());
    EXPECT_EQ(model.lastCommand, 2);

    XORParameter x;
    // These crossover bytes select list entry 6, "BW18".
    x.setByte(11, 1);
    x.setByte(12, 9);
    x.setFrequency(90);
    receive(x);
    EXPECT_EQ(w<QComboBox>("ComboBox_XOver1")->currentIndex(), 6);
    EXPECT_EQ(w<QComboBox>("ComboBox_XOver1")->currentText(), "BW18");

    // A band above 7 and a short recall change nothing.
    eq.setBand(9);
    receive(eq);
    PresetParameter recall;
    recall.setCommand(CmdRecall);
    recall.setLineAddress(0x10);
    recall.setDeviceId(3);
    // A recall cut to 14 bytes is ignored, as is a band index of 9; band 3 keeps 120 Hz.
    path.receive(ByteView(recall.bytes()).first(14));
    EXPECT_EQ(band(3).frequency, 120);

    // A recall of a group that is all muted on its line arrives muted.
    model.group = 2;
    model.allMuted[1][2] = 1;
    fillSnapshot(recall, ProcessorSet {});
    recall.setCommand(CmdRecall);
    recall.setCabinetMute(1);
    receive(recall);
    EXPECT_EQ(model.processors.cabinetMute.mute(), 0);
    EXPECT_FALSE(w<delay_button>("GainSlider2")->isEnabled());

    // A Flat echo resets the EQ; a group echo changes only the list.
    editor.bandGainStep(2, 0);
    FlatParameter flat;
    receive(flat);
    EXPECT_EQ(band(2).gainIndex, 24);
    const QColor swatch = w<xbuttx>("xbtx_Group_color")->faceColor();
    GroupParam g;
    g.setGroup(5);
    receive(g);
    // A group frame moves the group list to 5 but leaves the colour swatch.
    EXPECT_EQ(w<QComboBox>("cbb_GRoup")->currentIndex(), 5);
    EXPECT_EQ(w<xbuttx>("xbtx_Group_color")->faceColor(), swatch);

    // Meters and their limit lamps.
    HLPMteParameter m;
    // Byte 13 gives meter 1 the value 30, and byte 14 lights limit lamp 1 red while lamp 0 stays
    // grey. Byte 14 at 0 turns lamp 1 grey again.
    m.setByte(11, 20);
    m.setByte(13, 30);
    m.setByte(14, 3);
    receive(m);
    EXPECT_EQ(w<CMeter>("pntmtr_Vol1")->value(), 30);
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte1")->color(), QColor(Qt::red));
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte0")->color(), QColor(0xC0, 0xC0, 0xC0));
    m.setByte(14, 0);
    receive(m);
    EXPECT_EQ(w<TCnSpeedButton>("CnHLPF_Limte1")->color(), QColor(0xC0, 0xC0, 0xC0));
}

TEST_F(Editor, WheelNeverChangesADropDownList)
{
    auto *type = w<QComboBox>("ComboBox_Type_2");
    // One wheel notch down (-120) over a type list must leave it at index 0.
    QWheelEvent wheel(QPointF(5, 5), type->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(type, &wheel);
    EXPECT_EQ(type->currentIndex(), 0);
}

// --- against the rig ------------------------------------------------------------------------

TEST_F(EditorOnRig, RecallFillsEveryControl)
{
    // Tune the cabinet behind the editor's back, then ask again.
    rig::Cabinet *c = rig->installation().find(1, 3); // the group's highest cabinet
    ASSERT_TRUE(c);
    c->user->gain.setGain(0, 50);
    c->user->delay.setDelay(0, 480);
    c->user->eq.setGainIndex(0, 6, 40);
    c->user->xover.setTypeIndex(0, 1, 10);
    c->user->invert.setPolarity(0, 1);
    // Reopening sends a second command-13 frame; the spin then waits for the answer to reach the
    // gain box before the other texts are read.
    panel.OpenDeviceEditor(1, 2);
    ASSERT_TRUE(spinUntil([&] { return count(13) == 2; }));
    ASSERT_TRUE(
        spinUntil([&] { return editor.findChild<QSpinBox *>("UpDown_Gain")->value() == 50; }));
    EXPECT_EQ(editor.findChild<QLineEdit *>("Label_dB")->text(), "-11.0dB");
    // 480 delay steps at 20.8 µs show as 9.984 ms.
    EXPECT_EQ(editor.findChild<QLineEdit *>("DelayText")->text(), "9.984ms");
    EXPECT_EQ(editor.findChild<QLineEdit *>("Edit_Gain_7")->text(), "8.0dB");
    EXPECT_EQ(editor.findChild<QComboBox *>("ComboBox_XOver2")->currentText(), "LK24");
    EXPECT_EQ(editor.findChild<QPushButton *>("BitBtn_INA")->text(), "invert");
}

// A group chosen in the editor reaches the cabinet, the panel's frame and the editor's address.
TEST_F(EditorOnRig, GroupChosenInTheEditorUpdatesThePanel)
{
    // The editor first addresses cabinet 3, the highest cabinet of group A.
    EXPECT_EQ(editor.model().processors.eq.deviceId(), 3) << "group A's highest cabinet";
    editor.groupChosen(2); // B: no other cabinet of line 1 has it
    // The panel follows the choice at once, before any answer from the cabinet.
    EXPECT_EQ(panel.model().device(1, 2).group, 2);
    EXPECT_EQ(panel.frame(1, 2)->face()->barColor(), groupColour(2));
    EXPECT_EQ(editor.model().processors.eq.deviceId(), 2);
    // The cabinet gets a single command-18 frame whose bytes 8 and 11 both carry 2.
    ASSERT_TRUE(spinUntil([&] { return count(18) == 1; }));
    const QByteArray group = with(18).back().frame;
    EXPECT_EQ((unsigned char)group[8], 2);
    EXPECT_EQ((unsigned char)group[11], 2);
    ASSERT_TRUE(spinUntil([&] { return rig->installation().find(1, 2)->group == 2; }));
    // A status answer already on its way may still carry the old group; once the cabinet
    // reports the new one, the panel shows it.
    EXPECT_TRUE(spinUntil([&] {
        return panel.model().device(1, 2).group == 2
            && panel.frame(1, 2)->face()->barColor() == groupColour(2);
    }));
}

// Meters come from the cabinet the editor addresses only: the status polls name the other
// cabinets in turn, and each sends its own meters.
TEST_F(EditorOnRig, MeterFrameLightsTheLimitLamp)
{
    // Builds a sealed meter frame for line address 0x10 and the given device, and hands it to the
    // link as if it came from the rig. Byte 12 lights lamp 0.
    const auto meters = [&](int device) {
        HLPMteParameter m;
        m.setByte(11, 38);
        m.setByte(12, 1);
        m.setLineAddress(0x10);
        m.setDeviceId(device);
        m.seal();
        window.link().take(m.bytes());
    };
    const int addressed = editor.model().deviceId;
    // Any device other than the addressed one: 1 when the editor addresses 0, otherwise 0.
    meters(addressed == 0 ? 1 : 0); // another cabinet of line 1
    EXPECT_NE(editor.findChild<CMeter *>("pntmtr_Vol0")->value(), 38);
    meters(addressed);
    EXPECT_EQ(editor.findChild<TCnSpeedButton *>("CnHLPF_Limte0")->color(), QColor(Qt::red));
    EXPECT_EQ(editor.findChild<CMeter *>("pntmtr_Vol0")->value(), 38);
}

TEST_F(Editor, HoverShowsTheQGripsAndAGripDragChangesQ)
{
    // With Q index 20, the right grip sits 15 + 20 pixels right of the handle.
    editor.bandQStep(3, 20);
    const QPoint handle = editor.drawer().handleCentre(3);
    editor.plotMove(handle); // hover
    EXPECT_EQ(editor.plot()->cursor().shape(), Qt::PointingHandCursor);
    const QPoint right = handle + QPoint(15 + 20, 0);
    EXPECT_EQ(editor.drawer().qGripCentres()[1], right);
    editor.plotMove(right); // over the right grip
    EXPECT_EQ(editor.plot()->cursor().shape(), Qt::SizeAllCursor);
    editor.plotPress(right);
    ASSERT_EQ(editor.selectedHandle(), 3);
    const double before = editor.drawer().pointPosition(right.x());
    editor.plotMove(right + QPoint(12, 0));
    // The expected Q is the starting 20 plus the change in plot position over the 12 pixels
    // dragged; EXPECT_NEAR allows one step of rounding.
    const int expected = 20 + int(editor.drawer().pointPosition(right.x() + 12) - before);
    editor.plotRelease();
    EXPECT_GT(band(3).qIndex, 20);
    EXPECT_NEAR(band(3).qIndex, expected, 1);
    EXPECT_EQ(band(3).frequency, 445) << "a grip drag leaves the frequency";
    EXPECT_EQ(w<QSpinBox>("UpDown_Q4")->value(), band(3).qIndex);
}

TEST_F(Editor, DropDownListsIgnoreTheKeyboard)
{
    // Down and a typed letter would both change a normal list; these lists ignore keys.
    for (const char *name : {"ComboBox_Type_1", "ComboBox_XOver1", "DelayUnitBox", "cbb_GRoup"}) {
        auto *list = w<QComboBox>(name);
        const int before = list->currentIndex();
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClicks(list, "H");
        EXPECT_EQ(list->currentIndex(), before) << name;
    }
}

TEST_F(Editor, DisabledControlsLookDisabled)
{
    const QStringList bandControls
        = {"UpDown_Q3", "UpDown_Gain_3", "UpDown_Freq_3", "Edit_Q3", "Edit_Gain_3", "Edit_Freq_3"};
    const QStringList checkBoxes = {"BitBtn_Endbled_1", "BitBtn_Endbled_4"};
    std::map<QString, QImage> live;
    // Reference images are grabbed while everything is enabled, so each check below sees a visible
    // change as well as the disabled state.
    for (const QString &name : bandControls + checkBoxes + QStringList {"GainSlider2"})
        live[name] = w<QWidget>(name)->grab().toImage();
    auto looksChanged = [&](const QString &name) {
        EXPECT_FALSE(w<QWidget>(name)->isEnabled()) << name.toStdString();
        EXPECT_NE(w<QWidget>(name)->grab().toImage(), live[name]) << name.toStdString();
    };
    editor.bandBypassClicked(2);
    for (const QString &name : bandControls)
        looksChanged(name);
    // All-bypass disables the per-band bypass boxes, and cabinet mute disables gain slider 2.
    editor.allBypassClicked();
    for (const QString &name : checkBoxes)
        looksChanged(name);
    editor.cabinetMuteClicked();
    looksChanged("GainSlider2");
}

TEST_F(EditorOnRig, LoadSendsWhatTheControlsShowAndRefusesADamagedFrame)
{
    QTemporaryDir dir;
    PresetParameter file;
    fillSnapshot(file, ProcessorSet {});
    // Out-of-range values in a file are fitted to what the controls can show before sending: gain
    // 250 goes out as 61, polarity 9 as 1 and the reserved byte 66 as 0.
    file.setByte(11, 250); // gain step beyond the top
    file.setByte(15, 200); // EQ type of band 1
    file.setByte(67, 250); // high-pass slope code
    file.setByte(14, 9); // polarity
    file.setByte(66, 0x77); // a reserved byte
    // writeUserFile returns the 79 bytes of the frame it wrote.
    ASSERT_EQ(writeUserFile(dir.filePath("odd"), file), 79);

    ASSERT_TRUE(editor.loadFile(dir.filePath("odd.LUse")));
    ASSERT_TRUE(spinUntil([&] { return count(11) == 1; }));
    const QByteArray sent = with(11).front().frame;
    ASSERT_EQ(sent.size(), 79);
    auto at = [&](int i) { return int(std::uint8_t(sent[i])); };
    EXPECT_EQ(at(7), 0x10);
    EXPECT_EQ(at(11), editor.findChild<QSpinBox *>("UpDown_Gain")->value());
    EXPECT_EQ(at(11), 61);
    // The type byte is the list index plus 1, and the slope byte is the crossover code of the
    // shown entry, so the frame and the controls agree.
    EXPECT_EQ(at(15), editor.findChild<QComboBox *>("ComboBox_Type_1")->currentIndex() + 1);
    EXPECT_EQ(
        at(67), crossoverCode(editor.findChild<QComboBox *>("ComboBox_XOver1")->currentIndex()));
    EXPECT_EQ(at(14), 1);
    EXPECT_EQ(editor.findChild<QPushButton *>("BitBtn_INA")->text(), "invert");
    EXPECT_EQ(at(66), 0);

    // A file whose frame header is damaged is refused and nothing goes out.
    QFile damaged(dir.filePath("odd.LUse"));
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.seek(3);
    // Writing 0xFF over bytes 3 and 4 damages the frame header, so the load is refused.
    damaged.write("\xFF\xFF", 2);
    damaged.close();
    EXPECT_FALSE(editor.loadFile(dir.filePath("odd.LUse")));
    EXPECT_EQ(messages.said.back(), "File err!   NO LineArray File..");
    // A poll sent afterwards arrives after anything the refused load could have sent.
    const int polls = count(31);
    // BitBtn2 sends a command-31 frame. Frames reach the rig in order over one connection, so its
    // arrival shows that the refused load sent no second command-11 frame.
    editor.findChild<QPushButton *>("BitBtn2")->click();
    ASSERT_TRUE(spinUntil([&] { return count(31) > polls; }));
    EXPECT_EQ(count(11), 1);
}

namespace {
// Overwrites bytes of a file at `offset`.
void patchFile(const QString &path, qint64 offset, const QByteArray &bytes)
{
    // The file opens ReadWrite, so the other bytes remain; the QFile closes when it goes out of
    // scope.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    f.write(bytes);
}
} // namespace

TEST_F(EditorOnRig, SavedFilesAreSealedAndADamagedOneIsAskedAbout)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("box.LUse");
    ASSERT_TRUE(editor.saveFile(name));
    QByteArray saved = fileBytes(name);
    ASSERT_EQ(saved.size(), 95);
    // Of the 95 saved bytes, the first 79 hold the frame, which carries a valid check byte.
    EXPECT_TRUE(isSealed(ByteView(reinterpret_cast<const Byte *>(saved.constData()), 79)));
    const QString question = "The check byte of " + name
        + " does not match its contents: it may be damaged. Load it anyway?";
    ASSERT_TRUE(editor.loadFile(name));
    EXPECT_EQ(messages.count(question), 0) << "a sealed file loads without a question";
    ASSERT_TRUE(spinUntil([&] { return count(11) == 1; }));

    // One payload bit flipped: delay 0 would read as 6400 steps (133.12 ms).
    patchFile(name, 12, QByteArray(1, char(saved[12] ^ 0x40)));
    EXPECT_FALSE(editor.loadFile(name));
    EXPECT_EQ(messages.count(question), 1);
    EXPECT_EQ(editor.model().processors.delay.delay(0), 0);
    const int polls = count(31);
    editor.findChild<QPushButton *>("BitBtn2")->click();
    ASSERT_TRUE(spinUntil([&] { return count(31) > polls; }));
    EXPECT_EQ(count(11), 1) << "No sends nothing";

    // A hook that returns true answers Yes, so the damaged file loads and its byte 12 of 64 is
    // sent unchanged.
    platform::setMessageHook([](platform::MessageKind, const QString &) { return true; });
    EXPECT_TRUE(editor.loadFile(name));
    ASSERT_TRUE(spinUntil([&] { return count(11) == 2; }));
    EXPECT_EQ(std::uint8_t(with(11).back().frame[12]), 64) << "Yes sends what was asked for";
}

TEST_F(EditorOnRig, LoadAndRestoreSendTheSameFittedFrame)
{
    QTemporaryDir dir;
    PresetParameter wild;
    // Every byte from 11 to 76 is set to 0xFF, so each field must be fitted before the load sends
    // it.
    for (int i = 11; i <= 76; ++i)
        wild.setByte(i, 0xFF);
    ASSERT_EQ(writeUserFile(dir.filePath("wild.LUse"), wild), 79);
    ASSERT_TRUE(editor.loadFile(dir.filePath("wild.LUse")));
    ASSERT_TRUE(spinUntil([&] { return count(11) == 1; }));
    const QByteArray loaded = with(11).back().frame;

    // The same file as a backup of cabinet 1/3 (where the editor's group writes go), restored
    // by the terminal tool.
    QFile manifest(dir.filePath("manifest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"files": [{"file": "wild.LUse", "kind": "settings", "line": 1, "id": 3,
        "from": "1/3"}]})");
    manifest.close();
    // The link is dropped and the test waits until the rig has no client, so the command-line tool
    // can connect in its place.
    window.link().disconnectLink();
    ASSERT_TRUE(spinUntil([&] { return !rig->hasClient(); }));
    // The restore sends only to a cabinet that holds something else.
    rig->installation().find(1, 3)->user->gain.setGain(0, 30);
    QProcess cli;
    cli.start(QStringLiteral(COLONNADE_CLI),
        {"restore", dir.path(), "--connect", QStringLiteral("127.0.0.1:%1").arg(rig->port())});
    // The spin waits up to 60 s for the tool to exit; exit code 0 is required, with its error
    // output shown if not.
    ASSERT_TRUE(spinUntil([&] { return cli.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    ASSERT_EQ(count(11), 2);
    // The restore's command-11 frame must equal the load's byte for byte, compared as hex for a
    // readable failure.
    EXPECT_EQ(with(11).back().frame.toHex(' ').toStdString(), loaded.toHex(' ').toStdString());
}
