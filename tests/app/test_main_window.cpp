#include "app/about_box.h"
#include "app/main_window.h"
#include "controls/notice_bar.h"
#include "controls/picture_panels.h"
#include "controls/slider.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_form.h"
#include "panel/device_frame.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "rig/rig_server.h"
#include "support/file_bytes.h"
#include "support/heap.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"
#include "traffic/traffic_log.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QPixmapCache>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/socket.h>

namespace {

quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

struct Recorder : protocol::FrameReceiver
{
    std::vector<std::string> *log;
    std::string name;
    Recorder(std::vector<std::string> *l, std::string n)
        : log(l)
        , name(std::move(n))
    {
    }
    void receiveFrame(protocol::ByteView) override { log->push_back(name); }
};

QByteArray bytesOf(const protocol::Parameter &f)
{
    return QByteArray(reinterpret_cast<const char *>(f.data()), f.length());
}

// The main window linked to a bare TCP peer of the test's own, with a recording receiver in
// the editor's place.
struct MainWindowLink : ::testing::Test
{
    QTcpServer server;
    TLineArrayEditor w;
    std::vector<std::string> log;
    Recorder editor {&log, "editor"};

    MainWindowLink() { w.setFrameReceiver(ControlCentreLink::DeviceEditor, &editor); }
    // Connects the window and returns the peer's end once the link is up.
    QTcpSocket *accept()
    {
        if (!server.isListening() && !server.listen(QHostAddress::LocalHost, 0))
            return nullptr;
        w.connectTo("127.0.0.1", server.serverPort());
        if (!spinUntil([&] { return server.hasPendingConnections(); }))
            return nullptr;
        QTcpSocket *peer = server.nextPendingConnection();
        return spinUntil([&] { return w.link().isConnected(); }) ? peer : nullptr;
    }
};

template<class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

} // namespace

TEST(MainWindow, StartUpLayout)
{
    TLineArrayEditor w;
    EXPECT_EQ(w.windowTitle(), "Colonnade Editor 3.1.9");
    EXPECT_EQ(w.objectName(), "RIG_SYSx");
    auto *pages = child<QTabWidget>(w, "PageControl_Rig");
    EXPECT_EQ(pages->tabText(pages->currentIndex()), "Line Array");
    EXPECT_FALSE(pages->isTabVisible(0));
    EXPECT_EQ(pages->tabText(0), "System Home");
    for (const char *name : {"btnSAVE", "btnLOAD", "btnCONNECT", "btnCenter", "btnhelp"})
        child<QPushButton>(w, name);
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "CONNECT");
    EXPECT_EQ(child<QPushButton>(w, "btnCenter")->width(), 88);
    EXPECT_TRUE(child<QWidget>(w, "StatusBar1")->isVisibleTo(&w)) << "the status line is shown";
    EXPECT_EQ(w.statusPanel(8), "The Best sreen resolution 1280x1024");

    for (QSize size : {QSize(800, 600), QSize(1280, 1024)}) {
        w.resize(size);
        w.show();
        QApplication::processEvents();
        auto *led = child<xbuttx>(w, "xbtx_NetLED");
        EXPECT_EQ(led->geometry().right() + 1, w.width() - 40) << size.width();
        EXPECT_EQ(led->text(), "Online");
    }
    EXPECT_EQ(platform::findWindowByText("Colonnade Editor 3.1.9"), &w);
    EXPECT_EQ(platform::findWindowByClass("TLineArrayEditor"), &w);
}

// A firmware form that closes restarts the polling it held.
TEST(MainWindow, ClosingAnUpdateFormRestartsPolling)
{
    TLineArrayEditor w;
    TLineArrySonForm &panel = *w.panel();
    panel.EnablePolling(false);
    panel.editorWindow()->setPolling(false);
    w.centreForm()->done(QDialog::Rejected);
    EXPECT_TRUE(panel.pollingEnabled());
    EXPECT_FALSE(panel.editorWindow()->polling()) << "the editor polls only while connected";
}

// The About box names the program and opens our web address through the desktop.
struct UrlCatcher : QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

TEST(MainWindow, AboutBoxOpensTheWebAddress)
{
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    TVersion about;
    EXPECT_EQ(about.findChild<QLabel *>("Version")->text(), "3.1.9");
    auto *link = about.findChild<QLabel *>("LinkLabel");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), TVersion::kWebAddress);
    QTest::mouseClick(link, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.opened, QList<QUrl>({QUrl(TVersion::kWebAddress)}));
}

