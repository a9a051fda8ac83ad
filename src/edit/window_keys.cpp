/*
 * Gives a window an Esc action, scoped to that window, that closes it like its close button and
 * carries a name for shortcut lists.
 */
#include "window_keys.h"

#include <QAction>
#include <QWidget>

QAction *addEscapeClose(QWidget *window, const QString &what)
{
    auto *action = new QAction(what, window);
    action->setObjectName(QStringLiteral("actCloseEditor"));
    action->setShortcut(QKeySequence(Qt::Key_Escape));
    action->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(action, &QAction::triggered, window, &QWidget::close);
    window->addAction(action);
    return action;
}
