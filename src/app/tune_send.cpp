/*
 * Carries a zone plan to the cabinets in three stages. SiteReads reads the cabinets of each
 * centre's changed zones. readDone builds, per centre, a before and an after show document from
 * those readings. run then hands the after document to the centre's show send. m_pending counts
 * the sends under way plus one hold taken by begin, so end emits finished once, after the last
 * report has come through take. m_lines gathers every failure line. Each centre whose send started
 * records a history step that replays its before or after document through replay.
 */
#include "tune_send.h"

#include "centre/control_centre.h"
#include "centre/show_send.h"
#include "centre/site.h"
#include "history/edit_commands.h"

#include <algorithm>

namespace {

// The cabinets of the zones `plan` changes at centre `index`.
std::vector<show::CabinetRef> planTargets(const zone_tuning::TunePlan &plan, int index)
{
    // Only zones of this centre that have changes contribute. Every id of such a zone becomes a
    // reference on the zone's line and group.
    std::vector<show::CabinetRef> out;
    for (const zone_tuning::ZonePlan &z : plan.zones)
        if (z.key.centre == index && z.changed())
            for (int id : z.ids)
                out.push_back({z.key.line, id, z.key.group});
    return out;
}

// Each cabinet of the centre's changed zones with its settings as read and as planned (what
// it read with the plan's gain, EQ and delay written in); false when none of them answered.
bool planDocuments(const std::vector<show::CabinetReading> &readings, int index,
    const zone_tuning::TunePlan &plan, show::ShowDocument &before, show::ShowDocument &after,
    QStringList &unread, const QString &who)
{
    bool any = false;
    for (const zone_tuning::ZonePlan &z : plan.zones) {
        if (z.key.centre != index || !z.changed())
            continue;
        for (int id : z.ids) {
            const auto read = std::find_if(readings.begin(), readings.end(),
                [&](const show::CabinetReading &r) { return r.line == z.key.line && r.id == id; });
            // A cabinet missing from the readings, or read without settings, gets a line in
            // `unread` and is left out of both documents, so it is neither sent nor restored by
            // undo.
            if (read == readings.end() || !read->settings) {
                unread << QStringLiteral("%1%2/%3: not sent, it did not answer the reading")
                              .arg(who)
                              .arg(z.key.line)
                              .arg(id);
                continue;
            }
            const protocol::PresetParameter &held = *read->settings;
            // The planned settings start as a copy of what was read, so whatever the plan does not
            // write keeps the cabinet's own value.
            protocol::PresetParameter planned = held;
            zone_tuning::writeSettings(z.after, planned);
            const int group = z.key.group;
            // The same steps fill both documents: before from the read settings, after from the
            // planned ones. A group above zero is set on a document only once, from the first
            // cabinet of that group met here.
            for (auto [doc, settings] :
                {std::pair {&before, &held},
                    std::pair {&after, static_cast<const protocol::PresetParameter *>(&planned)}}) {
                show::ShowCabinet &c = doc->cabinet(z.key.line, id);
                c.group = group;
                c.settings = show::keptSettings(*settings, z.key.line, id, group);
                if (group > 0 && !doc->group(z.key.line, group))
                    doc->setGroup(z.key.line, group, *settings);
            }
            any = true;
        }
    }
    return any;
}

} // namespace

TuneSend::TuneSend(centre::Site &site, QObject *parent)
    : QObject(parent)
    , m_site(site)
    , m_reads(site)
{
    connect(&m_reads, &SiteReads::finished, this, &TuneSend::readDone);
}

TuneSend::~TuneSend() = default;

void TuneSend::begin()
{
    m_pending = 1; // held until every centre's send has started
    m_verified = true;
    m_lines.clear();
}

void TuneSend::end()
{
    // The hold taken by begin means a report that arrives while later centres are still being
    // started cannot bring the count to zero early.
    if (--m_pending > 0)
        return;
    emit finished(m_verified && m_lines.isEmpty(),
        m_lines.isEmpty() ? QStringLiteral("verified") : m_lines.join('\n'));
}

