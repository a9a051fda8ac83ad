#pragma once

#include "picture_cache.h"

#include <QImage>
#include <QWidget>

// A vertical slider drawn with a thumb picture; the value grows downwards. The owning form
// turns pointer positions into values itself.
class delay_button : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int Position READ Position WRITE SetPos)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(double Ratio READ Ratio WRITE SetRatio)
public:
    explicit delay_button(QWidget *parent = nullptr);

    void SetPos(int value); // clamped into Min..Max
    void SetMax(int value); // never below Position
    void SetMin(int value); // never above Position
    void SetRatio(double ratio);
    void SetImage(const QImage &thumb);
    void SetImage_back(const QImage &back);

    int Position() const { return m_pos; }
    int Max() const { return m_max; }
    int Min() const { return m_min; }
    double Ratio() const { return m_ratio; }
    // The thumb's rectangle as last laid out (left, top, right, bottom).
    QRect thumbRect() const;
    // Pixel row where the track ends.
    int trackEnd() const;

signals:
    void OnChange();

protected:
    void paintEvent(QPaintEvent *) override;
    void changeEvent(QEvent *e) override;

private:
    void changed();
    int m_pos = 20, m_max = 120, m_min = 0;
    double m_ratio = 1.5;
    QImage m_thumb, m_back;
    PictureCache m_cache;
};

// A panel that shows a coloured face when selected: status lamps, group swatches.
class xbuttx : public QWidget
{
    Q_OBJECT
public:
    explicit xbuttx(QWidget *parent = nullptr);
    void setSelect(bool selected);
    bool selected() const { return m_selected; }
    void SetImage_back(const QImage &back) { m_back = back; } // kept, not drawn
    // Set before selecting: a group colour or a status colour.
    QColor selectColor = Qt::red;
    // The colour the face shows now.
    QColor faceColor() const;
    void setText(const QString &text)
    {
        m_text = text;
        update();
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_selected = false;
    QImage m_back;
    QString m_text;
};
