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
