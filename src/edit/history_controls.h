#pragma once

#include "history/edit_history.h"

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QUndoView;
class QWidget;

namespace edit {

// The keys, buttons and window that work an undo history: Ctrl+Z undoes, Ctrl+Shift+Z and
// Ctrl+Y redo in each attached window, the editors' buttons follow them, the history window
// lists the steps; the pointer's presses and releases mark the gestures whose steps merge.
class HistoryControls : public QObject
{
    Q_OBJECT
public:
    HistoryControls(EditHistory &history, QObject *parent);
    ~HistoryControls() override;

    EditHistory &history() { return m_history; }
    // Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo in `window` (actions `actUndo`, `actRedo`),
    // also while an edit of it has the keyboard; the buttons, when given, undo, redo and open
    // the history window.
    void attach(QWidget *window, QAbstractButton *undo = nullptr, QAbstractButton *redo = nullptr,
        QAbstractButton *historyButton = nullptr);
    // The history window `undoHistory`, created at first use.
    QUndoView *view();
    void showView();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    EditHistory &m_history;
    // A window of its own, so that no modal editor keeps the operator from it.
    QPointer<QUndoView> m_view;
};

} // namespace edit
