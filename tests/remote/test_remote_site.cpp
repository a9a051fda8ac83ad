// The remote control of a site of two centres, each on its own rig (answering at once and
// after a delay): a command reaches the rig
// of the centre it names (the first when it names none, as today's clients do), an unknown
// centre is refused, OSC addresses carry the centre's name before them, and the site's state
// lists every centre with its link, standing alarms and latest events.
#include "osc_tools.h"
#include "remote_client.h"

#include "centre/site.h"
#include "remote/site_remote.h"
#include "support/loopback_rig.h"

#include "protocol/commands.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace protocol;
using namespace remote;
using centre::MuteConfirmation;

namespace {

QString text(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

class RemoteSite : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The second rig's bottom cabinet of line A runs at 75 degC.
        rig::Installation in[2] = {rig::Installation::demo(), rig::Installation::demo()};
        in[1].find(1, 0)->temperatureCode = 16;
        for (int i = 0; i < 2; ++i) {
            in[i].faults.delayMs = GetParam();
            ASSERT_TRUE(rigs[i].start(std::move(in[i])));
        }
        ASSERT_NE(site.add(QStringLiteral("Delay 1")), nullptr);
        for (int i = 0; i < 2; ++i) {
            centre::ControlCentre &c = site.centre(i);
            c.connectTo(QStringLiteral("127.0.0.1"), rigs[i]->port());
            ASSERT_TRUE(spinUntil([&] { return c.linkState() == centre::LinkState::Up; }));
            ASSERT_TRUE(spinUntil([&] { return c.panel().answers(1, 5); }));
            c.layOutAsReported();
            c.setWatchEveryCabinet(true); // the status poll reads every cabinet in turn
        }
        ASSERT_TRUE(startServer());
    }
    bool startServer(quint16 replyPort = 0)
    {
        RemoteSettings s;
        s.enabled = true;
        s.webSocketPort = 0;
        s.oscPort = 0;
        s.oscReplyPort = replyPort;
        return server.start(s)
            && client.open(server.webSocketPort(), QStringLiteral("token=") + token.text());
    }
    // The cabinet mutes each rig received for line 1 cabinet `id`.
    int mutesAt(int rig, int id) const
    {
        int n = 0;
        for (const auto &a : rigs[rig].with(CmdPanelMute))
            n += (quint8(a.frame[7]) >> 4) == 1 && quint8(a.frame[8]) == id;
        return n;
    }
    int muteOf(int rig, int id)
    {
        return rigs[rig]->installation().find(1, id)->user->cabinetMute.mute();
    }
    // The site's state as a client reads it (a state of every centre).
    QJsonArray siteCentres(int id)
    {
        client.send(QStringLiteral(R"({"type":"state","centre":"*","id":%1})").arg(id).toUtf8());
        const QJsonObject site = client.nextOfType(QStringLiteral("site"));
        EXPECT_EQ(site.value(QStringLiteral("id")).toInt(), id);
        EXPECT_EQ(site.value(QStringLiteral("api")).toInt(), kApiVersion);
        return site.value(QStringLiteral("centres")).toArray();
    }

    std::int64_t now = 1000;
    LoopbackRig rigs[2];
    centre::Site site;
    RemoteToken token = RemoteToken::generate();
    RemoteServer server {token, [this] { return now; }};
    SiteRemote remote {site, server, [this] { return now; }};
    RemoteClient client;
};

INSTANTIATE_TEST_SUITE_P(Delay, RemoteSite, ::testing::Values(0, 40));

