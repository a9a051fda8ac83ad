#pragma once

#include <QWidget>

#include <vector>

class CMeter;
class QLabel;

// The dB scale beside a level meter: "0" at the top down to "-40" at the bottom in steps of 5,
// each label centred on the level it names. It stands half a label taller than the meter at
// each end, so the end labels are whole; lay it out centred beside the meter.
class MeterScale : public QWidget
{
    Q_OBJECT
public:
    explicit MeterScale(
        CMeter *meter, QWidget *parent = nullptr, int floorDb = -40, int stepDb = 5);
    // The y (in scale coordinates) of the level `db` on the meter.
    int levelY(int db) const;
    const std::vector<QLabel *> &labels() const { return m_labels; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void place();
    CMeter *m_meter;
    int m_floor, m_step;
    std::vector<QLabel *> m_labels;
};
