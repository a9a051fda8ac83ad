#pragma once

#include <QTcpSocket>

// A TCP socket that reports the bytes of every write, whoever the writer is, so that the
// traffic log sees each frame that leaves on the link.
class TappedSocket : public QTcpSocket
{
    Q_OBJECT
public:
    using QTcpSocket::QTcpSocket;

signals:
    void written(const QByteArray &bytes);

protected:
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 n = QTcpSocket::writeData(data, length);
        if (n > 0)
            emit written(QByteArray(data, n));
        return n;
    }
};
