// The read / compare / send engine on the program's link against the rig: what it reports,
// and the frames the rig receives.
#include "show/group_agreement.h"
#include "show/show_engine.h"
#include "show/show_settings.h"

#include "link/link.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <map>
#include <tuple>

using namespace protocol;
using namespace show;

namespace {

class EngineOnRig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        link.toggle(QStringLiteral("127.0.0.1"), rig->port());
        ASSERT_TRUE(spinUntil([&] { return link.isConnected(); }));
    }
    std::vector<CabinetRef> present()
    {
        std::vector<CabinetRef> out;
        for (const auto &c : rig->installation().cabinets())
            if (c->answers())
                out.push_back({c->line, c->id, c->group});
        return out;
    }
    void run(const std::function<void()> &start)
    {
        bool done = false;
        const auto c = QObject::connect(&engine, &ShowEngine::finished, [&] { done = true; });
        start();
        ASSERT_TRUE(spinUntil([&] { return done; }));
        QObject::disconnect(c);
    }
    // Gives the rig's cabinets groups of their own: each is meant to be sent to alone.
    void setApart(std::initializer_list<std::pair<int, int>> cabinets)
    {
        int group = 10;
        for (const auto &[line, id] : cabinets)
            rig->installation().find(line, id)->group = group++;
    }
    // A show of everything the rig's cabinets answer now.
    ShowDocument showOfRig()
    {
        run([&] { engine.read(present()); });
        ShowDocument doc;
        for (const CabinetReading &r : engine.readings()) {
            EXPECT_TRUE(r.settings) << r.line << "/" << r.id;
            ShowCabinet &c = doc.cabinet(r.line, r.id);
            c.group = rig->installation().find(r.line, r.id)->group;
            c.settings = keptSettings(*r.settings, r.line, r.id, c.group);
        }
        return doc;
    }
    // The settings the rig's cabinet at (line, id) holds, as its recall answer carries them.
    PresetParameter held(int line, int id)
    {
        PresetParameter s;
        fillSnapshot(s, *rig->installation().find(line, id)->user);
        return s;
    }
    // The snapshots the rig received from `since` on: line, ID and group byte.
    std::vector<std::tuple<int, int, int>> snapshotsSince(std::size_t since) const
    {
        std::vector<std::tuple<int, int, int>> out;
        for (std::size_t i = since; i < rig.received().size(); ++i) {
            const QByteArray &f = rig.received()[i].frame;
            const Bytes b(f.begin(), f.end());
            if (frameCommand(b) == CmdSnapshot && b.size() > 76)
                out.emplace_back(frameLine(b), frameDevice(b), b[76]);
        }
        return out;
    }
    // Frames the rig received from `since` on, addressed to (line, id).
    std::vector<int> commandsTo(std::size_t since, int line, int id) const
    {
        std::vector<int> out;
        for (std::size_t i = since; i < rig.received().size(); ++i) {
            const QByteArray &f = rig.received()[i].frame;
            const Bytes b(f.begin(), f.end());
            if (frameLine(b) == line && frameDevice(b) == id)
                out.push_back(frameCommand(b));
        }
        return out;
    }

    LoopbackRig rig;
    ControlCentreLink link;
    LinkPort port {link};
    ShowEngine engine {port};
};

} // namespace

