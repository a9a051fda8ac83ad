#pragma once

#include "edit_commands.h"

#include <QObject>
#include <QUndoStack>

namespace edit {

// The reasons a barrier gives.
inline constexpr const char *kGroupBarrier = "Group assignment: earlier steps cannot be undone";
inline constexpr const char *kFirmwareBarrier = "Firmware update: earlier steps cannot be undone";
inline constexpr const char *kPasteBarrier = "Copy paste: earlier steps cannot be undone";
inline constexpr const char *kConnectBarrier
    = "Connect: settings read again, earlier steps cannot be undone";

// The one undo history of the installation, shared by the panel and both editors: the steps,
// the pointer gestures that merge them, and the barriers past which nothing can be undone.
// The keys, buttons and window that work it are HistoryControls (edit/history_controls.h).
class EditHistory : public QObject
{
    Q_OBJECT
public:
    // The steps kept: beyond, the oldest is dropped, so that a long run of edits (a remote
    // client's, a long evening's) does not grow without end.
    static constexpr int kMaxSteps = 1000;

    explicit EditHistory(QObject *parent = nullptr);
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
    // Who the steps recorded from now on come from, named in front of their text ("remote
    // 127.0.0.1: Line 1 cabinet 3: mute"); empty: the operator at this computer. Their block
    // edits and panel steps merge by `gesture` (a number from newGesture()) as a pointer
    // gesture's moves do; 0: each is a step of its own.
    void setSource(const QString &who, quint64 gesture = 0)
    {
        m_source = who;
        m_sourceGesture = gesture;
    }
    // A number no gesture had yet.
    quint64 newGesture() { return ++m_gesture; }
    // A pointer went down or up (told by whoever watches the pointer).
    void pointerPressed();
    void pointerReleased() { m_pressed = false; }
    // Something that cannot be undone happened: every earlier step is dropped, and the
    // history starts with `reason`.
    void barrier(const QString &reason);
    QString barrierText() const { return m_barrier; }

    // The open editor and the cabinet it edits: steps that went elsewhere are marked. No
    // target: no editor is open.
    void setHome(const BlockTarget *target, const EditAddress &address = {});
    // Whether step `index` of the stack went elsewhere than the open editor's cabinet.
    bool awayFromHome(int index) const;

signals:
    // A step was recorded, undone or redone: the operator changed the settings.
    void edited();
    // A step was undone or redone: what that did, "Undone: Group A line 1: EQ 7 gain +2.0 dB
    // -> 0.0 dB", and the step.
    void stepped(const QString &what, const edit::RecordedStep &step);
    // The open editor's cabinet, or the barrier, changed.
    void homeChanged();
    void barrierSet(const QString &reason);

private:
    void tellStep(int index, bool undone);

    QUndoStack m_stack;
    QString m_barrier;
    bool m_pressed = false;
    quint64 m_gesture = 0;
    bool m_clearing = false; // a barrier empties the stack: no edit
    bool m_recording = false; // a push moves the index: no undo or redo
    int m_index = 0; // the stack's index as last seen
    const BlockTarget *m_homeTarget = nullptr;
    EditAddress m_home;
    QString m_source;
    quint64 m_sourceGesture = 0;
};

} // namespace edit
