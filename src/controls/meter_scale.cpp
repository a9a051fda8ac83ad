/*
 * Builds one label per step from 0 down to the floor, sizes itself to the widest label and to the
 * meter height plus one label, and centres each label on `levelY`. It filters the meter's resize
 * events to keep its height and label places in step.
 */
#include "meter_scale.h"

#include "cmeter.h"

#include <QEvent>
#include <QLabel>

MeterScale::MeterScale(CMeter *meter, QWidget *parent, int floorDb, int stepDb)
    : QWidget(parent)
    , m_meter(meter)
    , m_floor(floorDb)
    , m_step(stepDb)
{
    int widest = 0;
    // Defaults give 0, -5, ..., -40: nine labels.
    for (int db = 0; db >= m_floor; db -= m_step) {
        auto *l = new QLabel(QString::number(db), this);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->adjustSize();
        widest = std::max(widest, l->width());
        m_labels.push_back(l);
    }
    const int labelHeight = m_labels.front()->height();
    setFixedWidth(widest + 2);
    setFixedHeight(meter->height() + labelHeight);
    meter->installEventFilter(this);
    place();
}

int MeterScale::levelY(int db) const
{
    // One segment per dB of the meter's range: 0 dB at the first segment's top edge.
    const int segments = std::max(m_meter->max(), 1);
    const int pitch = m_meter->height() / segments;
    const int span = -m_floor;
    // Integer steps from the top; e.g. 16 segments, floor -40, -20 dB: 20*16/40 = 8 segments,
    // times a pitch of 200/16 = 12 gives 96, plus head gap and half a label.
    const int fromTop = span > 0 ? (-db) * segments / span : 0;
    return m_labels.front()->height() / 2 + m_meter->headGap() + pitch * fromTop;
}

void MeterScale::place()
{
    int db = 0;
    for (QLabel *l : m_labels) {
        // Centred on the level; the 2 px margin from the fixed width is left free.
        l->setGeometry(0, levelY(db) - l->height() / 2, width() - 2, l->height());
        db -= m_step;
    }
}

void MeterScale::resizeEvent(QResizeEvent *)
{
    place();
}

bool MeterScale::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_meter && e->type() == QEvent::Resize) {
        setFixedHeight(m_meter->height() + m_labels.front()->height());
        place();
    }
    // Returns false so the meter still gets its own resize.
    return false;
}
