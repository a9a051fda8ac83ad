// The service's parts without its process: the configuration file, the wait between attempts
// and the reconnection against the rig (with the waits run by the test), the terminal's QR code.
#include "service/reconnect.h"
#include "service/service_config.h"
#include "service/terminal_qr.h"

#include "centre/control_centre.h"
#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using service::ServiceConfig;

namespace {

// Builds an environment holding only the folders given; an empty argument leaves that variable out
// entirely, so the parser sees it as unset rather than empty.
QProcessEnvironment environment(const QString &state, const QString &runtime = {})
{
    QProcessEnvironment e;
    if (!state.isEmpty())
        e.insert("STATE_DIRECTORY", state);
    if (!runtime.isEmpty())
        e.insert("RUNTIME_DIRECTORY", runtime);
    return e;
}

} // namespace

TEST(ServiceConfig, PathsComeFromTheStateFolderAndNeverFromHome)
{
    QString why;
    // systemd gives a list; the first folder is the service's.
    auto c = service::parseServiceConfig(
        {}, environment("/var/lib/colonnade:/x", "/run/colonnade"), &why);
    ASSERT_TRUE(c) << qPrintable(why);
    // Only the first entry of the colon-separated STATE_DIRECTORY list is used, so
    // "/var/lib/colonnade:/x" gives "/var/lib/colonnade/events.jsonl".
    EXPECT_EQ(c->logFile, "/var/lib/colonnade/events.jsonl");
    EXPECT_EQ(c->tokenFile, "/var/lib/colonnade/remote-token");
    EXPECT_EQ(c->showFolder, "/var/lib/colonnade/shows");
    EXPECT_EQ(c->remote.showFolder, c->showFolder);
    // Given RUNTIME_DIRECTORY, the state file goes there rather than into the state folder.
    EXPECT_EQ(c->stateFile, "/run/colonnade/state.json");
    EXPECT_TRUE(c->remote.enabled);

    // With neither variable set, the state folder falls back to /var/lib/colonnade and the state
    // file lands in it too.
    c = service::parseServiceConfig({}, environment({}), &why);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->stateFolder, "/var/lib/colonnade");
    EXPECT_EQ(c->stateFile, "/var/lib/colonnade/state.json");

    // A state-folder line in the file overrides the environment and its trailing "#" comment is
    // dropped; relative paths join that folder ("keys/t" becomes "/srv/c/keys/t") while the
    // absolute log path is kept as written.
    c = service::parseServiceConfig("state-folder = /srv/c  # here\nlog = /var/log/c.jsonl\n"
                                    "token = keys/t\nsite = hall.colonnade\n",
        environment("/var/lib/colonnade"), &why);
    ASSERT_TRUE(c) << qPrintable(why);
    EXPECT_EQ(c->logFile, "/var/log/c.jsonl");
    EXPECT_EQ(c->tokenFile, "/srv/c/keys/t");
    EXPECT_EQ(c->siteShow, "/srv/c/hall.colonnade");
}

TEST(ServiceConfig, ReadsCentresAndRemoteSettings)
{
    QString why;
    const auto c = service::parseServiceConfig("centre = Main=10.0.0.5\n"
                                               "centre = Delay 1 = 10.0.0.6:5100\n"
                                               "websocket-port = 9100\npage-port = 0\n"
                                               "allow-network = yes\nremote = on\n"
                                               "osc-allow = 10.0.0.0/24\nosc-allow = 10.0.1.7\n"
                                               "hot-celsius = 65\n",
        environment("/s"), &why);
    ASSERT_TRUE(c) << qPrintable(why);
    ASSERT_EQ(c->centres.size(), 2u);
    EXPECT_EQ(c->centres[0].name, "Main");
    // A centre given without ":port" gets port 5000.
    EXPECT_EQ(c->centres[0].port, 5000);
    // Spaces around "=" are trimmed, but a space inside the name is kept.
    EXPECT_EQ(c->centres[1].name, "Delay 1");
    EXPECT_EQ(c->centres[1].host, "10.0.0.6");
    EXPECT_EQ(c->centres[1].port, 5100);
    EXPECT_EQ(c->remote.webSocketPort, 9100);
    EXPECT_EQ(c->remote.pagePort, 0);
    EXPECT_TRUE(c->remote.allowNetwork);
    // Repeated osc-allow lines are joined with newlines, in file order.
    EXPECT_EQ(c->remote.oscAllowList, "10.0.0.0/24\n10.0.1.7");
    EXPECT_EQ(c->hotCelsius, 65);
}

