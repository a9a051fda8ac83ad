#include "page_server.h"

#include <httplib.h>

#include <sys/socket.h>

namespace webpage {

PageServer::PageServer()
    : m_files(PageFiles::fromResources())
{
}

PageServer::~PageServer()
{
    stop();
}

bool PageServer::start(const remote::RemoteSettings &settings, quint16 webSocketPort,
    const remote::RemoteToken &token, const QList<QHostAddress> &ownAddresses, QString *why)
{
    stop();
    setToken(token);
    m_http = std::make_unique<httplib::Server>();
    m_http->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    m_http->set_keep_alive_timeout(kKeepAliveSeconds);
    m_http->set_read_timeout(kTimeoutSeconds);
    m_http->set_write_timeout(kTimeoutSeconds);
    m_http->set_payload_max_length(kMaxBodyBytes);
    // SO_REUSEADDR alone: the library's default also sets SO_REUSEPORT, which would let
    // another program of the same user bind the port beside us and take our clients.
    m_http->set_socket_options([](int socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
    m_http->Get(".*", [this](const httplib::Request &request, httplib::Response &response) {
        PageRequest r {request.path, std::nullopt, request.get_header_value("Host")};
        if (request.has_param("token"))
            r.token = request.get_param_value("token");
        const PageResponse a = answer(r, m_files, currentToken(), m_config);
        response.status = a.status;
        for (const auto &[name, value] : a.headers)
            response.set_header(name, value);
        response.set_content(a.body, a.contentType);
    });
    const std::string host = settings.allowNetwork ? "0.0.0.0" : "127.0.0.1";
    int port = settings.pagePort;
    if (port == 0)
        port = m_http->bind_to_any_port(host);
    else if (!m_http->bind_to_port(host, port))
        port = -1;
    if (port <= 0) {
        if (why)
            *why = QStringLiteral("web page port %1: it is taken or not allowed")
                       .arg(settings.pagePort);
        m_http.reset();
        return false;
    }
    m_port = quint16(port);
    m_config = {m_port, webSocketPort, ownAddresses};
    m_finished = false;
    m_thread = std::thread([this] {
        m_http->listen_after_bind();
        m_finished = true;
    });
    return true;
}

void PageServer::stop()
{
    if (m_thread.joinable()) {
        // A stop before the thread listens would be lost: wait until it does (or gave up).
        while (!m_finished && !m_http->is_running())
            std::this_thread::yield();
        m_http->stop();
        m_thread.join();
    }
    m_http.reset();
    m_port = 0;
}

void PageServer::setToken(const remote::RemoteToken &token)
{
    const std::lock_guard lock(m_tokenMutex);
    m_token = token;
}

remote::RemoteToken PageServer::currentToken() const
{
    const std::lock_guard lock(m_tokenMutex);
    return m_token;
}

} // namespace webpage
