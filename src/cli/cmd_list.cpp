/*
 * Implements the list command, which reports each cabinet of one or more control centres as a row
 * of text or as JSON. runList reads the options and builds the list of centres. It pairs each
 * centre with the cabinets it is expected to hold, taken from --expect or from each part of a
 * --show file. forEachCentre then calls listCentre once per centre. listCentre enumerates the
 * cabinets, adds the expected ones, runs an online check, polls each present cabinet's temperature
 * and hands a CabinetState per cabinet to the table or JSON output. The exit code is ExitFailed
 * unless every cabinet is present and gave a temperature.
 */
#include "command.h"
#include "installation.h"
#include "site.h"

#include <QJsonArray>

#include <set>

namespace cli {

using namespace protocol;

namespace {

// One row of the listing: the enumerated info plus the results of the online check and the
// temperature poll; when present is false, mute and temperature are printed as unknown.
struct CabinetState
{
    CabinetInfo info;
    bool present = false; // answered the online check
    std::optional<int> temperatureC; // from the status reply
};

// A negative width in QString::arg left-aligns and pads, so a row lines up under the header when
// its values fit their columns; rows follow the order of states, which is the iteration order of
// the Cabinets map.
void printTable(Context &c, const std::vector<CabinetState> &states)
{
    c.out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                 .arg("CABINET", -7)
                 .arg("NAME", -17)
                 .arg("VERSION", -10)
                 .arg("FIRMWARE", -8)
                 .arg("GROUP", -5)
                 .arg("MUTE", -8)
                 .arg("BAD ROM", -7)
                 .arg("TEMP", -6)
                 .arg("STATE");
    for (const CabinetState &s : states) {
        const CabinetInfo &i = s.info;
        // Mute reads "-" for an absent cabinet, "muted" when mute is 0 and "sound on" for any
        // other value; temperature is whole degrees Celsius, or "-" when the poll gave none.
        c.out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                     .arg(addressText(i.line, i.id), -7)
                     .arg(i.name, -17)
                     .arg(i.versionText.isEmpty() ? "-" : i.versionText, -10)
                     .arg(i.firmwareNumber.isEmpty() ? "-" : i.firmwareNumber, -8)
                     .arg(groupLetter(i.group), -5)
                     .arg(!s.present       ? "-"
                             : i.mute == 0 ? "muted"
                                           : "sound on",
                         -8)
                     .arg(i.badRom ? "yes" : "no", -7)
                     .arg(s.temperatureC ? QString::number(*s.temperatureC) + " \u00b0C" : "-", -6)
                     .arg(s.present ? "present" : "absent");
    }
    c.out.flush();
}

// Lists the cabinets of the one installation the link reaches.
int listCentre(Context &c, int quietMs, const Cabinets &expected)
{
    Link link;
    // A result of zero or more is an exit code to return at once; a negative result means the link
    // is open.
    if (const int r = c.openLink(link); r >= 0)
        return r;
    Cabinets cabinets = enumerate(link, quietMs);
    // Cabinets named by --expect get a row even when they did not answer the enumeration; the help
    // text says these are listed as absent.
    addExpected(cabinets, expected);
    const std::set<CabinetKey> online = onlineCabinets(link, quietMs);
    std::vector<CabinetState> states;
    bool allPresent = true;
    for (const auto &[key, info] : cabinets) {
        CabinetState s {info, false, std::nullopt};
        // Present needs both an answer during the enumeration and a place in the later online set;
        // a cabinet that answered only one of the two is absent.
        s.present = info.answered && online.count(key);
        if (s.present)
            s.temperatureC = pollTemperature(link, key, 2000);
        // A single absent cabinet, or a present one without a temperature, makes the exit
        // ExitFailed; for example, three cabinets where one temperature poll times out give
        // ExitFailed.
        allPresent = allPresent && s.present && s.temperatureC;
        states.push_back(s);
    }
    endPolling(link);
    // The link is checked after all the polls; when it was lost, nothing is printed and ExitLink
    // is returned.
    if (!link.isConnected()) {
        c.fail(QStringLiteral("the link was lost: %1").arg(link.lostReason()));
        return ExitLink;
    }
    link.finish();

    if (c.json()) {
        QJsonArray array;
        for (const CabinetState &s : states) {
            QJsonObject o = cabinetJson(s.info);
            o["temperatureC"] = s.temperatureC ? QJsonValue(*s.temperatureC) : QJsonValue();
            o["present"] = s.present;
            if (!s.present)
                o["mute"] = QJsonValue(); // what an absent cabinet does is unknown
            array.append(o);
        }
        c.printJson(QJsonDocument(QJsonObject {{"cabinets", array}}));
    } else {
        printTable(c, states);
    }
    // With no cabinets at all, allPresent stays true and the exit is ExitOk.
    return allPresent ? ExitOk : ExitFailed;
}

} // namespace

int runList(Context &c)
{
    c.addCommonOptions(true);
    c.parser.addOption({"expect",
        "A panel file (.LPan, e.g. installation.LPan of a backup) with the cabinets that should "
        "be there; those that do not answer are listed as absent.",
        "file.LPan"});
    c.parser.addOption({"show",
        "A show file (.LShow): its control centres at the addresses it holds (or those "
        "--connect gives, as diff takes them), each expecting the cabinets of its part as "
        "--expect does.",
        "file.LShow"});
    c.parser.addOption({"quiet-ms",
        "Quiet period that ends the gathering of replies (default 500).", "ms", "500"});
    // parse returns an exit code of zero or more when the command must stop, for example after an
    // error; a negative value means carry on.
    if (const int r = c.parse("Enumerates the cabinets, checks which are online and polls each "
                              "once: line/ID, name, version (the text the panel shows), "
                              "firmware number, group, mute, bad ROM, temperature, present or "
                              "absent; mute and temperature are unknown (-, null) when absent. "
                              "Exit code 1 when a cabinet is absent. With several --connect "
                              "(NAME=HOST[:PORT] each), every control centre of the site in "
                              "turn, under its name.");
        r >= 0)
        return r;
    int quietMs = 500;
    // quiet-ms must lie between 50 and 60000; any other value ends the command with ExitUsage.
    if (!c.intOption("quiet-ms", 50, 60000, quietMs))
        return ExitUsage;
    std::vector<Centre> centres;
    // Starts with one entry so that expected[0] exists even when no show is given.
    std::vector<Cabinets> expected(1);
    if (!c.parser.isSet("show")) {
        if (!readCentresExpecting(c, centres, expected.front()))
            return ExitUsage;
        // The single --expect set is copied to every centre, with at least one entry; three
        // --connect options give three copies of the same set.
        expected.resize(std::max<std::size_t>(1, centres.size()), expected.front());
    } else if (c.parser.isSet("expect")) {
        c.fail("give --expect or --show, not both");
        return ExitUsage;
    } else {
        std::vector<CentrePart> parts;
        if (!readSiteShow(c, c.parser.value("show"), parts))
            return ExitUsage;
        centres = centresOf(parts);
        expected.clear();
        // One expected set per part, taken from the panel image of its show and appended in part
        // order.
        for (const CentrePart &part : parts)
            expected.push_back(cabinetsOfPanel(part.show.panelImage()));
    }
    // The index i that forEachCentre passes selects that centre's expected cabinets.
    return forEachCentre(
        c, centres, [&](Context &c, std::size_t i) { return listCentre(c, quietMs, expected[i]); });
}

} // namespace cli
