#pragma once

#include "cli_link.h"
#include "command.h"
#include "protocol/commands.h"
#include "protocol/group_letter.h"
#include "protocol/parameter_files.h"

#include <QJsonObject>

#include <map>
#include <optional>
#include <set>

namespace cli {

// One cabinet as the enumeration reply describes it, or as a layout expects it.
struct CabinetInfo : protocol::CabinetReport
{
    CabinetInfo() { mute = 1; }
    bool answered = true; // false: expected (from a layout) but no reply
};

// Cabinets by (line, id), in line and position order.
using CabinetKey = std::pair<int, int>;
using Cabinets = std::map<CabinetKey, CabinetInfo>;

QString addressText(int line, int id); // "2/3"
using protocol::groupLetter;
// "LINE/ID" with LINE 1..4 and ID 0..11; false with a reason otherwise.
bool parseAddress(const QString &text, CabinetKey &out, QString *error);

// Sends the enumeration request and gathers the replies until a quiet period passes.
Cabinets enumerate(Link &link, int quietMs);
// Cabinets laid out in a panel file; they count as not answered until a reply says otherwise.
Cabinets cabinetsOfPanel(const protocol::Load_AllParameter &panel);
// The cabinets of the panel file named by --expect (none without it); false with a message
// when the file is missing or not a panel file.
bool readExpected(Context &c, Cabinets &out);
// Adds the cabinets of `expected` that `found` lacks, marked as not answered.
void addExpected(Cabinets &found, const Cabinets &expected);
// A panel image laying the cabinets out, as the program's panel stores them.
protocol::Load_AllParameter panelOf(const Cabinets &cabinets);

QJsonObject cabinetJson(const CabinetInfo &c);

// A status poll of (line, id); polling line address 255, ID 255 selects no cabinet, which
// also stops the meter frames of the cabinet polled last.
void sendStatusPoll(Link &link, int lineAddress, int id);
inline void endPolling(Link &link)
{
    sendStatusPoll(link, 255, 255);
}

// Cabinets that answer the online check within a quiet period.
std::set<CabinetKey> onlineCabinets(Link &link, int quietMs);
// The temperature of (line, id) from one status poll; none when it does not answer in time.
std::optional<int> pollTemperature(Link &link, const CabinetKey &k, int timeoutMs);

} // namespace cli
