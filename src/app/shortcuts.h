#pragma once

#include <QObject>
#include <QString>

class QAction;
class QKeySequence;
class QWidget;

// The main window's keys: each an action of the window, named and with the text the help
// page lists; F1's help page lists every shortcut of the window and the windows it owns.
class Shortcuts : public QObject
{
    Q_OBJECT
public:
    explicit Shortcuts(QWidget *window);

    // An action of the window with `key`, working while the window is active.
    QAction *add(const char *name, const QString &text, const QKeySequence &key);
    // The help page (F1), modal to the window.
    void showHelp();
    // Every action with a shortcut in `root` and the windows it owns, by where it works.
    static QString helpText(const QWidget *root);

private:
    QWidget *m_window;
};
