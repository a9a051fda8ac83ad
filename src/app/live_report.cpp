#include "live_report.h"

#include "events/event_file.h"
#include "factory/factory_line_array.h"
#include "link/link.h"
#include "panel/line_array_panel.h"
#include "show/show_comparison.h"
#include "show_files.h"

LiveReport::LiveReport(Parts parts, QObject *parent)
    : QObject(parent)
    , m_parts(parts)
    , m_port(parts.link)
    , m_engine(m_port)
{
    connect(&m_engine, &show::ShowEngine::finished, this, [this] { finish(m_engine.readings()); });
}

void LiveReport::gather(int hours, Done done)
{
    m_hours = hours;
    m_done = std::move(done);
    if (m_engine.busy())
        return; // the reading under way ends with the new request
    if (!m_parts.link.isConnected()) {
        finish({});
        return;
    }
    std::vector<show::CabinetRef> present;
    const PanelModel &model = m_parts.panel.model();
    for (int line = 1; line <= 4; ++line)
        for (int id = 0; id < PanelModel::kMaxDevices; ++id)
            if (model.answers(line, id))
                present.push_back({line, id, model.device(line, id).group});
    m_engine.read(present);
}

void LiveReport::finish(const std::vector<show::CabinetReading> &readings)
{
    TLineArrySonForm &panel = m_parts.panel;
    // Copies of the stored settings take what the cabinets answered.
    protocol::GroupSnapshots groups = panel.editor().snapshots;
    factory::FactorySnapshots factory = panel.factoryWindow()->model().snapshots;
    show::ShowSession captured;
    captured.capture(panel.panelImage(), {groups, factory}, panel.model().texts());
    if (!readings.empty())
        captured.takeReadings(readings, {groups, factory});
    report::InstallationReport r;
    if (m_parts.link.isConnected()) {
        report::LiveCabinets live;
        const PanelModel &model = panel.model();
        for (const show::ShowCabinet &c : captured.document().cabinets) {
            const PanelDevice &d = model.device(c.line, c.id);
            live[{c.line, c.id}] = {d.temperature, d.online && !d.missed, d.badRom != 0};
        }
        QTcpSocket *socket = m_parts.link.socket();
        r = report::reportOfInstallation(captured.document(), live,
            QStringLiteral("%1:%2").arg(socket->peerName()).arg(socket->peerPort()));
    } else {
        r = report::reportOfShow(captured.document());
    }
    r.showName = m_parts.shows.session().name();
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
