#pragma once

#include "show_settings.h"

#include "protocol/snapshot.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace show {

struct CabinetReading;

// The settings one cabinet of a group holds (as it answered, or as a show keeps them).
struct MemberSettings
{
    int line = 1, id = 0, group = 0;
    protocol::PresetParameter settings;
};

// A cabinet whose settings differ from the rest of its group on its line.
struct GroupDisagreement
{
    int line = 1, group = 1, id = 0;
    std::vector<int> rest; // the IDs of the cabinets of the group that hold the same settings
    // What differs: `show` holds the rest's value, `cabinet` this cabinet's.
    std::vector<Difference> differences;
};

// The cabinets of each group (1..15) of each line whose settings differ from the rest of their
// group. The rest are the most members that hold the same settings; between as many, those
// with the group's highest cabinet, to which the group's edits are addressed. The cabinet
// mute is left out: the panel mutes single cabinets of a group on purpose.
std::vector<GroupDisagreement> groupDisagreements(const std::vector<MemberSettings> &members);

// The members of `readings` that answered, in the group each answer names (byte 76).
std::vector<MemberSettings> membersOf(const std::vector<CabinetReading> &readings);

// "Group A: 1/3 differs from 1/0, 1/1, 1/2 in EQ 6 gain" (four settings at most named, as
// the editor names them).
QString disagreementText(const GroupDisagreement &d);
QStringList disagreementTexts(const std::vector<GroupDisagreement> &list);
// {"address", "line", "id", "group", "differsFrom": ["1/0", ...], "differences": [{"field",
// "group", "cabinet"}]}.
QJsonObject disagreementJson(const GroupDisagreement &d);

} // namespace show
