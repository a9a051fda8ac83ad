#pragma once

#include "protocol/commands.h"
#include "protocol/parameter_files.h"

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// One cabinet slot of the panel.
struct PanelDevice
{
    int group = 0; // 0 none, 1..15 "A".."O"
    int audioOn = 1; // 1 sound on, 0 muted
    int badRom = 0;
    std::optional<int> temperature; // degrees C; none until a status reply gives it
    int warning = 0;
    int signal = 0; // 1 lime, 2 red, other silver
    bool selected = false, online = false, limit = false;
    // Judged absent by an online check and not reported (command 12 or 31) since.
    bool missed = false;
    // Judged absent by the online check itself (not merely unknown since the link came up).
    bool absent = false;
    std::string name; // as reported (one leading space) or as typed
    std::string version;
};

struct PanelLine
{
    int present = 0; // the line number while its column exists
    int count = 0; // frames at positions 0..count-1
    int muted = 0;
    bool muteUsable = false; // the line's Mute can be pressed
    bool reporting = false; // the line's cabinets reported since the link came up
    int lastReported = -1; // the highest cabinet that reported; -1 while none has
    int onlineReplies = 0;
};

// The home-page layout that panel files carry (five slots and their names).
struct HomePageModel
{
    std::array<protocol::HomeSlot, 5> homeSlots {};
    std::array<std::string, 5> names {};
    std::array<int, 5> linked {}; // per line: a connection feeds it
};

// The colour of a lamp or a face, by what it tells.
enum class Lamp { Silver, Lime, Yellow, Red };

// What a cabinet's frame shows, all of it from the model: each frame draws from this alone.
struct CabinetLook
{
    int group = 0; // the group list's entry and the face's colour
    bool faceSilver = false; // judged absent: the face grey, whatever its group
    int audioOn = 1;
    Lamp status = Lamp::Silver, signal = Lamp::Silver, limit = Lamp::Silver;
    bool controlsEnabled = true; // every control of the face
    bool badRom = false; // the name gives way to the bad-ROM mark; group and mute are off
    bool answering = false; // connected and reported: the frame shows its ID
    std::string name, version, temperature;
    bool operator==(const CabinetLook &) const = default;
};

// "Group" for 0, "A".."O" for 1..15.
std::string groupText(int group);

// The panel's device model: lines 0..4 (row 0 unused) with 13 slots each.
class PanelModel
{
public:
    static constexpr int kRows = 5, kSlots = 13, kMaxDevices = 12;
    static bool valid(int line, int slot)
    {
        return line >= 0 && line < kRows && slot >= 0 && slot < kSlots;
    }

    PanelDevice &device(int line, int slot);
    const PanelDevice &device(int line, int slot) const;
    PanelLine &line(int n) { return m_lines[std::size_t(std::clamp(n, 0, kRows - 1))]; }
    const PanelLine &line(int n) const { return m_lines[std::size_t(std::clamp(n, 0, kRows - 1))]; }
    int &kind(int line, int slot);
    std::string &firmware(int line, int slot);
    const std::string &firmware(int line, int slot) const;

    // Replies (the caller has checked that line and device fit the model).
    void applyEnumeration(const protocol::CabinetReport &r);
    void applyStatus(const protocol::StatusReply &r);
    // The lines whose count the last takeApart cut to a line's capacity.
    int linesCut() const { return m_linesCut; }
    // Forgets who answered and every group: the first enumeration after a connect.
    void resetPresence();
    void clearOnline();
    // After the operator's disconnect a line's mute stays usable while it holds cabinets.
    void keepLineMutesOfLaidOutLines();

    // Whether a device at positions 0 .. count-1 of the line is online.
    bool anyOnline(int line) const;
    // Whether the device answers: online, or reported and not judged absent since (an online
    // check clears `online` while it waits for the replies).
    bool answers(int line, int slot) const;
    // Whether the slot has a frame: its line's column exists and it lies below the count.
    bool laidOut(int line, int slot) const;
    // What the cabinet's frame shows; `connected`: the link is up.
    CabinetLook look(int line, int slot, bool connected) const;
    // The online check's judgement: every laid-out cabinet that did not answer since the check
    // asked is missed and loses its group; returns them as (line, slot).
    std::vector<std::pair<int, int>> judgeAbsent();
    // The line-mute rule after the replies: a line none of whose cabinets answers has its Mute
    // off and unusable; otherwise the Mute shows muted when no answering cabinet has sound on.
    void judgeLineMutes();
    // The line's Mute after the operator muted cabinets: muted when none of its cabinets that
    // count (answering, or every one offline) has sound on.
    void refreshLineMute(int line, bool connected);
    // The warning over a line whose frames are fewer than its cabinets reported; "" if none.
    std::string countWarning(int line) const;
    // 1 when every device of `group` at positions 0..11 of the line is muted.
    int allMuted(int line, int group) const;
    // The highest device of the group on the line, if above `d`; else `d`.
    int groupTarget(int line, int group, int d) const;
    // Where a group paste clicked on device `d` goes: the highest of the line's frames
    // (positions 0..count-1) whose group is `group`; `d` when none is.
    int pasteTarget(int line, int group, int d) const;
    // The firmware number this program was made for; a cabinet below it is asked to update.
    static constexpr int kCurrentFirmware = 119;
    // Whether the device's firmware number asks for an update: "" when fine, else the warning.
    std::string firmwareWarning(int line, int d) const;

    // Panel files.
    void fill(protocol::Load_AllParameter &image) const;
    void takeApart(const protocol::Load_AllParameter &image);
    // The names and versions of the cabinets laid out, whole, and back.
    std::vector<protocol::CabinetTexts> texts() const;
    void setTexts(const std::vector<protocol::CabinetTexts> &texts);

    // Whether the operator changed what a panel file keeps (layout, names, groups, mutes)
    // since the panel was loaded or saved. Replies from the cabinets never count.
    bool edited() const { return m_edited; }
    void markEdited() { m_edited = true; }
    void markSaved() { m_edited = false; }

private:
    int m_linesCut = 0;
    bool m_edited = false;
    PanelDevice m_outside; // what an index outside the table reads and writes
    int m_outsideKind = 0;
    std::string m_outsideFirmware;
    // Devices, lines and texts start from their own member defaults. (A value-initialising
    // `{}` here crashes clang 14's front end once QObject is included after this header.)
    std::array<std::array<PanelDevice, kSlots>, kRows> m_devices;
    std::array<PanelLine, kRows> m_lines;
    std::array<std::array<int, kSlots>, kRows> m_kinds {};
    std::array<std::array<std::string, kSlots>, kRows> m_firmware;
};
