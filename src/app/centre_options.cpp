/*
 * Turns the repeated start-up --centre values into a list of named control-centre addresses.
 * parseCentreOptions splits each value at its first '=' into a name and an endpoint, hands the
 * endpoint to parseEndpoint for host and port, and checks each name with the site's name rule
 * against the names already taken; the first failure ends the whole parse with its reason.
 */
#include "centre_options.h"

#include "centre/site.h"

#include <QHostAddress>

bool parseEndpoint(const QString &text, quint16 defaultPort, QString *host, quint16 *port)
{
    const int colon = text.lastIndexOf(':');
    *host = colon < 0 ? text : text.left(colon);
    *port = defaultPort;
    if (colon >= 0) {
        bool ok = false;
        const int p = text.mid(colon + 1).toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
        *port = quint16(p);
    }
    // A host that is no address is still taken when non-empty, so ":9000" fails but "desk" passes.
    return !QHostAddress(*host).isNull() || (!host->isEmpty() && colon != 0);
}

std::optional<std::vector<CentreAddress>> parseCentreOptions(
    const QStringList &values, quint16 defaultPort, QString *why)
{
    // Too many values fail before any is parsed.
    if (values.size() > centre::Site::kMaxCentres) {
        *why = QStringLiteral("--centre: a site has at most %1 control centres")
                   .arg(centre::Site::kMaxCentres);
        return std::nullopt;
    }
    std::vector<CentreAddress> centres;
    QStringList names;
    for (const QString &value : values) {
        const int equals = value.indexOf('=');
        CentreAddress c;
        if (equals < 0
            || !parseEndpoint(value.mid(equals + 1).trimmed(), defaultPort, &c.host, &c.port)) {
            *why = QStringLiteral("--centre \"%1\": needs NAME=HOST[:PORT]").arg(value);
            return std::nullopt;
        }
        c.name = value.left(equals).trimmed();
        if (const QString fault = centre::Site::nameFault(c.name, names); !fault.isEmpty()) {
            *why = QStringLiteral("--centre \"%1\": %2").arg(value, fault);
            return std::nullopt;
        }
        // Names accepted so far, so a repeated name is refused by nameFault.
        names << c.name;
        centres.push_back(c);
    }
    return centres;
}