TEST_P(RemoteSite, AMuteForTheSecondCentreReachesItsRigAloneAndTodaysClientActsOnTheFirst)
{
    client.send(R"({"type":"mute","id":1,"centre":"Delay 1","line":"A","cabinet":2,"mute":true})");
    const QJsonObject sent = client.answerTo(1);
    EXPECT_EQ(text(sent, "outcome"), QStringLiteral("sent"));
    EXPECT_EQ(text(sent, "centre"), QStringLiteral("Delay 1"));
    ASSERT_TRUE(spinUntil([&] { return muteOf(1, 2) == 0; }));
    now += MuteConfirmation::kSettleMs;
    const QJsonObject confirmed = client.answerTo(1);
    EXPECT_EQ(text(confirmed, "outcome"), QStringLiteral("confirmed"));
    EXPECT_EQ(text(confirmed, "centre"), QStringLiteral("Delay 1"));
    EXPECT_EQ(mutesAt(1, 2), 1);
    EXPECT_EQ(mutesAt(0, 2), 0);
    EXPECT_EQ(muteOf(0, 2), 1);

    // A client of the first API: hello by message (its answer tells the version), no centre.
    RemoteClient today;
    ASSERT_TRUE(today.open(server.webSocketPort()));
    today.send(
        QStringLiteral(R"({"type":"hello","id":1,"token":"%1"})").arg(token.text()).toUtf8());
    const QJsonObject hello = today.nextOfType(QStringLiteral("answer"));
    EXPECT_EQ(text(hello, "outcome"), QStringLiteral("done"));
    EXPECT_EQ(hello.value(QStringLiteral("api")).toInt(), kApiVersion);
    today.send(R"({"type":"mute","id":2,"line":"A","cabinet":3,"mute":true})");
    const QJsonObject first = today.nextOfType(QStringLiteral("answer"));
    EXPECT_EQ(text(first, "outcome"), QStringLiteral("sent"));
    EXPECT_EQ(text(first, "centre"), QStringLiteral("Main"));
    ASSERT_TRUE(spinUntil([&] { return muteOf(0, 3) == 0; }));
    EXPECT_EQ(mutesAt(0, 3), 1);
    EXPECT_EQ(mutesAt(1, 3), 0);
    EXPECT_EQ(muteOf(1, 3), 1);
    today.send(R"({"type":"state","id":3})");
    const QJsonObject state = today.nextOfType(QStringLiteral("state"));
    EXPECT_EQ(text(state, "centre"), QStringLiteral("Main"));
}

TEST_P(RemoteSite, AnUnknownCentreIsRefusedWithTheSitesNamesAndNothingIsSent)
{
    const struct
    {
        const char *message, *refusal;
    } cases[] = {
        {R"({"type":"mute","id":1,"centre":"Nowhere","line":"A","cabinet":2,"mute":true})",
            "no centre named 'Nowhere': the site's centres are Main, Delay 1"},
        {R"({"type":"mute","id":1,"centre":"*","line":"A","cabinet":2,"mute":true})",
            "\"*\" names every centre for a state or a subscription only: name one of Main, "
            "Delay 1"},
        {R"({"type":"subscribe","id":1,"centre":"Nowhere","topics":["cabinets"]})",
            "no centre named 'Nowhere': the site's centres are Main, Delay 1"},
        {R"({"type":"state","id":1,"centre":""})",
            "'centre' must name a centre, at most 64 characters"},
        {R"({"type":"state","id":1,"centre":3})", "'centre' must be a string"},
    };
    for (const auto &c : cases) {
        client.send(c.message);
        const QJsonObject refused = client.answerTo(1);
        EXPECT_EQ(text(refused, "outcome"), QStringLiteral("refused")) << c.message;
        EXPECT_EQ(text(refused, "detail"), QLatin1String(c.refusal)) << c.message;
    }
    // The sentinel: an answer after every refusal; no mute reached either rig.
    EXPECT_EQ(siteCentres(2).size(), 2);
    EXPECT_EQ(rigs[0].count(CmdPanelMute) + rigs[1].count(CmdPanelMute), 0);
}

TEST_P(RemoteSite, OscWithACentresPrefixReachesThatCentreAndItsChangesCarryThePrefix)
{
    OscDump dump;
    ASSERT_TRUE(dump.start());
    ASSERT_TRUE(startServer(dump.port()));
    ASSERT_TRUE(oscsend(server.oscPort(), {"/Delay_1/colonnade/line/A/cabinet/2/mute", "i", "1"}));
    ASSERT_TRUE(spinUntil([&] { return muteOf(1, 2) == 0; }));
    EXPECT_TRUE(dump.waitFor(QStringLiteral("/Delay_1/colonnade/line/A/cabinet/2/mute i 1")))
        << dump.output().toStdString();
    // The first centre's addresses are as they were.
    ASSERT_TRUE(oscsend(server.oscPort(), {"/colonnade/line/A/cabinet/4/mute", "i", "1"}));
    ASSERT_TRUE(spinUntil([&] { return muteOf(0, 4) == 0; }));
    EXPECT_TRUE(dump.waitFor(QStringLiteral("/colonnade/line/A/cabinet/4/mute i 1")))
        << dump.output().toStdString();
    ASSERT_TRUE(oscsend(server.oscPort(), {"/Nowhere/colonnade/line/A/cabinet/5/mute", "i", "1"}));
    EXPECT_TRUE(dump.waitFor(QStringLiteral("no centre named 'Nowhere'")))
        << dump.output().toStdString();
    EXPECT_EQ(mutesAt(0, 2) + mutesAt(1, 4) + mutesAt(0, 5) + mutesAt(1, 5), 0);
    EXPECT_EQ(mutesAt(1, 2), 1);
    EXPECT_EQ(mutesAt(0, 4), 1);
}

