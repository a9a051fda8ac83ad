#include "app/home_page.h"
#include "app/main_window.h"
#include "controls/picture_panels.h"
#include "editor/line_array_editor.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "rig/rig_server.h"
#include "support/file_bytes.h"
#include "support/full_disk.h"
#include "support/heap.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0), kLime(0, 255, 0), kRed(Qt::red);

struct Panel : ::testing::Test
{
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();

    // On a page wide and high enough for the designed places of the columns.
    Panel()
    {
        window.resize(1600, 1200);
        window.show();
        QApplication::processEvents();
    }

    void addFrames(int line, int n)
    {
        panel.chooseColumn(line);
        panel.lineMenu(n);
    }
};

} // namespace

TEST_F(Panel, Geometry)
{
    QWidget *col3 = panel.columnPanel(3);
    ASSERT_TRUE(col3);
    EXPECT_EQ(col3->objectName(), "AccessPointxPanle3");
    // The column runs down the whole page, 10 pixels clear of its top and bottom.
    EXPECT_EQ(col3->geometry(), QRect(800, 10, 328, panel.height() - 20));
    EXPECT_EQ(panel.column(3)->property("tag").toInt(), 0x30);
    EXPECT_EQ(panel.column(3)->objectName(), "AccessPointx3");
    EXPECT_EQ(panel.lineLetter(3)->text(), "C");
    EXPECT_EQ(panel.lineLetter(3)->geometry(), QRect(253, 18, 70, 20));
    EXPECT_EQ(panel.lineMuteButton(3)->geometry(), QRect(175, 4, 69, 33));
    EXPECT_FALSE(panel.lineMuteButton(3)->isEnabled());
    EXPECT_EQ(panel.columnPanel(1)->x(), 100);

    addFrames(2, 12);
    EXPECT_EQ(panel.frame(2, 0)->geometry(), QRect(3, 940, 297, 90));
    EXPECT_EQ(panel.frame(2, 11)->geometry(), QRect(3, 5, 297, 90));
    EXPECT_EQ(panel.frame(2, 11)->objectName(), "FrameNum11");
    EXPECT_EQ(panel.columnScroll(2), 0) << "810 - 81 x 11 is clamped at the top";
    EXPECT_TRUE(panel.lineMuteButton(2)->isEnabled());
    EXPECT_EQ(panel.headerLabel(2, 3)->text(), "Next Device Here ");
    EXPECT_EQ(panel.headerLabel(1, 3)->text(), "  ");
    EXPECT_EQ(panel.frame(2, 4)->findChild<QLabel *>("Label_Num")->text(), "5");
}

TEST_F(Panel, LineMenuStopsAtTwelve)
{
    addFrames(1, 9);
    addFrames(1, 1);
    ASSERT_EQ(panel.model().line(1).count, 10);
    addFrames(1, 9);
    EXPECT_EQ(panel.model().line(1).count, 12);
    EXPECT_EQ(messages.count("MAX Client!"), 7);
}

TEST_F(Panel, RemoveDeviceRemovesTheLastFrame)
{
    addFrames(4, 5);
    panel.setContext(4, 1);
    panel.removeDevice();
    EXPECT_EQ(panel.model().line(4).count, 4);
    EXPECT_TRUE(panel.frame(4, 1));
    EXPECT_FALSE(panel.frame(4, 4));
    panel.removeAllDevices();
    EXPECT_EQ(panel.model().line(4).count, 0);
    EXPECT_FALSE(panel.lineMuteButton(4)->isEnabled());
    // Adding again starts at position 0 with the slot's old record.
    panel.model().device(4, 0).name = " kept";
    panel.addDevice();
    EXPECT_EQ(panel.frame(4, 0)->y(), 940);
    EXPECT_EQ(panel.model().device(4, 0).name, " kept");
}

// Every frame shows the one shared face picture of its kind: a full panel, laid out and painted,
// holds little more than its controls (a picture of its own per frame took about 1 MiB each).
TEST_F(Panel, FullPanelSharesItsFacePictures)
{
    window.grab();
    const std::size_t empty = heapInUse();
    for (int line = 1; line <= 4; ++line)
        addFrames(line, 12);
    QApplication::processEvents();
    window.grab();
    const double perFrameKiB = double(heapInUse() - empty) / 48 / 1024;
    EXPECT_LT(perFrameKiB, 256) << "heap per cabinet frame";
}

TEST(Rename, KeyFilter)
{
    TRename dialog("Line-");
    auto *edit = dialog.findChild<QLineEdit *>("RichEdit1");
    ASSERT_TRUE(edit);
    edit->clear();
    QTest::keyClicks(edit, "Top_box.2 a-b");
    EXPECT_EQ(edit->text(), "Topbox2 a-b");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "Topbox2 a-b") << "Backspace is swallowed";
    QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClick(edit, Qt::Key_Delete);
    EXPECT_EQ(edit->text(), "Topbox2 a-") << "keys that type nothing still work";
    edit->setText("");
    QTest::keyClicks(edit, "ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(edit->text(), "ABCDEFGHIJKLMNOP");
}

