#include "tune_send.h"

#include "centre/control_centre.h"
#include "centre/show_send.h"
#include "centre/site.h"
#include "history/edit_commands.h"

namespace {

// Each cabinet of the centre's changed zones with its settings as known and as planned;
// false when the centre does not know what one of them holds.
bool planDocuments(const centre::ControlCentre &centre, int index,
    const zone_tuning::TunePlan &plan, show::ShowDocument &before, show::ShowDocument &after,
    QStringList &unknown)
{
    bool any = false;
    for (const zone_tuning::ZonePlan &z : plan.zones) {
        if (z.key.centre != index || !z.changed())
            continue;
        for (int id : z.ids) {
            const protocol::PresetParameter *held = centre.cabinetSettings(z.key.line, id);
            if (!held) {
                unknown << QStringLiteral("%1/%2: not sent, its settings are not known")
                               .arg(z.key.line)
                               .arg(id);
                continue;
            }
            protocol::PresetParameter planned = *held;
            zone_tuning::writeSettings(z.after, planned);
            const int group = z.key.group;
            before.cabinet(z.key.line, id).group = group;
            before.cabinet(z.key.line, id).settings
                = show::keptSettings(*held, z.key.line, id, group);
            after.cabinet(z.key.line, id).group = group;
            after.cabinet(z.key.line, id).settings
                = show::keptSettings(planned, z.key.line, id, group);
            if (group > 0 && !after.group(z.key.line, group)) {
                before.setGroup(z.key.line, group, *held);
                after.setGroup(z.key.line, group, planned);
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
{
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
    if (--m_pending > 0)
        return;
    emit finished(m_verified && m_lines.isEmpty(),
        m_lines.isEmpty() ? QStringLiteral("verified") : m_lines.join('\n'));
}

void TuneSend::send(const zone_tuning::TunePlan &plan)
{
    if (busy()) {
        emit finished(false, QStringLiteral("a send is under way"));
        return;
    }
    begin();
    for (int i = 0; i < m_site.count(); ++i) {
        Part part {&m_site.centre(i), m_site.count() > 1 ? m_site.name(i) : QString(), {}, {}};
        if (!planDocuments(m_site.centre(i), i, plan, part.before, part.after, m_lines))
            continue;
        if (!run(part, part.after))
            continue;
        // Done again, the plan goes once more; undone, what the cabinets held.
        auto *step = new edit::PanelStep(
            QString::fromLatin1(kStepName), [self = QPointer<TuneSend>(this), part](bool again) {
                if (self)
                    self->replay(part, again);
            });
        m_site.centre(i).history().record(step);
    }
    end();
}

void TuneSend::replay(const Part &part, bool again)
{
    if (busy() || !part.centre) {
        emit finished(false, QStringLiteral("a send is under way"));
        return;
    }
    begin();
    run(part, again ? part.after : part.before);
    end();
}

void TuneSend::undo()
{
    bool any = false;
    for (int i = 0; i < m_site.count(); ++i) {
        QUndoStack &stack = m_site.centre(i).history().stack();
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
        if (!centre::failedOutcome(o))
            continue;
        m_verified = false;
        QString line = who + centre::outcomeText(o);
        for (const show::Difference &d : o.differences)
            line += QStringLiteral("; %1 holds %2, not %3").arg(d.label, d.cabinetText, d.showText);
        m_lines << line;
    }
    end();
}
