/*
 * Builds a non-modal strip of bold, selectable text with optional buttons to its right, coloured
 * by tone through a stylesheet keyed to its object name. The bar starts hidden; showNotice sets
 * the text and shows it, and text reads it back.
 */
#include "notice_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

NoticeBar::NoticeBar(const QString &objectName, Tone tone, QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_row(new QHBoxLayout(this))
{
    setObjectName(objectName);
    m_text->setObjectName(objectName + QStringLiteral("Text"));
    m_text->setWordWrap(true);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The tone picks background and text colour together: the string goes after "background:" in
    // the rule below, so it closes that declaration and adds a color declaration.
    const QString face = tone == Tone::Alarm ? QStringLiteral("#f6c343; color: #201400")
                                             : QStringLiteral("#2f6fb3; color: white");
    // The #objectName selector limits the rule to this frame, so the label and the added buttons
    // do not get its background.
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: 0; }").arg(objectName, face));
    QFont bold = font();
    bold.setBold(true);
    m_text->setFont(bold);
    m_row->setContentsMargins(8, 3, 6, 3);
    m_row->addWidget(m_text, 1);
    // A fixed vertical policy keeps the bar at its content height when the window grows.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

QPushButton *NoticeBar::addButton(const QString &objectName, const QString &caption)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(objectName);
    b->setStyleSheet(QStringLiteral("QPushButton { background: #f4f4f4; color: black;"
                                    " border: 1px solid #555; border-radius: 3px;"
                                    " padding: 2px 10px; }"
                                    "QPushButton:hover { background: white; }"));
    m_row->addWidget(b);
    return b;
}

void NoticeBar::showNotice(const QString &text)
{
    m_text->setText(text);
    show();
}

QString NoticeBar::text() const
{
    return m_text->text();
}
