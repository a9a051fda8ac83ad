/*
 * Confirms sent mutes against enumeration replies. sent queues one pending entry per mute and
 * starts the timer. tick waits until no mute has been sent for kSettleMs, asks once for every
 * entry not yet asked about, and ends an entry when each of its cabinets has answered or kAnswerMs
 * has passed since the question. take records replies only into entries already asked about, and
 * finish hands each ended entry one verdict through its done callback.
 */
#include "mute_confirmation.h"

#include "protocol/commands.h"

#include <QStringList>

namespace remote {

MuteConfirmation::MuteConfirmation(
    std::function<void()> ask, protocol::Clock clock, QObject *parent)
    : QObject(parent)
    , m_ask(std::move(ask))
    , m_clock(std::move(clock))
{
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &MuteConfirmation::tick);
}

void MuteConfirmation::sent(std::vector<Cabinet> cabinets, int audioOn, Done done)
{
    // Every send restarts the settle wait for all entries not yet asked about, so a burst of mutes
    // is asked about once it stops.
    m_lastSent = m_clock();
    // Mutes already asked about wait for their own answer; a new mute means the next
    // enumeration is asked after it settles.
    Pending p;
    // -1 marks a cabinet that has not answered; a later reply from the same cabinet overwrites an
    // earlier one.
    p.reported.assign(cabinets.size(), -1);
    p.cabinets = std::move(cabinets);
    p.audioOn = audioOn;
    p.done = std::move(done);
    m_pending.push_back(std::move(p));
    m_timer.start();
}

void MuteConfirmation::take(const protocol::EnumerationReply &reply)
{
    for (Pending &p : m_pending) {
        if (p.askedAt < 0)
            continue; // a reply to an earlier question says nothing of this mute
        for (std::size_t i = 0; i < p.cabinets.size(); ++i)
            if (p.cabinets[i].line == reply.line && p.cabinets[i].id == reply.deviceId)
                p.reported[i] = reply.mute;
    }
    // Ticks at once so that a complete set of answers ends the entry without waiting for the
    // timer.
    tick();
}

void MuteConfirmation::tick()
{
    const std::int64_t now = m_clock();
    bool ask = false;
    for (Pending &p : m_pending)
        if (p.askedAt < 0 && now - m_lastSent >= kSettleMs) {
            p.askedAt = now;
            ask = true;
        }
    if (ask)
        m_ask();
    std::vector<Pending> open;
    std::vector<Pending> ended;
    for (Pending &p : m_pending) {
        // An entry with no cabinets ends as soon as it is asked about, as "confirmed".
        const bool all
            = std::none_of(p.reported.begin(), p.reported.end(), [](int r) { return r < 0; });
        if (p.askedAt >= 0 && (all || now - p.askedAt >= kAnswerMs))
            ended.push_back(std::move(p));
        else
            open.push_back(std::move(p));
    }
    m_pending = std::move(open);
    if (m_pending.empty())
        m_timer.stop();
    // Callbacks run after m_pending is replaced, so a callback that calls sent adds to the current
    // list.
    for (Pending &p : ended)
        finish(p);
}

void MuteConfirmation::finish(Pending &p)
{
    QStringList differ, silent;
    for (std::size_t i = 0; i < p.cabinets.size(); ++i) {
        const QString where = QStringLiteral("%1/%2").arg(p.cabinets[i].line).arg(p.cabinets[i].id);
        // A differing cabinet outranks a silent one: one differing and one silent cabinet give
        // "differs", naming only the differing one.
        if (p.reported[i] < 0)
            silent << where;
        else if (p.reported[i] != p.audioOn)
            differ << where
                    + (p.reported[i] ? QStringLiteral(" sounds") : QStringLiteral(" is muted"));
    }
    if (!differ.isEmpty())
        p.done({QStringLiteral("differs"), differ.join(QStringLiteral(", "))});
    else if (!silent.isEmpty())
        p.done({QStringLiteral("no answer"),
            QStringLiteral("no enumeration reply from %1").arg(silent.join(QStringLiteral(", ")))});
    else
        p.done({QStringLiteral("confirmed"),
            p.audioOn ? QStringLiteral("sound on") : QStringLiteral("muted")});
}

} // namespace remote
