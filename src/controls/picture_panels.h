#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QFrame>
#include <QImage>
#include <QPixmap>

#include <array>
#include <vector>

// A small flat button whose face colour shows a state (the panel's indicator lamps).
class TCnSpeedButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TCnSpeedButton(QWidget *parent = nullptr);
    void setColor(const QColor &c);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color = QColor(0xC0, 0xC0, 0xC0);
};

// A picture stretched over the panel with a short white label (line icons, port frames).
class TPanelSanJiaoClent : public QFrame
{
    Q_OBJECT
public:
    explicit TPanelSanJiaoClent(QWidget *parent = nullptr);
    void SetImage_back(const QImage &image);
    // The label shows from the next paint on.
    void SetCapname(const QString &name) { m_name = name; }
    QString dispname() const { return m_name; }
    void DrawLine(bool flag);
    bool lineFlag() const { return m_lineFlag; }
    int values[3] = {0, 0, 0}; // kept for the home page

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QImage m_back;
    QString m_name;
    bool m_lineFlag = false;
};

// The face of one cabinet on the line-array panel: a picture (normal or selected), two
// group-colour bars and three indicator lamps.
class XPNGPanel : public QFrame
{
    Q_OBJECT
public:
    explicit XPNGPanel(QWidget *parent = nullptr);
    void setBackGroundImage(const QImage &image);
    void selectImage(const QImage &image);
    void selectimagebool(bool selected);
    bool isSelected() const { return m_selected; }
    // Stores the colour whatever the flag; the bars show it only when the flag is set.
    void GroupSelect(bool shown, const QColor &colour);
    QColor groupColor() const { return m_group; }
    QColor barColor() const { return m_groupShown ? m_group : m_noGroup; }
    void CommSelec(bool f) { flagChanged(m_comm, f); }
    void StatusSelec(bool f) { flagChanged(m_status, f); }
    void Limiterbool(bool f) { flagChanged(m_limiter, f); }

    TCnSpeedButton *indicator(int i) const { return m_indicators[std::size_t(i)]; }
    // The two bars as drawn on a panel of the current size.
    std::array<QRect, 2> barRects() const;
    // A face lower than this carries its lamps stacked at the left and thin bars at its edges.
    static constexpr int kLowFaceHeight = 60;

    // A fixed text painted on the face, where a label of its own would cost a widget.
    struct Caption
    {
        QString text;
        QRect rect;
        QColor colour;
        QFont font;
    };
    void setCaptions(std::vector<Caption> captions);
    const std::vector<Caption> &captions() const { return m_captions; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void flagChanged(bool &flag, bool value);
    bool isLow() const;
    void placeIndicators();
    QImage m_back, m_selectedImage;
    bool m_selected = false, m_groupShown = false, m_comm = false, m_status = false,
         m_limiter = false;
    QColor m_group = QColor(0, 255, 0), m_noGroup = QColor(0xC0, 0xC0, 0xC0);
    std::array<TCnSpeedButton *, 3> m_indicators {};
    std::vector<Caption> m_captions;
};
