#pragma once

#include "edit_commands.h"

#include <QObject>
#include <QPointer>
#include <QUndoStack>

class QAbstractButton;
class QUndoView;
class QWidget;

namespace edit {

// The reasons a barrier gives.
inline constexpr const char *kGroupBarrier = "Group assignment: earlier steps cannot be undone";
inline constexpr const char *kFirmwareBarrier = "Firmware update: earlier steps cannot be undone";
inline constexpr const char *kPasteBarrier = "Copy paste: earlier steps cannot be undone";
inline constexpr const char *kConnectBarrier
    = "Connect: settings read again, earlier steps cannot be undone";

// The one undo history of the installation, shared by the panel and both editors: the steps,
// the keys and buttons that undo and redo them, the history window, and the barriers past
// which nothing can be undone.
class EditHistory : public QObject
{
    Q_OBJECT
public:
    explicit EditHistory(QObject *parent);
    ~EditHistory() override;

    QUndoStack &stack() { return m_stack; }
    // Records a step already made (its first redo does nothing).
    void record(RecordedStep *step);
    // Records a block edit already made, unless it changed nothing; the moves of one pointer
    // gesture merge.
    void recordBlock(BlockTarget &target, const EditAddress &address, const BlockId &block,
        const BlockValue &before, const BlockValue &after);
    // The pointer gesture under way, from a press to its release; outside one, a number no
    // other step has, so steps made by typing never merge.
    quint64 gesture();
    // Something that cannot be undone happened: every earlier step is dropped, and the
    // history starts with `reason`.
    void barrier(const QString &reason);
    QString barrierText() const { return m_barrier; }

    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo in `window` (actions `actUndo`, `actRedo`),
    // also while an edit of it has the keyboard; the buttons, when given, undo, redo and open
    // the history window.
    void attach(QWidget *window, QAbstractButton *undo = nullptr, QAbstractButton *redo = nullptr,
        QAbstractButton *history = nullptr);
    // The open editor and the cabinet it edits: the history window marks the steps that went
    // elsewhere. No target: no editor is open.
    void setHome(const BlockTarget *target, const EditAddress &address = {});
    // Whether step `index` of the stack went elsewhere than the open editor's cabinet.
    bool awayFromHome(int index) const;

    // The history window `undoHistory`, created at first use.
    QUndoView *view();
    void showView();

signals:
    // A step was recorded, undone or redone: the operator changed the settings.
    void edited();
    // A step was undone or redone: what that did, "Undone: Group A line 1: EQ 7 gain +2.0 dB
    // -> 0.0 dB", and the step.
    void stepped(const QString &what, const edit::RecordedStep &step);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void tellStep(int index, bool undone);

private:
    QUndoStack m_stack;
    // A window of its own, so that no modal editor keeps the operator from it.
    QPointer<QUndoView> m_view;
    QString m_barrier;
    bool m_pressed = false;
    quint64 m_gesture = 0;
    bool m_clearing = false; // a barrier empties the stack: no edit
    bool m_recording = false; // a push moves the index: no undo or redo
    int m_index = 0; // the stack's index as last seen
    const BlockTarget *m_homeTarget = nullptr;
    EditAddress m_home;
};

} // namespace edit
