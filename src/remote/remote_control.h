#pragma once

#include "mute_confirmation.h"
#include "remote_server.h"

#include "history/blocks.h"
#include "protocol/frame_assembler.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <deque>
#include <map>
#include <memory>

namespace centre {
class ControlCentre;
}
namespace platform {
class Pacer;
}
namespace show {
class LinkPort;
class ShowEngine;
} // namespace show

namespace remote {

// The remote server's actions taken by a ControlCentre exactly as a window takes them: each
// is the centre's own action (its undo history, whose step names the peer, its event log, its
// unsaved mark), paced as the editor paces its frames, and answered with what the cabinets
// confirmed: a mute `sent`, then `confirmed` or `differs` by the next enumeration; a group's
// setting `sent`, then `verified` or `differs` by a recall after the cabinet's echo, or `no
// answer`. Subscribed clients and OSC senders hear every change, whoever made it.
class RemoteControl : public QObject, private protocol::FrameReceiver
{
    Q_OBJECT
public:
    // The pace of the remote's frames: the editor's slider pace.
    static constexpr int kPaceMs = 40;
    // How long a cabinet has to echo a setting.
    static constexpr int kEchoMs = 1000;
    // Settings waiting for their check at once; beyond, an edit is answered `sent` alone.
    static constexpr std::size_t kMaxChecks = 64;

    RemoteControl(centre::ControlCentre &centre, RemoteServer &server,
        protocol::Clock clock = &protocol::steadyMs, QObject *parent = nullptr);
    ~RemoteControl() override;

    MuteConfirmation &mutes() { return *m_mutes; }
    // The latest events the `state` snapshot holds.
    static constexpr std::size_t kStateEvents = 20;
    // The state snapshot a `state` request answers.
    QJsonObject state() const;

private:
    // A request waiting for its answer.
    struct Asker
    {
        Peer peer;
        std::optional<qint64> id;
        QString address; // OSC
    };
    // A group setting sent, waiting for the cabinet's echo and then its recall.
    struct Check
    {
        int line = 1, device = 0, group = 1;
        edit::BlockId block;
        edit::BlockValue sent {};
        std::vector<Asker> askers;
        std::int64_t sentAt = 0;
        bool echoed = false;
    };
    // A paced action: the latest request of its key, and who asked.
    struct Waiting
    {
        RemoteCommand command;
        std::vector<Asker> askers;
    };

    void take(const RemoteCommand &command, const Peer &peer);
    void send(int key, const QByteArray &);
    void mute(const Mute &m, const std::vector<Asker> &askers);
    void editGroup(const RemoteCommand &command, const std::vector<Asker> &askers);
    void answer(const std::vector<Asker> &askers, const QString &outcome, const QString &detail);
    void note(const Asker &asker, int line, int id, const QString &words);
    void receiveFrame(protocol::ByteView frame) override;
    void tick();
    void checkNext();
    void publishCabinet(int line, int slot, unsigned what);
    void publishLine(int line);
    void publishGroup(int line, int group);
    QJsonObject cabinetJson(int line, int slot) const;
    QJsonObject groupJson(int line, int group) const;
    QJsonArray groupsJson(int line) const;

    centre::ControlCentre &m_centre;
    RemoteServer &m_server;
    protocol::Clock m_clock;
    std::unique_ptr<MuteConfirmation> m_mutes;
    std::unique_ptr<platform::Pacer> m_pacer;
    std::map<int, Waiting> m_waiting; // by pacer key
    std::deque<Check> m_checks; // oldest first; the front is recalled once echoed
    std::unique_ptr<show::LinkPort> m_port;
    std::unique_ptr<show::ShowEngine> m_engine;
    bool m_recalling = false;
    QTimer m_ticker;
    int m_historyIndex = 0;
};

} // namespace remote
