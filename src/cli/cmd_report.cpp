// report: the installation report as a PDF, from the installation or from a show file alone.
#include "cli_session.h"
#include "events/event_file.h"
#include "report/report_pages.h"
#include "site.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace cli {

namespace {

// The installation log the program keeps.
QString programEventLog()
{
    // Used when --event-log is not given: a fixed path under the platform's generic data location.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Colonnade/Colonnade/events.jsonl");
}

// The cabinets' state that only the installation knows: online, temperature and bad ROM.
report::LiveCabinets liveState(Link &link, const Cabinets &present, int quietMs, int timeoutMs)
{
    // Builds one entry per enumerated cabinet. Bad ROM comes from the enumeration whatever the
    // online state. Online needs both an answer to the enumeration and a place in the online set,
    // and the temperature is polled with timeoutMs only for online cabinets.
    const std::set<CabinetKey> online = onlineCabinets(link, quietMs);
    report::LiveCabinets out;
    for (const auto &[key, info] : present) {
        report::LiveCabinet &state = out[key];
        state.online = info.answered && online.count(key);
        state.badRom = info.badRom != 0;
        if (state.online)
            state.temperatureC = pollTemperature(link, key, timeoutMs);
    }
    endPolling(link);
    return out;
}

// Reads the installation (and compares it with `show` when given) into the report.
int readLive(
    Context &c, const Options &o, const show::ShowDocument *show, report::InstallationReport &r)
{
    // An open result of zero or more is an exit code to return; the live state is read right after
    // the session opens.
    Session s;
    if (const int r = s.open(c, o, false); r >= 0)
        return r;
    const report::LiveCabinets live = liveState(s.link, s.present, o.quietMs, o.timeoutMs);
    std::optional<QStringList> differences;
    if (show) {
        // runToEnd lets the engine run the comparison to completion. The result then gathers the
        // show, the present cabinets, the comparison and the group readings into difference lines.
        runToEnd(s.engine, [&] { s.engine.compare(*show, refsOf(s.present)); });
        show::ShowComparison result;
        result.setShow(*show);
        result.setPresent(presentOf(s.present));
        result.takeComparison(s.engine.comparison());
        result.takeGroups(s.engine.readings());
        differences = report::differenceLines(result);
    }
    // The time is taken just after the comparison; it is added to the report only when a
    // comparison was made.
    const QDateTime comparedAt = QDateTime::currentDateTime();
    // A lost link is caught here, before the full installation is read.
    if (const int lost = s.lost(c); lost >= 0)
        return lost;
    show::ShowDocument read;
    if (const int result = readInstallation(c, s, {}, read); result != ExitOk)
        return result;
    // The report built from the installation replaces r whole; the differences and their time are
    // attached afterwards.
    r = report::reportOfInstallation(read, live, s.endpoint.text());
    r.differences = differences;
    if (differences)
        r.comparedAt << report::comparedText(comparedAt, false);
    return ExitOk;
}

} // namespace

