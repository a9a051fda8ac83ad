/*
 * Turns the --connect options and site show files into a list of control centres, then runs a
 * command once per centre and gathers each centre's output and exit code into one report.
 * readCentres and readSiteShow check names and addresses before any link is opened. forEachCentre
 * then sets the context's centre and turn for each run, so the command's openLink, fail and
 * printJson work on that centre. A show's centres are matched to --connect by name, and by address
 * for centres named only by their address.
 */
#include "site.h"

#include "show/show_document.h"

#include <QJsonArray>

namespace cli {

bool readCentres(Context &c, std::vector<Centre> &out)
{
    out.clear();
    // The entries are checked in the order given, so the first bad or repeated one is the one
    // reported. Names compare without case, and addresses compare the host without case plus the
    // port.
    for (const QString &text : c.parser.values("connect")) {
        Centre centre;
        QString error;
        if (!parseCentre(text, centre, &error)) {
            c.fail(error);
            return false;
        }
        for (const Centre &earlier : out) {
            if (earlier.name.compare(centre.name, Qt::CaseInsensitive) == 0) {
                c.fail(QStringLiteral("the name \"%1\" is given to two centres; each --connect "
                                      "needs a name of its own")
                           .arg(centre.name));
                return false;
            }
            if (earlier.endpoint.host.compare(centre.endpoint.host, Qt::CaseInsensitive) == 0
                && earlier.endpoint.port == centre.endpoint.port) {
                c.fail(QStringLiteral("%1 is given twice (\"%2\" and \"%3\")")
                           .arg(centre.endpoint.text(), earlier.name, centre.name));
                return false;
            }
        }
        out.push_back(centre);
    }
    // The count limit is checked only after every entry has been read, so a repeated entry is
    // reported before too many centres.
    if (out.size() > std::size_t(show::kMaxCentres)) {
        c.fail(QStringLiteral("a site has at most %1 control centres").arg(show::kMaxCentres));
        return false;
    }
    return true;
}

bool readCentresExpecting(Context &c, std::vector<Centre> &centres, Cabinets &expected)
{
    // readExpected runs first, so a missing layout file is reported before any --connect fault.
    if (!readExpected(c, expected) || !readCentres(c, centres))
        return false;
    if (centres.size() > 1 && c.parser.isSet("expect")) {
        c.fail(kExpectNeedsOneCentre);
        return false;
    }
    return true;
}

namespace {

// "Main (127.0.0.2:5000)", or the address alone for a centre named by it.
QString labelOf(const Centre &centre)
{
    const QString address = centre.endpoint.text();
    return centre.name == address ? address : centre.name + " (" + address + ")";
}

QString exitText(int code, const QStringList &failures)
{
    QString text = code == ExitOk ? QStringLiteral("ok") : QStringLiteral("exit code %1").arg(code);
    for (const QString &f : failures)
        text += "; " + f;
    return text;
}

} // namespace

int forEachCentre(Context &c, const std::vector<Centre> &centres,
    const std::function<int(Context &, std::size_t index)> &run,
    const std::function<int(QJsonObject &)> &finish)
{
    // One centre, or none, with no finish runs as a plain one-installation command. No turn is
    // set, so output and failures go straight to the streams.
    if (centres.size() <= 1 && !finish) {
        if (!centres.empty())
            c.centre = centres.front();
        return run(c, 0);
    }
    std::vector<CentreTurn> turns;
    turns.reserve(centres.size());
    std::vector<int> codes;
    for (std::size_t i = 0; i < centres.size(); ++i) {
        CentreTurn &turn = turns.emplace_back(CentreTurn {centres[i], {}, {}});
        if (!c.json()) {
            c.out << (i ? "\n" : "") << "== " << labelOf(turn.centre) << " ==\n";
            c.out.flush();
        }
        c.centre = turn.centre;
        c.turn = &turn;
        codes.push_back(run(c, i));
        c.turn = nullptr;
    }
    // The centre is cleared before finish runs, so finish no longer connects to the last centre.
    c.centre.reset();
    QJsonObject json;
    // A finish code is appended after the centres' codes, so codes[i] still pairs with turns[i],
    // and the finish code has no entry of its own.
    if (finish)
        codes.push_back(finish(json));
    QJsonArray entries;
    for (std::size_t i = 0; i < turns.size(); ++i) {
        const CentreTurn &turn = turns[i];
        if (c.json()) {
            // Each entry starts from the JSON the command would have printed; centre, connect,
            // exitCode and failures then overwrite any keys of the same name.
            QJsonObject o = turn.json;
            o["centre"] = turn.centre.name;
            o["connect"] = turn.centre.endpoint.text();
            o["exitCode"] = codes[i];
            o["failures"] = QJsonArray::fromStringList(turn.failures);
            entries.append(o);
        } else {
            // One blank line goes before the first summary line only.
            c.out << (i ? "" : "\n") << labelOf(turn.centre) << ": "
                  << exitText(codes[i], turn.failures) << '\n';
        }
    }
    if (c.json()) {
        json["centres"] = entries;
        // c.turn is null here, so printJson prints the combined report rather than keeping it.
        c.printJson(QJsonDocument(json));
    }
    c.out.flush();
    // The highest code wins. For example, codes 0, 3 and 1 return 3. With no centres but a finish,
    // only the finish code counts.
    return *std::max_element(codes.begin(), codes.end());
}

} // namespace cli

