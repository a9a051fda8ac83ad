/*
 * Confirms mutes by comparing each cabinet's reported mute state with the one sent. sent() queues
 * a Pending and starts the timer. tick() asks for one enumeration once no mute has been sent for
 * the settle time, then ends each asked Pending when all its cabinets reported or kAnswerMs
 * passed, handing outcomeOf() to its callback. take() records reports only into Pendings that were
 * already asked.
 */
#include "mute_confirmation.h"

#include "control_centre.h"

#include "protocol/commands.h"

#include <QStringList>

#include <algorithm>

namespace centre {

QString cabinetList(const std::vector<MuteConfirmation::Cabinet> &cabinets, const QString &after)
{
    QStringList where;
    for (const MuteConfirmation::Cabinet &c : cabinets)
        where << QStringLiteral("%1/%2").arg(c.line).arg(c.id) + after;
    return where.join(QStringLiteral(", "));
}

MuteConfirmation::MuteConfirmation(
    std::function<void()> ask, protocol::Clock clock, QObject *parent)
    : QObject(parent)
    , m_ask(std::move(ask))
    , m_clock(std::move(clock))
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &MuteConfirmation::tick);
}

MuteConfirmation::MuteConfirmation(ControlCentre &centre, protocol::Clock clock, QObject *parent)
    : MuteConfirmation(
        [c = QPointer<ControlCentre>(&centre)] {
            // The centre may be destroyed before the ask; the QPointer then turns the ask into
            // nothing.
            if (c)
                c->reader().askReports();
        },
        std::move(clock), parent)
{
    // The centre decoded the reply; its panel holds the mute state the reply gave.
    connect(&centre, &ControlCentre::cabinetChanged, this,
        [this, &centre](int line, int slot, unsigned what) {
            if (what & CabinetReported)
                take(line, slot, centre.panel().device(line, slot).audioOn != 0 ? 1 : 0);
        });
}

void MuteConfirmation::sent(std::vector<Cabinet> cabinets, int audioOn, Done done)
{
    // Every sent() pushes the settle time back for all Pendings not yet asked, so a burst of mutes
    // is covered by one enumeration.
    m_lastSent = m_clock();
    // Mutes already asked about wait for their own answer; a new mute means the next
    // enumeration is asked after it settles.
    Pending p;
    p.reported.assign(cabinets.size(), -1);
    p.cabinets = std::move(cabinets);
    p.audioOn = audioOn;
    p.done = std::move(done);
    m_pending.push_back(std::move(p));
    m_timer.start();
}

void MuteConfirmation::take(const protocol::CabinetReport &reply)
{
    take(reply.line, reply.id, reply.mute);
}

void MuteConfirmation::take(int line, int id, int audioOn)
{
    for (Pending &p : m_pending) {
        if (p.askedAt < 0)
            continue; // a reply to an earlier question says nothing of this mute
        for (std::size_t i = 0; i < p.cabinets.size(); ++i)
            if (p.cabinets[i] == Cabinet {line, id})
                p.reported[i] = audioOn;
    }
    tick();
}

void MuteConfirmation::tick()
{
    const std::int64_t now = m_clock();
    bool ask = false;
    for (Pending &p : m_pending)
        if (p.askedAt < 0 && now - m_lastSent >= m_settleMs) {
            p.askedAt = now;
            ask = true;
        }
    if (ask)
        m_ask();
    std::vector<Pending> open;
    std::vector<Pending> ended;
    for (Pending &p : m_pending) {
        const bool all
            = std::none_of(p.reported.begin(), p.reported.end(), [](int r) { return r < 0; });
        // A Pending ends only after it was asked; one asked at 800 ends by the first tick at or
        // after 3800, even if its cabinets stay silent.
        if (p.askedAt >= 0 && (all || now - p.askedAt >= kAnswerMs))
            ended.push_back(std::move(p));
        else
            open.push_back(std::move(p));
    }
    m_pending = std::move(open);
    if (m_pending.empty())
        m_timer.stop();
    // The callbacks run after m_pending is replaced, so a callback that calls sent() adds to the
    // new list.
    for (Pending &p : ended)
        p.done(outcomeOf(p));
}

MuteConfirmation::Outcome MuteConfirmation::outcomeOf(const Pending &p)
{
    Outcome o;
    for (std::size_t i = 0; i < p.cabinets.size(); ++i) {
        if (p.reported[i] < 0)
            o.silent.push_back(p.cabinets[i]);
        else if (p.reported[i] != p.audioOn)
            o.other.push_back(p.cabinets[i]);
        else
            o.confirmed.push_back(p.cabinets[i]);
    }
    // One cabinet reporting the other state makes the outcome differs, even when others stayed
    // silent.
    if (!o.other.empty()) {
        o.outcome = QStringLiteral("differs");
        o.detail = cabinetList(
            o.other, p.audioOn ? QStringLiteral(" is muted") : QStringLiteral(" sounds"));
    } else if (!o.silent.empty()) {
        o.outcome = QStringLiteral("no answer");
        o.detail = QStringLiteral("no enumeration reply from %1").arg(cabinetList(o.silent));
    } else {
        o.outcome = QStringLiteral("confirmed");
        o.detail = p.audioOn ? QStringLiteral("sound on") : QStringLiteral("muted");
    }
    return o;
}

} // namespace centre
