// What the program keeps between runs, and what its messages say about why and where.
#include "app/main_window.h"
#include "discovery/scanf_dialog.h"
#include "editor/line_array_editor.h"
#include "factory/factory_line_array.h"
#include "panel/line_array_panel.h"
#include "platform/platform.h"
#include "rig/rig_server.h"
#include "support/loopback_rig.h"
#include "support/messages.h"
#include "support/spin.h"
#include "traffic/traffic_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

namespace {

// A missing child is reported with its name as a non-fatal failure, and the pointer is returned
// either way.
template<class T> T *child(QWidget &w, const char *name)
{
    T *c = w.findChild<T *>(QString::fromLatin1(name));
    EXPECT_TRUE(c) << name;
    return c;
}

// Binding to port 0 lets the system pick a free port. The socket closes when this returns, which
// releases that port for the rig to bind.
quint16 freeUdpPort()
{
    QUdpSocket s;
    s.bind(QHostAddress::LocalHost, 0);
    return s.localPort();
}

// Double-clicks a row of a list as the operator does.
void doubleClickRow(QListWidget *list, int row)
{
    // A single click comes before the double click so the row is selected first, the same sequence
    // of events an operator's double click produces.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A rig with its discovery responder at `address`, both on free ports.
std::unique_ptr<rig::RigServer> rigAt(const QString &address)
{
    rig::RigOptions o = loopbackRigOptions();
    o.host = QHostAddress(address);
    o.discoveryPort = freeUdpPort();
    auto server = std::make_unique<rig::RigServer>(rig::Installation::demo(), o);
    // The result is null when the server fails to start, which the caller's ASSERT_TRUE catches.
    return server->start() ? std::move(server) : nullptr;
}

struct Remembering : ::testing::Test
{
    Messages messages;
    // Settings are cleared on the way in and out, so each test starts with nothing remembered and
    // leaves nothing for the next. The runs within one test do share what they store.
    Remembering() { QSettings().clear(); }
    ~Remembering() override { QSettings().clear(); }
};

} // namespace

// One run connects, places its windows and sets the traffic filters; the next run offers the
// address first (with its port), and opens the windows where they were, with those filters.
TEST_F(Remembering, ASecondRunOffersWhatTheFirstLeft)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    const QRect editorPlace(40, 50, 900, 700), trafficPlace(120, 90, 700, 400);
    {
        TLineArrayEditor w;
        w.connectTo("127.0.0.1", rig->port());
        ASSERT_TRUE(spinUntil([&] { return rig.count(12) == 1; }));
        TLine_Array *editor = w.panel()->editorWindow();
        editor->show();
        // The geometry is set while the editor is shown and then hidden. The second run expects
        // this exact rectangle back, so it must survive both the hide and the window's destruction
        // at the end of the block.
        editor->setGeometry(editorPlace);
        editor->hide();
        w.showTraffic();
        traffic::TrafficWindow &t = *w.trafficWindow();
        t.setGeometry(trafficPlace);
        QTest::keyClicks(child<QLineEdit>(t, "edtCabinet"), "2/3");
        child<QCheckBox>(t, "chkHidePolls")->click();
        child<QComboBox>(t, "cbbDirection")->setCurrentIndex(2);
        t.hide();
    }
    TLineArrayEditor w;
    TScanf &scanf = *w.scanf();
    auto *ips = child<QListWidget>(scanf, "ListBox_IPList");
    ASSERT_GE(ips->count(), 1);
    // The last connected address heads the list. Its row in the MAC list carries the port, and the
    // address and port fields are filled in from it.
    EXPECT_EQ(ips->item(0)->text(), "127.0.0.1");
    EXPECT_EQ(child<QListWidget>(scanf, "ListBox_MAC")->item(0)->text().toStdString(),
        QStringLiteral("last connected, port %1").arg(rig->port()).toStdString());
    EXPECT_EQ(child<QLineEdit>(scanf, "IPEdit")->text(), "127.0.0.1");
    EXPECT_EQ(child<QLineEdit>(scanf, "PortEdit")->text(), QString::number(rig->port()));

