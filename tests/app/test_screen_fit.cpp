// The windows fit a laptop screen (1366 x 768 less a task bar) and show every text whole.
#include "app/about_box.h"
#include "app/main_window.h"
#include "centre/control_centre.h"
#include "controls/fft_draw.h"
#include "controls/picture_panels.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "factory/factory_password_dialog.h"
#include "firmware/firmware_form.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "support/layout_checks.h"
#include "support/messages.h"
#include "support/spin.h"
#include "traffic/traffic_log.h"
#include "traffic/traffic_window.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace layout_checks;

namespace {

// The height of 720 is the 768 of a laptop screen less 48 pixels left for the task bar; the
// size-hint checks and the largest resize use it.
const QSize kLaptop(1366, 720);

// Both sides must fit, so a size that is too wide fails even if it is short enough: 876x672 fits
// 1366x720, but 1400x700 does not.
bool fits(QSize s, QSize in)
{
    return s.width() <= in.width() && s.height() <= in.height();
}

// Posted events are flushed after showing so that layouts and deferred resizes have run before a
// test reads any geometry; otherwise sizes could still be the ones from before the widget was
// shown.
void showAndSettle(QWidget &w)
{
    w.show();
    QApplication::processEvents();
    QApplication::sendPostedEvents();
}

// A cabinet frame showing the longest texts it is given.
void showLongestTexts(TTFrame_Line *f)
{
    f->nameLabel()->setText(" Main L bottom 12");
    f->versionLabel()->setText(" LAC-1 1.19");
    f->temperatureLabel()->setText("125");
    f->idLabel()->setText("11");
}

// Frequency labels under the plot, left to right.
QList<QLabel *> scaleLabels(TLine_Array &editor)
{
    // findChildren returns labels in creation order, not by position, so they are sorted by x; the
    // neighbour check below compares each label only with the one sorted before it.
    QList<QLabel *> labels = editor.findChild<QWidget *>("pnl1")->findChildren<QLabel *>();
    std::sort(labels.begin(), labels.end(), [](QLabel *a, QLabel *b) { return a->x() < b->x(); });
    return labels;
}

} // namespace

TEST(ScreenFit, EditorFitsALaptopAndGrowsWithTheWindow)
{
    EditorModel model;
    DeviceEditorPath path(model);
    TLine_Array editor(path);
    showAndSettle(editor);
    // The window must open at exactly 876x672, and its minimum size hint must fit inside that, so
    // the designed size is never cramped.
    EXPECT_EQ(editor.size(), QSize(876, 672)) << "opens at the designed size";
    EXPECT_TRUE(fits(editor.minimumSizeHint(), editor.size()))
        << editor.minimumSizeHint().width() << "x" << editor.minimumSizeHint().height();
    EXPECT_TRUE(fits(editor.sizeHint(), kLaptop));
    EXPECT_TRUE(fits(editor.minimumSize(), kLaptop));

    // Three sizes are checked: the designed size, the smallest size the layouts allow, and the
    // full laptop screen. Each one must have no overlapping controls and scale labels in their
    // places.
    for (QSize size : {QSize(876, 672), editor.minimumSizeHint(), QSize(1366, 720)}) {
        editor.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(overlappingControls(&editor).join("\n").toStdString(), "")
            << size.width() << "x" << size.height();
        // Each frequency sits under its place on the axis, and no two labels touch.
        const QList<QLabel *> labels = scaleLabels(editor);
        ASSERT_EQ(labels.size(), 14);
        // Axis positions from ScreenX count from the plot page's left edge, so that edge is mapped
        // into editor coordinates; the label centres below use the same coordinates.
        const int pageLeft = editor.plot()->mapTo(&editor, editor.plot()->plotPage().topLeft()).x();
        for (qsizetype i = 0; i < labels.size(); ++i) {
            QLabel *l = labels[i];
            // Each label carries its frequency in the "hz" property, which is turned into an axis
            // point and then a screen x. A one-pixel tolerance allows for halving an odd label
            // width.
            const int axisX
                = pageLeft + editor.plot()->ScreenX(Drawer::pointOf(l->property("hz").toInt()));
            const int centre = l->mapTo(&editor, QPoint(l->width() / 2, 0)).x();
            EXPECT_LE(std::abs(centre - axisX), 1) << l->text().toStdString();
            if (i > 0) {
                // QRect::right() is left + width - 1, so this fails only when two neighbours share
                // a pixel column: a label at x 100 that is 30 wide ends at 129, and the next one
                // must start at 130 or later.
                EXPECT_LT(labels[i - 1]->geometry().right(), l->geometry().left())
                    << labels[i - 1]->text().toStdString() << " touches "
                    << l->text().toStdString();
            }
        }
    }
    // The loop left the editor at 1366x720, so it is set back to the designed size first; the plot
    // height there is the baseline for the growth check.
    const int plotAtDesign = [&] {
        editor.resize(876, 672);
        QApplication::processEvents();
        return editor.plot()->height();
    }();
    editor.resize(1300, 720);
    QApplication::processEvents();
    EXPECT_GT(editor.plot()->height(), plotAtDesign);
    // At 1300x720 the plot must be taller than at the design size and wider than 836 pixels, the
    // design width less 40.
    EXPECT_GT(editor.plot()->width(), 876 - 40);
}