TEST_F(EngineOnRig, ComparesAndSendsOnlyToTheCabinetThatDiffers)
{
    for (const int delayMs : {0, 30}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        ShowDocument doc = showOfRig();
        ASSERT_EQ(doc.cabinets.size(), 15u);
        // 3/3 never answers; 2/5 answers but the show leaves it out.
        doc.cabinet(3, 3).settings = doc.find(3, 2)->settings;
        std::erase_if(doc.cabinets, [](const ShowCabinet &c) { return c.line == 2 && c.id == 5; });
        // Two cabinets of group A differ at the rig: 1/1 no longer holds what 1/3 holds.
        rig->installation().find(1, 1)->user->eq.setGainIndex(0, 2, 40);

        run([&] { engine.compare(doc, present()); });
        std::map<std::pair<int, int>, CabinetComparison> byCabinet;
        for (const CabinetComparison &c : engine.comparison())
            byCabinet[{c.line, c.id}] = c;
        auto compared = [&](int line, int id) -> const CabinetComparison & {
            return byCabinet[{line, id}];
        };
        ASSERT_EQ(byCabinet.size(), 16u);
        EXPECT_EQ(compared(1, 1).status, CabinetComparison::Differs);
        EXPECT_EQ(compared(1, 1).differences,
            (std::vector<Difference> {
                {"eq[2].gain_db", "0", "8", "EQ 3 gain", "+0.0 dB", "+8.0 dB"}}));
        EXPECT_EQ(compared(3, 3).status, CabinetComparison::NoAnswer);
        EXPECT_EQ(compared(2, 5).status, CabinetComparison::NotInShow);
        int same = 0;
        for (const auto &[key, c] : byCabinet)
            same += c.status == CabinetComparison::Same;
        EXPECT_EQ(same, 13);

        const std::size_t mark = rig.received().size();
        std::vector<CabinetRef> targets = present();
        targets.push_back({3, 3, 3});
        run([&] { engine.send(doc, present(), targets); });
        std::map<std::pair<int, int>, SendOutcome> outcomes;
        for (const SendOutcome &o : engine.outcomes())
            outcomes[{o.line, o.id}] = o;
        auto outcome = [&](int line, int id) { return outcomes[{line, id}].status; };
        EXPECT_EQ(outcomes.size(), 15u) << "2/5 is not in the show";
        EXPECT_EQ(outcome(3, 3), SendOutcome::NoAnswer);
        // Group A gets one snapshot, to its highest cabinet, and each of its cabinets is read
        // back; group B holds the show's settings and gets nothing.
        for (int id = 0; id < 4; ++id)
            EXPECT_EQ(outcome(1, id), SendOutcome::Verified) << id;
        EXPECT_EQ(outcome(2, 3), SendOutcome::Unchanged);
        EXPECT_EQ(commandsTo(mark, 1, 1), (std::vector<int> {CmdRecall, CmdRecall}));
        EXPECT_EQ(commandsTo(mark, 1, 3), (std::vector<int> {CmdRecall, CmdSnapshot, CmdRecall}));
        int snapshots = 0;
        for (std::size_t i = mark; i < rig.received().size(); ++i)
            snapshots += (unsigned char)rig.received()[i].frame[10] == CmdSnapshot;
        EXPECT_EQ(snapshots, 1);
        EXPECT_TRUE(commandsTo(mark, 2, 5).empty());
        EXPECT_EQ(rig->installation().find(1, 1)->user->eq.band(0, 2).gainIndex, 24);
    }
}

TEST_F(EngineOnRig, ACabinetThatSwallowsEchoesIsReportedAsFailed)
{
    engine.setTimeoutMs(300);
    setApart({{2, 1}});
    const ShowDocument doc = showOfRig();
    rig->installation().find(2, 1)->user->gain.setGain(0, 40);
    rig->installation().find(2, 1)->swallowEchoes = true;
    run([&] { engine.send(doc, present(), {{2, 1, 10}}); });
    ASSERT_EQ(engine.outcomes().size(), 1u);
    EXPECT_EQ(engine.outcomes()[0].status, SendOutcome::NoAnswer);
    EXPECT_EQ(engine.outcomes()[0].reason, "no echo of the settings");
    EXPECT_EQ(rig.count(CmdSnapshot), 1);

    // Once the link is down every request ends without an answer, and the engine finishes.
    link.disconnectLink();
    run([&] { engine.read(present()); });
    for (const CabinetReading &r : engine.readings())
        EXPECT_FALSE(r.settings);
}

namespace {

std::map<std::pair<int, int>, SendOutcome> outcomesByCabinet(const ShowEngine &engine)
{
    std::map<std::pair<int, int>, SendOutcome> out;
    for (const SendOutcome &o : engine.outcomes())
        out[{o.line, o.id}] = o;
    return out;
}

} // namespace

