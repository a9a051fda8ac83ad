// Undo and redo of edits, driven by the pointer and the keys; what counts is what the rig
// received, what it stored, what the screen shows and what SAVE writes.

#include "editor_on_rig.h"

#include "controls/fft_draw.h"
#include "edit/history_controls.h"
#include "panel/device_frame.h"
#include "support/file_bytes.h"
#include "support/history_keys.h"
#include "support/operator_input.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoView>

#include <cmath>

using namespace protocol;

namespace {

int pair(const QByteArray &f, int at)
{
    return (unsigned char)f[at] * 100 + (unsigned char)f[at + 1];
}

// What an EQ frame sets: band, frequency, gain index.
struct BandValue
{
    int band, hz, gainIndex;
    bool operator==(const BandValue &) const = default;
};
void PrintTo(const BandValue &v, std::ostream *os)
{
    *os << "band " << v.band << " " << v.hz << " Hz gain " << v.gainIndex;
}

BandValue eqCarried(const QByteArray &f)
{
    return {(unsigned char)f[11], pair(f, 13), 48 - (unsigned char)f[16]};
}

template<class Rig> struct Undo : Rig
{
    using Rig::editor;
    using Rig::panel;
    using Rig::rig;
    using Rig::with;

    rig::Cabinet &cabinet(int id) { return *rig->installation().find(1, id); }
    BandValue storedBand(int id, int band)
    {
        const EqBand &b = cabinet(id).user->eq.band(0, band);
        return {band, b.frequency, b.gainIndex};
    }
    BandValue shownBand(int band)
    {
        const QString n = QString::number(band + 1);
        return {band, Rig::template w<QLineEdit>("Edit_Freq_" + n)->text().toInt(),
            Rig::template w<QSpinBox>("UpDown_Gain_" + n)->value()};
    }
    // The panel's window in front, the editor closed.
    void showPanel()
    {
        editor.close();
        this->window.show();
        activate(&this->window);
    }
    // Frames of `command` the rig received after the first `from`.
    std::vector<LoopbackRig::Arrival> since(int command, std::size_t from)
    {
        const auto all = with(command);
        return {all.begin() + qsizetype(std::min(from, all.size())), all.end()};
    }

    // A drag of an EQ handle, then the keys: the value before the drag goes out once, then the
    // dragged one again, and nothing else.
    void dragThenUndoAndRedo()
    {
        const int band = 4;
        activate(&editor);
        const BandValue start = storedBand(3, band);
        const QPoint grab = editor.drawer().handleCentre(band);
        QTest::mousePress(editor.plot(), Qt::LeftButton, {}, grab);
        QPoint at = grab;
        for (int step = 1; step <= 4; ++step) {
            at = grab + QPoint(-12 * step, -4 * step);
            QTest::mouseMove(editor.plot(), at);
        }
        QTest::mouseRelease(editor.plot(), Qt::LeftButton, {}, at);
        const double gainDb = gainStepDb(cabinet(3).user->gain.gain(0));
        const int db
            = std::clamp(int(std::trunc(editor.drawer().mouseToDb(at.y())) - gainDb), -12, 12);
        const BandValue dragged {band,
            int(std::clamp(editor.drawer().mouseToFrequency(at.x()), 20.0, 20000.0)), db * 2 + 24};
        ASSERT_NE(dragged, start);
        ASSERT_TRUE(spinUntil(
            [&] { return storedBand(3, band) == dragged && shownBand(band) == dragged; }));
        const std::size_t afterDrag = with(CmdEQ).size();

        undoKey(&editor);
        ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, afterDrag).size() >= 1; }));
        EXPECT_TRUE(spinUntil([&] { return shownBand(band) == start; }));
        EXPECT_EQ(storedBand(3, band), start);

        redoKey(&editor);
        ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, afterDrag).size() >= 2; }));
        EXPECT_TRUE(spinUntil([&] { return shownBand(band) == dragged; }));

        // Ctrl+Y redoes too: undone and redone once more.
        undoKey(&editor);
        ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, afterDrag).size() >= 3; }));
        QTest::keyClick(&editor, Qt::Key_Y, Qt::ControlModifier);
        ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, afterDrag).size() >= 4; }));
        EXPECT_TRUE(spinUntil([&] { return storedBand(3, band) == dragged; }));

        const auto out = since(CmdEQ, afterDrag);
        ASSERT_EQ(out.size(), 4u) << "one frame per key, nothing in between";
        const BandValue expected[] = {start, dragged, start, dragged};
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(eqCarried(out[i].frame), expected[i]) << "frame " << i;
            EXPECT_EQ((unsigned char)out[i].frame[8], 3) << "to the group's highest cabinet";
        }
    }

    // Ten typed edits of different blocks, then ten undos at once: the rig gets the earlier
    // values last edit first, and the program writes them no faster than the blocks' pace.
    void tenEditsUndoneInReverse()
    {
        activate(&editor);
        for (int b = 0; b < 8; ++b)
            typeInto(Rig::template w<QLineEdit>(QStringLiteral("Edit_Gain_%1").arg(b + 1)), "3");
        typeInto(Rig::template w<QLineEdit>("Edit_XOver1"), "150");
        typeInto(Rig::template w<QLineEdit>("Edit_XOver2"), "9000");
        ASSERT_TRUE(spinUntil([&] {
            const ProcessorSet &kept = *cabinet(3).user;
            return kept.eq.band(0, 7).gainIndex == LEQSort(3)
                && kept.xover.filter(0, 0).frequency == 150
                && kept.xover.filter(0, 1).frequency == 9000;
        }));
        const ProcessorSet defaults;
        const std::size_t eqFrom = with(CmdEQ).size(), xoverFrom = with(CmdCrossover).size();
        const std::size_t writtenFrom = Rig::writes.size();
        activate(&editor);
        for (int i = 0; i < 10; ++i)
            undoKey(&editor);
        ASSERT_TRUE(spinUntil([&] {
            return since(CmdEQ, eqFrom).size() == 8 && since(CmdCrossover, xoverFrom).size() == 2;
        }));
        // Arrival order at the rig: filter 1, filter 0, bands 7 .. 0.
        std::vector<std::string> order;
        std::size_t seen = 0;
        for (const LoopbackRig::Arrival &a : rig.received()) {
            const int command = a.frame.size() > 10 ? (unsigned char)a.frame[10] : -1;
            if (command != CmdEQ && command != CmdCrossover)
                continue;
            if (++seen <= eqFrom + xoverFrom)
                continue;
            order.push_back((command == CmdEQ ? "band " : "filter ")
                + std::to_string((unsigned char)a.frame[11]));
            if (command == CmdEQ) {
                EXPECT_EQ(eqCarried(a.frame).gainIndex, defaults.eq.band(0, 0).gainIndex);
            }
        }
        // The crossover frame names its filter: 1 high pass, 0 low pass.
        const std::vector<std::string> want {"filter 0", "filter 1", "band 7", "band 6", "band 5",
            "band 4", "band 3", "band 2", "band 1", "band 0"};
        EXPECT_EQ(order, want);
        EXPECT_EQ(
            cabinet(3).user->xover.filter(0, 0).frequency, defaults.xover.filter(0, 0).frequency);
        // Spaced at the program's writes by the curve's pace.
        std::vector<qint64> stamps;
        for (std::size_t i = writtenFrom; i < Rig::writes.size(); ++i) {
            const QByteArray &f = Rig::writes[i].frame;
            if (f.size() > 10
                && ((unsigned char)f[10] == CmdEQ || (unsigned char)f[10] == CmdCrossover))
                stamps.push_back(Rig::writes[i].ns);
        }
        ASSERT_EQ(stamps.size(), 10u);
        for (std::size_t i = 1; i < stamps.size(); ++i)
            EXPECT_GE(stamps[i] - stamps[i - 1], 30'000'000LL) << "writes " << i - 1 << ", " << i;
    }

    // Band 2 of group A at -2 dB, then of group B (cabinet 0 of line 1) at +5 dB, and the
    // editor on group A again.
    void editGroupBThenOpenGroupA()
    {
        // Group A's band 2 at -2 dB, so that group B's value there (0 dB) would show if it
        // came in.
        activate(&editor);
        typeInto(Rig::template w<QLineEdit>("Edit_Gain_2"), "-2");
        ASSERT_TRUE(spinUntil([&] { return storedBand(3, 1).gainIndex == LEQSort(-2); }));
        // Cabinet 0 of line 1 into group B; the editor follows it there.
        QComboBox *groups = panel.frame(1, 0)->groupList();
        groups->setCurrentIndex(2);
        emit groups->activated(2);
        ASSERT_TRUE(spinUntil([&] { return cabinet(0).group == 2; }));
        activate(&editor);
        typeInto(Rig::template w<QLineEdit>("Edit_Gain_2"), "5");
        ASSERT_TRUE(spinUntil([&] { return storedBand(0, 1).gainIndex == LEQSort(5); }));

        panel.OpenDeviceEditor(1, 2); // group A again
        ASSERT_TRUE(spinUntil(
            [&] { return Rig::template w<QLineEdit>("Edit_Gain_2")->text() == "-2.0dB"; }));
    }

    // Undone and redone, another group's edit says what it did and where: in the status line
    // and as a notice in the editor, which shows group A. The history window marks that step as
    // another group's, drawn in grey where the editor's own steps are black.
    void anotherGroupsStepIsNamed()
    {
        TLineArrayEditor &window = this->window;
        TLine_Array &open = editor;
        editGroupBThenOpenGroupA();
        EXPECT_TRUE(editor.notice().isEmpty());
        const auto statusAction
            = [&] { return window.findChild<QLabel *>("statusAction")->text(); };
        activate(&editor);
        const std::size_t from = with(CmdEQ).size();
        undoKey(&editor);
        ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, from).size() == 1; }));
        const QString undone = "Undone: Group B line 1: EQ 2 gain +5.0 dB -> +0.0 dB";
        EXPECT_EQ(editor.notice(), undone);
        EXPECT_TRUE(open.findChild<QLabel *>("lblNotice")->isVisible());
        EXPECT_TRUE(statusAction().startsWith(undone + " ")) << statusAction().toStdString();

        // Another group's step, not the one shown: grey, where an own step would be black.
        QTest::mouseClick(Rig::template w<QPushButton>("btnHistory"), Qt::LeftButton);
        QUndoView *view = panel.historyControls().view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        ASSERT_EQ(view->model()->rowCount(), 2);
        const auto darkest = [view] {
            const QImage image = view->viewport()->grab().toImage();
            const QRect row = view->visualRect(view->model()->index(1, 0)) & image.rect();
            int least = 255;
            for (int y = row.top(); y <= row.bottom(); ++y)
                for (int x = row.left(); x <= row.right(); ++x)
                    least = std::min(least, qGray(image.pixel(x, y)));
            return least;
        };
        EXPECT_GE(darkest(), 0x60) << "another group's step is grey";
        panel.history().setHome(&editor, {1, 0, 2}); // as when the editor shows group B
        EXPECT_LT(darkest(), 0x40) << "the open editor's own step is black";
        panel.history().setHome(&editor, editor.address());

        activate(&editor);
        redoKey(&editor);
        ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, from).size() == 2; }));
        const QString redone = "Redone: Group B line 1: EQ 2 gain +0.0 dB -> +5.0 dB";
        EXPECT_EQ(editor.notice(), redone);
        EXPECT_TRUE(statusAction().startsWith(redone + " ")) << statusAction().toStdString();
        EXPECT_EQ(Rig::template w<QLineEdit>("Edit_Gain_2")->text(), "-2.0dB")
            << "the editor still shows group A";
    }
};

