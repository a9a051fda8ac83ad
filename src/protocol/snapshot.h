#pragma once

#include "processors.h"

#include <algorithm>
#include <array>
#include <optional>

namespace protocol {

// The 79-byte snapshot of one cabinet's settings (command 11; 13 in a recall reply).
struct PresetParameter : Parameter
{
    static constexpr int kLength = 79;
    static constexpr int kBandBase = 15, kBandStride = 6;
    static constexpr int kLowPassEntry = 63, kHighPassEntry = 67;
    PresetParameter()
        : Parameter(kLength, CmdSnapshot)
    {
    }

    int cabinetMute() const { return byte(75); }
    // A path's mute byte (0 low, 1 high): 0 sound on, any other value muted.
    int pathMute(int path) const { return byte(73 + path); }
    // The cabinet makes sound: its cabinet mute is off and one of its paths sounds.
    bool sounds() const { return cabinetMute() != 0 && (pathMute(0) == 0 || pathMute(1) == 0); }
    void setCabinetMute(int m) { setByte(75, m); }
    int groupByte() const { return byte(76); }
    void setGroupByte(int g) { setByte(76, g); }
};

// Copies channel 0 of every processor into the snapshot (header and checksum untouched).
void fillSnapshot(PresetParameter &snap, const ProcessorSet &p);
// Sets the processors from the snapshot through their clamping setters and recomputes
// the curves. The crossover filter flags are not part of a snapshot.
void applySnapshot(const PresetParameter &snap, ProcessorSet &p);

// Brings channel-0 values that a settings file or a cabinet's reply may hold but no control
// can show onto what the controls show: an EQ type onto the type list (1..3), a crossover type
// onto its list, the output gain onto 1..61, every switch (polarity, bypasses, mutes) onto 0
// or 1. Recomputes the curves that change.
void fitToControls(ProcessorSet &p);
// The same for the values without a curve (gain and switches) alone.
void fitLevelsAndSwitches(ProcessorSet &p);

// The frame that sends stored settings (a file, a backup) to a cabinet: applied to `p`, which
// fits every value, rebuilt from it, addressed and sealed. The group byte is stamped as given
// (0 for a cabinet without a group), since applying clamps it to 1..16.
PresetParameter storedSettingsFrame(
    const PresetParameter &stored, ProcessorSet &p, int lineAddress, int deviceId, int group);

// One snapshot per (line 0..4, group 0..15) at index line * 16 + group.
template<class Snapshot> class SnapshotSlots
{
public:
    static constexpr int kLines = 5, kGroups = 16;
    explicit SnapshotSlots(const Snapshot &initial) { m_slots.fill(initial); }
    // Line and group are clamped into the table, so no index can leave it: a group value
    // above 15 uses the group-15 column of its line.
    static int slotIndex(int line, int group)
    {
        return std::clamp(line, 0, kLines - 1) * kGroups + std::clamp(group, 0, kGroups - 1);
    }
    Snapshot &at(int line, int group) { return m_slots[std::size_t(slotIndex(line, group))]; }
    const Snapshot &at(int line, int group) const
    {
        return m_slots[std::size_t(slotIndex(line, group))];
    }
    // The slot at an index as slotIndex gives it, clamped into the table.
    Snapshot &atIndex(int index)
    {
        return m_slots[std::size_t(std::clamp(index, 0, kLines * kGroups - 1))];
    }

private:
    std::array<Snapshot, kLines * kGroups> m_slots;
};

// The user side's slots, each starting as the default settings.
class GroupSnapshots : public SnapshotSlots<PresetParameter>
{
public:
    GroupSnapshots();
};

} // namespace protocol