// The editor's meters carry their scale, "0" at the top to "-40" at the bottom.
TEST(ScreenFit, MetersCarryTheirScale)
{
    EditorModel model;
    DeviceEditorPath path(model);
    TLine_Array editor(path);
    showAndSettle(editor);
    for (const char *name : {"pntmtr_Vol0", "pntmtr_Vol1"}) {
        auto *meter = editor.findChild<QWidget *>(name);
        ASSERT_TRUE(meter);
        QStringList texts;
        int lastY = -1;
        // Only visible labels whose whole text parses as an integer count as scale marks. Since
        // texts are gathered in findChildren order, the expected list also needs that order to run
        // from top to bottom. lastY starts at -1 so the first mark always passes.
        for (QLabel *l : meter->parentWidget()->findChildren<QLabel *>()) {
            bool number = false;
            l->text().toInt(&number);
            if (!number || !l->isVisible())
                continue;
            texts << l->text();
            const QPoint centre = l->mapTo(&editor, l->rect().center());
            EXPECT_GT(centre.y(), lastY) << "top to bottom";
            lastY = centre.y();
            // The right edge of each mark must lie left of the meter's left edge, in editor
            // coordinates.
            EXPECT_LT(l->mapTo(&editor, l->rect().topRight()).x(),
                meter->mapTo(&editor, QPoint(0, 0)).x())
                << "beside the meter";
        }
        EXPECT_EQ(texts, QStringList({"0", "-5", "-10", "-15", "-20", "-25", "-30", "-35", "-40"}));
    }
}