namespace cli {

namespace {

// The show's centres at the addresses the show holds; false with the first without one named.
bool centresOfShow(Context &c, const show::SiteShow &site, std::vector<CentrePart> &parts)
{
    for (const show::SiteCentre &centre : site.centres) {
        if (centre.host.isEmpty()) {
            c.fail(QStringLiteral("the show holds no address for \"%1\": give --connect for "
                                  "each centre (\"%1=HOST[:PORT]\")")
                       .arg(centre.name));
            return false;
        }
        parts.push_back({{centre.name, {centre.host, quint16(centre.port)}}, centre.show});
    }
    return true;
}

// The show's centres at the addresses --connect gives, each found by its name or else by the
// address the show holds for it.
bool centresGiven(Context &c, const show::SiteShow &site, const std::vector<Centre> &given,
    std::vector<CentrePart> &parts)
{
    // to[i] is the --connect entry given for the show's centre i, and stays null until an entry
    // names that centre.
    std::vector<const Centre *> to(site.centres.size(), nullptr);
    for (const Centre &g : given) {
        const int index = partOf(site, g);
        if (index < 0) {
            QStringList names;
            for (const show::SiteCentre &s : site.centres)
                names << '"' + s.name + '"';
            c.fail(QStringLiteral("the show has no centre \"%1\" (it holds %2)")
                       .arg(g.name, names.join(", ")));
            return false;
        }
        // Two entries that reach one centre, for example one by its name and one by its address,
        // are refused.
        if (to[std::size_t(index)]) {
            c.fail(QStringLiteral("the show's centre \"%1\" is given twice")
                       .arg(site.centres[std::size_t(index)].name));
            return false;
        }
        to[std::size_t(index)] = &g;
    }
    // Parts follow the show's centre order, not the order of --connect. Each part takes its name
    // from the show and only its address from the given entry.
    for (std::size_t i = 0; i < site.centres.size(); ++i) {
        const show::SiteCentre &centre = site.centres[i];
        if (!to[i]) {
            c.fail(QStringLiteral("the show's centre \"%1\" is not given (add --connect "
                                  "\"%1=HOST[:PORT]\")")
                       .arg(centre.name));
            return false;
        }
        parts.push_back({{centre.name, to[i]->endpoint}, centre.show});
    }
    return true;
}

} // namespace

bool readSiteShow(Context &c, const QString &path, std::vector<CentrePart> &parts)
{
    parts.clear();
    show::SiteShow site;
    QString error;
    if (!show::readSiteFile(path, site, &error)) {
        c.fail(error);
        return false;
    }
    std::vector<Centre> given;
    if (!readCentres(c, given))
        return false;
    // When a single centre has no address from either source, its part has no host, and the
    // command's own --connect handling decides.
    if (site.centres.size() == 1 && given.size() <= 1) {
        // One installation: at the one --connect, or at the address the show holds.
        const show::SiteCentre &only = site.centres.front();
        parts.push_back({{}, only.show});
        if (!given.empty())
            parts.front().centre = {only.name, given.front().endpoint};
        else if (!only.host.isEmpty())
            parts.front().centre = {only.name, {only.host, quint16(only.port)}};
        return true;
    }
    // One show centre with several --connect goes through centresGiven, where every extra entry is
    // refused as unknown or as given twice.
    return given.empty() ? centresOfShow(c, site, parts) : centresGiven(c, site, given, parts);
}

int partOf(const show::SiteShow &site, const Centre &centre)
{
    const auto named = [&](const show::SiteCentre &s) {
        return s.name.compare(centre.name, Qt::CaseInsensitive) == 0;
    };
    // A centre counts as unnamed when its name equals its address text. Only such a centre may be
    // found by address.
    const bool unnamed = centre.name == centre.endpoint.text();
    const auto atAddress = [&](const show::SiteCentre &s) {
        return unnamed && s.host.compare(centre.endpoint.host, Qt::CaseInsensitive) == 0
            && s.port == centre.endpoint.port;
    };
    auto found = std::find_if(site.centres.begin(), site.centres.end(), named);
    // A name match anywhere in the list wins over an address match that comes earlier.
    if (found == site.centres.end())
        found = std::find_if(site.centres.begin(), site.centres.end(), atAddress);
    return found == site.centres.end() ? -1 : int(found - site.centres.begin());
}

std::vector<Centre> centresOf(const std::vector<CentrePart> &parts)
{
    std::vector<Centre> out;
    for (const CentrePart &part : parts)
        if (!part.centre.endpoint.host.isEmpty())
            out.push_back(part.centre);
    return out;
}

} // namespace cli
