#pragma once

#include "factory/factory_processors.h"
#include "protocol/cabinet_address.h"
#include "protocol/processors.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace rig {

// One simulated cabinet and everything it keeps.
struct Cabinet
{
    int line = 1; // 1..4
    int id = 0; // position on the line, 0..11
    std::string name;
    std::string secondText = "LAC-1 1.19"; // characters 6, 8, 9 form the firmware number
    int group = 0;
    int badRom = 0;
    int temperatureCode = 9; // degrees = code * 5 - 5
    int warning = 0, signal = 1, limitFlag = 0;
    bool silent = false; // never answers anything
    bool restarting = false; // silent while it restarts after a firmware transfer
    bool swallowEchoes = false; // fault: takes settings snapshots but never echoes them
    bool swallowSettingEchoes = false; // fault: takes single settings (gain, EQ...), echoes none
    bool ignoresGroup = false; // fault: takes only frames addressed to it, never its group's
    // Fault: reads its cabinet and line mute frames and drops them; it keeps (and reports) the
    // mute it had.
    bool ignoresMutes = false;
    bool answerTwice = false; // fault: answers each recall a second time, late (see Faults)
    // Fault: bytes of its settings (offset 11..75 of the recall answer -> value) that it holds
    // whatever it is sent: values of its DSP that no control can show.
    std::map<int, int> heldBytes;
    bool refusesSettings = false; // fault: echoes settings snapshots but keeps its own
    // Fault: a settings snapshot leaves the output gain as it was, yet is echoed as sent.
    bool keepsGain = false;
    bool answers() const { return !silent && !restarting; }

    // User settings (channel 0) and factory settings, kept by the same processors that the
    // program uses, so values are clamped exactly as the program expects.
    std::unique_ptr<protocol::ProcessorSet> user = std::make_unique<protocol::ProcessorSet>();
    std::unique_ptr<factory::FactoryProcessorSet> factory
        = std::make_unique<factory::FactoryProcessorSet>();

    int lineAddress() const { return protocol::CabinetAddress::lineByteOf(line); }
};

// Faults to rehearse failures and to test the program against them.
struct Faults
{
    bool garbage = false; // garbage bytes between frames
    bool split = false; // frames split across several writes
    int dropAfter = 0; // close the connection after this many frames sent (0: never)
    int delayMs = 0; // delay before each answer
    bool swallowConfirmations = false; // snapshots are applied but never echoed
    // Firmware dialogue faults, for every target.
    bool firmwareNoReady = false; // the block request is never answered
    int firmwareRepeat = -1; // this segment is asked for twice (-1: none)
    bool firmwarePastCount = false; // after the last segment, one request past the count
    int firmwareStallAfter = 0; // no more requests after this many segments (0: never)
    bool firmwareFinishEarly = false; // reports finished (241) after the first segment
    bool firmwareSkip = false; // asks for every other segment only (0, 2, 4, ...)
    // What a cabinet runs after a complete update: the firmware number it then reports
    // (three digits; empty: the one it had), and whether it starts from default settings.
    std::string firmwareAfter {};
    bool firmwareDefaults = false;
    // Another identity after a complete update: the name (empty: the one it had) and the
    // version text whose characters other than the firmware number form the model (empty:
    // the one it had); and a bad ROM still reported.
    std::string firmwareAfterName {};
    std::string firmwareAfterModel {};
    bool firmwareKeepBadRom = false;
    // After a complete update a cabinet echoes settings snapshots but keeps its own settings.
    bool firmwareRefuseSettings = false;
    // This cabinet (none: no cabinet) fails its next restart: it comes back with the firmware
    // it had and reports nothing.
    std::optional<protocol::CabinetAddress> firmwareFailRestart {};
    // The connection is closed when its N-th settings snapshot (command 11) arrives, which is
    // not applied (0: never).
    int closeAtSnapshot = 0;
    // A cabinet that answers twice sends the second answer this long after the first, or
    // (0, and at the latest) just before its next answer to a recall.
    int answerTwiceMs = 0;
};

// The cabinet "LINE/ID" names; none when the text is not one.
std::optional<protocol::CabinetAddress> cabinetAt(const QString &address);
// Three decimal digits, as a firmware number travels.
bool validFirmwareNumber(const QString &text);

class Installation
{
public:
    static constexpr int kLines = 4, kPositions = 12;

    // The built-in demo: named cabinets on lines 1, 2 and 3 in a few groups, one bad-ROM
    // cabinet, one with an old firmware number and one that never answers.
    static Installation demo();
    // Reads the JSON description documented in the README; on failure returns nothing and
    // says why in `error`.
    static std::unique_ptr<Installation> fromJson(const QByteArray &json, QString *error);
    static std::unique_ptr<Installation> fromFile(const QString &path, QString *error);

    Cabinet *find(int line, int id);
    // A panel file (.LPan) that lays this installation out on Colonnade's panel: every line
    // 1..4, as many frames as the highest cabinet of the line needs, with names, versions,
    // groups and mutes. Returns false when the file cannot be written.
    bool writePanelFile(const QString &path) const;
    std::vector<std::unique_ptr<Cabinet>> &cabinets() { return m_cabinets; }
    const std::vector<std::unique_ptr<Cabinet>> &cabinets() const { return m_cabinets; }
    Cabinet &add(int line, int id, const std::string &name);
    // Sets held bytes from "LINE/ID:OFFSET=VALUE,..." (offsets 11..75, values 0..255); false
    // with the first fault in `error`, and nothing held.
    bool holdBytes(const QString &spec, QString *error);
    Faults faults;

private:
    std::vector<std::unique_ptr<Cabinet>> m_cabinets; // in line, then position order
};

} // namespace rig