// Every visible label, button, list and edit shows the longest text it can be given.
TEST(ScreenFit, TextsAreWhole)
{
    EditorModel model;
    DeviceEditorPath path(model);
    TLine_Array editor(path);
    TScanf scanf(nullptr, QHostAddress::LocalHost, 0);
    TRename rename("Main L bottom 12");
    TVersion about;
    TFactoryLine_Array factory;
    TFactoryPassword password;
    TMainForm cabinetUpdate;
    TCenterForm centreUpdate;
    TLoadwait restartWait;
    traffic::TrafficLog log;
    traffic::TrafficWindow traffic(&log);
    centre::ControlCentre centre;
    TLineArrySonForm panel(centre);
    panel.resize(1366, 700);
    for (int n = 1; n <= 4; ++n)
        panel.NewLine(n);
    for (int i = 0; i < 12; ++i)
        panel.AddDeviceFrame(1);

    // Each row names a control by object name inside a window, with the longest text that control
    // must show whole.
    struct Row
    {
        QWidget *window;
        QString control, text;
    };
    const Row rows[] = {
        {&editor, "Label_ID_Address", "Device ID: 11"},
        {&editor, "McuVeion", "Version:  LAC-1 1.19"},
        {&editor, "Label_Device", " Main L bottom 12"},
        {&editor, "Edit_Gain_1", "-12.0dB"},
        {&editor, "Edit_Freq_1", "20000"},
        {&editor, "Edit_Q1", "24.00"},
        {&editor, "Edit_XOver1", "20000"},
        {&editor, "Label_dB", "-60.0dB"},
        {&editor, "DelayText", "348.032 ft"},
        {&scanf, "ListBox_IPList", "192.168.100.100"},
        {&scanf, "ListBox_MAC", "00:1E:C0:12:34:56:5000"},
        {&scanf, "Localip", "192.168.100.100"},
        {&scanf, "IPEdit", "192.168.100.100"},
        {&panel, "lbl1", " Main L bottom 12"},
        {&panel, "Label_ID", " LAC-1 1.19"},
        {&panel, "lbTemp", "125"},
        {&panel, "lbname", "11"},
        {&panel, "helptxt4", "Next Device Here "},
        {&cabinetUpdate, "lblTransfer", "All 255 segments sent; the target is restarting."},
        {&centreUpdate, "lblTransfer", "Segment 255 of 255, about 26 s left"},
    };
    // The text is set according to the control's type; a control that is found but is not a label,
    // line edit or list is left as it is and only checked.
    for (const Row &r : rows) {
        QWidget *w = r.window->findChild<QWidget *>(r.control);
        ASSERT_TRUE(w) << r.control.toStdString();
        if (auto *l = qobject_cast<QLabel *>(w))
            l->setText(r.text);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            e->setText(r.text);
        else if (auto *list = qobject_cast<QListWidget *>(w))
            list->addItem(r.text);
    }
    // The line header's count warning, on every line.
    for (int n = 1; n <= 4; ++n)
        panel.headerLabel(n, 0)->setText("There Should have total 12 PCS!");
    // Frames showing their longest texts.
    for (int i = 0; i < 12; ++i) {
        showLongestTexts(panel.frame(1, i));
        panel.frame(1, i)->badRomNotice()->show();
    }
    // The first group is checked for clipped texts and the second for overlapping controls; the
    // scan and rename dialogs are in both groups.
    for (QWidget *w :
        std::initializer_list<QWidget *> {&editor, &factory, &scanf, &rename, &about, &panel}) {
        showAndSettle(*w);
        EXPECT_EQ(clippedTexts(w).join("\n").toStdString(), "") << w->objectName().toStdString();
    }
    for (QWidget *w : std::initializer_list<QWidget *> {
             &password, &cabinetUpdate, &centreUpdate, &restartWait, &traffic, &scanf, &rename}) {
        showAndSettle(*w);
        EXPECT_EQ(overlappingControls(w).join("\n").toStdString(), "")
            << w->objectName().toStdString();
    }
    // The traffic log's table must not need a horizontal scroll bar at the size it opens with.
    auto *table = traffic.findChild<QAbstractScrollArea *>("tblTraffic");
    ASSERT_TRUE(table);
    EXPECT_FALSE(table->horizontalScrollBar()->isVisible()) << "the log's columns fit its window";
}

