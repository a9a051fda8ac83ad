#include "tool_tips.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

namespace platform {

namespace {

// The number that '#' stands for in `pattern` when `name` matches it; -1 when it does not.
int patternNumber(const QString &pattern, const QString &name)
{
    const qsizetype hash = pattern.indexOf(QLatin1Char('#'));
    if (hash < 0)
        return -1;
    const QStringView head = QStringView(pattern).left(hash);
    const QStringView tail = QStringView(pattern).mid(hash + 1);
    if (name.size() <= head.size() + tail.size() || !name.startsWith(head) || !name.endsWith(tail))
        return -1;
    const QStringView digits
        = QStringView(name).mid(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 3)
        return -1;
    for (QChar c : digits)
        if (!c.isDigit())
            return -1;
    return digits.toInt();
}

// The window an object shows in: a menu's entries belong to the window that owns the menu.
const QWidget *windowOf(const QObject *o)
{
    while (o && (!o->isWidgetType() || qobject_cast<const QMenu *>(o)))
        o = o->parent();
    return o ? static_cast<const QWidget *>(o)->window() : nullptr;
}

} // namespace

QString rangeText(const QString &lo, const QString &hi, const QString &step)
{
    const QString range = QStringLiteral("%1 to %2").arg(lo, hi);
    return step.isEmpty() ? range : QStringLiteral("%1 in %2 steps").arg(range, step);
}

QString signedDb(double db)
{
    const QString number = QString::number(db, 'f', 1);
    return (db > 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" dB");
}

QString toolTipFor(const ToolTipTable &table, const QString &objectName)
{
    if (objectName.isEmpty())
        return {};
    for (const ToolTip &t : table)
        if (t.name == objectName)
            return t.text;
    for (const ToolTip &t : table) {
        const int n = patternNumber(t.name, objectName);
        if (n >= 0)
            return t.text.contains(QLatin1String("%1")) ? t.text.arg(n) : t.text;
    }
    return {};
}

void applyToolTips(QWidget *root, const ToolTipTable &table)
{
    // Windows owned by `root` (dialogs, editors) have tables of their own.
    const QWidget *window = root->window();
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *w : widgets) {
        if (windowOf(w) != window)
            continue;
        const QString text = toolTipFor(table, w->objectName());
        if (!text.isEmpty())
            w->setToolTip(text);
    }
    for (QAction *a : root->findChildren<QAction *>()) {
        if (windowOf(a) != window)
            continue;
        // A menu entry without a name is known by its text.
        const QString text
            = toolTipFor(table, a->objectName().isEmpty() ? a->text() : a->objectName());
        if (text.isEmpty())
            continue;
        a->setToolTip(text);
        a->setStatusTip(text);
    }
}

} // namespace platform