    TLine_Array *editor = w.panel()->editorWindow();
    editor->show();
    EXPECT_EQ(editor->geometry(), editorPlace);
    editor->hide();
    w.showTraffic();
    traffic::TrafficWindow &t = *w.trafficWindow();
    EXPECT_EQ(t.geometry(), trafficPlace);
    EXPECT_EQ(child<QLineEdit>(t, "edtCabinet")->text(), "2/3");
    EXPECT_TRUE(child<QCheckBox>(t, "chkHidePolls")->isChecked());
    EXPECT_EQ(child<QComboBox>(t, "cbbDirection")->currentIndex(), 2);
    // chkBytes was never touched in the first run, so it must stay unchecked: only what the
    // operator set comes back.
    EXPECT_FALSE(child<QCheckBox>(t, "chkBytes")->isChecked());
    t.hide();
}

// One host connected to on two ports is offered once by the next run, with the port used last.
TEST_F(Remembering, AHostConnectedOnTwoPortsIsOfferedOnceWithTheLastPort)
{
    LoopbackRig first, second;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    {
        TLineArrayEditor w;
        for (LoopbackRig *rig : {&first, &second}) {
            w.connectTo("127.0.0.1", (*rig)->port());
            ASSERT_TRUE(spinUntil([&] { return rig->count(12) == 1; }));
            // Each link is ended, and the rig must see its client go before the next connect. This
            // makes the second rig's port the one used last.
            w.link().disconnectLink();
            ASSERT_TRUE(spinUntil([&] { return !(*rig)->hasClient(); }));
        }
    }
    TLineArrayEditor w;
    TScanf &scanf = *w.scanf();
    auto *ips = child<QListWidget>(scanf, "ListBox_IPList");
    EXPECT_EQ(ips->findItems("127.0.0.1", Qt::MatchExactly).size(), 1);
    ASSERT_GE(ips->count(), 1);
    EXPECT_EQ(ips->item(0)->text(), "127.0.0.1");
    EXPECT_EQ(child<QListWidget>(scanf, "ListBox_MAC")->item(0)->text().toStdString(),
        QStringLiteral("last connected, port %1").arg(second->port()).toStdString());
    EXPECT_EQ(child<QLineEdit>(scanf, "PortEdit")->text(), QString::number(second->port()));
}

// A rig found by the scan listens on a port of its own: the double click connects there,
// through the port field the first time and through the remembered port the next.
TEST_F(Remembering, DoubleClickConnectsToThePortFieldThenTheRememberedPort)
{
    const auto rig = rigAt("127.0.0.3");
    ASSERT_TRUE(rig);
    // The second run leaves 5000 in the port field. Because the rig is on another port, connecting
    // there proves the remembered port was used and not the field.
    ASSERT_NE(rig->port(), 5000);
    int connections = 0;
    QObject::connect(rig.get(), &rig::RigServer::clientConnected, [&] { ++connections; });
    MainWindowOptions options;
    options.discoveryTarget = QHostAddress("127.0.0.3");
    options.discoveryPort = rig->discoveryPort();
    // Each run builds a new window. The first run's connection is stored in settings, which the
    // fixture only clears before and after the whole test.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "port field" : "remembered port");
        TLineArrayEditor w(options);
        w.show();
        TScanf &scanf = *w.scanf();
        scanf.show();
        auto *ips = child<QListWidget>(scanf, "ListBox_IPList");
        auto *port = child<QLineEdit>(scanf, "PortEdit");
        // The first run types the rig's port; the second leaves the field at another.
        port->setText(run == 0 ? QString::number(rig->port()) : QStringLiteral("5000"));
        QTest::mouseClick(child<QPushButton>(scanf, "sanf"), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return !scanf.scanning(); }));
        const auto found = ips->findItems("127.0.0.3", Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        doubleClickRow(ips, ips->row(found.front()));
        // connections counts across runs: it reaches 1 after the first run and 2 after the second,
        // so each run must add exactly one new connection.
        ASSERT_TRUE(spinUntil([&] { return connections == run + 1 && w.link().isConnected(); }));
        EXPECT_FALSE(scanf.isVisible());
        // No message may appear, for example about a bad port.
        EXPECT_TRUE(messages.said.isEmpty()) << messages.said.join(" | ").toStdString();
        w.link().disconnectLink();
        // Waiting until the rig has no client makes the next run's connection a new one that the
        // counter sees.
        ASSERT_TRUE(spinUntil([&] { return !rig->hasClient(); }));
    }
}

