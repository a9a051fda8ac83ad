#include "edit_history.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QUndoView>
#include <QWidget>

namespace edit {

namespace {

const QList<QKeySequence> kUndoKeys {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QList<QKeySequence> kRedoKeys {
    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};

bool isHistoryKey(const QKeyEvent *k)
{
    const QKeySequence pressed(k->keyCombination());
    return kUndoKeys.contains(pressed) || kRedoKeys.contains(pressed);
}

QAction *makeAction(QWidget *window, const char *name, const QString &text,
    const QList<QKeySequence> &keys, bool enabled)
{
    auto *a = new QAction(text, window);
    a->setObjectName(name);
    a->setShortcuts(keys);
    a->setShortcutContext(Qt::WindowShortcut);
    a->setEnabled(enabled);
    window->addAction(a);
    return a;
}

// The button does what the action does, and is enabled and explained as it is.
void follow(QAbstractButton *button, QAction *action)
{
    if (!button)
        return;
    QObject::connect(button, &QAbstractButton::clicked, action, &QAction::trigger);
    const auto sync = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setToolTip(action->toolTip());
    };
    QObject::connect(action, &QAction::changed, button, sync);
    sync();
}

} // namespace

EditHistory::EditHistory(QObject *parent)
    : QObject(parent)
    , m_barrier(QStringLiteral("Start"))
{
    qApp->installEventFilter(this);
    connect(&m_stack, &QUndoStack::indexChanged, this, [this] {
        if (!m_clearing)
            emit edited();
    });
}

EditHistory::~EditHistory()
{
    qApp->removeEventFilter(this);
    delete m_view;
}

quint64 EditHistory::gesture()
{
    return m_pressed ? m_gesture : ++m_gesture;
}

void EditHistory::recordBlock(BlockTarget &target, const EditAddress &address, const BlockId &block,
    const BlockValue &before, const BlockValue &after)
{
    if (after != before)
        record(new BlockEdit(target, address, block, before, after, gesture()));
}

void EditHistory::barrier(const QString &reason)
{
    m_clearing = true;
    m_stack.clear();
    m_clearing = false;
    m_barrier = reason;
    if (m_view)
        m_view->setEmptyLabel(reason);
}

void EditHistory::attach(
    QWidget *window, QAbstractButton *undo, QAbstractButton *redo, QAbstractButton *history)
{
    QAction *u = makeAction(window, "actUndo", "Undo", kUndoKeys, m_stack.canUndo());
    QAction *r = makeAction(window, "actRedo", "Redo", kRedoKeys, m_stack.canRedo());
    connect(u, &QAction::triggered, &m_stack, &QUndoStack::undo);
    connect(r, &QAction::triggered, &m_stack, &QUndoStack::redo);
    connect(&m_stack, &QUndoStack::canUndoChanged, u, &QAction::setEnabled);
    connect(&m_stack, &QUndoStack::canRedoChanged, r, &QAction::setEnabled);
    // The tool tips name the step the keys would undo or redo.
    const auto explain = [](QAction *a, const QString &what) {
        a->setToolTip(what.isEmpty() ? a->text() : a->text() + ": " + what);
    };
    connect(&m_stack, &QUndoStack::undoTextChanged, u,
        [u, explain](const QString &t) { explain(u, t); });
    connect(&m_stack, &QUndoStack::redoTextChanged, r,
        [r, explain](const QString &t) { explain(r, t); });
    follow(undo, u);
    follow(redo, r);
    if (history) {
        connect(history, &QAbstractButton::clicked, this, &EditHistory::showView);
        history->setEnabled(true);
        history->setToolTip("The steps that can be undone");
    }
}

QUndoView *EditHistory::view()
{
    if (!m_view) {
        m_view = new QUndoView(&m_stack);
        m_view->setObjectName("undoHistory");
        m_view->setWindowFlag(Qt::Tool);
        m_view->setWindowTitle("History");
        m_view->setEmptyLabel(m_barrier);
        m_view->resize(420, 300);
    }
    return m_view;
}

void EditHistory::showView()
{
    QUndoView *v = view();
    v->show();
    v->raise();
    v->activateWindow();
}

bool EditHistory::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (!m_pressed)
            ++m_gesture;
        m_pressed = true;
        break;
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    case QEvent::ShortcutOverride:
        // An edit's own text undo must not take the keys from the window's history.
        if (qobject_cast<QLineEdit *>(watched) && isHistoryKey(static_cast<QKeyEvent *>(e))) {
            const QWidget *window = static_cast<QWidget *>(watched)->window();
            if (window->findChild<QAction *>("actUndo"))
                return true;
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace edit
