/*
 * Finds cabinets whose settings differ from the rest of their group, in two places. The first is
 * the settings read back from cabinets, judged against the largest agreeing set. The second is a
 * show document about to be sent, judged against the group's settings in that show. Both compare
 * user-layout settings through differences(), ignoring the cabinet mute field. Both return
 * GroupDisagreement records sorted by line and then ID, where rest lists the IDs that agree.
 * membersOf turns readings into members, groups outside 1 to 15 are ignored, and the text and JSON
 * helpers turn the records into report lines.
 */
#include "group_agreement.h"

#include "show_comparison.h"

#include <QJsonArray>

#include <algorithm>
#include <map>
#include <set>

namespace show {

namespace {

// The cabinet mute of a group's cabinets may differ: single cabinets are muted on the panel.
constexpr char kCabinetMuteField[] = "sound_on.cabinet";
// The most field labels named in one line of text before the remainder is only counted.
constexpr int kMaxFieldsNamed = 4;

std::vector<Difference> groupDifferences(
    const protocol::PresetParameter &rest, const protocol::PresetParameter &member)
{
    // Two settings count as agreeing when this list is empty after the cabinet mute entries are
    // removed.
    std::vector<Difference> out = differences(Layout::User, rest, member);
    std::erase_if(out, [](const Difference &d) { return d.field == kCabinetMuteField; });
    return out;
}

using Members = std::vector<const MemberSettings *>;

// The members in sets of equal settings, in ID order within each set.
std::vector<Members> settingsSets(const Members &group)
{
    std::vector<Members> sets;
    for (const MemberSettings *m : group) {
        // Each member joins the first set whose first member it agrees with, or else starts a new
        // set. For example, with IDs 1, 2 and 3 where 2 alone differs, the sets become {1, 3} and
        // {2}.
        const auto same = std::find_if(sets.begin(), sets.end(), [&](const Members &s) {
            return groupDifferences(s.front()->settings, m->settings).empty();
        });
        if (same == sets.end())
            sets.push_back({m});
        else
            same->push_back(m);
    }
    return sets;
}

} // namespace

std::vector<GroupDisagreement> groupDisagreements(const std::vector<MemberSettings> &members)
{
    // Members are bucketed by (line, group), and the map keeps the buckets in line-then-group
    // order. A member whose group lies outside 1 to 15 joins no bucket.
    std::map<std::pair<int, int>, Members> groups;
    for (const MemberSettings &m : members)
        if (m.group >= 1 && m.group <= 15)
            groups[{m.line, m.group}].push_back(&m);
    std::vector<GroupDisagreement> out;
    for (auto &[key, group] : groups) {
        // Sorting by ID keeps each set in ID order, so a set's back() is its highest ID.
        std::sort(group.begin(), group.end(),
            [](const MemberSettings *a, const MemberSettings *b) { return a->id < b->id; });
        const std::vector<Members> sets = settingsSets(group);
        // A group with one member, or whose members all agree, yields no record.
        if (sets.size() < 2)
            continue;
        // The largest set stands for the group, and on equal size the set with the higher top ID
        // wins. For example, {1, 2} and {3, 4} tie at two members, and {3, 4} wins because 4 > 2.
        const auto rest
            = std::max_element(sets.begin(), sets.end(), [](const Members &a, const Members &b) {
                  return std::pair(a.size(), a.back()->id) < std::pair(b.size(), b.back()->id);
              });
        std::vector<int> restIds;
        for (const MemberSettings *m : *rest)
            restIds.push_back(m->id);
        // Every member outside the winning set gets its own record, listing the winning set's IDs
        // and its differences from that set's first member.
        for (const MemberSettings *m : group) {
            if (std::find(rest->begin(), rest->end(), m) != rest->end())
                continue;
            out.push_back({key.first, key.second, m->id, restIds,
                groupDifferences(rest->front()->settings, m->settings)});
        }
    }
    // Records are ordered by line and then ID; the group number takes no part in the order.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return std::pair(a.line, a.id) < std::pair(b.line, b.id);
    });
    return out;
}

std::vector<MemberSettings> membersOf(const std::vector<CabinetReading> &readings)
{
    std::vector<MemberSettings> out;
    // Only readings that carry settings become members. The group comes from the settings' group
    // byte, so a byte outside 1 to 15 drops the member later in groupDisagreements.
    for (const CabinetReading &r : readings)
        if (r.settings)
            out.push_back({r.line, r.id, r.settings->groupByte(), *r.settings});
    return out;
}