TEST(ScreenFit, PanelFillsItsPageAndShowsEveryLineOnALaptop)
{
    centre::ControlCentre centre;
    TLineArrySonForm panel(centre);
    for (int n = 1; n <= 4; ++n)
        panel.NewLine(n);
    // The canvas must fill the viewport at every page size. Scroll-bar and column-containment
    // checks run only for pages at least 1366 wide, so the 1000x600 page is excused from them.
    for (QSize page : {QSize(1366, 700), QSize(1600, 1130), QSize(1000, 600)}) {
        panel.resize(page);
        showAndSettle(panel);
        auto *scroll = panel.findChild<QScrollArea *>("pnl_LAY");
        QWidget *canvas = scroll->widget();
        EXPECT_GE(canvas->width(), scroll->viewport()->width()) << "no grey band at the side";
        EXPECT_GE(canvas->height(), scroll->viewport()->height()) << "no grey band below";
        if (page.width() >= 1366) {
            EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
            for (int n = 1; n <= 4; ++n) {
                const QRect column(panel.columnPanel(n)->mapTo(&panel, QPoint(0, 0)),
                    panel.columnPanel(n)->size());
                EXPECT_TRUE(scroll->viewport()->geometry().contains(column.topLeft()));
                EXPECT_LE(column.right(), scroll->viewport()->geometry().right()) << "line " << n;
                EXPECT_LE(column.bottom(), scroll->viewport()->geometry().bottom()) << "line " << n;
            }
        }
    }
    panel.resize(1600, 1130);
    QApplication::processEvents();
    // After the loop ends at 1000x600, the panel goes back to the wide page; column 3 must start
    // at x 800 again, which shows that shrinking did not move the columns for good.
    EXPECT_EQ(panel.columnPanel(3)->x(), 800) << "the wide page keeps the designed places";
}

namespace {

// The main window at a screen's size, with 12 cabinets on line 1 showing their longest texts.
struct PanelPage
{
    // Members are initialised in the order they are declared, so window must come before the panel
    // reference and page pointer that are read from it.
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    QWidget *page = window.findChild<QWidget *>("LineArray");

    PanelPage()
    {
        panel.chooseColumn(1);
        panel.lineMenu(12);
        for (int i = 0; i < 12; ++i)
            showLongestTexts(panel.frame(1, i));
    }
    void showAt(QSize screen)
    {
        window.resize(screen);
        showAndSettle(window);
    }
    void clickCompactView()
    {
        QTest::mouseClick(window.findChild<QPushButton *>("btnCompactView"), Qt::LeftButton);
        QApplication::processEvents();
    }
    QRect onPage(QWidget *w) const { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); }
    // The cast relies on column() returning a QScrollArea; the viewport and scroll-bar calls below
    // use it that way.
    QScrollArea *column(int n) const { return static_cast<QScrollArea *>(panel.column(n)); }
    // The frames of line 1 the column shows whole as it is scrolled now.
    int wholeFramesShown() const
    {
        // Only frames whose whole rectangle lies inside the column's viewport count, so a frame
        // cut off at the top or bottom does not count.
        const QRect shown = onPage(column(1)->viewport());
        int whole = 0;
        for (int i = 0; i < 12; ++i)
            whole += shown.contains(onPage(panel.frame(1, i))) ? 1 : 0;
        return whole;
    }
};

} // namespace