TEST(ServiceConfig, RefusesBadLinesByNumber)
{
    const struct
    {
        const char *text, *fault;
    } cases[] = {
        {"# fine\nwebsocket-port = 70000\n", "line 2"},
        {"colour = red\n", "unknown key"},
        {"just words\n", "KEY = VALUE"},
        {"allow-network = perhaps\n", "allow-network"},
        {"hot-celsius = 500\n", "hot-celsius"},
        {"centre = 10.0.0.5\n", "NAME=HOST"},
        {"centre = A=1.2.3.4\ncentre = a=1.2.3.5\n", "--centre"},
        {"state-folder = relative/path\n", "absolute"},
    };
    for (const auto &c : cases) {
        QString why;
        // The parser returns an empty optional on failure and writes its reason into why.
        EXPECT_FALSE(service::parseServiceConfig(c.text, environment("/s"), &why)) << c.text;
        EXPECT_TRUE(why.contains(QLatin1String(c.fault))) << c.text << " -> " << qPrintable(why);
    }
}

TEST(ServiceConfig, SiteCentresJoinTheFileTheCommandLineAndAShow)
{
    QTemporaryDir dir;
    show::SiteShow site;
    site.centres.resize(2);
    site.centres[0].name = "Main";
    site.centres[0].host = "10.0.0.5";
    site.centres[1].name = "Fill"; // no address: not the service's
    QString why;
    ASSERT_TRUE(show::writeSiteFile(dir.filePath("hall.colonnade"), site, &why)) << qPrintable(why);
    auto c = service::parseServiceConfig(
        "site = hall.colonnade\ncentre = Delay=10.0.0.6\n", environment(dir.path()), &why);
    ASSERT_TRUE(c) << qPrintable(why);
    // The command line's "main" is taken as the site's "Main" and replaces its host, so the result
    // stays at two centres; "Fill" has no address and is dropped.
    auto centres = service::siteCentres(*c, {{"main", "10.0.0.9", 5001}}, &why);
    ASSERT_TRUE(centres) << qPrintable(why);
    ASSERT_EQ(centres->size(), 2u);
    EXPECT_EQ((*centres)[0].at.host, "10.0.0.9"); // the command line names it again
    EXPECT_TRUE((*centres)[0].part);
    // The centre from the configuration file comes after the site's, with part unset.
    EXPECT_EQ((*centres)[1].at.name, "Delay");
    EXPECT_FALSE((*centres)[1].part);

    // A site file that cannot be read fails the whole call, and the reason names the file.
    c->siteShow = dir.filePath("missing.colonnade");
    EXPECT_FALSE(service::siteCentres(*c, {}, &why));
    EXPECT_TRUE(why.contains("missing.colonnade"));
}

TEST(Reconnect, WaitsDoubleUpToAMinute)
{
    // The wait for failure n is 2^(n-1) seconds capped at 60: n=7 would be 64, so it gives 60, and
    // so does n=1000.
    const int expected[] = {1, 2, 4, 8, 16, 32, 60, 60, 60};
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(service::Reconnect::delaySeconds(n), expected[n - 1]) << n;
    EXPECT_EQ(service::Reconnect::delaySeconds(1000), 60);
}

