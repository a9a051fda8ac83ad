#pragma once

#include "show_document.h"
#include "show_settings.h"

#include "protocol/frame_assembler.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <vector>

class ControlCentreLink;
class QTimer;

namespace show {

// Where the engine's requests go: `ask` sends a request to the cabinet it addresses and hands
// its answer to `asker` (a port may hand it more of that cabinet's frames), until
// `release(asker)`. False when the link is down.
class ShowPort
{
public:
    virtual ~ShowPort() = default;
    virtual bool ask(protocol::ByteView request, protocol::FrameReceiver *asker) = 0;
    virtual void release(protocol::FrameReceiver *asker) = 0;
    // From now until `release(asker)`, also hands `asker` what the cabinet at (line, id) sends
    // unasked (a late or repeated answer). A port that cannot does nothing.
    virtual void watch(int /*line*/, int /*id*/, protocol::FrameReceiver * /*asker*/) { }
    // The link is up (a port that cannot tell says so).
    virtual bool up() const { return true; }
};

// The program's link as a port: each answer goes to the engine alone, never to an editor or a
// copy waiting on the same cabinet.
class LinkPort : public ShowPort
{
public:
    explicit LinkPort(ControlCentreLink &link);
    bool ask(protocol::ByteView request, protocol::FrameReceiver *asker) override;
    void release(protocol::FrameReceiver *asker) override;
    void watch(int line, int id, protocol::FrameReceiver *asker) override;
    bool up() const override;

private:
    // Guarded: an engine may end after the link it asks (its owner destroyed later, or a child of
    // the link); a gone link is down and has nothing to release.
    QPointer<ControlCentreLink> m_link;
};

// A cabinet found on the link (by enumeration or on the panel).
struct CabinetRef
{
    int line = 1, id = 0, group = 0;
};

struct CabinetReading
{
    int line = 1, id = 0;
    std::optional<protocol::PresetParameter> settings; // as answered, command 13
    std::optional<factory::FPresetParameter> factory; // as answered, command 27
};

struct CabinetComparison
{
    enum Status {
        Same,
        Differs,
        NoAnswer, // in the show, but it did not answer
        NotInShow, // it answers, but the show does not name it
        NotReadInShow, // the show names it without settings
    } status
        = Same;
    int line = 1, id = 0;
    std::vector<Difference> differences; // factory fields lead with "factory."
};

struct SendOutcome
{
    enum Status {
        Unchanged, // it already held the show's settings; nothing was sent
        Verified, // sent, and the recall afterwards matches the show
        // Sent, but the recall afterwards still differs in `differences`, or its answers
        // disagreed ("inconsistent answers" in `reason`).
        Differs,
        NoAnswer, // no answer to a recall or no echo of the settings (`reason`)
        NothingToSend, // the show holds no settings for it
        NotSent, // nothing was sent to it: the link was lost first, or the show cannot (`reason`)
        NotVerified, // sent, but the link was lost before it was read back
    } status
        = Unchanged;
    int line = 1, id = 0;
    std::vector<Difference> differences;
    QString reason;
};

QString statusText(CabinetComparison::Status status);
QString statusText(SendOutcome::Status status);

// Reads, compares and sends whole installations against a show, one request per cabinet and
// kind at a time, paced by the cabinets' answers: the next request goes out when an answer
// (or the timeout of a cabinet that does not answer) comes in. Replies reach it through its
// port, which routes to it only what its requests asked for. One operation at a time; each
// ends with `finished`.
class ShowEngine : public QObject, public protocol::FrameReceiver
{
    Q_OBJECT
public:
    explicit ShowEngine(ShowPort &port, QObject *parent = nullptr);
    ~ShowEngine() override;

    // How long a cabinet has to answer one request (default 2000 ms).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The quiet time before and after the recall that verifies a send (default 300 ms).
    void setQuietMs(int ms) { m_quietMs = std::max(1, ms); }
    // Cabinets read at once (default 4); sends always go one cabinet at a time.
    void setParallel(int n) { m_parallel = std::max(1, n); }
    // Factory settings too (recall 27, snapshot 28): only once the factory password was given.
    void setFactory(bool on) { m_factory = on; }
    // Each target alone, its group kept: its snapshot goes without the group byte, so that no
    // other cabinet of its group takes it, and a group assignment (command 18, which reaches
    // it alone) gives it its group again. For settings that are one cabinet's own.
    void setAlone(bool on) { m_alone = on; }

    bool busy() const { return m_busy; }
    // Recalls every cabinet; `readings()` holds what each answered.
    void read(const std::vector<CabinetRef> &cabinets);
    // Reads the cabinets of `present` and compares them with `show`.
    void compare(const ShowDocument &show, const std::vector<CabinetRef> &present);
    // For each of `targets` the show names: recall, and when it differs send the show's
    // settings (one snapshot frame), wait for its echo, recall and compare again. Cabinets the
    // show does not name get nothing; one it holds factory settings alone for (with the factory
    // on) gets those alone.
    // A cabinet of a group stands for every cabinet of its group the show names on its line,
    // since a snapshot with the group byte reaches them all: each is recalled; when one
    // differs the group's settings (`groupSettings`) go once, to the highest that answered;
    // each whose cabinet mute or factory settings differ gets those alone; each is verified.
    // One that missed the group's snapshot (it still differs) gets it addressed to itself,
    // and the group is verified once more.
    void send(const ShowDocument &show, const std::vector<CabinetRef> &present,
        const std::vector<CabinetRef> &targets);
    // The cabinets a send to `targets` reports on: those the show names, a cabinet of a group
    // widened to every cabinet of its group the show names on its line.
    static std::vector<CabinetRef> sendCovers(
        const ShowDocument &show, const std::vector<CabinetRef> &targets);

