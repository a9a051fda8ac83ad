/*
 * Holds the panel's table of cabinets and lines, filled from the cabinets' enumeration and status
 * replies and from the online check, and carried to and from panel-file images. The replies and
 * the online check set online, missed and absent; look, answers and the line-mute rules then read
 * these flags. An out-of-range line number is clamped, and an out-of-range slot reaches a scratch
 * member, so a bad number never indexes past the arrays. fill and takeApart move counts, kinds,
 * names, groups and mutes between the model and a Load_AllParameter image.
 */
#include "panel_model.h"

#include <algorithm>
#include <cctype>

// Example: group 3 gives "C". Zero, negatives and anything above 15 give "Group".
std::string groupText(int group)
{
    if (group <= 0 || group > 15)
        return "Group";
    return std::string(1, char('A' + group - 1));
}

PanelDevice &PanelModel::device(int l, int s)
{
    // The scratch device is reset on each out-of-range call, so anything written through it is
    // lost at the next such call.
    if (!valid(l, s)) {
        m_outside = {};
        return m_outside;
    }
    return m_devices[std::size_t(l)][std::size_t(s)];
}

const PanelDevice &PanelModel::device(int l, int s) const
{
    return const_cast<PanelModel *>(this)->device(l, s);
}

int &PanelModel::kind(int l, int s)
{
    // Cleared on every call, so an out-of-range kind always starts at 0.
    m_outsideKind = 0;
    return valid(l, s) ? m_kinds[std::size_t(l)][std::size_t(s)] : m_outsideKind;
}

std::string &PanelModel::firmware(int l, int s)
{
    m_outsideFirmware.clear();
    return valid(l, s) ? m_firmware[std::size_t(l)][std::size_t(s)] : m_outsideFirmware;
}

const std::string &PanelModel::firmware(int l, int s) const
{
    static const std::string none;
    return valid(l, s) ? m_firmware[std::size_t(l)][std::size_t(s)] : none;
}

void PanelModel::applyEnumeration(const protocol::CabinetReport &r)
{
    // An enumeration reply clears any earlier absent judgement, and lastReported takes the
    // replying id outright.
    PanelDevice &d = device(r.line, r.id);
    // The panel keeps names and version texts behind one blank.
    d.name = " " + r.name.toLatin1().toStdString();
    d.version = " " + r.versionText.toLatin1().toStdString();
    firmware(r.line, r.id) = r.firmwareNumber.toLatin1().toStdString();
    d.audioOn = r.mute;
    d.online = true;
    d.missed = false;
    d.absent = false;
    d.group = r.group;
    d.badRom = r.badRom;
    line(r.line).lastReported = r.id;
}

void PanelModel::applyStatus(const protocol::StatusReply &r)
{
    PanelDevice &d = device(r.line, r.deviceId);
    d.group = r.group;
    d.temperature = r.temperatureC();
    d.limit = r.flag != 0;
    d.online = true;
    d.missed = false;
    d.absent = false;
    d.warning = r.warning;
    d.signal = r.signal;
    // Status replies come from every cabinet in turn: a lower one answering after the highest
    // must not take back the line's count the enumeration told.
    PanelLine &l = line(r.line);
    l.lastReported = std::max(l.lastReported, r.deviceId);
}

void PanelModel::resetPresence()
{
    // Every slot, laid out or not, becomes missed, so while connected its look has its controls
    // off until its cabinet reports.
    for (auto &row : m_devices)
        for (PanelDevice &d : row) {
            d.online = false;
            d.group = 0;
            d.temperature.reset();
            d.missed = true; // unknown until it reports
            d.absent = false;
        }
}

void PanelModel::keepLineMutesOfLaidOutLines()
{
    // Only rows 1 to 4: a line with at least one frame keeps its Mute usable.
    for (int n = 1; n < kRows; ++n)
        line(n).muteUsable = line(n).count > 0;
}

void PanelModel::clearOnline()
{
    for (auto &row : m_devices)
        for (PanelDevice &d : row)
            d.online = false;
}

