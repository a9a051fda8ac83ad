// The "Remote control" window with the web page served: the address it shows and copies opens
// the page, follows a new token, and nothing answers once the remote control is off.
#include "page_window.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace remote;

TEST(PageAddress, TheWindowsAddressOpensThePageAndFollowsTheToken)
{
    PageWindow window;
    const RemoteServer &server = window.server;
    QWidget &page = *window.page;
    const quint16 pagePort = window.pagePort;
    window.apply(true);
    ASSERT_TRUE(server.isListening())
        << child<QLabel>(page, "lblRemoteState")->text().toStdString();
    EXPECT_TRUE(child<QLabel>(page, "lblRemoteState")
                    ->text()
                    .contains(QStringLiteral("web page port %1").arg(pagePort)));

    const QString address = child<QLineEdit>(page, "edtRemoteAddress")->text();
    EXPECT_EQ(address,
        QStringLiteral("http://127.0.0.1:%1/?token=%2")
            .arg(pagePort)
            .arg(QString::fromLatin1(server.token().text())));
    QTest::mouseClick(child<QPushButton>(page, "btnCopyAddress"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    const Reply opened = get(address);
    EXPECT_EQ(opened.status, 200);
    EXPECT_TRUE(opened.body.contains(
        "data-socket-port=\"" + QByteArray::number(server.webSocketPort()) + '"'));

    // A new token: the old address only asks for the token; the new one opens the page.
    QTest::mouseClick(child<QPushButton>(page, "btnNewToken"), Qt::LeftButton);
    const QString renewed = child<QLineEdit>(page, "edtRemoteAddress")->text();
    ASSERT_NE(renewed, address);
    const Reply old = get(address);
    EXPECT_EQ(old.status, 401);
    EXPECT_FALSE(old.body.contains("data-socket-port"));
    EXPECT_EQ(get(renewed).status, 200);

    // Off: the page's port is closed with the rest.
    window.apply(false);
    EXPECT_EQ(get(renewed).status, 0);
}

TEST(PageAddress, APageServerThatCannotListenKeepsTheRemoteOff)
{
    QTemporaryDir dir;
    RemoteSettingsStore store(dir.filePath(QStringLiteral("remote-token")));
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    webpage::PageServer pages;
    RemoteServer server(store.token());
    server.setPageHost(&pages);
    RemoteSettings settings;
    settings.webSocketPort = freeTcpPort();
    settings.oscPort = freeUdpPort();
    settings.pagePort = taken.serverPort();
    QString why;
    EXPECT_FALSE(server.start(settings, &why));
    EXPECT_TRUE(why.contains(QStringLiteral("web page port"))) << why.toStdString();
    EXPECT_FALSE(server.isListening());
}