TEST_F(Panel, SaveLoadRoundTripWithLineTwoAbsent)
{
    QTemporaryDir dir;
    addFrames(1, 3);
    addFrames(3, 2);
    addFrames(4, 1);
    panel.model().device(1, 1).name = " Main 2";
    panel.model().device(1, 1).version = " LAC-1 1.19";
    panel.model().device(1, 1).group = 4;
    panel.model().device(3, 0).audioOn = 0;
    panel.model().kind(3, 1) = 2;
    window.homePage().names[2] = "Stage";
    panel.ClearAllLines(); // start from nothing but lines 1, 3, 4
    for (int n : {1, 3, 4})
        panel.NewLine(n);
    panel.model().line(1).count = 0;
    addFrames(1, 3);
    addFrames(3, 2);
    addFrames(4, 1);

    const QString workingDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    panel.SavePanelToCurrentFile();
    QDir::setCurrent(workingDir);
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << "Save before Save as writes nothing";
    EXPECT_TRUE(panel.panelFile().isEmpty());
    ASSERT_TRUE(panel.saveAs(dir.filePath("show")));
    EXPECT_EQ(QFileInfo(dir.filePath("show.LPan")).size(), 3015);

    // Forget everything the file holds, then load it back.
    panel.ClearAllLines();
    panel.model() = PanelModel();
    panel.NewLine(2);
    window.homePage().names[2] = "";
    ASSERT_TRUE(panel.load(dir.filePath("show.LPan")));
    EXPECT_FALSE(panel.columnPanel(2));
    ASSERT_TRUE(panel.columnPanel(3));
    EXPECT_EQ(panel.columnPanel(3)->x(), 800);
    EXPECT_EQ(panel.model().line(1).count, 3);
    EXPECT_EQ(panel.model().line(3).count, 2);
    EXPECT_EQ(panel.model().line(4).count, 1);
    EXPECT_EQ(panel.frame(1, 1)->nameLabel()->text(), " Main 2");
    EXPECT_EQ(panel.frame(1, 1)->groupList()->currentIndex(), 4);
    EXPECT_EQ(panel.frame(3, 0)->muteAudioOn(), 0) << "a stored muted cabinet shows a red Mute";
    EXPECT_EQ(panel.model().kind(3, 1), 2);
    EXPECT_EQ(window.homePage().names[2], "Stage");
    EXPECT_EQ(panel.panelFile(), dir.filePath("show.LPan"));

    // A file that is not a panel file changes nothing.
    QFile bad(dir.filePath("bad.LPan"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(3015, 'x'));
    bad.close();
    EXPECT_FALSE(panel.load(dir.filePath("bad.LPan")));
    EXPECT_EQ(messages.count("File ERRO"), 1);
    EXPECT_EQ(panel.model().line(1).count, 3);
    EXPECT_TRUE(panel.frame(1, 2));
    EXPECT_FALSE(panel.columnPanel(2));

    // A save that cannot be written says so and keeps the known file.
    EXPECT_FALSE(panel.saveAs(dir.filePath("no/such/folder/x")));
    EXPECT_EQ(messages.count("Sorry Save err!"), 1);
    EXPECT_EQ(panel.panelFile(), dir.filePath("show.LPan"));
}

// Before any port is chosen on the home page, each slot's list index is 100.
TEST_F(Panel, FreshPanelFileMarksNoPortChosen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(panel.saveAs(dir.filePath("fresh")));
    const QByteArray bytes = fileBytes(dir.filePath("fresh.LPan"));
    ASSERT_EQ(bytes.size(), 3015);
    for (int offset : {1240, 1272, 1304, 1336, 1368})
        EXPECT_EQ((unsigned char)bytes[offset], 100) << offset;
    EXPECT_EQ((unsigned char)bytes[1369], 0);
}

TEST_F(Panel, PanelFileWithAbsurdCounts)
{
    QTemporaryDir dir;
    protocol::Load_AllParameter image;
    for (int k = 0; k < 4; ++k) {
        image.setLineExists(k, k + 1);
        image.setCount(k, k == 2 ? 4 : 255);
    }
    image.setKind(1, 0, 255);
    image.setKind(1, 1, 2);
    image.setGroup(1, 0, 200);
    image.setGroup(1, 1, 15);
    image.setGroup(1, 2, 16);
    ASSERT_EQ(protocol::writePanelFile(dir.filePath("many"), image), 3000);
    ASSERT_TRUE(panel.load(dir.filePath("many.LPan")));
    EXPECT_EQ(messages.count("MAX Client!"), 3) << "one per line that had too many";
    for (int n : {1, 2, 4}) {
        EXPECT_EQ(panel.model().line(n).count, 12) << n;
        EXPECT_TRUE(panel.frame(n, 11)) << n;
        EXPECT_FALSE(panel.frame(n, 12)) << n;
    }
    EXPECT_EQ(panel.model().line(3).count, 4);
    EXPECT_EQ(panel.model().kind(1, 0), 0);
    EXPECT_EQ(panel.model().kind(1, 1), 2);
    EXPECT_EQ(panel.frame(1, 0)->groupList()->currentIndex(), 0);
    EXPECT_EQ(panel.frame(1, 1)->groupList()->currentIndex(), 15);
    EXPECT_EQ(panel.frame(1, 2)->groupList()->currentIndex(), 0);
}

TEST_F(Panel, SaveOnAFullDiskSaysSoAndKeepsTheFile)
{
    FullDisk disk;
    addFrames(1, 3);
    ASSERT_TRUE(panel.saveAs(disk.filePath("show")));
    const QString file = disk.filePath("show.LPan");
    const QByteArray before = fileBytes(file);
    ASSERT_FALSE(before.isEmpty());
    addFrames(2, 5);
    disk.fill();
    panel.SavePanelToCurrentFile();
    EXPECT_EQ(messages.count("Sorry Save err!"), 1);
    EXPECT_EQ(fileBytes(file), before);
    EXPECT_EQ(disk.files(), QStringList {"show.LPan"});
}

// --- against the rig ------------------------------------------------------------------------

namespace {

struct PanelOnRig : Panel
{
    LoopbackRig rig;

    void connectRig(rig::Installation in = rig::Installation::demo())
    {
        ASSERT_TRUE(rig.start(std::move(in)));
        window.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return panel.model().device(3, 2).online; }));
        spinFor(100);
    }
    std::vector<QByteArray> sent(int command) const
    {
        std::vector<QByteArray> out;
        for (const LoopbackRig::Arrival &a : rig.with(command))
            out.push_back(a.frame);
        return out;
    }
};

} // namespace

