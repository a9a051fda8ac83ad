#include "shortcuts.h"

#include <QAction>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMap>
#include <QVBoxLayout>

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
    QString html;
    for (const QString &scope : scopes)
        html += QStringLiteral("<h3>%1</h3><table cellspacing=\"4\">%2</table>")
                    .arg(scope.toHtmlEscaped(), rows[scope].join(QString()));
    return html;
}

void Shortcuts::showHelp()
{
    QDialog help(m_window);
    help.setObjectName("shortcutHelp");
    help.setWindowTitle("Shortcuts");
    auto *column = new QVBoxLayout(&help);
    auto *text = new QLabel(helpText(m_window), &help);
    text->setObjectName("shortcutList");
    text->setTextFormat(Qt::RichText);
    column->addWidget(text);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, &help);
    connect(buttons, &QDialogButtonBox::rejected, &help, &QDialog::reject);
    column->addWidget(buttons);
    help.exec();
}
