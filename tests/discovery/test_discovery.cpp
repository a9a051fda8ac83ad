/*
 * Exercises the discovery dialog: the address and port checks, the key filters on its two edits,
 * MAC lookup in ARP-style table text, acceptance by OK, Enter and Escape, and UDP scans. In the
 * scan tests, sockets bound to loopback addresses answer the dialog's request as modules would,
 * and one more socket sends from an address the dialog must never list. The Messages helper
 * collects every text the dialog reports, so tests can check which checks fired and in what order.
 */
#include "discovery/scanf_dialog.h"
#include "support/find_child.h"
#include "support/messages.h"
#include "support/spin.h"

#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// Binding to port 0 makes the system choose an unused port; the socket closes on return, leaving
// that number for the test to bind.
quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

} // namespace

TEST(Discovery, AddressChecks)
{
    struct Case
    {
        const char *text, *message;
    };
    // An empty message means the address is accepted. A wrong shape (too few parts, an empty part,
    // too many digits) gives "IP Erro". A well-formed address that is a broadcast or has a part
    // over 255 gives the other message.
    const Case cases[] = {
        {"192.168.1.100", ""},
        {"192.168.1", "IP Erro"},
        {".1.2.3", "IP Erro"},
        {"1.2.3.", "IP Erro"},
        {"192.168.10000.1", "IP Erro"},
        {"1234.1234.1234.1", "IP Erro"},
        {"255.255.255.255", "Please input IP "},
        {"1.2.3.999", "Please input IP "},
    };
    for (const Case &c : cases)
        EXPECT_EQ(discovery::checkTypedAddress(c.text), c.message) << c.text;
    // portOf yields a false value for empty text, for text with any non-digit, and for 70000.
    EXPECT_EQ(discovery::portOf("5000"), 5000);
    EXPECT_FALSE(discovery::portOf(""));
    EXPECT_FALSE(discovery::portOf("50;0"));
    EXPECT_FALSE(discovery::portOf("70000"));
}

TEST(Discovery, KeyFilters)
{
    TScanf dialog;
    auto *ip = child<QLineEdit>(dialog, "IPEdit");
    auto *port = child<QLineEdit>(dialog, "PortEdit");
    ip->clear();
    // The address edit keeps digits, '.', ':' and ';', and drops letters, '/' and space, so the
    // typed keys leave "192.168:;".
    QTest::keyClicks(ip, "19a2.1x68:;/ ");
    EXPECT_EQ(ip->text(), "192.168:;");
    port->clear();
    // The port edit keeps only digits; Backspace still passes the filter and deletes a character.
    QTest::keyClicks(port, "50.0a0");
    EXPECT_EQ(port->text(), "5000");
    QTest::keyClick(port, Qt::Key_Backspace);
    EXPECT_EQ(port->text(), "500");
}

TEST(Discovery, MacText)
{
    const QString table
        = "IP address       HW type     Flags       HW address            Mask     Device\n"
          "192.168.1.20     0x1         0x2         00:1e:c0:12:34:56     *        eth0\n"
          "192.168.1.21     0x1         0x0         00:00:00:00:00:00     *        eth0\n";
    // A found entry gives its MAC in upper case with ":5000" appended. An entry with flags 0x0 and
    // an all-zero MAC gives the unknown value, as does an address missing from the table.
    EXPECT_EQ(discovery::macText("192.168.1.20", table), "00:1E:C0:12:34:56:5000");
    EXPECT_EQ(discovery::macText("192.168.1.21", table), discovery::kUnknownMac);
    EXPECT_EQ(discovery::macText("10.0.0.1", table), discovery::kUnknownMac);
}

