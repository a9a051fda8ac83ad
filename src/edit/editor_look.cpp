#include "editor_look.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout *makeFace(QWidget *window, const QString &name, const QString &styles)
{
    auto *face = new QWidget(window);
    face->setObjectName(name);
    face->setAttribute(Qt::WA_StyledBackground);
    face->setStyleSheet(QStringLiteral("#%1 { background: #23262b; } ").arg(name) + styles);
    auto *outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(face);
    auto *root = new QVBoxLayout(face);
    root->setContentsMargins(8, 6, 8, 8);
    root->setSpacing(4);
    return root;
}

void paintFace(QPushButton *b, const QColor &c)
{
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: black; border: 1px solid #333;"
                       " border-radius: 3px; padding: 2px 6px; font-weight: bold; }"
                       "QPushButton:disabled { color: #777; }")
            .arg(c.name()));
    b->setProperty("face", c);
}

namespace {
constexpr char kOfflineSuffix[] = " - OFFLINE";
} // namespace

OfflineMark::OfflineMark(QWidget *window, QVBoxLayout *root)
    : m_window(window)
    , m_caption(new QLabel(
          QStringLiteral("OFFLINE: the link is lost. Changes made here reach no cabinet."), window))
{
    m_caption->setObjectName("lblOffline");
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setStyleSheet(QStringLiteral("QLabel#lblOffline { background: #b00020; color: white;"
                                            " font-weight: bold; padding: 3px; }"));
    m_caption->hide();
    root->insertWidget(0, m_caption);
}

void OfflineMark::set(bool offline)
{
    const QString current = m_window->windowTitle();
    const QString base = m_offline && current.endsWith(QLatin1String(kOfflineSuffix))
        ? current.chopped(int(sizeof kOfflineSuffix) - 1)
        : current;
    m_offline = offline;
    m_caption->setVisible(offline);
    m_window->setWindowTitle(title(base));
}

QString OfflineMark::title(const QString &base) const
{
    return m_offline ? base + QLatin1String(kOfflineSuffix) : base;
}
