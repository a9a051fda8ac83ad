/*
 * Shows one read's progress at a time in the notice bar. The latest read to start takes the bar,
 * progress and end signals from any other read are ignored, and Cancel acts on the read shown.
 */
#include "read_notice.h"

#include "show/read_progress.h"

#include <QPushButton>

ReadNotice::ReadNotice(QWidget *parent)
    : NoticeBar(QStringLiteral("readNotice"), Tone::Mode, parent)
{
    m_cancel = addButton(QStringLiteral("btnCancelRead"), QStringLiteral("Cancel"));
    m_cancel->setToolTip(QStringLiteral(
        "Stops reading the cabinets: nothing is written or sent, and the polling runs again"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_shown)
            m_shown->cancel();
    });
}

void ReadNotice::follow(show::ReadProgress &read, const QString &what)
{
    show::ReadProgress *r = &read;
    // started always calls showProgress, so a read that starts takes the bar over from one still
    // running.
    connect(r, &show::ReadProgress::started, this, [this, r, what] { showProgress(*r, what); });
    connect(r, &show::ReadProgress::progressed, this, [this, r, what] {
        if (m_shown == r)
            showProgress(*r, what);
    });
    connect(r, &show::ReadProgress::ended, this, [this, r] {
        if (m_shown != r)
            return;
        m_shown = nullptr;
        hide();
    });
}

void ReadNotice::showProgress(show::ReadProgress &read, const QString &what)
{
    // A read that reports no reading yet is not shown and does not take the bar.
    if (!read.reading())
        return;
    m_shown = &read;
    showNotice(QStringLiteral("%1: %2").arg(
        what, show::readingText(read.cabinetsRead(), read.cabinetsToRead())));
}
