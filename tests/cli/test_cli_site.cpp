// colonnade-cli on a site of several control centres, each a rig on a loopback address of its
// own: what each rig receives and holds, the site show on disk, the report and exit code.
#include "cli_run.h"
#include "protocol/commands.h"
#include "support/file_bytes.h"
#include "support/loopback_rig.h"
#include "support/run_program.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A delay tower: group A on line 1 and one cabinet of its own at 1/4, like the demo's 1/4.
rig::Installation tower()
{
    rig::Installation in;
    for (int id = 0; id < 4; ++id)
        in.add(1, id, "Tower " + std::to_string(id)).group = 1;
    in.add(1, 4, "Tower sub");
    return in;
}

// The names of the cabinets of `in` that answer.
QStringList namesOf(const rig::Installation &in)
{
    QStringList out;
    for (const auto &c : in.cabinets())
        if (c->answers())
            out << QString::fromStdString(c->name);
    return out;
}

// The part of a text report under the heading of `centre` (up to the next heading).
QString sectionOf(const QString &out, const QString &centre)
{
    const qsizetype start = out.indexOf("== " + centre + " (");
    if (start < 0)
        return {};
    const qsizetype end = out.indexOf("\n== ", start + 1);
    return out.mid(start, end < 0 ? -1 : end - start);
}

// The status of the cabinet at `address` in a centre's report, "" when it has none.
QString statusAt(const QJsonObject &centre, const QString &address)
{
    for (const QJsonValue &row : centre["cabinets"].toArray())
        if (row.toObject()["address"] == address)
            return row.toObject()["status"].toString();
    return {};
}

// The entry of the centre `name` in the site show at `path`; empty when it has none.
QJsonObject centreOf(const QString &path, const QString &name)
{
    for (const QJsonValue &c : QJsonDocument::fromJson(fileBytes(path))["centres"].toArray())
        if (c.toObject()["name"] == name)
            return c.toObject();
    return {};
}

// An address nothing listens on.
QString closedAddress(const char *host)
{
    QTcpServer closed;
    closed.listen(QHostAddress(QString::fromLatin1(host)));
    const quint16 port = closed.serverPort();
    closed.close();
    return QStringLiteral("%1:%2").arg(QLatin1String(host)).arg(port);
}

class SiteCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(main.start(rig::Installation::demo(), QHostAddress("127.0.0.2")));
        ASSERT_TRUE(delay.start(tower(), QHostAddress("127.0.0.3")));
        mainAt = QStringLiteral("127.0.0.2:%1").arg(main->port());
        delayAt = QStringLiteral("127.0.0.3:%1").arg(delay->port());
    }
    QStringList both() const
    {
        return {"--connect", "Main=" + mainAt, "--connect", "Delay 1=" + delayAt};
    }
    std::size_t received() const { return main.received().size() + delay.received().size(); }
    static rig::Cabinet &at(LoopbackRig &r, int line, int id)
    {
        return *r->installation().find(line, id);
    }

    QTemporaryDir dir;
    LoopbackRig main, delay;
    QString mainAt, delayAt;
};

} // namespace

TEST_F(SiteCliTest, ListShowsEachCentresCabinetsUnderItsName)
{
    const Result text = runCli(QStringList {"list"} + both());
    EXPECT_EQ(text.code, 0) << text.err.toStdString();
    const QString mainPart = sectionOf(text.out, "Main");
    const QString delayPart = sectionOf(text.out, "Delay 1");
    ASSERT_TRUE(mainPart.startsWith("== Main (" + mainAt + ") ==")) << text.out.toStdString();
    ASSERT_TRUE(delayPart.startsWith("== Delay 1 (" + delayAt + ") ==")) << text.out.toStdString();
    for (const QString &name : namesOf(main->installation())) {
        EXPECT_TRUE(mainPart.contains(name)) << name.toStdString();
        EXPECT_FALSE(delayPart.contains(name)) << name.toStdString();
    }
    for (const QString &name : namesOf(delay->installation())) {
        EXPECT_TRUE(delayPart.contains(name)) << name.toStdString();
        EXPECT_FALSE(mainPart.contains(name)) << name.toStdString();
    }

    const Result json = runCli(QStringList {"list", "--json"} + both());
    EXPECT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonArray centres = jsonOf(json)["centres"].toArray();
    ASSERT_EQ(centres.size(), 2) << json.out.toStdString();
    LoopbackRig *rigs[] = {&main, &delay};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject centre = centres[i].toObject();
        EXPECT_EQ(centre["centre"].toString(), i == 0 ? "Main" : "Delay 1");
        EXPECT_EQ(centre["connect"].toString(), i == 0 ? mainAt : delayAt);
        EXPECT_EQ(centre["exitCode"].toInt(), 0);
        QStringList listed;
        for (const QJsonValue &c : centre["cabinets"].toArray())
            listed << c.toObject()["name"].toString();
        EXPECT_EQ(listed, namesOf((*rigs[i])->installation()));
    }
}

