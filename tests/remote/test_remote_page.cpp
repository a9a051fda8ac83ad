// The "Remote control" page: switched on, it shows the address with the token, copyable and as
// a QR code; a new token closes the old one's clients; a kept token is a file only its owner
// may read.
#include "osc_tools.h"
#include "remote_client.h"

#include "remote/qr_code.h"
#include "remote/remote_page.h"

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

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace remote;

namespace {

template<class T> T *child(QWidget &page, const char *name)
{
    T *w = page.findChild<T *>(QLatin1String(name));
    EXPECT_TRUE(w) << name;
    return w;
}

quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

TEST(RemotePage, ShowsTheAddressWithTheTokenThatAClientOpens)
{
    QTemporaryDir dir;
    const QString tokenFile = dir.filePath(QStringLiteral("remote-token"));
    RemoteSettingsStore store(tokenFile);
    RemoteServer server(store.token());
    RemoteControlPage page(server, store);
    EXPECT_TRUE(child<QLineEdit>(page, "edtRemoteAddress")->text().isEmpty());
    EXPECT_FALSE(server.isListening());

    // Any free port, so that the test never meets another program.
    child<QSpinBox>(page, "spnWebSocketPort")->setValue(freeTcpPort());
    child<QSpinBox>(page, "spnOscPort")->setValue(freeUdpPort());
    child<QCheckBox>(page, "chkRemoteOn")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(page, "btnRemoteApply"), Qt::LeftButton);
    ASSERT_TRUE(server.isListening())
        << child<QLabel>(page, "lblRemoteState")->text().toStdString();
    const QString address = child<QLineEdit>(page, "edtRemoteAddress")->text();
    EXPECT_EQ(address,
        clientAddress(QStringLiteral("127.0.0.1"), server.webSocketPort(), server.token()));
    EXPECT_FALSE(child<QLabel>(page, "lblRemoteQr")->pixmap().isNull());
    QTest::mouseClick(child<QPushButton>(page, "btnCopyAddress"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);

    RemoteClient client; // the address as shown is enough to get in
    ASSERT_TRUE(client.open(server.webSocketPort(), address.mid(address.indexOf('?') + 1)));
    client.send(R"({"type":"subscribe","topics":["link"]})");
    EXPECT_EQ(client.next().value(QStringLiteral("outcome")).toString(), QStringLiteral("done"));

    QTest::mouseClick(child<QPushButton>(page, "btnNewToken"), Qt::LeftButton);
    EXPECT_NE(child<QLineEdit>(page, "edtRemoteAddress")->text(), address);
    ASSERT_TRUE(client.waitClosed());
    EXPECT_FALSE(QFile::exists(tokenFile)); // kept for this run only

    child<QCheckBox>(page, "chkKeepToken")->setChecked(true);
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(tokenFile).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(RemoteToken::load(tokenFile).text(), server.token().text());
    EXPECT_EQ(RemoteSettingsStore(tokenFile).token().text(), server.token().text());
    child<QCheckBox>(page, "chkKeepToken")->setChecked(false);
    EXPECT_FALSE(QFile::exists(tokenFile));
}

TEST(RemotePage, TheQrCodeHoldsTheWholeAddress)
{
    const QString address
        = clientAddress(QStringLiteral("192.168.100.200"), 65535, RemoteToken::generate());
    const auto m = qrMatrix(address.toUtf8());
    ASSERT_TRUE(m);
    // 66 bytes at level M need version 5 (37 modules); 40 bytes fit version 3 (29).
    EXPECT_EQ(address.size(), 66);
    EXPECT_EQ(m->size, 37);
    EXPECT_EQ(qrMatrix(QByteArray(40, 'a'))->size, 29);
    // The three finder patterns: dark corners with a light ring inside.
    for (const auto &[x, y] : {std::pair {0, 0}, {m->size - 7, 0}, {0, m->size - 7}}) {
        EXPECT_TRUE(m->at(x, y) && m->at(x + 6, y + 6) && m->at(x + 3, y + 3));
        EXPECT_FALSE(m->at(x + 1, y + 1));
    }
    EXPECT_FALSE(qrMatrix(QByteArray(4000, 'a'))); // too long for any QR code
}
