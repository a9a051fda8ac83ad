#include "page_answer.h"

#include "remote/remote_guard.h"

#include <QFile>

namespace webpage {

namespace {

constexpr char kSocketPortMark[] = "{{socket-port}}";

std::string resource(const char *name)
{
    QFile file(QStringLiteral(":/webpage/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

// The host part of a Host header the door has already taken ("127.0.0.1:8766", "[::1]:8766").
std::string hostPart(const std::string &host)
{
    if (!host.empty() && host.front() == '[')
        return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.rfind(':'));
}

PageResponse text(int status, const char *words)
{
    return {status, "text/plain; charset=utf-8", words, {}};
}

} // namespace

PageFiles PageFiles::fromResources()
{
    return {resource("index.html"), resource("token.html"), resource("page.css"),
        resource("page.js"), resource("favicon.svg")};
}

namespace {

// The answer's body and type, before the headers every answer carries.
PageResponse content(const PageRequest &request, const PageFiles &files,
    const remote::RemoteToken &token, const PageConfig &config)
{
    if (request.path == "/page.css")
        return {200, "text/css; charset=utf-8", files.css, {}};
    if (request.path == "/page.js")
        return {200, "text/javascript; charset=utf-8", files.js, {}};
    if (request.path == "/favicon.svg")
        return {200, "image/svg+xml", files.icon, {}};
    if (request.path != "/")
        return text(404, "Not found.\n");
    if (!request.token || !token.matches(QByteArray::fromStdString(*request.token)))
        return {401, "text/html; charset=utf-8", files.token, {}};
    PageResponse r {200, "text/html; charset=utf-8", files.index, {}};
    if (const auto at = r.body.find(kSocketPortMark); at != std::string::npos)
        r.body.replace(at, sizeof kSocketPortMark - 1, std::to_string(config.webSocketPort));
    return r;
}

} // namespace

PageResponse answer(const PageRequest &request, const PageFiles &files,
    const remote::RemoteToken &token, const PageConfig &config)
{
    // The same door as the WebSocket server's: the host must be this computer by one of its
    // addresses, so that a name rebound to it by a foreign page reaches nothing.
    const bool ownHost = remote::handshakeFault(
        QByteArray::fromStdString(request.host), {}, config.pagePort, config.ownAddresses)
                             .isEmpty();
    PageResponse r = ownHost ? content(request, files, token, config)
                             : text(403, "This server is not reached by that name.\n");
    const std::string socket = ownHost
        ? "ws://" + hostPart(request.host) + ":" + std::to_string(config.webSocketPort)
        : std::string("'none'");
    r.headers = {{"Cache-Control", "no-store"}, {"Referrer-Policy", "no-referrer"},
        {"X-Content-Type-Options", "nosniff"}, {"X-Frame-Options", "DENY"},
        {"Content-Security-Policy",
            "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
            "connect-src "
                + socket + "; form-action 'self'; base-uri 'none'; frame-ancestors 'none'"}};
    return r;
}

} // namespace webpage