class SiteShowTest : public SiteCliTest, public ::testing::WithParamInterface<int>
{
};

// Backup, diff and restore of a site: each rig gets back its own settings, and a cabinet that
// keeps another value is reported at its centre only.
TEST_P(SiteShowTest, BackupDiffRestoreKeepEachCentreToItsOwnPart)
{
    main->installation().faults.delayMs = GetParam();
    delay->installation().faults.delayMs = GetParam();
    // 1/4 on both rigs, each with settings of its own.
    at(main, 1, 4).user->gain.setGain(0, 20);
    at(delay, 1, 4).user->gain.setGain(0, 40);
    at(delay, 1, 4).user->delay.setDelay(0, 500);
    const QString show = dir.filePath("site.LShow");
    const Result saved = runCli(QStringList {"backup", show} + both());
    EXPECT_EQ(saved.code, 0) << saved.out.toStdString() << saved.err.toStdString();
    const QJsonArray parts = QJsonDocument::fromJson(fileBytes(show)).object()["centres"].toArray();
    ASSERT_EQ(parts.size(), 2) << fileBytes(show).toStdString();
    EXPECT_EQ(parts[0].toObject()["name"].toString(), "Main");
    EXPECT_EQ(parts[1].toObject()["name"].toString(), "Delay 1");
    EXPECT_EQ(parts[1].toObject()["port"].toInt(), delay->port());
    QStringList towerNames;
    for (const QJsonValue &c : parts[1].toObject()["show"].toObject()["cabinets"].toArray())
        towerNames << c.toObject()["name"].toString();
    EXPECT_EQ(towerNames, namesOf(delay->installation()));

    // Both 1/4 get the same other settings; the diff finds each at its own centre.
    for (LoopbackRig *r : {&main, &delay}) {
        at(*r, 1, 4).user->gain.setGain(0, 10);
        at(*r, 1, 4).user->delay.setDelay(0, 0);
    }
    const Result diff = runCli({"diff", show, "--json"}); // the addresses the show holds
    EXPECT_EQ(diff.code, 1) << diff.err.toStdString();
    const QJsonArray compared = jsonOf(diff)["centres"].toArray();
    ASSERT_EQ(compared.size(), 2) << diff.out.toStdString();
    for (const QJsonValue &centre : compared) {
        EXPECT_EQ(centre.toObject()["exitCode"].toInt(), 1);
        for (const QJsonValue &row : centre.toObject()["cabinets"].toArray()) {
            const QJsonObject o = row.toObject();
            EXPECT_EQ(o["status"].toString(), o["address"] == "1/4" ? "differs" : "same")
                << centre.toObject()["centre"].toString().toStdString() << " "
                << o["address"].toString().toStdString();
        }
    }

    // Restore: each rig holds its own part's settings again, read at the rig.
    const Result restored = runCli(QStringList {"restore", show} + both());
    EXPECT_EQ(restored.code, 0) << restored.out.toStdString() << restored.err.toStdString();
    EXPECT_EQ(at(main, 1, 4).user->gain.gain(0), 20);
    EXPECT_EQ(at(main, 1, 4).user->delay.delay(0), 0);
    EXPECT_EQ(at(delay, 1, 4).user->gain.gain(0), 40);
    EXPECT_EQ(at(delay, 1, 4).user->delay.delay(0), 500);

    // A tower cabinet that echoes what it is sent and keeps its own: Delay 1 fails, Main not.
    at(delay, 1, 4).refusesSettings = true;
    for (LoopbackRig *r : {&main, &delay})
        at(*r, 1, 4).user->gain.setGain(0, 10);
    const Result kept = runCli(QStringList {"restore", show, "--json"} + both());
    EXPECT_EQ(kept.code, 1) << kept.err.toStdString();
    EXPECT_EQ(at(main, 1, 4).user->gain.gain(0), 20);
    EXPECT_EQ(at(delay, 1, 4).user->gain.gain(0), 10);
    const QJsonArray report = jsonOf(kept)["centres"].toArray();
    ASSERT_EQ(report.size(), 2) << kept.out.toStdString();
    EXPECT_EQ(report[0].toObject()["exitCode"].toInt(), 0);
    EXPECT_EQ(report[1].toObject()["exitCode"].toInt(), 1);
    EXPECT_EQ(statusAt(report[0].toObject(), "1/4"), "verified");
    EXPECT_EQ(statusAt(report[1].toObject(), "1/4"), "differs");
    const Result keptText = runCli(QStringList {"restore", show} + both());
    EXPECT_TRUE(keptText.out.contains("\nMain (" + mainAt + "): ok\n"))
        << keptText.out.toStdString();
    EXPECT_TRUE(keptText.out.contains("\nDelay 1 (" + delayAt + "): exit code 1"))
        << keptText.out.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Delay, SiteShowTest, ::testing::Values(0, 30));

