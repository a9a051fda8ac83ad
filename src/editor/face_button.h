#pragma once

#include <QColor>

class QPushButton;

// The coloured face of a flat editor button (mute, bypass, curve and mode buttons); the colour
// is kept in the button's "face" property.
void paintFace(QPushButton *b, const QColor &c);
