// Which cabinets of a group differ from the rest of it, and how that is said.
#include "show/group_agreement.h"
#include "show/show_engine.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <tuple>

using namespace show;

namespace {

// Builds a snapshot from a default ProcessorSet, then overwrites three things: byte 11, which a
// change shows as "Gain"; the gain byte of band index 5, named "EQ 6 gain"; and the cabinet mute.
// Each test varies only these values.
protocol::PresetParameter settings(int gainStep = 61, int band5GainByte = 24, int cabinetMute = 1)
{
    protocol::PresetParameter s;
    protocol::fillSnapshot(s, protocol::ProcessorSet());
    s.setByte(11, gainStep);
    s.setByte(protocol::PresetParameter::kBandBase + 5 * 6 + 4, band5GainByte);
    s.setCabinetMute(cabinetMute);
    return s;
}

// Packs the fields as {line, id, group, settings}. Texts print a member as "line/id", and group 1
// prints as "A".
MemberSettings member(int id, const protocol::PresetParameter &s, int group = 1, int line = 1)
{
    return {line, id, group, s};
}

} // namespace

TEST(GroupAgreement, NamesTheCabinetsThatDifferFromTheRestOfTheirGroup)
{
    // Against plain, louder differs only in Gain (step 55 against 61) and eq only in EQ 6 gain
    // (byte 12 against 24).
    const auto plain = settings(), louder = settings(55), eq = settings(61, 12);
    struct Case
    {
        const char *what;
        std::vector<MemberSettings> members;
        std::vector<std::string> said;
    };
    const std::vector<Case> cases = {
        {"all agree", {member(0, plain), member(1, plain), member(2, plain), member(3, plain)}, {}},
        {"one missed an edit", {member(0, eq), member(1, plain), member(2, eq), member(3, eq)},
            {"Group A: 1/1 differs from 1/0, 1/2, 1/3 in EQ 6 gain"}},
        {"two against two: the highest cabinet's side is the group's",
            {member(0, plain), member(1, plain), member(2, louder), member(3, louder)},
            {"Group A: 1/0 differs from 1/2, 1/3 in Gain",
                "Group A: 1/1 differs from 1/2, 1/3 in Gain"}},
        {"three settings", {member(0, eq), member(1, louder), member(2, plain), member(3, plain)},
            {"Group A: 1/0 differs from 1/2, 1/3 in EQ 6 gain",
                "Group A: 1/1 differs from 1/2, 1/3 in Gain"}},
        {"a cabinet muted on its own agrees",
            {member(0, settings(61, 24, 0)), member(1, plain), member(2, plain)}, {}},
        {"a group of one, no group, other groups and lines apart",
            {member(0, plain, 0), member(1, louder, 0), member(2, plain, 2), member(3, louder),
                member(0, plain, 1, 2)},
            {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> said;
        // Texts are copied into std::string so that a mismatch prints the whole vector in order,
        // one text per differing cabinet.
        for (const QString &s : disagreementTexts(groupDisagreements(c.members)))
            said.push_back(s.toStdString());
        EXPECT_EQ(said, c.said);
    }
}

TEST(GroupAgreement, ManyFieldsAreCountedAfterTheFourthAndJsonCarriesThemAll)
{
    // Gain 40 plus bands 0–3 at 10 and band 5 at 0 gives six differences: Gain, EQ 1–4 gain and EQ
    // 6 gain.
    auto wide = settings(40, 0);
    for (int b = 0; b < 4; ++b)
        wide.setByte(protocol::PresetParameter::kBandBase + b * 6 + 4, 10);
    const std::vector<MemberSettings> members
        = {member(5, wide, 3, 2), member(6, settings(), 3, 2), member(7, settings(), 3, 2)};
    const auto found = groupDisagreements(members);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].differences.size(), 6u);
    // The text names the first four fields and folds the remaining two (EQ 4 and EQ 6) into "2
    // more".
    EXPECT_EQ(disagreementText(found[0]).toStdString(),
        "Group C: 2/5 differs from 2/6, 2/7 in Gain, EQ 1 gain, EQ 2 gain, EQ 3 gain, "
        "2 more");
    const QJsonObject json = disagreementJson(found[0]);
    EXPECT_EQ(json["address"].toString(), "2/5");
    EXPECT_EQ(json["group"].toString(), "C");
    EXPECT_EQ(json["differsFrom"].toArray().size(), 2);
    EXPECT_EQ(json["differences"].toArray().size(), 6);
    // The JSON keeps the same order as the text, so its first difference is the Gain field under
    // its key "gain_db".
    EXPECT_EQ(json["differences"].toArray()[0].toObject()["field"].toString(), "gain_db");
}

// Before a send: the cabinets whose own entry differs from the settings their group is sent,
// the show's entry for the group, else its highest cabinet's.
TEST(GroupAgreement, AShowsEntriesThatDifferFromTheirGroupsAreNamedForTheGroupsSent)
{
    const auto plain = settings(), louder = settings(55), eq = settings(61, 12);
    // Each tuple is line, id, group and settings, written into the document's cabinet at that
    // address.
    auto showOf = [](std::vector<std::tuple<int, int, int, protocol::PresetParameter>> cabinets) {
        ShowDocument doc;
        for (const auto &[line, id, group, s] : cabinets) {
            ShowCabinet &c = doc.cabinet(line, id);
            c.group = group;
            c.settings = s;
        }
        return doc;
    };
    struct Case
    {
        const char *what;
        ShowDocument show;
        std::vector<CabinetRef> targets;
        std::vector<std::string> said;
    };
    // Two of the three cabinets hold eq, but the group's entry is plain, so both eq cabinets are
    // named.
    ShowDocument withEntry = showOf({{1, 0, 1, plain}, {1, 1, 1, eq}, {1, 2, 1, eq}});
    withEntry.setGroup(1, 1, plain);
    // Targets select which groups are sent. In the last case only group 2 is sent, so group 1's
    // louder 1/1 goes unnamed.
    const std::vector<Case> cases = {
        {"no entry for the group: the highest cabinet's settings",
            showOf({{1, 0, 1, plain}, {1, 1, 1, louder}, {1, 2, 1, plain}}), {{1, 0, 1}},
            {"Group A: the show holds other settings for 1/1 than for its group, in Gain"}},
        {"the group's entry, whatever most cabinets hold", withEntry, {{1, 2, 1}},
            {"Group A: the show holds other settings for 1/1 than for its group, in EQ 6 gain",
                "Group A: the show holds other settings for 1/2 than for its group, in EQ 6 "
                "gain"}},
        {"a cabinet muted on its own, a cabinet without a group",
            showOf({{1, 0, 1, settings(61, 24, 0)}, {1, 2, 1, plain}, {1, 4, 0, louder}}),
            {{1, 0, 1}, {1, 4, 0}}, {}},
        {"a group not sent is not named",
            showOf({{1, 0, 1, plain}, {1, 1, 1, louder}, {2, 0, 2, plain}}), {{2, 0, 2}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> said;
        for (const GroupDisagreement &d : showGroupConflicts(c.show, c.targets))
            said.push_back(conflictText(d).toStdString());
        EXPECT_EQ(said, c.said);
    }
    // conflictTexts adds an advice line after the conflicts: one conflict gives two texts, and no
    // conflicts give an empty list.
    const QStringList texts = conflictTexts(showGroupConflicts(cases[0].show, cases[0].targets));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts[1].endsWith("to keep a cabinet apart, give it a group of its own first."));
    EXPECT_TRUE(conflictTexts({}).isEmpty());
}
