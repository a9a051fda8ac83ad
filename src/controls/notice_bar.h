#pragma once

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QPushButton;

// A strip across a window that tells the operator something lasting (a lost link, a mode that
// is on) and offers what to do about it. It is not modal: the window below stays usable.
// Hidden until `showNotice`; hide() ends it.
class NoticeBar : public QFrame
{
    Q_OBJECT
public:
    enum class Tone { Alarm, Mode };
    NoticeBar(const QString &objectName, Tone tone, QWidget *parent = nullptr);

    // A button at the bar's right end, in the order added. The text label is named
    // objectName + "Text".
    QPushButton *addButton(const QString &objectName, const QString &caption);
    void showNotice(const QString &text);
    QString text() const;

private:
    QLabel *m_text;
    QHBoxLayout *m_row;
};
