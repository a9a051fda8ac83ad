/*
 * Finds the modules on the network by sending a discovery request over UDP and listing the senders
 * of the replies. It first checks --seconds and --target, then binds a socket on the target port.
 * It sends the request at once and again on a timer, and runs an event loop for the chosen number
 * of seconds. During that loop the readyRead handler keeps each new IPv4 sender once, skipping
 * this computer's own echoed request. In text mode each sender is printed as it arrives; in JSON
 * mode the collected array is printed when the loop ends.
 */
#include "command.h"
#include "discovery/scanf_rules.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTimer>
#include <QUdpSocket>

namespace cli {

namespace {

// Addresses of this computer's own network interfaces, loopback included: the scanning
// socket's own request comes back from one of them, from the socket's own port.
QStringList ownAddresses()
{
    QStringList out;
    for (const QNetworkInterface &i : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry &e : i.addressEntries())
            out << e.ip().toString();
    return out;
}

QString ipv4Text(const QHostAddress &a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : a.toString();
}

} // namespace

int runScan(Context &c)
{
    c.addCommonOptions(false);
    c.parser.addOption({"target",
        "Where the discovery request goes (default 255.255.255.255:48899, every module on the "
        "local network). The listener takes replies on the same port.",
        "addr[:port]", discovery::kDefaultTarget});
    c.parser.addOption({"seconds", "How long to scan (default 1).", "s", "1"});
    // A non-negative result from parse is returned as the exit code; a negative one means the
    // command goes on.
    if (const int r = c.parse("Finds control centres and serial-to-network modules with the UDP "
                              "discovery request and lists each once: address and MAC.");
        r >= 0)
        return r;
    int seconds = 1;
    Endpoint target;
    QString error;
    QHostAddress address;
    if (!c.intOption("seconds", 1, 600, seconds))
        return ExitUsage;
    // Only parseEndpoint fills error; when the endpoint parses but its host is no address, error
    // is empty and the generic message is used.
    if (!parseEndpoint(c.parser.value("target"), discovery::kDefaultPort, target, &error)
        || !address.setAddress(target.host)) {
        c.fail(error.isEmpty() ? QStringLiteral("--target needs an IPv4 address") : error);
        return ExitUsage;
    }

    QUdpSocket socket;
    // Bound to the target port because the replies arrive there; the share and reuse flags let
    // other sockets bind the same port.
    if (!socket.bind(QHostAddress::AnyIPv4, target.port,
            QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        c.fail(QStringLiteral("cannot listen on UDP port %1: %2")
                   .arg(target.port)
                   .arg(socket.errorString()));
        return ExitLink;
    }
    const QStringList own = ownAddresses();
    QStringList found;
    QJsonArray json;
    QObject::connect(&socket, &QUdpSocket::readyRead, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram(discovery::kMaxDatagram);
            const QString ip = ipv4Text(d.senderAddress());
            // Both address and port must match, so a reply from another program on this computer
            // still counts.
            const bool ownRequest = own.contains(ip) && d.senderPort() == socket.localPort();
            // An invalid datagram has a null sender, whose text is empty.
            if (ip.isEmpty() || found.contains(ip) || ownRequest)
                continue;
            found << ip;
            const QString mac = discovery::macText(ip);
            json.append(QJsonObject {{"ip", ip}, {"mac", mac}});
            // In JSON mode nothing is printed here, so that the output stays one document, printed
            // after the loop.
            if (!c.json()) {
                c.out << ip << "  " << mac << '\n';
                c.out.flush();
            }
        }
    });
    QTimer sender;
    QObject::connect(&sender, &QTimer::timeout, [&] {
        socket.writeDatagram(
            discovery::kRequest, qint64(sizeof discovery::kRequest - 1), address, target.port);
    });
    sender.start(discovery::kRequestEveryMs);
    // The timer first fires only after kRequestEveryMs, so the first request is sent here by hand.
    socket.writeDatagram(
        discovery::kRequest, qint64(sizeof discovery::kRequest - 1), address, target.port);
    QEventLoop loop;
    // At most 600 seconds (600000 ms), so the product fits in an int; the timer keeps resending
    // until the loop quits.
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();

    // The array is printed even when it is empty, before the failure below.
    if (c.json())
        c.printJson(QJsonDocument(json));
    if (found.isEmpty()) {
        c.fail(QStringLiteral("no module answered at %1").arg(target.text()));
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace cli
