#include "typed_entry.h"

#include "platform/platform.h"
#include "protocol/typed_number.h"

#include <QFocusEvent>
#include <QLineEdit>

namespace {

class LeaveWatch : public QObject
{
public:
    LeaveWatch(QLineEdit *edit, std::function<void()> left)
        : QObject(edit)
        , m_edit(edit)
        , m_left(std::move(left))
    {
        edit->installEventFilter(this);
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
    QLineEdit *m_edit;
    std::function<void()> m_left;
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