// A cabinet holding a byte no control can show is compared by what it holds: a difference
// before the send and after it, whatever the editor would make of it.
TEST_F(EngineOnRig, AValueOutOfRangeAtTheCabinetIsADifferenceBeforeAndAfterASend)
{
    const ShowDocument doc = showOfRig();
    struct Case
    {
        int line, id;
        std::map<int, int> held;
        QString field, label, show, cabinet;
    };
    const Case cases[] = {
        {1, 1, {{11, 62}}, "gain_db", "Gain", "+0.0 dB", "out of range (byte 62)"},
        {1, 2, {{16, 250}, {17, 55}}, "eq[0].frequency_hz", "EQ 1 frequency", "55 Hz",
            "out of range (bytes 250, 55)"},
        {2, 1, {{63, 2}}, "low_pass.type", "Low Pass type", "Bypass", "out of range (byte 2)"},
        {2, 2, {{75, 7}}, "sound_on.cabinet", "Cabinet sound", "on", "out of range (byte 7)"},
    };
    std::vector<CabinetRef> targets;
    for (const Case &c : cases) {
        rig::Cabinet *cab = rig->installation().find(c.line, c.id);
        cab->heldBytes = c.held;
        cab->user->eq.setGainIndex(0, 2, 40); // and a difference that a send mends
        targets.push_back({c.line, c.id, cab->group});
    }
    run([&] { engine.compare(doc, present()); });
    std::map<std::pair<int, int>, CabinetComparison> compared;
    for (const CabinetComparison &c : engine.comparison())
        compared[{c.line, c.id}] = c;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        const CabinetComparison &found = compared[{c.line, c.id}];
        EXPECT_EQ(found.status, CabinetComparison::Differs);
        ASSERT_EQ(found.differences.size(), 2u) << "and EQ 3 gain";
        const auto at = std::find_if(found.differences.begin(), found.differences.end(),
            [&](const Difference &d) { return d.field == c.field; });
        ASSERT_NE(at, found.differences.end());
        const Difference &held = *at;
        EXPECT_EQ(held.field, c.field);
        EXPECT_EQ(held.label, c.label);
        EXPECT_EQ(held.showText, c.show);
        EXPECT_EQ(held.cabinetText, c.cabinet);
        EXPECT_EQ(held.cabinet, c.cabinet);
    }

    run([&] { engine.send(doc, present(), targets); });
    const auto outcomes = outcomesByCabinet(engine);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field.toStdString());
        const SendOutcome &o = outcomes.at({c.line, c.id});
        EXPECT_EQ(o.status, SendOutcome::Differs) << "what it holds is not the show's";
        ASSERT_EQ(o.differences.size(), 1u);
        EXPECT_EQ(o.differences[0].field, c.field);
        EXPECT_EQ(o.differences[0].cabinetText, c.cabinet);
        EXPECT_EQ(rig->installation().find(c.line, c.id)->user->eq.band(0, 2).gainIndex, 24);
    }
}

