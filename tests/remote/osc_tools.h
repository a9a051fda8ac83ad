#pragma once

// liblo's own command-line tools (oscsend, oscdump from liblo-tools) driven by the tests.

#include "support/spin.h"

#include <QProcess>
#include <QUdpSocket>

#include "remote/osc_dispatch.h"

// A free UDP port on 127.0.0.1 (released for the tool to take).
inline quint16 freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Sends one message with oscsend to 127.0.0.1:port; true when oscsend ran and succeeded.
inline bool oscsend(quint16 port, const QStringList &addressTypesValues)
{
    QProcess p;
    p.start(QStringLiteral("oscsend"),
        QStringList {QStringLiteral("127.0.0.1"), QString::number(port)} + addressTypesValues);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// oscdump listening on a port, its lines kept.
class OscDump
{
public:
    bool start()
    {
        m_port = freeUdpPort();
        m_process.start(QStringLiteral("oscdump"), {QStringLiteral("-L"), QString::number(m_port)});
        if (!m_process.waitForStarted(20000))
            return false;
        // Ready once it shows a message sent straight to it.
        QUdpSocket ping;
        return spinUntil([&] {
            ping.writeDatagram(remote::oscMessage("/ready", {}), QHostAddress::LocalHost, m_port);
            spinFor(20);
            return output().contains(QLatin1String("/ready"));
        });
    }
    ~OscDump()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    quint16 port() const { return m_port; }
    QString output()
    {
        m_text += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_text;
    }
    bool waitFor(const QString &text)
    {
        return spinUntil([&] { return output().contains(text); });
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_text;
};
