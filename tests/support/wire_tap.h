#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// A relay on loopback between the program and the rig that stamps every frame coming from
// the program with the kernel's time of its arrival (SO_TIMESTAMPNS). The stamps tell when
// the bytes reached the network, whatever the test's event loop was busy with at the time;
// the relay runs on its own thread and reads each frame before the next one is due.
class WireTap
{
public:
    struct Arrival
    {
        QByteArray frame;
        qint64 us; // kernel arrival time, microseconds
    };

    ~WireTap()
    {
        m_stop = true;
        for (int fd : {m_listen.load(), m_program.load(), m_rig.load()})
            if (fd >= 0)
                ::shutdown(fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_listen.load(), m_program.load(), m_rig.load()})
            if (fd >= 0)
                ::close(fd);
    }

    // Listens on 127.0.0.1 at a free port and relays to the rig at `rigPort`.
    bool start(quint16 rigPort)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = loopback(0);
        socklen_t len = sizeof a;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0
            || ::listen(fd, 1) != 0
            || ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        m_listen = fd;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this, rigPort] { run(rigPort); });
        return true;
    }
    quint16 port() const { return m_port; }

    std::vector<Arrival> with(int command) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<Arrival> out;
        for (const Arrival &a : m_frames)
            if (a.frame.size() > 10 && (unsigned char)a.frame[10] == command)
                out.push_back(a);
        return out;
    }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    static bool sendAll(int fd, const char *data, qsizetype n)
    {
        while (n > 0) {
            const ssize_t k = ::send(fd, data, size_t(n), MSG_NOSIGNAL);
            if (k <= 0)
                return false;
            data += k;
            n -= k;
        }
        return true;
    }
    // Reads exactly `n` bytes; the stamp is that of the segment holding the first of them.
    static bool readExactly(int fd, char *into, int n, qint64 *stamp)
    {
        iovec v {into, size_t(n)};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr m {};
        m.msg_iov = &v;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        if (::recvmsg(fd, &m, MSG_WAITALL) != n)
            return false;
        for (cmsghdr *c = CMSG_FIRSTHDR(&m); stamp && c; c = CMSG_NXTHDR(&m, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                timespec t;
                std::memcpy(&t, CMSG_DATA(c), sizeof t);
                *stamp = qint64(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
            }
        return true;
    }
    // One frame from the program, stamped and passed on to the rig.
    bool relayFrame()
    {
        char head[5];
        qint64 stamp = 0;
        if (!readExactly(m_program, head, 5, &stamp))
            return false;
        const int length = (unsigned char)head[3] << 8 | (unsigned char)head[4];
        QByteArray frame(head, 5);
        if (head[0] == 0x01 && head[1] == 0x20 && head[2] == 0x03 && length > 5
            && length <= 65535) {
            frame.resize(length);
            if (!readExactly(m_program, frame.data() + 5, length - 5, nullptr))
                return false;
            std::lock_guard lock(m_mutex);
            m_frames.push_back({frame, stamp});
        }
        return sendAll(m_rig, frame.constData(), frame.size());
    }
    void run(quint16 rigPort)
    {
        pollfd waiting {m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&waiting, 1, 50) == 0) { }
        if (m_stop || (m_program = ::accept(m_listen, nullptr, nullptr)) < 0)
            return;
        const int one = 1;
        ::setsockopt(m_program, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        ::setsockopt(m_program, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        m_rig = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in rig = loopback(rigPort);
        if (m_rig < 0
            || ::connect(m_rig, reinterpret_cast<const sockaddr *>(&rig), sizeof rig) != 0)
            return;
        ::setsockopt(m_rig, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        pollfd both[2] = {{m_program, POLLIN, 0}, {m_rig, POLLIN, 0}};
        char buffer[8192];
        while (!m_stop) {
            if (::poll(both, 2, 50) <= 0)
                continue;
            if (both[0].revents && !relayFrame()) {
                ::shutdown(m_rig, SHUT_RDWR); // the program left: so does the relay
                return;
            }
            if (both[1].revents) {
                const ssize_t n = ::recv(m_rig, buffer, sizeof buffer, 0);
                if (n <= 0 || !sendAll(m_program, buffer, n))
                    return;
            }
        }
    }

    std::atomic<int> m_listen {-1}, m_program {-1}, m_rig {-1};
    std::atomic<bool> m_stop {false};
    quint16 m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Arrival> m_frames;
};
