#include "link_controller.h"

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

const QColor kOnline(0, 255, 0), kOffline(0xC0, 0xC0, 0xC0);
// What raised the status line's alarm: the link's end, which its next start takes away.
const QString kLinkAlarm = QStringLiteral("link");
using Field = MainStatusBar::Field;

} // namespace

LinkController::LinkController(ControlCentreLink &link, MainToolBar &bar, MainStatusBar &status,
    StatusLine::Clock clock, QWidget *window)
    : QObject(window)
    , m_link(link)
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
    connect(&link, &ControlCentreLink::linkUp, this, &LinkController::onUp);
    connect(&link, &ControlCentreLink::linkDown, this, &LinkController::onDown);
    connect(&link, &ControlCentreLink::linkError, this, &LinkController::onError);
    bar.onlineLamp()->selectColor = kOffline;
    bar.onlineLamp()->setSelect(true);
}

QString LinkController::target() const
{
    return QStringLiteral("%1:%2").arg(m_host).arg(m_port);
}

QString LinkController::quitStake() const
{
    return m_link.isActive() ? QStringLiteral("the link to %1").arg(m_address) : QString();
}

void LinkController::connectTo(const QString &host, quint16 port)
{
    if (m_link.isActive()) {
        m_leaving = true; // the toggle ends the link
    } else {
        m_host = host;
        m_port = port;
        m_address = target();
        m_leaving = false;
        m_status.setAddress(m_address);
        m_status.doing(QStringLiteral("Connecting to %1...").arg(m_address));
    }
    m_link.toggle(host, port);
}

void LinkController::connectToChosen(const discovery::Device &device)
{
    if (const auto port = discovery::portOf(device.port))
        connectTo(device.ip, *port);
    else
        platform::showMessage(m_window, QString::fromLatin1(discovery::kBadPortMessage));
}

void LinkController::connectClicked()
{
    if (!m_link.isActive()) {
        emit addressWanted();
        return;
    }
    m_leaving = true;
    m_link.disconnectLink();
    emit endedByOperator();
}

void LinkController::reconnect()
{
    if (!m_link.isActive())
        connectTo(m_host, m_port);
}

void LinkController::onUp()
{
    QPushButton *connectButton = m_bar.button(MainToolBar::Button::Connect);
    connectButton->setText("DisConnect");
    MainToolBar::paint(connectButton, Qt::red);
    m_bar.onlineLamp()->selectColor = kOnline;
    m_bar.onlineLamp()->setSelect(true);
    m_status.setField(Field::LinkKind, "NetWork");
    m_status.setField(Field::LinkState, "Connecting");
    m_lostBar->hide();
    m_wasUp = true;
    m_leaving = false;
    platform::Remembered().addressConnected(m_host, m_port);
    m_status.clearAlarm(kLinkAlarm);
    m_status.done(QStringLiteral("Connected to %1").arg(m_address));
    emit wentOnline(m_address);
}

void LinkController::showOffline(bool afterError)
{
    if (!afterError)
        MainToolBar::paint(m_bar.button(MainToolBar::Button::Test), kOffline);
    QPushButton *connectButton = m_bar.button(MainToolBar::Button::Connect);
    connectButton->setText("Connect");
    m_bar.onlineLamp()->selectColor = kOffline;
    m_bar.onlineLamp()->setSelect(true);
    m_status.setField(Field::LinkState, "Connect");
    MainToolBar::paint(connectButton, MainToolBar::kFace);
    emit wentOffline(afterError, m_leaving);
}

void LinkController::onDown()
{
    const bool lost = m_wasUp && !m_leaving;
    emit ended(target(),
        lost ? QStringLiteral("closed by the other end") : QStringLiteral("ended here"), lost);
    showOffline(false);
    if (m_leaving)
        m_status.done(QStringLiteral("Disconnected from %1").arg(m_address));
    else
        m_status.alarm(QStringLiteral("Link to %1 lost").arg(m_address), kLinkAlarm);
    m_address.clear();
    m_status.setAddress(m_address);
    showLost();
}

void LinkController::onError(const QString &reason)
{
    emit ended(target(), reason, true);
    platform::showInformation(
        "Check NetWork", QStringLiteral("The link to %1 failed: %2.").arg(target(), reason));
    showOffline(true);
    m_status.alarm(QStringLiteral("Check NetWork: %1 (%2)").arg(m_address, reason), kLinkAlarm);
    m_address.clear();
    m_status.setAddress(m_address);
    showLost();
}

// Any end of a link that was up, other than the operator's own, is a loss the bar reports.
void LinkController::showLost()
{
    const bool lost = m_wasUp && !m_leaving;
    m_wasUp = false;
    m_leaving = false;
    if (lost)
        m_lostBar->showNotice(
            QStringLiteral("Link to %1 lost at %2").arg(target(), m_clock().toString("HH:mm:ss")));
}
