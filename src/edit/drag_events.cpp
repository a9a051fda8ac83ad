#include "drag_events.h"

#include <QMouseEvent>

bool routeDrag(QEvent *e, const std::function<void(QPoint)> &press,
    const std::function<void(QPoint)> &move, const std::function<void()> &release)
{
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
