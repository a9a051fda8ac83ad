#pragma once

#include <QHostAddress>
#include <QString>

#include <functional>
#include <vector>

// The networks a discovery scan reaches: the request leaves by each interface that has a
// broadcast address, and each answer is listed with the interface it came on.
namespace discovery {

struct Interface
{
    QString name; // "eth0"
    QHostAddress address; // this computer's address there
    int prefixLength = 32;
    QHostAddress broadcast;
};
using Interfaces = std::function<std::vector<Interface>()>;

// The IPv4 networks of this computer that are up, each with its broadcast address when it has
// one.
std::vector<Interface> systemInterfaces();
// Where the request goes: `target`, then every interface's broadcast address, each once.
std::vector<QHostAddress> requestTargets(
    const QHostAddress &target, const std::vector<Interface> &interfaces);
// The interface whose network holds `sender` (empty when none does): the one an answer came on.
QString interfaceOf(const QHostAddress &sender, const std::vector<Interface> &interfaces);

} // namespace discovery