bool PanelModel::anyOnline(int l) const
{
    for (int p = 0; p < line(l).count; ++p)
        if (device(l, p).online)
            return true;
    return false;
}

bool PanelModel::answers(int l, int slot) const
{
    const PanelDevice &d = device(l, slot);
    // Example: after resetPresence every slot is missed, so only a reply makes it answer again.
    return d.online || (!d.missed && !d.name.empty());
}

int PanelModel::allMuted(int l, int group) const
{
    // Slots 0 to 11 only. A group with no member on the line also gives 1.
    for (int p = 0; p < kMaxDevices; ++p) {
        const PanelDevice &d = device(l, p);
        if (d.group == group && d.audioOn != 0)
            return 0;
    }
    return 1;
}

int PanelModel::groupTarget(int l, int group, int d) const
{
    int target = d;
    // All 13 slots are scanned, even beyond the line's count. Example: d 2 with members at 1, 5
    // and 7 gives 7; with members only at 0 and 1 it stays 2.
    for (int p = 0; p < kSlots; ++p)
        if (device(l, p).group == group && p > target)
            target = p;
    return target;
}

int PanelModel::pasteTarget(int l, int group, int d) const
{
    // The scan runs down from the last frame, so the first match is the highest. Example: count 6
    // with members at 1 and 4 gives 4.
    for (int p = std::min(line(l).count, int(kSlots)) - 1; p >= 0; --p)
        if (device(l, p).group == group)
            return p;
    return d;
}

std::string PanelModel::firmwareWarning(int l, int d) const
{
    const std::string &text = firmware(l, d);
    // An empty text, or one that is not all digits, reads as 0 and gets the first warning.
    // Example: "118" gets the second warning; "119" gets none.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    const int number = digits ? std::stoi(text) : 0;
    if (number == 0)
        return "Plesae update mechine";
    // Older firmware only: a newer number needs no update.
    if (number < kCurrentFirmware)
        return "Plesae update mechine!";
    return {};
}

void PanelModel::fill(protocol::Load_AllParameter &image) const
{
    for (int k = 0; k < 5; ++k) {
        const PanelLine &l = line(k + 1);
        image.setCount(k, k < 4 ? l.count : 0);
        image.setLineExists(k, k < 4 ? l.present : 0);
    }
    for (int L = 1; L <= 4; ++L)
        for (int P = 0; P < kSlots; ++P) {
            const PanelDevice &d = device(L, P);
            image.setKind(L, P, m_kinds[std::size_t(L)][std::size_t(P)]);
            image.setName(L, P, d.name);
            image.setSecondText(L, P, d.version);
            image.setGroup(L, P, d.group);
            image.setMute(L, P, d.audioOn);
        }
}

std::vector<protocol::CabinetTexts> PanelModel::texts() const
{
    std::vector<protocol::CabinetTexts> out;
    for (int L = 1; L <= 4; ++L)
        for (int P = 0; line(L).present && P < std::min(line(L).count, kSlots); ++P)
            out.push_back({L, P, device(L, P).name, device(L, P).version});
    return out;
}

void PanelModel::setTexts(const std::vector<protocol::CabinetTexts> &texts)
{
    for (const protocol::CabinetTexts &t : texts)
        if (valid(t.line, t.position)) {
            device(t.line, t.position).name = t.name;
            device(t.line, t.position).version = t.version;
        }
}

void PanelModel::takeApart(const protocol::Load_AllParameter &image)
{
    m_linesCut = 0;
    for (int k = 0; k < 4; ++k) {
        PanelLine &l = line(k + 1);
        // A count beyond a line's capacity (a damaged or foreign file) is cut to it.
        l.count = std::min(image.count(k), kMaxDevices);
        m_linesCut += image.count(k) > kMaxDevices;
        l.present = image.lineExists(k) ? k + 1 : 0;
        l.muted = 0;
        l.muteUsable = false;
    }
    for (int L = 1; L <= 4; ++L)
        for (int P = 0; P < kSlots; ++P) {
            PanelDevice &d = device(L, P);
            // A kind without a picture and a group without a letter read as none.
            const int kind = image.kind(L, P);
            m_kinds[std::size_t(L)][std::size_t(P)] = kind == 1 || kind == 2 ? kind : 0;
            d.name = image.name(L, P);
            d.version = image.secondText(L, P);
            d.group = image.group(L, P) <= 15 ? image.group(L, P) : 0;
            d.audioOn = image.mute(L, P);
        }
}

