// The JSON reader and the OSC dispatch: what they take, and the reason each refusal gives.
#include "remote/osc_dispatch.h"
#include "remote/remote_command.h"

#include <gtest/gtest.h>

using namespace remote;

namespace {

// Reads the action held by a parsed command as type T; callers must check r.command first, and
// std::get throws std::bad_variant_access if the action holds another type.
template<class T> const T &actionOf(const ReadResult &r)
{
    return std::get<T>(r.command->action);
}

} // namespace

// Each message is given in the units a client sends, and each check reads the internal value it
// becomes: letters become one-based numbers, bands become zero-based, and decibels, milliseconds
// and Q become indices.
TEST(JsonCommand, ReadsEveryTypeInTheWireUnits)
{
    auto r = readJsonCommand(R"({"type":"mute","id":7,"line":"B","cabinet":11,"mute":true})");
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(r.command->id, 7);
    // Line letters count from one, so "B" gives 2 here and "D" gives 4 below.
    EXPECT_EQ(actionOf<Mute>(r).line, 2);
    EXPECT_EQ(actionOf<Mute>(r).cabinet, 11);
    EXPECT_TRUE(actionOf<Mute>(r).muted);
    // A mute that names a cabinet passes without the client's confirmation; the whole-line mute in
    // the next test does not.
    EXPECT_FALSE(needsConfirmation(*r.command));

    r = readJsonCommand(R"({"type":"gain","line":"D","group":"O","db":-60})");
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(actionOf<GroupGain>(r).line, 4);
    // Group "O" gives 15, the same one-based letter count as the line.
    EXPECT_EQ(actionOf<GroupGain>(r).group, 15);
    // Both gain cases fit step = dB + 61: -60 dB gives step 1 here, and -6 dB gives 55 in the OSC
    // test below.
    EXPECT_EQ(actionOf<GroupGain>(r).gainStep, 1);

    r = readJsonCommand(R"({"type":"delay","line":"A","group":"A","ms":1.04})");
    ASSERT_TRUE(r.command) << r.error.toStdString();
    // 1.04 ms becomes 50 delay steps, so ms are not taken one to one.
    EXPECT_EQ(actionOf<GroupDelay>(r).delaySteps, 50);

    r = readJsonCommand(
        R"({"type":"eq","line":"A","group":"C","band":8,"freq":1000,"db":-3.5,"q":1.4,"kind":"High"})");
    ASSERT_TRUE(r.command) << r.error.toStdString();
    const auto &eq = actionOf<GroupEqBand>(r);
    // Band 8 on the wire is index 7, so bands are stored zero-based.
    EXPECT_EQ(eq.band, 7);
    EXPECT_EQ(eq.frequency, 1000);
    // -3.5 dB maps to gain index 17 and Q 1.4 to Q index 22; the JSON refusals below show that
    // gain must fall in steps of 0.5 and Q must be one of a table's values.
    EXPECT_EQ(eq.gainIndex, 17);
    EXPECT_EQ(eq.qIndex, 22);
    // A kind of "High" is stored as type 3, and bypass stays false because the message does not
    // set it.
    EXPECT_EQ(eq.type, 3);
    EXPECT_FALSE(eq.bypass);

    r = readJsonCommand(R"({"type":"subscribe","topics":["cabinets","alarms"]})");
    ASSERT_TRUE(r.command);
    // Topics are ORed into one bit mask, so order and repeats in the array do not change the
    // value.
    EXPECT_EQ(actionOf<Subscribe>(r).topics, unsigned(TopicCabinets | TopicAlarms));

    r = readJsonCommand(R"({"type":"send_show","name":"Main hall","confirm":true})");
    ASSERT_TRUE(r.command);
    EXPECT_EQ(actionOf<SendShow>(r).name, QStringLiteral("Main hall"));
    // "confirm":true is what lets a show send pass without a further confirmation.
    EXPECT_FALSE(needsConfirmation(*r.command));
}

// A whole-line mute and a send_show with "confirm" missing or false all parse, but each still
// needs confirmation.
TEST(JsonCommand, DestructiveActionsNeedTheClientsConfirmation)
{
    for (const char *message :
        {R"({"type":"mute","line":"A","mute":true})", R"({"type":"send_show","name":"Main"})",
            R"({"type":"send_show","name":"Main","confirm":false})"}) {
        const auto r = readJsonCommand(message);
        ASSERT_TRUE(r.command) << message;
        EXPECT_TRUE(needsConfirmation(*r.command)) << message;
    }
}

