#pragma once

#include <QKeyEvent>
#include <QObject>

#include <functional>

// Discards typed characters that `accepts` refuses; Backspace counts as the typed character
// '\b', while keys that type nothing (Delete, arrows, shortcuts) pass.
class KeyFilter : public QObject
{
public:
    using Accepts = std::function<bool(QChar typed, const QString &currentText)>;
    KeyFilter(QObject *watched, Accepts accepts)
        : QObject(watched)
        , m_accepts(std::move(accepts))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        const QString current = watched->property("text").toString();
        if (k->key() == Qt::Key_Backspace)
            return !m_accepts(QChar('\b'), current);
        const QString text = k->text();
        if (text.isEmpty() || !text[0].isPrint())
            return false; // navigation, editing and shortcuts
        for (QChar c : text)
            if (!m_accepts(c, current))
                return true;
        return false;
    }

private:
    Accepts m_accepts;
};

// Leaves a drop-down list to the mouse: typed keys and the wheel never reach it.
class MouseOnlyChoice : public QObject
{
public:
    explicit MouseOnlyChoice(QObject *watched)
        : QObject(watched)
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        return e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease
            || e->type() == QEvent::Wheel;
    }
};
