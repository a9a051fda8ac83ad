/*
 * Helpers shared by the cabinet commands. They read and write cabinet addresses as LINE/ID, gather
 * an installation's cabinets from enumeration or online-check replies on a link or from a panel
 * file, and turn a cabinet map back into a panel image or JSON. Each link function notes how many
 * frames had been received before it sends, so it reads only the frames that arrive after its own
 * request. Cabinets are keyed by (line, id) in a map, so a repeated reply replaces the earlier
 * one.
 */
#include "installation.h"
#include "protocol/cabinet_address.h"

#include <QRegularExpression>

namespace cli {

using namespace protocol;

QString addressText(int line, int id)
{
    return QStringLiteral("%1/%2").arg(line).arg(id);
}

bool parseAddress(const QString &text, CabinetKey &out, QString *error)
{
    static const QRegularExpression re(QStringLiteral("^(\\d+)/(\\d+)$"));
    const auto m = re.match(text.trimmed());
    const int line = m.hasMatch() ? m.captured(1).toInt() : 0;
    const int id = m.hasMatch() ? m.captured(2).toInt() : -1;
    if (line < 1 || line > 4 || id < 0 || id > 11) {
        *error = QStringLiteral(
            "\"%1\" is no cabinet address: give LINE/ID with LINE 1..4 and ID 0..11")
                     .arg(text);
        return false;
    }
    out = {line, id};
    return true;
}

Cabinets enumerate(Link &link, int quietMs)
{
    const std::size_t mark = link.received();
    link.send(kEnumerateRequest);
    link.waitQuiet(quietMs, quietMs * 10);
    Cabinets out;
    for (std::size_t i = mark; i < link.received(); ++i) {
        CabinetInfo c;
        // Frames of other commands, reports that do not decode and lines outside 1..4 are skipped.
        if (frameCommand(link.frame(i)) != CmdEnumerate || !CabinetReport::decode(link.frame(i), c)
            || c.line < 1 || c.line > 4)
            continue;
        out[{c.line, c.id}] = c;
    }
    return out;
}

Cabinets cabinetsOfPanel(const Load_AllParameter &panel)
{
    Cabinets out;
    for (int line = 1; line <= 4; ++line) {
        // Positions beyond 11 are not taken even when the panel counts more, which matches the ID
        // range parseAddress accepts.
        for (int id = 0; id < panel.count(line - 1) && id < 12; ++id) {
            CabinetInfo c;
            c.line = line;
            c.id = id;
            // The panel keeps names and texts behind one blank.
            c.name = QString::fromLatin1(panel.name(line, id)).trimmed();
            c.versionText = QString::fromLatin1(panel.secondText(line, id)).trimmed();
            c.group = panel.group(line, id);
            c.mute = panel.mute(line, id);
            c.answered = false;
            out[{line, id}] = c;
        }
    }
    return out;
}

bool readExpected(Context &c, Cabinets &out)
{
    if (!c.parser.isSet("expect"))
        return true;
    Load_AllParameter panel;
    if (readPanelFile(c.parser.value("expect"), panel) < 0) {
        c.fail(QStringLiteral("%1 is missing or not a panel file").arg(c.parser.value("expect")));
        return false;
    }
    out = cabinetsOfPanel(panel);
    return true;
}

void addExpected(Cabinets &found, const Cabinets &expected)
{
    // try_emplace leaves a cabinet that was already found as it is, so only expected cabinets
    // without a reply are added, each keeping the answered flag it came with.
    for (const auto &[key, c] : expected)
        found.try_emplace(key, c);
}

Load_AllParameter panelOf(const Cabinets &cabinets)
{
    Load_AllParameter image;
    for (int k = 0; k < 4; ++k) {
        int count = 0;
        for (const auto &[key, c] : cabinets)
            if (c.line == k + 1)
                count = std::max(count, c.id + 1);
        image.setCount(k, count);
        image.setLineExists(k, k + 1);
    }
    for (const auto &[key, c] : cabinets) {
        image.setKind(c.line, c.id, 1);
        // Names and texts get the leading blank that cabinetsOfPanel trims off when it reads a
        // panel.
        image.setName(c.line, c.id, " " + c.name.toStdString());
        image.setSecondText(c.line, c.id, " " + c.versionText.toStdString());
        image.setGroup(c.line, c.id, c.group);
        image.setMute(c.line, c.id, c.mute);
    }
    return image;
}

void sendStatusPoll(Link &link, int lineAddress, int id)
{
    GetAddrParam poll;
    poll.setTarget(lineAddress, id);
    poll.seal();
    link.send(poll.bytes());
}

QJsonObject cabinetJson(const CabinetInfo &c)
{
    return {
        {"line", c.line},
        {"id", c.id},
        {"name", c.name},
        {"version", c.versionText},
        {"firmware", c.firmwareNumber},
        {"group", groupLetter(c.group)},
        {"mute", c.mute == 0},
        {"badRom", c.badRom != 0},
    };
}

std::set<CabinetKey> onlineCabinets(Link &link, int quietMs)
{
    const std::size_t mark = link.received();
    link.send(kOnlineCheckRequest);
    link.waitQuiet(quietMs, quietMs * 10);
    std::set<CabinetKey> out;
    for (std::size_t i = mark; i < link.received(); ++i)
        if (frameCommand(link.frame(i)) == CmdOnlineCheck)
            out.insert({frameLine(link.frame(i)), frameDevice(link.frame(i))});
    return out;
}

std::optional<int> pollTemperature(Link &link, const CabinetKey &k, int timeoutMs)
{
    const std::size_t mark = link.received();
    // The poll goes to the line's address byte, while the reply is awaited by the logical line and
    // id among the frames after the mark.
    sendStatusPoll(link, CabinetAddress::lineByteOf(k.first), k.second);
    const auto reply = link.awaitFrame(mark, CmdStatus, k.first, k.second, timeoutMs);
    StatusReply r;
    // No reply in time and a reply that does not decode both give no value.
    if (!reply || !StatusReply::decode(*reply, r))
        return std::nullopt;
    return r.temperatureC();
}

} // namespace cli