TEST_F(PanelOnRig, EnumerationFillsTheFrames)
{
    addFrames(1, 3);
    addFrames(2, 6);
    addFrames(3, 4);
    connectRig();
    TTFrame_Line *bottom = panel.frame(1, 0);
    EXPECT_EQ(bottom->nameLabel()->text(), " Main L bottom");
    EXPECT_EQ(bottom->versionLabel()->text(), " LAC-1 1.19");
    EXPECT_EQ(bottom->groupList()->currentIndex(), 1);
    EXPECT_EQ(bottom->face()->barColor(), QColor(255, 255, 0)) << "group A is yellow";
    EXPECT_EQ(panel.model().firmware(2, 4), "118");
    EXPECT_EQ(panel.frame(2, 4)->groupList()->currentIndex(), 0);
    EXPECT_EQ(panel.lineLetter(1)->styleSheet().contains("#00ff00"), true);
    // Line 1 has three frames, but the rig has cabinets up to position 5 on it.
    EXPECT_EQ(panel.headerLabel(1, 0)->text(), "There Should have total 6 PCS!");
    EXPECT_EQ(panel.headerLabel(2, 0)->text(), " ");
    // Beside the warning, what to do about it; none on a line that agrees.
    const auto hint = [&](int line) {
        for (QLabel *l : panel.findChildren<QLabel *>("countHint"))
            if (l->isVisibleTo(&panel)
                && l->parentWidget()->objectName() == QStringLiteral("TGroupBox%1").arg(line))
                return l->text();
        return QString();
    };
    EXPECT_EQ(hint(1), "Lay the line out offline, or LOAD its panel file");
    EXPECT_EQ(hint(2), "");
    // The bad-ROM cabinet 1/5 has no frame; 2/x are fine.
    EXPECT_TRUE(panel.frame(2, 0)->muteButton()->isEnabled());
}

TEST_F(PanelOnRig, SilentCabinetTurnsSilverAndDisabled)
{
    addFrames(3, 4);
    panel.setOnlineCheckInterval(60);
    connectRig();
    TTFrame_Line *silent = panel.frame(3, 3);
    ASSERT_TRUE(spinUntil([&] { return silent->face()->barColor() == kSilver; }));
    EXPECT_FALSE(silent->groupList()->isEnabled());
    EXPECT_EQ(silent->lamp(TTFrame_Line::StatusLamp), kSilver);
    EXPECT_EQ(panel.model().device(3, 3).group, 0);
    EXPECT_TRUE(panel.frame(3, 2)->groupList()->isEnabled());
    EXPECT_FALSE(sent(36).empty());
}