TEST(Discovery, AddressChecks)
{
    struct Case
    {
        const char *text, *message;
    };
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
    QTest::keyClicks(ip, "19a2.1x68:;/ ");
    EXPECT_EQ(ip->text(), "192.168:;");
    port->clear();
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
    ASSERT_TRUE(module.bind(QHostAddress("127.0.0.3"), port, QUdpSocket::ShareAddress));
    ASSERT_TRUE(own.bind(QHostAddress::LocalHost, 0));
    int requests = 0;
    QObject::connect(&module, &QUdpSocket::readyRead, [&] {
        while (module.hasPendingDatagrams()) {
            const QNetworkDatagram d = module.receiveDatagram(256);
            if (d.data() != "HF-A11ASSISTHREAD")
                continue;
            ++requests;
            module.writeDatagram("module", d.senderAddress(), port);
            module.writeDatagram("module again", d.senderAddress(), port);
            own.writeDatagram("own", QHostAddress::LocalHost, port);
        }
    });
    Messages messages;
    TScanf dialog(nullptr, QHostAddress("127.0.0.3"), port);
    auto *ips = child<QListWidget>(dialog, "ListBox_IPList");
    auto *macs = child<QListWidget>(dialog, "ListBox_MAC");
    dialog.sanfClick();
    EXPECT_TRUE(dialog.scanning());
    ASSERT_TRUE(spinUntil([&] { return !dialog.scanning(); }));
    EXPECT_GE(requests, 2) << "the request repeats during a scan";
    ASSERT_EQ(ips->count(), 1);
    EXPECT_EQ(ips->item(0)->text(), "127.0.0.3");
    EXPECT_EQ(macs->count(), 1);

    // Scanning again clears the lists first and finds the module again, once.
    ips->addItem("10.9.9.9");
    dialog.sanfClick();
    EXPECT_TRUE(ips->findItems("10.9.9.9", Qt::MatchExactly).isEmpty());
    ASSERT_TRUE(spinUntil([&] { return !dialog.scanning(); }));
    EXPECT_EQ(ips->count(), 1);

    // A click takes the row; a double click during a scan only says so.
    ips->setCurrentRow(0);
    EXPECT_EQ(child<QLineEdit>(dialog, "IPEdit")->text(), "127.0.0.3");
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
    TScanf dialog(nullptr, QHostAddress("127.0.0.12"), port); // nobody listens there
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
    listed.sort();
    ASSERT_EQ(listed.size(), 2) << listed.join("; ").toStdString();
    EXPECT_TRUE(listed[0].startsWith("127.0.0.3 | ") && listed[0].endsWith(" via lan-a"))
        << listed[0].toStdString();
    EXPECT_TRUE(listed[1].startsWith("127.0.0.6 | ") && listed[1].endsWith(" via lan-b"))
        << listed[1].toStdString();
}

// --- against the rig ------------------------------------------------------------------------

namespace {

struct WithRig : ::testing::Test
{
    LoopbackRig rig;
    Messages messages;

    void startRig(rig::Faults faults = {})
    {
        rig::Installation in = rig::Installation::demo();
        in.faults = faults;
        ASSERT_TRUE(rig.start(std::move(in)));
    }
    int receivedWith(int command) const { return rig.count(command); }
};

} // namespace

TEST_F(WithRig, ConnectSendsOneEnumerationAndShowsOnline)
{
    startRig();
    TLineArrayEditor w;
    w.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected() && receivedWith(12) == 1; }));
    spinFor(200);
    EXPECT_EQ(receivedWith(12), 1);
    EXPECT_EQ(rig.received().front().frame, QByteArray::fromHex("01200300 0effff00 00000c00 6040"));
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "DisConnect");
    EXPECT_EQ(child<xbuttx>(w, "xbtx_NetLED")->faceColor(), QColor(0, 255, 0));
    EXPECT_EQ(w.statusPanel(3), "NetWork");
    EXPECT_EQ(w.statusPanel(5), "Connecting");
    // The replies came back: the last device of line 3 is the highest one that answered.
    ASSERT_TRUE(spinUntil([&] { return w.lastDeviceId(2) == 5; }));
    EXPECT_FALSE(w.firstReportPending());
    EXPECT_EQ(w.statusPanel(7), "GET_ADDR");

    // A closing update form restarts the editor's polling while connected.
    w.panel()->editorWindow()->setPolling(false);
    w.centreForm()->done(QDialog::Rejected);
    EXPECT_TRUE(w.panel()->editorWindow()->polling());

    // CONNECT while connected disconnects without opening the discovery dialog.
    QTest::mouseClick(child<QPushButton>(w, "btnCONNECT"), Qt::LeftButton);
    EXPECT_FALSE(w.scanf()->isVisible());
    EXPECT_FALSE(w.link().isActive());
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "Connect");
    EXPECT_EQ(child<xbuttx>(w, "xbtx_NetLED")->faceColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w.statusPanel(5), "Connect");
    EXPECT_TRUE(messages.said.isEmpty());
    EXPECT_FALSE(child<NoticeBar>(w, "linkLostBar")->isVisibleTo(&w))
        << "the operator's own disconnect is no loss";
}

