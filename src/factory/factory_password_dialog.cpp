/*
 * Builds the modal, always-on-top factory password prompt and checks what is typed against the
 * stored record. The constructor lays out a caption, a masked edit capped at the store's maximum
 * length and an OK button, then centres the fixed-size dialog on the primary screen. OKClick is
 * reached from the button's click or from Enter through eventFilter. It clears the edit whatever
 * the outcome and accepts the dialog only on a match.
 */
#include "factory_password_dialog.h"

#include "factory_password.h"
#include "factory_tips.h"
#include "platform/platform.h"
#include "platform/tool_tips.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TFactoryPassword::TFactoryPassword(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setObjectName("TFactoryPassword");
    setWindowTitle("FactoryPassword");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(18, 14, 18, 14);
    column->setSpacing(10);
    auto *label = new QLabel("Factory PassWord", this);
    label->setObjectName("Label1");
    column->addWidget(label);
    auto *row = new QHBoxLayout;
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("Edit1");
    m_edit->setMaxLength(factory::FactoryPasswordStore::kMaxLength);
    m_edit->setEchoMode(QLineEdit::Password);
    m_edit->setFixedWidth(110);
    // The edit and the button both route their key events through eventFilter, so Enter is handled
    // in one place.
    m_edit->installEventFilter(this);
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("Button1");
    // With auto-default off, the button is not the dialog's default button, so the filter decides
    // what Enter does.
    ok->setAutoDefault(false);
    ok->installEventFilter(this);
    connect(ok, &QPushButton::clicked, this, &TFactoryPassword::OKClick);
    row->addWidget(m_edit);
    row->addWidget(ok);
    column->addLayout(row);
    platform::applyToolTips(this, passwordToolTips());
    adjustSize();
    // The size comes from the layout's hint after adjustSize, and the dialog cannot then be
    // resized.
    setFixedSize(sizeHint());
    if (const QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void TFactoryPassword::OKClick()
{
    // A fresh store is built on each click, so the record is read as it is now.
    const bool right = factory::FactoryPasswordStore().matches(m_edit->text());
    // The typed text is cleared before the result is acted on, so it does not remain in the widget
    // on either outcome.
    m_edit->clear();
    if (right)
        accept();
    else
        platform::showInformation("Password err!");
}

bool TFactoryPassword::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return QDialog::eventFilter(watched, e);
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, e);
    // Enter released in the edit, or pressed on the button, clicks "OK"; the other half of
    // the key stroke does nothing.
    if (e->type() == (watched == m_edit ? QEvent::KeyRelease : QEvent::KeyPress))
        OKClick();
    // Both the press and the release of Enter are consumed, so QDialog never gets them for its own
    // Enter handling.
    return true;
}
