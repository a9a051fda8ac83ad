#pragma once

#include <QColor>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QPushButton;
class xbuttx;

// The main window's tool bar: its buttons in their order, the SAVE button's menu and the
// "Online" lamp at the right end. It knows no feature: the window binds what the buttons do.
class MainToolBar : public QWidget
{
    Q_OBJECT
public:
    // The buttons every build has, as the form names them.
    enum class Button { Save, Load, Connect, Centre, About, Traffic, EventLog, Test };
    static const QColor kFace; // the buttons' face

    explicit MainToolBar(QWidget *parent = nullptr);

    QPushButton *button(Button which) const;
    // A button of the bar's look after `after` (a new one right after LOAD goes after LOAD),
    // or without one at the end.
    QPushButton *addButton(
        const char *name, const char *caption, int width = 75, QPushButton *after = nullptr);
    // A button at the end that shows and sets a checkable action.
    QPushButton *addToggle(const char *name, const char *caption, QAction *action);
    // The lamp that shows the link, 40 pixels from the bar's right end.
    xbuttx *onlineLamp() const { return m_online; }
    // SAVE's menu: "Save" (to the file in use, enabled once there is one) and "Save as...".
    QAction *saveAction() const { return m_saveToFile; }
    QAction *saveAsAction() const { return m_saveAs; }

    // The look of a tool-bar button with the face given.
    static void paint(QPushButton *button, const QColor &face);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QPushButton *makeButton(const char *name, const char *caption, int width);
    void placeOnlineLamp();

    QHBoxLayout *m_row;
    QPushButton *m_buttons[8] {};
    QMenu *m_saveMenu;
    QAction *m_saveToFile, *m_saveAs;
    xbuttx *m_online;
};
