#include "app/link_controller.h"
#include "app/main_status_bar.h"
#include "app/main_tool_bar.h"
#include "centre/control_centre.h"
#include "controls/notice_bar.h"
#include "controls/slider.h"
#include "discovery/scanf_rules.h"
#include "link/link.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

using Field = MainStatusBar::Field;
const QColor kGrey(0xC0, 0xC0, 0xC0), kLime(0, 255, 0);

std::string joined(const QStringList &texts)
{
    return texts.join(" | ").toStdString();
}

// The controller on a control centre of the test's own, with the bars it drives and a bare TCP
// peer.
struct Controller : ::testing::Test
{
    QWidget window;
    // Each reading of the link's clock is a second after the last: no link here ends in its
    // first second, which would read as a centre held by another program.
    centre::ControlCentre centre {[] {
        centre::Options options;
        options.linkClock = [seconds = std::int64_t(0)]() mutable { return ++seconds * 1000; };
        return options;
    }()};
    ControlCentreLink &link = centre.link();
    MainToolBar bar {&window};
    MainStatusBar status {[] { return QTime(9, 30, 5); }, &window};
    LinkController control {
        centre, bar, status.firstCentre(), [] { return QTime(9, 30, 5); }, &window};
    QTcpServer server;
    // What the controller told the rest of the program and what the centre logged, in order.
    QStringList seen;
    std::string told() const { return joined(seen); }

    Controller()
    {
        QObject::connect(&control, &LinkController::wentOnline,
            [this](const QString &address) { seen << "online " + address; });
        QObject::connect(&control, &LinkController::wentOffline, [this](bool error, bool own) {
            seen << QStringLiteral("offline error=%1 operator=%2").arg(error).arg(own);
        });
        QObject::connect(
            &centre.eventLog(), &events::EventLog::recorded, [this](const events::Event &e) {
                seen << QStringLiteral("logged %1 alarm=%2")
                            .arg(e.words)
                            .arg(e.severity == events::Severity::Alarm);
            });
        QObject::connect(&control, &LinkController::addressWanted, [this] { seen << "choose"; });
    }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(server.serverPort()); }
    QTcpSocket *connectPeer()
    {
        if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
            return nullptr;
        control.connectTo("127.0.0.1", server.serverPort());
        if (!spinUntil([&] { return server.hasPendingConnections(); }))
            return nullptr;
        QTcpSocket *peer = server.nextPendingConnection();
        return spinUntil([&] { return link.isConnected(); }) ? peer : nullptr;
    }
    QPushButton *connectButton() const { return bar.button(MainToolBar::Button::Connect); }
    QString lostText() const
    {
        return control.lostLinkBar()->isVisibleTo(&window) ? control.lostLinkBar()->text() : "";
    }
};

} // namespace

// CONNECT asks for an address while there is no link and ends the open one, which is no loss.
TEST_F(Controller, ConnectButtonAsksForAnAddressOrEndsTheLink)
{
    Messages messages;
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    EXPECT_EQ(told(), joined({"choose"}));
    EXPECT_FALSE(link.isActive());

    seen.clear();
    ASSERT_TRUE(connectPeer());
    EXPECT_EQ(
        told(), joined({"online " + address(), "logged link up to " + address() + " alarm=0"}));
    EXPECT_EQ(connectButton()->text(), "DisConnect");
    EXPECT_EQ(bar.onlineLamp()->faceColor(), kLime);
    EXPECT_EQ(status.field(Field::Address), address());
    EXPECT_EQ(status.field(Field::LinkKind), "NetWork");
    EXPECT_EQ(status.field(Field::LinkState), "Connecting");
    EXPECT_EQ(control.quitStake(), "the link to " + address());

    seen.clear();
    QTest::mouseClick(connectButton(), Qt::LeftButton);
    EXPECT_FALSE(link.isActive());
    EXPECT_EQ(told(),
        joined({"logged link down from " + address() + ": ended here alarm=0",
            "offline error=0 operator=1"}));
    EXPECT_EQ(connectButton()->text(), "Connect");
    EXPECT_EQ(bar.onlineLamp()->faceColor(), kGrey);
    EXPECT_EQ(status.field(Field::Address), "not connected");
    EXPECT_EQ(status.field(Field::LinkState), "Connect");
    EXPECT_EQ(status.findChild<QLabel *>("statusAction")->text(),
        "Disconnected from " + address() + " 09:30");
    EXPECT_EQ(lostText(), "");
    EXPECT_EQ(control.quitStake(), "");
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}

// The peer's end of a link that was up is a loss: the bar says where to and when, the status
// line raises it, and Reconnect opens the same address again, which takes both away.
TEST_F(Controller, PeersEndIsALossThatReconnectRepairs)
{
    Messages messages;
    QTcpSocket *peer = connectPeer();
    ASSERT_TRUE(peer);
    seen.clear();
    ASSERT_EQ(::shutdown(int(peer->socketDescriptor()), SHUT_WR), 0); // an orderly close
    ASSERT_TRUE(spinUntil([&] { return !link.isActive(); }));
    EXPECT_EQ(told(),
        joined({"logged link down from " + address() + ": closed by the other end alarm=1",
            "offline error=0 operator=0"}));
    EXPECT_EQ(lostText(), "Link to " + address() + " lost at 09:30:05");
    EXPECT_EQ(status.findChild<QLabel *>("statusAlarm")->toolTip(),
        "Link to " + address() + " lost 09:30:05");
    EXPECT_TRUE(messages.said.isEmpty()) << "an orderly close is no network error";

    seen.clear();
    QTest::mouseClick(
        control.lostLinkBar()->findChild<QPushButton *>("btnReconnect"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return link.isConnected(); }));
    EXPECT_EQ(
        told(), joined({"online " + address(), "logged link up to " + address() + " alarm=0"}));
    EXPECT_EQ(lostText(), "");
    EXPECT_EQ(status.findChild<QLabel *>("statusAlarm")->toolTip(), "")
        << "the link's alarm goes when it is up again";
}

// A link that never came up was not lost: "Check NetWork" with the reason, and no bar.
TEST_F(Controller, RefusedLinkSaysCheckNetworkWithoutTheLostBar)
{
    Messages messages;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString to = address();
    const quint16 port = server.serverPort();
    server.close();
    control.connectTo("127.0.0.1", port);
    ASSERT_TRUE(spinUntil([&] { return !messages.said.isEmpty(); }));
    EXPECT_EQ(joined(messages.said), "Check NetWork");
    EXPECT_EQ(told(),
        joined({"logged link down from " + to + ": Connection refused alarm=1",
            "offline error=1 operator=0"}));
    EXPECT_EQ(lostText(), "");
    EXPECT_EQ(status.findChild<QLabel *>("statusAlarm")->toolTip(),
        "Check NetWork: " + to + " (Connection refused) 09:30:05");
}

// The discovery dialog's choice: a port that is no port is said and opens nothing.
TEST_F(Controller, ChosenAddressWithABadPortConnectsNowhere)
{
    Messages messages;
    for (const char *port : {"", "0", "70000", "50a0"}) {
        control.connectToChosen(discovery::Device {"127.0.0.1", port});
        EXPECT_FALSE(link.isActive()) << port;
    }
    EXPECT_EQ(messages.count(QString::fromLatin1(discovery::kBadPortMessage)), 4);
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    control.connectToChosen(discovery::Device {"127.0.0.1", QString::number(server.serverPort())});
    EXPECT_TRUE(spinUntil([&] { return link.isConnected(); }));
}
