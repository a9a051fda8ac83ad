#pragma once

#include "rig/rig_server.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <memory>
#include <vector>

// Rig options for tests: 127.0.0.1 at a free port, no discovery responder, no meters.
inline rig::RigOptions loopbackRigOptions()
{
    rig::RigOptions o;
    o.host = QHostAddress::LocalHost;
    o.port = 0;
    o.discoveryPort = 0;
    o.metersHz = 0;
    return o;
}

// The records (anything with a `frame`) whose frame carries `command` (byte 10).
template<class Record>
std::vector<Record> framesWith(const std::vector<Record> &records, int command)
{
    std::vector<Record> out;
    for (const Record &r : records)
        if (r.frame.size() > 10 && (unsigned char)r.frame[10] == command)
            out.push_back(r);
    return out;
}

// A started rig on loopback that keeps every frame it receives with its arrival time.
class LoopbackRig
{
public:
    struct Arrival
    {
        QByteArray frame;
        qint64 ms;
    };

    bool start(rig::Installation in = rig::Installation::demo(),
        const QHostAddress &host = QHostAddress(QHostAddress::LocalHost))
    {
        rig::RigOptions options = loopbackRigOptions();
        options.host = host;
        m_server = std::make_unique<rig::RigServer>(std::move(in), options);
        if (!m_server->start())
            return false;
        m_clock.start();
        QObject::connect(
            m_server.get(), &rig::RigServer::frameReceived, [this](const QByteArray &f) {
                m_received.push_back({f, m_clock.elapsed()});
            });
        return true;
    }
    rig::RigServer *operator->() const { return m_server.get(); }
    // The rig goes away: its sockets close, as when the installation loses power.
    void stop() { m_server.reset(); }

    const std::vector<Arrival> &received() const { return m_received; }
    std::vector<Arrival> with(int command) const { return framesWith(m_received, command); }
    int count(int command) const { return int(with(command).size()); }
    // Milliseconds on the clock that stamps the arrivals.
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    std::unique_ptr<rig::RigServer> m_server;
    std::vector<Arrival> m_received;
    QElapsedTimer m_clock;
};
