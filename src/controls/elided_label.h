#pragma once

#include <QLabel>
#include <QResizeEvent>

#include <algorithm>

// A one-line label that shows as much of its text as its width holds, cut with "…", and the
// whole text in its tooltip.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;

    void setFullText(const QString &text)
    {
        m_full = text;
        setToolTip(text);
        elide();
    }
    QString fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent *e) override
    {
        QLabel::resizeEvent(e);
        elide();
    }

private:
    void elide()
    {
        ensurePolished(); // the style sheet's font is the one drawn
        QLabel::setText(fontMetrics().elidedText(
            m_full, Qt::ElideRight, std::max(0, contentsRect().width() - 2 * margin())));
    }

    QString m_full;
};
