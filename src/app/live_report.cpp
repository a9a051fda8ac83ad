/*
 * Builds an installation report covering every centre of a site. gather stores the hours and the
 * callback and starts SiteReads over each centre's present cabinets. When the reads finish,
 * readDone makes one report per centre with reportOf and merges them. It stamps the show name and
 * the time, adds the event file's alarms when hours is positive, and calls the callback once.
 * reportOf captures each centre's stored settings, lays what the cabinets answered over them, and
 * re-compares the show against fresh readings when both exist.
 */
#include "live_report.h"

#include "centre/control_centre.h"
#include "centre/site.h"
#include "events/event_file.h"
#include "show/show_comparison.h"
#include "show_files.h"

#include <algorithm>

LiveReport::LiveReport(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_reads(parts.site)
{
    connect(&m_reads, &SiteReads::finished, this, &LiveReport::readDone);
}

bool LiveReport::busy() const
{
    return m_reads.busy();
}

void LiveReport::gather(int hours, Done done)
{
    // A new gather replaces the hours and the callback, so only the latest request receives the
    // report.
    m_hours = hours;
    m_done = std::move(done);
    // A reading under way ends with the new request.
    m_reads.start([](centre::ControlCentre &centre) {
        std::vector<show::CabinetRef> present;
        for (const auto &[line, id] : centre.presentCabinets())
            present.push_back({line, id, centre.panel().device(line, id).group});
        return present;
    });
}

void LiveReport::readDone()
{
    // With no callback there is no request waiting, so a finished read is ignored.
    if (!m_done)
        return;
    std::vector<std::pair<QString, report::InstallationReport>> centres;
    QStringList names;
    for (int i = 0; i < m_parts.site.count(); ++i) {
        names << m_parts.site.name(i);
        centre::ControlCentre &centre = m_parts.site.centre(i);
        // readings gives null for a centre without any; that centre's report is then built from an
        // empty list.
        const std::vector<show::CabinetReading> *read = m_reads.readings(centre);
        centres.emplace_back(m_parts.site.name(i),
            reportOf(
                centre, m_parts.site.name(i), read ? *read : std::vector<show::CabinetReading> {}));
    }
    report::InstallationReport r = report::reportOfSite(std::move(centres));
    r.showName = m_parts.shows.name();
    r.date = QDateTime::currentDateTime();
    // Zero or negative hours leave eventHours and alarms as the merged report had them.
    if (m_hours > 0) {
        r.eventHours = m_hours;
        r.alarms
            = report::alarmsSince(events::readEventFile(m_parts.eventFile), r.date, m_hours, names);
    }
    // exchange empties m_done before the call, so a second readDone, or a gather started from
    // inside the callback, cannot reuse this callback.
    std::exchange(m_done, nullptr)(std::move(r));
}

namespace {

// Answered since the link came up and not judged absent since.
bool answering(const PanelDevice &d)
{
    return d.online && !d.missed;
}

// `doc` with what each answering cabinet said of itself (its name, version, group and mute),
// whether or not the panel lays it out.
show::ShowDocument withAnswers(show::ShowDocument doc, const centre::ControlCentre &centre)
{
    for (const auto &[line, id] : centre.presentCabinets()) {
        const PanelDevice &d = centre.panel().device(line, id);
        // Silent cabinets keep what the document had, and ids at or beyond kPositions have no
        // place in it.
        if (!answering(d) || id >= show::kPositions)
            continue;
        show::ShowCabinet &c = doc.cabinet(line, id);
        c.name = QString::fromStdString(d.name).trimmed();
        c.version = QString::fromStdString(d.version).trimmed();
        c.group = d.group;
        c.mute = d.audioOn;
    }
    return doc;
}

} // namespace

report::InstallationReport LiveReport::reportOf(centre::ControlCentre &centre, const QString &name,
    const std::vector<show::CabinetReading> &readings) const
{
    // Copies of the stored settings take what the cabinets answered.
    protocol::GroupSnapshots groups = centre.groupSettings().snapshots;
    factory::FactorySnapshots factory = centre.factorySettings().snapshots;
    show::ShowSession captured;
    captured.capture(centre.panelImage(), {groups, factory}, centre.panel().texts());
    if (centre.connected())
        captured.adopt(withAnswers(captured.document(), centre), {});
    if (!readings.empty())
        captured.takeReadings(readings, {groups, factory});
    report::InstallationReport r;
    if (centre.connected()) {
        report::LiveCabinets live;
        const PanelModel &model = centre.panel();
        for (const show::ShowCabinet &c : captured.document().cabinets) {
            const PanelDevice &d = model.device(c.line, c.id);
            // Each entry holds the temperature, whether the cabinet is answering, and whether it
            // reported a nonzero badRom.
            live[{c.line, c.id}] = {d.temperature, answering(d), d.badRom != 0};
        }
        r = report::reportOfInstallation(captured.document(), live, centre.address());
        // What no answer told is not known: a laid-out cabinet that is silent keeps its name.
        for (report::CabinetEntry &c : r.cabinets)
            if (!answering(model.device(c.line, c.id))) {
                c.model.clear();
                c.firmware.clear();
                c.mute.reset();
            }
    } else {
        // Offline, the report comes from the captured show alone.
        r = report::reportOfShow(captured.document());
    }
    const show::ShowComparison *compared = m_parts.comparison ? m_parts.comparison(name) : nullptr;
    // With no comparison, or one without rows, the report goes out without differences.
    if (!compared || compared->rows().empty())
        return r;
    // Without fresh readings, the stored comparison is reported as it is, with its own time.
    if (readings.empty()) {
        r.differences = report::differenceLines(*compared);
        r.comparedAt << report::comparedText(compared->time(), false);
        return r;
    }
    // Compared again with what the cabinets answered now, so that whatever was sent since the
    // comparison (a mute, an edit) shows.
    std::vector<show::PresentCabinet> present;
    std::vector<show::CabinetRef> refs;
    for (const auto &[line, id] : centre.presentCabinets()) {
        const PanelDevice &d = centre.panel().device(line, id);
        present.push_back({line, id, d.group, QString::fromStdString(d.name).trimmed()});
        refs.push_back({line, id, d.group});
    }
    // A new comparison of the same show against the present cabinets and the fresh readings,
    // stamped with the current time.
    show::ShowComparison again;
    again.setShow(compared->show());
    again.setPresent(present);
    again.takeComparison(show::ShowEngine::comparisonOf(compared->show(), refs, readings, false));
    again.takeGroups(readings);
    r.differences = report::differenceLines(again);
    r.comparedAt << report::comparedText(QDateTime::currentDateTime(), true);
    return r;
}
