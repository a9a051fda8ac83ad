/*
 * Runs Mute all or Unmute all over every centre of a site and turns each centre's result into
 * text. start() sends through each connected centre, gives each centre with cabinets its own
 * MuteConfirmation, and counts how many are waiting. take() fills that centre's MuteOutcome and
 * note() writes it to the centre's own event log. end() clears busy and emits finished once none
 * is waiting; centres that are offline or sent nothing are logged at once.
 */
#include "mute_all.h"

#include "control_centre.h"
#include "site.h"

#include <QStringList>

namespace centre {

namespace {

// "1/4 Tower 3, 2/0": each cabinet with its name where it has one.
QString namedList(const std::vector<MuteConfirmation::Cabinet> &cabinets,
    const std::map<std::pair<int, int>, QString> &names)
{
    QStringList out;
    for (const MuteConfirmation::Cabinet &c : cabinets) {
        const auto name = names.find({c.line, c.id});
        const QString where = cabinetList({c});
        // cabinetList of one cabinet gives its "line/id"; the name follows only when one is known
        // and not empty.
        out << (name == names.end() || name->second.isEmpty() ? where : where + ' ' + name->second);
    }
    return out.join(QStringLiteral(", "));
}

} // namespace

QString MuteOutcome::summary(bool mute) const
{
    // Offline comes first, then nothing sent, then the counts, followed by the cabinets that
    // reported the other state and those that stayed silent.
    if (!reached)
        return QStringLiteral("not reached (not connected)");
    if (cabinets == 0)
        return QStringLiteral("no cabinet answers");
    const QString done = mute ? QStringLiteral("muted") : QStringLiteral("unmuted");
    QString text = QStringLiteral("%1 of %2 %3").arg(confirmed).arg(cabinets).arg(done);
    if (!unchanged.empty())
        text += QStringLiteral("; %1 did not %2")
                    .arg(namedList(unchanged, names),
                        mute ? QStringLiteral("mute") : QStringLiteral("unmute"));
    if (!silent.empty())
        text += QStringLiteral("; %1 did not answer").arg(namedList(silent, names));
    return text;
}

QString MuteOutcome::text(bool mute) const
{
    return centre + QStringLiteral(": ") + summary(mute);
}

MuteAll::MuteAll(Site &site, QObject *parent)
    : QObject(parent)
    , m_site(site)
{
}

MuteAll::~MuteAll() = default;

QString MuteAll::question(bool mute) const
{
    int total = 0;
    QStringList counts, offline;
    for (int i = 0; i < m_site.count(); ++i) {
        const ControlCentre &c = m_site.centre(i);
        if (!c.connected()) {
            offline << m_site.name(i);
            continue;
        }
        // The total asked about is the sum of each connected centre's present cabinets at the time
        // the question is built.
        const int n = int(c.presentCabinets().size());
        total += n;
        counts << QStringLiteral("%1 %2").arg(m_site.name(i)).arg(n);
    }
    const QString verb = mute ? QStringLiteral("Mute") : QStringLiteral("Unmute");
    QString text = counts.isEmpty()
        ? QStringLiteral("%1 all: no control centre is connected.").arg(verb)
        : QStringLiteral("%1 all %2 cabinets: %3?").arg(verb).arg(total).arg(counts.join(", "));
    if (!offline.isEmpty())
        text += QStringLiteral("\nNot connected, not reached: %1.").arg(offline.join(", "));
    return text;
}

bool MuteAll::anyConnected() const
{
    return m_site.anyConnected();
}

bool MuteAll::start(bool mute)
{
    if (m_busy)
        return false;
    // m_busy stays true until the queued call in end() runs, so a second start() before then is
    // refused.
    m_busy = true;
    m_mute = mute;
    m_outcomes.clear();
    m_runs.clear();
    m_waiting = 0;
    for (int i = 0; i < m_site.count(); ++i) {
        ControlCentre &c = m_site.centre(i);
        MuteOutcome o;
        o.centre = m_site.name(i);
        o.reached = c.connected();
        std::vector<MuteConfirmation::Cabinet> sent;
        if (o.reached)
            for (const auto &[line, slot] : c.muteAll(mute ? 0 : 1))
                sent.push_back({line, slot});
        o.cabinets = int(sent.size());
        m_outcomes.push_back(o);
        // m_runs and m_outcomes gain one entry per centre in site order, so an index names the
        // same centre in both.
        m_runs.emplace_back(&c, nullptr);
        if (sent.empty()) {
            // With nothing to confirm, the outcome is logged now and the centre is not counted as
            // waiting.
            note(m_runs.size() - 1);
            continue;
        }
        auto confirmation = std::make_unique<MuteConfirmation>(c);
        confirmation->setSettleMs(m_settleMs);
        ++m_waiting;
        confirmation->sent(std::move(sent), mute ? 0 : 1,
            [this, index = m_runs.size() - 1](
                const MuteConfirmation::Outcome &o) { take(index, o); });
        m_runs.back().second = std::move(confirmation);
    }
    // When no centre had cabinets, finished is still emitted, from the event loop.
    if (m_waiting == 0)
        end();
    return true;
}

void MuteAll::take(std::size_t index, const MuteConfirmation::Outcome &o)
{
    MuteOutcome &outcome = m_outcomes[index];
    outcome.confirmed = int(o.confirmed.size());
    outcome.unchanged = o.other;
    outcome.silent = o.silent;
    // The centre is held through a QPointer; if it is gone, its cabinets get no names and note()
    // logs nothing.
    if (const ControlCentre *centre = m_runs[index].first)
        for (const auto *list : {&outcome.unchanged, &outcome.silent})
            for (const MuteConfirmation::Cabinet &c : *list)
                outcome.names[{c.line, c.id}]
                    = QString::fromStdString(centre->panel().device(c.line, c.id).name).trimmed();
    note(index);
    // Each confirmation calls back once for its single sent(), so the count reaches zero after the
    // last waiting centre ends.
    if (--m_waiting == 0)
        end();
}

void MuteAll::note(std::size_t index)
{
    // Each centre's log tells its own part.
    const MuteOutcome &outcome = m_outcomes[index];
    if (ControlCentre *centre = m_runs[index].first)
        centre->watcher().note(events::Kind::Mute,
            outcome.complete() ? events::Severity::Info : events::Severity::Warning,
            (m_mute ? QStringLiteral("Mute all: ") : QStringLiteral("Unmute all: "))
                + outcome.summary(m_mute));
}

void MuteAll::end()
{
    // Told from the event loop: a listener may start the next run or let this one go, which
    // the confirmation that called take() must outlive.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_busy = false;
            emit finished();
        },
        Qt::QueuedConnection);
}

} // namespace centre
