#include "app/about_box.h"
#include "app/main_status_bar.h"
#include "app/main_window.h"
#include "app/show_files.h"
#include "centre/control_centre.h"
#include "controls/slider.h"
#include "editor/line_array_editor.h"
#include "firmware/firmware_form.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "predict_view/predict_window.h"
#include "rig/rig_server.h"
#include "show/show_compare_window.h"
#include "support/file_bytes.h"
#include "support/find_child.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Field = MainStatusBar::Field;

} // namespace

TEST(MainWindow, StartUpLayout)
{
    TLineArrayEditor w;
    EXPECT_EQ(w.windowTitle(), "Colonnade Editor 3.1.9");
    EXPECT_EQ(w.objectName(), "RIG_SYSx");
    auto *pages = child<QTabWidget>(w, "PageControl_Rig");
    EXPECT_EQ(pages->tabText(pages->currentIndex()), "Line Array");
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_EQ(pages->tabText(0), "System Home");
    for (const char *name : {"btnSAVE", "btnLOAD", "btnCONNECT", "btnCenter", "btnhelp"})
        child<QPushButton>(w, name);
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "CONNECT");
    EXPECT_EQ(child<QPushButton>(w, "btnCenter")->width(), 88);
    EXPECT_TRUE(child<QWidget>(w, "StatusBar1")->isVisibleTo(&w)) << "the status line is shown";
    EXPECT_EQ(w.statusLine().field(Field::Advice), "The Best sreen resolution 1280x1024");

    for (QSize size : {QSize(800, 600), QSize(1280, 1024)}) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        auto *led = child<xbuttx>(w, "xbtx_NetLED");
        EXPECT_EQ(led->geometry().right() + 1, w.width() - 40) << size.width();
        EXPECT_EQ(led->text(), "Online");
    }
    EXPECT_EQ(platform::findWindowByText("Colonnade Editor 3.1.9"), &w);
    EXPECT_EQ(platform::findWindowByClass("TLineArrayEditor"), &w);
}

// A firmware form that closes restarts the polling it held.
TEST(MainWindow, ClosingAnUpdateFormRestartsPolling)
{
    TLineArrayEditor w;
    TLineArrySonForm &panel = *w.panel();
    panel.EnablePolling(false);
    w.centreForm()->done(QDialog::Rejected);
    EXPECT_TRUE(panel.pollingEnabled());
    EXPECT_FALSE(w.centre().statusPolling()) << "status polls go out only while connected";
}

// The About box names the program and opens our web address through the desktop.
struct UrlCatcher : QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(MainWindow, AboutBoxOpensTheWebAddress)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    TVersion about;
    EXPECT_EQ(about.findChild<QLabel *>("Version")->text(), "3.1.9");
    auto *link = about.findChild<QLabel *>("LinkLabel");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), TVersion::kWebAddress);
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl(TVersion::kWebAddress)}));
}

#include "test_main_window.moc"

// --- questions, status line and keys -------------------------------------------------------

namespace {

// Records every question and answers it as told; other messages are recorded too.
struct Questions
{
    QStringList asked, said;
    bool answer = false;
    Questions()
    {
        platform::setMessageHook([this](platform::MessageKind kind, const QString &t) {
            (kind == platform::MessageKind::Question ? asked : said) << t;
            return answer;
        });
    }
    ~Questions() { platform::setMessageHook({}); }
};

// A shown, active main window on a fixed time of day, against the demo installation.
struct WindowOnRig : ::testing::Test
{
    LoopbackRig rig;
    Questions questions;
    MainWindowOptions options()
    {
        MainWindowOptions o;
        o.clock = [] { return QTime(21, 14, 3); };
        return o;
    }
    TLineArrayEditor w {options()};
    TLineArrySonForm &panel = *w.panel();
    QString address;

