#pragma once

#include <QPoint>

#include <functional>

class QEvent;

// Hands a mouse press, move or release to the three steps of a drag (the curve's handles,
// the sliders); true when the event was one of them.
bool routeDrag(QEvent *e, const std::function<void(QPoint)> &press,
    const std::function<void(QPoint)> &move, const std::function<void()> &release);
