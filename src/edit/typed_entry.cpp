#include "typed_entry.h"

#include "platform/platform.h"
#include "protocol/typed_number.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QPalette>

namespace {

// Calls `left` when the keyboard leaves the edit after typing. Meanwhile the typed text looks
// pending (italic on pale yellow) and the tooltip says how it is taken.
class LeaveWatch : public QObject
{
public:
    LeaveWatch(QLineEdit *edit, std::function<void()> left)
        : QObject(edit)
        , m_edit(edit)
        , m_left(std::move(left))
    {
        edit->installEventFilter(this);
        // Typing leaves undo steps; the program's own setText and showStoredText leave none.
        connect(edit, &QLineEdit::textChanged, this, [this] { showPending(); });
    }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::FocusOut
            && static_cast<QFocusEvent *>(e)->reason() != Qt::PopupFocusReason
            && m_edit->isUndoAvailable())
            m_left();
        return false;
    }

private:
    void showPending()
    {
        const bool pending = m_edit->isUndoAvailable();
        if (pending == m_pending)
            return;
        m_pending = pending;
        m_edit->setProperty("pending", pending);
        if (!pending) {
            m_edit->setFont(m_font);
            m_edit->setPalette(m_palette);
            m_edit->setToolTip(m_tip);
            return;
        }
        m_font = m_edit->font();
        m_palette = m_edit->palette();
        m_tip = m_edit->toolTip();
        QFont italic = m_font;
        italic.setItalic(true);
        m_edit->setFont(italic);
        QPalette pale = m_palette;
        pale.setColor(QPalette::Base, QColor(0xff, 0xf4, 0xb0));
        pale.setColor(QPalette::Text, Qt::black);
        m_edit->setPalette(pale);
        m_edit->setToolTip(m_tip
            + QStringLiteral("\nNot taken yet: leaving the box (Tab or a click elsewhere) "
                             "applies it."));
    }

    QLineEdit *m_edit;
    std::function<void()> m_left;
    bool m_pending = false;
    QFont m_font;
    QPalette m_palette;
    QString m_tip;
};

void refuseNumber(QWidget *owner, const QString &text)
{
    platform::showMessage(owner, QStringLiteral("'%1' is not a valid number").arg(text));
}

} // namespace

std::optional<double> typedDecimal(QWidget *owner, QLineEdit *edit)
{
    const protocol::TypedNumber t = protocol::readTypedNumber(edit->text().toStdString());
    if (t.outcome == protocol::TypedNumber::NotANumber)
        refuseNumber(owner, QString::fromStdString(t.stripped));
    if (t.outcome != protocol::TypedNumber::Number) {
        showStoredText(edit);
        return std::nullopt;
    }
    return t.value;
}

std::optional<int> typedWhole(QWidget *owner, QLineEdit *edit)
{
    bool ok = false;
    const int value = edit->text().toInt(&ok);
    if (!ok) {
        refuseNumber(owner, edit->text());
        showStoredText(edit);
        return std::nullopt;
    }
    return value;
}

QObject *whenLeft(QLineEdit *edit, std::function<void()> left)
{
    return new LeaveWatch(edit, std::move(left));
}

void showStoredText(QLineEdit *edit)
{
    // Setting the text from the program clears the edit's undo history, so undoing every step
    // left goes back exactly to what the program showed.
    while (edit->isUndoAvailable())
        edit->undo();
}