void TuneSend::send(const zone_tuning::TunePlan &plan)
{
    // busy covers both a reading in progress and sends still waiting for their reports.
    if (busy()) {
        emit finished(false, QStringLiteral("a send is under way"));
        return;
    }
    // What the cabinets hold first: the plan goes into it, and undo returns to it.
    m_plan = plan;
    m_reading = true;
    // The reader finds the centre's index by identity in the site, because planTargets works by
    // index. A centre not found gets no cabinets, and no factory settings are asked.
    m_reads.start([this](centre::ControlCentre &c) {
        for (int i = 0; i < m_site.count(); ++i)
            if (&m_site.centre(i) == &c)
                return planTargets(m_plan, i);
        return std::vector<show::CabinetRef> {};
    });
}

void TuneSend::readDone()
{
    // Only a reading started by send goes on. The exchange also clears the flag, so busy() can
    // turn false once the sends end.
    if (!std::exchange(m_reading, false))
        return;
    begin();
    for (int i = 0; i < m_site.count(); ++i) {
        centre::ControlCentre &centre = m_site.centre(i);
        // Names are used only on a site of more than one centre, so with a single centre the lines
        // carry no prefix.
        Part part {&centre, m_site.count() > 1 ? m_site.name(i) : QString(), {}, {}};
        const std::vector<show::CabinetReading> *read = m_reads.readings(centre);
        const QString who = part.name.isEmpty() ? QString() : part.name + QStringLiteral(" ");
        // A centre with nothing to change is skipped and adds no line.
        if (planTargets(m_plan, i).empty())
            continue;
        // No readings means this centre was not read in this reading.
        if (!read) {
            m_lines << who + QStringLiteral("not sent: the centre is not connected");
            continue;
        }
        // No history step is recorded for a centre where none of the cabinets answered or whose
        // send could not start.
        if (!planDocuments(*read, i, m_plan, part.before, part.after, m_lines, who)
            || !run(part, part.after))
            continue;
        // Done again, the plan goes once more; undone, what the cabinets held.
        auto *step = new edit::PanelStep(
            QString::fromLatin1(kStepName), [self = QPointer<TuneSend>(this), part](bool again) {
                if (self)
                    self->replay(part, again);
            });
        centre.history().record(step);
    }
    // Releases the hold taken by begin; if no send started, finished is emitted here at once.
    end();
}

void TuneSend::replay(const Part &part, bool again)
{
    // Part holds the centre in a QPointer, so a deleted centre shows up as null here.
    if (busy() || !part.centre) {
        emit finished(false,
            part.centre ? QStringLiteral("a send is under way")
                        : QStringLiteral("the centre is gone"));
        return;
    }
    begin();
    // A refused start has already added its line and cleared m_verified, and end then reports it.
    run(part, again ? part.after : part.before);
    end();
}

void TuneSend::undo()
{
    bool any = false;
    for (int i = 0; i < m_site.count(); ++i) {
        QUndoStack &stack = m_site.centre(i).history().stack();
        // Only a centre whose next undo is a step of this name is undone, through its own history
        // and so through that step's replay.
        if (stack.canUndo() && stack.undoText() == QLatin1String(kStepName)) {
            m_site.centre(i).undo();
            any = true;
        }
    }
    if (!any)
        emit finished(false, QStringLiteral("no tuning to undo"));
}

bool TuneSend::run(const Part &part, const show::ShowDocument &doc)
{
    centre::ShowSendRequest request;
    request.show = doc;
    request.name = QString::fromLatin1(kStepName);
    request.done = [this, part](const centre::ShowSendReport &report) { take(part, report); };
    QString why;
    // Counted before the call, so the report that take handles balances it. A refused start takes
    // the count back.
    ++m_pending;
    if (part.centre->sendShow(std::move(request), &why))
        return true;
    --m_pending;
    m_verified = false;
    m_lines << (part.name.isEmpty() ? QString() : part.name + QStringLiteral(": "))
            + QStringLiteral("not sent: ") + why;
    return false;
}

void TuneSend::take(const Part &part, const centre::ShowSendReport &report)
{
    const QString who = part.name.isEmpty() ? QString() : part.name + QStringLiteral(" ");
    for (const show::SendOutcome &o : report.outcomes) {
        // Only failed outcomes add a line; the others leave m_verified as it is.
        if (!centre::failedOutcome(o))
            continue;
        m_verified = false;
        QString line = who + centre::outcomeText(o);
        for (const show::Difference &d : o.differences)
            line += QStringLiteral("; %1 holds %2, not %3").arg(d.label, d.cabinetText, d.showText);
        m_lines << line;
    }
    // Each report releases the one count that run took for it.
    end();
}
