#pragma once

#include <QObject>
#include <QPoint>

#include <functional>

class QEvent;

// Hands a mouse press, move or release to the three steps of a drag (the curve's handles,
// the sliders); true when the event was one of them.
bool routeDrag(QEvent *e, const std::function<void(QPoint)> &press,
    const std::function<void(QPoint)> &move, const std::function<void()> &release);

// Installs itself on `watched` and hands its mouse presses, moves and releases to the three
// steps of a drag; other events pass on.
class DragFilter : public QObject
{
public:
    DragFilter(QObject *watched, std::function<void(QPoint)> press,
        std::function<void(QPoint)> move, std::function<void()> release);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    std::function<void(QPoint)> m_press, m_move;
    std::function<void()> m_release;
};
