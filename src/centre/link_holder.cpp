/*
 * Writes and reads the service state file as JSON, and builds the text shown when a control centre
 * closes the link at once. readServiceState rejects a file that is too large, written by another
 * program or without a positive pid, and clips the texts it reads. closedAtOnceText uses it to
 * name the running service that holds the same host and port.
 */
#include "link_holder.h"

#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace centre {

namespace {

quint16 portOf(const QJsonValue &v)
{
    const int port = v.toInt(-1);
    // Anything that is not a number from 1 to 65535, including a missing value (read as -1), gives
    // 0, the value for no port.
    return port > 0 && port <= 65535 ? quint16(port) : 0;
}

// Two hosts name the same machine when the texts are the same or the addresses are.
bool sameHost(const QString &a, const QString &b)
{
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress x(a), y(b);
    return !x.isNull() && x.isEqual(y, QHostAddress::TolerantConversion);
}

} // namespace

QByteArray serviceStateJson(const ServiceState &state)
{
    QJsonArray centres;
    for (const ServiceState::Centre &c : state.centres)
        centres.append(
            QJsonObject {{"name", c.name}, {"host", c.host}, {"port", c.port}, {"link", c.link}});
    return QJsonDocument(
        QJsonObject {{"program", "colonnade-service"}, {"pid", state.pid}, {"centres", centres},
            {"webSocketPort", state.webSocketPort}, {"pagePort", state.pagePort}})
        .toJson();
}

std::optional<ServiceState> readServiceState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxServiceStateBytes)
        return std::nullopt;
    // Reads at most the limit even if the file grew after the size check; text that is not a JSON
    // object gives an empty object, which then fails the program test.
    const QJsonObject o = QJsonDocument::fromJson(file.read(kMaxServiceStateBytes)).object();
    if (o.value("program").toString() != QLatin1String("colonnade-service"))
        return std::nullopt;
    ServiceState s;
    s.pid = o.value("pid").toInteger();
    if (s.pid <= 0)
        return std::nullopt;
    for (const QJsonValue &v : o.value("centres").toArray()) {
        const QJsonObject c = v.toObject();
        s.centres.push_back(
            {c.value("name").toString().left(64), c.value("host").toString().left(253),
                portOf(c.value("port")), c.value("link").toString().left(16)});
    }
    s.webSocketPort = portOf(o.value("webSocketPort"));
    s.pagePort = portOf(o.value("pagePort"));
    return s;
}

QString closedAtOnceText(const QString &stateFile, const QString &host, quint16 port)
{
    QString text = QStringLiteral("the control centre closed the link at once: another program "
                                  "may hold it");
    const auto state = readServiceState(stateFile);
    // A service that ended without removing its file holds nothing.
    if (!state || !QFileInfo::exists(QStringLiteral("/proc/%1").arg(state->pid)))
        return text;
    for (const ServiceState::Centre &c : state->centres)
        if (c.port == port && sameHost(c.host, host))
            return text
                + QStringLiteral(" (colonnade-service, process %1 on this computer, holds it as "
                                 "\"%2\")")
                      .arg(state->pid)
                      .arg(c.name);
    return text;
}

} // namespace centre