using UndoOnRig = Undo<EditorOnRig>;
using UndoOnSlowRig = Undo<EditorOnSlowRig>;

TEST_F(UndoOnRig, DragOfAnEqHandleUndoneAndRedoneByKeys)
{
    dragThenUndoAndRedo();
}

TEST_F(UndoOnSlowRig, DragOfAnEqHandleUndoneAndRedoneByKeys)
{
    dragThenUndoAndRedo();
}

TEST_F(UndoOnRig, TenEditsUndoneInReverseOrderAtTheirPace)
{
    tenEditsUndoneInReverse();
}

TEST_F(UndoOnSlowRig, TenEditsUndoneInReverseOrderAtTheirPace)
{
    tenEditsUndoneInReverse();
}

// Two values typed into one field are two steps: one undo brings back the first one, at the
// cabinet and on the screen.
TEST_F(UndoOnRig, TwoValuesTypedIntoOneFieldAreTwoSteps)
{
    activate(&editor);
    QLineEdit *gain = w<QLineEdit>("Edit_Gain_3");
    typeInto(gain, "3");
    ASSERT_TRUE(spinUntil([&] { return storedBand(3, 2).gainIndex == LEQSort(3); }));
    typeInto(gain, "6");
    ASSERT_TRUE(spinUntil([&] { return storedBand(3, 2).gainIndex == LEQSort(6); }));

    const std::size_t from = with(CmdEQ).size();
    undoKey(&editor);
    ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, from).size() == 1; }));
    EXPECT_EQ(eqCarried(since(CmdEQ, from).front().frame).gainIndex, LEQSort(3));
    EXPECT_TRUE(spinUntil([&] { return storedBand(3, 2).gainIndex == LEQSort(3); }));
    EXPECT_TRUE(spinUntil([&] { return gain->text() == "3.0dB"; })) << gain->text().toStdString();
    EXPECT_EQ(historyLines(panel.historyControls().view()),
        (QStringList {"Connect: settings read again, earlier steps cannot be undone",
            "Group A line 1: EQ 3 gain +3.0 dB", "Group A line 1: EQ 3 gain +6.0 dB"}));
}

