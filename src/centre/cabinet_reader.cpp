/*
 * Runs a centre's cabinet reads one at a time. read and queueTurn put a CabinetRead on the queue,
 * startNext schedules runNext on the event loop, and runNext either hands the cabinets to the
 * ShowEngine or calls a turn's function. The engine's finished signal leads to finished, which
 * passes the readings to done, ends the read and starts the next. cancel removes a queued read, or
 * stops the engine for a running one. end marks a read ended and schedules its deletion, which is
 * why the queue holds QPointers that can turn null.
 */
#include "cabinet_reader.h"

#include "link/link.h"
#include "protocol/commands.h"

#include <QMetaObject>

#include <algorithm>

namespace centre {

CabinetRead::CabinetRead(
    CabinetReader &reader, std::vector<show::CabinetRef> cabinets, bool factory, Done done)
    : show::ReadProgress(&reader)
    , m_reader(reader)
    , m_cabinets(std::move(cabinets))
    , m_factory(factory)
    , m_done(std::move(done))
{
}

void CabinetRead::cancel()
{
    if (!m_ended)
        m_reader.cancel(this);
}

CabinetReader::CabinetReader(ControlCentreLink &link, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_port(link)
    , m_engine(m_port)
{
    // Each cabinet the engine finishes counts against the running read, if there is one. After a
    // cancel there is none, and nothing is counted.
    connect(&m_engine, &show::ShowEngine::cabinetDone, this, [this] {
        if (m_running) {
            ++m_running->m_read;
            emit m_running->progressed();
        }
    });
    connect(&m_engine, &show::ShowEngine::finished, this, &CabinetReader::finished);
    connect(&link, &ControlCentreLink::linkDown, &m_engine, &show::ShowEngine::linkDown);
}

CabinetReader::~CabinetReader()
{
    m_engine.cancel();
}

CabinetRead *CabinetReader::read(std::vector<show::CabinetRef> cabinets, Done done, bool factory)
{
    auto *r = new CabinetRead(*this, std::move(cabinets), factory, std::move(done));
    m_queue.emplace_back(r);
    startNext();
    return r;
}

CabinetRead *CabinetReader::queueTurn(std::function<void()> run)
{
    auto *r = new CabinetRead(*this, {}, false, nullptr);
    r->m_turn = std::move(run);
    m_queue.emplace_back(r);
    startNext();
    return r;
}

void CabinetReader::endTurn(CabinetRead *turn)
{
    if (!turn || turn->m_ended)
        return;
    // Ending the running turn frees the reader for the next read. A turn that has not come yet is
    // cancelled from the queue instead.
    if (turn == m_running) {
        m_running = nullptr;
        end(turn, false);
        startNext();
    } else {
        cancel(turn);
    }
}

void CabinetReader::askReports()
{
    if (m_port.up())
        m_link.send(protocol::kEnumerateRequest);
}

void CabinetReader::startNext()
{
    // On the next turn: the caller has the read in hand (and its signals connected) first.
    if (m_running || m_starting || m_queue.empty())
        return;
    m_starting = true;
    QMetaObject::invokeMethod(this, &CabinetReader::runNext, Qt::QueuedConnection);
}

void CabinetReader::runNext()
{
    m_starting = false;
    // Reads deleted while queued leave null pointers, and the loop skips them until it finds a
    // live one or the queue is empty.
    while (!m_running && !m_queue.empty()) {
        m_running = m_queue.front();
        m_queue.pop_front();
    }
    if (!m_running)
        return;
    m_running->m_running = true;
    emit m_running->started();
    if (m_running->m_turn) {
        // The turn stays the running read after its function returns, and nothing else starts
        // until endTurn.
        const auto run = m_running->m_turn;
        run();
        return;
    }
    m_engine.setFactory(m_running->m_factory);
    m_engine.read(m_running->m_cabinets);
}

void CabinetReader::finished()
{
    // m_running is cleared before done runs, so a read queued or cancelled from done does not
    // touch the finished one. The QPointer turns null if that read is deleted meanwhile.
    const QPointer<CabinetRead> r = std::exchange(m_running, nullptr);
    if (r) {
        if (r->m_done)
            r->m_done(m_engine.readings());
        if (r && !r->m_ended) // `done` may have cancelled it
            end(r, false);
    }
    startNext();
}

void CabinetReader::cancel(CabinetRead *read)
{
    if (read == m_running && read->m_turn)
        return; // its operation runs to its end and ends the turn
    if (read == m_running) {
        m_engine.cancel();
        m_running = nullptr;
    } else {
        m_queue.erase(std::remove(m_queue.begin(), m_queue.end(), read), m_queue.end());
    }
    end(read, true);
    startNext();
}

void CabinetReader::end(CabinetRead *read, bool cancelled)
{
    // Once m_ended is set, cancel and endTurn ignore this read. Clearing m_done makes sure its
    // callback is never called after it ended.
    read->m_ended = true;
    read->m_running = false;
    read->m_done = nullptr;
    emit read->ended(cancelled);
    // Deletion is deferred because callers and signal receivers may still hold the pointer during
    // this turn of the event loop.
    read->deleteLater();
}

} // namespace centre
