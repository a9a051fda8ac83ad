#include "shortcuts.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMap>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

Shortcuts::Shortcuts(QWidget *window)
    : QObject(window)
    , m_window(window)
{
}

QAction *Shortcuts::add(const char *name, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, m_window);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    m_window->addAction(action);
    return action;
}

namespace {

// Where an action works, as the help page names it.
QString scopeOf(const QAction *action, const QWidget *root)
{
    const auto *owner = qobject_cast<const QWidget *>(action->parent());
    const QWidget *window = owner ? owner->window() : nullptr;
    if (!window || window == root)
        return QStringLiteral("Main window");
    return window->windowTitle().isEmpty() ? window->objectName() : window->windowTitle();
}

// The heading of windows that list the same keys: their titles without the centre's name,
// "Line Array, Factory Line Array (each centre)" for the editors of every centre.
QString sharedTitle(const QStringList &names)
{
    const QString separator = QStringLiteral(" - ");
    QStringList bases;
    for (const QString &name : names) {
        const QString base = name.contains(separator) ? name.section(separator, 0, -2) : name;
        if (!bases.contains(base))
            bases << base;
    }
    const QString title = bases.join(QStringLiteral(", "));
    return bases.size() < names.size() ? title + QStringLiteral(" (each centre)") : title;
}

// The title bar and frame the window manager adds around a dialog.
constexpr int kFrameAllowance = 40;

} // namespace

QString Shortcuts::helpText(const QWidget *root)
{
    // Every action with a shortcut in the window and the windows it owns (the editors), so
    // that shortcuts added anywhere among them are listed without a list kept by hand.
    QStringList scopes;
    QMap<QString, QStringList> rows;
    for (const QAction *action : root->findChildren<QAction *>()) {
        if (action->shortcut().isEmpty())
            continue;
        const QString scope = scopeOf(action, root);
        if (!scopes.contains(scope))
            scopes << scope;
        QStringList keys;
        for (const QKeySequence &k : action->shortcuts())
            keys << k.toString(QKeySequence::NativeText);
        rows[scope] << QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>")
                           .arg(keys.join(QStringLiteral(", ")).toHtmlEscaped(),
                               action->text().remove(QLatin1Char('&')).toHtmlEscaped());
    }
    // The same window of each centre ("Line Array - Main", "Line Array - Delay 1") has the
    // same keys: listed once.
    std::vector<std::pair<QStringList, QStringList>> shared; // rows, the scopes with them
    for (const QString &scope : scopes) {
        auto same = std::find_if(
            shared.begin(), shared.end(), [&](const auto &s) { return s.first == rows[scope]; });
        if (same == shared.end())
            shared.push_back({rows[scope], {scope}});
        else
            same->second << scope;
    }
    QString html;
    for (const auto &[lines, names] : shared)
        html += QStringLiteral("<h3>%1</h3><table cellspacing=\"4\">%2</table>")
                    .arg(sharedTitle(names).toHtmlEscaped(), lines.join(QString()));
    return html;
}

void Shortcuts::showHelp()
{
    QDialog help(m_window);
    help.setObjectName("shortcutHelp");
    help.setWindowTitle("Shortcuts");
    auto *column = new QVBoxLayout(&help);
    auto *text = new QLabel(helpText(m_window));
    text->setObjectName("shortcutList");
    text->setTextFormat(Qt::RichText);
    text->setContentsMargins(6, 0, 6, 0);
    // A list taller than the screen scrolls; the window stays on the screen.
    auto *scroll = new QScrollArea(&help);
    scroll->setObjectName("shortcutScroll");
    scroll->setWidget(text);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(scroll);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &help);
    connect(buttons, &QDialogButtonBox::rejected, &help, &QDialog::reject);
    column->addWidget(buttons);
    const QRect screen = m_window->screen()->availableGeometry();
    const int chrome = 2 * column->contentsMargins().top() + buttons->sizeHint().height()
        + column->spacing() + kFrameAllowance;
    scroll->setMinimumWidth(
        text->sizeHint().width() + scroll->verticalScrollBar()->sizeHint().width());
    scroll->setMinimumHeight(std::min(text->sizeHint().height(), screen.height() - chrome));
    help.setMaximumHeight(screen.height() - kFrameAllowance);
    help.exec();
}
