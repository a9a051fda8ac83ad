/*
 * Splits "host" or "host:port" text into an Endpoint, using `defaultPort` when no colon is given.
 */
#include "endpoint.h"

namespace protocol {

bool parseEndpoint(const QString &text, quint16 defaultPort, Endpoint &out, QString *error)
{
    const QString t = text.trimmed();
    // The last colon is used, so "box:9000" gives host "box" and port 9000. "box:" fails, because
    // an empty port is not a number.
    const qsizetype colon = t.lastIndexOf(':');
    out.host = colon < 0 ? t : t.left(colon);
    out.port = defaultPort;
    if (colon >= 0) {
        bool ok = false;
        const uint port = t.mid(colon + 1).toUInt(&ok);
        if (!ok || port == 0 || port > 65535) {
            *error = QStringLiteral("\"%1\": the port must be a number from 1 to 65535").arg(t);
            return false;
        }
        out.port = quint16(port);
    }
    if (out.host.isEmpty()) {
        *error = QStringLiteral("\"%1\": no host given").arg(t);
        return false;
    }
    return true;
}

} // namespace protocol
