#pragma once

#include "protocol/transport.h"

#include <QtGlobal>

class QTcpSocket;

// The processors' client over a TCP socket that it refers to but does not own.
class NetClient : public protocol::Client
{
public:
    explicit NetClient(QTcpSocket *socket = nullptr)
        : m_socket(socket)
    {
    }
    void setSocket(QTcpSocket *socket) { m_socket = socket; }
    QTcpSocket *socket() const { return m_socket; }

    void setAddress(std::string_view hostPort) override;
    std::string host() const override;
    void open() override;
    void close() override;
    int send(const protocol::Byte *data, int count) override;
    int receive(protocol::Byte *data, int count) override;
    bool isConnected() const override;

private:
    QTcpSocket *m_socket;
    std::string m_host;
    quint16 m_port = 5000;
};

// The factory side uses the same client.
using FNetClient = NetClient;