// An edit of group B undone while the editor shows group A goes to group B's cabinet and
// leaves the editor's controls alone; the history names the group.
TEST_F(UndoOnRig, UndoOfAnotherGroupsEditGoesToThatGroup)
{
    editGroupBThenOpenGroupA();
    int echoesOfB = 0;
    QObject::connect(&window.link(), &ControlCentreLink::frameReceived, [&](const QByteArray &f) {
        echoesOfB += f.size() > 10 && (unsigned char)f[10] == CmdEQ && f[8] == 0;
    });
    activate(&editor);
    const std::size_t from = with(CmdEQ).size();
    undoKey(&editor);
    ASSERT_TRUE(spinUntil([&] { return since(CmdEQ, from).size() == 1; }));
    const QByteArray undone = since(CmdEQ, from).front().frame;
    EXPECT_EQ((unsigned char)undone[7], 0x10);
    EXPECT_EQ((unsigned char)undone[8], 0) << "group B's cabinet";
    EXPECT_EQ(eqCarried(undone), (BandValue {1, storedBand(3, 1).hz, 24}));
    EXPECT_TRUE(spinUntil([&] { return storedBand(0, 1).gainIndex == 24; }));
    // Its echo lands nowhere in the editor, which still shows group A.
    ASSERT_TRUE(spinUntil([&] { return echoesOfB >= 1; }));
    EXPECT_EQ(w<QLineEdit>("Edit_Gain_2")->text(), "-2.0dB");
    EXPECT_EQ(storedBand(3, 1).gainIndex, LEQSort(-2));
    EXPECT_EQ(editor.address().group, 1);

    const QStringList lines = historyLines(panel.historyControls().view());
    EXPECT_EQ(lines,
        (QStringList {"Group assignment: earlier steps cannot be undone",
            "Group B line 1: EQ 2 gain +5.0 dB"}));
}

