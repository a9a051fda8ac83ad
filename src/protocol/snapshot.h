#pragma once

#include "processors.h"

#include <array>
#include <optional>

namespace protocol {

// The 79-byte snapshot of one cabinet's settings (command 11; 13 in a recall reply).
struct PresetParameter : Parameter
{
    static constexpr int kLength = 79;
    static constexpr int kBandBase = 15, kBandStride = 6;
    static constexpr int kLowPassEntry = 63, kHighPassEntry = 67;
    PresetParameter() : Parameter(kLength, CmdSnapshot) {}

    int cabinetMute() const { return byte(75); }
    void setCabinetMute(int m) { setByte(75, m); }
    int groupByte() const { return byte(76); }
    void setGroupByte(int g) { setByte(76, g); }
};

// Copies channel 0 of every processor into the snapshot (header and checksum untouched).
void fillSnapshot(PresetParameter &snap, const ProcessorSet &p);
// Sets the processors from the snapshot through their clamping setters and recomputes
// the curves. The crossover filter flags are not part of a snapshot.
void applySnapshot(const PresetParameter &snap, ProcessorSet &p);

// One snapshot per (line 0..4, group 0..15), each starting as the default settings.
class GroupSnapshots
{
public:
    static constexpr int kLines = 5, kGroups = 16;
    GroupSnapshots();
    // Line and group are bounded to the table, so no index can leave it.
    static int slotIndex(int line, int group);
    PresetParameter &at(int line, int group) { return m_slots[std::size_t(slotIndex(line, group))]; }
    const PresetParameter &at(int line, int group) const
    {
        return m_slots[std::size_t(slotIndex(line, group))];
    }

private:
    std::array<PresetParameter, kLines * kGroups> m_slots;
};

// Hands the path mutes and group of a loaded settings file from the device editor to the
// factory editor, which takes each filled set once.
class XCoreData
{
public:
    struct Values
    {
        int mute0 = 0, mute1 = 0, group = 0;
    };
    static XCoreData &instance();
    void fill(int mute0, int mute1, int group);
    // The values if a fill is pending; clears the pending flag.
    std::optional<Values> take();
    bool pending() const { return m_pending; }

private:
    bool m_pending = false;
    Values m_values;
};

} // namespace protocol