TEST(JsonCommand, RefusesWithTheReason)
{
    // Each case pairs a message with a piece of the error text it must produce; only that
    // substring is checked, so the full wording may change.
    const struct
    {
        const char *message, *reason;
    } cases[] = {
        {"", "not JSON"},
        {"[1,2]", "one JSON object"},
        {R"({"type":"mute","line":"A"})", "'mute' is missing"},
        {R"({"type":"mute","line":"E","mute":true})", "'line' must be one of"},
        {R"({"type":"mute","line":"A","cabinet":12,"mute":true})", "'cabinet' must be a whole"},
        {R"({"type":"mute","line":"A","cabinet":1.5,"mute":true})", "'cabinet' must be a whole"},
        {R"({"type":"mute","line":"A","mute":1})", "'mute' must be true or false"},
        {R"({"type":"gain","line":"A","group":"P","db":0})", "'group' must be one of"},
        {R"({"type":"gain","line":"A","group":"A","db":1})",
            "'db' must be a whole number from -60"},
        {R"({"type":"gain","line":"A","group":"A","db":-6.5})", "'db' must be"},
        {R"({"type":"gain","line":"A","group":"A","db":"-6"})", "'db' must be a number"},
        {R"({"type":"delay","line":"A","group":"A","ms":-1})", "'ms' must be from 0 to 312"},
        {R"({"type":"delay","line":"A","group":"A","ms":313})", "'ms' must be"},
        {R"({"type":"eq","line":"A","group":"A","band":9,"db":0})", "'band' must be"},
        {R"({"type":"eq","line":"A","group":"A","band":1,"db":0.25})", "steps of 0.5"},
        {R"({"type":"eq","line":"A","group":"A","band":1,"q":1.35})", "a Q of the table"},
        {R"({"type":"eq","line":"A","group":"A","band":1,"freq":19})", "'freq' must be"},
        {R"({"type":"eq","line":"A","group":"A","band":1})", "at least one of"},
        {R"({"type":"eq","line":"A","group":"A","band":1,"kind":"Notch"})", "'kind' must be"},
        {R"({"type":"subscribe","topics":["meters"]})", "'topics' may hold"},
        {R"({"type":"send_show","name":"../etc/passwd","confirm":true})", "not a path"},
        {R"({"type":"send_show","name":".hidden","confirm":true})", "does not start with '.'"},
        {R"({"type":"reboot"})", "unknown type 'reboot'"},
        {R"({"type":"state","extra":1})", "unknown field 'extra'"},
        {R"({"type":"state","id":-1})", "'id' must be"},
        {R"({"id":3})", "'type' is missing"},
    };
    for (const auto &c : cases) {
        const auto r = readJsonCommand(c.message);
        EXPECT_FALSE(r.command) << c.message;
        // Refusal must leave command empty and put the reason in error; both are checked for every
        // case.
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason)))
            << c.message << " -> " << r.error.toStdString();
    }
}

TEST(JsonCommand, ARefusalNamesTheClientsIdAndAnOversizedMessageIsNotParsed)
{
    // The gain of 5 dB is out of range, yet the refusal still carries id 12, so the client can
    // match the reply to its request.
    auto r = readJsonCommand(R"({"type":"gain","id":12,"line":"A","group":"A","db":5})");
    EXPECT_FALSE(r.command);
    EXPECT_EQ(r.id, 12);

    // The padding alone is kMaxMessageBytes long, so the message with its wrapper exceeds the
    // limit; the error must start with the size reason, not a parse reason.
    QByteArray big = R"({"type":"state","pad":")";
    big += QByteArray(kMaxMessageBytes, 'x') + R"("})";
    r = readJsonCommand(big);
    EXPECT_FALSE(r.command);
    EXPECT_TRUE(r.error.startsWith(QLatin1String("message too large"))) << r.error.toStdString();
}

