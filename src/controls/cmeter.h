#pragma once

#include "picture_cache.h"

#include <QColor>
#include <QWidget>

#include <vector>

// Where each segment of a meter lies (the pixels it covers) and which colour it shows.
struct MeterSegment
{
    QRect rect;
    QColor fill;
};

// The segmented level meter: dp_FMax equal segments lit from one end up to dp_value, with
// limit and clip zones at the far end of the scale.
class CMeter : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int dp_FMax READ max WRITE SetMax)
    Q_PROPERTY(int dp_value READ value WRITE SetMetetvalue)
    Q_PROPERTY(int dp_SegGap READ segmentGap WRITE setSegmentGap)
    Q_PROPERTY(int dp_HeadGap READ headGap WRITE setHeadGap)
    Q_PROPERTY(bool dp_Reverse READ isReverse WRITE setIsReverseMeter)
    Q_PROPERTY(int dp_ClipSegNum READ clipSegNum WRITE setClipSegNum)
    Q_PROPERTY(int dp_LimiSegNum READ limiSegNum WRITE setLimiSegNum)
    Q_PROPERTY(int dp_NormalSegNum READ getNormalNum WRITE setNormalSegNum)
    Q_PROPERTY(QColor dp_BackGroundColor READ backGroundColor WRITE setBackGroundColor)
    Q_PROPERTY(QColor dp_UnlightColor READ unlightColor WRITE setUnlightColor)
    Q_PROPERTY(QColor dp_NormalSegColor READ normalSegColor WRITE setNormalSegColor)
    Q_PROPERTY(QColor dp_LimiSegColor READ limiSegColor WRITE setLimiSegColor)
    Q_PROPERTY(QColor dp_ClipSegColor READ clipSegColor WRITE setClipSegColor)
public:
    explicit CMeter(QWidget *parent = nullptr);

    void SetMetetvalue(int value); // clamped to 0..dp_FMax; repaints only on a change
    void SetMax(int n);
    void setClipSegNum(int n);
    void setLimiSegNum(int n);
    // The normal zone is always what clip and limit leave; a written count is accepted and ignored.
    void setNormalSegNum(int) { }
    int getNormalNum() const { return m_max - m_clip - m_limit; }
    void setIsReverseMeter(bool reverse);
    void setSegmentGap(int n);
    void setHeadGap(int n);
    void setUnlightColor(const QColor &c);
    void setClipSegColor(const QColor &c);
    void setLimiSegColor(const QColor &c);
    void setNormalSegColor(const QColor &c);
    void setBackGroundColor(const QColor &c);
    // Quiet: no level is known (no meter reply of late, or no link); no segment is lit and
    // the unlit ones are darker, so the meter reads as inactive, not as silence.
    void setQuiet(bool quiet);
    bool quiet() const { return m_quiet; }

    int value() const { return m_value; }
    int max() const { return m_max; }
    int segmentGap() const { return m_gap; }
    int headGap() const { return m_head; }
    bool isReverse() const { return m_reverse; }
    int clipSegNum() const { return m_clip; }
    int limiSegNum() const { return m_limit; }
    QColor backGroundColor() const { return m_back; }
    QColor unlightColor() const { return m_unlit; }
    QColor normalSegColor() const { return m_normal; }
    QColor limiSegColor() const { return m_limitColor; }
    QColor clipSegColor() const { return m_clipColor; }

    // Unlit segments, then lit segments in drawing order, for a W x H meter.
    std::vector<MeterSegment> segments(int w, int h) const;
    // How many times the picture has been rebuilt (a meter fed an unchanged value must not).
    int pictureBuilds() const { return m_cache.builds(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    template<class T> void change(T &field, const T &v)
    {
        if (field == v)
            return;
        field = v;
        invalidate();
    }
    void invalidate();

    int m_max = 16, m_value = 0, m_gap = 3, m_head = 2, m_clip = 3, m_limit = 2;
    bool m_reverse = false, m_quiet = false;
    QColor m_back = Qt::black, m_unlit = QColor(0x6D, 0x6D, 0x6D), m_normal = QColor(0, 255, 0),
           m_limitColor = Qt::yellow, m_clipColor = Qt::red;
    PictureCache m_cache;
};
