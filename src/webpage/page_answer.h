#pragma once

// What the web page's server answers a request, apart from the HTTP plumbing: the page with
// the token, a page that asks for the token without it, the page's style and script, and
// nothing for a host name that is not this computer's.

#include "remote/remote_token.h"

#include <QHostAddress>
#include <QList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace webpage {

// The page's files as compiled into the program.
struct PageFiles
{
    std::string index, token, css, js, icon;
    // Read from the program's resources.
    static PageFiles fromResources();
};

// Where the page is served and which WebSocket server it talks to; fixed while it is served.
struct PageConfig
{
    quint16 pagePort = 0, webSocketPort = 0;
    QList<QHostAddress> ownAddresses;
};

struct PageRequest
{
    std::string path;
    std::optional<std::string> token; // the address's `token`, when it has one
    std::string host; // the Host header
};

struct PageResponse
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The answer to a GET of `request.path`. Every answer forbids caching, framing, sniffing and
// sending the address (with its token) on as a referrer; the page may run only its own script
// and style and talk to the WebSocket server alone.
PageResponse answer(const PageRequest &request, const PageFiles &files,
    const remote::RemoteToken &token, const PageConfig &config);

} // namespace webpage