namespace {

// "EQ 6 gain, Gain" (four at most, then "N more").
QString fieldsNamed(const std::vector<Difference> &differences)
{
    QStringList fields;
    // Six differences, for example, give the first four labels followed by "2 more".
    for (const Difference &f : differences)
        if (fields.size() < kMaxFieldsNamed)
            fields << f.label;
    const int more = int(differences.size()) - int(fields.size());
    if (more > 0)
        fields << QStringLiteral("%1 more").arg(more);
    return fields.join(", ");
}

} // namespace

QString disagreementText(const GroupDisagreement &d)
{
    QStringList rest;
    // Every agreeing ID is addressed on the record's own line, since a group is keyed by its line.
    for (int id : d.rest)
        rest << addressOf(d.line, id);
    return QStringLiteral("Group %1: %2 differs from %3 in %4")
        .arg(groupText(d.group), addressOf(d.line, d.id), rest.join(", "),
            fieldsNamed(d.differences));
}

QJsonObject disagreementJson(const GroupDisagreement &d)
{
    QJsonArray rest, differences;
    for (int id : d.rest)
        rest.append(addressOf(d.line, id));
    for (const Difference &f : d.differences)
        differences.append(
            QJsonObject {{"field", f.field}, {"group", f.show}, {"cabinet", f.cabinet}});
    return {{"address", addressOf(d.line, d.id)}, {"line", d.line}, {"id", d.id},
        {"group", groupText(d.group)}, {"differsFrom", rest}, {"differences", differences}};
}

QStringList disagreementTexts(const std::vector<GroupDisagreement> &list)
{
    QStringList out;
    for (const GroupDisagreement &d : list)
        out << disagreementText(d);
    return out;
}

std::optional<protocol::PresetParameter> groupSettings(
    const ShowDocument &show, int line, int group)
{
    // The group's own settings in the show win. Failing those, the settings of the highest-ID
    // cabinet of that group stand in, and with neither the result is empty.
    if (const ShowGroup *g = show.group(line, group))
        return g->settings;
    const ShowCabinet *highest = nullptr;
    for (const ShowCabinet &c : show.cabinets) // in ID order: the last one is the highest
        if (c.line == line && c.group == group && c.settings)
            highest = &c;
    return highest ? std::optional(*highest->settings) : std::nullopt;
}

std::vector<GroupDisagreement> showGroupConflicts(
    const ShowDocument &show, const std::vector<CabinetRef> &targets)
{
    std::set<std::pair<int, int>> sent; // (line, group)
    // Only groups holding at least one target are examined. A target missing from the show, or in
    // a group outside 1 to 15, adds no group.
    for (const CabinetRef &t : targets)
        if (const ShowCabinet *c = show.find(t.line, t.id); c && c->group >= 1 && c->group <= 15)
            sent.insert({c->line, c->group});
    std::vector<GroupDisagreement> out;
    for (const auto &[line, group] : sent) {
        const std::optional<protocol::PresetParameter> settings = groupSettings(show, line, group);
        // A group with neither group settings nor any cabinet settings is skipped.
        if (!settings)
            continue;
        // Here the yardstick is the show's group settings, not a majority, and every cabinet of
        // the group is compared, targeted or not. rest collects the agreeing IDs and is copied
        // into each differing record only once the whole group has been seen.
        std::vector<int> rest;
        std::vector<GroupDisagreement> differing;
        for (const ShowCabinet &c : show.cabinets) {
            if (c.line != line || c.group != group || !c.settings)
                continue;
            std::vector<Difference> d = groupDifferences(*settings, *c.settings);
            if (d.empty())
                rest.push_back(c.id);
            else
                differing.push_back({line, group, c.id, {}, std::move(d)});
        }
        for (GroupDisagreement &d : differing) {
            d.rest = rest;
            out.push_back(std::move(d));
        }
    }
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) {
        return std::pair(a.line, a.id) < std::pair(b.line, b.id);
    });
    return out;
}

QString conflictText(const GroupDisagreement &d)
{
    // Names only the cabinet and the fields in which it differs, not the agreeing cabinets.
    return QStringLiteral(
        "Group %1: the show holds other settings for %2 than for its group, in %3")
        .arg(groupText(d.group), addressOf(d.line, d.id), fieldsNamed(d.differences));
}

QStringList conflictTexts(const std::vector<GroupDisagreement> &list)
{
    QStringList out;
    for (const GroupDisagreement &d : list)
        out << conflictText(d);
    // The closing advice is added only when there is at least one conflict, so an empty input
    // still gives an empty list.
    if (!out.isEmpty())
        out << QStringLiteral("Send gives every cabinet of such a group the show's settings of "
                              "its group; to keep a cabinet apart, give it a group of its own "
                              "first.");
    return out;
}

} // namespace show