TEST_F(PanelOnRig, RenameSendsTheNameToTheCabinet)
{
    addFrames(1, 2);
    connectRig();
    panel.setContext(1, 1);
    panel.rename("Flown left");
    ASSERT_TRUE(spinUntil([&] { return !sent(29).empty(); }));
    const QByteArray f = sent(29).back();
    ASSERT_EQ(f.size(), 30);
    EXPECT_EQ((unsigned char)f[7], 0x10);
    EXPECT_EQ((unsigned char)f[8], 1);
    EXPECT_EQ(f.mid(11, 16), QByteArray("Flown left").leftJustified(16, '\0'))
        << "the typed name, without the leading space of a reported one";
    EXPECT_EQ((unsigned char)f[27], 1) << "cabinet 1/1 is in group A";
    EXPECT_EQ(rig->installation().find(1, 1)->name, "Flown left");
    EXPECT_EQ(panel.frame(1, 1)->nameLabel()->text(), "Flown left");
}

namespace {

// Collects the lines written to the program's trace category while it lives.
struct TraceLines
{
    static inline QStringList lines;
    QtMessageHandler previous;
    TraceLines()
    {
        lines.clear();
        QLoggingCategory::setFilterRules("colonnade.trace.debug=true");
        previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &c, const QString &text) {
                if (QByteArray(c.category) == "colonnade.trace")
                    lines << text;
            });
    }
    ~TraceLines()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules("");
    }
};

} // namespace

// At the shipped pace: a check goes out every 6 s and is judged 3 s after each. A cabinet
// that keeps quiet through one check is shown absent; when it answers again it is whole.
TEST_F(PanelOnRig, OnlineCheckCadenceAndACabinetThatComesBack)
{
    TraceLines trace;
    addFrames(3, 4);
    EXPECT_EQ(panel.onlineCheckInterval(), 3000) << "a tick every 3 s: a check every 6 s";
    constexpr int kTick = 500; // the same cadence, faster
    panel.setOnlineCheckInterval(kTick);
    connectRig(); // the enumeration reply starts the check
    rig::Cabinet *back = rig->installation().find(3, 1); // group C
    back->silent = true;
    TTFrame_Line *f = panel.frame(3, 1);
    const QColor groupC(0x80, 0, 0);
    ASSERT_EQ(f->face()->barColor(), groupC);

    ASSERT_TRUE(spinUntil([&] { return rig.count(36) == 1; }, 20000));
    ASSERT_TRUE(spinUntil([&] { return f->face()->barColor() == kSilver; }, 20000));
    const qint64 judged = rig.elapsed();
    EXPECT_GE(judged - rig.with(36)[0].ms, kTick * 5 / 6) << "judged a tick after the send";
    EXPECT_EQ(rig.count(36), 1) << "judged before the next send";
    EXPECT_FALSE(f->groupList()->isEnabled());
    EXPECT_FALSE(f->muteButton()->isEnabled());
    EXPECT_EQ(f->lamp(TTFrame_Line::StatusLamp), kSilver);
    EXPECT_EQ(panel.model().device(3, 1).group, 0);

    back->silent = false;
    ASSERT_TRUE(spinUntil([&] { return rig.count(36) == 2; }, 20000));
    EXPECT_GE(rig.with(36)[1].ms - rig.with(36)[0].ms, 2 * kTick * 5 / 6)
        << "one send every two ticks";
    ASSERT_TRUE(spinUntil([&] { return f->face()->barColor() == groupC; }, 20000));
    EXPECT_EQ(f->groupList()->currentIndex(), 3);
    EXPECT_EQ(panel.model().device(3, 1).group, 3) << "from the cabinet's reply";
    EXPECT_TRUE(f->groupList()->isEnabled());
    EXPECT_TRUE(f->muteButton()->isEnabled());
    EXPECT_EQ(f->lamp(TTFrame_Line::StatusLamp), kLime);
    bool asked = false; // the status request that brought the group back
    for (const QByteArray &poll : sent(31))
        asked |= (unsigned char)poll[11] == 0x30 && (unsigned char)poll[12] == 1;
    EXPECT_TRUE(asked);

    // The next judgement keeps it whole; the cabinet that never answers stays absent.
    // The send after the next judgement shows that judgement has been made.
    ASSERT_TRUE(spinUntil([&] { return rig.count(36) == 3; }, 20000));
    EXPECT_EQ(f->face()->barColor(), groupC);
    EXPECT_TRUE(f->groupList()->isEnabled());
    EXPECT_EQ(panel.frame(3, 3)->face()->barColor(), kSilver);

    panel.OpenDeviceEditor(3, 1);
    EXPECT_EQ(messages.count("Please Select Group! "), 0);
    EXPECT_TRUE(panel.editorWindow()->isVisible());
    EXPECT_TRUE(trace.lines.contains("receive lineNum : 3   machindex is :  1"));
}

