#include "app/event_log_window.h"
#include "app/main_window.h"
#include "controls/fft_draw.h"
#include "controls/link_canvas.h"
#include "controls/picture_panels.h"
#include "controls/slider.h"
#include "discovery/scanf_dialog.h"
#include "edit/drawer.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "factory/factory_password_dialog.h"
#include "firmware/firmware_form.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/tool_tips.h"
#include "protocol/filter_banks.h"
#include "show/firmware_batch_window.h"
#include "show/show_compare_window.h"
#include "support/every_window.h"
#include "support/messages.h"
#include "traffic/traffic_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTabBar>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// Whether the operator acts on `w` itself: the standard controls, lists, and our own
// controls that take the pointer (the sliders, the response plot, the cabinet faces, the
// link picture and the panel's device columns).
bool actedOn(const QWidget *w)
{
    static const QRegularExpression column("^AccessPointx\\d+$");
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractItemView *>(w)
        || qobject_cast<const delay_button *>(w) || qobject_cast<const TFFTDraw *>(w)
        || qobject_cast<const XPNGPanel *>(w) || qobject_cast<const DrawButton *>(w)
        || column.match(w->objectName()).hasMatch();
}

// The inner parts of a control (a spin box's edit, a list's header, a scroll area's bars, a
// tab bar's arrows) belong to that control.
bool innerPart(const QWidget *w, const QWidget *root)
{
    for (const QWidget *p = w->parentWidget(); p && p != root->parentWidget();
         p = p->parentWidget()) {
        if (qobject_cast<const QAbstractSpinBox *>(p) || qobject_cast<const QComboBox *>(p)
            || qobject_cast<const QTabBar *>(p) || qobject_cast<const QAbstractItemView *>(p))
            return true;
        if (qobject_cast<const QScrollBar *>(w) && qobject_cast<const QAbstractScrollArea *>(p))
            return true;
    }
    return false;
}

// Every control of `root` the operator can see there, and every menu entry under it, that
// has no tooltip; shown or hidden windows alike, enabled or not (a disabled control still
// says what it is for).
QStringList withoutToolTip(QWidget *root)
{
    QStringList missing;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (!actedOn(w) || w->window() != root || !w->isVisibleTo(root) || innerPart(w, root))
            continue;
        if (w->toolTip().isEmpty())
            missing << describe(w);
    }
    for (QMenu *menu : root->findChildren<QMenu *>())
        if (menu->parentWidget() && menu->parentWidget()->window() == root)
            for (QAction *a : menu->actions())
                if (!a->isSeparator() && a->isVisible() && a->statusTip().isEmpty())
                    missing << describe(menu) + QStringLiteral(" \"%1\"").arg(a->text());
    return missing;
}

struct ToolTips : ::testing::Test
{
    Messages messages;
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();

    ToolTips()
    {
        window.resize(1600, 1200);
        for (int n = 1; n <= 4; ++n) {
            panel.chooseColumn(n);
            panel.lineMenu(n == 2 ? 12 : 3);
        }
    }
};

} // namespace

TEST_F(ToolTips, EveryControlOfEveryWindowSaysWhatItDoes)
{
    EveryWindow every;
    for (const auto &[what, root] : every.of(window)) {
        ASSERT_TRUE(root) << what;
        const QStringList missing = withoutToolTip(root);
        EXPECT_TRUE(missing.isEmpty())
            << what << " has controls without a tooltip:\n  " << missing.join("\n  ").toStdString();
    }
}

// Numbered controls name their own band, path or line, with the range the model keeps.
TEST_F(ToolTips, NumberedControlsSayWhichOneTheyAre)
{
    struct Case
    {
        QWidget *window;
        const char *name, *says;
    };
    const Case cases[] = {
        {panel.editorWindow(), "Edit_Gain_3", "EQ 3 gain, -12.0 dB to +12.0 dB in 0.5 dB steps"},
        {panel.editorWindow(), "UpDown_Q8", "EQ 8 Q"},
        {panel.factoryWindow(), "Edit_Gain_13",
            "HPF EQ 3 gain, -24.0 dB to +24.0 dB in 0.5 dB steps"},
        {panel.factoryWindow(), "UpDown_Freq_1", "LPF EQ 1 frequency, 20 to 20000 Hz"},
        {panel.columnPanel(2), "SCrolled2", "Line B"},
        {window.centreForm(), "rbBadRom", "control centre whose program is damaged"},
    };
    for (const Case &c : cases) {
        QList<QWidget *> found = c.window->findChildren<QWidget *>(c.name);
        found.removeIf([&c](const QWidget *w) { return w->window() != c.window->window(); });
        ASSERT_EQ(found.size(), 1) << c.name;
        EXPECT_TRUE(found.front()->toolTip().contains(c.says))
            << c.name << ": " << found.front()->toolTip().toStdString();
    }
}

// A copy mode puts its own hint on the cabinets' faces; leaving it gives their tooltip back.
TEST_F(ToolTips, CabinetFacesSayAgainWhatTheyDoAfterACopyMode)
{
    QWidget *face = panel.frame(1, 0)->findChild<QWidget *>("newline");
    ASSERT_TRUE(face);
    const QString own = face->toolTip();
    ASSERT_FALSE(own.isEmpty());
    panel.setContext(1, 0);
    panel.copyFactorySetting();
    EXPECT_NE(face->toolTip(), own);
    auto *menu = panel.findChild<QMenu *>("LineMenu");
    ASSERT_TRUE(menu);
    menu->popup(QPoint(0, 0)); // opening a menu ends the copy mode
    menu->close();
    EXPECT_EQ(face->toolTip(), own);
}

// Over a handle the response plot's tooltip names that handle and where it stands; elsewhere
// the plot says what it shows.
TEST_F(ToolTips, PlotHandlesNameThemselves)
{
    TLine_Array &editor = *panel.editorWindow();
    editor.show();
    QApplication::processEvents();
    auto *plot = editor.findChild<TFFTDraw *>("FFTDraw1");
    ASSERT_TRUE(plot);
    const auto tipAt = [plot](QPoint at) {
        QHelpEvent e(QEvent::ToolTip, at, plot->mapToGlobal(at));
        QApplication::sendEvent(plot, &e);
        return QToolTip::text();
    };
    const QString third = tipAt(Drawer::handleCentre(*plot, 2));
    EXPECT_TRUE(
        third.startsWith(QStringLiteral("EQ 3 at %1 Hz").arg(protocol::kDefaultBandFrequencies[2])))
        << third.toStdString();
    const QString lowPass = tipAt(Drawer::handleCentre(*plot, 9));
    EXPECT_TRUE(
        lowPass.startsWith(QStringLiteral("Low pass at %1 Hz").arg(protocol::kDefaultLowPassHz)))
        << lowPass.toStdString();
    EXPECT_EQ(tipAt(plot->rect().topLeft() + QPoint(1, 1)), plot->toolTip());
    editor.hide();
}
