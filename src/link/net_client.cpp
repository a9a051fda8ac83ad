#include "net_client.h"

#include <QTcpSocket>

void NetClient::setAddress(std::string_view hostPort)
{
    const protocol::HostPort hp = protocol::splitHostPort(hostPort);
    m_host = hp.host;
    if (hp.port)
        m_port = quint16(*hp.port);
}

std::string NetClient::host() const
{
    return m_host;
}

void NetClient::open()
{
    if (m_socket)
        m_socket->connectToHost(QString::fromStdString(m_host), m_port);
}

void NetClient::close()
{
    if (m_socket)
        m_socket->disconnectFromHost();
}

int NetClient::send(const protocol::Byte *data, int count)
{
    if (!m_socket || count <= 0)
        return 0;
    const int written = int(m_socket->write(reinterpret_cast<const char *>(data), count));
    // The frame leaves now, not at the next turn of the event loop: paced frames keep their
    // spacing where they reach the network.
    m_socket->flush();
    return written;
}

int NetClient::receive(protocol::Byte *data, int count)
{
    if (!m_socket || count <= 0)
        return 0;
    return int(m_socket->read(reinterpret_cast<char *>(data), count));
}

bool NetClient::isConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}
