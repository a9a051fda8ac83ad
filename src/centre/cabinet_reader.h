#pragma once

#include "show/read_progress.h"
#include "show/show_engine.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class ControlCentreLink;

namespace centre {

class CabinetReader;

// One read of cabinets in a centre's queue: how far it got, and a way to end it. Queued, it
// asks nothing yet; cancelled, queued or running, it asks nothing more and its `done` is not
// called. The reader deletes it once it ended (hold it in a QPointer). A turn (see
// CabinetReader::queueTurn) is cancelled only while it waits.
class CabinetRead : public show::ReadProgress
{
    Q_OBJECT
public:
    bool reading() const override { return !m_ended; }
    // Waiting for the reads before it.
    bool queued() const { return !m_ended && !m_running; }
    int cabinetsRead() const override { return m_read; }
    int cabinetsToRead() const override { return int(m_cabinets.size()); }
    void cancel() override;

private:
    friend class CabinetReader;
    using Done = std::function<void(const std::vector<show::CabinetReading> &)>;
    CabinetRead(
        CabinetReader &reader, std::vector<show::CabinetRef> cabinets, bool factory, Done done);

    CabinetReader &m_reader;
    std::vector<show::CabinetRef> m_cabinets;
    bool m_factory = false;
    Done m_done;
    std::function<void()> m_turn; // set for a turn: what runs when it comes
    int m_read = 0;
    bool m_running = false;
    bool m_ended = false;
};

// The one reader of a centre's cabinets: every read of their settings (one recall each, and the
// factory recall where asked) waits in its queue and runs alone on the link, so that no two
// reads ask at once and each answer goes to the read that asked. A cabinet that does not answer
// ends its part of a read after the timeout; a link that goes down ends the running read with
// what answered, and the reads after it at once.
class CabinetReader : public QObject
{
    Q_OBJECT
public:
    using Done = CabinetRead::Done;

    explicit CabinetReader(ControlCentreLink &link, QObject *parent = nullptr);
    ~CabinetReader() override;

    // Queues a read of `cabinets` (their factory settings too with `factory`); `done` hears
    // what each answered, in line and ID order (a cabinet that did not answer has no
    // settings), unless the read is cancelled first.
    CabinetRead *read(std::vector<show::CabinetRef> cabinets, Done done, bool factory = false);
    // Queues a turn on the link for an operation that asks with an engine of its own (a show
    // send: its recalls and verifying recalls): `run` is called once the reads before it have
    // ended, and nothing queued after it starts until `endTurn`. Cancelled while it waits,
    // `run` is not called.
    CabinetRead *queueTurn(std::function<void()> run);
    // The turn's operation has ended: the next read may run.
    void endTurn(CabinetRead *turn);
    // Every cabinet is asked for its report (name, version, group, mute: an enumeration) at
    // once, outside the queue: the replies carry another command than the recalls a read
    // waits for, and the centre decodes them (cabinetChanged with CabinetReported). Nothing
    // while the link is down.
    void askReports();
    // A read runs or waits.
    bool busy() const { return m_running || !m_queue.empty(); }
    // How long a cabinet has to answer one request (default 2000 ms).
    void setTimeoutMs(int ms) { m_engine.setTimeoutMs(ms); }

private:
    friend class CabinetRead;
    void cancel(CabinetRead *read);
    // Starts the next queued read, on the next turn of the event loop, unless one runs.
    void startNext();
    void runNext();
    void finished();
    void end(CabinetRead *read, bool cancelled);

    ControlCentreLink &m_link;
    show::LinkPort m_port;
    show::ShowEngine m_engine;
    std::deque<QPointer<CabinetRead>> m_queue;
    QPointer<CabinetRead> m_running;
    bool m_starting = false;
};

} // namespace centre