TEST_F(SiteCliTest, AnUnreachableCentreIsNamedAndTheOthersStillRun)
{
    const QString show = dir.filePath("site.LShow");
    ASSERT_EQ(runCli(QStringList {"backup", show} + both()).code, 0);
    const QString before = dir.filePath("before.LShow");
    ASSERT_TRUE(QFile::copy(show, before));
    const QString dead = closedAddress("127.0.0.4");
    // The centre that cannot be reached comes first: the one after it still runs.
    const QStringList withDeadDelay {"--connect", "Delay 1=" + dead, "--connect", "Main=" + mainAt};
    const QStringList commands[] = {
        {"list"},
        {"diff", show},
        {"restore", show},
        {"backup", show},
    };
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.front().toStdString());
        const std::size_t mainBefore = main.received().size();
        const Result r = runCli(command + withDeadDelay);
        EXPECT_EQ(r.code, 3) << r.err.toStdString();
        EXPECT_GT(main.received().size(), mainBefore) << "Main still ran";
        EXPECT_TRUE(sectionOf(r.out, "Main").contains("1/0")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains("\nDelay 1 (" + dead + "): exit code 3; cannot connect"))
            << r.out.toStdString();
        EXPECT_TRUE(r.err.contains("Delay 1: cannot connect")) << r.err.toStdString();
    }
    // The backup kept the part of the centre it could not read, with the address it was read at.
    const QJsonObject was = centreOf(before, "Delay 1"), now = centreOf(show, "Delay 1");
    EXPECT_EQ(now["show"].toObject()["cabinets"], was["show"].toObject()["cabinets"]);
    EXPECT_EQ(now["port"], delay->port());
}