TEST_P(RemoteSite, TheSitesStateShowsEveryCentreWithItsLinkStandingAlarmsAndEvents)
{
    client.send(R"({"type":"subscribe","id":1,"centre":"*","topics":["link"]})");
    EXPECT_EQ(text(client.answerTo(1), "outcome"), QStringLiteral("done"));
    // The hot cabinet's alarm stands once a status poll read it.
    const auto temperatureAlarms = [](const QJsonObject &centre) {
        QJsonArray found;
        for (const QJsonValue a : centre.value(QStringLiteral("alarms")).toArray())
            if (text(a.toObject(), "kind") == QLatin1String("temperature"))
                found.append(a);
        return found;
    };
    QJsonArray centres;
    int id = 2;
    // Asked again after each status poll (the door takes no flood of requests).
    ASSERT_TRUE(spinUntil([&] {
        spinFor(centre::ControlCentre::kStatusPollMs);
        centres = siteCentres(id++);
        return centres.size() == 2 && !temperatureAlarms(centres[1].toObject()).isEmpty();
    }));
    const QJsonObject main = centres[0].toObject(), delay = centres[1].toObject();
    EXPECT_EQ(text(main, "centre"), QStringLiteral("Main"));
    EXPECT_EQ(text(delay, "centre"), QStringLiteral("Delay 1"));
    for (const QJsonObject &c : {main, delay}) {
        EXPECT_EQ(c.value(QStringLiteral("link"))[QStringLiteral("state")].toString(),
            QStringLiteral("up"));
        EXPECT_FALSE(c.value(QStringLiteral("events")).toArray().isEmpty());
    }
    EXPECT_TRUE(temperatureAlarms(main).isEmpty());
    const QJsonArray standing = temperatureAlarms(delay);
    ASSERT_EQ(standing.size(), 1);
    const QJsonObject hot = standing[0].toObject();
    EXPECT_TRUE(text(hot, "cabinet").startsWith(QLatin1String("1/0")))
        << text(hot, "cabinet").toStdString();
    EXPECT_TRUE(text(hot, "words").contains(QStringLiteral("75 °C")))
        << text(hot, "words").toStdString();
    EXPECT_EQ(text(hot, "centre"), QStringLiteral("Delay 1"));
    EXPECT_TRUE(events::timeFromText(text(hot, "time")).isValid())
        << text(hot, "time").toStdString();

    // The second centre's link ends: its subscribers hear it, and the state says it.
    site.centre(1).disconnectLink();
    QJsonObject link;
    ASSERT_TRUE(spinUntil([&] {
        link = client.nextOfType(QStringLiteral("link"));
        return link.isEmpty() || text(link, "state") != QLatin1String("up");
    }));
    EXPECT_EQ(text(link, "centre"), QStringLiteral("Delay 1"));
    centres = siteCentres(id++);
    ASSERT_EQ(centres.size(), 2);
    EXPECT_EQ(
        centres[0].toObject().value(QStringLiteral("link"))[QStringLiteral("state")].toString(),
        QStringLiteral("up"));
    EXPECT_EQ(
        centres[1].toObject().value(QStringLiteral("link"))[QStringLiteral("state")].toString(),
        QStringLiteral("offline"));
}

// The remote follows the site: a renamed centre answers to its new name alone, and a removed
// one is no longer there (its remote ends before it does).
TEST_P(RemoteSite, ARenamedCentreAnswersToItsNewNameAndARemovedOneIsGone)
{
    ASSERT_TRUE(site.rename(1, QStringLiteral("Fill")));
    client.send(R"({"type":"mute","id":1,"centre":"fill","line":"A","cabinet":2,"mute":true})");
    const QJsonObject sent = client.answerTo(1);
    EXPECT_EQ(text(sent, "outcome"), QStringLiteral("sent"));
    EXPECT_EQ(text(sent, "centre"), QStringLiteral("Fill"));
    ASSERT_TRUE(spinUntil([&] { return muteOf(1, 2) == 0; }));
    client.send(R"({"type":"mute","id":2,"centre":"Delay 1","line":"A","cabinet":3,"mute":true})");
    EXPECT_EQ(text(client.answerTo(2), "detail"),
        QStringLiteral("no centre named 'Delay 1': the site's centres are Main, Fill"));

    ASSERT_TRUE(site.remove(1));
    client.send(R"({"type":"mute","id":3,"centre":"Fill","line":"A","cabinet":3,"mute":true})");
    EXPECT_EQ(text(client.answerTo(3), "detail"),
        QStringLiteral("no centre named 'Fill': the site's centres are Main"));
    const QJsonArray centres = siteCentres(4);
    ASSERT_EQ(centres.size(), 1);
    EXPECT_EQ(text(centres[0].toObject(), "centre"), QStringLiteral("Main"));
    EXPECT_EQ(mutesAt(1, 3) + mutesAt(0, 3), 0);
}

} // namespace
