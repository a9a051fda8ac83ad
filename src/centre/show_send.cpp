/*
 * Sends a show to one centre's cabinets and reports what happened. start() refuses when offline or
 * busy, holds polling and queues a turn at the reader. run() lists the cabinets that answer and
 * hands them, with the targets, to the show engine. finished() releases the polling hold and the
 * turn, marks the centre edited when frames may have changed cabinets, stores what was verified,
 * logs, and calls the request's done callback.
 */
#include "show_send.h"

#include "control_centre.h"

#include <QStringList>

#include <algorithm>

namespace centre {

using show::SendOutcome;

QString ShowSendReport::summary() const
{
    std::vector<std::pair<QString, int>> counts;
    for (const SendOutcome &o : outcomes) {
        const QString state = show::statusText(o.status);
        auto it = std::find_if(
            counts.begin(), counts.end(), [&](const auto &c) { return c.first == state; });
        // Counts each status text in the order it first appears; outcomes with texts A, B, A give
        // two parts, A's count of 2 first.
        if (it == counts.end())
            counts.push_back({state, 1});
        else
            ++it->second;
    }
    QStringList parts;
    for (const auto &[state, n] : counts)
        parts << QStringLiteral("%1 %2").arg(n).arg(state);
    return parts.isEmpty() ? QStringLiteral("no cabinet of the show answers") : parts.join(", ");
}

bool failedOutcome(const SendOutcome &o)
{
    // Verified, Unchanged and NothingToSend count as success; every other status fails and gets
    // its own warning in the log.
    return o.status != SendOutcome::Verified && o.status != SendOutcome::Unchanged
        && o.status != SendOutcome::NothingToSend;
}

bool ShowSendReport::failed() const
{
    return std::any_of(outcomes.begin(), outcomes.end(), failedOutcome);
}

QString outcomeText(const SendOutcome &o)
{
    QString text
        = QStringLiteral("%1/%2: %3").arg(o.line).arg(o.id).arg(show::statusText(o.status));
    QStringList fields;
    for (const show::Difference &d : o.differences)
        fields << (d.label.isEmpty() ? d.field : d.label);
    if (!fields.isEmpty())
        text += QStringLiteral(": ") + fields.join(QStringLiteral(", "));
    if (!o.reason.isEmpty())
        text += QStringLiteral(" (%1)").arg(o.reason);
    return text;
}

namespace {

// What a send verified: the cabinets that hold the show's settings now, their groups' stored
// settings and their own as the show gives them, taken by the centre.
void takeVerified(ControlCentre &centre, const show::ShowDocument &doc,
    const std::vector<show::SendOutcome> &outcomes)
{
    for (const show::SendOutcome &o : outcomes) {
        const show::ShowCabinet *c = doc.find(o.line, o.id);
        if (!c
            || (o.status != show::SendOutcome::Verified
                && o.status != show::SendOutcome::Unchanged))
            continue;
        // A group number of 0 or less means no group, so no group settings are taken.
        const show::ShowGroup *group = c->group > 0 ? doc.group(c->line, c->group) : nullptr;
        if (group)
            centre.takeVerifiedGroupSettings(c->line, c->group, group->settings);
        // The cabinet's own settings in the show win; otherwise it keeps its group's, and with
        // neither nothing is kept.
        if (const protocol::PresetParameter *own = c->settings ? &*c->settings
                : group                                        ? &group->settings
                                                               : nullptr)
            centre.keepCabinetSettings(c->line, c->id, *own);
    }
}

} // namespace

ShowSend::ShowSend(ControlCentre &centre)
    : m_centre(centre)
    , m_port(centre.link())
    , m_engine(m_port)
{
    connect(&m_engine, &show::ShowEngine::cabinetDone, this, [this](int line, int id) {
        if (m_request.progress)
            m_request.progress(line, id);
    });
    connect(&m_engine, &show::ShowEngine::finished, this, &ShowSend::finished);
    connect(&centre.link(), &ControlCentreLink::linkDown, &m_engine, &show::ShowEngine::linkDown);
}

ShowSend::~ShowSend()
{
    // If the object is destroyed mid-send, it still gives back its reader turn and its polling
    // hold.
    if (m_turn)
        m_centre.reader().endTurn(m_turn);
    if (std::exchange(m_holding, false))
        m_centre.holdPolling(false);
}

bool ShowSend::start(ShowSendRequest request, QString *why)
{
    const auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (!m_centre.connected())
        return refuse(QStringLiteral("the program is not connected to the control centre"));
    if (busy())
        return refuse(QStringLiteral("a show send or read is under way"));
    // No targets given means every cabinet in the show.
    if (request.targets.empty())
        for (const show::ShowCabinet &c : request.show.cabinets)
            request.targets.push_back({c.line, c.id, c.group});
    m_request = std::move(request);
    // Polling is held from here until finished(); m_holding makes sure the hold is released only
    // once.
    m_centre.holdPolling(true);
    m_holding = true;
    // run() is called through the reader's queue rather than at once.
    m_turn = m_centre.reader().queueTurn([this] { run(); });
    return true;
}

void ShowSend::run()
{
    m_present.clear();
    const PanelModel &panel = m_centre.panel();
    for (int line = 1; line <= show::kLines; ++line)
        for (int id = 0; id < PanelModel::kSlots; ++id)
            if (panel.answers(line, id))
                m_present.push_back({line, id, panel.device(line, id).group});
    m_engine.send(m_request.show, m_present, m_request.targets);
}

void ShowSend::finished()
{
    if (std::exchange(m_holding, false))
        m_centre.holdPolling(false);
    // exchange clears m_turn, so the destructor does not end the same turn twice.
    m_centre.reader().endTurn(std::exchange(m_turn, nullptr));
    const ShowSendReport report {m_request.name, m_request.who, m_engine.outcomes()};
    // Frames went to a cabinet: the installation is no longer what the open show or the
    // panel file holds.
    const bool changed
        = std::any_of(report.outcomes.begin(), report.outcomes.end(), [this](const SendOutcome &o) {
              const bool present = std::any_of(m_present.begin(), m_present.end(),
                  [&](const show::CabinetRef &p) { return p.line == o.line && p.id == o.id; });
              // A NoAnswer counts as a change only for a cabinet listed as present at run(), since
              // frames went to it; from an absent cabinet it does not.
              return o.status == SendOutcome::Verified || o.status == SendOutcome::Differs
                  || o.status == SendOutcome::NotVerified
                  || (o.status == SendOutcome::NoAnswer && present);
          });
    if (changed)
        m_centre.markEdited();
    takeVerified(m_centre, m_request.show, report.outcomes);
    log(report);
    // done is moved out and m_request reset before the call, so a send started from done begins
    // with an empty request.
    const auto done = std::move(m_request.done);
    m_request = {};
    if (done)
        done(report);
}

void ShowSend::log(const ShowSendReport &report)
{
    // An empty who logs the send as a file event; a name logs it as remote and prefixes every line
    // with that name.
    const events::Kind kind = report.who.isEmpty() ? events::Kind::File : events::Kind::Remote;
    const QString who = report.who.isEmpty() ? QString() : report.who + QStringLiteral(": ");
    events::EventWatcher &watcher = m_centre.watcher();
    watcher.note(kind, report.failed() ? events::Severity::Warning : events::Severity::Info,
        QStringLiteral("%1show %2 sent: %3").arg(who, report.show, report.summary()));
    for (const SendOutcome &o : report.outcomes)
        if (failedOutcome(o))
            watcher.note(kind, events::Severity::Warning,
                QStringLiteral("%1show %2: %3").arg(who, report.show, outcomeText(o)), o.line,
                o.id);
}

ShowSend &ControlCentre::showSend()
{
    // The ShowSend is created on first use and reused after that.
    if (!m_showSend)
        m_showSend = std::make_unique<ShowSend>(*this);
    return *m_showSend;
}

bool ControlCentre::sendShow(ShowSendRequest request, QString *why)
{
    return showSend().start(std::move(request), why);
}

} // namespace centre
