// The read / compare / send engine on the program's link against the rig: what it reports,
// and the frames the rig receives.
#include "show/show_engine.h"

#include "link/link.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <gtest/gtest.h>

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
        auto compared = [&](int line, int id) { return byCabinet[{line, id}]; };
        ASSERT_EQ(byCabinet.size(), 16u);
        EXPECT_EQ(compared(1, 1).status, CabinetComparison::Differs);
        EXPECT_EQ(
            compared(1, 1).differences, (std::vector<Difference> {{"eq[2].gain_db", "0", "8"}}));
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
        EXPECT_EQ(outcome(1, 1), SendOutcome::Verified);
        EXPECT_EQ(outcome(3, 3), SendOutcome::NoAnswer);
        EXPECT_EQ(outcome(1, 3), SendOutcome::Unchanged);
        // At the rig: one snapshot, to 1/1, between two recalls; nothing at all to 2/5.
        EXPECT_EQ(commandsTo(mark, 1, 1), (std::vector<int> {CmdRecall, CmdSnapshot, CmdRecall}));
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
    const ShowDocument doc = showOfRig();
    rig->installation().find(2, 1)->user->gain.setGain(0, 40);
    rig->installation().find(2, 1)->swallowEchoes = true;
    run([&] { engine.send(doc, present(), {{2, 1, 2}}); });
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
        auto compared = [&](int line, int id) { return byCabinet[{line, id}]; };
        EXPECT_EQ(compared(1, 1).status, CabinetComparison::NoAnswer);
        EXPECT_TRUE(compared(1, 1).differences.empty());
        EXPECT_EQ(compared(1, 2).status, CabinetComparison::Differs);
        EXPECT_EQ(
            compared(1, 2).differences, (std::vector<Difference> {{"eq[2].gain_db", "0", "8"}}));
        EXPECT_EQ(compared(1, 3).status, CabinetComparison::Same);
    }
}