TEST_F(WithRig, DialogChoiceConnectsThroughTheMainWindow)
{
    startRig();
    TLineArrayEditor w;
    w.show();
    auto *ip = child<QLineEdit>(*w.scanf(), "IPEdit");
    ip->setText("127.0.0.1");
    child<QLineEdit>(*w.scanf(), "PortEdit")->setText(QString::number(rig->port()));
    w.scanf()->IpconnectClick();
    EXPECT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
}

// Connecting through the discovery dialog and closing again, over and over, leaves nothing
// behind: the heap after 200 cycles is within 1 MiB of the heap after 20. Three stores grow
// with the traffic and stop at their bounds: the traffic log (its capacity in records; it is
// emptied before each reading), the installation log's events in memory (each connection adds
// a few; held here to 30 so that it is full after the first cycles) and the style's cache of
// painted button faces (each new look of the CONNECT button and the line letters is painted
// afresh; held here to 256 KiB so that it is full after the first cycles).
TEST_F(WithRig, ReconnectingLeavesNothingBehind)
{
    struct CacheLimit
    {
        int before = QPixmapCache::cacheLimit();
        CacheLimit() { QPixmapCache::setCacheLimit(256); }
        ~CacheLimit() { QPixmapCache::setCacheLimit(before); }
    } limit;
    startRig();
    TLineArrayEditor w;
    w.eventLog().setCapacity(30);
    w.show();
    child<QLineEdit>(*w.scanf(), "IPEdit")->setText("127.0.0.1");
    child<QLineEdit>(*w.scanf(), "PortEdit")->setText(QString::number(rig->port()));
    auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int asked = receivedWith(12);
            w.scanf()->IpconnectClick();
            // The first enumeration reply of this connection has been handled.
            ASSERT_TRUE(spinUntil([&] {
                return receivedWith(12) > asked && !w.firstReportPending();
            })) << "cycle "
                << i;
            QTest::mouseClick(child<QPushButton>(w, "btnCONNECT"), Qt::LeftButton);
            ASSERT_FALSE(w.link().isActive());
            // The control centre serves one client: it has seen this one go before the next.
            ASSERT_TRUE(spinUntil([&] { return !rig->hasClient(); }));
        }
    };
    auto heap = [&] {
        spinFor(100);
        w.trafficLog()->clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return heapInUse();
    };
    cycles(20);
    const std::size_t after20 = heap();
    cycles(180);
    const std::size_t after200 = heap();
    std::printf("heap after 20 reconnects: %zu bytes, after 200: %zu bytes\n", after20, after200);
    EXPECT_LE(after200, after20 + 1024 * 1024);
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}

TEST_F(WithRig, DispatchOrder)
{
    startRig();
    TLineArrayEditor w;
    std::vector<std::string> log;
    Recorder centre(&log, "centre"), factory(&log, "factory"), editor(&log, "editor"),
        firmware(&log, "firmware");
    w.setFrameReceiver(ControlCentreLink::CentreFirmware, &centre);
    w.setFrameReceiver(ControlCentreLink::FactoryEditor, &factory);
    w.setFrameReceiver(ControlCentreLink::DeviceEditor, &editor);
    w.setFrameReceiver(ControlCentreLink::DeviceFirmware, &firmware);
    w.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return log.size() >= 4; }));
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    EXPECT_FALSE(TLineArrayEditor::factoryReceiverBuilt());
    const std::vector<std::string> one = {"centre", "editor", "firmware"};
#else
    EXPECT_TRUE(TLineArrayEditor::factoryReceiverBuilt());
    const std::vector<std::string> one = {"centre", "factory", "editor", "firmware"};
#endif
    EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + long(one.size())), one);
}

TEST_F(WithRig, OfflineLookAfterTheRigDropsTheLink)
{
    startRig({.dropAfter = 3});
    TLineArrayEditor w;
    w.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return receivedWith(12) == 1 && !w.link().isActive(); }));
    spinFor(50);
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "Connect");
    EXPECT_EQ(child<xbuttx>(w, "xbtx_NetLED")->faceColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w.statusPanel(5), "Connect");
    EXPECT_TRUE(messages.said.isEmpty()) << "a closed connection is no error";

    // And it connects again (and is dropped again by the rig).
    w.connectTo("127.0.0.1", rig->port());
    EXPECT_TRUE(spinUntil([&] { return receivedWith(12) == 2; }));
}

