/*
 * Drives one control centre's link from the operator's side. connectTo and connectClicked ask the
 * centre to open or end the link, and the centre's linkStateChanged returns through linkChanged to
 * onUp, onError or onDown. Those set m_look, the status fields and texts, the lost-link bar and
 * the signals. m_address holds "host:port" from a request while no link was active until the link
 * ends. While another centre is in view, m_shown keeps paintBar and connectClicked off the shared
 * tool bar, and setShown repaints it from m_look.
 */
#include "link_controller.h"

#include "centre/control_centre.h"
#include "controls/notice_bar.h"
#include "controls/slider.h"
#include "discovery/scanf_rules.h"
#include "link/link.h"
#include "main_status_bar.h"
#include "main_tool_bar.h"
#include "platform/platform.h"
#include "platform/remembered.h"

#include <QPushButton>

namespace {

// Lamp colours for an online and an offline link.
const QColor kOnline(0, 255, 0), kOffline(0xC0, 0xC0, 0xC0);
// What raised the status line's alarm: the link's end, which its next start takes away. The
// source of the link's own events, so that the log's list of standing alarms finds them.
const QString kLinkAlarm = QStringLiteral("link/link");
using Field = CentreStatus::Field;

} // namespace

LinkController::LinkController(centre::ControlCentre &centre, MainToolBar &bar,
    CentreStatus &status, StatusLine::Clock clock, QWidget *window)
    : QObject(window)
    , m_centre(centre)
    , m_bar(bar)
    , m_status(status)
    , m_clock(std::move(clock))
    , m_window(window)
{
    m_lostBar = new NoticeBar("linkLostBar", NoticeBar::Tone::Alarm, window);
    QPushButton *again = m_lostBar->addButton("btnReconnect", "Reconnect");
    again->setToolTip("Open the link again to the same address and port");
    connect(again, &QPushButton::clicked, this, &LinkController::reconnect);
    connect(bar.button(MainToolBar::Button::Connect), &QPushButton::released, this,
        &LinkController::connectClicked);
    connect(&centre, &centre::ControlCentre::linkStateChanged, this, &LinkController::linkChanged);
    // The lamp starts lit in the offline colour, before any link state has arrived.
    bar.onlineLamp()->selectColor = kOffline;
    bar.onlineLamp()->setSelect(true);
}

QString LinkController::quitStake() const
{
    // Empty whenever no link is active.
    return m_centre.link().isActive() ? QStringLiteral("the link to %1").arg(m_address) : QString();
}

void LinkController::connectTo(const QString &host, quint16 port)
{
    // The address and status texts are set only when no link is active. Otherwise the call ends
    // the open link, and onDown or onError clears the address.
    if (!m_centre.link().isActive()) {
        // For example, host "cc1" and port 5000 give "cc1:5000".
        m_address = QStringLiteral("%1:%2").arg(host).arg(port);
        m_status.setAddress(m_address);
        m_status.doing(QStringLiteral("Connecting to %1...").arg(m_address));
    }
    m_centre.connectTo(host, port); // ends the link that is open
}

void LinkController::connectToChosen(const discovery::Device &device)
{
    // portOf yields no value for an unusable port; the link is then left alone and the operator is
    // told why.
    if (const auto port = discovery::portOf(device.port))
        connectTo(device.ip, *port);
    else
        platform::showMessage(m_window, QString::fromLatin1(discovery::kBadPortMessage));
}

void LinkController::setShown(bool shown)
{
    m_shown = shown;
    paintBar();
}

void LinkController::paintBar()
{
    // Another centre is in view: the shared bar is not touched, and m_look still records the state
    // for setShown.
    if (!m_shown)
        return;
    QPushButton *connectButton = m_bar.button(MainToolBar::Button::Connect);
    const bool online = m_look == Look::Online;
    // "CONNECT" shows before any link state, "DisConnect" while online, and "Connect" after the
    // link went down.
    connectButton->setText(m_look == Look::Start ? QStringLiteral("CONNECT")
            : online                             ? QStringLiteral("DisConnect")
                                                 : QStringLiteral("Connect"));
    MainToolBar::paint(connectButton, online ? QColor(Qt::red) : MainToolBar::kFace);
    m_bar.onlineLamp()->selectColor = online ? kOnline : kOffline;
    m_bar.onlineLamp()->setSelect(true);
    // The form's "Status : Connecting" stays while the link is up; the lamp says it plainly.
    m_bar.onlineLamp()->setToolTip(online ? m_upText : QStringLiteral("not connected"));
}

