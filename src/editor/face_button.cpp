/*
 * Paints a button through a style sheet built from the colour's name. It also stores the colour in
 * the "face" property so it can be read back later.
 */
#include "face_button.h"

#include <QPushButton>

void paintFace(QPushButton *b, const QColor &c)
{
    b->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: black; border: 1px solid #333;"
                       " border-radius: 3px; padding: 2px 6px; font-weight: bold; }"
                       "QPushButton:disabled { color: #777; }")
            .arg(c.name()));
    b->setProperty("face", c);
}