// A save that fails says where and why below the system's own text; so does a load.
TEST_F(Remembering, FailedSavesAndLoadsSayWhereAndWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("show.LPan");
    // A folder takes the name the panel save would use. Example: saveAs("<dir>/show") gets the
    // .LPan ending, lands on "<dir>/show.LPan", which is this folder, and fails.
    ASSERT_TRUE(QDir().mkpath(folder)); // a folder where the file would go
    const QString missing = dir.filePath("no such folder/show");
    const QString damaged = dir.filePath("damaged.LPan");
    QFile bad(damaged);
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The file holds 3015 zero bytes. The expected detail says the signature must follow the first
    // 3000 bytes, and the 15 zero bytes there cannot hold it.
    bad.write(QByteArray(3015, '\0'));
    bad.close();

    TLineArrayEditor w;
    TLineArrySonForm &panel = *w.panel();
    TLine_Array &editor = *panel.editorWindow();
    TFactoryLine_Array &factory = *panel.factoryWindow();
    const struct
    {
        const char *what;
        std::function<bool()> act;
        const char *text;
        QString detail;
    } cases[] = {
        {"panel into a folder", [&] { return panel.saveAs(dir.filePath("show")); },
            "Sorry Save err!",
            QStringLiteral("cannot save %1: it is a folder, not a file").arg(folder)},
        {"panel into a missing folder", [&] { return panel.saveAs(missing); }, "Sorry Save err!",
            QStringLiteral("cannot save %1.LPan: cannot create a file in %2: No such file or "
                           "directory")
                .arg(missing, dir.filePath("no such folder"))},
        {"settings into a missing folder", [&] { return editor.saveFile(missing); },
            "Sorry Save err!",
            QStringLiteral("cannot save %1.LUse: cannot create a file in %2: No such file or "
                           "directory")
                .arg(missing, dir.filePath("no such folder"))},
        {"factory settings into a missing folder", [&] { return factory.saveFile(missing); },
            "Sorry Save err!",
            QStringLiteral("cannot save %1.LFac: cannot create a file in %2: No such file or "
                           "directory")
                .arg(missing, dir.filePath("no such folder"))},
        {"a panel without its signature", [&] { return panel.load(damaged); }, "File ERRO",
            QStringLiteral("%1 is a damaged panel file: the signature \"MAIN FACE FILE\" is not "
                           "after its first 3000 bytes (the file has 3015)")
                .arg(damaged)},
        {"a folder as a panel", [&] { return panel.load(folder); }, "File ERRO",
            QStringLiteral("%1 is not a regular file").arg(folder)},
        {"a missing settings file", [&] { return editor.loadFile(missing); },
            "File err!   NO LineArray File..",
            QStringLiteral("cannot read %1: No such file or directory").arg(missing)},
    };
    for (const auto &c : cases) {
        messages.said.clear();
        messages.details.clear();
        // Every case must fail, say exactly one message with the given text, and carry the given
        // detail.
        EXPECT_FALSE(c.act()) << c.what;
        ASSERT_EQ(messages.said.size(), 1) << c.what;
        EXPECT_EQ(messages.said.front(), c.text) << c.what;
        EXPECT_EQ(messages.details.front().toStdString(), c.detail.toStdString()) << c.what;
    }
    // The failed save into the folder must leave it a folder.
    EXPECT_TRUE(QFileInfo(folder).isDir()) << "the folder is left as it was";
}

// The box shows the detail below the text, and is wide enough for its whole title even when
// its text is short.
TEST(MessageBoxes, DetailBelowTheTextAndTheTitleWhole)
{
    const QString name = QApplication::applicationName();
    // The long application name is expected as the box's title. It is restored right after the box
    // closes.
    QApplication::setApplicationName("Colonnade Editor 3.1.9, a title of some length");
    QString title, text, detail;
    int width = 0, titleWidth = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The same polling as the dialog helpers: the box is read while the call below blocks,
        // then accepted so that call returns.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            title = box->windowTitle();
            text = box->text();
            detail = box->informativeText();
            width = box->width();
            titleWidth = box->fontMetrics().horizontalAdvance(title);
            box->accept();
        }
    });
    poll.start(20);
    platform::showMessageWithDetail(nullptr, "Copy fail", "line 2, group B");
    QApplication::setApplicationName(name);
    EXPECT_EQ(title, "Colonnade Editor 3.1.9, a title of some length");
    EXPECT_EQ(text, "Copy fail");
    EXPECT_EQ(detail, "line 2, group B");
    // The box must be at least 100 pixels wider than its title's text, even though "Copy fail"
    // alone needs far less.
    EXPECT_GE(width, titleWidth + 100) << "room for the title and the title bar's buttons";
}
