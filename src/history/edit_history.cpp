/*
 * Keeps one QUndoStack of recorded steps and turns its index moves into signals. Every move emits
 * edited(), except while a barrier clears the stack. Moves made by undo or redo, rather than by a
 * push, also emit stepped() once for each step they cross. Gesture numbers come from pointer
 * presses, or from the source set with setSource, and decide which block edits merge.
 */
#include "edit_history.h"

#include <utility>

namespace edit {

EditHistory::EditHistory(QObject *parent)
    : QObject(parent)
    , m_barrier(QStringLiteral("Start"))
{
    m_stack.setUndoLimit(kMaxSteps);
    connect(&m_stack, &QUndoStack::indexChanged, this, [this](int index) {
        // m_index is updated even while clearing or recording, so the next undo or redo walks from
        // the stack's real position.
        const int was = std::exchange(m_index, index);
        if (m_clearing)
            return;
        emit edited();
        if (m_recording)
            return;
        // Undoing from 3 to 1 tells steps 2 then 1 as undone; redoing from 1 to 3 tells steps 1
        // then 2 as redone.
        for (int i = was - 1; i >= index; --i)
            tellStep(i, true);
        for (int i = was; i < index; ++i)
            tellStep(i, false);
    });
}

EditHistory::~EditHistory() = default;

void EditHistory::record(RecordedStep *step)
{
    if (!m_source.isEmpty())
        step->setSource(m_source);
    if (auto *panelStep = dynamic_cast<PanelStep *>(step); panelStep && m_sourceGesture != 0)
        panelStep->mergeBy(m_sourceGesture);
    // A push runs the step's redo and moves the index inside push, so this flag lets the
    // indexChanged handler tell a push from a redo.
    m_recording = true;
    m_stack.push(step);
    m_recording = false;
}

void EditHistory::tellStep(int index, bool undone)
{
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
    emit homeChanged();
}

bool EditHistory::awayFromHome(int index) const
{
    const auto *step = dynamic_cast<const RecordedStep *>(m_stack.command(index));
    // False when no home is set, when the index holds no RecordedStep, or when the step has no
    // target.
    return m_homeTarget && step && step->target()
        && (step->target() != m_homeTarget || step->address() != m_home);
}

quint64 EditHistory::gesture()
{
    if (m_sourceGesture != 0)
        return m_sourceGesture;
    // Outside a press, each call returns a fresh number, so typed steps never merge; during a
    // press, every call returns that press's number.
    return m_pressed ? m_gesture : ++m_gesture;
}

void EditHistory::pointerPressed()
{
    // A second press before a release keeps the current gesture number.
    if (!m_pressed)
        ++m_gesture;
    m_pressed = true;
}

void EditHistory::recordBlock(BlockTarget &target, const EditAddress &address, const BlockId &block,
    const BlockValue &before, const BlockValue &after)
{
    if (after != before)
        record(new BlockEdit(target, address, block, before, after, gesture()));
}

void EditHistory::barrier(const QString &reason)
{
    // Suppresses edited() and stepped() for the index drop that clear() causes.
    m_clearing = true;
    m_stack.clear();
    m_clearing = false;
    m_barrier = reason;
    emit barrierSet(reason);
}

} // namespace edit
