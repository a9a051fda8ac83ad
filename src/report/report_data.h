#pragma once

#include "events/event.h"
#include "protocol/group_letter.h"
#include "protocol/snapshot.h"
#include "show/show_comparison.h"
#include "show/show_document.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <utility>
#include <vector>

// The installation report: what is on site and how it is set, as one printable document.
namespace report {

// One cabinet's row. The live-only fields are empty in a report made from a show file alone.
struct CabinetEntry
{
    int line = 1, id = 0;
    QString name, model, firmware; // model: the version text the panel shows
    int group = 0; // 0 none, 1..15
    std::optional<int> mute; // 1 sound on; none when no answer told it
    std::optional<int> temperatureC;
    std::optional<bool> online, badRom;
    QString centre; // the control centre's name in a report of several; empty otherwise
};

// The settings of one group of a line, or of one cabinet without a group (`id` >= 0), fitted
// as they would be sent.
struct SettingsEntry
{
    int line = 1, group = 0, id = -1;
    protocol::PresetParameter settings;
    std::vector<int> members; // IDs of the line's cabinets that take these settings
    QString centre; // as in CabinetEntry
};

struct InstallationReport
{
    QString showName; // the show file's name; empty when none
    // The control centre's address; empty offline. Of a site: one line per centre, its name and
    // address ("Delay 1 127.0.0.3:5000", "Delay 1 offline").
    QString centre;
    QString operatorName;
    QString programVersion;
    QDateTime date;
    std::vector<CabinetEntry> cabinets; // line, then ID order
    std::vector<SettingsEntry> settings; // line, then group order; cabinets without a group last
    // A comparison with the show ran: what differs, one line each (none: it matched).
    std::optional<QStringList> differences;
    // Of a site: the centres not compared while others were; stated apart, never counted among
    // the differences.
    QStringList notCompared;
    // When each comparison ran, one line per centre compared ("Delay 1: 17:51").
    QStringList comparedAt;
    // The alarms of the installation log in the last `eventHours` hours; none asked: no hours.
    std::optional<int> eventHours;
    std::vector<events::Event> alarms;
};

// What a show file says of the installation; the live-only fields stay empty.
InstallationReport reportOfShow(const show::ShowDocument &doc);

// What is known live of one cabinet besides what the show form holds.
struct LiveCabinet
{
    std::optional<int> temperatureC;
    bool online = false;
    bool badRom = false;
};
using LiveCabinets = std::map<std::pair<int, int>, LiveCabinet>; // by (line, id)

// The live installation: `read` holds it in the show form (layout, names, each cabinet's and
// group's settings as read now), `live` the rest; `centre` is the control centre's address. A
// cabinet `live` lacks is shown offline.
InstallationReport reportOfInstallation(
    const show::ShowDocument &read, const LiveCabinets &live, const QString &centre);

// One report of a site from each centre's (name, report): every cabinet and setting marked
// with its centre, the addresses named per centre and the differences found at each centre
// after its name (a centre not compared, while others were, is named as such). A site of one
// centre gives its report as it is.
InstallationReport reportOfSite(std::vector<std::pair<QString, InstallationReport>> centres);
// The centres a report names, in their order; empty for a report of one centre.
QStringList centresOf(const InstallationReport &report);

// What a comparison with the show found to differ, one line each: the cabinets that do not
// hold the show's settings with each difference, and the groups whose cabinets disagree.
QStringList differenceLines(const show::ShowComparison &comparison);
// A comparison's time as the report states it: "17:51", or with `again` "17:55, again while
// this report read the cabinets".
QString comparedText(const QDateTime &time, bool again);

// The firmware number in a version text: its characters 6, 8 and 9.
QString firmwareOf(const QString &version);

// The alarms among `events` from `hours` hours before `now` up to it, oldest first, of the
// control centres `centres` names (the report's, in its order): an event names its centre (in
// any case), or names none when it was logged while the program ran one centre, which is then
// the first. Each alarm returned names its centre as `centres` spells it.
std::vector<events::Event> alarmsSince(const std::vector<events::Event> &events,
    const QDateTime &now, int hours, const QStringList &centres);

using protocol::groupLetter;
// The heading of a settings entry: "Line 1, group A" or "Line 2, cabinet 2/5 (no group)".
QString settingsHeading(const SettingsEntry &entry);

} // namespace report
