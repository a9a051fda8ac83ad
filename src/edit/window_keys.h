#pragma once

class QAction;
class QWidget;

// Esc closes the editor window, as its close button does. An action, so that the main
// window's list of shortcuts names it.
QAction *addEscapeClose(QWidget *window);
