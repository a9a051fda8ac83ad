// Every text the operator reads stands out from what lies behind it: a contrast of at least
// 4.5:1, as the palette and the style sheets give it, in every window and dialog; and on a
// screen grab of the plan an EQ import shows before it is applied.
#include "edit/measurement_bar.h"
#include "support/every_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

constexpr double kLeast = 4.5;

double luminance(const QColor &c)
{
    const auto linear
        = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour behind `w`: its own when it paints its background (a window, a filled or a
// styled widget), else that of the nearest parent that does.
QColor backgroundBehind(const QWidget *w)
{
    for (const QWidget *p = w; p; p = p->parentWidget())
        if (p->isWindow() || p->autoFillBackground() || p->testAttribute(Qt::WA_StyledBackground))
            return p->palette().color(p->backgroundRole());
    return w->palette().color(QPalette::Window);
}

struct Text
{
    QString shown;
    QColor fg, bg;
};

// The text `w` shows and its colours, when it shows one the operator reads.
std::optional<Text> textOf(const QWidget *w)
{
    const QPalette &p = w->palette();
    if (const auto *l = qobject_cast<const QLabel *>(w); l && !l->text().isEmpty())
        return Text {l->text(), p.color(l->foregroundRole()), backgroundBehind(l)};
    if (const auto *b = qobject_cast<const QPushButton *>(w); b && !b->text().isEmpty())
        return Text {b->text(), p.color(QPalette::ButtonText),
            b->isFlat() ? backgroundBehind(b) : p.color(QPalette::Button)};
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return Text {b->text(), p.color(b->foregroundRole()), backgroundBehind(b)};
    if (const auto *g = qobject_cast<const QGroupBox *>(w); g && !g->title().isEmpty())
        return Text {g->title(), p.color(QPalette::WindowText), backgroundBehind(g)};
    if (const auto *e = qobject_cast<const QLineEdit *>(w); e && !e->text().isEmpty())
        return Text {e->text(), p.color(QPalette::Text), p.color(QPalette::Base)};
    if (const auto *c = qobject_cast<const QComboBox *>(w); c && !c->currentText().isEmpty())
        return Text {c->currentText(), p.color(QPalette::ButtonText), p.color(QPalette::Button)};
    if (const auto *v = qobject_cast<const QAbstractItemView *>(w);
        v && v->model() && v->model()->rowCount() > 0)
        return Text {v->model()->index(0, 0).data().toString(), p.color(QPalette::Text),
            p.color(QPalette::Base)};
    return std::nullopt;
}

// The texts of `root` the operator can read there (shown, enabled: a disabled control's faint
// text is meant so) whose contrast is below the least, each with its colours.
QStringList faintTexts(QWidget *root)
{
    root->ensurePolished();
    QStringList faint;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (w->window() != root || !w->isVisibleTo(root) || !w->isEnabled())
            continue;
        const std::optional<Text> t = textOf(w);
        if (!t || t->shown.trimmed().isEmpty() || t->fg.alpha() == 0) // a lamp, an up-down
            continue;
        const double c = contrast(t->fg, t->bg);
        if (c < kLeast)
            faint << QStringLiteral("%1 \"%2\": %3 on %4, %5:1")
                         .arg(describe(w), t->shown.left(40), t->fg.name(), t->bg.name())
                         .arg(c, 0, 'f', 2);
    }
    return faint;
}

} // namespace

TEST(Contrast, EveryTextOfEveryWindowIsReadable)
{
    TLineArrayEditor window;
    TLineArrySonForm &panel = *window.panel();
    window.resize(1366, 740);
    for (int n = 1; n <= 4; ++n) {
        panel.chooseColumn(n);
        panel.lineMenu(n == 2 ? 12 : 3);
    }
    EveryWindow every;
    for (const auto &[what, root] : every.of(window)) {
        ASSERT_TRUE(root) << what;
        const QStringList faint = faintTexts(root);
        EXPECT_TRUE(faint.isEmpty())
            << what << " has texts too faint to read:\n  " << faint.join("\n  ").toStdString();
    }
}

// The plan an EQ import shows is read before OK is pressed: on a grab of the box as it is on
// screen, over the dark editor, its text stands out from the box's background.
TEST(Contrast, ImportPlanIsReadableOnScreen)
{
    TLineArrayEditor window;
    TLine_Array &editor = *window.panel()->editorWindow();
    editor.show();
    QTemporaryDir dir;
    const QString path = dir.filePath("proposed.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Filter  1: ON  PK       Fc   120 Hz  Gain  -3.5 dB  Q  4.00\n"
               "Filter  2: ON  LP       Fc   100 Hz\n");
    file.close();

    QImage grabbed;
    QRect plan;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QApplication::processEvents();
        grabbed = box->grab().toImage();
        for (QLabel *l : box->findChildren<QLabel *>())
            if (l->text().contains("Will be set:"))
                plan = QRect(l->mapTo(box, QPoint(0, 0)), l->size());
        box->button(QMessageBox::Cancel)->click();
    });
    poll.start(20);
    EXPECT_FALSE(editor.measurements()->importEq(path)) << "cancelled";
    poll.stop();
    ASSERT_FALSE(grabbed.isNull());
    ASSERT_FALSE(plan.isEmpty()) << "the plan is in the box";

    // The box's background is the colour most of the plan's area has; the text is the pixel
    // that stands out from it the most.
    const qreal ratio = grabbed.devicePixelRatio();
    const QRect pixels = QRect((plan.topLeft() * ratio), plan.size() * ratio) & grabbed.rect();
    QMap<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            ++counts[grabbed.pixel(x, y)];
    QRgb background = counts.firstKey();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it.value() > counts[background])
            background = it.key();
    double best = 1;
    for (auto it = counts.begin(); it != counts.end(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(background)));
    EXPECT_GE(best, kLeast) << "text on " << QColor(background).name().toStdString();
}