TEST_F(UndoOnRig, AnotherGroupsStepSaysWhatItDidAndWhere)
{
    anotherGroupsStepIsNamed();
}

TEST_F(UndoOnSlowRig, AnotherGroupsStepSaysWhatItDidAndWhere)
{
    anotherGroupsStepIsNamed();
}

// A line mute undone gives every cabinet back its own mute, one frame each where it differs.
TEST_F(UndoOnRig, LineMuteUndoneRestoresMixedMutes)
{
    QTest::mouseClick(panel.frame(1, 1)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return cabinet(1).user->cabinetMute.mute() == 0; }));
    QTest::mouseClick(panel.lineMuteButton(1), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return count(CmdLineMute) == 1; }));
    for (int f = 0; f < 4; ++f)
        ASSERT_TRUE(spinUntil([&] { return cabinet(f).user->cabinetMute.mute() == 0; }));

    const std::size_t from = with(CmdPanelMute).size();
    showPanel();
    undoKey(&window);
    ASSERT_TRUE(spinUntil([&] { return since(CmdPanelMute, from).size() == 3; }));
    std::vector<int> devices;
    for (const auto &a : since(CmdPanelMute, from)) {
        devices.push_back((unsigned char)a.frame[8]);
        EXPECT_EQ((unsigned char)a.frame[11], 1) << "sound on again";
    }
    EXPECT_EQ(devices, (std::vector<int> {0, 2, 3}));
    for (int f : {0, 2, 3})
        EXPECT_TRUE(spinUntil([&] { return cabinet(f).user->cabinetMute.mute() == 1; }));
    EXPECT_EQ(cabinet(1).user->cabinetMute.mute(), 0);
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(panel.frame(1, f)->muteAudioOn(), f == 1 ? 0 : 1) << "cabinet " << f;
    EXPECT_FALSE(panel.lineMuteButton(1)->property("muted").toBool());

    redoKey(&window);
    ASSERT_TRUE(spinUntil([&] { return count(CmdLineMute) == 2; }));
    EXPECT_EQ((unsigned char)with(CmdLineMute).back().frame[11], 0);
    for (int f = 0; f < 4; ++f)
        EXPECT_TRUE(spinUntil([&] { return cabinet(f).user->cabinetMute.mute() == 0; }));
}