TEST_F(MainWindowLink, RepliesOfAnAskedCabinetReachTheAskerAfterTheFixedReceivers)
{
    Recorder asker {&log, "asker"};
    protocol::RecallParameter recall;
    recall.setLineAddress(0x20);
    recall.setDeviceId(1);
    recall.seal();
    w.link().ask(recall.bytes(), &asker);
    w.link().ask(recall.bytes(), &asker); // asked twice, answered once
    w.link().ask(recall.bytes(), &editor); // a fixed receiver gets its frames once
    const auto reply = [&](int lineAddress, int device) {
        protocol::GainParameter f;
        f.setLineAddress(lineAddress);
        f.setDeviceId(device);
        f.seal();
        w.link().take(f.bytes());
    };
    reply(0x20, 1);
    EXPECT_EQ(log, (std::vector<std::string> {"editor", "asker"}));
    log.clear();
    reply(0x20, 2); // another cabinet
    reply(0x10, 1); // the same device ID on another line
    EXPECT_EQ(log, (std::vector<std::string> {"editor", "editor"}));
    log.clear();
    w.link().forget(&asker);
    reply(0x20, 1);
    EXPECT_EQ(log, (std::vector<std::string> {"editor"}));
}

// A request asked alone: its one answer reaches the asker and no fixed receiver; the
// cabinet's other frames, and a second answer, go to the fixed receivers as before.
TEST_F(MainWindowLink, TheAnswerToARequestAskedAloneReachesTheAskerOnly)
{
    Recorder asker {&log, "asker"};
    protocol::RecallParameter recall;
    recall.setLineAddress(0x20);
    recall.setDeviceId(1);
    recall.seal();
    w.link().askAlone(recall.bytes(), &asker);
    const auto reply = [&](const protocol::Parameter &f) { w.link().take(f.bytes()); };
    protocol::GainParameter gain;
    gain.setLineAddress(0x20);
    gain.setDeviceId(1);
    gain.seal();
    // The answer carries the request's command (byte 10) from the same cabinet.
    const protocol::RecallParameter &answer = recall;
    protocol::RecallParameter other = recall;
    other.setDeviceId(2);
    other.seal();
    reply(gain); // not the answer: another command
    reply(other); // not the answer: another cabinet
    reply(answer);
    reply(answer); // answered once
    EXPECT_EQ(log, (std::vector<std::string> {"editor", "editor", "asker", "editor"}));
}

TEST_F(MainWindowLink, RefusedConnectionSaysCheckNetwork)
{
    Messages messages;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    w.connectTo("127.0.0.1", port);
    ASSERT_TRUE(spinUntil([&] { return !messages.said.isEmpty(); }));
    EXPECT_EQ(messages.said.front(), "Check NetWork");
    // Below the message: where to, and the system's reason.
    EXPECT_EQ(messages.details.front().toStdString(),
        QStringLiteral("The link to 127.0.0.1:%1 failed: Connection refused.")
            .arg(port)
            .toStdString());
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "Connect");
    EXPECT_FALSE(w.link().isActive());
    EXPECT_FALSE(child<NoticeBar>(w, "linkLostBar")->isVisibleTo(&w))
        << "a link that never came up was not lost";
}

// A peer that resets the connection is a network failure; one that closes it in order is not.
TEST_F(MainWindowLink, PeerResetSaysCheckNetworkAndOrderlyCloseStaysQuiet)
{
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly close");
        Messages messages;
        QTcpSocket *peer = accept();
        ASSERT_TRUE(peer);
        const int fd = int(peer->socketDescriptor());
        if (reset) {
            const linger abortive {1, 0}; // closing now sends a reset
            ASSERT_EQ(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive), 0);
            peer->close();
        } else {
            // The end of the stream, while the peer still takes what the window sends.
            ASSERT_EQ(::shutdown(fd, SHUT_WR), 0);
        }
        ASSERT_TRUE(spinUntil([&] { return !w.link().isActive(); }));
        spinFor(50);
        EXPECT_EQ(messages.said.join("|").toStdString(), reset ? "Check NetWork" : "");
        EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "Connect");
        EXPECT_EQ(child<xbuttx>(w, "xbtx_NetLED")->faceColor(), QColor(0xC0, 0xC0, 0xC0));
    }
}

// The rig closes the link in order: the bar says where to and when, and Reconnect opens the
// same address and port again (the rig sees a second connection ask for the cabinets).
TEST_F(WithRig, OrderlyCloseShowsTheLostLinkBarAndReconnectReachesTheSameRig)
{
    startRig({.dropAfter = 3});
    TLineArrayEditor w;
    w.setWallClock([] { return QTime(21, 14, 3); });
    w.show();
    auto *bar = child<NoticeBar>(w, "linkLostBar");
    EXPECT_FALSE(bar->isVisible());
    w.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return receivedWith(12) == 1 && bar->isVisible(); }));
    EXPECT_EQ(child<QLabel>(w, "linkLostBarText")->text().toStdString(),
        QStringLiteral("Link to 127.0.0.1:%1 lost at 21:14:03").arg(rig->port()).toStdString());
    // Between the tool bar and the pages, across the window.
    EXPECT_EQ(bar->y(), child<QWidget>(w, "ToolBar1")->geometry().bottom() + 1);
    EXPECT_EQ(child<QWidget>(w, "PageControl_Rig")->y(), bar->geometry().bottom() + 1);
    EXPECT_EQ(bar->width(), w.centralWidget()->width());
    EXPECT_TRUE(messages.said.isEmpty()) << "an orderly close is no network error";

    w.setWallClock([] { return QTime(21, 15, 40); });
    // The control centre serves one client: it has seen this one go before the next.
    ASSERT_TRUE(spinUntil([&] { return !rig->hasClient(); }));
    QTest::mouseClick(child<QPushButton>(w, "btnReconnect"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return receivedWith(12) == 2; }));
    // The rig drops this link too: the bar tells of the new loss.
    ASSERT_TRUE(spinUntil(
        [&] { return child<QLabel>(w, "linkLostBarText")->text().endsWith("21:15:40"); }));
    EXPECT_TRUE(bar->isVisible());
}

