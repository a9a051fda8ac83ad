/*
 * Builds the dark face that editor windows share and the two bars on it: a red offline caption
 * with an optional Reconnect button, and a yellow notice line. makeFace returns the face's inner
 * layout, and OfflineMark and NoticeLine both place their widget in that layout. OfflineMark
 * inserts at index 0, so its caption sits above everything else even if it is built last;
 * NoticeLine appends its label. OfflineMark::set adds or removes the offline suffix in the window
 * title, and on going offline it greys every lamp button found under the window.
 */
#include "editor_look.h"

#include "controls/picture_panels.h"
#include "history/edit_history.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QVBoxLayout *makeFace(QWidget *window, const QString &name, const QString &styles)
{
    auto *face = new QWidget(window);
    face->setObjectName(name);
    face->setAttribute(Qt::WA_StyledBackground);
    // The "#name" selector limits the background to the face itself; the caller's `styles` are
    // appended after it.
    face->setStyleSheet(QStringLiteral("#%1 { background: #23262b; } ").arg(name) + styles);
    // The outer layout has zero margins, so the face covers the whole window.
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
// sizeof counts the terminating zero, so set() subtracts 1 to get the suffix's character count.
constexpr char kOfflineSuffix[] = " - OFFLINE";
const QColor kLampOff(0xC0, 0xC0, 0xC0);
} // namespace

OfflineMark::OfflineMark(QWidget *window, QVBoxLayout *root)
    : m_window(window)
    , m_caption(new QFrame(window))
    , m_text(new QLabel(m_caption))
    , m_reconnect(new QPushButton(QStringLiteral("Reconnect"), m_caption))
{
    m_caption->setObjectName("pnlOffline");
    m_caption->setAttribute(Qt::WA_StyledBackground);
    m_caption->setStyleSheet(QStringLiteral(
        "#pnlOffline { background: #b00020; }"
        " QLabel#lblOffline { color: white; font-weight: bold; padding: 3px; }"
        " QPushButton#btnOfflineReconnect { background: white; color: black; font-weight: bold;"
        " border: 1px solid #600010; border-radius: 3px; padding: 2px 10px; }"));
    m_text->setObjectName("lblOffline");
    m_text->setAlignment(Qt::AlignCenter);
    m_reconnect->setObjectName("btnOfflineReconnect");
    m_reconnect->setToolTip(QStringLiteral("Open the link again to the same address and port"));
    m_reconnect->setAutoDefault(false);
    m_reconnect->hide();
    // Checking the action means a click before setReconnect does nothing, although the button
    // stays hidden until then anyway.
    QObject::connect(m_reconnect, &QPushButton::clicked, [this] {
        if (m_reconnectAction)
            m_reconnectAction();
    });
    auto *row = new QHBoxLayout(m_caption);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(m_text, 1);
    row->addWidget(m_reconnect);
    m_caption->hide();
    root->insertWidget(0, m_caption);
}

void OfflineMark::setReconnect(std::function<void()> reconnect)
{
    m_reconnectAction = std::move(reconnect);
    // Passing an empty function hides the button again.
    m_reconnect->setVisible(bool(m_reconnectAction));
}

void OfflineMark::set(bool offline, Why why)
{
    const QString current = m_window->windowTitle();
    // The suffix is removed only while the mark is on. For example, "Editor - OFFLINE" with
    // m_offline true gives base "Editor", so repeated set(true) calls never stack the suffix.
    // While online, a title that happens to end in the suffix is kept whole.
    const QString base = m_offline && current.endsWith(QLatin1String(kOfflineSuffix))
        ? current.chopped(int(sizeof kOfflineSuffix) - 1)
        : current;
    m_offline = offline;
    m_text->setText(why == Why::Lost
            ? QStringLiteral("OFFLINE: the link is lost. Changes made here reach no cabinet.")
            : QStringLiteral(
                "OFFLINE: the program is disconnected. Changes made here reach no cabinet."));
    m_caption->setVisible(offline);
    // Lamps are greyed only when going offline; going online does not recolour them here.
    if (offline)
        for (TCnSpeedButton *lamp : m_window->findChildren<TCnSpeedButton *>())
            lamp->setColor(kLampOff);
    m_window->setWindowTitle(title(base));
}

QString OfflineMark::title(const QString &base) const
{
    // Callers that set a new title while offline pass it through here, so the mark survives the
    // change.
    return m_offline ? base + QLatin1String(kOfflineSuffix) : base;
}

NoticeLine::NoticeLine(QWidget *window, QVBoxLayout *root)
    : m_window(window)
    , m_label(new QLabel(window))
{
    m_label->setObjectName("lblNotice");
    m_label->setWordWrap(true);
    m_label->setStyleSheet(
        "QLabel#lblNotice { background: #fff1b8; color: #2b2200; padding: 3px 6px; }");
    m_label->hide();
    root->addWidget(m_label);
}

void NoticeLine::show(const QString &text)
{
    m_label->setText(text);
    m_label->show();
}

void NoticeLine::clear()
{
    m_label->hide();
}

QString NoticeLine::text() const
{
    // The label keeps its old text after clear(), so visibility decides whether that text counts.
    return m_label->isVisible() ? m_label->text() : QString();
}

void NoticeLine::follow(edit::EditHistory &history, const edit::BlockTarget *self,
    std::function<edit::EditAddress()> own)
{
    // m_label is the connection's context, so the handler is dropped once the label is destroyed.
    QObject::connect(&history, &edit::EditHistory::stepped, m_label,
        [this, self, own = std::move(own)](const QString &what, const edit::RecordedStep &step) {
            // own() is called at signal time, so the comparison uses the cabinet the editor shows
            // now. A step to the same target but another address is still shown.
            if (m_window->isVisible() && (step.target() != self || step.address() != own()))
                show(what);
        });
}
