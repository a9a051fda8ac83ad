// The laptop program beside the service: a control centre takes one link at a time, and a
// link it closes at once, before any reply, is told as such, naming the colonnade-service on
// this computer that holds that centre.
#include "centre/control_centre.h"
#include "centre/link_holder.h"

#include "support/loopback_rig.h"
#include "support/spin.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString kAtOnce = "the control centre closed the link at once: another program may hold it";

void writeState(const QString &path, const centre::ServiceState &state)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(centre::serviceStateJson(state));
}

// The reason a second centre's link ended with, against a rig the first one holds; `held`
// names the centre a service of this process holds at the rig's address (none: no service).
QString secondLinkEnd(const QString &held)
{
    LoopbackRig rig;
    EXPECT_TRUE(rig.start());
    QTemporaryDir dir;
    const QString stateFile = dir.filePath("state.json");
    if (!held.isEmpty()) {
        centre::ServiceState state;
        state.pid = QCoreApplication::applicationPid();
        state.centres
            = {{"Delay", "10.0.0.6", rig->port(), "up"}, {held, "127.0.0.1", rig->port(), "up"}};
        writeState(stateFile, state);
    }
    centre::ControlCentre holder;
    holder.connectTo("127.0.0.1", rig->port());
    EXPECT_TRUE(spinUntil([&] { return holder.connected() && rig->hasClient(); }));
    centre::Options options;
    options.serviceStateFile = stateFile;
    options.linkClock = [] { return std::int64_t(0); }; // however busy the machine, at once
    centre::ControlCentre laptop(options);
    QString reason;
    QObject::connect(&laptop, &centre::ControlCentre::linkStateChanged,
        [&](centre::LinkState state, const QString &why) {
            if (state == centre::LinkState::Lost || state == centre::LinkState::Failed)
                reason = why;
        });
    laptop.connectTo("127.0.0.1", rig->port());
    EXPECT_TRUE(spinUntil([&] { return !reason.isEmpty(); }));
    EXPECT_TRUE(holder.connected()); // the rig kept its first client
    // The laptop's log says it too.
    EXPECT_EQ(laptop.eventLog().events().back().words.contains(reason), true);
    return reason;
}

} // namespace

TEST(LinkHolder, ALinkTheRigClosesAtOnceIsToldAndNamesTheServiceThatHoldsIt)
{
    EXPECT_EQ(secondLinkEnd({}), kAtOnce);
    EXPECT_EQ(secondLinkEnd("Main"),
        kAtOnce
            + QStringLiteral(" (colonnade-service, process %1 on this computer, holds it as "
                             "\"Main\")")
                  .arg(QCoreApplication::applicationPid()));
}

TEST(LinkHolder, TheServiceIsNamedFromItsStateFile)
{
    QTemporaryDir dir;
    const QString stateFile = dir.filePath("state.json");
    centre::ServiceState state;
    state.pid = QCoreApplication::applicationPid();
    state.centres = {{"Main", "127.0.0.1", 5001, "up"}, {"Delay", "10.0.0.6", 5000, "up"}};
    writeState(stateFile, state);
    EXPECT_EQ(centre::closedAtOnceText(stateFile, "127.0.0.1", 5001),
        kAtOnce
            + QStringLiteral(" (colonnade-service, process %1 on this computer, holds it as "
                             "\"Main\")")
                  .arg(state.pid));
    EXPECT_EQ(centre::closedAtOnceText(stateFile, "127.0.0.1", 5002), kAtOnce);
    // A process that has ended holds nothing.
    state.pid = 0x7ffffff0;
    writeState(stateFile, state);
    EXPECT_EQ(centre::closedAtOnceText(stateFile, "127.0.0.1", 5001), kAtOnce);
    // Not a state file.
    QFile junk(stateFile);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("{\"program\": \"other\", \"pid\": 1}");
    junk.close();
    EXPECT_FALSE(centre::readServiceState(stateFile));
}

TEST(LinkHolder, ALinkThatAnsweredIsALossNotARefusal)
{
    LoopbackRig rig;
    ASSERT_TRUE(rig.start());
    centre::Options options;
    options.linkClock = [] { return std::int64_t(0); };
    centre::ControlCentre centre(options);
    QString reason;
    QObject::connect(&centre, &centre::ControlCentre::linkStateChanged,
        [&](centre::LinkState s, const QString &why) {
            if (s == centre::LinkState::Lost || s == centre::LinkState::Failed)
                reason = why;
        });
    centre.connectTo("127.0.0.1", rig->port());
    ASSERT_TRUE(spinUntil([&] { return centre.connected() && !rig.received().empty(); }));
    ASSERT_TRUE(spinUntil([&] { return !centre.presentCabinets().empty(); }));
    rig = LoopbackRig();
    ASSERT_TRUE(spinUntil([&] { return !reason.isEmpty(); }));
    EXPECT_FALSE(reason.contains("at once")) << qPrintable(reason);
}