// A backup of such a cabinet keeps the byte in the show's out-of-range form; the show reads
// back, Compare lists it, and Send refuses the cabinet and says why.
TEST_F(EngineOnRig, AShowHoldingAValueOutOfRangeIsReadComparedAndNotSent)
{
    rig->installation().find(1, 1)->heldBytes = {{11, 255}};
    setApart({{1, 1}});
    ShowDocument backup = showOfRig();
    const QJsonObject written = settingsJson(Layout::User, *backup.find(1, 1)->settings);
    EXPECT_EQ(written["gain_db"].toObject(), (QJsonObject {{"out_of_range", 255}}));
    ShowDocument doc;
    QString error;
    for (ShowLine &line : backup.lines)
        line = {true, 6};
    ASSERT_TRUE(parseShow(showJson(backup), doc, &error)) << error.toStdString();
    EXPECT_EQ(doc.find(1, 1)->settings->byte(11), 255);

    rig->installation().find(1, 1)->heldBytes.clear(); // it holds 0 dB again
    run([&] { engine.compare(doc, present()); });
    const auto compared = std::find_if(engine.comparison().begin(), engine.comparison().end(),
        [](const CabinetComparison &c) { return c.line == 1 && c.id == 1; });
    ASSERT_NE(compared, engine.comparison().end());
    EXPECT_EQ(compared->differences,
        (std::vector<Difference> {{"gain_db", "out of range (byte 255)", "0", "Gain",
            "out of range (byte 255)", "+0.0 dB"}}));

    const std::size_t mark = rig.received().size();
    run([&] { engine.send(doc, present(), {{1, 1, 10}}); });
    ASSERT_EQ(engine.outcomes().size(), 1u);
    EXPECT_EQ(engine.outcomes()[0].status, SendOutcome::NotSent);
    EXPECT_EQ(engine.outcomes()[0].reason, "the show holds values out of range: Gain (byte 255)");
    EXPECT_TRUE(commandsTo(mark, 1, 1).empty()) << "nothing at all went to it";
}

// Replies carry no request number: a late second answer to the recall before the send is not
// taken for the read-back, and two answers to the read-back that disagree are reported so.
TEST_F(EngineOnRig, ALateSecondAnswerIsNotTakenForTheReadBack)
{
    setApart({{1, 1}});
    ShowDocument doc = showOfRig();
    PresetParameter &s = *doc.cabinet(1, 1).settings;
    s.setByte(11, 55); // the show says -6 dB; the cabinet holds 0 dB
    s.seal();
    rig::Cabinet &cab = *rig->installation().find(1, 1);
    cab.answerTwice = true;

    // It comes soon after the first: the quiet time before the read-back drops it.
    rig->installation().faults.answerTwiceMs = 20;
    engine.setQuietMs(1000);
    const std::size_t mark = rig.received().size();
    run([&] { engine.send(doc, present(), {{1, 1, 10}}); });
    ASSERT_EQ(engine.outcomes().size(), 1u);
    EXPECT_EQ(engine.outcomes()[0].status, SendOutcome::Verified)
        << engine.outcomes()[0].reason.toStdString();
    EXPECT_EQ(commandsTo(mark, 1, 1), (std::vector<int> {CmdRecall, CmdSnapshot, CmdRecall}));

    // It comes just before the next answer: both answer the read-back.
    cab.user->gain.setGain(0, 61);
    rig->installation().faults.answerTwiceMs = 0;
    engine.setQuietMs(50);
    run([&] { engine.send(doc, present(), {{1, 1, 10}}); });
    ASSERT_EQ(engine.outcomes().size(), 1u);
    EXPECT_EQ(engine.outcomes()[0].status, SendOutcome::Differs);
    EXPECT_EQ(engine.outcomes()[0].reason, "inconsistent answers");
    EXPECT_TRUE(engine.outcomes()[0].differences.empty()) << "neither answer is taken";
    EXPECT_EQ(cab.user->gain.gain(0), 55);
}

// The link lost with a snapshot on its way: that cabinet is not verified, and the cabinets
// after it are not sent to, rather than reported as not answering.
TEST_F(EngineOnRig, ALinkLostDuringASendLeavesTheRestNotSent)
{
    engine.setTimeoutMs(300);
    setApart({{1, 1}, {1, 2}, {2, 1}});
    const ShowDocument doc = showOfRig();
    for (const auto &[line, id] : {std::pair(1, 1), std::pair(1, 2), std::pair(2, 1)})
        rig->installation().find(line, id)->user->gain.setGain(0, 40);
    rig->installation().faults.closeAtSnapshot = 1;
    const std::size_t mark = rig.received().size();
    run([&] { engine.send(doc, present(), {{1, 1, 10}, {1, 2, 11}, {2, 1, 12}}); });
    const auto outcomes = outcomesByCabinet(engine);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes.at({1, 1}).status, SendOutcome::NotVerified);
    EXPECT_EQ(outcomes.at({1, 1}).reason, "link lost after sending");
    for (const auto &key : {std::pair(1, 2), std::pair(2, 1)}) {
        EXPECT_EQ(outcomes.at(key).status, SendOutcome::NotSent);
        EXPECT_EQ(outcomes.at(key).reason, "link lost");
        EXPECT_TRUE(commandsTo(mark, key.first, key.second).empty());
    }
    EXPECT_EQ(rig->installation().find(1, 1)->user->gain.gain(0), 40) << "the rig took nothing";
}

