#pragma once

#include "picture_cache.h"

#include <QColor>
#include <QWidget>

#include <list>

// One connection line of the home page.
struct BRectMSG
{
    quint32 id = 0;
    int startX = 0, endX = 0, startY = 0, endY = 0;
    int user[4] = {0, 0, 0, 0};
    quint8 userFlags[2] = {0, 0};
    quint8 draw = 0; // drawn only when nonzero
};

// Draws the connection lines between the control centre and the line icons.
class DrawButton : public QWidget
{
    Q_OBJECT
public:
    explicit DrawButton(QWidget *parent = nullptr);

    // Replaces the line with the record's identifier, or adds it at the head of the list.
    void Darw(const BRectMSG &record);
    void DarwDelete(quint32 id);
    void DarwRect(bool endBoxes);
    void MainDarwRect(bool startBoxes);
    void PaintALL() { invalidate(); }
    void SetPageColor(const QColor &c) { m_page = c; }
    void SetPenColor(const QColor &c) { m_pen = c; }

    // Newest first: the order in which lines are drawn.
    const std::list<BRectMSG> &lines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void invalidate();
    std::list<BRectMSG> m_lines;
    QColor m_page = Qt::black, m_pen = Qt::black;
    bool m_endBoxes = false, m_startBoxes = false;
    PictureCache m_cache;
};
