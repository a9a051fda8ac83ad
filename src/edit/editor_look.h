#pragma once

#include "history/blocks.h"

#include <QColor>
#include <QString>

#include <functional>

class QPushButton;
class QVBoxLayout;
class QWidget;

// The colours of both editors' faces.
namespace look {
inline const QColor kSilver(0xC0, 0xC0, 0xC0), kSkyBlue(0xA6, 0xCA, 0xF0), kAqua(0, 255, 255);
} // namespace look

// The dark face of an editor window: a child named `name` that fills `window` and carries
// `styles`, so that they reach the editor's own controls only and message boxes, file dialogs
// and password dialogs owned by the window keep the default look. Returns the face's layout.
QVBoxLayout *makeFace(QWidget *window, const QString &name, const QString &styles);

// The coloured face of a flat editor button (mute, bypass, curve and mode buttons); the colour
// is kept in the button's "face" property.
void paintFace(QPushButton *b, const QColor &c);

class QLabel;

// What an editor shows once the link to the installation is gone: an "OFFLINE" caption across
// the top of its face, with a Reconnect button, and the word in its title, so that an edit
// made now is not taken for one that reached a cabinet; the lamps go grey, for nothing is
// known of the cabinet any more. Cleared when the link is up again.
class OfflineMark
{
public:
    // Whether the link was lost or the operator ended it.
    enum class Why { Lost, Disconnected };

    // Puts the (hidden) caption at the top of the face's layout `root`.
    OfflineMark(QWidget *window, QVBoxLayout *root);
    void set(bool offline, Why why = Why::Lost);
    bool offline() const { return m_offline; }
    // The window's title `base`, marked while offline.
    QString title(const QString &base) const;
    // What the caption's Reconnect button does (the main window's Reconnect); the button shows
    // once it is given.
    void setReconnect(std::function<void()> reconnect);

private:
    QWidget *m_window;
    QWidget *m_caption;
    QLabel *m_text;
    QPushButton *m_reconnect;
    std::function<void()> m_reconnectAction;
    bool m_offline = false;
};

namespace edit {
class EditHistory;
class BlockTarget;
} // namespace edit

// A line across the top of an editor's face that says what happened beyond what its controls
// show (an undo or redo of another cabinet, a typed value taken as the nearest one allowed);
// hidden until `show`, and again by `clear`.
class NoticeLine
{
public:
    NoticeLine(QWidget *window, QVBoxLayout *root);
    void show(const QString &text);
    void clear();
    // The words shown; empty while hidden.
    QString text() const;
    // While the window is shown, shows every undo and redo of `history` whose step went
    // elsewhere than the cabinet `own()` of `self`.
    void follow(edit::EditHistory &history, const edit::BlockTarget *self,
        std::function<edit::EditAddress()> own);

private:
    QWidget *m_window;
    QLabel *m_label;
};
