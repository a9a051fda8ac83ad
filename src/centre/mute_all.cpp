#include "mute_all.h"

#include "control_centre.h"
#include "site.h"

#include "protocol/commands.h"

#include <QStringList>

#include <algorithm>

namespace centre {

namespace {

QString cabinetList(const std::vector<std::pair<int, int>> &cabinets)
{
    QStringList where;
    for (const auto &[line, slot] : cabinets)
        where << QStringLiteral("%1/%2").arg(line).arg(slot);
    return where.join(QStringLiteral(", "));
}

} // namespace

QString MuteOutcome::summary(bool mute) const
{
    if (!reached)
        return QStringLiteral("not reached (not connected)");
    if (cabinets == 0)
        return QStringLiteral("no cabinet answers");
    const QString done = mute ? QStringLiteral("muted") : QStringLiteral("unmuted");
    QString text = QStringLiteral("%1 of %2 %3").arg(confirmed).arg(cabinets).arg(done);
    if (!unchanged.empty())
        text += QStringLiteral("; %1 did not %2")
                    .arg(cabinetList(unchanged),
                        mute ? QStringLiteral("mute") : QStringLiteral("unmute"));
    if (!silent.empty())
        text += QStringLiteral("; %1 did not answer").arg(cabinetList(silent));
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
    m_settle.setSingleShot(true);
    m_settle.setInterval(kSettleMs);
    m_answer.setSingleShot(true);
    m_answer.setInterval(kAnswerMs);
    connect(&m_settle, &QTimer::timeout, this, &MuteAll::ask);
    connect(&m_answer, &QTimer::timeout, this, &MuteAll::finish);
}

MuteAll::~MuteAll()
{
    for (Run &run : m_runs)
        disconnect(run.listening);
}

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
    m_busy = true;
    m_mute = mute;
    m_outcomes.clear();
    m_runs.clear();
    for (int i = 0; i < m_site.count(); ++i) {
        ControlCentre &c = m_site.centre(i);
        Run run {&c, {}, {}, {}};
        if (c.connected())
            run.expected = c.muteAll(mute ? 0 : 1);
        run.audioOn.assign(run.expected.size(), -1);
        m_runs.push_back(std::move(run));
        MuteOutcome o;
        o.centre = m_site.name(i);
        o.reached = c.connected();
        o.cabinets = int(m_runs.back().expected.size());
        m_outcomes.push_back(o);
    }
    m_settle.start();
    return true;
}

void MuteAll::ask()
{
    // Mutes are not echoed: the cabinets say what they hold in their enumeration replies,
    // which leave after the mutes on the same link.
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        if (!run.centre || run.expected.empty() || !run.centre->connected())
            continue;
        run.listening = connect(run.centre.data(), &ControlCentre::cabinetChanged, this,
            [this, i](int line, int slot, unsigned what) {
                if (what & CabinetReported)
                    take(m_runs[i], line, slot);
            });
        run.centre->link().send(protocol::kEnumerateRequest);
    }
    if (allAnswered())
        finish();
    else
        m_answer.start();
}

void MuteAll::take(Run &run, int line, int slot)
{
    const auto at = std::find(run.expected.begin(), run.expected.end(), std::make_pair(line, slot));
    if (at == run.expected.end())
        return;
    // The mute state the cabinet's enumeration reply gave (byte 11), as its centre took it.
    run.audioOn[std::size_t(at - run.expected.begin())]
        = run.centre->panel().device(line, slot).audioOn != 0 ? 1 : 0;
    if (allAnswered())
        finish();
}

bool MuteAll::allAnswered() const
{
    return std::all_of(m_runs.begin(), m_runs.end(), [](const Run &run) {
        return !run.centre || !run.centre->connected()
            || std::find(run.audioOn.begin(), run.audioOn.end(), -1) == run.audioOn.end();
    });
}

void MuteAll::finish()
{
    if (!m_busy)
        return;
    m_answer.stop();
    const int wanted = m_mute ? 0 : 1;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        disconnect(run.listening);
        MuteOutcome &o = m_outcomes[i];
        for (std::size_t k = 0; k < run.expected.size(); ++k) {
            if (run.audioOn[k] == wanted)
                ++o.confirmed;
            else if (run.audioOn[k] < 0)
                o.silent.push_back(run.expected[k]);
            else
                o.unchanged.push_back(run.expected[k]);
        }
        if (!run.centre)
            continue;
        // Each centre's log tells its own part.
        run.centre->watcher().note(events::Kind::Mute,
            o.complete() ? events::Severity::Info : events::Severity::Warning,
            (m_mute ? QStringLiteral("Mute all: ") : QStringLiteral("Unmute all: "))
                + o.summary(m_mute));
    }
    m_busy = false;
    emit finished();
}

} // namespace centre