    void SetUp() override
    {
        w.resize(1366, 720);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void connectRig(rig::Faults faults = {})
    {
        rig::Installation in = rig::Installation::demo();
        in.faults = faults;
        ASSERT_TRUE(rig.start(std::move(in)));
        address = QStringLiteral("127.0.0.1:%1").arg(rig->port());
        w.connectTo("127.0.0.1", rig->port());
    }
    void layOut(int line, int count)
    {
        panel.chooseColumn(line);
        panel.lineMenu(count);
    }
    QString shown(const char *name) { return child<QLabel>(w, name)->text(); }
    // The alarm's whole text: the status line may show it cut.
    QString wholeAlarm() { return child<QLabel>(w, "statusAlarm")->toolTip(); }
    // The alarms that stand behind the one shown, as the tooltip of their count lists them.
    QString moreAlarms()
    {
        auto *more = child<QToolButton>(w, "statusMoreAlarms");
        return more->isVisible() ? more->toolTip().section('\n', 1) : QString();
    }
};

} // namespace

// Ctrl+Q and the window's close ask once, naming the link and the unsaved panel; No keeps the
// window and the link.
TEST_F(WindowOnRig, QuitAsksOnceNamingWhatIsAtStake)
{
    layOut(1, 3);
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].contains("the link to " + address))
        << questions.asked[0].toStdString();
    EXPECT_TRUE(questions.asked[0].contains("unsaved")) << questions.asked[0].toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.link().isConnected());

    // Saved and disconnected, nothing is at stake: the window closes without a question.
    QTemporaryDir dir;
    ASSERT_TRUE(panel.saveAs(dir.filePath("main.LPan")));
    QTest::mouseClick(child<QPushButton>(w, "btnCONNECT"), Qt::LeftButton);
    ASSERT_FALSE(w.link().isActive());
    w.close();
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowOnRig, QuitWithOnlyTheLinkUpNamesTheLinkAndYesCloses)
{
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    questions.answer = true;
    w.close();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].contains("the link to " + address));
    EXPECT_FALSE(questions.asked[0].contains("unsaved")) << questions.asked[0].toStdString();
    EXPECT_FALSE(w.isVisible());
}

// The status line shows where the link goes, the file in use and its unsaved mark, the last
// thing done and the latest alarm; cabinet replies leave the file saved.
TEST_F(WindowOnRig, StatusLineShowsAddressFileAndLastAction)
{
    EXPECT_TRUE(child<QWidget>(w, "StatusBar1")->isVisible());
    EXPECT_EQ(w.statusLine().field(Field::Address), "not connected");
    EXPECT_EQ(shown("statusFile"), "no panel file");
    layOut(1, 3);
    EXPECT_EQ(shown("statusFile"), "no panel file (unsaved)");

    QTemporaryDir dir;
    const QString file = dir.filePath("main.LPan");
    ASSERT_TRUE(panel.saveAs(file));
    EXPECT_FALSE(fileBytes(file).isEmpty());
    EXPECT_EQ(shown("statusFile"), "main.LPan");
    EXPECT_EQ(shown("statusAction"), "Saved main.LPan 21:14");

    connectRig();
    EXPECT_EQ(shown("statusAction"), "Connecting to " + address + "...");
    ASSERT_TRUE(spinUntil([&] { return panel.frame(1, 1)->groupList()->currentIndex() == 1; }));
    EXPECT_EQ(w.statusLine().field(Field::Address), address);
    EXPECT_EQ(shown("statusAction"), "Connected to " + address + " 21:14");
    EXPECT_EQ(shown("statusFile"), "main.LPan") << "replies from cabinets are no edit";
    // The form keeps its "Connecting"; the lamp says plainly that the link is up.
    EXPECT_EQ(w.statusLine().field(Field::LinkState), "Connecting");
    EXPECT_EQ(child<QWidget>(w, "xbtx_NetLED")->toolTip(), "connected to 127.0.0.1 since 21:14");

    // The operator's own edit marks it; Ctrl+S writes it to the file in use.
    const QByteArray saved = fileBytes(file);
    QTest::mouseClick(panel.frame(1, 0)->muteButton(), Qt::LeftButton);
    EXPECT_EQ(shown("statusFile"), "main.LPan (unsaved)");
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shown("statusFile"), "main.LPan");
    EXPECT_NE(fileBytes(file), saved);

    // A failed save is a notice: it stands behind the demo's bad ROM (1/5), named in the
    // tooltip of the count.
    panel.saveAs(dir.filePath("no such folder/x.LPan"));
    EXPECT_TRUE(shown("statusAlarm").startsWith("1/5 Main L top: bad ROM reported"))
        << shown("statusAlarm").toStdString();
    EXPECT_EQ(
        moreAlarms(), "Sorry Save err!: " + dir.filePath("no such folder/x.LPan") + " 21:14:03");
}