// While the link is lost the open editors say so (caption, title, every lamp grey), and a
// Reconnect that succeeds clears the bar and the marks.
TEST_F(MainWindowLink, LostLinkMarksTheOpenEditorsOfflineUntilReconnected)
{
    Messages messages;
    w.show();
    QTcpSocket *peer = accept();
    ASSERT_TRUE(peer);
    TLine_Array *editor = w.panel()->editorWindow();
    TFactoryLine_Array *factory = w.panel()->factoryWindow();
    editor->show();
    factory->show();
    const QString factoryTitle = factory->windowTitle();
    for (QWidget *window : {static_cast<QWidget *>(editor), static_cast<QWidget *>(factory)})
        EXPECT_FALSE(child<QLabel>(*window, "lblOffline")->isVisible());
    auto *status = child<xbuttx>(*editor, "xbuttx_Statue");
    auto *signal = child<xbuttx>(*editor, "xbuttx_Sign");
    status->selectColor = QColor(0, 255, 0); // as a cabinet that answered shows them
    status->setSelect(true);
    signal->selectColor = QColor(0, 255, 0);
    signal->setSelect(true);
    auto *limit = child<TCnSpeedButton>(*editor, "CnHLPF_Limte1"); // the HPF limiter at work
    limit->setColor(Qt::red);

    ASSERT_EQ(::shutdown(int(peer->socketDescriptor()), SHUT_WR), 0); // an orderly close
    ASSERT_TRUE(spinUntil([&] { return !w.link().isActive(); }));
    EXPECT_TRUE(child<NoticeBar>(w, "linkLostBar")->isVisible());
    for (QWidget *window : {static_cast<QWidget *>(editor), static_cast<QWidget *>(factory)}) {
        auto *caption = child<QLabel>(*window, "lblOffline");
        EXPECT_TRUE(caption->isVisible()) << window->objectName().toStdString();
        EXPECT_TRUE(caption->text().startsWith("OFFLINE"));
        EXPECT_TRUE(window->windowTitle().endsWith(" - OFFLINE"))
            << window->windowTitle().toStdString();
    }
    EXPECT_EQ(status->faceColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(signal->faceColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_LT(
        limit->grab().toImage().pixelColor(limit->width() / 2, limit->height() / 2).hsvSaturation(),
        20)
        << "every lamp goes grey with the link";

    QTest::mouseClick(child<QPushButton>(w, "btnReconnect"), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return server.hasPendingConnections(); }));
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    EXPECT_FALSE(child<NoticeBar>(w, "linkLostBar")->isVisible());
    for (QWidget *window : {static_cast<QWidget *>(editor), static_cast<QWidget *>(factory)})
        EXPECT_FALSE(child<QLabel>(*window, "lblOffline")->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Line Array");
    EXPECT_EQ(factory->windowTitle(), factoryTitle);
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
    factory->hide();
    editor->hide();
}

// The editors are modal to the main window, so their OFFLINE captions offer Reconnect: it
// opens the link again to the same peer, which is asked for its cabinets. After the
// operator's own Disconnect the captions say the program is disconnected, not that the link
// is lost.
TEST_F(MainWindowLink, EditorsOfflineCaptionsReconnectAndTellADisconnectFromALoss)
{
    Messages messages;
    w.show();
    TLine_Array *editor = w.panel()->editorWindow();
    TFactoryLine_Array *factory = w.panel()->factoryWindow();
    for (QWidget *window : {static_cast<QWidget *>(editor), static_cast<QWidget *>(factory)}) {
        const std::string name = window->metaObject()->className();
        QTcpSocket *peer = accept();
        ASSERT_TRUE(peer) << name;
        window->show();
        EXPECT_FALSE(child<QPushButton>(*window, "btnOfflineReconnect")->isVisible()) << name;
        ASSERT_EQ(::shutdown(int(peer->socketDescriptor()), SHUT_WR), 0); // an orderly close
        ASSERT_TRUE(spinUntil([&] { return !w.link().isActive(); })) << name;
        EXPECT_EQ(child<QLabel>(*window, "lblOffline")->text(),
            "OFFLINE: the link is lost. Changes made here reach no cabinet.")
            << name;
        auto *reconnect = child<QPushButton>(*window, "btnOfflineReconnect");
        ASSERT_TRUE(reconnect->isVisible()) << name;

        QTest::mouseClick(reconnect, Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return server.hasPendingConnections(); })) << name;
        QTcpSocket *again = server.nextPendingConnection();
        ASSERT_TRUE(spinUntil([&] { return again->bytesAvailable() > 0; })) << name;
        const QByteArray head = again->peek(64);
        EXPECT_EQ(protocol::frameCommand(protocol::ByteView(
                      reinterpret_cast<const protocol::Byte *>(head.constData()), head.size())),
            protocol::CmdEnumerate)
            << name << ": the peer is asked for its cabinets";
        ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); })) << name;
        EXPECT_FALSE(child<QLabel>(*window, "lblOffline")->isVisible()) << name;

        // The operator disconnects: the caption says so.
        window->hide();
        QTest::mouseClick(child<QPushButton>(w, "btnCONNECT"), Qt::LeftButton);
        ASSERT_FALSE(w.link().isActive()) << name;
        window->show();
        EXPECT_TRUE(child<QLabel>(*window, "lblOffline")->isVisible()) << name;
        EXPECT_EQ(child<QLabel>(*window, "lblOffline")->text(),
            "OFFLINE: the program is disconnected. Changes made here reach no cabinet.")
            << name;
        window->hide();
    }
    EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
}

