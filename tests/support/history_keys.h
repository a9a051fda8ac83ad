#pragma once

#include "support/spin.h"

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QUndoView>
#include <QWidget>

#include <gtest/gtest.h>

// The history keys as the operator presses them.
inline void undoKey(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier);
}
inline void redoKey(QWidget *w)
{
    QTest::keyClick(w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
}

// The history keys work in the active window.
inline void activate(QWidget *window)
{
    window->activateWindow();
    ASSERT_TRUE(spinUntil([window] { return QApplication::activeWindow() == window; }));
}

// The texts of the history window, first line first.
inline QStringList historyLines(QUndoView *view)
{
    QStringList out;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        out << view->model()->index(r, 0).data().toString();
    return out;
}
