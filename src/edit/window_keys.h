#pragma once

#include <QString>

class QAction;
class QWidget;

// Esc closes the window (an editor, or another window of its own), as its close button does.
// An action named `what`, so that the main window's list of shortcuts names it.
QAction *addEscapeClose(QWidget *window, const QString &what = QStringLiteral("Close the editor"));