// A cabinet that answered the enumeration but keeps quiet at the recall has no answer, even
// while the next cabinet of its line answers; that one is compared with its own answer.
TEST_F(EngineOnRig, ASilentCabinetIsNotGivenItsNeighboursAnswer)
{
    engine.setTimeoutMs(1000);
    rig::Cabinet &quiet = *rig->installation().find(1, 1);
    rig::Cabinet &neighbour = *rig->installation().find(1, 2);
    for (const int delayMs : {0, 30}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        quiet.silent = false;
        neighbour.user->eq.setGainIndex(0, 2, 24);
        const ShowDocument doc = showOfRig();
        const std::vector<CabinetRef> found = present();
        quiet.silent = true;
        neighbour.user->eq.setGainIndex(0, 2, 40);

        run([&] { engine.compare(doc, found); });
        std::map<std::pair<int, int>, CabinetComparison> byCabinet;
        for (const CabinetComparison &c : engine.comparison())
            byCabinet[{c.line, c.id}] = c;
        auto compared = [&](int line, int id) -> const CabinetComparison & {
            return byCabinet[{line, id}];
        };
        EXPECT_EQ(compared(1, 1).status, CabinetComparison::NoAnswer);
        EXPECT_TRUE(compared(1, 1).differences.empty());
        EXPECT_EQ(compared(1, 2).status, CabinetComparison::Differs);
        ASSERT_EQ(compared(1, 2).differences.size(), 1u);
        const Difference &d = compared(1, 2).differences.front();
        EXPECT_EQ(d.field, "eq[2].gain_db");
        EXPECT_EQ(d.show, "0");
        EXPECT_EQ(d.cabinet, "8");
        EXPECT_EQ(compared(1, 3).status, CabinetComparison::Same);
    }
}

namespace {

constexpr int kEq3GainByte = PresetParameter::kBandBase + 2 * PresetParameter::kBandStride + 4;

// `s` with EQ 3 gain at step `gain` (24 is 0 dB) and the cabinet mute `mute` (1 sound on).
PresetParameter edited(PresetParameter s, int gain, int mute = 1)
{
    s.setByte(kEq3GainByte, gain);
    s.setCabinetMute(mute);
    s.seal();
    return s;
}

// The show's settings for every cabinet of (line, group), and for the group, with EQ 3 gain at
// `gain`; cabinet `muted` is muted on its own.
void editGroup(ShowDocument &doc, int line, int group, int gain, int muted = -1)
{
    for (ShowCabinet &c : doc.cabinets)
        if (c.line == line && c.group == group)
            c.settings = edited(*c.settings, gain, c.id == muted ? 0 : 1);
    const ShowCabinet *any = nullptr;
    for (const ShowCabinet &c : doc.cabinets)
        if (c.line == line && c.group == group && c.id != muted)
            any = &c;
    doc.setGroup(line, group, *any->settings);
}

} // namespace

