#include "live_report.h"

#include "centre/control_centre.h"
#include "events/event_file.h"
#include "show/show_comparison.h"
#include "show_files.h"

LiveReport::LiveReport(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_port(parts.centre.link())
    , m_engine(m_port)
{
    connect(&m_engine, &show::ShowEngine::finished, this, [this] { finish(m_engine.readings()); });
    // A lost link ends the reading at once: the report is made of what answered.
    connect(
        &parts.centre.link(), &ControlCentreLink::linkDown, &m_engine, &show::ShowEngine::linkDown);
}

void LiveReport::gather(int hours, Done done)
{
    m_hours = hours;
    m_done = std::move(done);
    if (m_engine.busy())
        return; // the reading under way ends with the new request
    const centre::ControlCentre &centre = m_parts.centre;
    if (!centre.connected()) {
        finish({});
        return;
    }
    std::vector<show::CabinetRef> present;
    for (const auto &[line, id] : centre.presentCabinets())
        present.push_back({line, id, centre.panel().device(line, id).group});
    m_engine.read(present);
}

void LiveReport::finish(const std::vector<show::CabinetReading> &readings)
{
    centre::ControlCentre &centre = m_parts.centre;
    // Copies of the stored settings take what the cabinets answered.
    protocol::GroupSnapshots groups = centre.groupSettings().snapshots;
    factory::FactorySnapshots factory = m_parts.factory;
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
    r.showName = m_parts.shows.name();
    if (!m_parts.comparison.rows().empty())
        r.differences = report::differenceLines(m_parts.comparison);
    r.date = QDateTime::currentDateTime();
    if (m_hours > 0) {
        r.eventHours = m_hours;
        r.alarms = report::alarmsSince(events::readEventFile(m_parts.eventFile), r.date, m_hours);
    }
    if (m_done)
        m_done(std::move(r));
}
