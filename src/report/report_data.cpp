/*
 * Builds the data of an installation report: from a show document, from a document read off the
 * cabinets together with their live state, and from several centres merged into one. Cabinets are
 * ordered by line and id, group settings by line and group with ungrouped cabinets' own settings
 * after them, and settings go through the stored-settings frame so they read as they would be
 * sent. Small helpers turn versions, headings, comparisons and times into text and pick out recent
 * alarms for the centres named.
 */
#include "report_data.h"
#include "protocol/cabinet_address.h"

#include "colonnade_version.h"

#include <algorithm>

namespace report {

QString firmwareOf(const QString &version)
{
    // Pads to ten characters and keeps those at 6, 8 and 9: "ABCDEF1.23" gives "123", and a
    // shorter version gives spaces that trimmed() drops.
    const QString v = version.leftJustified(10, ' ');
    return (QString(v[6]) + v[8] + v[9]).trimmed();
}

QString settingsHeading(const SettingsEntry &entry)
{
    if (entry.id >= 0)
        return QStringLiteral("Line %1, cabinet %1/%2 (no group)").arg(entry.line).arg(entry.id);
    return QStringLiteral("Line %1, group %2").arg(entry.line).arg(groupLetter(entry.group));
}

namespace {

// Stored settings as they would be sent: every value fitted to what the controls can show.
protocol::PresetParameter fitted(const protocol::PresetParameter &stored, int line, int id)
{
    // The frame gets a default ProcessorSet, the line's byte and the stored group byte.
    protocol::ProcessorSet p;
    return protocol::storedSettingsFrame(
        stored, p, protocol::CabinetAddress::lineByteOf(line), id, stored.groupByte());
}

} // namespace

InstallationReport reportOfShow(const show::ShowDocument &doc)
{
    InstallationReport r;
    r.programVersion = QStringLiteral(COLONNADE_VERSION);
    for (const show::ShowCabinet &c : doc.cabinets)
        r.cabinets.push_back({c.line, c.id, c.name.trimmed(), c.version.trimmed(),
            firmwareOf(c.version), c.group, c.mute, std::nullopt, std::nullopt, std::nullopt, {}});
    // Sorting by (line, id) makes the order independent of the document's listing.
    std::sort(r.cabinets.begin(), r.cabinets.end(), [](const auto &a, const auto &b) {
        return std::pair(a.line, a.id) < std::pair(b.line, b.id);
    });
    for (const show::ShowGroup &g : doc.groups) {
        // An id of -1 marks a group entry, which settingsHeading() names by its group letter.
        SettingsEntry e {g.line, g.group, -1, {}, {}, {}};
        for (const show::ShowCabinet &c : doc.cabinets)
            if (c.line == g.line && c.group == g.group)
                e.members.push_back(c.id);
        // The frame is built for the group's last member in document order, or id 0 for a group
        // without cabinets.
        e.settings = fitted(g.settings, g.line, e.members.empty() ? 0 : e.members.back());
        r.settings.push_back(e);
    }
    std::sort(r.settings.begin(), r.settings.end(), [](const auto &a, const auto &b) {
        return std::pair(a.line, a.group) < std::pair(b.line, b.group);
    });
    // Ungrouped cabinets (group 0) with settings of their own are added after the sort, so they
    // follow every group, in document order.
    for (const show::ShowCabinet &c : doc.cabinets)
        if (c.group == 0 && c.settings)
            r.settings.push_back({c.line, 0, c.id, fitted(*c.settings, c.line, c.id), {c.id}, {}});
    return r;
}

InstallationReport reportOfInstallation(
    const show::ShowDocument &read, const LiveCabinets &live, const QString &centre)
{
    InstallationReport r = reportOfShow(read);
    r.centre = centre;
    for (CabinetEntry &c : r.cabinets) {
        const auto it = live.find({c.line, c.id});
        // A cabinet absent from `live` takes a default-constructed LiveCabinet's values.
        const LiveCabinet state = it != live.end() ? it->second : LiveCabinet {};
        c.temperatureC = state.temperatureC;
        c.online = state.online;
        c.badRom = state.badRom;
    }
    return r;
}

InstallationReport reportOfSite(std::vector<std::pair<QString, InstallationReport>> centres)
{
    // A single centre's report is returned as it is, with no centre names on its entries and its
    // own centre text.
    if (centres.size() == 1)
        return std::move(centres.front().second);
    InstallationReport r;
    r.programVersion = QStringLiteral(COLONNADE_VERSION);
    // A comparison that ran at some centres speaks of the others too: "none" would otherwise
    // cover centres nobody compared.
    const bool compared = std::any_of(centres.begin(), centres.end(),
        [](const auto &c) { return c.second.differences.has_value(); });
    if (compared)
        r.differences.emplace();
    QStringList addresses;
    for (auto &[name, part] : centres) {
        // Each centre adds a line "name address", or "name offline" when its report names no
        // centre; the lines become the merged centre text.
        addresses << name + ' ' + (part.centre.isEmpty() ? QStringLiteral("offline") : part.centre);
        for (CabinetEntry &c : part.cabinets) {
            // Entries are moved out of the parts, which is why `centres` is taken by value, and
            // each is tagged with its centre's name for centresOf().
            c.centre = name;
            r.cabinets.push_back(std::move(c));
        }
        for (SettingsEntry &e : part.settings) {
            e.centre = name;
            r.settings.push_back(std::move(e));
        }
        for (const QString &when : part.comparedAt)
            r.comparedAt << name + QStringLiteral(": ") + when;
        // Differences are prefixed with the centre's name; a centre with none recorded is listed
        // as not compared only when another centre was.
        if (part.differences)
            for (const QString &line : *part.differences)
                *r.differences << name + QStringLiteral(": ") + line;
        else if (compared)
            r.notCompared << name;
    }
    r.centre = addresses.join('\n');
    return r;
}

QStringList centresOf(const InstallationReport &report)
{
    // Names come in first-seen order, cabinets before settings; untagged entries, as in a
    // single-centre report, give an empty list.
    QStringList names;
    for (const CabinetEntry &c : report.cabinets)
        if (!c.centre.isEmpty() && !names.contains(c.centre))
            names << c.centre;
    for (const SettingsEntry &e : report.settings)
        if (!e.centre.isEmpty() && !names.contains(e.centre))
            names << e.centre;
    return names;
}

QStringList differenceLines(const show::ShowComparison &comparison)
{
    QStringList lines;
    // Disagreeing cabinet rows come first, then the groups' disagreements.
    for (const show::CabinetRow &row : comparison.rows())
        if (!row.agrees)
            lines << show::rowText(row);
    lines << show::disagreementTexts(comparison.groups());
    return lines;
}

QString comparedText(const QDateTime &time, bool again)
{
    // A time of 14:05 gives "14:05"; with `again` a note that the comparison ran again is added.
    const QString at = time.toString(QStringLiteral("HH:mm"));
    return again ? at + QStringLiteral(", again while this report read the cabinets") : at;
}

std::vector<events::Event> alarmsSince(const std::vector<events::Event> &events,
    const QDateTime &now, int hours, const QStringList &centres)
{
    // The window runs from `hours` before `now` up to `now`, both ends included: with 24 hours and
    // now at 12:00, an alarm at 12:00 the day before counts.
    const QDateTime from = now.addSecs(-qint64(hours) * 3600);
    std::vector<events::Event> out;
    for (const events::Event &e : events) {
        if (e.severity != events::Severity::Alarm || e.time < from || e.time > now)
            continue;
        const auto centre = std::find_if(centres.begin(), centres.end(), [&](const QString &name) {
            // An event with no centre goes to the first name in `centres`, matched by address so
            // only that entry qualifies; others match without regard to case and take the list's
            // spelling. An empty `centres` keeps nothing.
            return e.centre.isEmpty() ? &name == &centres.front()
                                      : name.compare(e.centre, Qt::CaseInsensitive) == 0;
        });
        if (centre == centres.end())
            continue;
        out.push_back(e);
        out.back().centre = *centre;
    }
    return out;
}

} // namespace report