void LinkController::connectClicked()
{
    // Clicks are ignored while another centre is in view.
    if (!m_shown)
        return;
    if (!m_centre.link().isActive()) {
        emit addressWanted();
        return;
    }
    m_centre.disconnectLink();
}

void LinkController::reconnect()
{
    if (!m_centre.link().isActive())
        connectTo(m_centre.host(), m_centre.port());
}

void LinkController::linkChanged(centre::LinkState state, const QString &reason)
{
    using centre::LinkState;
    switch (state) {
    case LinkState::Up:
        onUp();
        return;
    case LinkState::Failed:
        onError(reason);
        return;
    case LinkState::Lost:
    case LinkState::Offline:
        onDown(state == LinkState::Offline);
        return;
    // Nothing to show here; connectTo has already set the "Connecting to" text.
    case LinkState::Connecting:
        return;
    }
}

void LinkController::onUp()
{
    m_look = Look::Online;
    // Kept for the lamp's tooltip, so paintBar can restore it when this centre is shown again.
    m_upText = QStringLiteral("connected to %1 since %2")
                   .arg(m_centre.host(), m_clock().toString(QStringLiteral("HH:mm")));
    paintBar();
    m_status.setField(Field::LinkKind, "NetWork");
    m_status.setField(Field::LinkState, "Connecting");
    m_lostBar->hide();
    platform::Remembered().addressConnected(m_centre.host(), m_centre.port());
    // Takes away the alarm that an earlier loss or failure raised under kLinkAlarm.
    m_status.clearAlarm(kLinkAlarm);
    m_status.done(QStringLiteral("Connected to %1").arg(m_address));
    emit wentOnline(m_address);
}

void LinkController::showOffline(bool afterError, bool byOperator)
{
    // The Test button is greyed only on a plain end and only while shown; after an error it is
    // left as it is.
    if (!afterError && m_shown)
        MainToolBar::paint(m_bar.button(MainToolBar::Button::Test), kOffline);
    m_look = Look::Offline;
    paintBar();
    m_status.setField(Field::LinkState, "Connect");
    emit wentOffline(afterError, byOperator);
}

void LinkController::onDown(bool byOperator)
{
    showOffline(false, byOperator);
    // An end by the operator is reported as done; any other end raises a link alarm that stands
    // until the next onUp.
    if (byOperator)
        m_status.done(QStringLiteral("Disconnected from %1").arg(m_address));
    else
        m_status.alarm(
            QStringLiteral("Link to %1 lost").arg(m_address), kLinkAlarm, StatusLine::Weight::Link);
    // Cleared only after the texts above have used it.
    m_address.clear();
    m_status.setAddress(m_address);
    showLost();
}

void LinkController::onError(const QString &reason)
{
    platform::showInformation("Check NetWork",
        QStringLiteral("The link to %1 failed: %2.").arg(m_centre.address(), reason));
    // The failure is reported first in a dialog, then the bar and status follow, like a plain end
    // but marked as an error.
    showOffline(true, false);
    m_status.alarm(QStringLiteral("Check NetWork: %1 (%2)").arg(m_address, reason), kLinkAlarm,
        StatusLine::Weight::Link);
    m_address.clear();
    m_status.setAddress(m_address);
    showLost();
}

// Any end of a link that was up, other than the operator's own, is a loss the bar reports.
void LinkController::showLost()
{
    // The centre decides whether the last end was a loss, so an end by the operator shows no bar.
    if (m_centre.lastEndWasLoss())
        m_lostBar->showNotice(QStringLiteral("Link to %1 lost at %2")
                                  .arg(m_centre.address(), m_clock().toString("HH:mm:ss")));
}
