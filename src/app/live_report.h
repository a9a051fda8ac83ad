#pragma once

#include "report/report_data.h"
#include "show/show_engine.h"
#include "site_reads.h"

#include <QObject>

#include <functional>

class ShowFiles;
namespace centre {
class ControlCentre;
class Site;
} // namespace centre
namespace show {
class ShowComparison;
}

// The installation report of the program, from the control centres' models: each centre's
// layout, every group's and cabinet's settings, each cabinet's state, the open show's name,
// what the last comparison with a show found to differ, and the alarms of the installation
// log; grouped by centre when the site has more than one. While a centre is connected, every
// cabinet of it that answers is read first, as "Save Show..." reads them, so the report holds
// what the cabinets hold; the stored settings are left as they are.
class LiveReport : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        centre::Site &site;
        ShowFiles &shows;
        // The last comparison with a show at the centre named so; nullptr when none ran.
        std::function<const show::ShowComparison *(const QString &centre)> comparison;
        QString eventFile; // the installation log
    };
    explicit LiveReport(Parts parts, QObject *parent = nullptr);

    using Done = std::function<void(report::InstallationReport)>;
    // Gathers the report with the alarms of the last `hours` hours (0: none) and hands it to
    // `done`, at once while offline, after the cabinets answered while connected. A gathering
    // still running is given up for the new one.
    void gather(int hours, Done done);
    bool busy() const;
    // The reading of the cabinets, to follow and cancel.
    show::ReadProgress &reads() { return m_reads; }

private:
    void readDone();
    report::InstallationReport reportOf(centre::ControlCentre &centre, const QString &name,
        const std::vector<show::CabinetReading> &readings) const;

    Parts m_parts;
    SiteReads m_reads;
    int m_hours = 0;
    Done m_done;
};
