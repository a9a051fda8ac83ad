/*
 * Runs a UDP discovery dialog. A click on Scanf sends a request to the target and to each
 * interface broadcast, repeats it on a timer while a gauge counts ticks, and lists each answering
 * address that is not one of this computer's own. Remembered addresses head the list in every
 * scan. Picking a row fills the address and port edits. OK checks the typed values first, a double
 * click takes the row as it is, and both emit chosen and then accept. The socket listens for the
 * dialog's whole life, but replies are read only while the tick timer runs.
 */
#include "scanf_dialog.h"

#include "controls/key_filter.h"
#include "platform/platform.h"
#include "platform/remembered.h"
#include "platform/tool_tips.h"
#include "scanf_tips.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QProgressBar>
#include <QPushButton>
#include <QUdpSocket>

using namespace discovery;

TScanf::TScanf(QWidget *parent, QHostAddress target, quint16 port)
    : QDialog(parent)
    , m_target(std::move(target))
    , m_port(port)
    , m_socket(new QUdpSocket(this))
{
    setObjectName("TScanf");
    setWindowTitle("Scanf");
    setWindowFlags(Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(394, 368);

    auto *ipTitle = new QLabel("I P", this);
    QFont bold = ipTitle->font();
    bold.setBold(true);
    bold.setPixelSize(13);
    ipTitle->setFont(bold);
    auto *macTitle = new QLabel("MAC", this);
    QFont italic = macTitle->font();
    italic.setItalic(true);
    macTitle->setFont(italic);
    m_ips = new QListWidget(this);
    m_ips->setObjectName("ListBox_IPList");
    m_macs = new QListWidget(this);
    m_macs->setObjectName("ListBox_MAC");
    m_gauge = new QProgressBar(this);
    m_gauge->setObjectName("progres");
    // The gauge counts ticks, so a full bar means kScanTicks ticks of the 10 ms timer have passed.
    m_gauge->setRange(0, kScanTicks);
    m_gauge->setValue(0);
    m_ipEdit = new QLineEdit(this);
    m_ipEdit->setObjectName("IPEdit");
    // Room for the longest address, with the edit's frame and margins.
    m_ipEdit->setMinimumWidth(m_ipEdit->fontMetrics().horizontalAdvance("255.255.255.255") + 16);
    // 5000 is only the edit's starting text; the socket uses the port given to the constructor.
    m_portEdit = new QLineEdit("5000", this);
    m_portEdit->setObjectName("PortEdit");
    m_local = new QLabel(this);
    m_local->setObjectName("Localip");
    auto *scan = new QPushButton("Scanf", this);
    scan->setObjectName("sanf");
    auto *ok = new QPushButton("OK", this);
    ok->setObjectName("Ipconnect");
    // Enter presses OK wherever the keyboard is in the dialog; Escape cancels it.
    ok->setDefault(true);
    scan->setAutoDefault(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(ipTitle, 0, 0);
    grid->addWidget(macTitle, 0, 2);
    grid->addWidget(m_ips, 1, 0, 1, 2);
    grid->addWidget(m_macs, 1, 2, 1, 2);
    grid->addWidget(m_gauge, 2, 0, 1, 4);
    grid->addWidget(new QLabel("IP:", this), 3, 0);
    grid->addWidget(m_ipEdit, 3, 1);
    grid->addWidget(new QLabel("Port:", this), 3, 2);
    grid->addWidget(m_portEdit, 3, 3);
    grid->addWidget(new QLabel("local address:", this), 4, 0);
    grid->addWidget(m_local, 4, 1, 1, 3);
    grid->addWidget(scan, 5, 1);
    grid->addWidget(ok, 5, 3);

    // Each filter passes a typed character only when ipEditAccepts or portEditAccepts allows it;
    // the current text is not consulted.
    new KeyFilter(m_ipEdit, [](QChar c, const QString &) { return ipEditAccepts(c); });
    new KeyFilter(m_portEdit, [](QChar c, const QString &) { return portEditAccepts(c); });

    m_tick.setInterval(10);
    m_tick.setObjectName("Timer1_Scanf");
    m_send.setInterval(kRequestEveryMs);
    connect(&m_tick, &QTimer::timeout, this, &TScanf::tick);
    connect(&m_send, &QTimer::timeout, this, &TScanf::sendRequest);
    connect(scan, &QPushButton::clicked, this, &TScanf::sanfClick);
    connect(ok, &QPushButton::clicked, this, &TScanf::IpconnectClick);
    connect(m_ips, &QListWidget::currentRowChanged, this, &TScanf::rowClicked);
    connect(m_ips, &QListWidget::itemDoubleClicked, this, &TScanf::rowDoubleClicked);
    connect(m_macs, &QListWidget::itemDoubleClicked, this, &TScanf::rowDoubleClicked);
    platform::applyToolTips(this, scanfToolTips());

    // The listener holds the discovery port on every address, shared with anything else
    // on this machine that answers on it.
    m_socket->bind(
        QHostAddress::AnyIPv4, m_port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
    connect(m_socket, &QUdpSocket::readyRead, this, &TScanf::readReplies);
    // Remembered addresses are listed before any scan, so a known module can be chosen without
    // one.
    offerRemembered();
}

void TScanf::offerRemembered()
{
    const QList<platform::Remembered::Address> kept = platform::Remembered().addresses();
    for (const platform::Remembered::Address &a : kept) {
        m_ips->addItem(a.host);
        // Remembered rows carry a note in the MAC column, which keeps the two lists row for row.
        m_macs->addItem(QStringLiteral("last connected, port %1").arg(a.port));
    }
    if (!kept.isEmpty()) {
        m_ipEdit->setText(kept.front().host);
        m_portEdit->setText(QString::number(kept.front().port));
    }
}

QString TScanf::portForRow(const QString &ip) const
{
    // A remembered port for this address wins over whatever the port edit holds.
    if (const auto kept = platform::Remembered().portFor(ip))
        return QString::number(*kept);
    return m_portEdit->text();
}

QString TScanf::localAddress() const
{
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
        if (!(i.flags() & QNetworkInterface::IsUp) || (i.flags() & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &e : i.addressEntries())
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol)
                return e.ip().toString();
    }
    return QStringLiteral("127.0.0.1");
}

void TScanf::sanfClick()
{
    m_ips->clear();
    m_macs->clear();
    offerRemembered();
    m_local->setText(localAddress());
    // An injected interface source comes first; otherwise interfaces are read only for a broadcast
    // target, and a directed target keeps the list from the previous scan.
    if (m_interfaces)
        m_scanned = m_interfaces();
    else if (m_target == QHostAddress(QHostAddress::Broadcast))
        m_scanned = systemInterfaces();
    // Resetting the gauge and restarting both timers here also restarts a scan that is already
    // running.
    m_gauge->setValue(0);
    m_ticks = 0;
    m_tick.start();
    m_send.start();
    // The first request goes out at once rather than after kRequestEveryMs.
    sendRequest();
    readReplies(); // replies buffered while no scan ran
}

void TScanf::tick()
{
    ++m_ticks;
    m_gauge->setValue(m_ticks);
    // Both timers stop together after kScanTicks ticks, which closes the window in which
    // readReplies accepts answers.
    if (m_ticks >= kScanTicks) {
        m_ticks = 0;
        m_tick.stop();
        m_send.stop();
    }
}

void TScanf::sendRequest()
{
    // The same request by every network: a broadcast to all addresses leaves by one only.
    const QByteArray request(kRequest, qsizetype(sizeof kRequest - 1));
    for (const QHostAddress &to : requestTargets(m_target, m_scanned))
        if (m_socket->writeDatagram(request, to, m_port) == request.size())
            emit requestSent(request, to.toString());
}

void TScanf::readReplies()
{
    if (!m_tick.isActive())
        return; // taken when the next scan runs
    while (m_socket->hasPendingDatagrams()) {
        // A datagram longer than kMaxDatagram is cut to that size.
        const QNetworkDatagram d = m_socket->receiveDatagram(kMaxDatagram);
        // Every datagram is reported, including ones that are not listed below.
        emit replyHeard(d.data(), d.senderAddress().toString());
        bool ok = false;
        // Senders with no IPv4 form are skipped; rebuilding the address from v4 gives a single
        // text form for the list.
        const quint32 v4 = d.senderAddress().toIPv4Address(&ok);
        if (!ok)
            continue;
        QString via = interfaceOf(QHostAddress(v4), m_scanned);
        // When no scanned network holds the sender, the interface the system reports the datagram
        // arriving on names it instead.
        if (via.isEmpty() && d.interfaceIndex() > 0)
            via = QNetworkInterface::interfaceNameFromIndex(int(d.interfaceIndex()));
        addModule(QHostAddress(v4).toString(), via);
    }
}

void TScanf::addModule(const QString &ip, const QString &network)
{
    // The computer hears its own broadcast: none of its own addresses is a module.
    for (const QHostAddress &own : QNetworkInterface::allAddresses())
        if (own.toString() == ip)
            return;
    for (const Interface &own : m_scanned)
        if (own.address.toString() == ip)
            return;
    // The shown local address and addresses already listed, including remembered rows with the
    // same text, are not added again.
    if (ip == m_local->text() || !m_ips->findItems(ip, Qt::MatchExactly).isEmpty())
        return;
    m_ips->addItem(ip);
    // Both lists grow together, so a row index means the same module in each.
    m_macs->addItem(
        network.isEmpty() ? macText(ip) : macText(ip) + QStringLiteral(" via ") + network);
}

void TScanf::rowClicked(int row)
{
    // currentRowChanged reports −1 when the list is cleared, and rows outside the list are
    // ignored.
    if (row < 0 || row >= m_ips->count())
        return;
    const QString ip = m_ips->item(row)->text();
    m_device = {ip, portForRow(ip)};
    m_ipEdit->setText(m_device.ip);
    m_portEdit->setText(m_device.port);
}

void TScanf::rowDoubleClicked()
{
    if (scanning()) {
        platform::showInformation("Now Scanf ip.....", this);
        return;
    }
    const int row = m_ips->currentRow();
    if (row < 0)
        return;
    const QString ip = m_ips->item(row)->text();
    choose(ip, portForRow(ip));
}

void TScanf::IpconnectClick()
{
    // checkTypedAddress returns empty text for an address it accepts; otherwise its text is the
    // message, shown with the typed address as detail.
    const QString problem = checkTypedAddress(m_ipEdit->text());
    if (!problem.isEmpty()) {
        platform::showMessageWithDetail(this, problem,
            QStringLiteral("\"%1\" is not the address of a control centre: four numbers from 0 to "
                           "255 with dots between, such as 192.168.1.20.")
                .arg(m_ipEdit->text()));
        return;
    }
    if (!portOf(m_portEdit->text())) {
        platform::showMessageWithDetail(this, QString::fromLatin1(kBadPortMessage),
            QStringLiteral("\"%1\" is not a port number.").arg(m_portEdit->text()));
        return;
    }
    choose(m_ipEdit->text(), m_portEdit->text());
}

void TScanf::choose(const QString &ip, const QString &port)
{
    m_device = {ip, port};
    m_ipEdit->setText(ip);
    m_portEdit->setText(port);
    // chosen is emitted before accept, so a receiver can still read the edits and m_device while
    // the dialog is open.
    emit chosen();
    accept();
}