// Chooses the sources, builds one report per centre, reads each live centre, then merges
// everything into one site report and writes it as a PDF.
int runReport(Context &c)
{
    c.addCommonOptions(true);
    addLinkOptions(c);
    c.parser.addOptions({
        {"show",
            "The show to report on: without --connect the report is made from it alone; with "
            "--connect the cabinets are compared with it and the report lists what differs.",
            "file.LShow"},
        {"events", "Also list the alarms of the installation log of the last HOURS hours.",
            "hours"},
        {"event-log", "The installation log to read the alarms from (default: the program's).",
            "file"},
        {"paper", "A4 (default) or Letter.", "size", "A4"},
        {"operator", "The operator's name for the cover.", "name"},
    });
    if (const int r = c.parse("Writes the installation report as a PDF: a cover (show, control "
                              "centre, date, program version, operator), every cabinet (line, "
                              "position, name, model, firmware, group, mute, temperature, online, "
                              "bad ROM), each line's and group's settings with the response "
                              "curve, the differences from the show and the alarms of the chosen "
                              "period, each alarm after its control centre's name. Made from a "
                              "show file alone, the live-only columns show \"-\". A site: one "
                              "report of every centre, from several --connect NAME=HOST[:PORT] "
                              "or a site show (each centre compared with its own part). The file "
                              "is replaced whole, or left as it was.",
            "out.pdf", "The report to write.");
        r >= 0)
        return r;
    Options o;
    if (!readLinkOptions(c, o))
        return ExitUsage;
    QString out;
    if (!c.onePositional("report file", "report", out))
        return ExitUsage;
    const auto paper = report::paperFromName(c.parser.value("paper"));
    if (!paper) {
        c.fail("--paper is A4 or Letter");
        return ExitUsage;
    }
    int hours = 0;
    // Hours must be in 1..24*366; alarms are added only when hours ends up above 0.
    if (!c.intOption("events", 1, 24 * 366, hours))
        return ExitUsage;
    const bool live = c.parser.isSet("connect");
    const QString showPath = c.parser.value("show");
    if (!live && showPath.isEmpty()) {
        c.fail("give --connect HOST, --show file.LShow or both");
        return ExitUsage;
    }
    // Each centre's part: from the show alone, or read at its centre (compared with its part
    // of the show when one is given).
    std::vector<CentrePart> parts;
    // There are three sources. With --connect and a show, each centre comes with its part of a
    // site show. With --connect alone, centres come with empty shows. With a show alone, centres
    // have names but no addresses.
    if (live && !showPath.isEmpty()) {
        if (!readSiteShow(c, showPath, parts))
            return ExitUsage;
    } else if (live) {
        std::vector<Centre> centres;
        if (!readCentres(c, centres))
            return ExitUsage;
        for (const Centre &centre : centres)
            parts.push_back({centre, {}});
    } else {
        show::SiteShow site;
        QString error;
        if (!show::readSiteFile(showPath, site, &error)) {
            c.fail(error);
            return ExitUsage;
        }
        for (const show::SiteCentre &centre : site.centres)
            parts.push_back({{centre.name, {}}, centre.show});
    }
    const bool withShow = !showPath.isEmpty();
    std::vector<std::pair<QString, report::InstallationReport>> reports;
    // With a show, each centre starts from a report of its part, which stands when no live reading
    // replaces it.
    for (const CentrePart &part : parts)
        reports.emplace_back(part.centre.name,
            withShow ? report::reportOfShow(part.show) : report::InstallationReport {});
    // The report is replaced only on ExitOk, so a centre that fails keeps its starting report.
    const auto readCentre = [&](Context &c, std::size_t i) {
        report::InstallationReport read;
        const int result = readLive(c, o, withShow ? &parts[i].show : nullptr, read);
        if (result == ExitOk)
            reports[i].second = std::move(read);
        return result;
    };
    // Merges every centre's report into one. Alarms are filtered to the centre names. On a failed
    // write, the message says whether an earlier file still exists. The page count comes from
    // laying out the report again.
    const auto write = [&](QJsonObject &json) {
        QStringList names;
        for (const auto &part : reports)
            names << part.first;
        report::InstallationReport r = report::reportOfSite(reports);
        r.showName = withShow ? QFileInfo(showPath).fileName() : QString();
        r.operatorName = c.parser.value("operator");
        r.date = QDateTime::currentDateTime();
        if (hours > 0) {
            const QString log
                = c.parser.isSet("event-log") ? c.parser.value("event-log") : programEventLog();
            r.eventHours = hours;
            r.alarms = report::alarmsSince(events::readEventFile(log), r.date, hours, names);
        }
        QString why;
        if (!report::writeReport(out, r, *paper, &why)) {
            c.fail(QStringLiteral("cannot write %1: %2; %3")
                       .arg(out, why,
                           QFileInfo::exists(out) ? "the earlier report is unchanged"
                                                  : "nothing was written"));
            return int(ExitFailed);
        }
        const int pages = report::ReportPages(r, *paper).pageCount();
        json["file"] = out;
        json["pages"] = pages;
        json["cabinets"] = int(r.cabinets.size());
        json["settings"] = int(r.settings.size());
        if (!c.json()) {
            c.out << "Wrote " << out << ": " << pages << " pages, " << r.cabinets.size()
                  << " cabinets\n";
            c.out.flush();
        }
        return int(ExitOk);
    };
    // A site runs readCentre for each centre and then write once.
    if (parts.size() > 1)
        return forEachCentre(c, centresOf(parts), readCentre, write);
    // One installation: its report, or the reason it could not be read.
    if (live) {
        // With a single centre, its identity is set on the context before it is read.
        if (!parts.empty())
            c.centre = parts.front().centre;
        if (const int result = readCentre(c, 0); result != ExitOk)
            return result;
    }
    QJsonObject json;
    const int result = write(json);
    // JSON is printed only after the file was written.
    if (result == ExitOk && c.json())
        c.printJson(QJsonDocument(json));
    return result;
}

} // namespace cli
