/*
 * Holds the protocol's lookup tables and the decoders for fixed-layout frames. These cover the Q
 * list, the crossover type names, the mapping from command to status text, the name field of a
 * write-name frame, and the enumeration and status replies. Each decoder checks its minimum length
 * before reading any fixed offset, and returns false on a shorter frame without touching `out`.
 */
#include "commands.h"

#include <algorithm>

namespace protocol {

const std::array<int, kFactoryQCount> kQHundredths
    = {40, 42, 45, 47, 50, 53, 56, 59, 63, 67, 71, 75, 79, 84, 89, 94, 100, 106, 112, 119, 126, 130,
        140, 150, 160, 170, 180, 190, 200, 210, 210, 240, 250, 270, 280, 300, 320, 340, 360, 380,
        400, 420, 450, 480, 500, 530, 570, 600, 630, 670, 710, 760, 800, 850, 900, 950, 1010, 1070,
        1130, 1200, 1270, 1350, 1400, 1500, 1600, 1700, 1800, 1900, 2000, 2100, 2300, 2400, 2500,
        2700, 2900, 3000, 3200, 3400, 3600, 3800, 4000, 4300, 4500, 4800, 5100, 5400, 5700, 6000,
        6400, 6800, 7200, 7600, 8100, 8500, 9100, 9600, 10200, 10800, 11400, 12100, 12800};

const std::array<std::string_view, kCrossoverTypeCount> kCrossoverTypes
    = {"Bypass", "BW6", "BES6", "BW12", "BES12", "LK12", "BW18", "BES18", "BW24", "BES24", "LK24",
        "BW30", "BES30", "BW36", "BES36", "LK36", "BW42", "BES42", "BW48", "BES48", "LK48"};

// Commands not listed here, such as CmdSnapshot or CmdStatus, get -1.
int statusTextIndex(int command)
{
    switch (command) {
    case CmdGain:
        return 0;
    case CmdDelay:
        return 1;
    case CmdEQ:
        return 2;
    case CmdCrossover:
        return 3;
    case CmdInvert:
        return 4;
    case CmdFlat:
        return 5;
    case CmdCrossoverBypass:
        return 6;
    case CmdEQBypass:
        return 7;
    case CmdPathMute:
        return 8;
    case CmdRecall:
        return 9;
    case CmdMeter:
        return 10;
    case CmdCabinetMute:
        return 11;
    case CmdGroup:
        return 12;
    case CmdEnumerate:
        return 13;
    case CmdWriteName:
        return 14;
    default:
        return -1;
    }
}

namespace {

// Characters of frame[from..to] up to the first zero byte.
std::string textUntilZero(ByteView f, std::size_t from, std::size_t to)
{
    // Stops at the first zero, at `to` inclusive, or at the end of the frame, whichever comes
    // first. A field with no zero gives all of its bytes.
    std::string s;
    for (std::size_t i = from; i <= to && i < f.size() && f[i] != 0; ++i)
        s.push_back(char(f[i]));
    return s;
}

} // namespace

void DeviceParameter::setName(std::string_view name)
{
    // The name goes through a zero-filled 17-byte copy, so it always ends with a zero.
    std::array<char, kNameLength + 1> text {};
    // Longer names are cut to 16 characters. For example, "Left" fills bytes 11..14 and zeros fill
    // bytes 15..26.
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), kNameLength), text.begin());
    for (int i = 0; i < kNameLength; ++i)
        setByte(11 + i, text[std::size_t(i)]);
}

std::string DeviceParameter::name() const
{
    return textUntilZero(bytes(), 11, 26);
}

bool CabinetReport::decode(ByteView f, CabinetReport &out)
{
    // A frame of 39 bytes reaches byte 38, so every fixed offset below is in range. The group byte
    // is counted from the end, which is byte 36 in a 39-byte frame.
    if (f.size() < kMinLength)
        return false;
    const auto text = [](const std::string &bytes) {
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    };
    out.line = frameLine(f);
    out.id = frameDevice(f);
    out.name = text(textUntilZero(f, 13, 28));
    out.versionText = text(textUntilZero(f, 29, 38));
    // These three bytes are taken raw, even when a zero ended versionText earlier. They are
    // characters 6, 8 and 9 of the version field, the same ones modelText removes.
    out.firmwareNumber = text({char(f[35]), char(f[37]), char(f[38])});
    out.group = f[f.size() - 3];
    out.mute = f[11];
    out.badRom = f[12];
    return true;
}

QString modelText(QString versionText)
{
    // Removing the highest index first keeps the later positions from shifting. For example,
    // "ABCDEF1G23" becomes "ABCDEFG". Indices past the end of a shorter text are skipped.
    for (qsizetype i : {9, 8, 6})
        if (i < versionText.size())
            versionText.remove(i, 1);
    return versionText;
}

bool StatusReply::decode(ByteView f, StatusReply &out)
{
    // With 12 bytes, n - 7 is at least 5, so all five trailing fields and bytes 7 and 8 exist. In
    // a 12-byte frame the temperature code is byte 5 and the group is byte 9.
    if (f.size() < kMinLength)
        return false;
    const std::size_t n = f.size();
    out.line = frameLine(f);
    out.deviceId = frameDevice(f);
    out.temperatureCode = f[n - 7];
    out.warning = f[n - 6];
    out.signal = f[n - 5];
    out.flag = f[n - 4];
    out.group = f[n - 3];
    return true;
}

} // namespace protocol