TEST_F(PanelOnRig, StatusReplyShowsTemperature)
{
    // Only the poll sent here, none of the polls in turn.
    panel.setWatchEveryCabinet(false);
    const auto restore = qScopeGuard([&] { panel.setWatchEveryCabinet(true); });
    addFrames(1, 2);
    connectRig();
    // Enumeration replies carry no temperature.
    for (int p : {0, 1})
        EXPECT_EQ(panel.frame(1, p)->temperatureLabel()->text(), "--") << p;
    panel.editor().pollLineAddress = 0x10;
    panel.editor().pollDeviceId = 0;
    panel.editor().SendPoll();
    ASSERT_TRUE(spinUntil([&] { return panel.frame(1, 0)->temperatureLabel()->text() == "40"; }));
    // The unit follows the temperature, on its row.
    const QRect temp = panel.frame(1, 0)->temperatureLabel()->geometry();
    const auto &captions = panel.frame(1, 0)->face()->captions();
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [&](const auto &c) {
        return c.text == "C" && c.rect.left() > temp.left() && c.rect.top() < temp.bottom()
            && c.rect.bottom() > temp.top();
    }));
    EXPECT_EQ(panel.frame(1, 0)->lamp(TTFrame_Line::StatusLamp), kLime);
    EXPECT_EQ(panel.frame(1, 1)->temperatureLabel()->text(), "--") << "never polled";
}

TEST_F(PanelOnRig, DeviceAndLineMute)
{
    addFrames(2, 6);
    connectRig();
    TTFrame_Line *f = panel.frame(2, 1);
    QTest::mouseClick(f->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !sent(30).empty(); }));
    const QByteArray mute = sent(30).back();
    EXPECT_EQ((unsigned char)mute[7], 0x20);
    EXPECT_EQ((unsigned char)mute[8], 1);
    EXPECT_EQ((unsigned char)mute[11], 0);
    EXPECT_EQ((unsigned char)mute[12], 2) << "group B";
    EXPECT_EQ(f->muteAudioOn(), 0);
    EXPECT_EQ(panel.model().device(2, 1).audioOn, 0);

    QTest::mouseClick(panel.lineMuteButton(2), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !sent(37).empty(); }));
    const QByteArray line = sent(37).back();
    EXPECT_EQ((unsigned char)line[11], 0);
    EXPECT_EQ((unsigned char)line[12], 1);
    EXPECT_EQ((unsigned char)line[7], 0x20);
    EXPECT_EQ((unsigned char)line[8], 5) << "addressed to the last device handled";
    EXPECT_TRUE(panel.lineMuteButton(2)->property("muted").toBool());
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(panel.frame(2, p)->muteAudioOn(), 0) << p;
    EXPECT_EQ(sent(30).size(), 1u) << "a line mute sends no single mutes";
}

// The frame object last held cabinet 1/0; a line without an online cabinet must not send
// that address a line mute.
TEST_F(PanelOnRig, LineMuteOnAnAllOfflineLineSendsNothing)
{
    addFrames(1, 2);
    addFrames(4, 3); // the rig has no cabinet on line 4
    connectRig();
    QTest::mouseClick(panel.frame(1, 0)->muteButton(), Qt::LeftButton);
    QTest::mouseClick(panel.frame(1, 0)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sent(30).size() == 2; }));
    panel.lineMute(4);
    // A frame sent afterwards marks how far the rig has read.
    QTest::mouseClick(panel.frame(1, 1)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sent(30).size() == 3; }));
    EXPECT_TRUE(sent(37).empty());
    EXPECT_EQ(rig->installation().find(1, 0)->user->cabinetMute.mute(), 1);
    EXPECT_EQ(rig->installation().find(1, 2)->user->cabinetMute.mute(), 1);
    EXPECT_EQ(panel.frame(1, 0)->muteAudioOn(), 1);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(panel.model().device(4, p).audioOn, 1) << p;
}

// Line mutes have no echo: with every cabinet of the line gone quiet the line's Mute is
// disabled and sends nothing, and it comes back with the cabinets at the online check.
TEST_F(PanelOnRig, LineMuteFollowsTheOnlineCheck)
{
    addFrames(1, 1);
    addFrames(3, 3);
    panel.setOnlineCheckInterval(1000);
    connectRig();
    QPushButton *mute = panel.lineMuteButton(3);
    ASSERT_TRUE(spinUntil([&] { return mute->isEnabled(); }));
    for (int p = 0; p < 3; ++p)
        rig->installation().find(3, p)->silent = true;
    ASSERT_TRUE(spinUntil([&] { return !mute->isEnabled(); }, 20000));

    QTest::mouseClick(mute, Qt::LeftButton);
    panel.lineMute(3); // as a release on the button would
    QTest::mouseClick(panel.frame(1, 0)->muteButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sent(30).size() == 1; })) << "how far the rig has read";
    EXPECT_TRUE(sent(37).empty());
    EXPECT_FALSE(mute->property("muted").toBool());
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(panel.model().device(3, p).audioOn, 1) << p;

    for (int p = 0; p < 3; ++p)
        rig->installation().find(3, p)->silent = false;
    ASSERT_TRUE(spinUntil([&] { return mute->isEnabled(); }, 20000));
    EXPECT_FALSE(mute->property("muted").toBool()) << "the cabinets came back playing";
    QTest::mouseClick(mute, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sent(37).size() == 1; }));
    EXPECT_EQ((unsigned char)sent(37).back()[7], 0x30);
    EXPECT_EQ((unsigned char)sent(37).back()[11], 0);
    EXPECT_EQ(rig->installation().find(3, 0)->user->cabinetMute.mute(), 0);
}