// A group assignment cannot be undone, nor anything before it; the history says why.
TEST_F(UndoOnRig, GroupAssignmentIsABarrier)
{
    activate(&editor);
    QTest::mouseClick(w<QPushButton>("BitBtn_INA"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return cabinet(3).user->invert.polarity(0) == 1; }));
    auto *undo = editor.findChild<QAction *>("actUndo");
    ASSERT_TRUE(undo);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btnUndo")->isEnabled());

    QComboBox *groups = panel.frame(1, 0)->groupList();
    groups->setCurrentIndex(2);
    emit groups->activated(2);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(w<QPushButton>("btnUndo")->isEnabled());
    QTest::mouseClick(w<QPushButton>("btnHistory"), Qt::LeftButton);
    QUndoView *view = panel.historyControls().view();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(historyLines(view), QStringList {"Group assignment: earlier steps cannot be undone"});
}

// The history lists the steps by what they changed and where, the panel's own ones included.
TEST_F(UndoOnRig, HistoryShowsTheNamedSteps)
{
    activate(&editor);
    typeInto(w<QLineEdit>("Edit_Gain_3"), "2");
    QTest::mouseClick(w<QPushButton>("BitBtn_INA"), Qt::LeftButton);
    QTest::mouseClick(w<QPushButton>("xbuttx_GMute"), Qt::LeftButton);
    panel.setContext(1, 1);
    panel.rename("Front fill");
    QTest::mouseClick(w<QPushButton>("btnHistory"), Qt::LeftButton);
    QUndoView *view = panel.historyControls().view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    EXPECT_EQ(historyLines(view),
        (QStringList {"Connect: settings read again, earlier steps cannot be undone",
            "Group A line 1: EQ 3 gain +2.0 dB", "Group A line 1: polarity invert",
            "Group A line 1: mute on", "Line 1 cabinet 1: name \"Front fill\""}));
    // Undone, the rename goes back to the name before, at the cabinet and on the panel.
    showPanel();
    undoKey(&window);
    ASSERT_TRUE(spinUntil([&] { return cabinet(1).name == "Main L 5"; }));
    EXPECT_EQ(panel.model().device(1, 1).name, "Main L 5");
}

// Offline an undo changes the stored settings as an offline edit does: the editor shows them
// and SAVE writes them; another group's undo changes that group's settings only.
struct UndoOffline : ::testing::Test
{
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    TLine_Array &editor = *panel.editorWindow();
    QTemporaryDir dir;

    void assign(int device, int group)
    {
        QComboBox *groups = panel.frame(1, device)->groupList();
        groups->setCurrentIndex(group);
        emit groups->activated(group);
    }
    QLineEdit *gainEdit(int band)
    {
        return editor.findChild<QLineEdit *>(QStringLiteral("Edit_Gain_%1").arg(band + 1));
    }
    QByteArray saved(const QString &name)
    {
        EXPECT_TRUE(editor.saveFile(dir.filePath(name)));
        return fileBytes(dir.filePath(name));
    }
};

TEST_F(UndoOffline, UndoChangesTheStoredSettings)
{
    panel.chooseColumn(1);
    panel.lineMenu(4);
    assign(0, 2);
    assign(2, 1);
    panel.OpenDeviceEditor(1, 2);
    activate(&editor);
    const QByteArray before = saved("before.LUse");
    typeInto(gainEdit(3), "6");
    EXPECT_EQ(gainEdit(3)->text(), "6.0dB");
    const QByteArray edited = saved("edited.LUse");
    EXPECT_NE(edited, before);

    undoKey(&editor);
    EXPECT_EQ(gainEdit(3)->text(), "0.0dB");
    EXPECT_EQ(saved("undone.LUse"), before);
    redoKey(&editor);
    EXPECT_EQ(gainEdit(3)->text(), "6.0dB");
    EXPECT_EQ(saved("redone.LUse"), edited);

    // Group B edited, then undone from group A: group B's settings go back, A's stay.
    panel.OpenDeviceEditor(1, 0);
    activate(&editor);
    typeInto(gainEdit(5), "-4");
    panel.OpenDeviceEditor(1, 2);
    activate(&editor);
    undoKey(&editor);
    EXPECT_EQ(gainEdit(3)->text(), "6.0dB");
    EXPECT_EQ(gainEdit(5)->text(), "0.0dB");
    panel.OpenDeviceEditor(1, 0);
    EXPECT_EQ(gainEdit(5)->text(), "0.0dB") << "group B's stored settings";
}

} // namespace