TEST_F(WindowOnRig, StatusLineAlarmsWhenTheLinkIsLost)
{
    connectRig({.dropAfter = 3});
    ASSERT_TRUE(
        spinUntil([&] { return rig.count(protocol::CmdEnumerate) == 1 && !w.link().isActive(); }));
    EXPECT_EQ(shown("statusAlarm"), "Link to " + address + " lost 21:14:03");
    EXPECT_EQ(w.statusLine().field(Field::Address), "not connected");
}

// A cabinet the online check finds absent is the latest alarm (3/3 of the demo never answers).
TEST_F(WindowOnRig, StatusLineAlarmsWhenACabinetDoesNotAnswer)
{
    layOut(3, 4);
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    panel.setOnlineCheckInterval(50); // sooner than the 3 s the operator waits
    // A notice, behind the demo's bad ROM (1/5).
    ASSERT_TRUE(spinUntil([&] { return moreAlarms().contains("3/3"); }))
        << moreAlarms().toStdString();
    EXPECT_EQ(moreAlarms(), "Not answering (line/cabinet): 3/3 21:14:03");
}

// F1 lists every shortcut of the main window and the editors, read from their actions: one
// added later shows up without more ado.
TEST_F(WindowOnRig, F1ListsEveryShortcut)
{
    auto *later = new QAction("Undo", panel.editorWindow());
    later->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    panel.editorWindow()->addAction(later);

    QString listed;
    QObject during; // the answer below never outlives the test
    QTimer::singleShot(0, &during, [&] {
        auto *help = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(help);
        EXPECT_EQ(help->objectName(), "shortcutHelp");
        listed = help->findChild<QLabel *>("shortcutList")->text();
        help->reject();
    });
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_FALSE(listed.isEmpty());
    for (const char *key : {"Ctrl+S", "Ctrl+Shift+S", "Ctrl+O", "Ctrl+T", "Ctrl+Q", "F1", "Esc",
             "Ctrl+Z", "Line Array", "Factory Line Array", "End copy mode", "Close the editor"})
        EXPECT_TRUE(listed.contains(key)) << key << "\n" << listed.toStdString();
    for (QAction *a : w.findChildren<QAction *>())
        for (const QKeySequence &k : a->shortcuts())
            EXPECT_TRUE(listed.contains(k.toString(QKeySequence::NativeText)))
                << a->text().toStdString();
}

// Escape closes the prediction and the comparison with a show (windows of their own that cover
// the tool bar at 1366 px), as it closes every other window.
TEST_F(WindowOnRig, EscapeClosesPredictAndCompare)
{
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    QTemporaryDir dir;
    w.showFiles().save(dir.filePath("venue.LShow"));
    ASSERT_TRUE(spinUntil([&] { return !w.showFiles().saving() && w.showFiles().isOpen(); }));

    child<QPushButton>(w, "btnPredict")->click();
    PredictWindow *predict = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<PredictWindow *>(top); p && p->isVisible())
            predict = p;
    child<QPushButton>(w, "btnCompareShow")->click();
    ShowCompareWindow *compare = w.compareWindow();
    for (QWidget *window : std::initializer_list<QWidget *> {predict, compare}) {
        ASSERT_TRUE(window && window->isVisible());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_Escape);
        EXPECT_FALSE(window->isVisible()) << window->metaObject()->className();
    }
}

// At 1366 px an alarm longer than the status line has room for is cut at its right end with
// "…", never beyond the window's edge; its whole text is its tooltip.
TEST_F(WindowOnRig, LongAlarmIsCutWithItsWholeTextInTheTooltip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString(160, 'x') + "/main.LPan");
    panel.saveAs(file);
    QApplication::processEvents();
    auto *alarm = child<QLabel>(w, "statusAlarm");
    EXPECT_EQ(wholeAlarm(), "Sorry Save err!: " + file + " 21:14:03");
    EXPECT_TRUE(alarm->text().startsWith("Sorry Save err!: ")) << alarm->text().toStdString();
    EXPECT_TRUE(alarm->text().endsWith(QChar(0x2026))) << alarm->text().toStdString();
    EXPECT_LE(alarm->fontMetrics().horizontalAdvance(alarm->text()), alarm->contentsRect().width());
    EXPECT_LE(alarm->mapTo(&w, QPoint(alarm->width() - 1, 0)).x(), w.width() - 1);
}
