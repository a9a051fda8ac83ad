#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace centre {

// What a colonnade-service on this computer tells of itself in its state file: its process,
// the control centres it holds and its remote control's ports. The laptop program reads it to
// name the service that holds a centre it cannot reach.
struct ServiceState
{
    struct Centre
    {
        QString name, host;
        quint16 port = 0;
        QString link; // "up", "connecting", "lost", "failed", "offline"
    };
    qint64 pid = 0;
    std::vector<Centre> centres;
    quint16 webSocketPort = 0, pagePort = 0; // 0: not served
};

// Where the packaged service keeps its state file (its runtime folder, readable by all).
inline constexpr char kServiceStateFile[] = "/run/colonnade/state.json";
// A state file larger than this is not one.
inline constexpr qint64 kMaxServiceStateBytes = 64 * 1024;

QByteArray serviceStateJson(const ServiceState &state);
// The state file at `path`; none when it is missing, too large or not a state file.
std::optional<ServiceState> readServiceState(const QString &path);

// The text for a link that the control centre at host:port closed at once, before any reply:
// another client holds it. Names the colonnade-service on this computer that holds that
// centre, from the state file at `stateFile`, when its process is still running.
QString closedAtOnceText(const QString &stateFile, const QString &host, quint16 port);

} // namespace centre
