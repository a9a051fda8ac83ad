#pragma once

#include "command.h"
#include "installation.h"
#include "show/show_document.h"

#include <functional>
#include <vector>

// Commands on a site of several control centres: each centre in turn on a link of its own.
namespace cli {

// The centres of the --connect options (none when none is given); false with the fault
// printed: a bad address or name, a name or an address given twice, too many centres.
bool readCentres(Context &c, std::vector<Centre> &out);
inline constexpr char kExpectNeedsOneCentre[]
    = "--expect is one installation's layout: give it with one --connect";
// The centres, and the layout --expect names (one installation's: refused with several
// centres); false with the fault printed.
bool readCentresExpecting(Context &c, std::vector<Centre> &centres, Cabinets &expected);

// Runs `run` for each centre in turn and returns the highest of their exit codes, so that a
// failure at one centre neither stops nor hides the others. One centre (or none: the command
// then says --connect is needed) runs as a command of one installation does. Several each get
// a heading in the text ("== NAME (HOST:PORT) =="), and an entry of "centres" in JSON with its
// name, address, exit code, failures and what the command prints for one installation; the
// text ends with one line per centre. `finish` (when given) runs after the last centre, also
// of one, and may add to the JSON; its exit code counts too.
int forEachCentre(Context &c, const std::vector<Centre> &centres,
    const std::function<int(Context &, std::size_t index)> &run,
    const std::function<int(QJsonObject &)> &finish = {});

// One centre's part of a show file and the centre it goes to.
struct CentrePart
{
    Centre centre; // no host: the one --connect decides, as for a show of one installation
    show::ShowDocument show;
};
// Reads a show file, a site's or one installation's, and pairs each of its centres with where
// it is reached: the address --connect gives for its name (or its address), else the one the
// show holds. Several centres are either all given by --connect or all taken from the show; a
// centre of the show that is not given, a --connect the show has no centre for and a centre
// without an address are refused by name. A show of one centre takes one --connect, named or
// not. False with the fault printed.
bool readSiteShow(Context &c, const QString &path, std::vector<CentrePart> &parts);
// The index of the show's centre that `centre` names: by its name, or for a centre given by its
// address alone, the one at that address; -1 when none.
int partOf(const show::SiteShow &site, const Centre &centre);
// The centres of `parts` that have an address (none for a show of one without one).
std::vector<Centre> centresOf(const std::vector<CentrePart> &parts);

} // namespace cli
