// colonnade-cli tune against the rig: the plan from a backup of the demo installation, sent
// with --apply and read back, the cabinets' settings on the rig's side compared with the plan;
// a cabinet that keeps its own gain; a target out of range; nothing listening.
#include "cli_run.h"
#include "protocol/commands.h"
#include "protocol/frame_describer.h"
#include "support/loopback_rig.h"
#include "support/run_program.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace protocol;

namespace {

class CliTune : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(rig.start());
        connectArg = QStringLiteral("127.0.0.1:%1").arg(rig->port());
        show = dir.filePath("venue.LShow");
        ASSERT_EQ(runCli({"backup", show, "--connect", connectArg}).code, 0);
    }
    rig::Cabinet &cabinet(int line, int id) { return *rig->installation().find(line, id); }
    // "LINE/ID" of each snapshot frame the rig received from `since` on.
    QStringList snapshotTargets(std::size_t since) const
    {
        QStringList out;
        for (std::size_t i = since; i < rig.received().size(); ++i) {
            const QByteArray &f = rig.received()[i].frame;
            const Bytes b(f.begin(), f.end());
            if (frameCommand(b) == CmdSnapshot)
                out << QStringLiteral("%1/%2").arg(frameLine(b)).arg(frameDevice(b));
        }
        return out;
    }

    LoopbackRig rig;
    QString connectArg, show;
    QTemporaryDir dir;
};

} // namespace

// Every zone the plan changes gets its settings, at the group's highest cabinet for a group;
// each cabinet then holds the plan's gain and EQ, read on the rig's side.
TEST_F(CliTune, ApplySendsThePlanAndEveryCabinetHoldsIt)
{
    for (const int delayMs : {0, 40}) {
        SCOPED_TRACE(delayMs);
        rig->installation().faults.delayMs = delayMs;
        for (int id = 0; id < 6; ++id)
            cabinet(1, id).user->gain.setGain(0, 61);
        const Result offline = runCli({"tune", show, "--json"});
        ASSERT_EQ(offline.code, 0) << offline.err.toStdString();
        const QJsonArray zones = jsonOf(offline)["zones"].toArray();
        ASSERT_FALSE(zones.isEmpty());

        const std::size_t mark = rig.received().size();
        const Result applied = runCli({"tune", show, "--connect", connectArg, "--apply", "--json"});
        ASSERT_EQ(applied.code, 0) << applied.out.toStdString() << applied.err.toStdString();
        EXPECT_TRUE(jsonOf(applied)["verified"].toBool());
        const QJsonArray live = jsonOf(applied)["zones"].toArray();
        QStringList expected;
        for (const QJsonValue &z : live) {
            const QJsonArray ids = z["cabinets"].toArray();
            if (!z["changes"].toArray().isEmpty())
                expected << QStringLiteral("%1/%2")
                                .arg(z["line"].toString().front().unicode() - 'A' + 1)
                                .arg(ids[0].toInt());
            for (const QJsonValue &id : ids) {
                const rig::Cabinet &c
                    = cabinet(z["line"].toString().front().unicode() - 'A' + 1, id.toInt());
                EXPECT_EQ(gainStepDb(c.user->gain.gain(0)), z["gain_db"].toInt()) << id.toInt();
                const QJsonArray eq = z["eq"].toArray();
                for (int b = 0; b < 8; ++b) {
                    EXPECT_EQ(c.user->eq.band(0, b).frequency, eq[b]["hz"].toInt());
                    EXPECT_EQ(c.user->eq.band(0, b).gainIndex, eq[b]["gain_index"].toInt());
                    EXPECT_EQ(c.user->eq.band(0, b).qIndex, eq[b]["q_index"].toInt());
                }
            }
        }
        QStringList sent = snapshotTargets(mark);
        sent.sort();
        expected.sort();
        EXPECT_EQ(sent, expected);
    }
}

// A cabinet that echoes the snapshot but keeps its gain is found by the read-back: exit 1,
// the cabinet named with the gain it holds.
TEST_F(CliTune, ACabinetThatKeepsItsGainDiffers)
{
    for (int id = 0; id < 6; ++id)
        cabinet(1, id).user->gain.setGain(0, 50); // -11 dB
    const Result plan = runCli({"tune", show, "--connect", connectArg, "--json"});
    ASSERT_EQ(plan.code, 0) << plan.err.toStdString();
    // The highest cabinet of a zone whose gain the plan changes keeps its own.
    QString victim;
    for (const QJsonValue &z : jsonOf(plan)["zones"].toArray())
        if (z["line"].toString() == "A" && z["gain_db"].toInt() != -11 && victim.isEmpty())
            victim = QStringLiteral("1/%1").arg(z["cabinets"].toArray()[0].toInt());
    ASSERT_FALSE(victim.isEmpty()) << plan.out.toStdString();
    cabinet(1, victim.section('/', 1).toInt()).keepsGain = true;
    const Result r = runCli({"tune", show, "--connect", connectArg, "--apply"});
    EXPECT_EQ(r.code, 1) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(victim + ": differs")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("not verified")) << r.out.toStdString();
    EXPECT_EQ(cabinet(1, victim.section('/', 1).toInt()).user->gain.gain(0), 50);
}

TEST_F(CliTune, RefusedAndUnreachableHaveTheirOwnExitCodes)
{
    const Result refused
        = runCli({"tune", show, "--target-drop", "99", "--apply", "--connect", connectArg});
    EXPECT_EQ(refused.code, 2);
    EXPECT_TRUE(refused.err.contains("the level drop must lie between -30 and 30 dB"))
        << refused.err.toStdString();
    EXPECT_EQ(runCli({"tune", show, "--lock", "E/B"}).code, 2);
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    const std::size_t before = rig.received().size();
    const Result unreachable
        = runCli({"tune", show, "--apply", "--connect", QStringLiteral("127.0.0.1:%1").arg(port)});
    EXPECT_EQ(unreachable.code, 3) << unreachable.err.toStdString();
    EXPECT_EQ(rig.received().size(), before);
}
