#pragma once

#include "report/report_data.h"
#include "show/show_engine.h"

#include <QObject>

#include <functional>

class ShowFiles;
namespace centre {
class ControlCentre;
}
namespace factory {
class FactorySnapshots;
}
namespace show {
class ShowComparison;
}

// The installation report of the program, from the control centre's models: the panel's
// layout, every group's and cabinet's settings, each cabinet's state, the open show's name,
// what the last comparison with a show found to differ, and the alarms of the installation
// log. While connected, every cabinet that answers is read first, as "Save Show..." reads
// them, so the report holds what the cabinets hold; the stored settings are left as they are.
class LiveReport : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        centre::ControlCentre &centre;
        const factory::FactorySnapshots &factory; // the factory settings kept per cabinet
        ShowFiles &shows;
        // The last comparison with a show; none ran while it holds no rows.
        const show::ShowComparison &comparison;
        QString eventFile; // the installation log
    };
    explicit LiveReport(Parts parts, QObject *parent = nullptr);

    using Done = std::function<void(report::InstallationReport)>;
    // Gathers the report with the alarms of the last `hours` hours (0: none) and hands it to
    // `done`, at once while offline, after the cabinets answered while connected. A gathering
    // still running is given up for the new one.
    void gather(int hours, Done done);
    bool busy() const { return m_engine.busy(); }

private:
    void finish(const std::vector<show::CabinetReading> &readings);

    Parts m_parts;
    show::LinkPort m_port;
    show::ShowEngine m_engine;
    int m_hours = 0;
    Done m_done;
};