// The columns run down to the foot of the page at every size, position 0 standing at the
// foot; a high screen shows a whole line of 12 in either view, a laptop one in the compact
// view.
TEST(ScreenFit, PanelColumnsRunDownThePage)
{
    QSettings().clear(); // opens in the normal view
    PanelPage p;
    struct Case
    {
        QSize screen;
        bool compact;
        bool wholeLine;
    };
    // Only the laptop screen in the normal view is expected to cut off part of a line of 12.
    const Case cases[] = {
        {{1600, 1200}, false, true},
        {{1366, 768}, false, false},
        {{1366, 768}, true, true},
        {{1600, 1200}, true, true},
    };
    // Every case reuses one PanelPage. The view is toggled only when it differs from the case, so
    // the third case clicks once and the fourth does not click at all.
    for (const Case &c : cases) {
        const std::string where = std::to_string(c.screen.width()) + "x"
            + std::to_string(c.screen.height()) + (c.compact ? " compact" : " normal");
        p.showAt(c.screen);
        if (p.panel.compactView() != c.compact)
            p.clickCompactView();
        ASSERT_EQ(p.panel.compactView(), c.compact) << where;
        ASSERT_GT(p.page->height(), c.screen.height() - 100) << where;
        for (int n = 1; n <= 4; ++n) {
            const QRect column = p.onPage(p.panel.columnPanel(n));
            // QRect::bottom() is top + height - 1, so these two checks leave a 10-pixel margin at
            // both ends: on a page 700 high, the column runs from 10 to 689.
            EXPECT_EQ(column.top(), 10) << where << " line " << n;
            EXPECT_EQ(column.bottom(), p.page->height() - 1 - 10) << where << " line " << n;
            EXPECT_EQ(p.onPage(p.column(n)->viewport()).bottom(), column.bottom())
                << where << " line " << n;
        }
        QScrollBar *bar = p.column(1)->verticalScrollBar();
        // Scrolling to the maximum brings position 0, frame 0, to the foot of the column; it must
        // be whole there and end within 5 pixels of the viewport's bottom.
        bar->setValue(bar->maximum());
        const QRect shown = p.onPage(p.column(1)->viewport());
        const QRect foot = p.onPage(p.panel.frame(1, 0));
        EXPECT_TRUE(shown.contains(foot)) << where;
        EXPECT_LE(shown.bottom() - foot.bottom(), 5) << where << ": position 0 at the foot";
        if (c.wholeLine)
            EXPECT_EQ(p.wholeFramesShown(), 12) << where;
        else
            EXPECT_LT(p.wholeFramesShown(), 12) << where;
    }
}