TEST_F(SiteCliTest, ASiteShowNamesTheCentresForListAndBackup)
{
    const QString show = dir.filePath("site.LShow");
    ASSERT_EQ(runCli(QStringList {"backup", show} + both()).code, 0);
    const auto cabinetsOf = [&](const QString &name) {
        return centreOf(show, name)["show"].toObject()["cabinets"].toArray();
    };

    // list: each centre at the show's address, expecting the cabinets of its part.
    at(delay, 1, 2).silent = true;
    const Result listed = runCli({"list", "--show", show, "--json"});
    EXPECT_EQ(listed.code, 1) << listed.err.toStdString();
    const QJsonArray centres = jsonOf(listed)["centres"].toArray();
    ASSERT_EQ(centres.size(), 2) << listed.out.toStdString();
    EXPECT_EQ(centres[0].toObject()["exitCode"].toInt(), 0);
    EXPECT_EQ(centres[1].toObject()["exitCode"].toInt(), 1);
    for (const QJsonValue &c : centres[1].toObject()["cabinets"].toArray())
        EXPECT_EQ(c.toObject()["present"].toBool(), c.toObject()["id"].toInt() != 2)
            << c.toObject()["name"].toString().toStdString();
    at(delay, 1, 2).silent = false;

    // backup without --connect reads every centre at the show's addresses.
    at(main, 1, 4).user->gain.setGain(0, 33);
    at(delay, 1, 4).user->gain.setGain(0, 44);
    const std::size_t mainRecalls = main.count(protocol::CmdRecall);
    const std::size_t delayRecalls = delay.count(protocol::CmdRecall);
    const Result again = runCli({"backup", show});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_GT(main.count(protocol::CmdRecall), mainRecalls);
    EXPECT_GT(delay.count(protocol::CmdRecall), delayRecalls);

    // backup of one centre into the site show: the other centre's part stays as it was.
    const QJsonArray delayPart = cabinetsOf("Delay 1");
    const QJsonArray mainPart = cabinetsOf("Main");
    at(main, 1, 4).user->gain.setGain(0, 22);
    at(delay, 1, 4).user->gain.setGain(0, 11);
    const Result one = runCli({"backup", show, "--connect", "Main=" + mainAt});
    EXPECT_EQ(one.code, 0) << one.err.toStdString();
    EXPECT_TRUE(one.out.contains("Delay 1: not given; its part of the show that was there is kept"))
        << one.out.toStdString();
    EXPECT_EQ(cabinetsOf("Delay 1"), delayPart);
    EXPECT_NE(cabinetsOf("Main"), mainPart);
}

TEST_F(SiteCliTest, BadSiteOptionsSayWhyAndSendNothing)
{
    const QString show = dir.filePath("site.LShow");
    ASSERT_EQ(runCli(QStringList {"backup", show} + both()).code, 0);
    // The same site show without an address for Delay 1.
    QJsonObject site = QJsonDocument::fromJson(fileBytes(show)).object();
    QJsonArray centres = site["centres"].toArray();
    QJsonObject second = centres[1].toObject();
    second["host"] = "";
    centres[1] = second;
    site["centres"] = centres;
    const QString noAddress = dir.filePath("no-address.LShow");
    QFile file(noAddress);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(site).toJson());
    file.close();
    const QString layout = dir.filePath("main.LPan");
    ASSERT_TRUE(main->installation().writePanelFile(layout));
    const std::size_t before = received();
    const QString other = "127.0.0.5:5000";
    const struct
    {
        QStringList args;
        QString message;
    } cases[] = {
        {{"list", "--connect", "Main=" + mainAt, "--connect", "main=" + delayAt},
            "the name \"main\" is given to two centres"},
        {{"list", "--connect", mainAt, "--connect", "Delay 1=" + mainAt}, "is given twice"},
        {{"list", "--connect", "Main=127.0.0.2:99999", "--connect", delayAt},
            "the port must be a number from 1 to 65535"},
        {{"list", "--connect", "=" + mainAt, "--connect", delayAt}, "the name before = is empty"},
        {{"list", "--connect", "A very long name for a centre=" + mainAt}, "at most 24 characters"},
        {QStringList {"list", "--expect", layout} + both(), "one installation's layout"},
        {{"list", "--show", show, "--expect", layout}, "give --expect or --show, not both"},
        {{"backup", show, "--connect", "Main=" + mainAt, "--expect", layout},
            "one installation's layout"},
        {QStringList {"backup", dir.filePath("folder")} + both(), "into one show file"},
        {{"watch", "--connect", mainAt, "--connect", delayAt}, "give one --connect"},
        {{"restore", show, "--connect", "Main=" + mainAt}, "\"Delay 1\" is not given"},
        {QStringList {"diff", show, "--connect", "Front=" + other} + both(),
            "the show has no centre \"Front\""},
        {QStringList {"restore", show, "--only", "1/4"} + both(), "--only picks cabinets of one"},
        {{"list", "--connect", "Ma\tin=" + mainAt, "--connect", delayAt}, "a control character"},
        {{"diff", noAddress}, "the show holds no address for \"Delay 1\""},
    };
    for (const auto &c : cases) {
        const Result r = runCli(c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_EQ(received(), before);
}