// A panel file loaded while connected gives the layout; the panel asks at once who answers,
// so lamps, versions, line letters and line mutes are live again within two online checks.
TEST_F(PanelOnRig, LoadWhileConnectedShowsWhatAnswers)
{
    QTemporaryDir dir;
    addFrames(2, 6);
    connectRig();
    ASSERT_TRUE(panel.saveAs(dir.filePath("now.LPan")));
    const int enumerations = rig.count(12), checks = rig.count(36);
    ASSERT_TRUE(panel.load(dir.filePath("now.LPan")));
    ASSERT_TRUE(spinUntil([&] { return rig.count(12) > enumerations && rig.count(36) > checks; }))
        << "enumeration and online check at once";
    TTFrame_Line *f = panel.frame(2, 0);
    ASSERT_TRUE(spinUntil(
        [&] {
            return (panel.lineMuteButton(2)->isEnabled()
                       && f->lamp(TTFrame_Line::StatusLamp) == kLime
                       && f->versionLabel()->text() == " LAC-1 1.19")
                || rig.count(36) > checks + 2;
        },
        30000));
    EXPECT_LE(rig.count(36), checks + 2) << "within two online checks";
    EXPECT_TRUE(panel.lineMuteButton(2)->isEnabled());
    EXPECT_EQ(f->lamp(TTFrame_Line::StatusLamp), kLime);
    EXPECT_EQ(f->versionLabel()->text(), " LAC-1 1.19");
    EXPECT_TRUE(panel.lineLetter(2)->styleSheet().contains("#00ff00"));
    QTest::mouseClick(panel.lineMuteButton(2), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return sent(37).size() == 1; }));
    EXPECT_EQ(rig->installation().find(2, 0)->user->cabinetMute.mute(), 0);
    EXPECT_EQ(rig->installation().find(2, 3)->user->cabinetMute.mute(), 0);
}

// The editor's cabinet "Mute" and gain slider follow the panel when a group goes all muted
// or wakes again.
TEST_F(PanelOnRig, PanelMutesReachTheEditorsMuteAndGainSlider)
{
    addFrames(2, 6); // 2/0..2/3 are group B
    connectRig();
    TLine_Array *editor = panel.editorWindow();
    auto *slider = editor->findChild<QWidget *>("GainSlider2");
    auto *mute = editor->findChild<QPushButton *>("xbuttx_GMute");
    ASSERT_TRUE(slider && mute);
    auto face = [&] { return mute->grab().toImage().pixelColor(4, mute->height() / 2); };
    const QColor aqua(0, 255, 255);
    auto click = [](QWidget *b) { QTest::mouseClick(b, Qt::LeftButton); };

    for (int p : {0, 1, 2})
        click(panel.frame(2, p)->muteButton());
    EXPECT_TRUE(slider->isEnabled()) << "2/3 still plays";
    click(panel.frame(2, 3)->muteButton());
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(face(), kRed);
    click(panel.frame(2, 3)->muteButton());
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(face(), aqua);

    click(panel.lineMuteButton(2));
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(face(), kRed);
    click(panel.lineMuteButton(2));
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(face(), aqua);
}

// The demo flow: lay the installation out from a panel file, then connect.
TEST_F(PanelOnRig, LineMuteIsUsableAfterLoadThenConnect)
{
    QTemporaryDir dir;
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig->installation().writePanelFile(dir.filePath("demo.LPan")));
    ASSERT_TRUE(panel.load(dir.filePath("demo.LPan")));
    window.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return window.checkmuteRunning(); }));
    ASSERT_TRUE(spinUntil([&] { return !window.checkmuteRunning(); }));
    for (int n : {1, 2, 3})
        EXPECT_TRUE(panel.lineMuteButton(n)->isEnabled()) << n;
    EXPECT_FALSE(panel.lineMuteButton(4)->isEnabled()) << "no cabinet answers on line 4";
    QTest::mouseClick(panel.lineMuteButton(3), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !sent(37).empty(); }));
    EXPECT_EQ((unsigned char)sent(37).back()[7], 0x30);
    EXPECT_EQ(rig->installation().find(3, 0)->user->cabinetMute.mute(), 0);
}

