/*
 * Turns the repeated --centre values into centre addresses. It stops at the first bad value and
 * puts the reason in `why`.
 */
#include "centre_options.h"

#include "site.h"

std::optional<std::vector<CentreAddress>> parseCentreOptions(
    const QStringList &values, quint16 defaultPort, QString *why)
{
    // The count is checked before any value is parsed.
    if (values.size() > centre::Site::kMaxCentres) {
        *why = QStringLiteral("--centre: a site has at most %1 control centres")
                   .arg(centre::Site::kMaxCentres);
        return std::nullopt;
    }
    std::vector<CentreAddress> centres;
    QStringList names;
    for (const QString &value : values) {
        // The value is split at its first '=': "A=h:5000" gives name A, host h and port 5000, and
        // "A=h" takes defaultPort.
        const int equals = value.indexOf('=');
        CentreAddress c;
        protocol::Endpoint at;
        QString error;
        if (equals < 0
            || !protocol::parseEndpoint(value.mid(equals + 1), defaultPort, at, &error)) {
            *why = QStringLiteral("--centre \"%1\": needs NAME=HOST[:PORT]").arg(value);
            return std::nullopt;
        }
        c.name = value.left(equals).trimmed();
        // The names accepted so far go along, so nameFault judges the new name against them.
        if (const QString fault = centre::Site::nameFault(c.name, names); !fault.isEmpty()) {
            *why = QStringLiteral("--centre \"%1\": %2").arg(value, fault);
            return std::nullopt;
        }
        c.host = at.host;
        c.port = at.port;
        names << c.name;
        centres.push_back(c);
    }
    return centres;
}
