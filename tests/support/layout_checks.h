#pragma once

// What the screen shows of a window: which visible controls overlap and which texts do not
// fit their control at its font.

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>

#include "controls/picture_panels.h"

namespace layout_checks {

inline QString nameOf(const QWidget *w)
{
    const QString text = [w]() -> QString {
        if (auto *l = qobject_cast<const QLabel *>(w))
            return l->text();
        if (auto *b = qobject_cast<const QAbstractButton *>(w))
            return b->text();
        return {};
    }();
    return QStringLiteral("%1 %2 \"%3\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), text);
}

inline bool visibleIn(const QWidget *w, const QWidget *window)
{
    return w->isVisibleTo(window) && w->width() > 0 && w->height() > 0;
}

// Controls the operator sees, leaves only: containers (group boxes, plain widgets that hold
// others) and the inner parts of a control (a spin box's edit, a scroll area's viewport and
// bars) are left out.
inline QList<QWidget *> visibleControls(QWidget *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!visibleIn(w, window) || w->isWindow() || qobject_cast<QGroupBox *>(w))
            continue;
        bool inner = qobject_cast<QAbstractScrollArea *>(w->parentWidget()) != nullptr;
        for (QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
            if (qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p)
                || (qobject_cast<QScrollBar *>(w) && qobject_cast<QAbstractScrollArea *>(p)))
                inner = true; // parts of a control, such as a scroll area's own scroll bars
        if (inner)
            continue;
        const bool container = !w->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).isEmpty()
            && !qobject_cast<QAbstractSpinBox *>(w) && !qobject_cast<QComboBox *>(w)
            && !qobject_cast<QAbstractScrollArea *>(w);
        if (container || (w->metaObject() == &QWidget::staticMetaObject))
            continue;
        out << w;
    }
    return out;
}

// A caption a face paints itself, with its face and its rectangle in the window.
struct PaintedCaption
{
    const XPNGPanel *face;
    XPNGPanel::Caption caption;
    QRect inWindow;
};

inline QList<PaintedCaption> paintedCaptions(QWidget *window)
{
    QList<PaintedCaption> out;
    for (XPNGPanel *face : window->findChildren<XPNGPanel *>())
        if (visibleIn(face, window))
            for (const XPNGPanel::Caption &c : face->captions())
                out << PaintedCaption {
                    face, c, c.rect.translated(face->mapTo(window, QPoint(0, 0)))};
    return out;
}

// Every pair of visible controls or painted captions whose rectangles share a pixel.
inline QStringList overlappingControls(QWidget *window)
{
    QStringList names;
    QList<QRect> rects;
    for (QWidget *w : visibleControls(window)) {
        names << nameOf(w);
        rects << QRect(w->mapTo(window, QPoint(0, 0)), w->size());
    }
    for (const PaintedCaption &c : paintedCaptions(window)) {
        names << QStringLiteral("caption \"%1\"").arg(c.caption.text);
        rects << c.inWindow;
    }
    QStringList out;
    for (qsizetype i = 0; i < rects.size(); ++i)
        for (qsizetype j = i + 1; j < rects.size(); ++j)
            if (rects[i].intersects(rects[j]))
                out << names[i] + " / " + names[j];
    return out;
}

// The room a control gives its text, and the widest text it must show; {-1, 0} when the
// control shows no text of its own.
struct TextRoom
{
    int room = -1, needed = 0;
};

inline TextRoom textRoom(QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    if (auto *l = qobject_cast<QLabel *>(w)) {
        if (l->text().trimmed().isEmpty() || l->wordWrap())
            return {};
        const int indent = l->indent() > 0 ? l->indent() : 0;
        return {
            l->contentsRect().width() - 2 * l->margin() - indent, fm.horizontalAdvance(l->text())};
    }
    if (auto *c = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton opt;
        opt.initFrom(c);
        opt.text = c->text();
        return {c->style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, c).width(),
            fm.horizontalAdvance(c->text())};
    }
    if (auto *b = qobject_cast<QPushButton *>(w)) {
        if (b->text().trimmed().isEmpty())
            return {};
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        return {b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b).width(),
            fm.horizontalAdvance(b->text())};
    }
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox opt;
        opt.initFrom(c);
        opt.editable = c->isEditable();
        opt.frame = c->hasFrame();
        int widest = 0;
        for (int i = 0; i < c->count(); ++i) {
            QString text = c->itemText(i); // trailing spaces show nothing
            while (text.endsWith(QLatin1Char(' ')))
                text.chop(1);
            widest = std::max(widest, fm.horizontalAdvance(text));
        }
        // The style draws the current text one pixel in from either side of the edit field; a
        // text must also keep two pixels clear of the arrow beside it, or it touches it.
        return {c->style()
                    ->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c)
                    .width()
                - 2 - 2,
            widest};
    }
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        if (e->text().isEmpty())
            return {};
        QStyleOptionFrame opt;
        opt.initFrom(e);
        opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) : 0;
        const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
        const QMargins m = e->textMargins();
        // A line edit keeps 2 pixels free on either side of its text.
        return {r.width() - m.left() - m.right() - 4, fm.horizontalAdvance(e->text())};
    }
    if (auto *list = qobject_cast<QListWidget *>(w)) {
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(list->item(i)->text()));
        return {list->viewport()->width() - 2 * list->spacing(), widest};
    }
    return {};
}

// "name: text" of every visible control whose text is wider than its room, or whose label
// is lower than one line of its font.
inline QStringList clippedTexts(QWidget *window)
{
    QStringList out;
    for (QWidget *w : visibleControls(window)) {
        const TextRoom t = textRoom(w);
        if (t.room >= 0 && t.needed > t.room)
            out << QStringLiteral("%1 needs %2 has %3").arg(nameOf(w)).arg(t.needed).arg(t.room);
        auto *l = qobject_cast<QLabel *>(w);
        if (l && t.room >= 0 && l->contentsRect().height() < l->fontMetrics().height())
            out << QStringLiteral("%1 lower than its font").arg(nameOf(w));
    }
    for (const PaintedCaption &c : paintedCaptions(window)) {
        const QFontMetrics fm(c.caption.font);
        const QString name = QStringLiteral("caption \"%1\"").arg(c.caption.text);
        if (fm.horizontalAdvance(c.caption.text) > c.caption.rect.width())
            out << QStringLiteral("%1 needs %2 has %3")
                       .arg(name)
                       .arg(fm.horizontalAdvance(c.caption.text))
                       .arg(c.caption.rect.width());
        if (c.caption.rect.height() < fm.height())
            out << QStringLiteral("%1 lower than its font").arg(name);
        if (!c.face->rect().contains(c.caption.rect))
            out << QStringLiteral("%1 leaves its face").arg(name);
    }
    return out;
}

} // namespace layout_checks
