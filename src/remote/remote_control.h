#pragma once

#include "remote_server.h"

#include "centre/cabinet_reader.h"
#include "centre/mute_confirmation.h"

#include "events/standing_alarms.h"

#include "history/blocks.h"
#include "protocol/frame_assembler.h"
#include "protocol/snapshot.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <map>
#include <memory>

namespace centre {
class ControlCentre;
}
namespace pacing {
class Pacer;
}

namespace remote {

// The remote server's actions for one ControlCentre of a site (SiteRemote routes each command
// to its centre's), taken by the centre exactly as a window takes them: each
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
    // Edits of one block (or toggles of one mute) by one client that follow each other within
    // this time are one step of the undo history (a fader moved on a controller), and their
    // successes in the log one event with a count.
    static constexpr int kMergeMs = 1000;

    RemoteControl(centre::ControlCentre &centre, RemoteServer &server,
        protocol::Clock clock = &protocol::steadyMs, QObject *parent = nullptr);
    ~RemoteControl() override;

    // Who this centre is to clients: its key for subscriptions, its name in every answer,
    // change and state, and its OSC prefix ("" for the site's first centre, "/Delay_1").
    void setIdentity(int key, const QString &name, const QByteArray &oscPrefix);
    // Takes a command a client sent for this centre.
    void take(const RemoteCommand &command, const Peer &peer);
    // Notes a refusal at the door in this centre's installation log.
    void noteRefusal(const QString &who, const QString &why);

    // The latest events the `state` snapshot holds.
    static constexpr std::size_t kStateEvents = 20;
    // Where the shows a client names are, asked at each send.
    void setShowFolder(std::function<QString()> folder) { m_showFolder = std::move(folder); }
    // The state snapshot a `state` request answers.
    QJsonObject state() const;
    // The snapshot as JSON text, written once for each change of what it holds (not for each
    // request), so that a flood of requests costs the window thread a copy each.
    const QString &stateText();
    // Refusals at the door in the installation log: those of one address and reason that
    // follow each other within this time are one event with a count.
    static constexpr int kRefusalFoldMs = 60000;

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

    void send(int key, const QByteArray &);
    // `askers` oldest first: the last asked for the value that goes out; the others asked for
    // values it replaced in the queue.
    void mute(const Mute &m, const std::vector<Asker> &askers);
    void editGroup(const RemoteCommand &command, const std::vector<Asker> &askers);
    // Answers the requests the latest one replaced `superseded`, naming what went instead;
    // returns the latest alone, the one the cabinets' outcome answers.
    std::vector<Asker> supersede(const std::vector<Asker> &askers, const QString &what);
    void sendShow(const SendShow &send, const Asker &asker);
    void answer(const std::vector<Asker> &askers, const QString &outcome, const QString &detail);
    // Records an event; one of the same `fold` key by the same client within kMergeMs of the
    // last is folded into it (its count raised).
    void note(const Asker &asker, int line, int id, const QString &words, int fold = 0);
    // The history's merge number for the client's next edit of the block or mute `key`.
    quint64 gestureFor(const Asker &asker, int key);
    void receiveFrame(protocol::ByteView frame) override;
    void tick();
    void checkNext();
    void publishCabinet(int line, int slot, unsigned what);
    // Tells a line's mute and count when they changed since last told.
    void publishLine(int line);
    std::pair<bool, int> lineTold(int line) const;
    void publishGroup(int line, int group);
    // The link's state and address, as the snapshot and a link change tell them.
    QJsonObject linkJson() const;
    QJsonObject cabinetJson(int line, int slot) const;
    // A group's settings as clients read them, written again only when they changed.
    QJsonObject groupJson(int line, int group) const;
    static QJsonObject writeGroupJson(int line, int group, const protocol::PresetParameter &s);
    QJsonArray groupsJson(int line) const;
    QJsonObject eventJson(const events::Event &e) const;
    QByteArray oscLine(int line) const;

    centre::ControlCentre &m_centre;
    RemoteServer &m_server;
    int m_key = RemoteServer::kFirstCentreKey;
    QString m_name;
    QByteArray m_oscPrefix;
    events::StandingAlarms m_alarms;
    protocol::Clock m_clock;
    std::unique_ptr<centre::MuteConfirmation> m_mutes;
    std::unique_ptr<pacing::Pacer> m_pacer;
    std::map<int, Waiting> m_waiting; // by pacer key
    std::deque<Check> m_checks; // oldest first; the front is recalled once echoed
    // The recall of the front check, in the centre's reader's queue or running.
    QPointer<centre::CabinetRead> m_recall;
    QTimer m_ticker;
    int m_historyIndex = 0;
    std::function<QString()> m_showFolder;
    // The last of a run of a client's edits or events, by client and key.
    struct Run
    {
        quint64 number = 0; // the history's merge number, or the event's index in the log
        std::int64_t at = 0;
    };
    std::map<std::pair<QString, int>, Run> m_gestures, m_folds;
    std::map<std::pair<QString, QString>, Run> m_refusals; // by who and why
    // The line state last told to clients, so that only a change is told.
    std::map<int, std::pair<bool, int>> m_toldLines;
    QString m_stateText;
    bool m_stateStale = true;
    // Each group's JSON with the stored settings it was written from, by slot.
    mutable std::map<int, std::pair<QByteArray, QJsonObject>> m_groupJson;
};

} // namespace remote