TEST_F(PanelOnRig, GroupChangeAddressesTheGroupsHighestCabinet)
{
    addFrames(2, 6);
    connectRig();
    // Cabinets 2/0..2/3 are in group B; choose B for 2/4 as well.
    panel.groupAssign(2, 4, 2);
    ASSERT_TRUE(spinUntil([&] { return !sent(18).empty() && !sent(11).empty(); }));
    const QByteArray group = sent(18).back();
    EXPECT_EQ((unsigned char)group[8], 4);
    EXPECT_EQ((unsigned char)group[11], 2);
    const QByteArray push = sent(11).back();
    EXPECT_EQ((unsigned char)push[7], 0x20);
    EXPECT_EQ((unsigned char)push[8], 4) << "the highest cabinet of group B is now 4";
    EXPECT_EQ((unsigned char)push[76], 2);
    EXPECT_EQ(panel.editor().processors.eq.deviceId(), 4);

    // Opening cabinet 2/1 addresses the editor to the group's highest cabinet too.
    panel.OpenDeviceEditor(2, 1);
    EXPECT_EQ(panel.editor().processors.gain.deviceId(), 4);
    EXPECT_EQ(panel.editor().processors.group.deviceId(), 1);
    ASSERT_TRUE(spinUntil([&] { return !sent(13).empty(); }));
    EXPECT_EQ((unsigned char)sent(13).back()[8], 4);
    EXPECT_TRUE(panel.model().device(2, 1).selected);
}

// A status reply the cabinet sent before it took a newly chosen group does not bring the old
// group back: the group is chosen as the rig takes a poll, so that poll's reply (answered after
// the rig's delay) still carries the old group. A panel saved at the next poll holds the new
// group, and the frame's list never shows the old one.
TEST_F(PanelOnRig, ChosenGroupIsNotUndoneByAReplyAlreadyOnItsWay)
{
    QTemporaryDir dir;
    addFrames(2, 6);
    connectRig();
    rig->installation().faults.delayMs = 60;
    QComboBox *list = panel.frame(2, 4)->groupList();
    panel.groupAssign(2, 4, 2);
    ASSERT_TRUE(spinUntil([&] { return rig->installation().find(2, 4)->group == 2; }));

    int pollsAfter = -1; // -1 until the group is chosen
    QObject::connect(rig.operator->(), &rig::RigServer::frameReceived, [&](const QByteArray &f) {
        const bool pollOfIt = f.size() > 12 && (unsigned char)f[10] == 31
            && (unsigned char)f[11] == 0x20 && (unsigned char)f[12] == 4;
        if (!pollOfIt)
            return;
        if (++pollsAfter == 0)
            panel.groupAssign(2, 4, 3);
        else if (pollsAfter == 1) // the reply to the first poll has been read by now
            panel.saveAs(dir.filePath("held"));
    });
    QStringList shown;
    ASSERT_TRUE(spinUntil([&] {
        if (pollsAfter >= 0 && (shown.isEmpty() || shown.back() != list->currentText()))
            shown << list->currentText();
        return pollsAfter >= 2;
    }));
    EXPECT_EQ(shown.join(","), "C") << "the old group came back in between";

    const QByteArray bytes = fileBytes(dir.filePath("held.LPan"));
    protocol::Load_AllParameter image;
    ASSERT_GT(protocol::parsePanelFile(
                  protocol::ByteView(reinterpret_cast<const protocol::Byte *>(bytes.data()),
                      std::size_t(bytes.size())),
                  image),
        0);
    EXPECT_EQ(image.group(2, 4), 3) << "group in the saved panel";
}

// A group whose cabinets hold different settings is marked on the panel until a reading of its
// cabinets finds them agreeing: "Check group" in the cabinet menu reads them, and so does the
// next edit of a marked group.
TEST_F(PanelOnRig, CheckGroupMarksAGroupUntilItAgrees)
{
    addFrames(1, 6);
    connectRig();
    panel.setGroupRecheckDelay(0);
    QStringList done;
    QObject::connect(&panel, &TLineArrySonForm::actionDone, [&](const QString &w) { done << w; });
    rig::Cabinet &missed = *rig->installation().find(1, 1);
    missed.ignoresGroup = true;
    missed.user->invert.setPolarity(0, 1); // it holds a polarity the rest of group A does not
    auto recalledSince = [&](std::size_t from) {
        std::vector<int> ids;
        for (std::size_t i = from; i < rig.received().size(); ++i)
            if ((unsigned char)rig.received()[i].frame[10] == protocol::CmdRecall)
                ids.push_back((unsigned char)rig.received()[i].frame[8]);
        return ids;
    };
    auto mark = [&](int id) { return panel.frame(1, id)->groupMark(); };

    std::size_t from = rig.received().size();
    panel.setContext(1, 0);
    QMenu *menu = panel.findChild<QMenu *>("DeviceMenu");
    ASSERT_TRUE(menu);
    const QList<QAction *> actions = menu->actions();
    const auto check = std::find_if(
        actions.begin(), actions.end(), [](QAction *a) { return a->text() == "Check group"; });
    ASSERT_NE(check, actions.end());
    (*check)->trigger();
    ASSERT_TRUE(spinUntil([&] { return !mark(1)->isHidden(); }));
    EXPECT_EQ(recalledSince(from), (std::vector<int> {0, 1, 2, 3}));
    EXPECT_EQ(mark(1)->toolTip(), "Group A: 1/1 differs from 1/0, 1/2, 1/3 in Polarity");
    for (int id : {0, 2, 3}) {
        EXPECT_FALSE(mark(id)->isHidden()) << id;
        EXPECT_NE(
            mark(id)->palette().color(QPalette::Window), mark(1)->palette().color(QPalette::Window))
            << "only the cabinet that differs is red";
    }
    for (int id : {4, 5})
        EXPECT_TRUE(mark(id)->isHidden()) << id << " has no group";

    // An edit of the marked group: the polarity 1/1 holds goes to the group, which it ignores;
    // its cabinets are read again and now agree.
    int recallReplies = 0;
    QObject::connect(&window.link(), &ControlCentreLink::frameReceived, [&](const QByteArray &f) {
        recallReplies += f.size() > 10 && (unsigned char)f[10] == protocol::CmdRecall;
    });
    panel.OpenDeviceEditor(1, 2);
    // The editor's reading of its cabinet has come back before the edit.
    ASSERT_TRUE(spinUntil([&] { return recallReplies > 0; }));
    from = rig.received().size();
    panel.editorWindow()->findChild<QPushButton *>("BitBtn_INA")->click();
    ASSERT_TRUE(spinUntil([&] { return mark(1)->isHidden(); }));
    EXPECT_EQ(recalledSince(from), (std::vector<int> {0, 1, 2, 3}));
    for (int id : {0, 2, 3})
        EXPECT_TRUE(mark(id)->isHidden()) << id;
    EXPECT_TRUE(done.contains("Group A on line 1 agrees."));
    EXPECT_EQ(missed.user->invert.polarity(0), 1);
    EXPECT_EQ(rig->installation().find(1, 0)->user->invert.polarity(0), 1);
}

