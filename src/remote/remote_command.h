#pragma once

// What a remote client asks for, read and checked before anything acts on it: the JSON
// messages of the WebSocket API and the OSC addresses both become a RemoteCommand. A message
// that is too large, not the expected shape, or holds a value out of range is refused with
// a clear reason and nothing else happens.

#include "protocol/group_letter.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace remote {

inline constexpr int kLines = 4; // "A".."D"
inline constexpr int kCabinetsPerLine = 12; // IDs 0..11
inline constexpr int kGroups = 15; // "A".."O"
inline constexpr qsizetype kMaxMessageBytes = 4096;
inline constexpr qsizetype kMaxShowNameLength = 120;
// A centre's name as a client gives it, at most this long.
inline constexpr qsizetype kMaxCentreNameLength = 64;
// The version of the API, told in the answer to `hello`: 2 names the centre of a site.
inline constexpr int kApiVersion = 2;
// A `state` or `subscribe` for every centre of the site names this centre.
inline constexpr QLatin1String kEveryCentre("*");

// The kinds of change a client may subscribe to.
enum Topic : unsigned {
    TopicCabinets = 1u << 0,
    TopicLines = 1u << 1,
    TopicGroups = 1u << 2,
    TopicLink = 1u << 3,
    TopicAlarms = 1u << 4,
    TopicEvents = 1u << 5,
};
inline constexpr unsigned kAllTopics = 0x3f;

struct Hello
{
    QByteArray token;
};
struct StateRequest
{
};
struct Subscribe
{
    unsigned topics = 0;
};
// A cabinet's mute (cabinet 0..11) or the whole line's (cabinet unset).
struct Mute
{
    int line = 1; // 1..4
    std::optional<int> cabinet;
    bool muted = true;
};
struct GroupGain
{
    int line = 1, group = 1; // group 1..15
    int gainStep = 61; // 1..61, 61 = 0 dB
};
struct GroupDelay
{
    int line = 1, group = 1;
    int delaySteps = 0; // 0..15000, one step 0.0208 ms
};
// The fields of an EQ band a client names; the others stay as they are.
struct GroupEqBand
{
    int line = 1, group = 1;
    int band = 0; // 0..7
    std::optional<int> type; // 1 Peak, 2 Low (shelf), 3 High (shelf)
    std::optional<int> frequency; // 20..20000 Hz
    std::optional<int> gainIndex; // 0..48, 24 = 0 dB
    std::optional<int> qIndex; // 0..71
    std::optional<bool> bypass;
};
// OSC's first step of a show send: names the show; the send follows within kArmSeconds.
struct ArmShow
{
    QString name;
};
// Sends the named show; compares first and sends only what differs.
struct SendShow
{
    QString name;
};
// OSC's second step: sends the show this sender armed.
struct SendArmedShow
{
};

using Action = std::variant<Hello, StateRequest, Subscribe, Mute, GroupGain, GroupDelay,
    GroupEqBand, ArmShow, SendShow, SendArmedShow>;

struct RemoteCommand
{
    Action action;
    std::optional<qint64> id; // the client's own number for the answer
    bool confirmed = false; // the client's own confirmation of a destructive action
    QString oscAddress; // the OSC address it came by; empty for JSON
    // The centre it is for, by name (OSC: the address's prefix); none: the site's first.
    std::optional<QString> centre;
};

// A command, or why it was refused.
struct ReadResult
{
    std::optional<RemoteCommand> command;
    QString error;
    std::optional<qint64> id; // the id, when one could be read, so that the refusal names it
};

// Reads one WebSocket text message.
ReadResult readJsonCommand(const QByteArray &message);

// Whether a destructive action lacks its confirmation: line mutes and show sends.
bool needsConfirmation(const RemoteCommand &command);

// A show's name as a client gives it: a file name of the show folder, never a path. Returns
// why it is refused, or an empty string.
QString showNameFault(const QString &name);

// Names as the panel shows them.
QString lineLetter(int line); // 1 -> "A"
using protocol::groupLetter;
std::optional<int> lineFromLetter(const QString &letter);
std::optional<int> groupFromLetter(const QString &letter);
// The wire values of the client's units, or none when a value is off the cabinet's grid.
std::optional<int> gainStepFromDb(double db); // whole dB, -60..0
std::optional<int> delayStepsFromMs(double ms); // 0..312 ms, to the nearest step
std::optional<int> eqGainIndexFromDb(double db); // half dB, -12..12
std::optional<int> qIndexFromValue(double q); // a Q of the table, to 0.01
std::optional<int> eqTypeFromName(const QString &name); // "Peak", "Low", "High"

} // namespace remote
