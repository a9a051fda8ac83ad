// report: the installation report as a PDF, from the installation or from a show file alone.
#include "cli_session.h"
#include "events/event_file.h"
#include "report/report_pages.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace cli {

namespace {

// The installation log the program keeps.
QString programEventLog()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Colonnade/Colonnade/events.jsonl");
}

// The cabinets' state that only the installation knows: online, temperature and bad ROM.
report::LiveCabinets liveState(Link &link, const Cabinets &present, int quietMs, int timeoutMs)
{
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
    Session s;
    if (const int r = s.open(c, o, false); r >= 0)
        return r;
    const report::LiveCabinets live = liveState(s.link, s.present, o.quietMs, o.timeoutMs);
    std::optional<QStringList> differences;
    if (show) {
        runToEnd(s.engine, [&] { s.engine.compare(*show, refsOf(s.present)); });
        show::ShowComparison result;
        result.setShow(*show);
        result.setPresent(presentOf(s.present));
        result.takeComparison(s.engine.comparison());
        result.takeGroups(s.engine.readings());
        differences = report::differenceLines(result);
    }
    if (const int lost = s.lost(c); lost >= 0)
        return lost;
    show::ShowDocument read;
    if (const int result = readInstallation(c, s, {}, read); result != ExitOk)
        return result;
    r = report::reportOfInstallation(read, live, s.endpoint.text());
    r.differences = differences;
    return ExitOk;
}

} // namespace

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
                              "period. Made from a show file alone, the live-only columns show "
                              "\"-\". The file is replaced whole, or left as it was.",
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
    if (!c.intOption("events", 1, 24 * 366, hours))
        return ExitUsage;
    const bool live = c.parser.isSet("connect");
    const QString showPath = c.parser.value("show");
    if (!live && showPath.isEmpty()) {
        c.fail("give --connect HOST, --show file.LShow or both");
        return ExitUsage;
    }
    show::ShowDocument show;
    if (!showPath.isEmpty() && !readShow(c, showPath, show))
        return ExitUsage;

    report::InstallationReport r;
    if (!live)
        r = report::reportOfShow(show);
    else if (const int result = readLive(c, o, showPath.isEmpty() ? nullptr : &show, r);
             result != ExitOk)
        return result;
    r.showName = showPath.isEmpty() ? QString() : QFileInfo(showPath).fileName();
    r.operatorName = c.parser.value("operator");
    r.date = QDateTime::currentDateTime();
    if (hours > 0) {
        const QString log
            = c.parser.isSet("event-log") ? c.parser.value("event-log") : programEventLog();
        r.eventHours = hours;
        r.alarms = report::alarmsSince(events::readEventFile(log), r.date, hours);
    }

    QString why;
    if (!report::writeReport(out, r, *paper, &why)) {
        c.fail(QStringLiteral("cannot write %1: %2; %3")
                   .arg(out, why,
                       QFileInfo::exists(out) ? "the earlier report is unchanged"
                                              : "nothing was written"));
        return ExitFailed;
    }
    const int pages = report::ReportPages(r, *paper).pageCount();
    if (c.json()) {
        c.printJson(QJsonDocument(QJsonObject {{"file", out}, {"pages", pages},
            {"cabinets", int(r.cabinets.size())}, {"settings", int(r.settings.size())}}));
    } else {
        c.out << "Wrote " << out << ": " << pages << " pages, " << r.cabinets.size()
              << " cabinets\n";
        c.out.flush();
    }
    return ExitOk;
}

} // namespace cli