bool PanelModel::laidOut(int l, int slot) const
{
    // Row 0 never has frames, although valid() accepts it.
    return l >= 1 && l < kRows && line(l).present && slot >= 0 && slot < line(l).count;
}

namespace {

// Only a status reply tells a cabinet's temperature: until one has, the frame says so.
std::string temperatureText(std::optional<int> degrees)
{
    return degrees ? std::to_string(*degrees) : std::string("--");
}

} // namespace

CabinetLook PanelModel::look(int l, int slot, bool connected) const
{
    const PanelDevice &d = device(l, slot);
    CabinetLook look;
    look.group = std::clamp(d.group, 0, 15);
    look.audioOn = d.audioOn;
    look.name = d.name;
    look.version = d.version;
    look.temperature = temperatureText(d.temperature);
    look.badRom = d.badRom != 0;
    if (!connected)
        return look; // every control on, every lamp grey
    // While connected, an absent face is grey, and a missed cabinet keeps its silver lamps with
    // its controls off and its ID hidden.
    look.faceSilver = d.absent;
    look.controlsEnabled = !d.missed;
    if (d.missed)
        return look;
    look.answering = true;
    // A bad ROM turns the status lamp red even when a warning is set as well.
    look.status = d.badRom ? Lamp::Red : (d.warning ? Lamp::Yellow : Lamp::Lime);
    look.signal = d.signal == 1 ? Lamp::Lime : (d.signal == 2 ? Lamp::Red : Lamp::Silver);
    look.limit = d.limit ? Lamp::Red : Lamp::Silver;
    return look;
}

std::vector<std::pair<int, int>> PanelModel::judgeAbsent()
{
    std::vector<std::pair<int, int>> absent;
    // Only the frames of existing columns are judged. Each one not online is marked missed and
    // absent, and stays so until a reply clears the marks.
    for (int l = 1; l < kRows; ++l)
        for (int p = 0; p < std::min(line(l).count, kMaxDevices); ++p) {
            PanelDevice &d = device(l, p);
            if (!laidOut(l, p) || d.online)
                continue;
            absent.emplace_back(l, p);
            d.group = 0;
            d.missed = true;
            d.absent = true;
        }
    return absent;
}

void PanelModel::judgeLineMutes()
{
    for (int l = 1; l < kRows; ++l) {
        PanelLine &pl = line(l);
        bool anyOn = false;
        // Example: three online cabinets that are all muted show the line muted. One with sound on
        // leaves it unmuted, and with none online the Mute is off and unusable.
        for (int p = 0; p < pl.count; ++p)
            anyOn |= device(l, p).online && device(l, p).audioOn == 1;
        pl.muteUsable = anyOnline(l);
        pl.muted = pl.muteUsable && !anyOn ? 1 : 0;
    }
}

void PanelModel::refreshLineMute(int l, bool connected)
{
    bool anyOn = false;
    for (int p = 0; p < line(l).count; ++p) {
        const PanelDevice &d = device(l, p);
        // While connected only online cabinets count; offline, every frame counts. muteUsable is
        // never changed here, and a line with no counting cabinet reads muted.
        anyOn |= d.audioOn == 1 && (d.online || !connected);
    }
    line(l).muted = anyOn ? 0 : 1;
}

std::string PanelModel::countWarning(int l) const
{
    const PanelLine &pl = line(l);
    // Example: count 4 with lastReported 5 asks for 6 PCS. A lastReported of -1 to 3 gives no
    // warning.
    if (pl.count - 1 < pl.lastReported)
        return "There Should have total " + std::to_string(pl.lastReported + 1) + " PCS!";
    return {};
}
