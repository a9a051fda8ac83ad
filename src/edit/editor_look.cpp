#include "editor_look.h"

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
