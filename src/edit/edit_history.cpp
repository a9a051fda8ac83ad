/*
 * Keeps one QUndoStack and turns its index changes into signals: edited for each record, undo or
 * redo, and stepped, with a readable line, for each step undone or redone. An application-wide
 * event filter counts pointer gestures, so the block edits of one drag share a gesture number. The
 * same filter keeps line edits from taking the history keys. attach wires a window's actions and
 * buttons to the stack. view builds the history window on first use, and its delegate greys the
 * steps away from the home given to setHome. barrier empties the stack without signalling.
 */
#include "edit_history.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QUndoView>
#include <QWidget>

#include <utility>

namespace edit {

namespace {

const QList<QKeySequence> kUndoKeys {QKeySequence(Qt::CTRL | Qt::Key_Z)};
const QList<QKeySequence> kRedoKeys {
    QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)};

// The whole key combination, modifiers included, is compared, so Ctrl+Shift+Y matches neither
// list.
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
    // The keys act anywhere in the window they are attached to, and each attached window gets its
    // own pair of actions.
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
    // Copies the action's enabled state and tooltip onto the button, both at once and each time
    // the action changes.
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

EditHistory::EditHistory(QObject *parent)
    : QObject(parent)
    , m_barrier(QStringLiteral("Start"))
{
    // Filtering the whole application lets presses anywhere mark gestures, and lets the
    // ShortcutOverride of any line edit be caught.
    qApp->installEventFilter(this);
    connect(&m_stack, &QUndoStack::indexChanged, this, [this](int index) {
        // m_index follows the stack even while clearing, so after a barrier the next change counts
        // from the emptied stack's index.
        const int was = std::exchange(m_index, index);
        if (m_clearing)
            return;
        emit edited();
        // A push moves the index, but the step is already in effect, so edited fires and stepped
        // does not.
        if (m_recording)
            return;
        // Moving back undoes from was - 1 down to index, newest first: going from 5 to 3 tells
        // step 4, then step 3, as undone.
        for (int i = was - 1; i >= index; --i)
            tellStep(i, true);
        // Moving forward redoes from was up to index - 1: going from 3 to 5 tells step 3, then
        // step 4, as redone.
        for (int i = was; i < index; ++i)
            tellStep(i, false);
    });
}

EditHistory::~EditHistory()
{
    qApp->removeEventFilter(this);
    delete m_view;
}

// The flag stays set across push, so the index change it causes is not reported as a redo.
void EditHistory::record(RecordedStep *step)
{
    m_recording = true;
    m_stack.push(step);
    m_recording = false;
}

void EditHistory::tellStep(int index, bool undone)
{
    // Commands that are not RecordedSteps are passed over without a message.
    const auto *step = dynamic_cast<const RecordedStep *>(m_stack.command(index));
    if (!step)
        return;
    emit stepped(undone ? QStringLiteral("Undone: ") + step->undoText()
                        : QStringLiteral("Redone: ") + step->redoText(),
        *step);
}

void EditHistory::setHome(const BlockTarget *target, const EditAddress &address)
{
    m_homeTarget = target;
    m_home = address;
    // Repaints the open history window so its away marks follow the new home at once.
    if (m_view)
        m_view->viewport()->update();
}

bool EditHistory::awayFromHome(int index) const
{
    const auto *step = dynamic_cast<const RecordedStep *>(m_stack.command(index));
    // False with no home set or when the step has no target. Otherwise a step is away when its
    // target or its address differs from the home's.
    return m_homeTarget && step && step->target()
        && (step->target() != m_homeTarget || step->address() != m_home);
}

quint64 EditHistory::gesture()
{
    // During a press this is the number the press took. Outside one, each call takes a new number,
    // so no two typed edits share one.
    return m_pressed ? m_gesture : ++m_gesture;
}

void EditHistory::recordBlock(BlockTarget &target, const EditAddress &address, const BlockId &block,
    const BlockValue &before, const BlockValue &after)
{
    // Equal values record nothing, so a press that moves nothing leaves no step.
    if (after != before)
        record(new BlockEdit(target, address, block, before, after, gesture()));
}

void EditHistory::barrier(const QString &reason)
{
    // The flag keeps the index change made by clear from emitting edited or stepped.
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
    // The starting enabled state comes from the stack; after that, canUndoChanged and
    // canRedoChanged keep it up to date.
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
    // The history button is always enabled, since the window can be opened even when it is empty.
    if (history) {
        connect(history, &QAbstractButton::clicked, this, &EditHistory::showView);
        history->setEnabled(true);
        history->setToolTip("The steps that can be undone");
    }
}

QUndoView *EditHistory::view()
{
    if (!m_view) {
        // Created without a parent so that it is a window of its own. The destructor deletes it,
        // and QPointer clears if it is deleted elsewhere.
        m_view = new QUndoView(&m_stack);
        m_view->setObjectName("undoHistory");
        m_view->setWindowFlag(Qt::Tool);
        m_view->setWindowTitle("History");
        m_view->setEmptyLabel(m_barrier);
        // The delegate belongs to the view and refers to this object. The view is deleted in this
        // object's destructor, so the reference never outlives it.
        m_view->setItemDelegate(new AwayMark(*this, m_view));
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
        // A double click during a press keeps the same gesture. Only a press after a release
        // starts the next one, so every move between a press and its release shares one number.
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
            // Only windows given actions by attach are affected. Elsewhere a line edit keeps its
            // own text undo.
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