TEST(Discovery, OkChecksTheTypedAddress)
{
    Messages messages;
    TScanf dialog;
    auto *ip = child<QLineEdit>(dialog, "IPEdit");
    auto *port = child<QLineEdit>(dialog, "PortEdit");
    // Each rejected press adds one message and leaves the dialog open. The expected order shows
    // the address is checked before the port.
    ip->setText("1.2.3.");
    dialog.IpconnectClick();
    ip->setText("1.2.3.999");
    dialog.IpconnectClick();
    ip->setText("10.0.0.9");
    port->setText("");
    dialog.IpconnectClick();
    EXPECT_EQ(
        messages.said, QStringList({"IP Erro", "Please input IP ", discovery::kBadPortMessage}));
    port->setText("5000");
    dialog.IpconnectClick();
    EXPECT_EQ(dialog.device().ip, "10.0.0.9");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// Enter presses OK from the address, the port or the list; Escape cancels and takes nothing.
TEST(Discovery, EnterPressesOkAndEscapeCancels)
{
    Messages messages;
    // The same acceptance is checked with focus on each of the three widgets in turn.
    for (const char *focus : {"IPEdit", "PortEdit", "ListBox_IPList"}) {
        TScanf dialog;
        dialog.show();
        child<QLineEdit>(dialog, "IPEdit")->setText("10.0.0.9");
        child<QLineEdit>(dialog, "PortEdit")->setText("5001");
        QWidget *target = child<QWidget>(dialog, focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << focus;
        EXPECT_FALSE(dialog.isVisible()) << focus;
        EXPECT_EQ(dialog.device().ip, "10.0.0.9") << focus;
        EXPECT_EQ(dialog.device().port, "5001") << focus;
    }
    TScanf dialog;
    dialog.show();
    child<QLineEdit>(dialog, "IPEdit")->setText("10.0.0.9");
    QTest::keyClick(child<QLineEdit>(dialog, "IPEdit"), Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.device().ip.isEmpty());
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}

TEST(Discovery, ScanListsEachModuleOnceAndNeverItsOwnAddress)
{
    const quint16 port = freeUdpPort();
    // A module at 127.0.0.3 that answers every request twice, and a datagram from this
    // computer's own address.
    QUdpSocket module, own;
    // ShareAddress lets the dialog's socket bind the same port number on another loopback address.
    ASSERT_TRUE(module.bind(QHostAddress("127.0.0.3"), port, QUdpSocket::ShareAddress));
    ASSERT_TRUE(own.bind(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&module, &QUdpSocket::readyRead, [&] {
        while (module.hasPendingDatagrams()) {
            const QNetworkDatagram d = module.receiveDatagram(256);
            if (d.data() != "HF-A11ASSISTHREAD")
                continue;
            ++requests;
            // Both answers go to the port under test at the request's sender address, not back to
            // the sender's own port. The dialog therefore receives duplicates it must merge into
            // one row.
            module.writeDatagram("module", d.senderAddress(), port);
            module.writeDatagram("module again", d.senderAddress(), port);
            own.writeDatagram("own", QHostAddress::LocalHost, port);
        }
    });
    Messages messages;
    // The dialog is given the module's address as its target and the shared port.
    TScanf dialog(nullptr, QHostAddress("127.0.0.3"), port);
    auto *ips = child<QListWidget>(dialog, "ListBox_IPList");
    auto *macs = child<QListWidget>(dialog, "ListBox_MAC");
    dialog.sanfClick();
    EXPECT_TRUE(dialog.scanning());
    // spinUntil keeps events flowing until the scan ends; a false result means it never ended.
    ASSERT_TRUE(spinUntil([&] { return !dialog.scanning(); }));
    EXPECT_GE(requests, 2) << "the request repeats during a scan";
    ASSERT_EQ(ips->count(), 1);
    EXPECT_EQ(ips->item(0)->text(), "127.0.0.3");
    EXPECT_EQ(macs->count(), 1);

    // Scanning again clears the lists first and finds the module again, once.
    ips->addItem("10.9.9.9");
    // The second scan empties the lists before any event is processed, so the extra row is gone at
    // once.
    dialog.sanfClick();
    EXPECT_TRUE(ips->findItems("10.9.9.9", Qt::MatchExactly).isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !dialog.scanning(); }));
    EXPECT_EQ(ips->count(), 1);

    // A click takes the row; a double click during a scan only says so.
    ips->setCurrentRow(0);
    EXPECT_EQ(child<QLineEdit>(dialog, "IPEdit")->text(), "127.0.0.3");
    // The port edit shows 5000 rather than the port the scan used.
    EXPECT_EQ(child<QLineEdit>(dialog, "PortEdit")->text(), "5000");
    dialog.sanfClick();
    ips->addItem("127.0.0.9");
    ips->setCurrentRow(0);
    dialog.rowDoubleClicked();
    EXPECT_EQ(messages.said, QStringList({"Now Scanf ip....."}));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

// The request goes to the target and to the broadcast address of every network that has one;
// each answer is listed with the network it came on, and none of this computer's own
// addresses is ever listed. The networks are the test's: modules on loopback addresses.
TEST(Discovery, ScanReachesEveryNetworkAndNamesTheOneEachAnswerCameOn)
{
    const quint16 port = freeUdpPort();
    struct Module
    {
        const char *address = nullptr;
        QUdpSocket socket;
        QList<QByteArray> heard;
    } modules[2];
    modules[0].address = "127.0.0.3";
    modules[1].address = "127.0.0.6";
    QUdpSocket own; // this computer on a third network, which has no broadcast address
    ASSERT_TRUE(own.bind(QHostAddress("127.0.0.9"), 0));
    for (Module &m : modules) {
        ASSERT_TRUE(m.socket.bind(QHostAddress(m.address), port, QUdpSocket::ShareAddress));
        QObject::connect(&m.socket, &QUdpSocket::readyRead, [&m, &own, port] {
            while (m.socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = m.socket.receiveDatagram(256);
                m.heard << d.data();
                m.socket.writeDatagram("module", d.senderAddress(), port);
                own.writeDatagram("own", d.senderAddress(), port);
            }
        });
    }
    // Nobody listens at the target address, so any answer can only come through a broadcast
    // address.
    TScanf dialog(nullptr, QHostAddress("127.0.0.12"), port); // nobody listens there
    // Each entry holds the interface name, its address, a prefix length of 30, and its broadcast
    // address. lan-c's broadcast address is null, so no request is sent on it.
    dialog.setInterfaces([] {
        return std::vector<discovery::Interface> {
            {"lan-a", QHostAddress("127.0.0.1"), 30, QHostAddress("127.0.0.3")},
            {"lan-b", QHostAddress("127.0.0.5"), 30, QHostAddress("127.0.0.6")},
            {"lan-c", QHostAddress("127.0.0.9"), 30, QHostAddress()},
        };
    });
    QStringList sentTo;
    QObject::connect(&dialog, &TScanf::requestSent,
        [&](const QByteArray &, const QString &to) { sentTo << to; });
    dialog.sanfClick();
    ASSERT_TRUE(spinUntil([&] { return !dialog.scanning(); }));
    // Only the first three sends are compared because later repeats of the request append more
    // entries.
    EXPECT_EQ(sentTo.mid(0, 3), QStringList({"127.0.0.12", "127.0.0.3", "127.0.0.6"}));
    for (const Module &m : modules) {
        ASSERT_FALSE(m.heard.isEmpty()) << m.address;
        for (const QByteArray &request : m.heard)
            EXPECT_EQ(request, QByteArray("HF-A11ASSISTHREAD")) << m.address;
    }
    auto *ips = child<QListWidget>(dialog, "ListBox_IPList");
    auto *macs = child<QListWidget>(dialog, "ListBox_MAC");
    QStringList listed;
    for (int r = 0; r < ips->count(); ++r)
        listed << ips->item(r)->text() + " | " + macs->item(r)->text();
    // Sorting removes any dependence on which module answered first. Row r of both lists is paired
    // before sorting.
    listed.sort();
    ASSERT_EQ(listed.size(), 2) << listed.join("; ").toStdString();
    EXPECT_TRUE(listed[0].startsWith("127.0.0.3 | ") && listed[0].endsWith(" via lan-a"))
        << listed[0].toStdString();
    EXPECT_TRUE(listed[1].startsWith("127.0.0.6 | ") && listed[1].endsWith(" via lan-b"))
        << listed[1].toStdString();
}
