#pragma once

#include <QPainter>
#include <QPixmap>
#include <QWidget>

// The off-screen picture of a control at its device pixel ratio, rebuilt only after
// invalidate() or a change of size, and then copied to the screen in one step.
class PictureCache
{
public:
    void invalidate() { m_dirty = true; }
    int builds() const { return m_builds; }

    template<class Draw> const QPixmap &picture(const QWidget *w, Draw draw)
    {
        const qreal dpr = w->devicePixelRatioF();
        const QSize size = w->size().expandedTo({1, 1});
        if (m_dirty || m_pixmap.size() != size * dpr) {
            m_pixmap = QPixmap(size * dpr);
            m_pixmap.setDevicePixelRatio(dpr);
            m_pixmap.fill(Qt::transparent);
            QPainter p(&m_pixmap);
            draw(p);
            m_dirty = false;
            ++m_builds;
        }
        return m_pixmap;
    }

private:
    QPixmap m_pixmap;
    bool m_dirty = true;
    int m_builds = 0;
};