// A snapshot with the group byte reaches every cabinet of the group: a send gives each group
// one, to its highest cabinet, and reads every cabinet back; a cabinet muted on its own keeps
// its mute. One that ignores group frames gets the snapshot addressed to it.
TEST_F(EngineOnRig, SendsOneSnapshotPerGroupAndVerifiesEveryCabinet)
{
    auto expectAllVerified = [&](std::size_t cabinets) {
        const auto outcomes = outcomesByCabinet(engine);
        EXPECT_EQ(outcomes.size(), cabinets);
        for (const auto &[key, o] : outcomes)
            EXPECT_EQ(o.status, SendOutcome::Verified) << key.first << "/" << key.second;
    };
    // Cabinets 0..3 of `line` hold EQ 3 gain `gain` at the rig, all sound on but `muted`.
    auto expectGroupHolds = [&](int line, int gain, int muted = -1) {
        for (int id = 0; id < 4; ++id) {
            EXPECT_EQ(held(line, id).byte(kEq3GainByte), gain) << line << "/" << id;
            EXPECT_EQ(held(line, id).cabinetMute(), id == muted ? 0 : 1) << line << "/" << id;
        }
    };
    engine.setTimeoutMs(1000);
    engine.setQuietMs(50);
    for (const int delayMs : {0, 30}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        rig->installation().find(1, 1)->ignoresGroup = false;
        ShowDocument doc = showOfRig();
        const int step = delayMs / 10; // each round sends what the rig does not hold yet
        editGroup(doc, 1, 1, 30 + step, 2);
        editGroup(doc, 2, 2, 40 + step);

        std::size_t mark = rig.received().size();
        run([&] { engine.send(doc, present(), {{1, 0, 1}, {2, 1, 2}}); });
        using Snapshot = std::tuple<int, int, int>;
        EXPECT_EQ(snapshotsSince(mark), (std::vector<Snapshot> {{1, 3, 1}, {2, 3, 2}}))
            << "one per group, to its highest cabinet, with the group byte";
        EXPECT_EQ(commandsTo(mark, 1, 0), (std::vector<int> {CmdRecall, CmdRecall}));
        EXPECT_EQ(
            commandsTo(mark, 1, 2), (std::vector<int> {CmdRecall, CmdCabinetMute, CmdRecall}));
        expectAllVerified(8);
        expectGroupHolds(1, 30 + step, 2);
        expectGroupHolds(2, 40 + step);

        // 1/1 misses the group's snapshot: it gets one addressed to it, and every cabinet of
        // the group is read back again (1/2 muted once more, since that snapshot reached it).
        rig->installation().find(1, 1)->ignoresGroup = true;
        editGroup(doc, 1, 1, 20 + step, 2);
        mark = rig.received().size();
        run([&] { engine.send(doc, present(), {{1, 2, 1}}); });
        EXPECT_EQ(snapshotsSince(mark), (std::vector<Snapshot> {{1, 3, 1}, {1, 1, 1}}));
        EXPECT_EQ(commandsTo(mark, 1, 1),
            (std::vector<int> {CmdRecall, CmdRecall, CmdSnapshot, CmdRecall}));
        expectAllVerified(4);
        expectGroupHolds(1, 20 + step, 2);
    }
}

// A show whose cabinets of one group hold different entries (one edited by hand): the send
// gives the whole group the group's settings and says so for the cabinet whose entry differs.
TEST_F(EngineOnRig, AGroupWhoseEntriesDisagreeGetsTheGroupsSettings)
{
    ShowDocument doc = showOfRig();
    editGroup(doc, 1, 1, 30);
    doc.find(1, 1)->settings = edited(*doc.find(1, 1)->settings, 44);
    const std::vector<GroupDisagreement> conflicts = showGroupConflicts(doc, {{1, 1, 1}});
    ASSERT_EQ(conflicts.size(), 1u);
    EXPECT_EQ(conflictText(conflicts[0]),
        "Group A: the show holds other settings for 1/1 than for its group, in EQ 3 gain");

    run([&] { engine.send(doc, present(), {{1, 1, 1}}); });
    const auto outcomes = outcomesByCabinet(engine);
    ASSERT_EQ(outcomes.size(), 4u);
    EXPECT_EQ(outcomes.at({1, 1}).status, SendOutcome::Verified);
    EXPECT_EQ(outcomes.at({1, 1}).reason,
        "compared with the show's settings of group A, not its own entry");
    EXPECT_TRUE(outcomes.at({1, 0}).reason.isEmpty());
    for (int id = 0; id < 4; ++id)
        EXPECT_EQ(held(1, id).byte(kEq3GainByte), 30) << id;
}