    const std::vector<CabinetReading> &readings() const { return m_readings; }
    const std::vector<CabinetComparison> &comparison() const { return m_comparison; }
    const std::vector<SendOutcome> &outcomes() const { return m_outcomes; }

    void receiveFrame(protocol::ByteView frame) override;
    // The link went down: nothing will answer, so every request still waiting ends now, and
    // the quiet wait with it.
    void linkDown();
    // Ends a read or a comparison now: nothing more is asked, answers still on their way are
    // dropped, and `finished` does not follow (what was read stays in `readings()`). A send
    // runs to its end: false, and nothing changes.
    bool cancel();

    // Each cabinet `show` names, and each of `present` it does not, compared with what the
    // cabinets answered (`readings`), in line and ID order.
    static std::vector<CabinetComparison> comparisonOf(const ShowDocument &show,
        const std::vector<CabinetRef> &present, const std::vector<CabinetReading> &readings,
        bool withFactory);
    // The differences between a cabinet's entry in the show and what it answered: the stored
    // bytes of every field, and the group.
    static std::vector<Difference> differencesOf(
        const ShowCabinet &show, const CabinetReading &answer, bool withFactory);

    // The check after settings were sent to `target`: replies carry no request number, so it
    // waits until the cabinet has been quiet for the quiet time (what it sent meanwhile is
    // dropped), recalls it (and its factory settings when the show holds them and factory
    // settings are on), waits quiet again for further answers to that recall and compares with
    // `show`. Verified, Differs (what differs, or "inconsistent answers" when two answers to
    // the recall disagree), NoAnswer, or NotVerified when the link was lost.
    using Verdict = std::function<void(SendOutcome)>;
    void verify(const ShowCabinet &show, const CabinetRef &target, Verdict done);

signals:
    void cabinetDone(int line, int id);
    void finished();

private:
    using Reply = std::function<void(std::optional<protocol::Bytes>)>;
    // Sends `request` and hands the first reply with `command` of at least `length` bytes from
    // its cabinet to `done`, or nothing after the timeout.
    void request(const protocol::Parameter &request, int command, std::size_t length, Reply done);
    // Recall (and factory recall) of one cabinet.
    void recall(const CabinetRef &c, std::function<void(CabinetReading)> done);
    // Runs `then` once nothing came from `c` for the quiet time (at most the timeout in all).
    void waitQuiet(const CabinetRef &c, std::function<void()> then);
    // An answer to the recall other than the one taken says something else.
    bool inconsistent(const CabinetReading &taken) const;
    // Why the show's entry for `c` must not be sent ("the show holds values out of range:
    // Gain (byte 62)"); empty when it can be.
    QString unsendable(const ShowCabinet &c) const;
    // The link went down during this operation.
    bool linkLost() const { return m_linkLost || !m_port.up(); }
    void readNext();
    void sendNext();
    void sendOne(const CabinetRef &target);
    void finish();

    // Runs `step(i, next)` for i in [from, n) one after the other, each when the one before
    // calls its `next`, then `then`.
    using Step = std::function<void(std::size_t, std::function<void()>)>;
    void inTurn(std::size_t from, std::size_t n, Step step, std::function<void()> then);

    // The send of one group of one line.
    struct Member
    {
        CabinetRef ref;
        ShowCabinet entry; // what it is to hold: its group's settings, its own cabinet mute
        bool ownDiffers = false; // its own entry in the show holds other settings
        bool changed = false; // a frame of its own went to it
        std::optional<CabinetReading> before;
        std::optional<SendOutcome> outcome; // set once it is done with
    };
    struct GroupSend
    {
        int line = 1, group = 0;
        std::optional<protocol::PresetParameter> settings; // the group's
        std::vector<Member> members;
        bool sent = false; // the group's snapshot went out
        std::size_t addressed = 0; // the member it was addressed to: that one took it or not
        bool again = false; // verifying after snapshots addressed to the members that missed it
    };
    // Still to be sent to or verified: it answered and nothing ended its turn.
    bool active(const Member &m) const { return m.before && !m.outcome; }
    void sendGroup(int line, int group);
    void recallMembers();
    void sendGroupSnapshot();
    void sendGroupMutes();
    void sendGroupFactory();
    void verifyMembers();
    void resendToMissed();
    void reportGroup();
    // A frame to `m` went without its echo: no answer, or the link went down with it on its way.
    void noEcho(Member &m, const QString &what);
    // The group's settings as one snapshot addressed to member `id`, with the group byte.
    protocol::PresetParameter groupSnapshot(int id) const;

    struct Pending
    {
        int line, id, command;
        std::size_t length;
        Reply done;
        std::unique_ptr<QTimer> timer;
    };
    ShowPort &m_port;
    int m_timeoutMs = 2000;
    int m_quietMs = 300;
    bool m_linkLost = false;
    int m_parallel = 4;
    bool m_factory = false;
    bool m_alone = false;
    bool m_busy = false;
    bool m_sending = false;
    std::list<Pending> m_pending;

    std::deque<CabinetRef> m_toRead;
    int m_reading = 0;
    std::function<void()> m_afterRead;
    std::vector<CabinetReading> m_readings;
    std::vector<CabinetComparison> m_comparison;

    // The cabinet being verified: what it sent besides the answers taken, and the quiet wait.
    struct Listening
    {
        int line = -1, id = -1;
        std::vector<protocol::Bytes> heard;
        int restarts = 0;
        std::function<void()> then;
    };
    Listening m_listen;
    std::unique_ptr<QTimer> m_quiet;

    ShowDocument m_show;
    std::deque<CabinetRef> m_toSend; // a cabinet of a group stands for its group
    std::vector<CabinetRef> m_present;
    GroupSend m_group;
    std::vector<SendOutcome> m_outcomes;
};

} // namespace show