// A peer that sends far more than one read takes: everything is handled, 8192 bytes at a time.
TEST_F(MainWindowLink, LargeBurstIsReadInChunks)
{
    QTcpSocket *peer = accept();
    ASSERT_TRUE(peer);

    // 700 status replies of 20 bytes, written at once, with garbage in between.
    QByteArray burst;
    for (int i = 0; i < 700; ++i) {
        protocol::Parameter f(20, 31);
        f.setLineAddress(0x10 * (1 + i % 4));
        f.setDeviceId(i % 12);
        f.setByte(13, 9);
        f.seal();
        burst += bytesOf(f);
        if (i % 100 == 0)
            burst += QByteArray(37, '\x55');
    }
    ASSERT_GT(burst.size(), 10000);
    peer->write(burst);
    peer->flush();
    ASSERT_TRUE(spinUntil([&] { return log.size() == 700; }));
    // All of it was waiting before the window's event loop ran, so the first read took the
    // most one read may take.
    EXPECT_EQ(w.link().largestRead(), 8192);
    EXPECT_EQ(w.lastDeviceId(4), 3); // reply 699 came from line 4, device 3
}

// A frame cut off by a lost connection must not swallow the first frame of the next one.
TEST_F(MainWindowLink, EachConnectionStartsWithAnEmptyBuffer)
{
    protocol::GroupParam g;
    g.seal();
    const QByteArray frame = bytesOf(g);

    QTcpSocket *first = accept();
    ASSERT_TRUE(first);
    first->write(frame.left(6));
    first->flush();
    spinFor(100);
    first->abort();
    ASSERT_TRUE(spinUntil([&] { return !w.link().isActive(); }));

    QTcpSocket *second = accept();
    ASSERT_TRUE(second);
    second->write(frame);
    second->flush();
    EXPECT_TRUE(spinUntil([&] { return log.size() == 1; }));
}

// A peer that sends a header declaring 65535 bytes and falls silent holds the reassembly
// only for the stale time: the frames it sends afterwards are delivered.
TEST_F(MainWindowLink, SilentHugeHeaderDoesNotSwallowLaterFrames)
{
    QTcpSocket *peer = accept();
    ASSERT_TRUE(peer);
    bool handled = false;
    std::int64_t now = 0;
    w.link().setClock([&now] { return now; });
    QObject::connect(&w.link(), &ControlCentreLink::bytesHandled, [&] { handled = true; });
    peer->write(QByteArray::fromHex("012003FFFF0002100200"));
    peer->flush();
    ASSERT_TRUE(spinUntil([&] { return handled; }));
    // The program has the header; the link stays silent for the stale time.
    now += protocol::FrameAssembler::kStaleMs;
    protocol::GroupParam g;
    g.seal();
    peer->write(bytesOf(g) + bytesOf(g));
    peer->flush();
    EXPECT_TRUE(spinUntil([&] { return log.size() == 2; }));
}