TEST_F(PanelOnRig, OpeningWarnsAndRefuses)
{
    addFrames(1, 6);
    addFrames(2, 5);
    rig::Installation in = rig::Installation::demo();
    in.find(1, 0)->secondText = "LAC-1 1.21"; // newer than the program's 1.19
    connectRig(std::move(in));
    panel.OpenDeviceEditor(2, 4); // firmware 1.18
    EXPECT_EQ(messages.count("Plesae update mechine!"), 1);
    panel.OpenDeviceEditor(1, 5); // bad ROM
    EXPECT_EQ(messages.count("The Mechine Bad Rom"), 1);
    panel.OpenDeviceEditor(1, 4); // no group (2/4 had none either)
    EXPECT_EQ(messages.count("Please Select Group! "), 2);
    panel.OpenDeviceEditor(1, 0);
    EXPECT_EQ(messages.count("Plesae update mechine"), 0);
    EXPECT_EQ(messages.count("Plesae update mechine!"), 1) << "1.21 is not asked to update";
    EXPECT_EQ(panel.editor().pollDeviceId, 0);
}

TEST_F(Panel, LoadRebuildsTheHomePage)
{
    QTemporaryDir dir;
    protocol::Load_AllParameter image;
    image.setLineExists(0, 1);
    protocol::HomeSlot h;
    h.port = 2;
    h.centreInUse = 1;
    h.centreLeft = 40;
    h.centreTop = 60;
    h.centreListIndex = 1;
    h.made = 1;
    h.visible = 1;
    h.startX = 200;
    h.endX = 400;
    h.lineInUse = 1;
    h.lineLeft = 400;
    h.lineTop = 50;
    image.setHomeSlot(1, h);
    image.setHomeName(1, "Left");
    ASSERT_EQ(protocol::writePanelFile(dir.filePath("home"), image), 3000);
    ASSERT_TRUE(panel.load(dir.filePath("home.LPan")));
    QWidget *home = window.homePageWidget();
    auto *port = home->findChild<TPanelSanJiaoClent *>("TRig_Port1");
    ASSERT_TRUE(port);
    EXPECT_FALSE(port->isEnabled()) << "a frame whose connection is made is created disabled";
    EXPECT_EQ(port->findChild<QComboBox *>("ComboBox1")->currentText(), "Port B");
    auto *line = home->findChild<TPanelSanJiaoClent *>("LineClient1");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->dispname(), "Left");
    EXPECT_EQ(line->geometry(), QRect(400, 50, 209, 106));

    // An all-zero layout rebuilds an empty page; the operator stays on "Line Array".
    ASSERT_TRUE(panel.saveAs(dir.filePath("again")));
    protocol::Load_AllParameter empty;
    empty.setLineExists(0, 1);
    ASSERT_EQ(protocol::writePanelFile(dir.filePath("empty"), empty), 3000);
    ASSERT_TRUE(panel.load(dir.filePath("empty.LPan")));
    EXPECT_FALSE(home->findChild<TPanelSanJiaoClent *>());
    auto *pages = window.findChild<QTabWidget *>("PageControl_Rig");
    EXPECT_EQ(pages->tabText(pages->currentIndex()), "Line Array");
    EXPECT_FALSE(pages->isTabVisible(0));
}