TEST(OscDispatch, ReadsTheAddressesAndTheirArguments)
{
    auto r = readOscDatagram(oscMessage("/colonnade/line/A/mute", {1}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(r.address, QStringLiteral("/colonnade/line/A/mute"));
    EXPECT_EQ(std::get<Mute>(r.command->action).line, 1);
    EXPECT_FALSE(std::get<Mute>(r.command->action).cabinet);
    EXPECT_TRUE(std::get<Mute>(r.command->action).muted);
    // A whole-line OSC mute needs no confirmation, unlike the same mute over JSON.
    EXPECT_FALSE(needsConfirmation(*r.command)); // the button press confirms

    r = readOscDatagram(oscMessage("/colonnade/line/C/cabinet/11/mute", {0}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(std::get<Mute>(r.command->action).cabinet, 11);
    EXPECT_FALSE(std::get<Mute>(r.command->action).muted);

    // -6 dB at a float argument gives gain step 55, which fits step = dB + 61.
    r = readOscDatagram(oscMessage("/colonnade/line/B/group/C/gain", {-6.0}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(std::get<GroupGain>(r.command->action).group, 3);
    EXPECT_EQ(std::get<GroupGain>(r.command->action).gainStep, 55);

    r = readOscDatagram(oscMessage("/colonnade/line/A/group/A/eq/3/q", {2.0}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(std::get<GroupEqBand>(r.command->action).band, 2);
    // Band 3 in the address is index 2, and Q 2.0 gives Q index 28.
    EXPECT_EQ(std::get<GroupEqBand>(r.command->action).qIndex, 28);

    // A show is sent over OSC in two messages: arm names it, then send takes no argument and sends
    // the armed one.
    r = readOscDatagram(oscMessage("/colonnade/show/arm", {QStringLiteral("Main")}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(std::get<ArmShow>(r.command->action).name, QStringLiteral("Main"));
    r = readOscDatagram(oscMessage("/colonnade/show/send", {}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_TRUE(std::holds_alternative<SendArmedShow>(r.command->action));
}

// A centre's name before the API's address names that centre; the plain address names none
// (the site's first). A name is written with what OSC takes in an address.
TEST(OscDispatch, ACentresNameBeforeTheAddressNamesTheCentre)
{
    // The centre name is kept, and the full address including it is kept on the command as
    // oscAddress.
    auto r = readOscDatagram(oscMessage("/Delay_1/colonnade/line/B/cabinet/3/mute", {1}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_EQ(r.command->centre, QStringLiteral("Delay_1"));
    EXPECT_EQ(r.command->oscAddress, QStringLiteral("/Delay_1/colonnade/line/B/cabinet/3/mute"));
    EXPECT_EQ(std::get<Mute>(r.command->action).line, 2);
    r = readOscDatagram(oscMessage("/colonnade/line/B/mute", {1}));
    ASSERT_TRUE(r.command) << r.error.toStdString();
    EXPECT_FALSE(r.command->centre);
    // Two segments before colonnade, a name with no colonnade after it, an empty first segment,
    // and a name one character over kMaxCentreNameLength are each refused as unknown addresses.
    for (const QByteArray &address : {QByteArray("/a/b/colonnade/line/B/mute"),
             QByteArray("/Delay_1/line/B/mute"), QByteArray("//colonnade/line/B/mute"),
             "/" + QByteArray(kMaxCentreNameLength + 1, 'x') + "/colonnade/line/B/mute"}) {
        r = readOscDatagram(oscMessage(address, {1}));
        EXPECT_FALSE(r.command) << address.constData();
        EXPECT_TRUE(r.error.startsWith(QLatin1String("unknown address"))) << address.constData();
    }
    // Every character outside letters, digits, '-' and '.' becomes one underscore, including the
    // space, '/', '#', braces and the non-ASCII 'ä'.
    EXPECT_EQ(oscCentreName(QStringLiteral("Delay 1/left #2 {ä}")),
        QStringLiteral("Delay_1_left__2____"));
    EXPECT_EQ(oscCentreName(QStringLiteral("Front-fill.3")), QStringLiteral("Front-fill.3"));
}

TEST(OscDispatch, RefusesWithTheReason)
{
    const struct
    {
        QByteArray address;
        QVariantList arguments;
        const char *reason;
    } cases[] = {
        {"/colonnade/line/E/mute", {1}, "unknown address"},
        {"/colonnade/line/A/cabinet/12/mute", {1}, "unknown address"},
        {"/colonnade/line/A/cabinet/01/mute", {1}, "unknown address"},
        {"/colonnade/line/*/mute", {1}, "unknown address"},
        {"/colonnade/line/A/mute", {2}, "1 or 0"},
        {"/colonnade/line/A/mute", {}, "1 or 0"},
        {"/colonnade/line/A/mute", {1, 1}, "1 or 0"},
        {"/colonnade/line/A/group/A/gain", {3.0}, "-60 to 0"},
        {"/colonnade/line/A/group/A/gain", {QStringLiteral("x")}, "takes one number"},
        {"/colonnade/line/A/group/A/eq/9/gain", {0.0}, "unknown address"},
        {"/colonnade/line/A/group/A/eq/1/kind", {QStringLiteral("Notch")}, "\"Peak\""},
        {"/colonnade/show/arm", {QStringLiteral("/etc/passwd")}, "not a path"},
        {"/colonnade/show/send", {1}, "takes no argument"},
        {"/other/thing", {}, "unknown address"},
    };
    for (const auto &c : cases) {
        const auto r = readOscDatagram(oscMessage(c.address, c.arguments));
        EXPECT_FALSE(r.command) << c.address.constData();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason)))
            << c.address.constData() << " -> " << r.error.toStdString();
    }
}

TEST(OscDispatch, RefusesWhatIsNoSingleOscMessage)
{
    // The 16 bytes are the "#bundle" header followed by an 8-byte time tag; bundles are refused by
    // name instead of being unpacked.
    QByteArray bundle("#bundle\0\0\0\0\0\0\0\0\1", 16);
    EXPECT_TRUE(readOscDatagram(bundle).error.contains(QLatin1String("bundles")));
    EXPECT_TRUE(readOscDatagram("hello").error.startsWith(QLatin1String("not an OSC message")));
    const QByteArray good = oscMessage("/colonnade/line/A/mute", {1});
    // Dropping the last two bytes leaves a truncated argument, which must be refused.
    EXPECT_FALSE(readOscDatagram(good.left(good.size() - 2)).command); // cut short
    // One string argument of kMaxDatagramBytes characters pushes the datagram past the limit, and
    // the size check is reported first.
    QByteArray huge = oscMessage("/colonnade/show/arm", {QString(kMaxDatagramBytes, u'a')});
    EXPECT_TRUE(readOscDatagram(huge).error.startsWith(QLatin1String("datagram too large")));
}
