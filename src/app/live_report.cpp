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
    if (!m_done)
        return;
    std::vector<std::pair<QString, report::InstallationReport>> centres;
    for (int i = 0; i < m_parts.site.count(); ++i) {
        centre::ControlCentre &centre = m_parts.site.centre(i);
        const std::vector<show::CabinetReading> *read = m_reads.readings(centre);
        centres.emplace_back(m_parts.site.name(i),
            reportOf(
                centre, m_parts.site.name(i), read ? *read : std::vector<show::CabinetReading> {}));
    }
    report::InstallationReport r = report::reportOfSite(std::move(centres));
    r.showName = m_parts.shows.name();
    r.date = QDateTime::currentDateTime();
    if (m_hours > 0) {
        r.eventHours = m_hours;
        r.alarms = report::alarmsSince(events::readEventFile(m_parts.eventFile), r.date, m_hours);
    }
    std::exchange(m_done, nullptr)(std::move(r));
}

report::InstallationReport LiveReport::reportOf(centre::ControlCentre &centre, const QString &name,
    const std::vector<show::CabinetReading> &readings) const
{
    // Copies of the stored settings take what the cabinets answered.
    protocol::GroupSnapshots groups = centre.groupSettings().snapshots;
    factory::FactorySnapshots factory = centre.factorySettings().snapshots;
    show::ShowSession captured;
    captured.capture(centre.panelImage(), {groups, factory}, centre.panel().texts());
    if (!readings.empty())
        captured.takeReadings(readings, {groups, factory});
    report::InstallationReport r;
    if (centre.connected()) {
        report::LiveCabinets live;
        const PanelModel &model = centre.panel();
        for (const show::ShowCabinet &c : captured.document().cabinets) {
            const PanelDevice &d = model.device(c.line, c.id);
            live[{c.line, c.id}] = {d.temperature, d.online && !d.missed, d.badRom != 0};
        }
        r = report::reportOfInstallation(captured.document(), live, centre.address());
    } else {
        r = report::reportOfShow(captured.document());
    }
    if (const show::ShowComparison *c = m_parts.comparison ? m_parts.comparison(name) : nullptr;
        c && !c->rows().empty())
        r.differences = report::differenceLines(*c);
    return r;
}
