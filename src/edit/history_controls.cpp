/*
 * Ties an EditHistory's QUndoStack to window actions, the editors' buttons and a history window
 * made on first use. `attach` gives each window its own actUndo and actRedo actions and makes the
 * buttons mirror them. `view` builds the QUndoView once and marks its rows with AwayMark. An
 * application-wide event filter tells the history of every pointer press and release. It also
 * keeps line edits from taking the undo and redo keys in a window that has actUndo.
 */
#include "history_controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QUndoView>
#include <QWidget>

namespace edit {

namespace {

const QList<QKeySequence> kUndoKeys {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QList<QKeySequence> kRedoKeys {
    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};

// The whole combination is compared, modifiers included, so Ctrl+Shift+Z matches only the redo
// list and a plain Z matches neither.
bool isHistoryKey(const QKeyEvent *k)
{
    const QKeySequence pressed(k->keyCombination());
    return kUndoKeys.contains(pressed) || kRedoKeys.contains(pressed);
}

// WindowShortcut lets the keys work anywhere in the owning window. The action is a child of that
// window, so findChild can later find it by object name.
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
    // This runs at once and again on every change of the action, so the button starts in step with
    // the stack.
    const auto sync = [button, action] {
        button->setEnabled(action->isEnabled());
        button->setToolTip(action->toolTip());
    };
    QObject::connect(action, &QAction::changed, button, sync);
    sync();
}

// The history window's rows: a step that went elsewhere than the open editor's cabinet is
// marked in words and drawn in grey italics.
class AwayMark : public QStyledItemDelegate
{
public:
    AwayMark(const EditHistory &history, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_history(history)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Row 0 is the start of the history; row n shows step n - 1.
        if (index.row() < 1 || !m_history.awayFromHome(index.row() - 1))
            return;
        option->text = QStringLiteral("(other group) ") + option->text;
        option->font.setItalic(true);
        option->palette.setColor(QPalette::Text, QColor(0x70, 0x70, 0x70));
    }

private:
    const EditHistory &m_history;
};

} // namespace

HistoryControls::HistoryControls(EditHistory &history, QObject *parent)
    : QObject(parent)
    , m_history(history)
{
    // A filter on the application sees presses in every window, the history window and dialogs
    // included, before their widgets do.
    qApp->installEventFilter(this);
    // Which rows are marked away depends on the home, so the rows are repainted when it changes.
    connect(&m_history, &EditHistory::homeChanged, this, [this] {
        if (m_view)
            m_view->viewport()->update();
    });
    // The barrier's reason becomes the text of the view's first row, the one before any step.
    connect(&m_history, &EditHistory::barrierSet, this, [this](const QString &reason) {
        if (m_view)
            m_view->setEmptyLabel(reason);
    });
}

HistoryControls::~HistoryControls()
{
    // The view has no parent, so it is deleted here. The QPointer is null if the window is already
    // gone, and deleting null does nothing.
    qApp->removeEventFilter(this);
    delete m_view;
}

void HistoryControls::attach(
    QWidget *window, QAbstractButton *undo, QAbstractButton *redo, QAbstractButton *historyButton)
{
    QUndoStack &stack = m_history.stack();
    QAction *u = makeAction(window, "actUndo", "Undo", kUndoKeys, stack.canUndo());
    QAction *r = makeAction(window, "actRedo", "Redo", kRedoKeys, stack.canRedo());
    connect(u, &QAction::triggered, &stack, &QUndoStack::undo);
    connect(r, &QAction::triggered, &stack, &QUndoStack::redo);
    connect(&stack, &QUndoStack::canUndoChanged, u, &QAction::setEnabled);
    connect(&stack, &QUndoStack::canRedoChanged, r, &QAction::setEnabled);
    // The tool tips name the step the keys would undo or redo.
    const auto explain = [](QAction *a, const QString &what) {
        // With undo text "Move band" the tip reads "Undo: Move band". With no text it is just
        // "Undo".
        a->setToolTip(what.isEmpty() ? a->text() : a->text() + ": " + what);
    };
    connect(
        &stack, &QUndoStack::undoTextChanged, u, [u, explain](const QString &t) { explain(u, t); });
    connect(
        &stack, &QUndoStack::redoTextChanged, r, [r, explain](const QString &t) { explain(r, t); });
    follow(undo, u);
    follow(redo, r);
    if (historyButton) {
        connect(historyButton, &QAbstractButton::clicked, this, &HistoryControls::showView);
        historyButton->setEnabled(true);
        historyButton->setToolTip("The steps that can be undone");
    }
}

QUndoView *HistoryControls::view()
{
    if (!m_view) {
        // The view has no parent widget, so it is a top-level window of its own, and this object's
        // destructor deletes it.
        m_view = new QUndoView(&m_history.stack());
        m_view->setObjectName("undoHistory");
        m_view->setWindowFlag(Qt::Tool);
        m_view->setWindowTitle("History");
        m_view->setEmptyLabel(m_history.barrierText());
        m_view->setItemDelegate(new AwayMark(m_history, m_view));
        m_view->resize(420, 300);
    }
    return m_view;
}

void HistoryControls::showView()
{
    QUndoView *v = view();
    v->show();
    v->raise();
    v->activateWindow();
}

bool HistoryControls::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        m_history.pointerPressed();
        break;
    case QEvent::MouseButtonRelease:
        m_history.pointerReleased();
        break;
    case QEvent::ShortcutOverride:
        // An edit's own text undo must not take the keys from the window's history.
        if (qobject_cast<QLineEdit *>(watched) && isHistoryKey(static_cast<QKeyEvent *>(e))) {
            const QWidget *window = static_cast<QWidget *>(watched)->window();
            // Returning true stops the event before the line edit can claim the key, so the
            // window's shortcut fires. Windows that were never attached keep the edit's own undo.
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
