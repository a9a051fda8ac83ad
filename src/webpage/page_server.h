#pragma once

#include "page_answer.h"

#include "remote/remote_server.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace webpage {

// Serves the web page over HTTP (cpp-httplib) on threads of its own, started and stopped with
// the remote server: on 127.0.0.1 only unless the network is allowed. Its threads answer from
// the page's files and the token alone and reach nothing else of the program.
class PageServer : public remote::PageHost
{
public:
    static constexpr int kThreads = 4;
    static constexpr int kKeepAliveSeconds = 1; // also the longest a stop waits for a client
    static constexpr int kTimeoutSeconds = 5;
    static constexpr std::size_t kMaxBodyBytes = 4096;

    PageServer();
    ~PageServer() override;

    bool start(const remote::RemoteSettings &settings, quint16 webSocketPort,
        const remote::RemoteToken &token, const QList<QHostAddress> &ownAddresses,
        QString *why) override;
    void stop() override;
    quint16 port() const override { return m_port; }
    void setToken(const remote::RemoteToken &token) override;

private:
    remote::RemoteToken currentToken() const;

    const PageFiles m_files;
    PageConfig m_config; // written before the threads start, only read while they run
    mutable std::mutex m_tokenMutex;
    remote::RemoteToken m_token;
    std::unique_ptr<httplib::Server> m_http;
    std::thread m_thread;
    std::atomic<bool> m_finished {false};
    quint16 m_port = 0;
};

} // namespace webpage