// A line of six in the normal view: position 0 is whole on screen as soon as the line is laid
// out, on a laptop's screen too, and stays whole when the window is made lower.
TEST(ScreenFit, PositionZeroIsWholeOnScreen)
{
    QSettings().clear(); // opens in the normal view
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    QWidget *page = window.findChild<QWidget *>("LineArray");
    auto *pageScroll = panel.findChild<QScrollArea *>("pnl_LAY");
    const auto onPage
        = [page](QWidget *w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
    window.resize(1366, 768);
    showAndSettle(window);
    // The line of six is laid out only after the window is shown at laptop size, so position 0
    // must be whole right after layout, before any further resize.
    panel.chooseColumn(1);
    panel.lineMenu(6);
    // The second size is lower than the first; position 0 must stay whole in both its column and
    // the page's scroll area.
    for (QSize screen : {QSize(1366, 768), QSize(1366, 700), QSize(1600, 1200)}) {
        window.resize(screen);
        showAndSettle(window);
        const std::string where
            = std::to_string(screen.width()) + "x" + std::to_string(screen.height());
        const QRect foot = onPage(panel.frame(1, 0));
        EXPECT_TRUE(onPage(static_cast<QScrollArea *>(panel.column(1))->viewport()).contains(foot))
            << where << ": position 0 whole in its column";
        EXPECT_TRUE(onPage(pageScroll->viewport()).contains(foot))
            << where << ": position 0 whole on the page";
    }
}

// The compact view fits a whole line on a laptop screen, every text whole and no control of a
// frame over another; the normal view draws the designed frames again.
TEST(ScreenFit, CompactViewShowsAWholeLineWithEveryTextWhole)
{
    QSettings().clear(); // opens in the normal view
    PanelPage p;
    p.showAt({1366, 768});
    // The normal view at 1366x768 cuts off part of the line, and one click on the compact view
    // must bring all 12 frames into view.
    EXPECT_LT(p.wholeFramesShown(), 12);
    p.clickCompactView();
    EXPECT_EQ(p.wholeFramesShown(), 12);
    for (int n = 1; n <= 4; ++n)
        p.panel.headerLabel(n, 0)->setText("There Should have total 12 PCS!");
    p.panel.frame(1, 3)->badRomNotice()->show();
    QApplication::processEvents();
    EXPECT_EQ(clippedTexts(p.page).join("\n").toStdString(), "");
    for (int i = 0; i < 12; ++i) {
        TTFrame_Line *f = p.panel.frame(1, i);
        EXPECT_EQ(f->size(), TTFrame_Line::frameSize(true));
        for (QWidget *w : visibleControls(f))
            EXPECT_TRUE(f->rect().contains(QRect(w->mapTo(f, QPoint(0, 0)), w->size())))
                << nameOf(w).toStdString() << " leaves its frame";
        // Frame 3 has its bad-ROM notice shown, so only that frame skips the overlap check.
        if (i != 3) { // the notice stands over the lower row
            EXPECT_EQ(overlappingControls(f).join("\n").toStdString(), "") << "frame " << i;
        }
    }
    // The bad-ROM cabinet's name stays readable, in both views.
    const auto clearOfTheName = [&p] {
        TTFrame_Line *f = p.panel.frame(1, 3);
        const QRect notice = f->badRomNotice()->geometry();
        EXPECT_FALSE(notice.intersects(f->nameLabel()->geometry()));
        EXPECT_FALSE(notice.intersects(f->muteButton()->geometry()));
    };
    clearOfTheName();
    p.clickCompactView();
    clearOfTheName();
    // Back in the normal view, frame 0 and its indicator must have exactly their designed
    // geometry.
    EXPECT_EQ(p.panel.frame(1, 0)->geometry(), QRect(3, 940, 297, 90));
    EXPECT_EQ(p.panel.frame(1, 0)->face()->indicator(0)->geometry(), QRect(30, 42, 20, 10));
}

// The view chosen is the view the next run opens with.
TEST(ScreenFit, CompactViewIsRemembered)
{
    // The names the program keeps its settings under.
    QCoreApplication::setOrganizationName("Colonnade");
    // A QSettings made with the default constructor uses these organisation and application names,
    // so they are set before the clear and before any window reads the settings.
    QCoreApplication::setApplicationName("Colonnade");
    QSettings().clear();
    {
        PanelPage first;
        EXPECT_FALSE(first.panel.compactView());
        first.clickCompactView();
    }
    {
        PanelPage second;
        EXPECT_TRUE(second.window.findChild<QPushButton *>("btnCompactView")->isChecked());
        EXPECT_EQ(second.panel.frame(1, 0)->size(), TTFrame_Line::frameSize(true));
        second.clickCompactView();
    }
    // The second window switched back to the normal view, so the third one must open with the
    // normal frame size of 297x90.
    PanelPage third;
    EXPECT_EQ(third.panel.frame(1, 0)->size(), QSize(297, 90));
}

// Message boxes and file dialogs look the same wherever they are opened from.
TEST(ScreenFit, DialogsOpenedFromTheEditorsLookDefault)
{
    EditorModel model;
    DeviceEditorPath path(model);
    TLine_Array editor(path);
    TFactoryLine_Array factory;
    // The lambda returns the foreground colour of the last non-empty label in findChildren order,
    // or an invalid colour if there is none, together with the window's background colour. It
    // hides the window again so the next one is measured alone.
    auto textColour = [](QWidget *w) {
        showAndSettle(*w);
        QColor c;
        for (QLabel *l : w->findChildren<QLabel *>())
            if (!l->text().isEmpty())
                c = l->palette().color(l->foregroundRole());
        const QColor back = w->palette().color(w->backgroundRole());
        w->hide();
        return std::pair {c, back};
    };
    // The parentless message box, file dialog and password dialog are the reference. In Qt a
    // parent's style sheet cascades to the dialogs it owns, so the owned copies must match these.
    QMessageBox plain(QMessageBox::NoIcon, "Line Array", "File err!   NO LineArray File..");
    QFileDialog plainFiles(nullptr, "LOAD", QString(), "*.LUse");
    // The non-native dialog is built from Qt widgets, so it has QLabels whose palette can be read.
    plainFiles.setOption(QFileDialog::DontUseNativeDialog);
    TFactoryPassword plainPassword;
    for (QWidget *owner : std::initializer_list<QWidget *> {&editor, &factory}) {
        showAndSettle(*owner);
        const std::string name = owner->metaObject()->className();
        QMessageBox owned(QMessageBox::NoIcon, "Line Array", "File err!   NO LineArray File..",
            QMessageBox::Ok, owner);
        EXPECT_EQ(textColour(&owned), textColour(&plain)) << name;
        QFileDialog ownedFiles(owner, "LOAD", QString(), "*.LUse");
        ownedFiles.setOption(QFileDialog::DontUseNativeDialog);
        EXPECT_EQ(textColour(&ownedFiles), textColour(&plainFiles)) << name;
        TFactoryPassword ownedPassword(owner);
        EXPECT_EQ(textColour(&ownedPassword), textColour(&plainPassword)) << name;
    }
}

// "Now Scanf ip....." shown during a scan belongs to the discovery dialog, which is modal
// and would otherwise block it.
// A message shown over a modal window belongs to it; otherwise the window blocks its OK.
TEST(ScreenFit, MessagesOverModalWindowsBelongToThem)
{
    TScanf scanf(nullptr, QHostAddress::LocalHost, 0);
    TMainForm update;
    struct Case
    {
        QDialog *window;
        QString text;
        std::function<void()> act;
    };
    // Each action runs while its window is modal and must bring up a message box with exactly the
    // given text.
    const Case cases[] = {
        {&scanf, "Now Scanf ip.....",
            [&] {
                scanf.sanfClick();
                scanf.rowDoubleClicked();
            }},
        {&update, "Please Input File!!",
            [&] {
                QTest::mouseClick(update.findChild<QPushButton *>("programBTN"), Qt::LeftButton);
            }},
    };
    for (const Case &c : cases) {
        c.window->setModal(true);
        showAndSettle(*c.window);
        c.act();
        QMessageBox *box = nullptr;
        // Top-level widgets are polled until a message box with the exact text appears; if several
        // match, the last one found is kept.
        ASSERT_TRUE(spinUntil([&] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *b = qobject_cast<QMessageBox *>(w); b && b->text() == c.text)
                    box = b;
            return box != nullptr;
        })) << c.text.toStdString();
        EXPECT_EQ(box->parentWidget(), c.window) << c.text.toStdString();
        // The box is deleted and the window hidden so that the next case does not find this box or
        // get blocked by this modal window.
        delete box;
        c.window->hide();
    }
}