// Replies that name a line above 4 or a device above 12, or are too short for what the
// handlers read, never touch the panel's model.
TEST_F(MainWindowLink, RepliesOutsideThePanelAreDropped)
{
    QTcpSocket *peer = accept();
    ASSERT_TRUE(peer);
    auto reply = [](int lineAddress, int device, int length, int command) {
        protocol::Parameter f(length, command);
        f.setLineAddress(lineAddress);
        f.setDeviceId(device);
        f.setByte(length - 3, 3);
        f.seal();
        return bytesOf(f);
    };
    peer->write(reply(0x50, 2, 42, 12)); // line 5
    peer->write(reply(0x40, 13, 42, 12)); // device 13
    peer->write(reply(0x40, 2, 38, 12)); // too short for a name and version
    peer->write(reply(0x40, 3, 20, 31)); // a good status reply, last
    peer->flush();
    ASSERT_TRUE(spinUntil([&] { return w.lastDeviceId(4) == 3; }));
    const PanelModel &m = w.panel()->model();
    EXPECT_EQ(m.line(4).lastReported, 3);
    EXPECT_FALSE(m.device(4, 2).online);
    EXPECT_EQ(m.device(4, 2).group, 0);
    EXPECT_TRUE(m.device(4, 3).online);
    EXPECT_TRUE(w.firstReportPending()) << "no enumeration reply was taken";
}

#include "test_main_window.moc"

// --- questions, status line and keys -------------------------------------------------------

namespace {

// Records every question and answers it as told; other messages are recorded too.
struct Questions
{
    QStringList asked, said;
    bool answer = false;
    Questions()
    {
        platform::setMessageHook([this](platform::MessageKind kind, const QString &t) {
            (kind == platform::MessageKind::Question ? asked : said) << t;
            return answer;
        });
    }
    ~Questions() { platform::setMessageHook({}); }
};

// A shown, active main window on a fixed time of day, against the demo installation.
struct WindowOnRig : ::testing::Test
{
    LoopbackRig rig;
    Questions questions;
    MainWindowOptions options()
    {
        MainWindowOptions o;
        o.clock = [] { return QTime(21, 14, 3); };
        return o;
    }
    TLineArrayEditor w {options()};
    TLineArrySonForm &panel = *w.panel();
    QString address;

    void SetUp() override
    {
        w.resize(1366, 720);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void connectRig(rig::Faults faults = {})
    {
        rig::Installation in = rig::Installation::demo();
        in.faults = faults;
        ASSERT_TRUE(rig.start(std::move(in)));
        address = QStringLiteral("127.0.0.1:%1").arg(rig->port());
        w.connectTo("127.0.0.1", rig->port());
    }
    void layOut(int line, int count)
    {
        panel.chooseColumn(line);
        panel.lineMenu(count);
    }
    QString shown(const char *name) { return child<QLabel>(w, name)->text(); }
    // The alarm's whole text: the status line may show it cut.
    QString wholeAlarm() { return child<QLabel>(w, "statusAlarm")->toolTip(); }
};

} // namespace

// Ctrl+Q and the window's close ask once, naming the link and the unsaved panel; No keeps the
// window and the link.
TEST_F(WindowOnRig, QuitAsksOnceNamingWhatIsAtStake)
{
    layOut(1, 3);
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].contains("the link to " + address))
        << questions.asked[0].toStdString();
    EXPECT_TRUE(questions.asked[0].contains("unsaved")) << questions.asked[0].toStdString();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.link().isConnected());

    // Saved and disconnected, nothing is at stake: the window closes without a question.
    QTemporaryDir dir;
    ASSERT_TRUE(panel.saveAs(dir.filePath("main.LPan")));
    QTest::mouseClick(child<QPushButton>(w, "btnCONNECT"), Qt::LeftButton);
    ASSERT_FALSE(w.link().isActive());
    w.close();
    EXPECT_EQ(questions.asked.size(), 1);
    EXPECT_FALSE(w.isVisible());
}

TEST_F(WindowOnRig, QuitWithOnlyTheLinkUpNamesTheLinkAndYesCloses)
{
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    questions.answer = true;
    w.close();
    ASSERT_EQ(questions.asked.size(), 1);
    EXPECT_TRUE(questions.asked[0].contains("the link to " + address));
    EXPECT_FALSE(questions.asked[0].contains("unsaved")) << questions.asked[0].toStdString();
    EXPECT_FALSE(w.isVisible());
}

