#pragma once

#include "show_settings.h"

#include "protocol/snapshot.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace show {

struct CabinetReading;
struct CabinetRef;
class ShowDocument;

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

// The settings a send gives group `group` of `line`: the show's entry for the group, else the
// entry of the group's highest cabinet that has one; none when neither exists.
std::optional<protocol::PresetParameter> groupSettings(
    const ShowDocument &show, int line, int group);

// The cabinets of the groups `targets` stand for whose own entry in `show` differs from the
// settings a send gives their group (`groupSettings`; the cabinet mute left out): a send gives
// them their group's. `rest` names the cabinets whose entry holds the group's settings,
// `differences` hold the group's value (`show`) and the cabinet's entry (`cabinet`).
std::vector<GroupDisagreement> showGroupConflicts(
    const ShowDocument &show, const std::vector<CabinetRef> &targets);
// "Group A: the show holds other settings for 1/3 than for its group, in EQ 6 gain".
QString conflictText(const GroupDisagreement &d);
// The conflicts, one line each, and what a send does about them; empty when there are none.
QStringList conflictTexts(const std::vector<GroupDisagreement> &list);

} // namespace show