// On a laptop's screen every button of the tool bar is whole and apart from the others and
// from the Online lamp at its right end.
TEST(ScreenFit, ToolBarButtonsAreWholeAndApart)
{
    PanelPage p;
    p.showAt(QSize(1366, 768));
    const QRect inside = p.window.rect();
    QWidget *lamp = p.window.findChild<QWidget *>("xbtx_NetLED");
    ASSERT_TRUE(lamp);
    // The lamp is placed first, so every visible button is checked against it and against every
    // button placed before it.
    std::vector<std::pair<QString, QRect>> placed {
        {"Online lamp", QRect(lamp->mapTo(&p.window, QPoint(0, 0)), lamp->size())}};
    QWidget *toolBar = p.window.findChild<QWidget *>("ToolBar1");
    ASSERT_TRUE(toolBar);
    // Buttons hidden within the window are skipped and never added, so they cannot cause false
    // overlaps.
    for (QPushButton *b : toolBar->findChildren<QPushButton *>()) {
        const QRect at(b->mapTo(&p.window, QPoint(0, 0)), b->size());
        if (!b->isVisibleTo(&p.window))
            continue;
        EXPECT_TRUE(inside.contains(at)) << b->objectName().toStdString();
        for (const auto &[name, other] : placed)
            EXPECT_FALSE(at.intersects(other))
                << b->objectName().toStdString() << " over " << name.toStdString();
        placed.emplace_back(b->objectName(), at);
    }
    // The lamp is one of the entries, so at least 11 visible buttons must have been placed.
    EXPECT_GE(placed.size(), 12u) << "the tool bar's buttons were found";
}
