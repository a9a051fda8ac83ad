#include "app/main_status_bar.h"
#include "app/main_window.h"
#include "centre/control_centre.h"
#include "controls/cmeter.h"
#include "controls/meter_liveness.h"
#include "controls/notice_bar.h"
#include "controls/picture_panels.h"
#include "controls/slider.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "firmware/firmware_form.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "rig/rig_server.h"
#include "support/find_child.h"
#include "support/heap.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"
#include "traffic/traffic_log.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/socket.h>

namespace {

using Field = MainStatusBar::Field;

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

} // namespace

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
    EXPECT_EQ(w.statusLine().field(Field::LinkKind), "NetWork");
    EXPECT_EQ(w.statusLine().field(Field::LinkState), "Connecting");
    // The replies came back: the last device of line 3 is the highest one that answered.
    ASSERT_TRUE(spinUntil([&] { return w.lastDeviceId(2) == 5; }));
    EXPECT_FALSE(w.firstReportPending());
    EXPECT_EQ(w.statusLine().field(Field::Command), "GET_ADDR");

    // A closing update form restarts the status polls it held while connected.
    w.centre().holdPolling(true);
    EXPECT_FALSE(w.centre().statusPolling());
    w.centreForm()->done(QDialog::Rejected);
    EXPECT_TRUE(w.centre().statusPolling());

    // CONNECT while connected disconnects without opening the discovery dialog.
    QTest::mouseClick(child<QPushButton>(w, "btnCONNECT"), Qt::LeftButton);
    EXPECT_FALSE(w.scanf()->isVisible());
    EXPECT_FALSE(w.link().isActive());
    EXPECT_EQ(child<QPushButton>(w, "btnCONNECT")->text(), "Connect");
    EXPECT_EQ(child<xbuttx>(w, "xbtx_NetLED")->faceColor(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(w.statusLine().field(Field::LinkState), "Connect");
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
    Recorder centre(&log, "centre"), editor(&log, "editor"), firmware(&log, "firmware");
    w.setFrameReceiver(ControlCentreLink::CentreFirmware, &centre);
    w.setFrameReceiver(ControlCentreLink::DeviceEditor, &editor);
    w.setFrameReceiver(ControlCentreLink::DeviceFirmware, &firmware);
    w.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return log.size() >= 3; }));
    // The factory editor's frames are the centre's own (see the factory editor's tests): the
    // build tells the centre whether it takes them.
#ifdef COLONNADE_NO_FACTORY_RECEIVER
    EXPECT_FALSE(TLineArrayEditor::factoryReceiverBuilt());
    EXPECT_FALSE(w.centre().factoryPath().takesFrames());
#else
    EXPECT_TRUE(TLineArrayEditor::factoryReceiverBuilt());
    EXPECT_TRUE(w.centre().factoryPath().takesFrames());
#endif
    const std::vector<std::string> one = {"centre", "editor", "firmware"};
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
    EXPECT_EQ(w.statusLine().field(Field::LinkState), "Connect");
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
    const auto top = [&w](QWidget *c) { return c->mapTo(&w, QPoint()).y(); };
    auto *toolBar = child<QWidget>(w, "ToolBar1");
    EXPECT_EQ(top(bar), top(toolBar) + toolBar->height());
    EXPECT_EQ(top(child<QWidget>(w, "PageControl_Rig")), top(bar) + bar->height());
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
    // The factory editor's meters show a level (the rig's meters are covered by the editor's
    // own tests).
    auto *factoryMeter = factory->findChildren<CMeter *>().front();
    factory->meterLiveness().heard();
    factoryMeter->SetMetetvalue(30);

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
    EXPECT_TRUE(factoryMeter->quiet()) << "its meters fall to their floor with the link";
    EXPECT_EQ(factoryMeter->value(), 0);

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