// The status line shows where the link goes, the file in use and its unsaved mark, the last
// thing done and the latest alarm; cabinet replies leave the file saved.
TEST_F(WindowOnRig, StatusLineShowsAddressFileAndLastAction)
{
    EXPECT_TRUE(child<QWidget>(w, "StatusBar1")->isVisible());
    EXPECT_EQ(w.statusPanel(1), "not connected");
    EXPECT_EQ(shown("statusFile"), "no panel file");
    layOut(1, 3);
    EXPECT_EQ(shown("statusFile"), "no panel file (unsaved)");

    QTemporaryDir dir;
    const QString file = dir.filePath("main.LPan");
    ASSERT_TRUE(panel.saveAs(file));
    EXPECT_FALSE(fileBytes(file).isEmpty());
    EXPECT_EQ(shown("statusFile"), "main.LPan");
    EXPECT_EQ(shown("statusAction"), "Saved main.LPan 21:14");

    connectRig();
    EXPECT_EQ(shown("statusAction"), "Connecting to " + address + "...");
    ASSERT_TRUE(spinUntil([&] { return panel.frame(1, 1)->groupList()->currentIndex() == 1; }));
    EXPECT_EQ(w.statusPanel(1), address);
    EXPECT_EQ(shown("statusAction"), "Connected to " + address + " 21:14");
    EXPECT_EQ(shown("statusFile"), "main.LPan") << "replies from cabinets are no edit";

    // The operator's own edit marks it; Ctrl+S writes it to the file in use.
    const QByteArray saved = fileBytes(file);
    QTest::mouseClick(panel.frame(1, 0)->muteButton(), Qt::LeftButton);
    EXPECT_EQ(shown("statusFile"), "main.LPan (unsaved)");
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(shown("statusFile"), "main.LPan");
    EXPECT_NE(fileBytes(file), saved);

    // A failed save is the latest alarm.
    panel.saveAs(dir.filePath("no such folder/x.LPan"));
    EXPECT_TRUE(shown("statusAlarm").startsWith("Sorry Save err!"))
        << shown("statusAlarm").toStdString();
    EXPECT_TRUE(wholeAlarm().endsWith(" 21:14:03")) << wholeAlarm().toStdString();
}

TEST_F(WindowOnRig, StatusLineAlarmsWhenTheLinkIsLost)
{
    connectRig({.dropAfter = 3});
    ASSERT_TRUE(
        spinUntil([&] { return rig.count(protocol::CmdEnumerate) == 1 && !w.link().isActive(); }));
    EXPECT_EQ(shown("statusAlarm"), "Link to " + address + " lost 21:14:03");
    EXPECT_EQ(w.statusPanel(1), "not connected");
}

// A cabinet the online check finds absent is the latest alarm (3/3 of the demo never answers).
TEST_F(WindowOnRig, StatusLineAlarmsWhenACabinetDoesNotAnswer)
{
    layOut(3, 4);
    connectRig();
    ASSERT_TRUE(spinUntil([&] { return w.link().isConnected(); }));
    panel.setOnlineCheckInterval(50); // sooner than the 3 s the operator waits
    ASSERT_TRUE(spinUntil([&] { return shown("statusAlarm").contains("3/3"); }));
    EXPECT_TRUE(shown("statusAlarm").startsWith("Not answering (line/cabinet): "))
        << shown("statusAlarm").toStdString();
    EXPECT_TRUE(shown("statusAlarm").endsWith(" 21:14:03"));
}

// F1 lists every shortcut of the main window and the editors, read from their actions: one
// added later shows up without more ado.
TEST_F(WindowOnRig, F1ListsEveryShortcut)
{
    auto *later = new QAction("Undo", panel.editorWindow());
    later->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    panel.editorWindow()->addAction(later);

    QString listed;
    QObject during; // the answer below never outlives the test
    QTimer::singleShot(0, &during, [&] {
        auto *help = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_TRUE(help);
        EXPECT_EQ(help->objectName(), "shortcutHelp");
        listed = help->findChild<QLabel *>("shortcutList")->text();
        help->reject();
    });
    QTest::keyClick(&w, Qt::Key_F1);
    ASSERT_FALSE(listed.isEmpty());
    for (const char *key : {"Ctrl+S", "Ctrl+Shift+S", "Ctrl+O", "Ctrl+T", "Ctrl+Q", "F1", "Esc",
             "Ctrl+Z", "Line Array", "Factory Line Array", "End copy mode", "Close the editor"})
        EXPECT_TRUE(listed.contains(key)) << key << "\n" << listed.toStdString();
    for (QAction *a : w.findChildren<QAction *>())
        for (const QKeySequence &k : a->shortcuts())
            EXPECT_TRUE(listed.contains(k.toString(QKeySequence::NativeText)))
                << a->text().toStdString();
}

// At 1366 px an alarm longer than the status line has room for is cut at its right end with
// "…", never beyond the window's edge; its whole text is its tooltip.
TEST_F(WindowOnRig, LongAlarmIsCutWithItsWholeTextInTheTooltip)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString(160, 'x') + "/main.LPan");
    panel.saveAs(file);
    QApplication::processEvents();
    auto *alarm = child<QLabel>(w, "statusAlarm");
    EXPECT_EQ(wholeAlarm(), "Sorry Save err!: " + file + " 21:14:03");
    EXPECT_TRUE(alarm->text().startsWith("Sorry Save err!: ")) << alarm->text().toStdString();
    EXPECT_TRUE(alarm->text().endsWith(QChar(0x2026))) << alarm->text().toStdString();
    EXPECT_LE(alarm->fontMetrics().horizontalAdvance(alarm->text()), alarm->contentsRect().width());
    EXPECT_LE(alarm->mapTo(&w, QPoint(alarm->width() - 1, 0)).x(), w.width() - 1);
}
