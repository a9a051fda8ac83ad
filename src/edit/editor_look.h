#pragma once

#include <QColor>
#include <QString>

class QPushButton;
class QVBoxLayout;
class QWidget;

// The dark face of an editor window: a child named `name` that fills `window` and carries
// `styles`, so that they reach the editor's own controls only and message boxes, file dialogs
// and password dialogs owned by the window keep the default look. Returns the face's layout.
QVBoxLayout *makeFace(QWidget *window, const QString &name, const QString &styles);

// The coloured face of a flat editor button (mute, bypass, curve and mode buttons); the colour
// is kept in the button's "face" property.
void paintFace(QPushButton *b, const QColor &c);

class QLabel;

// What an editor shows once the link to the installation is gone: an "OFFLINE" caption across
// the top of its face and the word in its title, so that an edit made now is not taken for one
// that reached a cabinet. Cleared when the link is up again.
class OfflineMark
{
public:
    // Puts the (hidden) caption at the top of the face's layout `root`.
    OfflineMark(QWidget *window, QVBoxLayout *root);
    void set(bool offline);
    bool offline() const { return m_offline; }
    // The window's title `base`, marked while offline.
    QString title(const QString &base) const;

private:
    QWidget *m_window;
    QLabel *m_caption;
    bool m_offline = false;
};
