#pragma once

#include "scan_interfaces.h"
#include "scanf_rules.h"

#include <QDialog>
#include <QHostAddress>
#include <QTimer>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QUdpSocket;

// The discovery dialog: scans the LAN for control centres and modules, lists each answering
// address with its MAC, and hands the chosen or typed address to the main window.
class TScanf : public QDialog
{
    Q_OBJECT
public:
    // The request goes to `target` at `port`; the listener holds `port` on every address.
    explicit TScanf(QWidget *parent = nullptr,
        QHostAddress target = QHostAddress(QString::fromLatin1(discovery::kDefaultTarget)),
        quint16 port = discovery::kDefaultPort);

    const discovery::Device &device() const { return m_device; }
    // The networks a scan sends to and names the answers by. Unless told: this computer's when
    // the request goes to every address (255.255.255.255), none when it is pointed at one
    // address (the demo, the tests).
    void setInterfaces(discovery::Interfaces interfaces) { m_interfaces = std::move(interfaces); }
    bool scanning() const { return m_tick.isActive(); }

    // Controls, as the operator uses them.
    void sanfClick(); // "Scanf"
    void IpconnectClick(); // "OK"
    void rowClicked(int row);
    void rowDoubleClicked();

signals:
    // Each discovery request sent and each reply heard, for the traffic log.
    void requestSent(const QByteArray &bytes, const QString &target);
    void replyHeard(const QByteArray &bytes, const QString &sender);
    // An address was chosen: device() tells it.
    void chosen();

private:
    void tick();
    void sendRequest();
    void readReplies();
    void addModule(const QString &ip, const QString &network);
    void choose(const QString &ip, const QString &port);
    // The addresses connected to before, newest first, at the top of the list; the newest in
    // the address and port fields.
    void offerRemembered();
    // The port for a listed address: the one it was last connected on, or the port field's
    // (the discovery reply names no TCP port).
    QString portForRow(const QString &ip) const;
    QString localAddress() const;

    discovery::Device m_device;
    QHostAddress m_target;
    discovery::Interfaces m_interfaces;
    std::vector<discovery::Interface> m_scanned; // the networks of the scan under way
    quint16 m_port;
    int m_ticks = 0;
    QTimer m_tick, m_send;
    QUdpSocket *m_socket;
    QListWidget *m_ips, *m_macs;
    QProgressBar *m_gauge;
    QLineEdit *m_ipEdit, *m_portEdit;
    QLabel *m_local;
};
