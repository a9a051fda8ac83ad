#pragma once

#include "controls/notice_bar.h"

class QPushButton;
namespace show {
class ReadProgress;
}

// A bar across the window while cabinets are read: what for and how far it got ("Saving the
// show: Reading 12 of 48 cabinets"), with Cancel. It follows any number of reads, one at a
// time, each named by what it is for.
class ReadNotice : public NoticeBar
{
    Q_OBJECT
public:
    explicit ReadNotice(QWidget *parent = nullptr);

    void follow(show::ReadProgress &read, const QString &what);

private:
    void showProgress(show::ReadProgress &read, const QString &what);

    QPushButton *m_cancel;
    show::ReadProgress *m_shown = nullptr;
};