// The waits are the test's: each asked-for wait is recorded and ended by hand, so a loss of
// minutes is tried again without waiting them.
TEST(Reconnect, TriesAgainAfterEachFailureAndStartsCountingAfresh)
{
    // Held in a unique_ptr so that reset() can take the rig away while the centre is still linked.
    auto rig = std::make_unique<rig::RigServer>(rig::Installation::demo(), loopbackRigOptions());
    ASSERT_TRUE(rig->start());
    const quint16 port = rig->port();
    centre::ControlCentre centre;
    std::vector<int> waits;
    // The wait callback only records the milliseconds asked for; retry() then stands in for the
    // wait ending.
    service::Reconnect reconnect(centre, {"127.0.0.1", port}, [&](int ms) { waits.push_back(ms); });
    reconnect.start();
    ASSERT_TRUE(spinUntil([&] { return rig->hasClient() && centre.connected(); }));

    rig.reset(); // the centre goes away
    ASSERT_TRUE(spinUntil([&] { return waits.size() == 1; }));
    EXPECT_EQ(waits.back(), 1000);
    // Attempts 2 to 4 ask for 2000, 4000 and 8000 ms, because the count of failures keeps rising
    // while the rig is gone.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        reconnect.retry(); // the wait is over; the centre still refuses
        ASSERT_TRUE(spinUntil([&] { return int(waits.size()) == attempt; }));
        EXPECT_EQ(waits.back(), service::Reconnect::delaySeconds(attempt) * 1000);
    }
    // Each attempt's outcome is in the log: the link's failure, then the wait.
    int failures = 0, announced = 0;
    for (const events::Event &e : centre.eventLog().events()) {
        failures += e.kind == events::Kind::Link && e.severity == events::Severity::Alarm;
        announced += e.words.startsWith("reconnecting to 127.0.0.1:");
    }
    // Four failures: the first loss and three refused retries, each followed by a "reconnecting
    // to" event.
    EXPECT_EQ(failures, 4);
    EXPECT_EQ(announced, 4);

    // Reusing the old port lets the reconnection's fixed address reach the new rig.
    rig::RigOptions options = loopbackRigOptions();
    options.port = port;
    rig::RigServer again(rig::Installation::demo(), options);
    ASSERT_TRUE(again.start());
    reconnect.retry();
    ASSERT_TRUE(spinUntil([&] { return again.hasClient() && centre.connected(); }));
    // A success sets the count back to zero, so the next loss starts again at a one-second wait.
    EXPECT_EQ(reconnect.failures(), 0);

    // Ended here: no more attempts.
    reconnect.stop();
    ASSERT_TRUE(spinUntil([&] { return !centre.link().isActive(); }));
    const std::size_t asked = waits.size();
    // A short spin after stop() shows that no further wait is asked for.
    spinFor(50);
    EXPECT_EQ(waits.size(), asked);
}

TEST(TerminalQr, DrawsEveryModuleWithItsQuietZone)
{
    const auto code = remote::qrMatrix("http://127.0.0.1:8766/?token=0123");
    ASSERT_TRUE(code);
    // Each text line packs two module rows, so a side of 29 gives 15 lines, the last holding one
    // row.
    const QStringList lines = service::terminalQr(*code).split('\n', Qt::SkipEmptyParts);
    const int side = code->size + 2 * service::kQuietModules;
    ASSERT_EQ(lines.size(), (side + 1) / 2);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const QChar c = lines[y / 2][x];
            // On even rows a lit top half (full block or upper half block) marks a light module;
            // on odd rows a lit bottom half (full or lower half block) does.
            const bool light = y % 2 == 0 ? (c == QChar(0x2588) || c == QChar(0x2580))
                                          : (c == QChar(0x2588) || c == QChar(0x2584));
            const int cx = x - service::kQuietModules, cy = y - service::kQuietModules;
            // Anything outside the code's area counts as not dark, so the quiet zone must be drawn
            // light.
            const bool dark
                = cx >= 0 && cy >= 0 && cx < code->size && cy < code->size && code->at(cx, cy);
            ASSERT_EQ(light, !dark) << x << "," << y;
        }
}
