#pragma once

#include "parameter.h"

#include <QString>

#include <array>
#include <string>
#include <string_view>

namespace protocol {

// Command codes of the user side.
enum Command {
    CmdGain = 1,
    CmdDelay = 2,
    CmdEQ = 3,
    CmdCrossover = 4,
    CmdInvert = 6,
    CmdFlat = 7,
    CmdCrossoverBypass = 8,
    CmdEQBypass = 9,
    CmdPathMute = 10,
    CmdSnapshot = 11,
    CmdEnumerate = 12,
    CmdRecall = 13,
    CmdMeter = 15,
    CmdCabinetMute = 16,
    CmdGroup = 18,
    CmdFactorySnapshot = 28,
    CmdWriteName = 29,
    CmdPanelMute = 30,
    CmdStatus = 31,
    CmdOnlineCheck = 36,
    CmdLineMute = 37,
};

// The two fixed broadcast requests.
inline constexpr std::array<Byte, 14> kEnumerateRequest
    = {0x01, 0x20, 0x03, 0x00, 0x0E, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x60, 0x40};
inline constexpr std::array<Byte, 14> kOnlineCheckRequest
    = {0x01, 0x20, 0x03, 0x00, 0x0E, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x24, 0x00, 0x48, 0x40};

// Status-bar names of received command kinds, indices 0..14.
inline constexpr std::array<std::string_view, 15> kStatusTexts
    = {"GainCMD", "DelayCMD", "EQCMD", "HLPFCMD", "InvertCMD", "FlatCMD", "ALLHLPBypass",
        "ALLEQBypass", "HLMute", "Recall", "Meter", "ALLMute", "Group", "GET_ADDR", "Write Name"};
// Index into kStatusTexts of a command, or -1 for commands without a status text.
int statusTextIndex(int command);

// Q values in hundredths: indices 0..71 serve the user side, 0..100 the factory side.
inline constexpr int kUserQCount = 72;
inline constexpr int kFactoryQCount = 101;
extern const std::array<int, kFactoryQCount> kQHundredths;

// Crossover type list (index: text); the wire code is index + 3, "Bypass" travels as 0.
inline constexpr int kCrossoverTypeCount = 21;
extern const std::array<std::string_view, kCrossoverTypeCount> kCrossoverTypes;
inline constexpr int crossoverCode(int typeIndex)
{
    return typeIndex <= 0 ? 0 : typeIndex + 3;
}
inline constexpr int crossoverIndex(int code)
{
    return code == 0 ? 0 : code - 3;
}

// Gain step 1..61 in dB.
inline constexpr int gainStepDb(int step)
{
    return step - 61;
}
// EQ gain index 0..48 in dB.
inline constexpr double eqGainDb(int index)
{
    return index * 0.5 - 12;
}

inline constexpr int kEqBands = 8;
inline constexpr int kMaxEqGainIndex = 48;
inline constexpr int kMaxGainStep = 61;
inline constexpr int kMaxDelaySteps = 15000;
inline constexpr int kMinFrequency = 20, kMaxFrequency = 20000;

// --- Frames -----------------------------------------------------------------------------

struct GainParameter : Parameter
{
    GainParameter()
        : Parameter(15, CmdGain)
    {
    }
    void setGain(int step) { setByte(11, step); }
    int gain() const { return byte(11); }
    void setGroup(int g) { setByte(12, g); }
    int group() const { return byte(12); }
};

struct DelayParameter : Parameter
{
    DelayParameter()
        : Parameter(16, CmdDelay)
    {
    }
    void setDelay(int steps) { setPair(11, steps); }
    int delay() const { return pair(11); }
    void setGroup(int g) { setByte(13, g); }
    int group() const { return byte(13); }
};

struct EQParameter : Parameter
{
    EQParameter()
        : Parameter(21, CmdEQ)
    {
    }
    void setBand(int band) { setByte(11, band); }
    int band() const { return byte(11); }
    void setType(int type) { setByte(12, type); }
    int type() const { return byte(12); }
    void setFrequency(int hz) { setPair(13, hz); }
    int frequency() const { return pair(13); }
    void setQIndex(int q) { setByte(15, q); }
    int qIndex() const { return byte(15); }
    void setGainIndex(int index) { setByte(16, kMaxEqGainIndex - index); }
    int gainIndex() const { return kMaxEqGainIndex - byte(16); }
    void setBypass(int bypass) { setByte(17, bypass); }
    int bypass() const { return byte(17); }
    void setGroup(int g) { setByte(18, g); }
    int group() const { return byte(18); }
};

struct XORParameter : Parameter
{
    XORParameter()
        : Parameter(19, CmdCrossover)
    {
    }
    // Filter 0 is the high-pass filter (selector 1), filter 1 the low-pass (selector 0).
    void setFilter(int filter) { setByte(11, 1 - filter); }
    int filter() const { return byte(11) == 0 ? 1 : 0; }
    void setTypeIndex(int index) { setByte(12, crossoverCode(index)); }
    int typeIndex() const { return crossoverIndex(byte(12)); }
    void setFrequency(int hz) { setPair(13, hz); }
    int frequency() const { return pair(13); }
    void setFlag(int flag) { setByte(15, flag); }
    int flag() const { return byte(15); }
    void setGroup(int g) { setByte(16, g); }
    int group() const { return byte(16); }
};

struct InvertParameter : Parameter
{
    InvertParameter()
        : Parameter(15, CmdInvert)
    {
    }
    void setPolarity(int p) { setByte(11, p); }
    int polarity() const { return byte(11); }
    void setGroup(int g) { setByte(12, g); }
    int group() const { return byte(12); }
};

struct FlatParameter : Parameter
{
    FlatParameter()
        : Parameter(14, CmdFlat)
    {
    }
    void setGroup(int g) { setByte(11, g); }
    int group() const { return byte(11); }
};

// Crossover bypass (command 8) or EQ bypass (command 9).
struct BypassParameter : Parameter
{
    explicit BypassParameter(int command)
        : Parameter(15, command)
    {
    }
    void setBypass(int b) { setByte(11, b); }
    int bypass() const { return byte(11); }
    void setGroup(int g) { setByte(12, g); }
    int group() const { return byte(12); }
};

// Frames that carry a path number and one value for it: path mutes of both sides and the
// factory limiter bypass.
struct PathValueParameter : Parameter
{
    explicit PathValueParameter(int command)
        : Parameter(16, command)
    {
    }
    void setPath(int path) { setByte(11, path); }
    int path() const { return byte(11); }
    void setValue(int v) { setByte(12, v); }
    int value() const { return byte(12); }
    void setGroup(int g) { setByte(13, g); }
    int group() const { return byte(13); }
};

struct MteParameter : PathValueParameter
{
    MteParameter()
        : PathValueParameter(CmdPathMute)
    {
    }
};

struct RecallParameter : Parameter
{
    RecallParameter()
        : Parameter(14, CmdRecall)
    {
    }
    void setGroup(int g) { setByte(11, g); }
    int group() const { return byte(11); }
};

struct HLPMteParameter : Parameter
{
    HLPMteParameter()
        : Parameter(18, CmdMeter)
    {
    }
    int level(int path) const { return byte(path == 0 ? 11 : 13); }
    int limiting(int path) const { return byte(path == 0 ? 12 : 14); }
};

struct Gain_MuteParameter : Parameter
{
    Gain_MuteParameter()
        : Parameter(15, CmdCabinetMute)
    {
    }
    void setMute(int m) { setByte(11, m); }
    int mute() const { return byte(11); }
    void setGroup(int g) { setByte(12, g); }
    int group() const { return byte(12); }
};

struct GroupParam : Parameter
{
    GroupParam()
        : Parameter(14, CmdGroup)
    {
    }
    void setGroup(int g) { setByte(11, g); }
    int group() const { return byte(11); }
};

struct DeviceParameter : Parameter
{
    static constexpr int kNameLength = 16;
    DeviceParameter()
        : Parameter(30, CmdWriteName)
    {
    }
    // At most 16 characters; the rest of the field is zero.
    void setName(std::string_view name);
    std::string name() const;
    void setGroup(int g) { setByte(27, g); }
    int group() const { return byte(27); }
};

// Mute of one cabinet (command 30) or of a whole line (command 37) from the panel.
struct MIFaceMuteParam : Parameter
{
    MIFaceMuteParam()
        : Parameter(15, CmdPanelMute)
    {
    }
    void setMute(int m) { setByte(11, m); }
    int mute() const { return byte(11); }
    void setGroup(int g) { setByte(12, g); }
    int group() const { return byte(12); }
};

struct GetAddrParam : Parameter
{
    GetAddrParam()
        : Parameter(16, CmdStatus)
    {
    }
    void setTarget(int lineAddress, int deviceId)
    {
        setByte(11, lineAddress);
        setByte(12, deviceId);
    }
    int targetLineAddress() const { return byte(11); }
    int targetDeviceId() const { return byte(12); }
};

// --- Received replies -------------------------------------------------------------------

// Reply to the enumeration broadcast; bytes 0..38 must be present.
// A cabinet as its enumeration reply describes it: the one record the panel, the firmware batch
// and the terminal tool take. The texts keep their bytes as they came (Latin-1); the firmware
// number keeps its three characters, blanks included: a padded number does not read as a
// number, so the panel's firmware warning and the batch's before/after comparison see what the
// cabinet sent.
struct CabinetReport
{
    static constexpr std::size_t kMinLength = 39;
    int line = 0, id = 0;
    QString name; // bytes 13..28 up to the first zero
    QString versionText; // bytes 29..38 up to the first zero
    QString firmwareNumber; // the characters at bytes 35, 37 and 38
    int group = 0, mute = 0, badRom = 0;
    static bool decode(ByteView frame, CabinetReport &out);
};

// The version text without its characters 6, 8 and 9 (the firmware number): what names the
// model.
QString modelText(QString versionText);

// Status reply to a poll; fields counted from the end of the frame.
struct StatusReply
{
    static constexpr std::size_t kMinLength = 12;
    int line = 0, deviceId = 0;
    int temperatureCode = 0, warning = 0, signal = 0, flag = 0, group = 0;
    int temperatureC() const { return temperatureCode * 5 - 5; }
    static bool decode(ByteView frame, StatusReply &out);
};

// Line number (1..4 on the wire) and device ID of any received frame.
inline int frameLine(ByteView f)
{
    return f.size() > 7 ? f[7] >> 4 : 0;
}
inline int frameDevice(ByteView f)
{
    return f.size() > 8 ? f[8] : 0;
}
inline int frameCommand(ByteView f)
{
    return f.size() > 10 ? f[9] << 8 | f[10] : -1;
}

// Hands the reply in `frame`, decoded once, to `taker`: `enumerated(CabinetReport)`,
// `statusReported(StatusReply)`, or `answered(line, device)` for an online-check answer. False
// for any other frame and for one that does not decode.
template<class Taker> bool takeReply(ByteView frame, Taker &taker)
{
    switch (frameCommand(frame)) {
    case CmdEnumerate: {
        CabinetReport r;
        if (!CabinetReport::decode(frame, r))
            return false;
        taker.enumerated(r);
        return true;
    }
    case CmdStatus: {
        StatusReply r;
        if (!StatusReply::decode(frame, r))
            return false;
        taker.statusReported(r);
        return true;
    }
    case CmdOnlineCheck:
        taker.answered(frameLine(frame), frameDevice(frame));
        return true;
    default:
        return false;
    }
}

} // namespace protocol
