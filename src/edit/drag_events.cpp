/*
 * Hands mouse presses, moves and releases to three drag callbacks. This is done either by a direct
 * routeDrag call or through DragFilter, which becomes a child of the watched object and filters
 * its events.
 */
#include "drag_events.h"

#include <QMouseEvent>

bool routeDrag(QEvent *e, const std::function<void(QPoint)> &press,
    const std::function<void(QPoint)> &move, const std::function<void()> &release)
{
    // Non-mouse events return false and pass on. Double clicks are mouse events but none of the
    // three types, so they pass on too.
    auto *me = dynamic_cast<QMouseEvent *>(e);
    if (!me)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        press(me->position().toPoint());
        return true;
    case QEvent::MouseMove:
        move(me->position().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        release();
        return true;
    default:
        return false;
    }
}

DragFilter::DragFilter(QObject *watched, std::function<void(QPoint)> press,
    std::function<void(QPoint)> move, std::function<void()> release)
    : QObject(watched)
    , m_press(std::move(press))
    , m_move(std::move(move))
    , m_release(std::move(release))
{
    watched->installEventFilter(this);
}

bool DragFilter::eventFilter(QObject *, QEvent *e)
{
    return routeDrag(e, m_press, m_move, m_release);
}
